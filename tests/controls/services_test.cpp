// Shared services of the controls, the subclassing hook table and the key
// capture of the list and text boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "controls/control_services.h"
#include "controls/hook_table.h"
#include "controls/keyboard_hook.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"

using namespace velmora;
using namespace velmora::controls;

namespace {

// Numbers the tests' own events from QEvent::User upwards, clear of Qt's built-in types. The
// handlers subtract QEvent::User again to get the small number back.
QEvent::Type Msg(int n) { return static_cast<QEvent::Type>(QEvent::User + n); }

// sendEvent delivers before it returns, so the event can live on the stack and the caller can
// check the effects at once. The window's result is dropped; tests that need it call sendEvent
// themselves.
void Send(QObject* o, int n) {
    QEvent e(Msg(n));
    QCoreApplication::sendEvent(o, &e);
}

}  // namespace

// --- platform services ---------------------------------------------------------

TEST(ControlServices, ScaleModeFromUnitsIsAnExactTable) {
    // The match is exact in case and spelling, so "pixel" and "Twips" give 0. "User" is the one
    // row that gives mode 1 and also raises the flag.
    struct Case {
        const char* units;
        int mode;
        bool switchToTwips;
    } cases[] = {
        {"Twip", 1, false},      {"Point", 2, false},      {"Pixel", 3, false},
        {"Character", 4, false}, {"Inch", 5, false},       {"Millimeter", 6, false},
        {"Centimeter", 7, false}, {"User", 1, true},       {"pixel", 0, false},
        {"Twips", 0, false},     {"", 0, false},
    };
    for (const auto& c : cases) {
        // Starts as true so that a call which leaves the flag untouched fails on the rows that
        // expect false.
        bool sw = true;
        EXPECT_EQ(ScaleModeFromUnits(QString::fromLatin1(c.units), &sw), c.mode) << c.units;
        EXPECT_EQ(sw, c.switchToTwips) << c.units;
    }
}

TEST(ControlServices, ScaleConversionUsesInchRelations) {
    // An inch is 1440 twips, so at 96 dpi one pixel is 1440 / 96 = 15 twips. The fourth argument
    // picks the horizontal (true) or vertical (false) axis, which matters for character cells.
    EXPECT_DOUBLE_EQ(ConvertScale(1, kScalePixels, kScaleTwips, true, 96), 15.0);
    EXPECT_DOUBLE_EQ(ConvertScale(1440, kScaleTwips, kScalePixels, false, 96), 96.0);
    EXPECT_DOUBLE_EQ(ConvertScale(72, kScalePoints, kScaleInches, true, 96), 1.0);
    // The metric relations go through 2.54, which has no exact binary form, so these two allow a
    // tiny difference.
    EXPECT_NEAR(ConvertScale(1, kScaleInches, kScaleCentimeters, true, 96), 2.54, 1e-12);
    EXPECT_NEAR(ConvertScale(10, kScaleMillimeters, kScaleCentimeters, true, 96), 1.0, 1e-12);
    // A character cell is 120 twips wide and 240 high.
    EXPECT_DOUBLE_EQ(ConvertScale(1, kScaleCharacters, kScaleTwips, true, 96), 120.0);
    EXPECT_DOUBLE_EQ(ConvertScale(1, kScaleCharacters, kScaleTwips, false, 96), 240.0);
    // Both follow from 15 twips a pixel: 4 * 15 = 60, and 150 / 15 = 10.
    EXPECT_DOUBLE_EQ(PixelsToTwips(4, 96), 60.0);
    EXPECT_DOUBLE_EQ(TwipsToPixels(150, 96), 10.0);
}

TEST(ControlServices, Utf8ConversionsAndTheirFlags) {
    EXPECT_EQ(EncodeUtf8("abc"), QByteArray("abc"));
    EXPECT_TRUE(EncodeUtf8(QString()).isEmpty());
    EXPECT_EQ(DecodeUtf8(QByteArray("\x61\x62\x63")), QString("abc"));
    EXPECT_TRUE(DecodeUtf8(QByteArray()).isEmpty());

    const QString chinese = QString::fromUtf8("員工：張偉");
    // Five characters of three bytes each; the full-width colon takes three as well.
    EXPECT_EQ(EncodeUtf8(chinese).size(), 15);
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(chinese)), chinese);

    // Invalid input: replaced by default, refused as a whole with the flag.
    const QByteArray bad("a\xff" "b");
    // The literals are split before the b because b is a hex digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(DecodeUtf8(bad), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
    EXPECT_TRUE(DecodeUtf8(bad, kMbErrInvalidChars).isEmpty());
    // A high surrogate without its partner is not valid UTF-16. By default it is encoded as the
    // replacement character; with the flag the whole text, the valid x included, gives an empty
    // result.
    const QString lone = QString("x") + QChar(0xD800);
    EXPECT_EQ(EncodeUtf8(lone), QByteArray("x\xEF\xBF\xBD"));
    EXPECT_TRUE(EncodeUtf8(lone, kWcErrInvalidChars).isEmpty());
    // One character outside the 16-bit range, held as two surrogates. A proper pair must pass even
    // with the strict flag, as four bytes.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeUtf8(pair, kWcErrInvalidChars).size(), 4);
}

TEST(ControlServices, PropertyBytesAnsiAndSixteenBitUnits) {
    const QString text = QString::fromUtf8("A張");
    const QByteArray le = Utf16LeBytes(text);
    // Low byte first: A is 0x0041 and the second character 0x5F35. The length is given because the
    // text has a zero byte, at which a plain C string would end.
    EXPECT_EQ(le, QByteArray("\x41\x00\x35\x5F", 4));
    EXPECT_EQ(FromUtf16LeBytes(le), text);
    EXPECT_EQ(FromUtf16LeBytes(le + QByteArray("\x7F", 1)), text);   // odd byte dropped

    // The euro sign is 0x80 in Windows-1252, not its Latin-1 or Unicode value, and a character the
    // code page lacks becomes a question mark.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("é€張")), QByteArray("\xE9\x80?"));
    EXPECT_EQ(FromAnsi(QByteArray("\xE9\x80")), QString::fromUtf8("é€"));

    EXPECT_EQ(UnitToInt16(u'A'), 65);
    // Units from 0x8000 upwards wrap to negative numbers: 32768 - 65536 = -32768. Int16ToUnit goes
    // the other way, so -1 becomes 0xFFFF.
    EXPECT_EQ(UnitToInt16(char16_t(0x8000)), -32768);
    EXPECT_EQ(UnitToInt16(char16_t(0x5F35)), 0x5F35);
    EXPECT_EQ(Int16ToUnit(-1), char16_t(0xFFFF));
}

TEST(ControlServices, FontHeightFaceNameAndFamily) {
    EXPECT_EQ(FontPixelHeight(8.25, 96), 11);   // 8 points at 96 dpi
    EXPECT_EQ(FontPixelHeight(8.5, 72), 8);     // a half goes to the even neighbour
    EXPECT_EQ(FontPixelHeight(9.5, 72), 10);
    EXPECT_EQ(FontPixelHeight(12, 96), 16);
    // 8 * 96 / 72 is 10.67 and rounds to 11. Rounding is by magnitude, so the negative case
    // mirrors it, and an exact half (3 * 1 / 2 = 1.5) goes away from zero.
    EXPECT_EQ(MulDiv(8, 96, 72), 11);
    EXPECT_EQ(MulDiv(-8, 96, 72), -11);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    // A zero divisor gives -1 and doesn't trap, so this value can't be told apart from a true
    // result of -1.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_DOUBLE_EQ(FontSizeStored(8.123456), 8.1235);

    // A name of 40 characters is cut to 31, the room a Windows face name has in 32 characters with
    // its terminator.
    const QString forty(40, QChar('F'));
    EXPECT_EQ(FontFaceName(forty).size(), 31);
    EXPECT_EQ(FontFamilyFor("Arial"), QString("Liberation Sans"));
    EXPECT_EQ(FontFamilyFor("MS Sans Serif"), QString("Liberation Sans"));
    EXPECT_EQ(FontFamilyFor("Courier New"), QString("Liberation Mono"));
    EXPECT_EQ(FontFamilyFor("Times New Roman"), QString("Liberation Serif"));

    // From here on the test builds a QFont, which needs the Qt application to exist.
    vtest::QtApp();
    FontSpec props;
    props.name = "Arial";
    props.size = 12;
    props.bold = true;
    props.italic = true;
    props.strikethrough = true;
    QFont f = BuildControlFont(props, 96);
    // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels. Underline was left unset above and must
    // stay off while the other styles are carried over.
    EXPECT_EQ(f.pixelSize(), 16);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_FALSE(f.underline());
    EXPECT_TRUE(f.strikeOut());
    EXPECT_EQ(f.families().value(0), QString("Liberation Sans"));
}

// Letters and digits keep their ASCII codes whatever the Shift state. The keypad modifier moves
// digits to the range from 96, so the same Qt key gives 48 or 96, while a shifted sign such as the
// exclamation mark goes back to the key it is typed with, 49 for the 1.
TEST(ControlServices, KeyCodesShiftStateAndButtons) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int vk;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 65},        {Qt::Key_Z, Qt::ShiftModifier, 90},
        {Qt::Key_0, Qt::NoModifier, 48},        {Qt::Key_9, Qt::NoModifier, 57},
        {Qt::Key_F1, Qt::NoModifier, 112},      {Qt::Key_F24, Qt::NoModifier, 135},
        {Qt::Key_Return, Qt::NoModifier, 13},   {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Tab, Qt::NoModifier, 9},       {Qt::Key_Backtab, Qt::ShiftModifier, 9},
        {Qt::Key_Escape, Qt::NoModifier, 27},   {Qt::Key_Backspace, Qt::NoModifier, 8},
        {Qt::Key_Space, Qt::NoModifier, 32},    {Qt::Key_PageUp, Qt::NoModifier, 33},
        {Qt::Key_PageDown, Qt::NoModifier, 34}, {Qt::Key_End, Qt::NoModifier, 35},
        {Qt::Key_Home, Qt::NoModifier, 36},     {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_Up, Qt::NoModifier, 38},       {Qt::Key_Right, Qt::NoModifier, 39},
        {Qt::Key_Down, Qt::NoModifier, 40},     {Qt::Key_Insert, Qt::NoModifier, 45},
        {Qt::Key_Delete, Qt::NoModifier, 46},   {Qt::Key_Shift, Qt::ShiftModifier, 16},
        {Qt::Key_Control, Qt::NoModifier, 17},  {Qt::Key_Alt, Qt::NoModifier, 18},
        {Qt::Key_0, Qt::KeypadModifier, 96},    {Qt::Key_9, Qt::KeypadModifier, 105},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106}, {Qt::Key_Slash, Qt::KeypadModifier, 111},
        {Qt::Key_Exclam, Qt::ShiftModifier, 49}, {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.key, c.mods), c.vk) << std::hex << c.key;

    // Shift is 1, Control 2 and Alt 4, added up, so Control with Alt gives 6. The keypad modifier
    // has no bit here, which is why all four together give 7.
    EXPECT_EQ(ShiftStateOf(Qt::NoModifier), 0);
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier), 1);
    EXPECT_EQ(ShiftStateOf(Qt::ControlModifier | Qt::AltModifier), 6);
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), 7);

    // Left is 1, right 2 and middle 4. These differ from Qt's own order of names in nothing but
    // the type, but ButtonMask takes a set of buttons where ButtonCode takes a single one.
    EXPECT_EQ(ButtonMask(Qt::LeftButton), 1);
    EXPECT_EQ(ButtonMask(Qt::RightButton | Qt::MiddleButton), 6);
    EXPECT_EQ(ButtonMask(Qt::NoButton), 0);
    EXPECT_EQ(ButtonCode(Qt::MiddleButton), 4);
}

TEST(ControlServices, SystemAndRgbColours) {
    EXPECT_EQ(ResolveColor(SystemColor(5)), GetSysColor(5));
    EXPECT_EQ(ResolveColor(SystemColor(5)), Rgb(255, 255, 255));
    EXPECT_EQ(ResolveColor(SystemColor(COLOR_MENU)), Rgb(240, 240, 240));
    EXPECT_EQ(ResolveColor(SystemColor(COLOR_BTNFACE)), Rgb(240, 240, 240));
    EXPECT_EQ(ResolveColor(SystemColor(COLOR_BTNSHADOW)), Rgb(160, 160, 160));
    EXPECT_EQ(ResolveColor(SystemColor(COLOR_3DDKSHADOW)), Rgb(105, 105, 105));
    EXPECT_EQ(ResolveColor(SystemColor(COLOR_3DLIGHT)), Rgb(227, 227, 227));
    EXPECT_EQ(ResolveColor(SystemColor(COLOR_WINDOWTEXT)), Rgb(0, 0, 0));
    // An RGB colour uses only the low three bytes and is never negative, so the sign keeps system
    // colours apart from it.
    EXPECT_LT(SystemColor(15), 0);
    EXPECT_EQ(ResolveColor(0x0000FF), Rgb(255, 0, 0));   // red in the low byte
    EXPECT_EQ(ToQColor(Rgb(1, 2, 3)), QColor(1, 2, 3));
}

TEST(ControlServices, PropertyBagKeepsOrderAndMissingValues) {
    PropertyBag bag;
    bag.WriteProperty("Zeta", 1);
    bag.WriteProperty("Alpha", "a");
    bag.WriteProperty("Zeta", 2);
    // The second write to Zeta replaces the value but keeps the place of the first write, so it
    // still comes before Alpha.
    EXPECT_EQ(bag.Names(), QStringList({"Zeta", "Alpha"}));
    EXPECT_EQ(bag.ReadProperty("Zeta").toInt(), 2);
    EXPECT_EQ(bag.ReadProperty("Missing", 7).toInt(), 7);

    FontSpec f;
    f.name = "Arial";
    f.size = 9.75;
    f.underline = true;
    // A font must come back from its stored form equal in all fields. An invalid variant gives the
    // fallback passed as the second argument.
    EXPECT_EQ(FontFromVariant(FontToVariant(f), FontSpec()), f);
    EXPECT_EQ(FontFromVariant(QVariant(), f), f);
}

// --- hook table ------------------------------------------------------------------

TEST(HookTable, FilterEntriesDuplicatesFreeSlotsAndOverflow) {
    // Covers one filter through its whole life: added entries, a repeated one, a freed slot filled
    // again, and a full table.
    vtest::QtApp();
    vtest::ScriptedHost host;
    HookTable table("UniList");
    MessageFilter f;
    EXPECT_TRUE(table.zAddMsg(100, f));
    EXPECT_TRUE(table.zAddMsg(101, f));
    EXPECT_TRUE(table.zAddMsg(100, f));   // duplicate: nothing changes
    EXPECT_EQ(f.count, 2);
    // Zero marks a slot as free without lowering the count. The next new message, 102, takes that
    // slot, so the count stays at 2 and the entry after the gap must still be found.
    f.entries[0] = 0;                      // a free slot inside the list
    EXPECT_FALSE(f.Offers(100));
    EXPECT_TRUE(table.zAddMsg(102, f));
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.entries[0], 102);
    EXPECT_TRUE(f.Offers(102));
    EXPECT_TRUE(f.Offers(101));

    // Fills the remaining slots. The numbers start at 200 so that none repeats 101 or 102; a
    // repeated one would return true without raising the count.
    for (int m = 200; f.count < MSG_ENTRIES; ++m) ASSERT_TRUE(table.zAddMsg(m, f));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(table.zAddMsg(101, f));    // present: no overflow
    EXPECT_FALSE(table.zAddMsg(999, f));   // the 33rd
    EXPECT_EQ(f.count, MSG_ENTRIES);
    EXPECT_FALSE(f.Offers(999));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].title, "Error in UniList.zAddMsg");
    EXPECT_EQ(host.questions[0].text,
              "Message table overflow. Either increase the value of Const MSG_ENTRIES or use ALL_MESSAGES "
              "instead of specific message values.");
    EXPECT_EQ(host.questions[0].buttons, host::Buttons::Ok);
    ASSERT_FALSE(RecentControlEventLog().empty());
    // The log entry carries the name of the control and method in front and has no closing full
    // stop, unlike the message box text.
    EXPECT_EQ(RecentControlEventLog().back().toStdString(),
              "UniList.zAddMsg: Message table overflow. Either increase the value of Const MSG_ENTRIES or use "
              "ALL_MESSAGES instead of specific message values");

    MessageFilter all;
    EXPECT_TRUE(table.zAddMsg(ALL_MESSAGES, all));
    // A count of -1 means every message is offered and the entries no longer matter. A fresh
    // filter, checked below, offers none.
    EXPECT_EQ(all.count, -1);
    EXPECT_TRUE(all.Offers(12345));
    EXPECT_FALSE(MessageFilter().Offers(100));
}

// The before and after filters each have a table of their own. Once the before filter is full,
// adding to both phases must still put all three messages into the after filter.
TEST(HookTable, OverflowInOnePhaseSendsTheRestToTheOther) {
    vtest::QtApp();
    vtest::ScriptedHost host;
    HookTable table("UniText");
    QObject window;
    ASSERT_TRUE(table.ssc_Subclass(&window, [](bool, bool&, bool&, QObject*, QEvent*) {}));
    std::vector<int> first;
    for (int i = 0; i < MSG_ENTRIES; ++i) first.push_back(1000 + i);
    table.AddSubclassMessages(&window, MSG_BEFORE, first);
    table.AddSubclassMessages(&window, MSG_BEFORE_AND_AFTER, {5000, 5001, 5002});
    SubclassRecord* r = table.zMap_VFunction(&window, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->before.count, MSG_ENTRIES);
    EXPECT_EQ(r->after.count, 3);
    // Three messages don't fit the before filter, yet the user sees one question and not three.
    // The first call filled the table exactly and raised none.
    EXPECT_EQ(host.questions.size(), 1u);   // once per call and filter
}

TEST(HookTable, MessageFlowThroughBeforeAndAfterPhases) {
    vtest::QtApp();
    vtest::ScriptedHost host;

    // A window of ours whose own handling records what reaches it.
    struct Base : QObject {
        // Returning true for user events gives the window a result of its own, which the test can
        // tell from the false that the handler leaves on message 2.
        std::vector<int> seen;
        bool event(QEvent* e) override {
            if (e->type() >= QEvent::User) {
                seen.push_back(e->type() - QEvent::User);
                return true;
            }
            return QObject::event(e);
        }
    };
    // The wrapper lets the hook table reach the window's own event handling, so that both phases
    // can be run around it.
    struct Window : HookedWidget<Base> {};

    std::vector<std::string> calls;
    Window w;
    HookTable table("UniList");
    bool resultSeenAfter = false;
    ASSERT_TRUE(table.ssc_Subclass(&w, [&](bool before, bool& handled, bool& result, QObject* win, QEvent* e) {
        EXPECT_EQ(win, &w);
        int m = e->type() - QEvent::User;
        calls.push_back(std::string(before ? "before " : "after ") + std::to_string(m));
        // Handled ends the message here: the window and the after phase don't see it, and the
        // sender gets the result as it stands.
        if (before && m == 2) handled = true;   // taken over, result left as it came (false)
        if (!before) resultSeenAfter = result;
    }));
    // Message 1 is now in both filters, 2 only in before, 3 only in after, and 4 in neither, which
    // gives the four paths sent below.
    table.AddSubclassMessages(&w, MSG_BEFORE, {Msg(1), Msg(2)});
    table.AddSubclassMessages(&w, MSG_AFTER, {Msg(1), Msg(3)});

    QEvent e1(Msg(1)), e2(Msg(2)), e3(Msg(3)), e4(Msg(4));
    EXPECT_TRUE(QCoreApplication::sendEvent(&w, &e1));
    EXPECT_TRUE(resultSeenAfter);   // the after phase got the window's result
    EXPECT_FALSE(QCoreApplication::sendEvent(&w, &e2));
    EXPECT_TRUE(QCoreApplication::sendEvent(&w, &e3));
    EXPECT_TRUE(QCoreApplication::sendEvent(&w, &e4));
    EXPECT_EQ(calls, (std::vector<std::string>{"before 1", "after 1", "before 2", "after 3"}));
    EXPECT_EQ(w.seen, (std::vector<int>{1, 3, 4}));   // 2 never reached the window

    // Ended: everything passes unchanged and the handler is not called.
    table.EndSubclass(&w);
    calls.clear();
    // Message 2 was swallowed by the handler before; now it must reach the window, which shows
    // that the old decision is gone too.
    Send(&w, 1);
    Send(&w, 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(w.seen, (std::vector<int>{1, 3, 4, 1, 2}));
    EXPECT_TRUE(host.questions.empty());
}

// The target is a plain QObject without the HookedWidget wrapper. A Qt event filter runs only
// ahead of its object, so for an after phase the filter has to run the object's own handling
// itself and then call the handler.
TEST(HookTable, AfterPhaseOnAnObjectReachedByEventFilter) {
    vtest::QtApp();
    QObject target;
    HookTable table("UniLabel");
    std::vector<std::string> calls;
    ASSERT_TRUE(table.ssc_Subclass(&target, [&](bool before, bool& handled, bool&, QObject*, QEvent* e) {
        int m = e->type() - QEvent::User;
        calls.push_back(std::string(before ? "before " : "after ") + std::to_string(m));
        if (before && m == 2) handled = true;
    }));
    table.AddSubclassMessages(&target, MSG_BEFORE_AND_AFTER, {Msg(1)});
    table.AddSubclassMessages(&target, MSG_BEFORE, {Msg(2)});
    Send(&target, 1);
    Send(&target, 2);
    Send(&target, 3);
    // Message 2 has no after entry and 3 is in no filter, so three calls are all there may be.
    EXPECT_EQ(calls, (std::vector<std::string>{"before 1", "after 1", "before 2"}));
}

TEST(HookTable, SecondSubclassOfAWindowIsRefusedInTheEventLogOnly) {
    vtest::QtApp();
    vtest::ScriptedHost host;
    // The event log is shared by the tests in this process. Without clearing it, the exact size
    // checked below would depend on which tests ran before.
    ClearRecentControlEventLog();
    QObject target;
    HookTable table("UniLabel");
    int first = 0, second = 0;
    ASSERT_TRUE(table.ssc_Subclass(&target, [&](bool, bool&, bool&, QObject*, QEvent*) { ++first; }));
    table.AddSubclassMessages(&target, MSG_BEFORE, {Msg(1)});
    EXPECT_FALSE(table.ssc_Subclass(&target, [&](bool, bool&, bool&, QObject*, QEvent*) { ++second; }));
    ASSERT_EQ(RecentControlEventLog().size(), 1u);
    EXPECT_EQ(RecentControlEventLog()[0], QString("UniLabel.ssc_Subclass: Window handle is already subclassed"));
    EXPECT_TRUE(host.questions.empty());
    // The refused call must leave the first handler in place and working, with the second one
    // never called.
    Send(&target, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // Another control may subclass the same window: the newest sees it first.
    HookTable other("UniText");
    std::vector<int> order;
    ASSERT_TRUE(other.ssc_Subclass(&target, [&](bool, bool&, bool&, QObject*, QEvent*) { order.push_back(2); }));
    other.AddSubclassMessages(&target, MSG_BEFORE, {Msg(1)});
    // Ending and subclassing again makes this table the newest on the window, ahead of the other
    // one, so the expected order is 1 and then 2.
    table.EndSubclass(&target);
    ASSERT_TRUE(table.ssc_Subclass(&target, [&](bool, bool&, bool&, QObject*, QEvent*) { order.push_back(1); }));
    table.AddSubclassMessages(&target, MSG_BEFORE, {Msg(1)});
    Send(&target, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(HookTable, LookupAndCallErrors) {
    vtest::QtApp();
    vtest::ScriptedHost host;
    HookTable table("UniText");
    QObject a, b;
    // The second argument is true in this lookup, made before any window was subclassed. It must
    // return null and also tell the user.
    EXPECT_EQ(table.zMap_VFunction(&a, true), nullptr);   // no map yet
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].title, "Error in UniText.zMap_VFunction");
    EXPECT_EQ(host.questions[0].text, "Thunk hasn't been initialized.");

    EXPECT_FALSE(table.ssc_Subclass(nullptr, [](bool, bool&, bool&, QObject*, QEvent*) {}));
    EXPECT_EQ(host.questions.back().text, "Invalid window handle.");
    EXPECT_EQ(host.questions.back().title, "Error in UniText.ssc_Subclass");
    // The window is valid here, so only the empty handler can be the reason for the refusal.
    EXPECT_FALSE(table.ssc_Subclass(&a, nullptr));
    EXPECT_EQ(host.questions.back().text, "Callback method not found.");

    ASSERT_TRUE(table.ssc_Subclass(&a, [](bool, bool&, bool&, QObject*, QEvent*) {}));
    host.questions.clear();
    table.AddSubclassMessages(&b, MSG_BEFORE, {Msg(1)});   // not subclassed: not quiet
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "Thunk type for 0 does not exist.");
    // The map exists but has no entry for this window, which passes without a message; the count
    // of questions stays at 1. Once the map itself is gone, further down, the same method does
    // report an error.
    table.EndSubclass(&b);                                 // quiet
    EXPECT_EQ(host.questions.size(), 1u);

    // Discards the map as well as its records, which brings the table back to the state it had
    // before the first subclassing.
    table.EndAllSubclasses();
    EXPECT_FALSE(table.HasMap());
    table.EndSubclass(&a);   // after the map was discarded
    EXPECT_EQ(host.questions.back().text, "Thunk hasn't been initialized.");
}

TEST(HookTable, EndingInsideTheHandlerWaitsForTheOutermostMessage) {
    vtest::QtApp();
    QObject target;
    HookTable table("UniList");
    int calls = 0;
    int depthAtEnd = -1;
    // Ends the subclassing from inside its own handler. The record is still in use by the calls on
    // the stack, so it can only be marked for release and must outlive them.
    ASSERT_TRUE(table.ssc_Subclass(&target, [&](bool before, bool&, bool&, QObject* w, QEvent* e) {
        ++calls;
        if (e->type() == Msg(1)) {
            Send(w, 2);   // nested: depth 2 inside
            table.EndSubclass(w);
            Send(w, 2);   // released: passes without the handler
        }
        // Shows only that message 2 got to the handler; the depth itself is read from the record
        // after the send.
        if (e->type() == Msg(2)) depthAtEnd = 0;
    }));
    table.AddSubclassMessages(&target, MSG_BEFORE, {Msg(1), Msg(2)});
    // A QPointer turns null when its object is deleted, so the test can watch the record go
    // without touching freed memory.
    QPointer<SubclassRecord> record = table.zMap_VFunction(&target, true);
    ASSERT_TRUE(record);
    Send(&target, 1);
    // Message 1 counts one call and the nested 2 before the end counts another. The nested 2 after
    // the end passes by, so the total isn't 3.
    EXPECT_EQ(calls, 2);   // message 1 and the first nested 2
    EXPECT_EQ(depthAtEnd, 0);
    EXPECT_EQ(record->release, ReleaseState::Requested);
    EXPECT_EQ(record->depth, 0);
    // A later message must not reach the handler either, although the record may still exist at
    // this point.
    Send(&target, 1);
    EXPECT_EQ(calls, 2);
    // The released record is freed shortly after.
    EXPECT_TRUE(vtest::WaitUntil([&] { return record.isNull(); }));
}

TEST(HookTable, DestroyedWindowEndsItsRecord) {
    vtest::QtApp();
    HookTable table("UniText");
    auto target = std::make_unique<QObject>();
    ASSERT_TRUE(table.ssc_Subclass(target.get(), [](bool, bool&, bool&, QObject*, QEvent*) {}));
    QPointer<SubclassRecord> record = table.zMap_VFunction(target.get(), true);
    EXPECT_EQ(table.RecordCount(), 1u);
    // The table drops the record from its count at once, while the record object itself lives a
    // little longer and is marked as destroyed. That is why it can still be read below.
    target.reset();
    EXPECT_EQ(table.RecordCount(), 0u);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->release, ReleaseState::Destroyed);
    EXPECT_TRUE(vtest::WaitUntil([&] { return record.isNull(); }));
    // A new object at the same address is a new window.
    QObject again;
    EXPECT_TRUE(table.ssc_Subclass(&again, [](bool, bool&, bool&, QObject*, QEvent*) {}));
}

// A widget announces its end before it deletes its children, and their ends
// still send it events: those pass by the records, which have ended, and by
// the filter, whose chain is gone (the sanitizer build sees any use of it).
TEST(HookTable, ChildrenEndingAfterTheirWindowReachNoRecord) {
    vtest::QtApp();
    struct Case {
        const char* name;
        int children;
        bool afterFilter;   // an after filter makes the filter run the window's own handling
    };
    for (const Case& c : {Case{"no child", 0, false}, Case{"children, before filter", 3, false},
                          Case{"children, after filter", 3, true}}) {
        SCOPED_TRACE(c.name);
        // Two tables hook the same window, so its end has to take down a chain of two records and
        // not just one.
        HookTable first("UniLabel"), second("UniLabel");
        auto* window = new QWidget;
        // The children belong to the window and are deleted with it, which is what sends the late
        // events.
        for (int k = 0; k < c.children; ++k) (new QWidget(window))->show();
        window->show();
        bool gone = false;
        int callsAfterEnd = 0;
        QObject::connect(window, &QObject::destroyed, [&] { gone = true; });
        auto handler = [&](bool, bool&, bool&, QObject*, QEvent*) {
            // Counts only handler calls made after the window has announced its end. Calls before
            // that are allowed and aren't checked.
            if (gone) ++callsAfterEnd;
        };
        ASSERT_TRUE(first.ssc_Subclass(window, handler));
        ASSERT_TRUE(second.ssc_Subclass(window, handler));
        const int phase = c.afterFilter ? MSG_BEFORE_AND_AFTER : MSG_BEFORE;
        first.AddSubclassMessages(window, phase, {QEvent::ChildRemoved, QEvent::Hide, QEvent::LayoutRequest});
        second.AddSubclassMessages(window, phase, {QEvent::ChildRemoved, QEvent::UpdateRequest});
        delete window;
        EXPECT_TRUE(gone);
        EXPECT_EQ(first.RecordCount(), 0u);
        EXPECT_EQ(second.RecordCount(), 0u);
        EXPECT_EQ(callsAfterEnd, 0);
        // Delivers whatever the deletion left in the queue while this case is still being traced,
        // so that a leftover event shows up here and not in a later case.
        QCoreApplication::sendPostedEvents();
    }
}

// --- key capture ------------------------------------------------------------------

namespace {

// A focusable box with the three capture flags, taking Tab, Enter and Esc as
// the flags say (the list and text boxes do the same).
class CaptureBox : public QWidget {
public:
    // The hook gets the address of these flags, so a test can set them after construction and the
    // next key follows the new values.
    KeyCaptureFlags flags;
    KeyboardHook hook;
    std::vector<int> taken;   // key-downs kept in the box

    CaptureBox() {
        setFocusPolicy(Qt::StrongFocus);
        hook.InitKeyboardHook(this, &flags, [this](const KeyMessage& m) {
            // A probe is only a question and no key was pressed, so nothing may be recorded for
            // it. Here it is answered with no.
            if (m.probe) return false;
            if (m.message != WM_KEYDOWN && m.message != WM_KEYUP) return false;
            if (m.wParam != VK_TAB && m.wParam != VK_RETURN && m.wParam != VK_ESCAPE) return false;
            if (!KeyboardHook::FlagsKeep(flags, m.wParam, m.shift)) return false;
            // The key-up is kept in the box too, but only the key-down is noted, so one key click
            // adds one entry.
            if (m.message == WM_KEYDOWN) taken.push_back(m.wParam);
            return true;
        });
    }

protected:
    // Tab must be caught here: QWidget::event uses it to move the focus before any key handler of
    // the widget would see it.
    bool event(QEvent* e) override {
        if (hook.Filter(e)) return true;
        return QWidget::event(e);
    }
};

}  // namespace

TEST(KeyCapture, TabEnterAndEscInADialogFollowTheFlags) {
    vtest::QtApp();
    struct Case {
        const char* name;
        bool tab, enter, esc;
        Qt::Key key;
        // Of these four outcomes, a captured key has only the first. A passed key has the one the
        // dialog gives it: Return clicks the default button, Escape rejects and Tab moves on.
        bool taken, defaultFired, rejected, focusMoved;
    } cases[] = {
        {"enter passed", false, false, false, Qt::Key_Return, false, true, false, false},
        {"enter captured", false, true, false, Qt::Key_Return, true, false, false, false},
        {"keypad enter captured", false, true, false, Qt::Key_Enter, true, false, false, false},
        {"esc passed", false, false, false, Qt::Key_Escape, false, false, true, false},
        {"esc captured", false, false, true, Qt::Key_Escape, true, false, false, false},
        {"tab passed", false, false, false, Qt::Key_Tab, false, false, false, true},
        {"tab captured", true, false, false, Qt::Key_Tab, true, false, false, false},
        {"other flags leave enter", true, false, true, Qt::Key_Return, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout hands the three widgets to the dialog, which deletes them at the end of each
        // case, so no state passes to the next one.
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* box = new CaptureBox;
        auto* next = new QLineEdit;
        auto* ok = new QPushButton("OK");
        layout->addWidget(box);
        layout->addWidget(next);
        layout->addWidget(ok);
        ok->setDefault(true);
        box->flags = {c.tab, c.enter, c.esc};
        int clicks = 0, rejects = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
        QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejects; });
        dialog.show();
        dialog.activateWindow();
        box->setFocus();
        // The focus may arrive only after some events have run. A key sent earlier could not show
        // where the focus goes from the box.
        ASSERT_TRUE(vtest::WaitUntil([&] { return box->hasFocus(); }));

        QTest::keyClick(box, c.key);
        EXPECT_EQ(!box->taken.empty(), c.taken);
        EXPECT_EQ(clicks, c.defaultFired ? 1 : 0);
        EXPECT_EQ(rejects, c.rejected ? 1 : 0);
        EXPECT_EQ(next->hasFocus(), c.focusMoved);
        // A rejected dialog is closed and a passed Tab has moved on, so the box must still hold
        // the focus only in the other cases.
        if (!c.focusMoved && !c.rejected) {
            EXPECT_TRUE(box->hasFocus());
        }
    }
}

// The dialog has shortcuts on the same keys the box is given. Qt offers a key to shortcuts before
// the focused widget gets its key press, so the hook has to claim it ahead of that.
TEST(KeyCapture, CapturedKeysNeverReachShortcutsAndAltKeysAreNotTaken) {
    vtest::QtApp();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new CaptureBox;
    layout->addWidget(box);
    box->flags = {false, true, true};
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), &dialog);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    auto* paging = new QShortcut(QKeySequence(Qt::Key_PageDown), &dialog);
    QObject::connect(paging, &QShortcut::activated, [&] { ++fired; });
    auto* alt = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Return), &dialog);
    int altFired = 0;
    QObject::connect(alt, &QShortcut::activated, [&] { ++altFired; });
    dialog.show();
    dialog.activateWindow();
    box->setFocus();
    ASSERT_TRUE(vtest::WaitUntil([&] { return box->hasFocus(); }));

    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_PageDown);
    // PageDown isn't one of the three captured keys and doesn't show up in taken, yet its shortcut
    // must stay silent as well.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(box->taken, (std::vector<int>{VK_RETURN}));
    // With Alt held, Windows sends a different message from WM_KEYDOWN, and the box's callback
    // declines it. The key then goes on to the Alt+Return shortcut.
    QTest::keyClick(box, Qt::Key_Return, Qt::AltModifier);   // a system key
    EXPECT_EQ(altFired, 1);
    EXPECT_EQ(box->taken.size(), 1u);

    // Cleared: the dialog's own handling applies again.
    box->hook.ClearKeyboardHook();
    // The flags are still set, but without the hook they have no effect, so the Return shortcut
    // now fires for the first time.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(fired, 1);
}

TEST(KeyCapture, KeyDownThenCharactersThenKeyUp) {
    vtest::QtApp();
    QWidget w;
    w.setFocusPolicy(Qt::StrongFocus);
    KeyCaptureFlags flags;
    KeyboardHook hook;
    std::vector<std::pair<int, int>> seen;
    bool takeChars = false;
    // Records each message in order and takes characters only once takeChars is set, so both
    // answers of the hook can be seen with one callback.
    hook.InitKeyboardHook(&w, &flags, [&](const KeyMessage& m) {
        if (m.probe) return false;
        seen.emplace_back(m.message, m.wParam);
        return takeChars && m.message == WM_CHAR;
    });
    // Passes the event straight to the filter without a window or focus, so the returned value is
    // the hook's own answer.
    auto send = [&](QEvent::Type t, int key, const QString& text, bool repeat = false) {
        QKeyEvent e(t, key, Qt::NoModifier, text, repeat);
        return hook.Filter(&e);
    };
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_A, "a"));
    EXPECT_FALSE(send(QEvent::KeyRelease, Qt::Key_A, "a"));
    EXPECT_FALSE(send(QEvent::KeyRelease, Qt::Key_A, "a", true));   // auto-repeat release: not offered
    takeChars = true;
    // A key without a known code, as text from an input method may bring, still gives a key-down,
    // with code 0, and then its character. The character is taken, which makes the whole press
    // count as taken.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_unknown, QString::fromUtf8("張")));
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {WM_KEYDOWN, 65}, {WM_CHAR, 'a'}, {WM_KEYUP, 65}, {WM_KEYDOWN, 0}, {WM_CHAR, 0x5F35}}));
}

// The box sits between two line edits, so both directions have a neighbour to go to and neither
// has to wrap around.
TEST(KeyCapture, PassTabToFormMovesToTheNextOrPreviousControl) {
    vtest::QtApp();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit;
    auto* box = new CaptureBox;
    auto* last = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(box);
    layout->addWidget(last);
    dialog.show();
    dialog.activateWindow();
    box->setFocus();
    ASSERT_TRUE(vtest::WaitUntil([&] { return box->hasFocus(); }));
    KeyboardHook::PassTabToForm(box, false);
    EXPECT_TRUE(vtest::WaitUntil([&] { return last->hasFocus(); }));
    // Starts from the box again, so that the step back must land on the first edit and can't be a
    // mere return from the last one. The second argument true means backwards, as with Shift+Tab.
    box->setFocus();
    ASSERT_TRUE(vtest::WaitUntil([&] { return box->hasFocus(); }));
    KeyboardHook::PassTabToForm(box, true);
    EXPECT_TRUE(vtest::WaitUntil([&] { return first->hasFocus(); }));
}
