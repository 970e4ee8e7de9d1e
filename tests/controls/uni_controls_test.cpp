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
#include <QElapsedTimer>

#include <cmath>
#include <filesystem>
#include <memory>

#include <fstream>
#include <string>
#include <vector>

#include "controls/control_paint.h"
#include "controls/control_services.h"
#include "controls/unicommand.h"
#include "controls/unidialog.h"
#include "controls/unilabel.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using namespace velmora::controls;

namespace {

// A parentless top-level window in flat grey, so that a label placed on it has a known colour
// behind it: the see-through test looks for exactly (200, 200, 200) where the label paints
// nothing. Change the colour here and that test's expected pixels must change with it.
class Form : public QWidget {
public:
    Form() {
        resize(400, 200);
        setAutoFillBackground(true);
        // palette() hands out a read-only reference, so the colour is set on a copy and the copy
        // is handed back with setPalette.
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(200, 200, 200));
        setPalette(p);
    }
};

// isVisible() turns true as soon as show() returns, but the window system grants activation later,
// hence the wait for both. Key shortcuts and keyboard focus work in the active window, so callers
// assert the result before they send keys or move the focus.
bool ShowAndActivate(QWidget& w) {
    w.show();
    w.activateWindow();
    return vtest::WaitUntil([&] { return w.isVisible() && QApplication::activeWindow() == &w; });
}

// Builds the event by hand and delivers it with sendEvent, which returns after the widget has
// handled it, so state and logs can be checked on the next line. No hit test takes place: a
// position outside the widget still reaches it, as it would during a drag with the button down.
// `held` follows Qt's rule and is the state after the event, so releasing the last button passes
// NoButton.
void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pos = {5, 2},
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

// Records a label's events in the order raised.
struct LabelLog {
    std::vector<std::string> events;
    // The position of each MouseDown, in the units the label reports. MouseMove and MouseUp leave
    // these alone, so their size also counts the presses.
    std::vector<float> xs, ys;
    // The lambdas run directly inside the label's emit, so the order in `events` is the order of
    // raising. They capture `this`: once attached, the log has to stay at the same address and
    // must not be copied or moved elsewhere in the hope of following the label.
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

// Counts paint events on their way to the widget it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so counting does not suppress the painting.
        return false;
    }
};

// Grows a box around the pixels that match exactly; blended pixels at glyph edges do not count.
// Matches at (3, 4) and (7, 5) give a box at (3, 4) of 5 by 2, and no match gives an empty box.
// QRgb includes alpha, so the image should be opaque, such as Format_RGB32, for a qRgb() value to
// match.
QRect InkBoxOf(const QImage& img, QRgb color) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == color) box |= QRect(x, y, 1, 1);
    return box;
}

// Two captions of equal length that differ in three characters. If each character were drawn as
// the same missing-glyph box, both would give the same picture, which the painting test rules out
// by comparing them.
const char* kChinese = "員工：張偉 請測試腕帶";
const char* kChineseOther = "員工：李明 請測試腳帶";

}  // namespace

// --- UniLabel ----------------------------------------------------------------------

TEST(UniLabel, StoredPropertiesDefaultsOrderAndRoundTrip) {
    // Qt needs its application object before the first widget is constructed, so this call comes
    // ahead of the form in each test.
    vtest::QtApp();
    Form form;
    AmbientProperties amb;
    amb.DisplayName = "Label7";
    amb.BackColor = SystemColor(COLOR_BTNFACE);
    amb.ForeColor = SystemColor(COLOR_WINDOWTEXT);

    // The ambient values go in before the properties are read, because an empty bag makes caption,
    // colours and font fall back to them: the caption becomes the display name "Label7".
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
    // BackColor keeps the reference to a system colour, while BackRgb gives the colour that
    // reference stands for at the moment.
    EXPECT_EQ(fresh.BackRgb(), GetSysColor(COLOR_BTNFACE));

    // Pins the names and also their order, which is alphabetical for the label.
    EXPECT_EQ(fresh.WriteProperties().Names(),
              QStringList({"Alignment", "AutoSize", "BackColor", "BackStyle", "Caption", "DesignTimeSafe", "Font",
                           "ForeColor", "MouseIcon", "MousePointer", "PaddingBottom", "PaddingLeft", "PaddingRight",
                           "PaddingTop", "RightToLeft", "UseEvents", "UseMnemonic", "WordWrap"}));

    // The properties whose defaults were checked above get different values here, so one that is
    // lost between writing and reading shows up as its default on the second label.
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
    // Four different numbers in the order left, top, right, bottom; equal ones would hide two
    // sides being swapped.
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
    // The caption goes into the bag as UTF-16 little-endian bytes, not as a string, so characters
    // outside the local code page survive.
    EXPECT_EQ(bag.ReadProperty("Caption").toByteArray(), Utf16LeBytes(QString::fromUtf8(kChinese)));

    UniLabel b(&form);
    b.setAmbient(amb);
    b.ReadProperties(bag);
    EXPECT_EQ(b.Caption(), QString::fromUtf8(kChinese));
    EXPECT_EQ(b.Alignment(), 2);
    EXPECT_EQ(b.BackColor(), static_cast<int32_t>(Rgb(10, 20, 30)));
    EXPECT_EQ(b.ForeColor(), SystemColor(COLOR_HIGHLIGHT));
    // The system colour comes back as a reference and is resolved after reading; had the resolved
    // colour been stored, the check before this one would fail.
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
    // A doubled ampersand is a literal one and is passed over as a pair: in "E&&xit &Now" the scan
    // skips "&&" and takes the N after the next single ampersand. A lone ampersand at the end has
    // no character after it and gives a null QChar. The label reports its key in upper case, "&a"
    // giving 'A', and with UseMnemonic off there is no key.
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

    // Each expected value is a sum of independent parts. Wrapping contributes 16 and no wrapping
    // 32; mnemonics off adds 2048; AutoSize adds 256, but not together with wrapping, hence 2064
    // in both wrapped rows without mnemonics. Alignment 2 adds 1 and alignment 1 adds 2,
    // crosswise. The out-of-range 7 counts like 1: 16 + 2 = 18.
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
    // Left plus right is 6 and top plus bottom is 8, the amounts added to the text size in the
    // checks below.
    l.SetPadding(2, 3, 4, 5);
    l.setAutoSize(true);
    const QSize text = QFontMetrics(l.LabelFont()).boundingRect("Measured caption").size();
    // The measured extent plus the paddings, within a pixel of the font's own
    // bounding box.
    EXPECT_NEAR(l.width(), text.width() + 6, 2);
    // The height is compared with the font's line height, not with the ink of this text, so
    // captions with and without descenders get the same height. That is also why the longer
    // caption below must leave it unchanged.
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
    // AutoSize is off during the resize so that 60 by 10 stands; switching it on again then does
    // the measuring, with 60 as the fixed width to wrap at.
    l.setAutoSize(false);
    l.resize(60, 10);
    l.setAutoSize(true);
    EXPECT_EQ(l.width(), 60);
    EXPECT_GT(l.height(), oneLine);   // several lines

    // A caption that already fits: neither resized nor repainted.
    UniLabel fit(&form);
    fit.InitProperties();
    fit.setCaption("Fits");
    // On and off again leaves the label at exactly its fitted size, so that switching it on a
    // third time finds nothing to do.
    fit.setAutoSize(true);
    const QSize fitted = fit.size();
    fit.setAutoSize(false);
    ASSERT_TRUE(ShowAndActivate(form));
    PaintCounter counter;
    // Showing the form queues paints of its own. They are drained before the filter goes in,
    // otherwise they would be counted against the AutoSize change.
    QCoreApplication::processEvents();
    fit.installEventFilter(&counter);
    counter.paints = 0;
    fit.setAutoSize(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(fit.size(), fitted);
    EXPECT_EQ(counter.paints, 0);
    // A caption change is repainted.
    fit.setCaption("Fits too");
    // A repaint is queued and not carried out inside setCaption, so the count is waited for
    // instead of being read at once.
    EXPECT_TRUE(vtest::WaitUntil([&] { return counter.paints > 0; }));
    fit.removeEventFilter(&counter);
}

TEST(UniLabel, ChineseCaptionIsPaintedInsideThePaddingBox) {
    vtest::QtApp();
    // Without a font that has these characters the pixel checks would fail in a puzzling way, so
    // the missing package is named up front.
    ASSERT_TRUE(QFontDatabase::families().contains("WenQuanYi Micro Hei")) << "fonts-wqy-microhei missing";
    vtest::TempDir dir;
    Form form;
    const uint32_t bg = Rgb(20, 90, 160);
    // Each call uses a label of its own that goes away on return, so the two pictures share no
    // state. grab() paints a widget that has not been shown. The picture is written as PNG and
    // loaded again, so the comparison is made on what a file holds, in a format with opaque
    // pixels.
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
    // The label's 260 by 40 less the paddings: the left and top edges are 6 and 5, the right and
    // bottom edges 260 - 7 = 253 and 40 - 4 = 36.
    const QRect box = RectLTRB(6, 5, 260 - 7, 40 - 4);
    int inked = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb px = a.pixel(x, y);
            if (!box.contains(x, y)) {
                // ASSERT leaves the test at the first stray pixel; EXPECT would report each one of
                // a caption that runs over the padding.
                ASSERT_EQ(px, qRgb(20, 90, 160)) << x << "," << y;
            } else if (px != qRgb(20, 90, 160)) {
                ++inked;
            }
        }
    // Anything other than the background counts as ink, blended edge pixels included. The
    // threshold is low on purpose: it tells a drawn caption from a blank label without depending
    // on exact glyph shapes.
    EXPECT_GT(inked, 200);
    EXPECT_NE(a, b);   // different glyphs, not one box drawn again and again
}

TEST(UniLabel, SeeThroughLabelShowsTheContainingWindow) {
    vtest::QtApp();
    Form form;   // grey (200, 200, 200)
    UniLabel l(&form);
    l.InitProperties();
    // The same rectangle is grabbed from the form below, so (0, 0) in the pictures is the label's
    // top left pixel and (199, 29) its bottom right one.
    l.setGeometry(20, 20, 200, 30);
    l.SetColor(static_cast<int32_t>(Rgb(20, 90, 160)), static_cast<int32_t>(Rgb(255, 0, 0)));
    l.setFontSize(12);
    l.setCaption("Wrist strap");
    // The form is grabbed and not the label, because what shows through a see-through label is
    // painted by the form.
    const QImage opaque = form.grab(QRect(20, 20, 200, 30)).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(opaque.pixel(199, 29), qRgb(20, 90, 160));

    l.setBackStyle(0);
    l.setBackColor(static_cast<int32_t>(Rgb(0, 255, 0)));   // only stored while see-through
    EXPECT_EQ(l.BackRgb(), Rgb(0, 255, 0));
    const QImage clear = form.grab(QRect(20, 20, 200, 30)).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(clear.pixel(199, 29), qRgb(200, 200, 200));
    EXPECT_EQ(clear.pixel(0, 0), qRgb(200, 200, 200));
    const QRect ink = InkBoxOf(clear, qRgb(255, 0, 0));
    EXPECT_FALSE(ink.isEmpty());
    // Pure red marks pixels wholly covered by a glyph, and these look the same over either
    // background. The blended edges do differ between the two pictures, which is why whole images
    // are not compared.
    EXPECT_EQ(ink, InkBoxOf(opaque, qRgb(255, 0, 0)));   // the caption in the same place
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

    // Two moves in a row: MouseEnter comes ahead of the first and is not repeated for the second.
    SendMouse(&l, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    SendMouse(&l, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(l.MouseOver());
    SendMouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 2}, Qt::ShiftModifier);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    // MouseDown carries the held buttons and then the shift state. MouseUp carries what is still
    // held after the release, here 0, and Click the button that was let go, here 1.
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseEnter", "MouseMove 0", "MouseMove 0", "MouseDown 1 1",
                                                    "MouseUp 0 0", "Click 1"}));
    ASSERT_EQ(log.xs.size(), 1u);
    // Positions are reported in twips, 1440 to the inch. At 96 dpi the press at (5, 2) gives 5 *
    // 1440 / 96 = 75 and 2 * 1440 / 96 = 30.
    EXPECT_FLOAT_EQ(log.xs[0], static_cast<float>(5 * 1440.0 / LogicalDpiX(&l)));
    EXPECT_FLOAT_EQ(log.ys[0], static_cast<float>(2 * 1440.0 / LogicalDpiY(&l)));

    // A double click: down, up, double-click, up.
    log.events.clear();
    // Qt sends the second press of a double click as a DblClick event in place of a press, so
    // there is no second MouseDown, yet both releases raise MouseUp and Click.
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
    // The held buttons add up: right alone is 2, left and right together 3, and after the left one
    // is released 2 remains. Click names the released button by itself, 1 for left and 4 for
    // middle, even while another is still down.
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 2 0", "MouseDown 3 0", "MouseUp 2 0", "Click 1",
                                                    "MouseUp 2 0", "Click 4"}));

    log.events.clear();
    // The leave event is sent by hand because the synthetic moves never placed the real pointer
    // over the label.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&l, &leave);
    EXPECT_FALSE(l.MouseOver());
    l.setCaption("New");
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseLeave", "Change"}));
}

TEST(UniLabel, WithoutEventsOnlyTheAccessKeyRaisesClick) {
    vtest::QtApp();
    Form form;
    // The line edit holds the keyboard focus, so the Alt key further down is typed into another
    // widget and has to reach the label as a shortcut. The form owns it and deletes it.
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
    // UseEvents silences the signals but not the tracking: MouseOver still follows the move here
    // and the leave below.
    EXPECT_TRUE(l.MouseOver());
    SendMouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    SendMouse(&l, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&l, &leave);
    EXPECT_FALSE(l.MouseOver());
    // Checked before the key is sent, because the log keeps growing and the access key is about to
    // add its Click.
    EXPECT_TRUE(log.events.empty());

    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    // The -1 tells a Click from the access key apart from one by a mouse button, which would be 1,
    // 2 or 4.
    EXPECT_EQ(log.events, (std::vector<std::string>{"Click -1"}));
    // The shortcut used up the key, so no "n" ended up in the focused edit.
    EXPECT_TRUE(other->text().isEmpty());
}

TEST(UniLabel, ContainingWindowIsFollowedWhileShown) {
    vtest::QtApp();
    vtest::ScriptedHost host;
    // The log is shared by the controls and not tied to one label; it is emptied first because the
    // test later expects exactly one entry.
    ClearRecentControlEventLog();
    Form form;
    // One label sits on a child widget and the other directly on the form, which gives both
    // answers of ParentIsForm.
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
    // The containing window is held while the label is shown and dropped when it is hidden, so
    // both labels report none here.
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
    // The refusal must not put a question to the user, which the scripted host would have
    // recorded.
    EXPECT_TRUE(host.questions.empty());
}

// --- UniCommand ------------------------------------------------------------------------

namespace {

struct CommandLog {
    std::vector<std::string> events;
    // As with the label's log, the captured `this` ties the log to its address. MouseDown and
    // MouseUp pass the button that changed, so a left release is logged as "MouseUp 1" where the
    // label would report the buttons still held.
    void attach(UniCommand& c) {
        QObject::connect(&c, &UniCommand::Click, [this] { events.push_back("Click"); });
        QObject::connect(&c, &UniCommand::Change, [this] { events.push_back("Change"); });
        QObject::connect(&c, &UniCommand::DblClick, [this] { events.push_back("DblClick"); });
        QObject::connect(&c, &UniCommand::KeyDown, [this](int16_t& k, int s) {
            events.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(s));
        });
        QObject::connect(&c, &UniCommand::KeyPress,
                         [this](int16_t& k) { events.push_back("KeyPress " + std::to_string(k)); });
        QObject::connect(&c, &UniCommand::KeyUp, [this](int16_t& k, int s) {
            events.push_back("KeyUp " + std::to_string(k) + " " + std::to_string(s));
        });
        QObject::connect(&c, &UniCommand::MouseDown,
                         [this](int b, int, float, float) { events.push_back("MouseDown " + std::to_string(b)); });
        QObject::connect(&c, &UniCommand::MouseMove,
                         [this](int b, int, float, float) { events.push_back("MouseMove " + std::to_string(b)); });
        QObject::connect(&c, &UniCommand::MouseUp,
                         [this](int b, int, float, float) { events.push_back("MouseUp " + std::to_string(b)); });
    }
};

QRect InkBox(const QImage& img, QRgb color) { return InkBoxOf(img, color); }

// Paints the widget at once, without waiting for a paint event, and converts to an opaque format
// so that images and pixels can be compared directly with qRgb() values.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

TEST(UniCommand, AccessKeyAndAltKeyClick) {
    vtest::QtApp();
    // The same ampersand rules as for the label, except that the letter keeps its case: "Save &as"
    // gives 'a', not 'A'. In "Fish && &Chips" the pair is skipped and the single ampersand gives
    // 'C'.
    struct Case {
        const char* caption;
        QChar key;
    } cases[] = {
        {"&Cancel", QChar('C')}, {"Save &as", QChar('a')}, {"Fish && &Chips", QChar('C')},
        {"A&&B", QChar()},       {"X&", QChar()},          {"&張", QChar(0x5F35)},
    };
    Form form;
    UniCommand c(&form);
    c.InitProperties();
    for (const auto& k : cases) {
        c.setCaption(QString::fromUtf8(k.caption));
        EXPECT_EQ(c.AccessKey(), k.key) << k.caption;
    }

    auto* other = new QLineEdit(&form);
    other->move(0, 100);
    c.setGeometry(10, 10, 90, 30);
    c.setCaption("&Cancel");
    CommandLog log;
    log.attach(c);
    ASSERT_TRUE(ShowAndActivate(form));
    other->setFocus();
    // The key is typed into the line edit, so a Click shows that the shortcut works while the
    // button lacks the focus.
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(log.events, (std::vector<std::string>{"Click"}));
    EXPECT_EQ(c.Caption(), QString("&Cancel"));
    // A null string is accepted as a caption and leaves an empty one of length 0.
    c.setCaption(QString());
    EXPECT_TRUE(c.Caption().isEmpty());
    EXPECT_EQ(c.CaptionLen(), 0);
}

TEST(UniCommand, PressStateFollowsTheMouseAndSpace) {
    vtest::QtApp();
    Form form;
    UniCommand c(&form);
    c.InitProperties();
    c.setGeometry(10, 10, 90, 30);
    c.setCaption("OK");
    CommandLog log;
    log.attach(c);
    ASSERT_TRUE(ShowAndActivate(form));
    // Drops whatever showing and activating the form may have raised, so the lists below hold the
    // mouse's events alone.
    log.events.clear();

    // Pressed, dragged out and released outside: no Click; up again once out.
    SendMouse(&c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    EXPECT_TRUE(c.Pressed());
    // The button is 90 wide, so x = 200 lies outside. The move still goes to the button, as Qt
    // does for the widget on which a mouse button was pressed.
    SendMouse(&c, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {200, 10});
    EXPECT_FALSE(c.Pressed());
    SendMouse(&c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {200, 10});
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 1", "MouseMove 1", "MouseUp 1"}));

    // Out and back in again: pressed again, and the release inside clicks.
    log.events.clear();
    SendMouse(&c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    // The edge cases of the hit test: x = -1 is the first column outside and (0, 0) the first
    // pixel inside.
    SendMouse(&c, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {-1, 10});
    EXPECT_FALSE(c.Pressed());
    SendMouse(&c, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {0, 0});
    EXPECT_TRUE(c.Pressed());
    SendMouse(&c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {0, 0});
    EXPECT_FALSE(c.Pressed());
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 1", "MouseMove 1", "MouseMove 1", "MouseUp 1",
                                                    "Click"}));

    // The right button neither presses nor clicks; moving without the left
    // button changes nothing.
    log.events.clear();
    SendMouse(&c, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {10, 10});
    EXPECT_FALSE(c.Pressed());
    SendMouse(&c, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {10, 10});
    SendMouse(&c, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {12, 10});
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 2", "MouseUp 2", "MouseMove 0"}));

    // A double click.
    log.events.clear();
    SendMouse(&c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    SendMouse(&c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {10, 10});
    SendMouse(&c, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {10, 10});
    // The double-click event presses the button just as a normal press does, although no second
    // MouseDown is logged, and so the release that follows clicks again.
    EXPECT_TRUE(c.Pressed());
    SendMouse(&c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {10, 10});
    EXPECT_EQ(log.events, (std::vector<std::string>{"MouseDown 1", "MouseUp 1", "Click", "DblClick", "MouseUp 1",
                                                    "Click"}));

    // Space presses the button; the keyboard never clicks.
    log.events.clear();
    c.setFocus();
    ASSERT_TRUE(vtest::WaitUntil([&] { return c.hasFocus(); }));
    QTest::keyPress(&c, Qt::Key_Space);
    EXPECT_TRUE(c.Pressed());
    QTest::keyRelease(&c, Qt::Key_Space);
    EXPECT_FALSE(c.Pressed());
    QTest::keyClick(&c, Qt::Key_A);
    // KeyDown and KeyUp carry the key code, 65 for the A key, while KeyPress carries the character
    // typed, 97 for a lower-case "a". Space is 32 in both. No Click appears although the space bar
    // pressed and released the button.
    EXPECT_EQ(log.events, (std::vector<std::string>{"KeyDown 32 0", "KeyPress 32", "KeyUp 32 0", "KeyDown 65 0",
                                                    "KeyPress 97", "KeyUp 65 0"}));

    // The focus rectangle only with ShowFocus.
    EXPECT_FALSE(c.HasFocus());
    const QImage plain = Grab(c);
    // The focus is given up and taken again so that the control receives a focus-in while
    // ShowFocus is on.
    c.clearFocus();
    c.setShowFocus(true);
    c.setFocus();
    ASSERT_TRUE(vtest::WaitUntil([&] { return c.HasFocus(); }));
    const QImage focused = Grab(c);
    // Along row 3 the dots fall on every other pixel: columns 3 and 5 change against the unfocused
    // picture and column 4 between them does not.
    EXPECT_NE(focused.pixel(3, 3), plain.pixel(3, 3));
    EXPECT_EQ(focused.pixel(4, 3), plain.pixel(4, 3));   // dotted
    EXPECT_NE(focused.pixel(5, 3), plain.pixel(5, 3));

    // Leaving the control puts a pressed button up.
    QTest::keyPress(&c, Qt::Key_Space);
    EXPECT_TRUE(c.Pressed());
    auto* other = new QLineEdit(&form);
    // A child added to a window that is already shown stays hidden until it is shown itself, and a
    // hidden widget cannot take the focus.
    other->show();
    other->setFocus();
    // The space bar is never released here; losing the focus alone has to put the button up.
    EXPECT_TRUE(vtest::WaitUntil([&] { return !c.Pressed(); }));
}

TEST(UniCommand, CaptionPaintingAndClickOffset) {
    vtest::QtApp();
    Form form;
    UniCommand c(&form);
    c.InitProperties();
    c.setGeometry(0, 0, 120, 40);
    c.setBackColor(static_cast<int32_t>(Rgb(240, 240, 240)));
    c.setForeColor(static_cast<int32_t>(Rgb(255, 0, 0)));
    c.setFontSize(12);
    c.setCaption("Cancel");
    const QRgb red = qRgb(255, 0, 0);

    // The picture of the button at rest, against which both the caption's shift and the edge
    // colours are measured.
    const QImage up = Grab(c);
    const QRect upBox = InkBox(up, red);
    ASSERT_FALSE(upBox.isEmpty());
    EXPECT_TRUE(c.CaptionRect().contains(upBox.center()));

    // The shift need not be equal in both directions: depth 5 moves the caption 2 right and 1
    // down, and depth 1 moves it 1 down and not sideways.
    struct Case {
        int depth;
        QPoint offset;
    } cases[] = {{3, {1, 1}}, {5, {2, 1}}, {1, {0, 1}}, {6, {2, 2}}, {0, {0, 0}}};
    for (const auto& k : cases) {
        c.setClickDepth(k.depth);
        SendMouse(&c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
        const QRect downBox = InkBox(Grab(c), red);
        // Released within the loop, so that each depth starts from a button that is up.
        SendMouse(&c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {10, 10});
        EXPECT_EQ(downBox.topLeft() - upBox.topLeft(), k.offset) << "ClickDepth " << k.depth;
        // An unchanged size shows that the caption was moved as a whole and not cut off at an
        // edge.
        EXPECT_EQ(downBox.size(), upBox.size());
    }

    // The raised edge up, the sunken edge down.
    EXPECT_EQ(up.pixel(0, 0), qRgb(227, 227, 227));
    EXPECT_EQ(up.pixel(119, 39), qRgb(105, 105, 105));
    EXPECT_EQ(up.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(up.pixel(118, 38), qRgb(160, 160, 160));
    SendMouse(&c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    const QImage down = Grab(c);
    SendMouse(&c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {10, 10});
    EXPECT_EQ(down.pixel(0, 0), qRgb(160, 160, 160));
    EXPECT_EQ(down.pixel(119, 39), qRgb(255, 255, 255));

    // Background equal to the text colour: no caption at all.
    c.setForeColor(static_cast<int32_t>(Rgb(240, 240, 240)));
    const QImage same = Grab(c);
    c.setCaption(QString());
    const QImage empty = Grab(c);
    EXPECT_EQ(same, empty);
    c.setCaption("Cancel");
    c.setForeColor(static_cast<int32_t>(Rgb(255, 0, 0)));
    // Guards the equality above: with the red text back the picture has to differ from the empty
    // one, so the comparison can tell a caption from none.
    EXPECT_NE(Grab(c), empty);
}

TEST(UniCommand, CaptionLengthAndCharacterCodes) {
    vtest::QtApp();
    Form form;
    UniCommand c(&form);
    c.InitProperties();
    CommandLog log;
    log.attach(c);
    c.setCaption("Cancel");
    // Shortening cuts the caption, 6 characters to "Can". Lengthening to 8 fills up with 8 - 3 = 5
    // null characters, and a negative length counts as 0.
    c.setCaptionLen(3);
    EXPECT_EQ(c.Caption(), QString("Can"));
    c.setCaptionLen(8);
    EXPECT_EQ(c.Caption(), QString("Can") + QString(5, QChar(0)));
    c.setCaptionLen(8);   // unchanged: no Change
    c.setCaptionLen(-5);
    EXPECT_EQ(c.CaptionLen(), 0);
    // Four changes out of five length and caption calls after the log was attached: "Cancel", 3, 8
    // and -5. The repeated 8 adds none.
    EXPECT_EQ(log.events, (std::vector<std::string>{"Change", "Change", "Change", "Change"}));

    c.setCaption(QString::fromUtf8("A張") + QChar(0x8001));
    EXPECT_EQ(c.CaptionAscW(0), 65);
    EXPECT_EQ(c.CaptionAscW(1), 0x5F35);
    EXPECT_LT(c.CaptionAscW(2), 0);
    // Codes come back as signed 16-bit numbers: 0x8001 is 32769, which reads as 32769 - 65536 =
    // -32767. Callers that want the code point have to mask it.
    EXPECT_EQ(c.CaptionAscW(2), static_cast<int16_t>(0x8001));
    EXPECT_EQ(c.CaptionAscW(-1), 0);
    // Indexes start at 0, and one outside the three characters, on either side, gives 0 instead of
    // failing.
    EXPECT_EQ(c.CaptionAscW(3), 0);
    // The index counts characters and not bytes: 1 gives the low byte of the second character,
    // 0x35 of 0x5F35. Unlike the wide form, the byte form throws for an index past the end.
    EXPECT_EQ(c.CaptionAscB(1), 0x35);
    EXPECT_THROW(c.CaptionAscB(3), std::out_of_range);
    c.setCaptionAscW(0, 0x42);
    // Replaces the low byte and keeps the high one, so 0x5F35 becomes 0x5F36.
    c.setCaptionAscB(1, 0x36);
    EXPECT_EQ(c.Caption().at(0), QChar('B'));
    EXPECT_EQ(c.Caption().at(1), QChar(0x5F36));
    log.events.clear();
    c.setCaptionAscW(9, 0x42);   // outside: nothing
    EXPECT_TRUE(log.events.empty());
    // The length is passed because the literal contains null bytes and would otherwise end at the
    // first. Two bytes make one character, so four of the five give "OK" and the odd last one is
    // dropped; reading back returns the four.
    c.SetCaptionB(QByteArray("O\0K\0!", 5));
    EXPECT_EQ(c.Caption(), QString("OK"));
    EXPECT_EQ(c.GetCaptionB(), QByteArray("O\0K\0", 4));
}

TEST(UniCommand, StoredPropertiesAndAutoSize) {
    vtest::QtApp();
    Form form;
    AmbientProperties amb;
    amb.DisplayName = "Command1";
    UniCommand fresh(&form);
    fresh.setAmbient(amb);
    fresh.ReadProperties(PropertyBag());
    EXPECT_EQ(fresh.Alignment(), 2);
    EXPECT_EQ(fresh.BorderDown(), 10);
    EXPECT_EQ(fresh.BorderUp(), 5);
    EXPECT_EQ(fresh.ClickDepth(), 3);
    // Derived from ClickDepth and not stored under a name of its own, as the list of names below
    // shows.
    EXPECT_EQ(fresh.ClickOffset(), QPoint(1, 1));
    EXPECT_EQ(fresh.FillColor(), SystemColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(fresh.Caption(), QString("Command1"));
    // CurrentBorder is whichever of the two borders is in force; the button is up, so it equals
    // BorderUp.
    EXPECT_EQ(fresh.CurrentBorder(), 5);
    EXPECT_EQ(fresh.WriteProperties().Names(),
              QStringList({"Alignment", "AutoRedraw", "AutoSize", "BackColor", "BorderDown", "BorderUp", "CaptionB",
                           "CaptionLen", "ClickDepth", "FillColor", "Font", "ForeColor", "MouseIcon", "MousePointer",
                           "ShowFocus", "WordWrap"}));

    UniCommand a(&form);
    a.InitProperties();
    a.setCaption(QString::fromUtf8("取消"));
    a.setAlignment(0);
    a.setClickDepth(5);
    a.setShowFocus(true);
    a.setFontBold(true);
    UniCommand b(&form);
    b.ReadProperties(a.WriteProperties());
    EXPECT_EQ(b.Caption(), QString::fromUtf8("取消"));
    EXPECT_EQ(b.Alignment(), 0);
    // The shift for the stored depth 5, which shows that reading the depth brings the derived
    // offset up to date too.
    EXPECT_EQ(b.ClickOffset(), QPoint(2, 1));
    EXPECT_TRUE(b.ShowFocus());
    EXPECT_TRUE(b.FontBold());

    // AutoSize without wrap fits both sides to the caption.
    UniCommand s(&form);
    s.InitProperties();
    // Starts far larger than the caption needs, so that fitting has to shrink both sides.
    s.resize(300, 100);
    s.setCaption("Close");
    s.setAutoSize(true);
    const int shortWidth = s.width();
    EXPECT_LT(shortWidth, 300);
    EXPECT_LT(s.height(), 100);
    EXPECT_EQ(s.CaptionRect().topLeft(), QPoint(5, 4));
    s.setCaption("Close the window");
    EXPECT_GT(s.width(), shortWidth);
    // With wrap only the height follows.
    s.setAutoSize(false);
    s.resize(60, 20);
    s.setWordWrap(true);
    s.setAutoSize(true);
    EXPECT_EQ(s.width(), 60);
    EXPECT_GT(s.height(), 20);
}

// --- UniDialog -------------------------------------------------------------------------

namespace {

// Runs `action` on the file dialog once it is up (bounded).
void WhenDialogShows(const std::function<void(QFileDialog*)>& action) {
    // On the heap, because the function returns long before the timer fires. The clock is shared
    // with the lambda for the same reason and goes away with it.
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, started, action] {
        // Null while no modal window is up or when it is not a file dialog; the timer then just
        // tries again 20 ms later, until 10 seconds have passed.
        if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, so the action happens once. deleteLater is used
            // since the timer is still in the middle of its own signal.
            timer->stop();
            timer->deleteLater();
            action(fd);
        } else if (started->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

void TypeAndAccept(QFileDialog* fd, const QString& text) {
    // This is the object name inside Qt's own dialog widget, so the helper depends on that dialog
    // being used and not the platform's native one.
    auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object; the
    // direct connection runs it before this line returns.
    QMetaObject::invokeMethod(fd, "accept", Qt::DirectConnection);
}

}  // namespace

TEST(UniDialog, OpenFileSingleMultipleAndCancel) {
    vtest::QtApp();
    vtest::TempDir dir;
    const QString d = QString::fromStdString(dir.path().string());
    // The streams are temporaries and close at the end of the statement, so both files are on disk
    // before a dialog lists them.
    for (const char* n : {"x.txt", "y.txt"}) std::ofstream((dir.path() / n).string()) << "data";
    Form form;
    UniDialog dlg(&form);
    std::vector<QString> opened;
    std::vector<int> cancels;
    QObject::connect(&dlg, &UniDialog::OpenFile, [&](const QString& f) { opened.push_back(f); });
    QObject::connect(&dlg, &UniDialog::OpenCancel, [&](int code) { cancels.push_back(code); });
    dlg.setFileInitialDirectory(d);

    dlg.setMultiSelect(true);
    // Several names are typed in quotes with a space between them, the form in which Qt's dialog
    // takes a multiple selection.
    WhenDialogShows([](QFileDialog* fd) { TypeAndAccept(fd, "\"x.txt\" \"y.txt\""); });
    QString name;
    EXPECT_TRUE(dlg.ShowOpen(name));
    // The caller gets one string with full paths joined by "|", whereas OpenFile is raised once
    // per file with a single path.
    EXPECT_EQ(name, d + "/x.txt|" + d + "/y.txt");
    EXPECT_EQ(opened, (std::vector<QString>{d + "/x.txt", d + "/y.txt"}));
    EXPECT_EQ(dlg.Filename(), name);

    opened.clear();
    dlg.setMultiSelect(false);
    dlg.setFileMustExist(true);
    WhenDialogShows([](QFileDialog* fd) { TypeAndAccept(fd, "y.txt"); });
    name.clear();
    EXPECT_TRUE(dlg.ShowOpen(name));
    EXPECT_EQ(name, d + "/y.txt");
    EXPECT_EQ(opened, (std::vector<QString>{d + "/y.txt"}));

    WhenDialogShows([](QFileDialog* fd) { fd->reject(); });
    EXPECT_FALSE(dlg.ShowOpen(name));
    EXPECT_EQ(cancels, (std::vector<int>{0}));
    // Cancelling returns false, raises OpenCancel with 0 and leaves the caller's string as the
    // previous call set it.
    EXPECT_EQ(name, d + "/y.txt");
}

TEST(UniDialog, BrowseFolder) {
    vtest::QtApp();
    vtest::TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    const QString d = QString::fromStdString(dir.path().string());
    Form form;
    UniDialog dlg(&form);
    std::vector<QString> selected;
    std::vector<int> cancels;
    QObject::connect(&dlg, &UniDialog::FolderSelect, [&](const QString& p) { selected.push_back(p); });
    QObject::connect(&dlg, &UniDialog::FolderCancel, [&](int code) { cancels.push_back(code); });
    // Filled in while the dialog is up, since the folder it opened at can no longer be asked for
    // once the call has returned.
    QString shownAt;
    WhenDialogShows([&](QFileDialog* fd) {
        shownAt = fd->directory().absolutePath();
        TypeAndAccept(fd, "sub");
    });
    EXPECT_TRUE(dlg.ShowFolder(d));
    EXPECT_EQ(shownAt, d);
    EXPECT_EQ(dlg.FolderPath(), d + "/sub");
    EXPECT_EQ(selected, (std::vector<QString>{d + "/sub"}));
    WhenDialogShows([&](QFileDialog* fd) {
        shownAt = fd->directory().absolutePath();
        fd->reject();
    });
    EXPECT_FALSE(dlg.ShowFolder(QString()));   // opens at the last folder
    // The first call selected "sub", so an empty start path leads there and not back to the folder
    // passed originally.
    EXPECT_EQ(shownAt, d + "/sub");
    EXPECT_EQ(cancels, (std::vector<int>{0}));
}

TEST(UniDialog, FlagsFiltersStoredPropertiesAndSize) {
    vtest::QtApp();
    Form form;
    UniDialog dlg(&form);
    EXPECT_EQ(dlg.FileFlags(), 0x280004u);
    EXPECT_TRUE(dlg.LongFilenames() && dlg.ExplorerStyle() && dlg.HideReadOnly());
    EXPECT_EQ(dlg.FolderFlags(), 323u);
    EXPECT_TRUE(dlg.FolderShowNewButton());
    dlg.setFolderShowNewButton(false);
    // The bit works in reverse: taking the new-folder button away sets 0x200 and leaves the other
    // bits as they were.
    EXPECT_EQ(dlg.FolderFlags(), 323u | 0x200u);
    dlg.setMultiSelect(true);
    dlg.setSavePromptOverwrite(true);
    // The setters add their bits to the ones already there: 0x280004 with 0x200 and 0x2 gives
    // 0x280206.
    EXPECT_EQ(dlg.FileFlags(), 0x280004u | 0x200u | 0x2u);
    dlg.setHideReadOnly(false);
    EXPECT_FALSE(dlg.HideReadOnly());

    EXPECT_EQ(dlg.FileFilter(), QString("All files (*.*)|*.*|"));
    // The stored filter becomes Qt's form, description followed by patterns in brackets. "*.*"
    // turns into "*", because Qt would take "*.*" literally and leave out names without a dot.
    EXPECT_EQ(FileDialogNameFilters(dlg.StoredFileFilter()), QStringList({"All files (*.*) (*)"}));
    // Bars are stored as null characters, with one more at the end if it was missing. Reading back
    // therefore gives a closing bar that was not passed in. For Qt the semicolons between patterns
    // become spaces.
    dlg.setFileFilter("Text files|*.txt;*.log|All|*.*");
    EXPECT_EQ(dlg.StoredFileFilter(), QString("Text files") + QChar(0) + "*.txt;*.log" + QChar(0) + "All" +
                                          QChar(0) + "*.*" + QChar(0));
    EXPECT_EQ(dlg.FileFilter(), QString("Text files|*.txt;*.log|All|*.*|"));
    EXPECT_EQ(FileDialogNameFilters(dlg.StoredFileFilter()),
              QStringList({"Text files (*.txt *.log)", "All (*)"}));
    dlg.setFileCustomFilter("a|b");
    // The custom filter comes back just as it was set, without the closing bar that FileFilter
    // gains.
    EXPECT_EQ(dlg.FileCustomFilter(), QString("a|b"));

    QString unused;
    EXPECT_FALSE(dlg.ShowSave(unused));
    EXPECT_FALSE(dlg.ShowColor(unused));
    EXPECT_FALSE(dlg.ShowFont(unused));
    EXPECT_FALSE(dlg.ShowHelp());
    EXPECT_FALSE(dlg.ShowPrinter());

    const PropertyBag bag = dlg.WriteProperties();
    // Here the order is not alphabetical: the two flag values come first and the texts after them.
    EXPECT_EQ(bag.Names(), QStringList({"FileFlags", "FolderFlags", "FileCustomFilter", "FileDefaultExtension",
                                        "FileFilter", "FileOpenTitle", "FileSaveTitle", "FolderMessage"}));
    UniDialog back(&form);
    back.ReadProperties(bag);
    EXPECT_EQ(back.FileFlags(), dlg.FileFlags());
    EXPECT_EQ(back.StoredFileFilter(), dlg.StoredFileFilter());
    EXPECT_EQ(back.FileOpenTitle(), QString("Open file..."));
    EXPECT_EQ(back.FolderMessage(), QString("Select a file:"));
    UniDialog empty(&form);
    // An empty bag restores the default flags but leaves the open title empty, whereas the dialog
    // that was never read into has "Open file..." and passed it on through its bag.
    empty.ReadProperties(PropertyBag());
    EXPECT_EQ(empty.FileFlags(), 0x280004u);
    EXPECT_TRUE(empty.FileOpenTitle().isEmpty());

    // The control keeps a fixed size of 480 twips a side, 480 * 96 / 1440 = 32 pixels at 96 dpi,
    // worked out from the actual resolution so that the test holds on other screens. The resize
    // below must not change it.
    const QSize fixed(static_cast<int>(std::lround(480.0 * LogicalDpiX(&dlg) / 1440)),
                      static_cast<int>(std::lround(480.0 * LogicalDpiY(&dlg) / 1440)));
    EXPECT_EQ(dlg.size(), fixed);
    dlg.resize(200, 100);
    EXPECT_EQ(dlg.size(), fixed);
}
