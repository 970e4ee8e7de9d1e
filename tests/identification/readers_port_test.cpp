// The serial card readers on the real main window: a pseudo-terminal plays
// the reader on the card-reader port (or on a shared meter port), its bytes
// arrive in chunks, and the test watches the identifications, the test
// starts and the messages. Runs offscreen.
#include <QAction>
#include <QApplication>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/unitext.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/identify.h"
#include "identification/readers_dialogs.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "platform/qt/qthost.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "main_window_fixture.h"
#include "testing/rs232form.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Runs each reader against a real main window. The pseudo-terminal is created in the test's own
// directory under a port number, the settings name that port, and start() then opens it like a
// real serial line. The records in NAMES.TXT are numbered from 0, and `started` holds those
// numbers.
class CardReaderPort : public vtest::identification::MainWindowTest {
protected:
    // An ASSERT can leave a test at any point, so each window is unloaded only if it is still
    // loaded. The starter is detached first, so nothing that happens while the windows close can
    // call into a fixture being destroyed.
    ~CardReaderPort() override {
        SetTestStarter(nullptr);
        if (qtwin::IsLoaded<RS232Form>()) qtwin::Unload<RS232Form>();
        if (qtwin::IsLoaded<SelConfigForm>()) qtwin::Unload<SelConfigForm>();
        if (qtwin::IsLoaded<ErrMsgFrm>()) qtwin::Unload<ErrMsgFrm>();
        closeMainWindow();
    }

    // The reader on the second port and identification by card.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        // The qualified name is needed: an unqualified call would find this method again and
        // recurse without end. `change` runs last, so a test can override the port and the
        // selection type as well as add its own settings.
        MainWindowTest::writeSettings([&](SharedState& s) {
            s.ProximityComport = 2;
            s.EmployeeSelectionType = 2;
            change(s);
        });
    }
    // Returns as soon as the count is reached, so it does not prove that nothing more follows. The
    // tests therefore compare the whole `started` vector afterwards, in some cases after settle().
    bool waitStarts(std::size_t count) {
        return vtest::WaitUntil([&] { return started.size() >= count; }, 5000);
    }
    bool waitMessages(std::size_t count) {
        return vtest::WaitUntil([&] { return h.messages.size() >= count; }, 5000);
    }
    // Lets the events of a quiet line run out: nothing more arrives.
    void settle(int ms = 300) {
        // The condition is never true, so the wait lasts its full time. It is used before checks
        // that something did not happen, such as a second identification.
        vtest::WaitUntil([] { return false; }, ms);
    }
};

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

}  // namespace

TEST_F(CardReaderPort, GeneralRS232LineInChunksGivesOneTestAndDropsNuls) {
    // The pseudo-terminal has to exist before start(), because the test expects the port to be
    // open as soon as the window is up.
    vtest::PtyPair reader(dir.path(), 2);
    writeSettings([](SharedState& s) { s.BarCodeFlag = 4; });
    writeNames({"Doe, Jane, QA-1001:55501", "Varrow, Tobin, QA-1002:12345"});
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();

    // The explicit lengths keep the NUL bytes, at which a plain literal would end. "3\0" and "4"
    // are separate literals because "\04" would be read as one octal escape. With the NULs dropped
    // the chunks join to 12345, the badge of record 1.
    reader.startSending({std::string("12\0", 3), std::string("3\0" "4", 3), "5", "\r\n"}, 30ms);
    ASSERT_TRUE(waitStarts(1));
    reader.waitSent();
    settle();
    EXPECT_EQ(started, std::vector<int32_t>{1}) << "one identification for the line, its NUL bytes dropped";
    EXPECT_EQ(w.NameOrIDTextN->Text(), "");
    EXPECT_EQ(G().ReaderInputText, "");
    EXPECT_TRUE(h.messages.empty());

    // A garbled line: its message, and nothing of it is left for the next.
    reader.send("55{501\r\n");
    ASSERT_TRUE(waitMessages(1));
    // The brace has code 123, one above 'z', the last character accepted in a badge.
    EXPECT_EQ(h.messages[0].text, "Illegal char {(ascii 123) found in the badge reading.  Please scan again.");
    EXPECT_EQ(h.messages[0].seconds, 2);
    EXPECT_EQ(G().ReaderInputText, "");
    // The chunks join to 55501, the badge of record 0, and a carriage return alone ends the line.
    // Any remainder of the garbled line in front of them would spoil the match.
    reader.startSending({"555", "01\r"}, 20ms);
    ASSERT_TRUE(waitStarts(2));
    EXPECT_EQ(started, (std::vector<int32_t>{1, 0}));
}

TEST_F(CardReaderPort, Hid5352WrongLengthIsDroppedAndARightOneIdentifies) {
    vtest::PtyPair reader(dir.path(), 2);
    // The window skips 4 bits and takes 8. In 0A1B2C that leaves out the digit 0 and reads A1,
    // which is 161 and matches the stored 00161 as a number. The mask "6" asks for six characters.
    writeSettings([](SharedState& s) {
        s.BarCodeFlag = 2;
        s.SkipProxBits = 4;
        s.UseProxMiddleBits = 8;
        s.BadgeCharacterMask = "6";
    });
    writeNames({"Doe, Jane, QA-1001:00161"});
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();

    reader.startSending({"0A1B", "2C3\r\n"}, 20ms);
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(h.messages[0].text, "Expected 6 characters but received 7.  Please scan again.");
    EXPECT_EQ(G().ReaderInputText, "");
    // Lets the rest of the refused line arrive, so that it cannot mix with the next card.
    reader.waitSent();
    settle(100);

    reader.startSending({"0A", "1B2C", "\r"}, 20ms);
    ASSERT_TRUE(waitStarts(1));
    EXPECT_EQ(started, std::vector<int32_t>{0});
    EXPECT_EQ(h.messages.size(), 1u);

    // A lower-case digit: the communications-error window with its OK button on.
    reader.send("0a1b2c\r");
    ASSERT_TRUE(waitMessages(2));
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // details of the received text follow after it.
    EXPECT_EQ(h.messages[1].text.rfind("Communications error. Please scan your badge again.\n\r", 0), 0u)
        << h.messages[1].text;
    EXPECT_EQ(h.messages[1].seconds, -16);
    ASSERT_TRUE(qtwin::IsLoaded<ErrMsgFrm>());
    EXPECT_FALSE(MessageWindow().OKBut->isHidden());
    EXPECT_TRUE(MessageWindow().OKBut->isEnabled());
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(CardReaderPort, CasiBurstInChunksIsOneReadingDecodedByTheTimer) {
    vtest::PtyPair reader(dir.path(), 2);
    writeSettings([](SharedState& s) {
        s.BarCodeFlag = 3;
        s.UseProxMiddleBits = 8;
    });
    // Eight bits are taken: AC is 172 for the first record, FF is 255 for the second.
    writeNames({"Doe, Jane, QA-1001:172", "Varrow, Tobin, QA-1002:255"});
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();

    // 255 32 | 248 16 | 255 255 1 1 : hex AC; the NUL between is dropped by the port.
    reader.startSending({bytes({255, 32}), bytes({0, 248, 16}), bytes({255, 255, 1, 1})}, 20ms);
    ASSERT_TRUE(waitStarts(1));
    EXPECT_EQ(started, std::vector<int32_t>{0});
    // This stream has no line end, so a pause marks the end of the card. The chunks come 20 ms
    // apart, well inside the 200 ms that the reader table gives this type.
    EXPECT_FALSE(w.Timer1.running()) << "the timer stops at the end of the reading";
    EXPECT_EQ(G().ReaderInputText, "");
    EXPECT_EQ(w.NameOrIDTextN->Text(), "");

    // A later burst is a reading of its own.
    reader.waitSent();
    // Eight characters of 255 are eight one bits, hex FF, so record 1 is found. Had the first card
    // left anything in the buffer, the window would begin with older bits.
    reader.startSending({bytes({255, 255}), bytes({255, 255, 255, 255, 255, 255})}, 20ms);
    ASSERT_TRUE(waitStarts(2));
    EXPECT_EQ(started, (std::vector<int32_t>{0, 1}));
    settle();
    EXPECT_EQ(started.size(), 2u);
    EXPECT_TRUE(h.messages.empty());
}

TEST_F(CardReaderPort, CasiRawFrameWaitsForTheRestOfTheCard) {
    vtest::PtyPair reader(dir.path(), 2);
    // With a window of 32 bits this reader takes the raw-frame path, where the badge number is
    // made of two 19-bit halves instead of a window of hex digits.
    writeSettings([](SharedState& s) {
        s.BarCodeFlag = 3;
        s.UseProxMiddleBits = 32;
    });
    writeNames({"Doe, Jane, QA-1001:1000002"});
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();

    // One leading character, then the halves 1 and 2 with the highest bit first: 1 * 1000000 + 2 =
    // 1000002. Zero bits are sent as 7F because the port drops NUL bytes for this reader, which
    // would shift the bits behind them.
    std::string frame = "\x7F";
    for (unsigned half : {1u, 2u})
        for (int b = 18; b >= 0; --b) frame += (half >> b) & 1u ? '\xFF' : '\x7F';
    reader.send(frame);  // 39 characters
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(h.messages[0].text, "Please scan again. Did not receive all 44 characters, please scan again");
    // Unlike a refused line, a short frame stays in the buffer, so the next characters complete
    // it.
    EXPECT_EQ(G().ReaderInputText, frame);
    EXPECT_TRUE(started.empty());

    // 39 + 5 = 44 characters. The five added ones lie behind both halves and do not change the
    // number.
    reader.send(std::string(5, '\x7F'));
    ASSERT_TRUE(waitStarts(1));
    EXPECT_EQ(started, std::vector<int32_t>{0});
    EXPECT_EQ(G().ReaderInputText, "");
}

TEST_F(CardReaderPort, Rw400FrameKeepsItsNulsAndTheTestUnderWayCloses) {
    vtest::PtyPair reader(dir.path(), 2);
    writeSettings([](SharedState& s) {
        s.BarCodeFlag = 5;
        s.UseProxMiddleBits = 16;
    });
    writeNames({"Doe, Jane, QA-1001:20387"});
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();
    // Forgets what opening the port recorded, so a "close" found later belongs to the reading.
    w.ProxComm.clearTrace();

    // Loads the test window and marks a test as running, so the reading has something to replace.
    qtwin::Instance<RS232Form>();
    G().TestInProgress = 1;
    reader.startSending({bytes({0, 0}), bytes({2, 79, 163})}, 20ms);
    ASSERT_TRUE(waitStarts(1));
    EXPECT_EQ(started, std::vector<int32_t>{0}) << "hex 4FA3 is 20387";
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>()) << "the new reading replaces the test";
    bool reopened = false;
    for (const auto& e : w.ProxComm.trace())
        if (e.text == "close") reopened = true;
    EXPECT_TRUE(reopened);
    h.messages.clear();  // the test window's own closing
    EXPECT_TRUE(w.ProxComm.portOpen()) << "the port is open again after the frame";

    reader.waitSent();
    // Four question marks are this reader's read error: no message, no start and an empty buffer
    // are expected.
    reader.send("????");
    settle();
    EXPECT_EQ(G().ReaderInputText, "");
    // Reports the text of each stray message, which a bare check for emptiness would not show.
    for (const auto& m : h.messages) ADD_FAILURE() << m.text;
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(CardReaderPort, BadgeOnASharedMeterPort) {
    // Only port 1 has a pseudo-terminal here, so the badge can arrive only through Comm1.
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.BarCodeFlag = 4;
        s.ComboComport = 1;
    });
    writeNames({"Doe, Jane, QA-1001:12345"});
    NameForm& w = start();
    ASSERT_TRUE(w.Comm1.portOpen()) << w.Comm1.lastError();
    ASSERT_FALSE(w.ProxComm.portOpen());
    // Has to follow start(), which would overwrite a value set earlier.
    G().SharedComPort = -1;  // this edition's meter model loads it off

    meter.startSending({"123", "45\r\n"}, 20ms);
    ASSERT_TRUE(waitStarts(1));
    EXPECT_EQ(started, std::vector<int32_t>{0});
    EXPECT_EQ(G().ReaderInputText, "");
}

TEST_F(CardReaderPort, SelectionCommandOpensThePortForTheNewSerialReader) {
    vtest::PtyPair reader(dir.path(), 2);
    // Type 0 does not use the reader port, so ProxComm stays closed although a port number is set
    // and a device is present.
    writeSettings([](SharedState& s) { s.BarCodeFlag = 0; });
    writeNames({"Doe, Jane, QA-1001:12345"});
    NameForm& w = start();
    ASSERT_FALSE(w.ProxComm.portOpen());

    // The flag is checked straight after trigger(), which comes back once the dialog is closed.
    // The clicks therefore have to come from a timer that fires while the dialog is open.
    QTimer play;  // chooses the General RS232 reader once the dialog is up
    play.setInterval(5);
    QObject::connect(&play, &QTimer::timeout, [&] {
        // Asking IsLoaded first matters, since Instance would itself load the window.
        if (!qtwin::IsLoaded<SelConfigForm>() || !qtwin::Instance<SelConfigForm>().isVisible()) return;
        // Stopped before the clicks, so a later tick cannot press the buttons again.
        play.stop();
        SelConfigForm& f = qtwin::Instance<SelConfigForm>();
        f.Option[4]->click();
        f.OKBut->click();
    });
    play.start();
    w.Item("mnuSelConfig")->trigger();
    EXPECT_EQ(G().BarCodeFlag, 4);
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();

    reader.send("12345\r\n");
    ASSERT_TRUE(waitStarts(1));
    EXPECT_EQ(started, std::vector<int32_t>{0});
}

TEST_F(CardReaderPort, LinesWithoutBadgeCharactersIdentifyAndEnrolNobody) {
    vtest::PtyPair reader(dir.path(), 2);
    struct Case {
        int16_t type;
        std::string line;
        speed_t speed;
    };
    for (const Case& c : {Case{4, "****\r\n", B9600}, Case{2, "----\r\n", B9600}}) {
        SCOPED_TRACE(c.line);
        // These settings make an empty key do the most harm: unknown badges are enrolled, and
        // without a question. Usage 4 keeps the remote data base out of it.
        writeSettings([&](SharedState& s) {
            s.BarCodeFlag = c.type;
            s.AddUnknownIdMode = 1;
            s.NoKeyboardFlag = -1;  // an enrolment would ask nothing
            s.RemoteDbUsage = 4;
            s.UseProxMiddleBits = 8;
        });
        writeNames({"Doe, Jane, QA-1001", "Varrow, Tobin, QA-1002:12345"});  // Doe has an empty badge
        const std::string namesBefore = dir.read("NAMES.TXT");
        NameForm& w = start();
        ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();
        // Reads the line settings back from the pseudo-terminal, so this checks what the port
        // really applied.
        const termios line = reader.settings();
        EXPECT_EQ(cfgetispeed(&line), c.speed) << "line settings from the reader-type table";

        reader.send(c.line);
        ASSERT_TRUE(waitMessages(1));
        settle();
        // One message, still alone after the quiet time. The ASSERT also protects the index below.
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages[0].text, "No badge characters were found in the reading.  Please scan again.");
        EXPECT_EQ(h.messages[0].seconds, 2);
        EXPECT_TRUE(started.empty()) << "no test, not for the record with the empty badge";
        EXPECT_EQ(G().EmployeeCount, 2) << "nobody enrolled";
        EXPECT_EQ(dir.read("NAMES.TXT"), namesBefore);
        EXPECT_EQ(G().ReaderInputText, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.TXT")));
        // Each round starts its own main window on the same pseudo-terminal. The messages are
        // cleared after closing, so that anything said while closing does not count in the next
        // round.
        closeMainWindow();
        h.messages.clear();
    }
}

TEST_F(CardReaderPort, LowerCaseHidLineShowsTheCommunicationsErrorWindow) {
    vtest::PtyPair reader(dir.path(), 2);
    writeSettings([](SharedState& s) {
        s.BarCodeFlag = 2;
        s.HideCardEntryNumbers = 0;
    });
    writeNames({"Doe, Jane, QA-1001:10"});
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();
    // Sends the message to the real window instead of the recording host, so its caption, text,
    // button and remaining time can be watched.
    SetCaptionedMessageHandler([](const std::string& caption, const std::string& text, int16_t ticks, bool beep) {
        ShowCaptionedMessageWindow(caption, text, ticks, beep);
    });

    vtest::identification::MessageWindowWatch watch;
    reader.send("0a1b\r\n");
    ASSERT_TRUE(vtest::WaitUntil([&] { return !watch.shown.empty(); }, 5000));
    SetCaptionedMessageHandler(nullptr);
    ASSERT_EQ(watch.shown.size(), 1u);
    EXPECT_EQ(watch.shown[0].caption, "Communications error");
    // Positions count from 1, so the 'a' of 0a1b is character 2 with code 97. The last line lists
    // the codes of all four characters.
    EXPECT_EQ(watch.shown[0].text, "Please scan your badge again.\n\r"
                                   "The received text string was 0a1b\n\r"
                                   "Char  2 was ascii   97\n\r"
                                   "The received ascii string was:\n\r"
                                   " 48  97  49  98 ");
    // One tick may already have run off when the window is seen. Sixteen ticks are 4 seconds, four
    // to the second.
    EXPECT_GE(watch.shown[0].ticks, 15);
    EXPECT_LE(watch.shown[0].ticks, 16) << "4 seconds";
    EXPECT_TRUE(watch.shown[0].okOn);
    EXPECT_TRUE(started.empty());
    // The operation log holds caption and text joined by a period and a space.
    EXPECT_NE(dir.read("OPERATION.TXT").find(", Communications error. Please scan your badge again."),
              std::string::npos);
}
