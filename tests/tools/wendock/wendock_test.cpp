// The serial-port tester: its text and byte logic, and its window driving a
// real pseudo-terminal linked as a COM port in a temporary program directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/qt/qthost.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "tools/wendock/wendock_logic.h"
#include "tools/caption_fit.h"
#include "tools/wendock/wendock_window.h"

using namespace velmora;
using namespace velmora::wendock;
using namespace std::chrono_literals;

namespace {

// Builds the string byte by byte, so zeros stay inside it and values above 127 can be written as
// plain numbers. A string made from a literal would end at the first zero.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// ---------------------------------------------------------------- logic ---

TEST(WendockLogic, ByteLinesBecomeOneByteATokenLowEightBits) {
    struct Case {
        const char* line;
        bool hex;
        std::string sent;
    };
    // Tokens are read as numbers and cut to their low eight bits: 300 is 0x12C, so 0x2C, or 44, is
    // sent, and -1 gives 255. In hex mode a token without "&H" gets it put in front, so "41" is
    // read as "&H41". In decimal mode "&H" and "&O" still work: &O101 is 64 + 1 = 65.
    const Case cases[] = {
        {"41 0D 0A", true, bytes({65, 13, 10})},
        {"65 13 10", false, bytes({65, 13, 10})},
        {"41 4", true, bytes({65, 4})},
        {"  ff 7F  ", true, bytes({255, 127})},
        {"300", false, bytes({44})},
        {"-1", false, bytes({255})},
        {"256 -256 511", false, bytes({0, 0, 255})},
        {"2.5 3.5 0.4", false, bytes({2, 4, 0})},  // halves to the even neighbour
        {"1E2", false, bytes({100})},
        {"&H41 &O101", false, bytes({65, 65})},
        {"&H41", true, bytes({65})},                // "&H" already there
        {"&h41", true, bytes({0})},                 // the prefix check is exact-case: "&H&h41" has no digits
        {"&HFFFF &H1FF 123456789ABCDEF1", true, bytes({255, 255, 0xF1})},
        {"A 7x x", false, bytes({0, 7, 0})},        // no leading number gives 0
        {"41  42", true, bytes({0x41, 0x42})},      // a run of blanks sends nothing extra
        {"41\r\n42\t43\n", true, bytes({0x41, 0x42, 0x43})},  // lines of the multi-line box
        {"", true, ""},
        {"   ", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesForLine(c.line, c.hex), c.sent) << '"' << c.line << "\" hex " << c.hex;
}

TEST(WendockLogic, PortNumbersAndLeadingValues) {
    struct Case {
        const char* text;
        long long port;
    };
    // Blanks inside the number are skipped, so "1 2" is port 12, and text without a leading number
    // gives 0. No range is applied here: -4 and 99999 come back unchanged, and it is the open
    // sequence that turns down a number such as 40000.
    const Case cases[] = {{"1", 1},   {" 3 ", 3},  {"COM3", 0}, {"", 0},        {"2.5", 2},
                          {"3.5", 4}, {"7abc", 7}, {"&H10", 16}, {"1 2", 12}, {"-4", -4},
                          {"99999", 99999}};
    for (const Case& c : cases) EXPECT_EQ(PortNumberFromText(c.text), c.port) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(LeadingValue("&HFFFF"), -1);  // four hex digits are a 16-bit value
    // A fifth hex digit takes the value out of the 16-bit case, so it stays positive.
    EXPECT_DOUBLE_EQ(LeadingValue("&HFFFFF"), 1048575);
    EXPECT_DOUBLE_EQ(LeadingValue("&O17"), 15);
    // "D" marks an exponent just as "E" does, giving 1.5 x 10 = 15. An exponent letter without
    // digits, as in the next line, is ignored.
    EXPECT_DOUBLE_EQ(LeadingValue("1.5D1"), 15);
    EXPECT_DOUBLE_EQ(LeadingValue("12E"), 12);
}

// The word is trimmed and then matched in three spellings: all small, first letter capital, all
// capitals. "VelMora" is none of these, so it passes through as if it were a settings line.
TEST(WendockLogic, ProductWordChoosesTheMeterLine) {
    for (const char* word : {"velmora", "Velmora", "VELMORA", "Velmora ", "  velmora  "})
        EXPECT_EQ(LineSettingsFor(word), "9600,N,7,1") << '"' << word << '"';
    // Anything else goes to the port as typed, blanks included.
    for (const char* other : {"VelMora", "Velmora1", "9600,N,8,1 ", "19200,E,7,2", ""})
        EXPECT_EQ(LineSettingsFor(other), other) << '"' << other << '"';
    EXPECT_EQ(SetupTextForOption(0), "Velmora");
    EXPECT_EQ(SetupTextForOption(1), "9600,N,8,1");
}

TEST(WendockLogic, ReceivedBytesAsTextAndValues) {
    // In the values, the line break comes after the number 13, so the 10 that follows starts the
    // next line. In the text, 13 writes the whole "\r\n" and 10 writes nothing, so the pair 13 10
    // gives one break, not two. Byte 7 shows as "?".
    ReceivedViews dec = FormatReceived(bytes({65, 13, 10, 7}), false);
    EXPECT_EQ(dec.values, "65 13 \r\n10 7 ");
    EXPECT_EQ(dec.text, "A\r\n?");

    // Here 13 comes without a 10 and still gives a full line break in the text. Hex values have no
    // leading zero, so 13 is "D". In the text 127 passes unchanged, while 0, 1 and the bytes from
    // 128 up become "?".
    ReceivedViews hex = FormatReceived(bytes({255, 13, 1, 0, 32, 127, 128, 200}), true);
    EXPECT_EQ(hex.values, "FF D \r\n1 0 20 7F 80 C8 ");
    EXPECT_EQ(hex.text, "?\r\n?? \x7F??");

    EXPECT_EQ(FormatReceived("", true).values, "");
    // Code 2 gives an empty text, while 0 is shown as a digit like 5; an empty result therefore
    // does not mean code 0.
    EXPECT_EQ(EventCodeText(2), "");
    EXPECT_EQ(EventCodeText(5), "5");
    EXPECT_EQ(EventCodeText(0), "0");
    EXPECT_EQ(FailureText("Invalid port number 0", 1), "Invalid port number 0, (Error# 1)");
}

TEST(WendockLogic, TypedCharactersAsAnsiBytes) {
    EXPECT_EQ(AnsiByteFor(u'A'), 65);
    EXPECT_EQ(AnsiByteFor(u'\r'), 13);
    EXPECT_EQ(AnsiByteFor(u'\u00E9'), 0xE9);
    // The bytes follow Windows-1252: the euro sign is 0x80 there, while U+00E9 keeps its own
    // value. Characters the page lacks become "?", among them U+0081, whose position in the page
    // is unassigned.
    EXPECT_EQ(AnsiByteFor(u'\u20AC'), 0x80);
    EXPECT_EQ(AnsiByteFor(u'\u0178'), 0x9F);
    EXPECT_EQ(AnsiByteFor(u'\u4E2D'), '?');
    EXPECT_EQ(AnsiByteFor(u'\u0081'), '?');
}

// --------------------------------------------------------------- window ---

void pump() {
    // One round of waiting, passed to the polling and reading helpers so that the window goes on
    // working while a test waits.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents does not deliver deferred deletions when no event loop is running, so they are
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The short sleep keeps a polling loop from using up the processor and gives the
    // pseudo-terminal time to move bytes.
    QThread::msleep(1);
}

// Matches a whole trace entry anywhere since the last clearTrace(), without regard to order. Clear
// the trace first when an earlier step could have left the same entry.
bool hasTrace(const serial::SerialPort& p, const std::string& text) {
    return std::any_of(p.trace().begin(), p.trace().end(), [&](const auto& e) { return e.text == text; });
}

// Qt gives line breaks in plain text as "\n", so the "\r\n" made by FormatReceived is compared as
// "\n" in the window tests.
std::string plain(QPlainTextEdit* box) { return host::fromQ(box->toPlainText()); }

// The window is created in the constructor body, when the program directory and the scripted host
// already exist, and as the last member it is destroyed before them. A PtyPair local to a test
// goes away earlier still, while the window is alive.
class WendockWindow : public vtest::QtTest {
protected:
    WendockWindow() {
        w = std::make_unique<Wendock>();
        w->Form_Load();
    }
    // Opens COMn at the setup text given.
    void openAt(int port, const QString& setup = QStringLiteral("9600,N,8,1")) {
        w->PortNumText->setText(QString::number(port));
        w->SetupText->setText(setup);
        // The handler is called directly, so this works without showing the window or going
        // through the button.
        w->OpenBut_Click();
    }
    // The messages add up over a whole test unless it clears host.questions, so expected counts
    // include earlier ones.
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (const auto& q : host.questions) out.push_back(q.text);
        return out;
    }

    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    std::unique_ptr<Wendock> w;
};

TEST_F(WendockWindow, LoadsWithTheDefaultLineAndItsLayout) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmora Wendock ver 1.3"));
    // The designed layout, its four text frames 24 pixels shorter so that
    // the window fits a 1024 x 768 screen with its title bar.
    EXPECT_EQ(w->size(), QSize(684, 727));
    // Allows 30 pixels for the title bar: 727 + 30 = 757, which fits in 768.
    EXPECT_LE(w->height() + 30, 768);
    EXPECT_EQ(w->SetupFrame->geometry(), QRect(16, 16, 569, 169));
    EXPECT_EQ(w->SendBinaryBut->geometry(), QRect(416, 664, 65, 25));
    EXPECT_TRUE(w->rect().contains(w->SendBinaryBut->geometry()));
    EXPECT_EQ(w->SetupText->text(), QStringLiteral("9600,N,8,1"));
    EXPECT_TRUE(w->Option1[1]->isChecked());
    EXPECT_FALSE(w->Option1[0]->isChecked());
    EXPECT_EQ(w->PortNumText->text(), QStringLiteral("1"));
    EXPECT_TRUE(w->StatusText->text().isEmpty());
    EXPECT_TRUE(w->ErrText->text().isEmpty());
    EXPECT_FALSE(w->CTSCheck->isEnabled());
    // The received views are read-only, not disabled: black on white.
    for (QPlainTextEdit* received : {w->RecText, w->ValText}) {
        EXPECT_TRUE(received->isEnabled());
        EXPECT_TRUE(received->isReadOnly());
        EXPECT_EQ(received->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(received->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    }
    EXPECT_TRUE(w->MSComm1.nullDiscard());
    // The window starts out busy, and receive events are ignored in that state; a successful open
    // ends it.
    EXPECT_TRUE(w->m_bBusy);

    w->Option1[0]->click();
    EXPECT_EQ(w->SetupText->text(), QStringLiteral("Velmora"));
    w->Option1[1]->click();
    EXPECT_EQ(w->SetupText->text(), QStringLiteral("9600,N,8,1"));
}

TEST_F(WendockWindow, ProductWordOpensTheMeterLineAndOptionsWaitForClose) {
    vtest::PtyPair pty(dir.path(), 3);
    w->Option1[0]->click();
    openAt(3, w->SetupText->text() + " ");  // trailing blank: the word is compared trimmed
    ASSERT_EQ(w->StatusText->text(), QStringLiteral("Opened")) << (asked().empty() ? "" : asked()[0]);
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(w->MSComm1.portOpen());
    EXPECT_FALSE(w->m_bBusy);
    EXPECT_TRUE(w->OpenBut->isEnabled());
    EXPECT_EQ(w->MSComm1.rThreshold(), 1);
    // The box keeps the word as typed; the trace shows the line that was really set in its place.
    EXPECT_TRUE(hasTrace(w->MSComm1, "settings 9600,N,7,1 baud 9600 parity N data 7 stop 1"));
    // Reads the settings back from the pseudo-terminal, so the speed is checked on the device and
    // not just in the port's own trace.
    termios tio = pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B9600);

    w->Option1[1]->click();
    EXPECT_EQ(asked(), std::vector<std::string>{"Please close the port first"});
    // The refused click must leave the setup text alone, since it still describes the open port.
    EXPECT_EQ(w->SetupText->text(), QStringLiteral("Velmora "));
    EXPECT_TRUE(w->Option1[1]->isChecked());  // the clicked option stays selected

    w->CloseBut_Click();
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Closed"));
    EXPECT_FALSE(w->MSComm1.portOpen());
    EXPECT_TRUE(hasTrace(w->MSComm1, "close"));
    // This option is already selected from the refused click, so the text has to follow the click
    // itself and not a change of selection.
    w->Option1[1]->click();
    EXPECT_EQ(w->SetupText->text(), QStringLiteral("9600,N,8,1"));

    // Open again on a typed line, then Open once more: it closes and reopens.
    openAt(3, QStringLiteral("19200,N,8,2"));
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Opened"));
    EXPECT_TRUE(hasTrace(w->MSComm1, "settings 19200,N,8,2 baud 19200 parity N data 8 stop 2"));
    // The trace still holds the "close" from CloseBut_Click; without clearing it the check below
    // would pass even if Open did not close the port.
    w->MSComm1.clearTrace();
    w->OpenBut_Click();
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Opened"));
    EXPECT_TRUE(hasTrace(w->MSComm1, "close"));
    EXPECT_TRUE(w->MSComm1.portOpen());
    // The one message is the refusal from earlier in this test, so neither of the later opens
    // added any.
    EXPECT_EQ(asked().size(), 1u) << asked().back();
}

TEST_F(WendockWindow, ReceivedBytesShowAsTextAndNumbers) {
    vtest::PtyPair pty(dir.path(), 3);
    openAt(3);
    ASSERT_TRUE(w->MSComm1.portOpen());

    pty.send(bytes({65, 13, 10, 7}));
    // Bytes cross the pseudo-terminal in their own time, so the test polls for the final text for
    // up to three seconds instead of checking at once.
    EXPECT_TRUE(vtest::PollUntil([&] { return plain(w->ValText) == "65 13 \n10 7 "; }, 3000, pump))
        << plain(w->ValText);
    EXPECT_EQ(plain(w->RecText), "A\n?");
    EXPECT_TRUE(w->ErrText->text().isEmpty());
    // What came in can be selected and copied, not typed over.
    QTest::keyClicks(w->RecText, QStringLiteral("xyz"));
    EXPECT_EQ(plain(w->RecText), "A\n?");
    w->RecText->selectAll();
    w->RecText->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A\n?"));

    // In hex; the received NUL is dropped by the port.
    w->HexCheck->setChecked(true);
    pty.send(bytes({255, 0, 31, 'z'}));
    EXPECT_TRUE(vtest::PollUntil([&] { return plain(w->ValText) == "65 13 \n10 7 FF 1F 7A "; }, 3000, pump))
        << plain(w->ValText);
    EXPECT_EQ(plain(w->RecText), "A\n???z");
    // After an event has been handled the buffer is empty and the busy flag is off again, so the
    // next event will be taken.
    EXPECT_TRUE(w->m_InputBuffer.empty());
    EXPECT_FALSE(w->m_bBusy);

    // Clear empties the four boxes; status and error stay.
    w->SendText->setPlainText(QStringLiteral("typed"));
    w->SendBinaryText->setPlainText(QStringLiteral("41"));
    // Set by hand, so that there is an error text for Clear to leave alone.
    w->ErrText->setText(QStringLiteral("8"));
    w->ClearBut->click();
    for (QPlainTextEdit* box : {w->RecText, w->ValText, w->SendText, w->SendBinaryText})
        EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Opened"));
    EXPECT_EQ(w->ErrText->text(), QStringLiteral("8"));

    // The far side hanging up is shown as its event code.
    pty.closeMaster();
    EXPECT_TRUE(vtest::PollUntil([&] { return w->ErrText->text() == QStringLiteral("5"); }, 3000, pump));
    // The port is closed as a result of the hang-up; nobody pressed Close.
    EXPECT_FALSE(w->MSComm1.portOpen());
}

TEST_F(WendockWindow, BytesArrivingDuringTheFirstOpenWaitForTheNextOne) {
    vtest::PtyPair pty(dir.path(), 3);
    pty.send("old");  // waiting before the port opens: discarded by the open
    bool sent = false;
    // Runs when the window lets events through during the open sequence and acts once, at the step
    // whose status is "Setting vals". The flag is set before the waiting starts, so a further call
    // during the wait returns at once.
    host.onDoEvents = [&](int) {
        if (sent || w->StatusText->text() != QStringLiteral("Setting vals")) return;
        sent = true;
        pty.send("XY");
        // The receive event comes while the window is still busy and is ignored.
        vtest::PollUntil([&] { return w->MSComm1.inBufferCount() >= 2; }, 2000, pump);
        // The condition is never true, so this simply pumps events for 50 ms and gives a pending
        // receive event the chance to be delivered while the window is busy.
        vtest::PollUntil([] { return false; }, 50, pump);
    };
    openAt(3);
    // Without this, a renamed status text would let the test go on without having sent anything
    // early.
    ASSERT_TRUE(sent);
    ASSERT_EQ(w->StatusText->text(), QStringLiteral("Opened"));
    vtest::PollUntil([] { return false; }, 100, pump);
    // The open ended the busy state but does not fetch what came in before, so "XY" is still
    // waiting in the port.
    EXPECT_TRUE(w->RecText->toPlainText().isEmpty());

    // One more byte raises a new event, and its handler takes all that is waiting: X, Y and Z, or
    // 88 89 90.
    pty.send("Z");
    EXPECT_TRUE(vtest::PollUntil([&] { return plain(w->RecText) == "XYZ"; }, 3000, pump)) << plain(w->RecText);
    EXPECT_EQ(plain(w->ValText), "88 89 90 ");
}

TEST_F(WendockWindow, TypedCharactersAndByteLinesAreSent) {
    vtest::PtyPair pty(dir.path(), 3);
    openAt(3);
    ASSERT_TRUE(w->MSComm1.portOpen());

    QTest::keyClicks(w->SendText, QStringLiteral("Hi"));
    QTest::keyClick(w->SendText, Qt::Key_Return);
    // The Return key goes out as a single byte 13, although the box shows a line break for it.
    EXPECT_EQ(pty.read(3, 2000ms, pump), "Hi\r");
    EXPECT_EQ(plain(w->SendText), "Hi\n");  // shown as typed

    w->HexCheck->setChecked(true);
    w->SendBinaryText->setPlainText(QStringLiteral("41 4"));
    w->MSComm1.clearTrace();
    w->SendBinaryBut->click();
    EXPECT_EQ(pty.read(2, 2000ms, pump), bytes({65, 4}));
    EXPECT_TRUE(hasTrace(w->MSComm1, "write 1: 41"));
    EXPECT_TRUE(hasTrace(w->MSComm1, "write 1: 04"));  // one byte each

    w->HexCheck->setChecked(false);
    // The line break separates tokens like a blank, so both lines go out with one click: 300 is
    // cut to 44 and -1 to 255, followed by 65, 13 and 10.
    w->SendBinaryText->setPlainText(QStringLiteral(" 300 -1\n65 13 10 "));
    w->SendBinaryBut->click();
    EXPECT_EQ(pty.read(5, 2000ms, pump), bytes({44, 255, 65, 13, 10}));
    EXPECT_TRUE(asked().empty());
}

TEST_F(WendockWindow, SendingWhileClosedAsksToOpenFirst) {
    vtest::PtyPair pty(dir.path(), 3);
    QTest::keyClicks(w->SendText, QStringLiteral("a"));
    EXPECT_EQ(plain(w->SendText), "a");  // still shown
    w->SendBinaryText->setPlainText(QStringLiteral("65"));
    w->SendBinaryBut->click();
    // One message comes from the keystroke and one from the button; neither attempt may be held
    // back and sent later.
    EXPECT_EQ(asked(), (std::vector<std::string>{"Please open the port first", "Please open the port first"}));
    EXPECT_EQ(pty.readQuiet(50ms, 500ms, pump), "");
}

TEST_F(WendockWindow, LineSwitchesReachThePortOpenOrClosed) {
    vtest::PtyPair pty(dir.path(), 3);
    // Ticked while closed: the port keeps it and raises DTR on opening.
    w->DTRCheck->click();
    EXPECT_TRUE(w->MSComm1.DTREnable());
    openAt(3);
    ASSERT_TRUE(w->MSComm1.portOpen());
    EXPECT_TRUE(hasTrace(w->MSComm1, "DTR on"));
    // Opening sets both lines, including the one whose box is not ticked.
    EXPECT_TRUE(hasTrace(w->MSComm1, "RTS off"));
    EXPECT_TRUE(w->DTRCheck->isChecked());
    EXPECT_FALSE(w->RTSCheck->isChecked());
    EXPECT_FALSE(w->CTSCheck->isChecked());  // a pseudo-terminal shows no modem lines
    EXPECT_FALSE(w->DSRCheck->isChecked());

    w->MSComm1.clearTrace();
    w->DTRCheck->click();
    w->RTSCheck->click();
    w->BreakCheck->click();
    w->BreakCheck->click();
    w->RTSCheck->click();
    // The full list is compared, not single entries, so a wrong order or an extra switch fails as
    // well. Clicking Break twice turns it on and off again.
    std::vector<std::string> lines;
    for (const auto& e : w->MSComm1.trace()) lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"DTR off", "RTS on", "break on", "break off", "RTS off"}));
    EXPECT_FALSE(w->MSComm1.DTREnable());
    EXPECT_FALSE(QApplication::overrideCursor());  // the pointer is back to normal
}

// Every caption shows whole at the window's size, "Error" beside its box
// among them.
TEST_F(WendockWindow, EveryCaptionIsReadable) {
    w->show();
    // An ASSERT, because captions of a window that never came up would say nothing about the
    // layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(vtest::ClippedCaptions(*w), std::vector<std::string>{});
}

// A line the device refuses to switch shows a message with the failure's
// description; a pseudo-terminal's missing modem lines do not, so the open
// sequence still ends "Opened" there.
TEST_F(WendockWindow, RefusedLineSwitchesAreShown) {
    vtest::PtyPair pty(dir.path(), 3);
    w->RTSCheck->click();  // kept by the closed port, no message
    openAt(3);
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Opened"));
    EXPECT_TRUE(asked().empty());
    w->DTRCheck->click();
    w->BreakCheck->click();
    w->BreakCheck->click();
    EXPECT_TRUE(asked().empty());

    pty.closeMaster();  // the device goes away
    // The clicks follow without pumping events in between, so the port is still taken as open and
    // each click tries the dead device. The messages come in click order: break, DTR, RTS.
    w->BreakCheck->click();
    w->DTRCheck->click();
    w->RTSCheck->click();
    ASSERT_EQ(asked().size(), 3u);
    EXPECT_EQ(asked()[0].rfind("COM3: the break line could not be switched: ", 0), 0u) << asked()[0];
    EXPECT_EQ(asked()[1].rfind("COM3: the DTR line could not be switched: ", 0), 0u) << asked()[1];
    EXPECT_EQ(asked()[2].rfind("COM3: the RTS line could not be switched: ", 0), 0u) << asked()[2];
    // Unlike the open failures, these messages do not end in an error number.
    EXPECT_EQ(asked()[0].find("(Error#"), std::string::npos);
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(WendockWindow, OpenFailuresStopAtTheirStepAndLeaveTheWindowUsable) {
    vtest::PtyPair pty(dir.path(), 3);
    // COM5 is a link to a name that does not exist, so the number and the settings are accepted
    // and the failure comes at the opening itself.
    std::filesystem::create_symlink(dir.file("gone"), dir.file("COM5"));
    struct Case {
        QString port, setup, status;
        std::string messageStart, messageEnd;
    };
    // The status box keeps the name of the step that failed, and the error number tells the steps
    // apart: 1 for the port number, 2 for the settings, 3 for the opening. "COM3" fails at the
    // first step, because text without a leading number reads as port 0.
    const Case cases[] = {
        {"COM3", "9600,N,8,1", "Setting ComPort", "Invalid port number 0", ", (Error# 1)"},
        {"40000", "9600,N,8,1", "Setting ComPort", "Invalid port number 40000", ", (Error# 1)"},
        {"3", "9600,X,8,1", "Setting settings", "Invalid line settings \"9600,X,8,1\"", ", (Error# 2)"},
        {"5", "9600,N,8,1", "OpeningPort", "COM5 is not available", ", (Error# 3)"},
    };
    for (const Case& c : cases) {
        host.questions.clear();
        w->PortNumText->setText(c.port);
        w->SetupText->setText(c.setup);
        w->OpenBut_Click();
        // The count is checked with EXPECT, which does not stop the test, so an empty list must
        // not be indexed here.
        const std::string shown = asked().empty() ? "" : asked()[0];
        EXPECT_EQ(asked().size(), 1u) << host::fromQ(c.port);
        EXPECT_EQ(shown.rfind(c.messageStart, 0), 0u) << shown;
        // An ends-with test. The sizes are compared first, because the unsigned subtraction would
        // wrap round on a message shorter than the expected ending.
        EXPECT_TRUE(shown.size() >= c.messageEnd.size() &&
                    shown.compare(shown.size() - c.messageEnd.size(), c.messageEnd.size(), c.messageEnd) == 0)
            << shown;
        EXPECT_EQ(w->StatusText->text(), c.status) << shown;
        EXPECT_TRUE(w->OpenBut->isEnabled());
        EXPECT_FALSE(QApplication::overrideCursor());
        EXPECT_TRUE(w->m_bBusy);  // still ignoring receive events
        EXPECT_FALSE(w->MSComm1.portOpen());
    }

    // A port another user holds is busy.
    {
        // Holds COM3 for the length of this block; leaving the block destroys it, and the later
        // open relies on the port being released by then.
        serial::SerialPort other;
        other.setCommPort(3);
        ASSERT_TRUE(other.setPortOpen(true)) << other.lastError();
        host.questions.clear();
        openAt(3);
        ASSERT_EQ(asked().size(), 1u);
        EXPECT_NE(asked()[0].find("COM3 is already open"), std::string::npos) << asked()[0];
        EXPECT_EQ(w->StatusText->text(), QStringLiteral("OpeningPort"));
    }

    // Once the port is free the same window opens it.
    host.questions.clear();
    openAt(3);
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Opened"));
    EXPECT_TRUE(asked().empty());
    // The first successful open ends the busy state that the failed attempts had left in place.
    EXPECT_FALSE(w->m_bBusy);

    // Cancel closes the port and the window.
    w->show();
    w->CancelBut->click();
    EXPECT_FALSE(w->MSComm1.portOpen());
    EXPECT_EQ(w->StatusText->text(), QStringLiteral("Closed"));
    // The window was shown just before the click, so being hidden here is the work of Cancel and
    // not its starting state.
    EXPECT_FALSE(w->isVisible());
}

}  // namespace
