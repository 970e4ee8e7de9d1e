#include "mainwindow/titles.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "controls/unicommand.h"
#include "controls/unilabel.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::toQ;

TitleWindow StartupTitleWindow(int edition, int languageOffset, bool showTitleForm) {
    switch (edition) {
    case 5: return TitleWindow::TitleTarnic;
    case 6: return TitleWindow::TitleOmbrella;
    case 7: return TitleWindow::TitleForm;
    default: break;
    }
    if (languageOffset != 0) return TitleWindow::TitleOther;
    return showTitleForm ? TitleWindow::TitleForm : TitleWindow::None;
}

TitleWindow AboutTitleWindow(int edition) {
    if (edition == 5) return TitleWindow::TitleTarnic;
    if (edition == 6) return TitleWindow::TitleOmbrella;
    return TitleWindow::TitleForm;
}

std::string TitleVersionLine(const std::string& versionText, const std::string& letter) {
    return "ISO-9000 ESD Protection Test Log Ver " + versionText + letter;
}

std::string TitleFormLetter(int edition) {
    switch (edition) {
    case 1: return "s";
    case 2: return "b";
    case 3: return "c";
    case 4: return "d";
    case 5: return "a";
    case 6: return "e";
    default: return "";
    }
}

// --- pictures ----------------------------------------------------------------

QImage DrawBlueTitlePicture(int width, int height, bool withLogo) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, 0);  // darker to the right
    g.setColorAt(0, QColor(70, 120, 215));
    g.setColorAt(1, QColor(10, 25, 95));
    p.fillRect(img.rect(), g);
    // A lighter band sweeping down from the top left to the right edge.
    QPainterPath band;
    band.moveTo(0, 0);
    band.cubicTo(width * 0.35, height * 0.10, width * 0.65, height * 0.45, width, height * 0.55);
    band.lineTo(width, height * 0.72);
    band.cubicTo(width * 0.60, height * 0.60, width * 0.30, height * 0.25, 0, height * 0.12);
    band.closeSubpath();
    QLinearGradient bg(0, 0, width, height);
    bg.setColorAt(0, QColor(170, 200, 250, 170));
    bg.setColorAt(1, QColor(120, 150, 230, 90));
    p.fillPath(band, bg);
    if (withLogo) {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(30);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(255, 215, 0));
        QRect top(0, 8, width, 40);
        p.drawText(top, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("TARNIC  Fenwold\u00AE"));
        p.setPen(QPen(QColor(255, 215, 0), 2));
        p.drawLine(width / 6, 50, width * 5 / 6, 50);
    }
    return img;
}

QImage DrawOmbrellaTitlePicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), QColor(190, 20, 25));
    QPolygonF bolt;  // a white lightning bolt
    bolt << QPointF(width * 0.12, 20) << QPointF(width * 0.26, 20) << QPointF(width * 0.20, 110)
         << QPointF(width * 0.30, 110) << QPointF(width * 0.10, 230) << QPointF(width * 0.15, 135)
         << QPointF(width * 0.06, 135);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPolygon(bolt);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(width / 3, 20, width * 2 / 3 - 10, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("OMBRELLA"));
    f.setPixelSize(14);
    f.setBold(false);
    f.setItalic(true);
    p.setFont(f);
    p.drawText(QRect(width / 3, 66, width * 2 / 3 - 10, 24), Qt::AlignLeft, QStringLiteral("Protección sin chispas"));
    f.setItalic(false);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRect(width / 3, 110, width * 2 / 3 - 10, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Probador de calzado y pulseras\nde puesta a tierra electrostática"));
    return img;
}

// --- common frame --------------------------------------------------------------

TitleBase::TitleBase(QWidget* parent) : QDialog(parent) {
    Timer1 = new qtwin::Timer(this);
    Timer1->OnTimer = [this] {
        Timer1->setEnabled(false);
        unloadSelf();
    };
    Timer1->setInterval(5000);  // runs from the moment the window loads
}

void TitleBase::setBackground(QImage image) {
    background_ = std::move(image);
    update();
}

void TitleBase::paintEvent(QPaintEvent* event) {
    if (!background_.isNull()) {
        QPainter p(this);
        p.drawImage(0, 0, background_);
    }
    QDialog::paintEvent(event);
}

QLabel* TitleBase::addLabel(const QString& text, int x, int y, int w, int h, int pointSize, bool bold) {
    auto* l = new QLabel(text, this);
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    l->setWordWrap(true);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

// --- the four windows ------------------------------------------------------------

TitleTarnic::TitleTarnic() {
    setWindowTitle(QStringLiteral("ISO-9000 ESD PROTECTION TEST LOG"));
    setFixedSize(480, 360);
    setBackground(DrawBlueTitlePicture(480, 360, true));
    Label5 = addLabel(QStringLiteral("Contact our Tarnic sales department"), 16, 200, 448, 24, 11, true);
    Label6 = addLabel(QStringLiteral("for information on our entire line of static control products."), 16, 226, 448,
                      24, 10);
    VersionLabel = addLabel(QStringLiteral("Set in load"), 16, 270, 448, 22, 10, true);
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setGeometry(176, 328, 105, 25);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void TitleTarnic::Form_Load() { VersionLabel->setText(toQ(TitleVersionLine(G().VersionText, "a"))); }

TitleOmbrella::TitleOmbrella() {
    setWindowTitle(QStringLiteral("ISO-9000 ESD PROTECTION TEST LOG"));
    setFixedSize(480, 360);
    setBackground(DrawOmbrellaTitlePicture(480, 360));
    VersionLabel = addLabel(QStringLiteral("Set in load"), 16, 270, 448, 22, 10, true);
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setGeometry(176, 328, 105, 25);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void TitleOmbrella::Form_Load() { VersionLabel->setText(toQ(TitleVersionLine(G().VersionText, "e"))); }

TitleForm::TitleForm() {
    setWindowTitle(QStringLiteral("ISO-9000 ESD PROTECTION TEST LOG"));
    setFixedSize(472, 355);
    setBackground(DrawBlueTitlePicture(472, 355, false));
    FirmLabel = addLabel(QStringLiteral("Harrowby, Inc."), 8, 16, 456, 70);
    QFont big(QStringLiteral("Liberation Serif"));
    big.setPointSizeF(34.5);
    big.setBold(true);
    FirmLabel->setFont(big);
    FirmLabel2 = addLabel(QString(), 8, 88, 456, 40, 20, true);
    ProductLabel = addLabel(QString(), 8, 180, 456, 24, 12, true);
    VersionLabel = addLabel(QStringLiteral("Set in load"), 8, 270, 456, 22, 10, true);
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setGeometry(184, 322, 105, 25);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void TitleForm::Form_Load() {
    std::string line = TitleVersionLine(G().VersionText, "");
    auto font = [](const char* family, double points, bool italic) {
        QFont f(QString::fromLatin1(family));
        f.setPointSizeF(points);
        f.setBold(true);
        f.setItalic(italic);
        return f;
    };
    switch (EditionCode) {
    case 2:
        FirmLabel->setText(QStringLiteral("Linmere"));
        FirmLabel->setFont(font("Liberation Sans", 48, false));
        FirmLabel2->setText(QStringLiteral("Associates Inc."));
        break;
    case 3:
        FirmLabel->setText(QStringLiteral("Corvane"));
        FirmLabel->setFont(font("Liberation Sans", 38, true));
        FirmLabel2->setText(QStringLiteral("Corvane Corp."));
        break;
    case 4:
        FirmLabel->setText(QStringLiteral("Brenlow"));
        FirmLabel->setFont(font("Liberation Sans", 38, false));
        FirmLabel2->setText(QStringLiteral("Instruments"));
        FirmLabel2->setFont(font("Liberation Sans", 48, false));
        break;
    case 5:
        FirmLabel->setText(QStringLiteral("Tarnic Fenwold Inc."));
        ProductLabel->setText(QStringLiteral("Fenwold model 520 Combo-Tester"));
        break;
    case 6:
        FirmLabel->setText(QStringLiteral("Ombrella"));
        ProductLabel->setText(QStringLiteral("Ombrella model xxx Combo-Tester"));
        break;
    default: break;
    }
    VersionLabel->setText(toQ(line + TitleFormLetter(EditionCode)));
}

void TitleForm::mousePressEvent(QMouseEvent*) { unloadSelf(); }
void TitleForm::keyPressEvent(QKeyEvent*) { unloadSelf(); }

TitleOther::TitleOther() {
    setWindowTitle(QStringLiteral("Velmora"));
    setFixedSize(468, 392);
    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 457, 343);
    auto label = [this](int x, int y) {
        auto* l = new controls::UniLabel(this);
        l->InitProperties();
        l->setGeometry(x, y, 320, 16);
        return l;
    };
    Label1 = label(16, 352);
    Label2 = label(16, 368);
    CommandButton1 = new controls::UniCommand(this);
    CommandButton1->InitProperties();
    CommandButton1->setGeometry(352, 352, 113, 33);
    connect(CommandButton1, &controls::UniCommand::Click, this, [this] { CommandButton1_Click(); });
}

void TitleOther::Form_Load() {
    QImage logo;
    if (!G().DistributorLogoPath.empty() && logo.load(toQ(G().DistributorLogoPath)))
        Image1->setPixmap(QPixmap::fromImage(logo));
    Label2->setCaption(toQ("Velmora Ver " + G().VersionText + "b"));
    std::string caption = ScreenText(144 + G().LanguageOffset);
    if (caption.empty()) caption = ScreenText(144);
    if (!caption.empty() && caption[0] == '&') caption.erase(0, 1);
    CommandButton1->setCaption(toQ(caption));
    Label1->setCaption(QString());  // the rights notice belongs to the edition's configuration
}

void ShowTitleWindow(TitleWindow which) {
    switch (which) {
    case TitleWindow::TitleTarnic: qtwin::ShowModal(qtwin::Instance<TitleTarnic>()); break;
    case TitleWindow::TitleOmbrella: qtwin::ShowModal(qtwin::Instance<TitleOmbrella>()); break;
    case TitleWindow::TitleForm: qtwin::ShowModal(qtwin::Instance<TitleForm>()); break;
    case TitleWindow::TitleOther: qtwin::ShowModal(qtwin::Instance<TitleOther>()); break;
    case TitleWindow::None: break;
    }
}

}  // namespace velmora
