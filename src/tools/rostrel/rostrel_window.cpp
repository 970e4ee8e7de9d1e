#include "tools/rostrel/rostrel_window.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QProcess>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "platform/host.h"
#include "tools/rostrel/rostrel_logic.h"

namespace velmora::rostrel {
namespace {

// Twips to pixels.
constexpr int px(int twips) { return twips / 15; }

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QLineEdit* e) { return e->text().toStdString(); }

void tell(const std::string& text) { host::Ask(text, "Rostrel", host::Buttons::Ok); }

// The form's font, 8 points of the sans face that stands for MS Sans Serif.
QFont formFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    return f;
}

// A push button whose caption wraps onto as many lines as its width needs,
// as the form's buttons do.
class WrappingButton : public QPushButton {
public:
    WrappingButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
        setProperty("wrapsCaption", true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.text.clear();
        p.drawControl(QStyle::CE_PushButton, opt);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        QStyleOptionButton contents;
        initStyleOption(&contents);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &contents, this).adjusted(1, 1, -1, -1);
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

// A label as wide and high as its caption needs, at least as designed.
void fitToCaption(QLabel* label) {
    const QFontMetrics fm(label->font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
    QRect need = fm.boundingRect(QRect(0, 0, label->width(), 100000), flags, label->text());
    label->resize(std::max(label->width(), need.width()), std::max(label->height(), need.height()));
}

}  // namespace

Form1::Form1() {
    setWindowTitle(q(WindowCaption));
    setFixedSize(px(10560), px(4845));
    setFont(formFont());
    auto label = [](QWidget* parent, const char* text, int l, int t, int w, int h) {
        auto* lab = new QLabel(QString::fromUtf8(text), parent);
        lab->setWordWrap(h > 300);  // the tall labels wrap, the one-line ones run on
        lab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(lab, l, t, w, h);
        return lab;
    };
    auto edit = [](QWidget* parent, const std::string& text, int l, int t, int w, int h) {
        auto* e = new QLineEdit(q(text), parent);
        place(e, l, t, w, h);
        return e;
    };
    Label6 = label(this, "Connect string", 240, 240, 1215, 255);
    ConnectText = edit(this, DefaultConnectString, 1440, 240, 8775, 405);
    Label7 = label(this, "Select string", 240, 840, 1095, 255);
    SqlText = edit(this, DefaultSelectString, 1440, 840, 5895, 405);
    Label4 = label(this, "Connection timeout seconds", 360, 1320, 855, 735);
    TimeoutText = edit(this, "5", 1440, 1440, 495, 375);
    Label1 = label(this, "Badge#", 7800, 1320, 1095, 255);
    BadgeText = edit(this, "123456", 7560, 840, 1335, 375);
    QueryBut = new WrappingButton(QStringLiteral("Get name from badge number"), this);
    place(QueryBut, 9000, 840, 1215, 615);
    HelpBut = new QPushButton(QStringLiteral("Help"), this);
    place(HelpBut, 9360, 3960, 855, 375);
    ResultsFrame = new QGroupBox(QStringLiteral("View results"), this);
    place(ResultsFrame, 6360, 1680, 3855, 2055);
    Label2 = label(ResultsFrame, "Field names", 360, 480, 1335, 255);
    Label3 = label(ResultsFrame, "Results", 2160, 480, 1335, 255);
    LastNameFieldText = edit(ResultsFrame, "LAST_NAME", 240, 840, 1695, 375);
    FirstNameFieldText = edit(ResultsFrame, "FIRST_NAME", 240, 1440, 1695, 375);
    LastNameText = edit(ResultsFrame, "push the button", 2040, 840, 1575, 375);
    FirstNameText = edit(ResultsFrame, "push the button", 2040, 1440, 1575, 375);
    Label5 = label(this,
                   "Fill in the Connect string, the Select string, and the field names,  Type in a badge number "
                   "into the badge# box, click the \"Get Name from badge number\" button, and the results from the "
                   "data base should be displayed in the view results boxes.",
                   840, 2160, 5055, 1575);
    Label5->setFont(formFont());
    for (QLabel* l : {Label6, Label7, Label4, Label1, Label2, Label3, Label5}) fitToCaption(l);
    connect(QueryBut, &QPushButton::clicked, this, [this] { QueryBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
}

Form1::~Form1() = default;

odbc::Environment& Form1::engine() {
    if (!engine_) engine_ = std::make_unique<odbc::Environment>();
    return *engine_;
}

void Form1::QueryBut_Click() {
    QueryBut->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool pointerSet = true;
    auto restore = [&] {
        if (pointerSet) QApplication::restoreOverrideCursor();
        pointerSet = false;
        QueryBut->setEnabled(true);
    };
    LookupResult result;
    try {
        LookupInput input{s(ConnectText), s(SqlText), s(TimeoutText), s(BadgeText), s(LastNameFieldText),
                          s(FirstNameFieldText)};
        // The pointer goes back before a stage's failure is told.
        result = RunLookup(engine(), input, [&](const std::string& text) {
            if (text.rfind("Did not find the ", 0) != 0) restore();
            tell(text);
        });
    } catch (const std::exception& e) {
        restore();
        tell("Could not connect. " + std::string(e.what()));
    }
    if (result.Filled) {
        LastNameText->setText(q(result.LastName));
        FirstNameText->setText(q(result.FirstName));
    }
    restore();
}

void Form1::HelpBut_Click() {
    const QString file = QDir::current().absoluteFilePath(q(HelpFileName));
    QProcess process;
    process.setProgram(q(HelpViewer));
    process.setArguments({file});
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        const QString why = process.errorString();
        tell((why.isEmpty() ? QStringLiteral("The help viewer could not be started") : why).toStdString());
    }
}

}  // namespace velmora::rostrel
