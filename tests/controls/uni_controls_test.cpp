// The label, push button and file dialog controls on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <string>
#include <vector>

#include "controls/control_paint.h"
#include "controls/control_services.h"
#include "controls/unilabel.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using namespace velmora::controls;

namespace {

class Form : public QWidget {
public:
    Form() {
        resize(400, 200);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(200, 200, 200));
        setPalette(p);
    }
};

bool ShowAndActivate(QWidget& w) {
    w.show();
    w.activateWindow();
    return vtest::WaitUntil([&] { return w.isVisible() && QApplication::activeWindow() == &w; });
}

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pos = {5, 2},
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

// Records a label's events in the order raised.
struct LabelLog {
    std::vector<std::string> events;
    std::vector<float> xs, ys;
    void attach(UniLabel& l) {
        QObject::connect(&l, &UniLabel::Change, [this] { events.push_back("Change"); });
        QObject::connect(&l, &UniLabel::Click, [this](int& b) { events.push_back("Click " + std::to_string(b)); });
        QObject::connect(&l, &UniLabel::DblClick,
                         [this](int& b) { events.push_back("DblClick " + std::to_string(b)); });
        QObject::connect(&l, &UniLabel::MouseDown, [this](int& b, int& s, float& x, float& y) {
            events.push_back("MouseDown " + std::to_string(b) + " " + std::to_string(s));
            xs.push_back(x);
            ys.push_back(y);
        });
        QObject::connect(&l, &UniLabel::MouseUp, [this](int& b, int& s, float&, float&) {
            events.push_back("MouseUp " + std::to_string(b) + " " + std::to_string(s));
        });
        QObject::connect(&l, &UniLabel::MouseMove, [this](int& b, int&, float&, float&) {
            events.push_back("MouseMove " + std::to_string(b));
        });
        QObject::connect(&l, &UniLabel::MouseEnter, [this] { events.push_back("MouseEnter"); });
        QObject::connect(&l, &UniLabel::MouseLeave, [this] { events.push_back("MouseLeave"); });
    }
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

const char* kChinese = "員工：張偉 請測試腕帶";
const char* kChineseOther = "員工：李明 請測試腳帶";

}  // namespace

// --- UniLabel ----------------------------------------------------------------------

TEST(UniLabel, StoredPropertiesDefaultsOrderAndRoundTrip) {
    vtest::QtApp();
    Form form;
    AmbientProperties amb;
    amb.DisplayName = "Label7";
    amb.BackColor = SystemColor(COLOR_BTNFACE);
    amb.ForeColor = SystemColor(COLOR_WINDOWTEXT);

    UniLabel fresh(&form);
    fresh.setAmbient(amb);
    fresh.ReadProperties(PropertyBag());   // a set with nothing in it
    EXPECT_EQ(fresh.Alignment(), 0);
    EXPECT_FALSE(fresh.AutoSize());
    EXPECT_EQ(fresh.BackColor(), amb.BackColor);
    EXPECT_EQ(fresh.ForeColor(), amb.ForeColor);
    EXPECT_EQ(fresh.BackStyle(), 1);
    EXPECT_EQ(fresh.Caption(), QString("Label7"));
    EXPECT_TRUE(fresh.DesignTimeSafe());   // always at run time
    EXPECT_TRUE(fresh.UseEvents());
    EXPECT_TRUE(fresh.UseMnemonic());
    EXPECT_FALSE(fresh.WordWrap());
    EXPECT_EQ(fresh.Font(), amb.Font);
    EXPECT_EQ(fresh.BackRgb(), GetSysColor(COLOR_BTNFACE));

    EXPECT_EQ(fresh.WriteProperties().Names(),
              QStringList({"Alignment", "AutoSize", "BackColor", "BackStyle", "Caption", "DesignTimeSafe", "Font",
                           "ForeColor", "MouseIcon", "MousePointer", "PaddingBottom", "PaddingLeft", "PaddingRight",
                           "PaddingTop", "RightToLeft", "UseEvents", "UseMnemonic", "WordWrap"}));

    UniLabel a(&form);
    a.setAmbient(amb);
    a.InitProperties();
    a.setAlignment(2);
    a.setBackColor(Rgb(10, 20, 30));
    a.setForeColor(SystemColor(COLOR_HIGHLIGHT));
    a.setCaption(QString::fromUtf8(kChinese));
    a.setFontName("Arial");
    a.setFontSize(12);
    a.setFontBold(true);
    a.SetPadding(2, 4, 6, 8);
    a.setWordWrap(true);
    a.setUseEvents(false);
    a.setRightToLeft(true);
    a.setMousePointer(11);
    EXPECT_EQ(a.PaddingLeft(), 2);
    EXPECT_EQ(a.PaddingTop(), 4);
    EXPECT_EQ(a.PaddingRight(), 6);
    EXPECT_EQ(a.PaddingBottom(), 8);
    const PropertyBag bag = a.WriteProperties();
    EXPECT_EQ(bag.ReadProperty("Caption").toByteArray(), Utf16LeBytes(QString::fromUtf8(kChinese)));

    UniLabel b(&form);
    b.setAmbient(amb);
    b.ReadProperties(bag);
    EXPECT_EQ(b.Caption(), QString::fromUtf8(kChinese));
    EXPECT_EQ(b.Alignment(), 2);
    EXPECT_EQ(b.BackColor(), static_cast<int32_t>(Rgb(10, 20, 30)));
    EXPECT_EQ(b.ForeColor(), SystemColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(b.ForeRgb(), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(b.FontName(), QString("Arial"));
    EXPECT_FLOAT_EQ(b.FontSize(), 12.0f);
    EXPECT_TRUE(b.FontBold());
    EXPECT_EQ(b.PaddingRight(), 6);
    EXPECT_TRUE(b.WordWrap());
    EXPECT_FALSE(b.UseEvents());
    EXPECT_TRUE(b.RightToLeft());
    EXPECT_EQ(b.MousePointer(), 11);
    EXPECT_EQ(b.WriteProperties().Items().size(), bag.Items().size());
}

TEST(UniLabel, AccessKeyAndTextFlags) {
    vtest::QtApp();
    Form form;
    UniLabel l(&form);
    l.InitProperties();
    struct KeyCase {
        const char* caption;
        bool mnemonic;
        QChar key;
    } keys[] = {
        {"E&&xit &Now", true, QChar('N')}, {"A&&B", true, QChar()}, {"X&", true, QChar()},
        {"&a", true, QChar('A')},           {"&張三", true, QChar(0x5F35)}, {"&Now", false, QChar()},
        {"&", true, QChar()},
    };
    for (const auto& c : keys) {
        l.setUseMnemonic(c.mnemonic);
        l.setCaption(QString::fromUtf8(c.caption));
        EXPECT_EQ(l.AccessKey(), c.key) << c.caption;
    }

    struct FlagCase {
        int alignment;
        bool mnemonic, wrap, autoSize;
        int flags;
    } flags[] = {
        {2, true, false, false, 33},  {0, false, true, false, 2064}, {0, false, true, true, 2064},
        {0, true, false, true, 288},  {1, true, false, false, 34},   {7, true, true, false, 18},
    };
    for (const auto& c : flags) {
        l.setAlignment(c.alignment);
        l.setUseMnemonic(c.mnemonic);
        l.setWordWrap(c.wrap);
        l.setAutoSize(c.autoSize);
        EXPECT_EQ(l.TextFlags(), c.flags) << c.alignment << c.mnemonic << c.wrap << c.autoSize;
    }
}

TEST(UniLabel, AutoSizeFollowsTheCaption) {
    vtest::QtApp();
    Form form;
    UniLabel l(&form);
    l.InitProperties();
    l.resize(100, 40);
    l.setCaption("Measured caption");
    l.SetPadding(2, 3, 4, 5);
    l.setAutoSize(true);
    const QSize text = QFontMetrics(l.LabelFont()).boundingRect("Measured caption").size();
    // The measured extent plus the paddings, within a pixel of the font's own
    // bounding box.
    EXPECT_NEAR(l.width(), text.width() + 6, 2);
    EXPECT_NEAR(l.height(), QFontMetrics(l.LabelFont()).height() + 8, 2);
    EXPECT_EQ(l.LabelWidth(), l.width());
    EXPECT_EQ(l.LabelHeight(), l.height());
    const int oneLine = l.height();
    const int widthShort = l.width();
    l.setCaption("Measured caption, longer");
    EXPECT_GT(l.width(), widthShort);
    EXPECT_EQ(l.height(), oneLine);

    // Word wrap: only the height follows the caption.
    l.setWordWrap(true);
    l.setAutoSize(false);
    l.resize(60, 10);
    l.setAutoSize(true);
    EXPECT_EQ(l.width(), 60);
    EXPECT_GT(l.height(), oneLine);   // several lines

    // A caption that already fits: neither resized nor repainted.
    UniLabel fit(&form);
    fit.InitProperties();
    fit.setCaption("Fits");
    fit.setAutoSize(true);
    const QSize fitted = fit.size();
    fit.setAutoSize(false);
    ASSERT_TRUE(ShowAndActivate(form));
    PaintCounter counter;
    QCoreApplication::processEvents();
    fit.installEventFilter(&counter);
    counter.paints = 0;
    fit.setAutoSize(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(fit.size(), fitted);
    EXPECT_EQ(counter.paints, 0);
    // A caption change is repainted.
    fit.setCaption("Fits too");
    EXPECT_TRUE(vtest::WaitUntil([&] { return counter.paints > 0; }));
    fit.removeEventFilter(&counter);
}

TEST(UniLabel, ChineseCaptionIsPaintedInsideThePaddingBox) {
    vtest::QtApp();
    ASSERT_TRUE(QFontDatabase::families().contains("WenQuanYi Micro Hei")) << "fonts-wqy-microhei missing";
    vtest::TempDir dir;
    Form form;
    const uint32_t bg = Rgb(20, 90, 160);
    auto render = [&](const char* caption, const std::string& png) {
        UniLabel l(&form);
        l.InitProperties();
        l.setGeometry(10, 10, 260, 40);
        l.SetPadding(6, 5, 7, 4);
        l.SetColor(static_cast<int32_t>(bg), static_cast<int32_t>(Rgb(255, 255, 0)));
        l.setFontSize(12);
        l.setFontBold(true);
        l.setCaption(QString::fromUtf8(caption));
        const std::string path = (dir.path() / png).string();
        EXPECT_TRUE(l.grab().save(QString::fromStdString(path)));
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    };
    const QImage a = render(kChinese, "a.png");
    const QImage b = render(kChineseOther, "b.png");
    ASSERT_EQ(a.size(), QSize(260, 40));
    const QRect box = RectLTRB(6, 5, 260 - 7, 40 - 4);
    int inked = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb px = a.pixel(x, y);
            if (!box.contains(x, y)) {
                ASSERT_EQ(px, qRgb(20, 90, 160)) << x << "," << y;
            } else if (px != qRgb(20, 90, 160)) {
                ++inked;
            }
        }
    EXPECT_GT(inked, 200);
    EXPECT_NE(a, b);   // different glyphs, not one box drawn again and again
}

TEST(UniLabel, MouseEventsInTheirOrder) {
    vtest::QtApp();
    Form form;
    UniLabel l(&form);
    l.InitProperties();
    l.setGeometry(10, 10, 100, 30);
    LabelLog log;
    log.attach(l);
    ASSERT_TRUE(ShowAndActivate(form));

    SendMouse(&l, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    SendMouse(&l, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(l.MouseOver());
    SendMouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 2}, Qt::ShiftModifier);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseEnter", "MouseMove 0", "MouseMove 0", "MouseDown 1 1",
                                                    "MouseUp 0 0", "Click 1"}));
    ASSERT_EQ(log.xs.size(), 1u);
    EXPECT_FLOAT_EQ(log.xs[0], static_cast<float>(5 * 1440.0 / LogicalDpiX(&l)));
    EXPECT_FLOAT_EQ(log.ys[0], static_cast<float>(2 * 1440.0 / LogicalDpiY(&l)));

    // A double click: down, up, double-click, up.
    log.events.clear();
    SendMouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    SendMouse(&l, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 1 0", "MouseUp 0 0", "Click 1", "DblClick 1",
                                                    "MouseUp 0 0", "Click 1"}));

    // The left button released while the right one is held.
    log.events.clear();
    SendMouse(&l, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    SendMouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::RightButton);
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 2 0", "MouseDown 3 0", "MouseUp 2 0", "Click 1",
                                                    "MouseUp 2 0", "Click 4"}));

    log.events.clear();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&l, &leave);
    EXPECT_FALSE(l.MouseOver());
    l.setCaption("New");
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseLeave", "Change"}));
}

TEST(UniLabel, WithoutEventsOnlyTheAccessKeyRaisesClick) {
    vtest::QtApp();
    Form form;
    auto* other = new QLineEdit(&form);
    other->setGeometry(10, 100, 100, 24);
    UniLabel l(&form);
    l.InitProperties();
    l.setGeometry(10, 10, 100, 30);
    l.setCaption("E&&xit &Now");
    LabelLog log;
    log.attach(l);
    ASSERT_TRUE(ShowAndActivate(form));
    other->setFocus();

    l.setUseEvents(false);
    l.setCaption("E&&xit &Now");   // no Change
    SendMouse(&l, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(l.MouseOver());
    SendMouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    SendMouse(&l, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&l, &leave);
    EXPECT_FALSE(l.MouseOver());
    EXPECT_TRUE(log.events.empty());

    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(log.events, (std::vector<std::string>{"Click -1"}));
    EXPECT_TRUE(other->text().isEmpty());
}

TEST(UniLabel, ContainingWindowIsFollowedWhileShown) {
    vtest::QtApp();
    vtest::ScriptedHost host;
    ClearRecentControlEventLog();
    Form form;
    auto* frame = new QWidget(&form);
    frame->setGeometry(0, 0, 200, 100);
    auto* onFrame = new UniLabel(frame);
    onFrame->InitProperties();
    auto* onForm = new UniLabel(&form);
    onForm->InitProperties();
    onForm->move(0, 120);
    ASSERT_TRUE(ShowAndActivate(form));
    EXPECT_EQ(onFrame->ParentWindow(), frame);
    EXPECT_FALSE(onFrame->ParentIsForm());
    EXPECT_EQ(onForm->ParentWindow(), &form);
    EXPECT_TRUE(onForm->ParentIsForm());

    onFrame->hide();
    onForm->hide();
    EXPECT_EQ(onFrame->ParentWindow(), nullptr);
    EXPECT_EQ(onForm->ParentWindow(), nullptr);
    onFrame->show();
    onForm->show();
    EXPECT_EQ(onFrame->ParentWindow(), frame);
    // The form kept this label's first subclass: the second is refused in the
    // event log only.
    EXPECT_EQ(onForm->ParentWindow(), nullptr);
    ASSERT_EQ(RecentControlEventLog().size(), 1u);
    EXPECT_EQ(RecentControlEventLog()[0], QString("UniLabel.ssc_Subclass: Window handle is already subclassed"));
    EXPECT_TRUE(host.questions.empty());
}
