// One test at a single station, end to end: the test window over a
// pseudo-terminal meter in a temporary program directory, offscreen.
#include <poll.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "controls/unicommand.h"
#include "controls/unilabel.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "platform/serial/serial_port.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "testing/evaluation.h"
#include "testing/meter_port.h"
#include "testing/result_code.h"
#include "testing/result_screens.h"
#include "testing/rs232form.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// 71 characters: three readings, each with the meter's own verdict, then the limits the meter
// works with. The tests that cut or count the line rely on this length.
const std::string kGood = "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";
const std::string kWristHigh = "W=12.00M=HI, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";
// Both feet read 99.99M, just over the 99.98M limit at the end of the line, while the wrist
// passes.
const std::string kFeetOver = "W=01.23M=OK, L=99.99M=HI, R=99.99M=HI  00.75M<W<10.00   00.75M<F<99.98M";

std::string Caption(controls::UniLabel* l) { return l->Caption().toStdString(); }

// Calls `hidden` when the window it watches is hidden.
class HideWatch : public QObject {
public:
    // One shot: the callback is emptied after its first call, so a second hide of the same window
    // reports nothing.
    explicit HideWatch(std::function<void()> hidden) : hidden_(std::move(hidden)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide && hidden_) {
            hidden_();
            hidden_ = {};
        }
        // Returning false passes the event on, so the watched window still hides as usual.
        return false;
    }

private:
    std::function<void()> hidden_;
};

// Fixture for a whole station: a scripted host, a meter on a pseudo-terminal and the port that
// listens to it. SetUp fills the shared state and connects the links, start() opens a test, and
// the test then plays the meter by sending lines and reading back the answer. The log file is the
// sign that an evaluation has finished, because its record is written after the answer has gone to
// the meter.
class TestWindow : public vtest::QtTest {
protected:
    // The order of these members matters: the meter is built from the directory's path, and the
    // sender, declared after the port it refers to, is destroyed before it.
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    // The 3 must match ComboComport in SetUp, or start() would open a port that this meter is not
    // behind.
    vtest::PtyPair meter{dir.path(), 3};
    serial::SerialPort comm1;  // stands for the main window's meter port
    std::unique_ptr<MeterResultSender> sender;
    // Each enable or disable request for the main window in order, so back() is the state it was
    // left in.
    std::vector<bool> mainWindowEnabled;

    void SetUp() override {
        // The code under test waits by calling this hook. Without the event processing here,
        // timers and port input would stand still during such a wait; the short sleep keeps the
        // loop from spinning.
        host.onDoEvents = [](int) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        };
        SharedState& g = G();
        // Flags in the shared state use -1 for on and 0 for off. The times are in seconds and
        // reach the timers in milliseconds, so the 4.0 below is seen as 4000 and the 1.25 as 1250.
        g.ComboComport = 3;
        g.TestTimeoutSeconds = 20;
        g.SecondsToRetest = 4.0f;
        g.Rs232StayOpenSeconds = 1.25f;
        g.NoMonitorFlag = 0;
        g.LogExitTime = -1;
        g.BlinkIfOkToTest = 0;
        g.CompanyName = "Acme";
        sender = std::make_unique<MeterResultSender>(comm1);
        // The links in order: meter port, result sender, main window switch, badge handler and one
        // more left empty here. The switch captures this fixture, so TearDown has to disconnect
        // it.
        ConnectTestStation({&comm1, sender.get(), [this](bool on) { mainWindowEnabled.push_back(on); }, {}, {}});
        addEmployee(employee(-1, -1));
    }
    void TearDown() override {
        // Windows go first and their pending events run while the links still exist. Only then are
        // the links cleared, before the port, the sender and the vector they refer to are
        // destroyed.
        qtwin::Unload<RS232Form>();
        qtwin::Unload<PressForm>();
        qtwin::Unload<CartoonForm>();
        QCoreApplication::processEvents();
        ConnectTestStation({});
    }

    static EmployeeRecord employee(int16_t wrist, int16_t foot) {
        EmployeeRecord e;
        e.LastName = "Doe";
        e.FirstName = "Jane";
        e.FullName = "Doe, Jane";
        e.EmployeeId = "A-17";
        e.WristEnable = wrist;
        e.FootEnable = foot;
        // A set limit is shown as a number, here as " .75 Meg". A limit of -1 shows "DipSw" until
        // the meter's line brings its own value.
        e.WristMin = 0.754f;
        e.WristMax = -1;
        e.FootMin = -1;
        e.FootMax = -1;
        return e;
    }
    // Overwrites slot 0 and keeps the count at 1, so a test can call this again to replace the
    // employee from SetUp.
    void addEmployee(const EmployeeRecord& e) {
        SharedState& g = G();
        g.Employees.EnsureSlots(4);
        g.Employees.SetRecord(0, e);
        g.EmployeeCount = 1;
        g.MaxUsers = 3;
        g.CurrentEmployeeIndex = 0;
    }

    RS232Form& form() { return qtwin::Instance<RS232Form>(); }
    std::string logText() const {
        // Binary mode keeps the CR LF pairs that logRecords() counts. A log that does not exist
        // yet gives an empty string and so no records.
        std::ifstream in(dir.file("LOG.TXT"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int logRecords() const {
        std::string t = logText();
        int n = 0;
        // Counts line ends, so a record still without its CR LF is not counted. In "a\r\nb\r\n"
        // the pairs are found at 1 and 4; the search then goes on from 6 and ends with n = 2.
        for (std::size_t p = 0; (p = t.find("\r\n", p)) != std::string::npos; p += 2) ++n;
        return n;
    }
    // Starts the test and waits until the window listens on the port.
    void start() {
        // A failed ASSERT below leaves only this helper; the calling test carries on after it.
        StartTestSession();
        ASSERT_TRUE(qtwin::IsLoaded<RS232Form>());
        ASSERT_TRUE(comm1.portOpen()) << comm1.lastError();
    }
    // Waits for the evaluation's log record (the records so far plus one).
    bool waitEvaluated(int ms = 4000) {
        // The target is relative to the last call, so several evaluations in one test can each be
        // awaited. With one record known, the wait ends at two.
        const int want = records_ + 1;
        bool ok = vtest::WaitUntil([&] { return logRecords() >= want; }, ms);
        // Taken again even after a time-out, so the next call starts from what the log really
        // holds.
        records_ = logRecords();
        return ok;
    }
    // Only waitEvaluated() updates this. Records awaited in another way are not included until its
    // next call.
    int records_ = 0;
};

}  // namespace

TEST_F(TestWindow, GoodReadingStaysOpenAndIsLoggedAndAnswered) {
    start();
    RS232Form& f = form();
    EXPECT_EQ(G().TestInProgress, 1);
    EXPECT_TRUE(qtwin::IsLoaded<PressForm>());
    // Exactly one request so far, to disable: the main window is locked for the length of the
    // test.
    EXPECT_EQ(mainWindowEnabled, std::vector<bool>{false});
    EXPECT_EQ(f.windowTitle().toStdString(), "Acme ESD Protection Test Results");
    EXPECT_EQ(Caption(f.NameLabel), "Doe, Jane");
    EXPECT_EQ(G().LastTestedName, "Doe, Jane");
    EXPECT_EQ(Caption(f.WristLoLabel), " .75 Meg");
    // WristMax is -1 and no line has come yet, so there is no number to show.
    EXPECT_EQ(Caption(f.WristHiLabel), "DipSw");
    EXPECT_EQ(f.CancelButton->Caption().toStdString(), "Cancel");
    // The 20 seconds of TestTimeoutSeconds: how long the window waits for a first reply.
    EXPECT_EQ(f.LeaveFormTimer->interval(), 20000);

    meter.send(kGood);
    ASSERT_TRUE(waitEvaluated());
    // The meter gets the code and flag bytes and nothing else.
    EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), "\xFF\x7E");
    EXPECT_EQ(Caption(f.InsTitleLabel), "OK");
    EXPECT_EQ(Caption(f.InsLabel), "Readings OK thank you.  Please press the Enter key or click on Cancel.");
    EXPECT_EQ(f.InsLabel->BackColor(), ColourGreen);
    EXPECT_EQ(f.InsTitleLabel->BackColor(), ColourGreen);
    EXPECT_EQ(f.WristResultLabel->text().toStdString(), "  OK     = 1.23 Meg");
    EXPECT_EQ(Caption(f.WristLoLabel), " .75 Meg");  // the employee's limit stays
    EXPECT_EQ(Caption(f.WristHiLabel), " 10 Meg");   // the meter's is shown
    EXPECT_EQ(Caption(f.FootHiLabel), "100 Meg");
    EXPECT_EQ(Caption(f.RSinLabel), kGood);
    const std::string log = logText();
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // record begins with the padded name and number.
    EXPECT_EQ(log.rfind("Doe, Jane           , A-17               , ", 0), 0u) << log;
    EXPECT_NE(log.find("Wok, Lok, Rok, 01.23, 05.00, 05.00"), std::string::npos) << log;
    EXPECT_EQ(logRecords(), 1);
    // Stays open for the set time with the reading evaluated.
    EXPECT_TRUE(qtwin::IsLoaded<RS232Form>());
    EXPECT_TRUE(f.LeaveFormTimer->enabled());
    // A pass replaces the waiting time by Rs232StayOpenSeconds, 1.25 s.
    EXPECT_EQ(f.LeaveFormTimer->interval(), 1250);
    EXPECT_EQ(G().ReadingEvaluated, -1);
    EXPECT_EQ(G().TestInProgress, 1);  // the press window came back, hidden
    EXPECT_FALSE(qtwin::Instance<PressForm>().isVisible());
    EXPECT_FALSE(qtwin::IsLoaded<CartoonForm>() && qtwin::Instance<CartoonForm>().isVisible());
    EXPECT_EQ(host.beeps, 0);

    // A second line meanwhile is not evaluated again.
    meter.send(kWristHigh);
    // Gives the second line time to be added behind the first one. Evaluated again, its 12.00M
    // wrist reading would change WristStatus from "Wok".
    vtest::WaitUntil([] { return G().MeterReplyText.size() > kGood.size(); }, 1000);
    EXPECT_EQ(G().WristStatus, "Wok");

    // Then it closes by itself: no exit record after a reading.
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 4000));
    EXPECT_EQ(logRecords(), 1);
    EXPECT_EQ(G().TestInProgress, 0);
    EXPECT_EQ(G().EntryReadyFlag, -1);
    EXPECT_EQ(mainWindowEnabled.back(), true);
    // Closing the window ends the test but leaves the port open.
    EXPECT_TRUE(comm1.portOpen());
    EXPECT_GT(G().TestWindowClosedAt, 0);
}

// Closing the test window while the evaluation waits (the line pulse to the
// meter, or the events it lets run before the log record) leaves it closed:
// the reading is logged, and no hidden window comes back to hold the main
// window disabled, keep TestInProgress and log a false exit later.
TEST_F(TestWindow, ClosingDuringTheResultStepLeavesTheWindowClosed) {
    // Short enough that a window wrongly re-armed would time out and log its exit within the 1500
    // ms watched below.
    G().SecondsToRetest = 0.5f;
    struct Case {
        const char* when;
        std::function<bool(int ms)> now;
    };
    // Each predicate picks the moment for the click. The pulse is recognised by its running timer;
    // the later moment by a zero wait with that timer stopped and no new record in the log.
    const Case cases[] = {
        {"during the pulse", [this](int) { return sender->SendResultsTimer.enabled(); }},
        {"in the events before the record",
         [this](int ms) { return ms == 0 && !sender->SendResultsTimer.enabled() && logRecords() == records_; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        start();
        bool closed = false;
        host.onDoEvents = [&](int ms) {
            // The loaded check must come before Instance below, which would otherwise create a new
            // window just to close it.
            if (!closed && G().ReadingEvaluated && qtwin::IsLoaded<RS232Form>() && c.now(ms)) {
                // Set before the click, so that events processed from within the click cannot lead
                // to a second one.
                closed = true;
                qtwin::Instance<RS232Form>().CancelButton_Click();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        };
        meter.send(kGood);
        ASSERT_TRUE(waitEvaluated());
        EXPECT_TRUE(closed);
        EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());
        EXPECT_FALSE(qtwin::IsLoaded<PressForm>());
        EXPECT_EQ(G().TestInProgress, 0);
        EXPECT_EQ(mainWindowEnabled.back(), true);
        EXPECT_NE(logText().find("Wok, Lok, Rok"), std::string::npos);
        // Well past SecondsToRetest: no exit record of a window nobody saw.
        EXPECT_FALSE(vtest::WaitUntil([this] { return logRecords() > records_ || qtwin::IsLoaded<RS232Form>(); },
                                      1500));
        EXPECT_EQ(mainWindowEnabled.back(), true);
        // The hook above refers to locals of this loop pass, so it must be replaced before they go
        // out of scope.
        host.onDoEvents = [](int) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        };
        // Takes the answer off the line so the next case does not start with old bytes.
        meter.readQuiet(100ms, 1000ms, [] { QCoreApplication::processEvents(); });
    }
}

// The meter's CR LF can arrive inside the 40 ms gap after the result bytes,
// while they still wait in the line's output: they must reach the meter.
TEST_F(TestWindow, AChunkAfterTheEvaluationKeepsTheResultBytes) {
    start();
    bool sent = false;
    host.onDoEvents = [&](int) {
        // The sender's timer serves more than one step; an interval of 40 singles out the gap
        // after the result bytes.
        if (!sent && sender->SendResultsTimer.enabled() && sender->SendResultsTimer.interval() == 40) {
            sent = true;
            meter.send("W\r\n");
            // Waits without processing events until the chunk lies in the input buffer, so the
            // next event processing finds it there while the gap is still running.
            vtest::WaitUntil([this] { return comm1.inBufferCount() > 0; }, 1000);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    };
    // Cleared after start(), so what opening the port did is not counted among the "output
    // cleared" entries.
    comm1.clearTrace();
    meter.send(kGood);
    ASSERT_TRUE(waitEvaluated());
    EXPECT_TRUE(sent);
    EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), "\xFF\x7E");
    // The output is cleared at the line's first chunk only, never after the
    // result bytes went out (on a real line they may still be in the driver).
    std::vector<std::string> trace;
    for (const auto& t : comm1.trace()) trace.push_back(t.text);
    const auto written = std::find(trace.begin(), trace.end(), "write 2: FF 7E");
    ASSERT_NE(written, trace.end());
    // The one clearing belongs to the first chunk of the line. The search below starts at the
    // write, so it would find a clearing that came after the answer.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "output cleared"), 1);
    EXPECT_EQ(std::find(written, trace.end(), "output cleared"), trace.end());
}

// The meter has its answer before any window changes: when the press
// window goes, the result bytes are on the line already.
TEST_F(TestWindow, TheMeterHasItsAnswerBeforeAnyWindowChanges) {
    struct Case {
        // A reference is enough, since both lines are constants that outlive the loop.
        const std::string& line;
        const char* bytes;
    };
    for (const Case& c : {Case{kGood, "\xFF\x7E"}, Case{kWristHigh, "\xFC\x77"}}) {
        SCOPED_TRACE(c.bytes[0] == '\xFF' ? "pass" : "wrist high");
        start();
        ASSERT_TRUE(qtwin::IsLoaded<PressForm>());
        // The starting text tells a press window that never hid from one that hid too early.
        std::string onLineWhenPressWindowWent = "the press window stayed";
        HideWatch watch([&] {
            // A poll with no waiting time only looks: the bytes stay on the line for the readQuiet
            // call below to compare.
            pollfd pf{meter.masterFd(), POLLIN, 0};
            onLineWhenPressWindowWent = ::poll(&pf, 1, 0) > 0 ? "answer on the line" : "nothing on the line";
        });
        qtwin::Instance<PressForm>().installEventFilter(&watch);
        meter.send(c.line);
        ASSERT_TRUE(waitEvaluated());
        EXPECT_EQ(onLineWhenPressWindowWent, "answer on the line");
        EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), c.bytes);
        EXPECT_EQ(Caption(form().RSinLabel), c.line);
        // A pass leaves the window open for a while and a failure re-arms it, so both cases need
        // it removed before the next start().
        qtwin::Unload<RS232Form>();
        qtwin::Unload<PressForm>();
        qtwin::Unload<CartoonForm>();
        QCoreApplication::processEvents();
    }
}

TEST_F(TestWindow, WristHighFailsInRedAndReArms) {
    start();
    meter.send(kWristHigh);
    ASSERT_TRUE(waitEvaluated());
    EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), "\xFC\x77");
    RS232Form& f = form();
    EXPECT_EQ(Caption(f.InsTitleLabel), "Wrist high");
    EXPECT_EQ(Caption(f.InsLabel), "Wrist strap is high.  Make sure it is connected and try again.");
    EXPECT_EQ(f.InsLabel->BackColor(), ColourRed);
    EXPECT_EQ(f.InsTitleLabel->BackColor(), ColourRed);
    EXPECT_EQ(f.InsLabel->FontSize(), 12.0f);
    EXPECT_EQ(host.beeps, 9);
    // What the labels paint: the red message, and the name's own text.
    const QImage message = f.InsLabel->grab().toImage();
    // Three pixels in from the bottom right corner, where background rather than lettering is
    // expected. It proves that the colour is painted and not just stored.
    EXPECT_EQ(message.pixelColor(message.width() - 3, message.height() - 3), QColor(255, 0, 0));
    const QImage name = f.NameLabel->grab().toImage();
    f.NameLabel->setCaption(QStringLiteral("Roe, Jane"));
    // If the label painted no text, both pictures would be equal although the caption had changed.
    EXPECT_NE(name, f.NameLabel->grab().toImage());
    EXPECT_NE(logText().find("Whi, Lok, Rok, 12.00, 05.00, 05.00"), std::string::npos) << logText();
    // Re-armed for a retest: the pictures show, the reading is fresh.
    EXPECT_EQ(G().ReadingEvaluated, 0);
    EXPECT_EQ(G().ArmReadingTimer, -1);
    EXPECT_EQ(G().MeterReplyText, "");
    EXPECT_TRUE(f.LeaveFormTimer->enabled());
    // After a failure the window waits SecondsToRetest, 4 s, for the next try instead of the 1.25
    // s of a pass.
    EXPECT_EQ(f.LeaveFormTimer->interval(), 4000);
    EXPECT_TRUE(qtwin::IsLoaded<CartoonForm>() && qtwin::Instance<CartoonForm>().isVisible());
    EXPECT_TRUE(qtwin::Instance<PressForm>().isVisible());

    // The retest in the same window passes.
    meter.send(kGood);
    ASSERT_TRUE(vtest::WaitUntil([] { return G().WristStatus == "Wok"; }, 4000));
    EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), "\xFF\x7E");
    // One record for each evaluation, although both readings came to the same window.
    EXPECT_EQ(logRecords(), 2);
    EXPECT_FALSE(qtwin::IsLoaded<CartoonForm>());
}

TEST_F(TestWindow, ChunksAreEvaluatedOnceOnTheLastAndAShortLineAfterTheCollectionTime) {
    start();
    // 20, 30 and the remaining 21 characters. The first two make 50 and must not trigger an
    // evaluation.
    const std::vector<std::string> chunks = {kGood.substr(0, 20), kGood.substr(20, 30), kGood.substr(50)};
    meter.send(chunks[0]);
    ASSERT_TRUE(vtest::WaitUntil([] { return G().MeterReplyText.size() == 20; }, 2000));
    EXPECT_TRUE(form().Timer1->enabled());
    // The collection time starts with the first chunk and limits how long an incomplete line is
    // waited for.
    EXPECT_EQ(form().Timer1->interval(), 2500);
    EXPECT_EQ(G().NoMeterReplyYet, 0);
    EXPECT_EQ(form().LeaveFormTimer->interval(), 4000);  // the retest time from the first chunk on
    meter.send(chunks[1]);
    ASSERT_TRUE(vtest::WaitUntil([] { return G().MeterReplyText.size() == 50; }, 2000));
    EXPECT_EQ(G().ReadingEvaluated, 0);
    const auto lastChunk = std::chrono::steady_clock::now();
    meter.send(chunks[2]);
    ASSERT_TRUE(waitEvaluated());
    EXPECT_LT(std::chrono::steady_clock::now() - lastChunk, 2000ms);  // not the collection timer
    EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), "\xFF\x7E");
    EXPECT_EQ(logRecords(), 1);
    qtwin::Unload<RS232Form>();

    // A 40-character line: evaluated 2.5 s after its first chunk as a
    // communications failure, nothing to the meter.
    G().WristStatus.clear();
    start();
    const auto first = std::chrono::steady_clock::now();
    // These 40 characters hold all three readings and are cut off one character into the limits.
    // Even so the line counts as incomplete, and no reading from it is shown or logged.
    meter.send(kGood.substr(0, 40));
    ASSERT_TRUE(waitEvaluated(5000));
    // 100 ms below the 2500 ms of the timer, to allow for inexact timing.
    EXPECT_GE(std::chrono::steady_clock::now() - first, 2400ms);
    EXPECT_EQ(G().TestFailCode, 16);
    EXPECT_EQ(meter.readQuiet(300ms, 600ms, [] { QCoreApplication::processEvents(); }), "");
    EXPECT_NE(logText().find("ComFail, *, *,     *,     *,     *"), std::string::npos) << logText();
    EXPECT_EQ(Caption(form().InsTitleLabel), "Communications failure");
    EXPECT_EQ(Caption(form().InsLabel), "Communications failure.  Try pressing the switch longer.");
    EXPECT_EQ(form().InsLabel->BackColor(), ColourRed);
    EXPECT_EQ(form().WristResultLabel->text().toStdString(), "    -    ");
    EXPECT_FALSE(qtwin::IsLoaded<CartoonForm>() && qtwin::Instance<CartoonForm>().isVisible());
    EXPECT_EQ(G().ArmReadingTimer, -1);  // re-armed
}

TEST_F(TestWindow, NoiseAndSevenBitsBeforeTheLine) {
    start();
    // Leading noise is dropped chunk by chunk; 0xD7 arrives as "W".
    meter.send("xyz");
    ASSERT_TRUE(vtest::WaitUntil([this] { return comm1.inBufferCount() == 0; }, 1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(G().MeterReplyText, "");
    // Noise does not count as a reply, so the window still behaves as if the meter had been
    // silent.
    EXPECT_EQ(G().NoMeterReplyYet, -1);
    std::string line = kGood;
    // 0xD7 is 0x57, the letter W, with the top bit set. The line is accepted only if that bit is
    // removed before the start of a line is looked for.
    line[0] = '\xD7';
    meter.send(line);
    ASSERT_TRUE(waitEvaluated());
    EXPECT_EQ(G().WristStatus, "Wok");
    EXPECT_EQ(G().MeterReplyText.substr(0, 1), "W");
}

TEST_F(TestWindow, NoReadingClosesTheWindowWithOneExitRecord) {
    G().TestTimeoutSeconds = 1;
    start();
    EXPECT_EQ(form().LeaveFormTimer->interval(), 1000);
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 4000));
    EXPECT_EQ(logRecords(), 1);
    EXPECT_NE(logText().find("Out,  *,  *,     *,     *,     *"), std::string::npos) << logText();
    EXPECT_EQ(G().TestInProgress, 0);
    EXPECT_TRUE(comm1.portOpen());

    // A window that received even one "W" writes none (here it closes on
    // the retest time before the collection time is over).
    G().SecondsToRetest = 1;
    start();
    meter.send("W");
    ASSERT_TRUE(vtest::WaitUntil([] { return G().NoMeterReplyYet == 0; }, 2000));
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 8000));
    const std::string log = logText();
    // Still the one record of the first window; the second added none.
    EXPECT_EQ(logRecords(), 1) << log;
    EXPECT_EQ(G().ReadingEvaluated, 0);
}

TEST_F(TestWindow, WristOnlyEmployeeWithFeetOverRange) {
    // A 0 in FootEnable leaves the feet out of the test: they are shown as not used, and their
    // high readings must not fail it.
    addEmployee(employee(-1, 0));
    start();
    EXPECT_EQ(Caption(form().FootUsedLabel), "not used");
    EXPECT_EQ(form().FootUsedLabel->ForeColor(), SystemActiveBorderColour);
    EXPECT_EQ(Caption(form().InsLabel), "Please plug in wrist strap, Press and hold the button.");
    meter.send(kFeetOver);
    ASSERT_TRUE(waitEvaluated());
    EXPECT_EQ(meter.readQuiet(300ms, 2000ms, [] { QCoreApplication::processEvents(); }), "\xFF\x18");
    // Each status is three characters wide, so the joined text splits into "Wok", "L- " and "R- ".
    EXPECT_EQ(G().WristStatus + G().LeftFootStatus + G().RightFootStatus, "WokL- R- ");
    EXPECT_NE(logText().find("Wok, L- , R- , 01.23,     -,     - "), std::string::npos) << logText();
    EXPECT_EQ(form().LeftResultLabel->text().toStdString(), "not used > 100 Meg");
}

TEST_F(TestWindow, OkToTestTextUntilTheMeterAnswers) {
    G().BlinkIfOkToTest = -1;
    start();
    EXPECT_TRUE(form().BlinkIfOkToTestTimer->enabled());
    // 24 characters are the 12-character text twice, which shows that the timer repeats it.
    const std::string sent = meter.read(24, 3000ms, [] { QCoreApplication::processEvents(); });
    EXPECT_EQ(sent, "HARROWBY INCHARROWBY INC");
    meter.send("W=0");
    ASSERT_TRUE(vtest::WaitUntil([] { return G().NoMeterReplyYet == 0; }, 2000));
    EXPECT_FALSE(form().BlinkIfOkToTestTimer->enabled());
    // Takes off what was sent before the timer stopped, so the silence checked next can only be
    // broken by new text.
    meter.readQuiet(100ms, 500ms, [] { QCoreApplication::processEvents(); });
    EXPECT_EQ(meter.readQuiet(700ms, 1500ms, [] { QCoreApplication::processEvents(); }), "");
}

TEST_F(TestWindow, InputIsLeftQueuedWhileNoTestIsInProgress) {
    // Opened by hand, because start() would also begin a test, and the input has to arrive while
    // none is running.
    ASSERT_TRUE(comm1.setCommPort(3));
    ASSERT_TRUE(comm1.setPortOpen(true));
    G().TestInProgress = 0;
    meter.send(kGood);
    ASSERT_TRUE(vtest::WaitUntil([this] { return comm1.inBufferCount() == static_cast<int>(kGood.size()); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(G().MeterReplyText, "");
    EXPECT_EQ(comm1.inBufferCount(), static_cast<int>(kGood.size()));
    // The next test drains it before it listens.
    start();
    EXPECT_EQ(comm1.inBufferCount(), 0);
    EXPECT_EQ(G().MeterReplyText, "");
}

TEST_F(TestWindow, EmployeePasswordThreeTriesOrCancel) {
    G().AskPasswordBeforeTest = -1;
    EmployeeRecord e = employee(-1, -1);
    e.Password = "tulip";
    addEmployee(e);
    // The prompts must leave this shared value as it was, whether the password was right or wrong.
    G().EnteredPassword = "kept";
    // The right password is placed fourth, so a fourth prompt would let the test start and also
    // empty the list.
    host.inputs = {std::string("rose"), std::string("daisy"), std::string("lily"), std::string("tulip")};
    StartTestSession();
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());
    EXPECT_EQ(host.inputs.size(), 1u);  // a fourth prompt never came
    EXPECT_EQ(G().TestInProgress, 0);
    EXPECT_EQ(G().EnteredPassword, "kept");

    host.inputs = {std::string("rose"), std::string("tulip")};
    StartTestSession();
    EXPECT_TRUE(qtwin::IsLoaded<RS232Form>());
    EXPECT_TRUE(form().PasswordBut->isVisibleTo(&form()));
    EXPECT_EQ(G().EnteredPassword, "kept");
    qtwin::Unload<RS232Form>();

    host.inputs = {std::nullopt};  // cancelled
    StartTestSession();
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());
}

TEST_F(TestWindow, PortOpenFailureIsToldAndTheWindowStillRuns) {
    dir.write("COM7", "");  // not a serial device
    G().ComboComport = 7;
    G().TestTimeoutSeconds = 1;
    // Called directly, since start() insists on an open port and this one cannot be opened.
    StartTestSession();
    ASSERT_TRUE(qtwin::IsLoaded<RS232Form>());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.front().text.find("Error trying to read Com port  7.  Please make sure the correct com "
                                              "port is selected in the setup menu."),
              std::string::npos)
        << host.messages.front().text;
    EXPECT_GE(host.beeps, 1);
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 4000));
}

TEST_F(TestWindow, PressButtonFramesAndLines) {
    struct Case {
        int16_t wrist, foot;
        bool l166, l167, l168;
    } cases[] = {{-1, -1, true, true, false}, {-1, 0, true, false, false}, {0, -1, false, true, false},
                 {0, 0, false, false, true}};
    for (const auto& c : cases) {
        addEmployee(employee(c.wrist, c.foot));
        // Creating the window sets TestInProgress and chooses the lines from the employee's flags,
        // so each case needs a new one.
        PressForm& p = qtwin::Instance<PressForm>();
        EXPECT_EQ(G().TestInProgress, 1);
        EXPECT_EQ(p.windowTitle().toStdString(), "Press Button");
        // isHidden() tells whether the label itself was hidden; isVisible() would also depend on
        // the window being on screen.
        EXPECT_EQ(!p.Label166->isHidden(), c.l166);
        EXPECT_EQ(!p.Label167->isHidden(), c.l167);
        EXPECT_EQ(!p.Label168->isHidden(), c.l168);
        EXPECT_FALSE(p.Label169->isHidden());
        EXPECT_EQ(Caption(p.Label169), "Press and hold the button");
        qtwin::Unload<PressForm>();
        EXPECT_EQ(G().TestInProgress, 0);
    }
    PressForm& p = qtwin::Instance<PressForm>();
    EXPECT_EQ(p.Timer1->interval(), 100);
    EXPECT_TRUE(p.Timer1->enabled());
    // One round of 20 ticks: up to frame 4, held there for 11 ticks, down again and three ticks at
    // 0. At 100 ms a tick this takes 2 s.
    const int cycle[] = {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0};
    // The 21st tick has index 20, which is 0 modulo 20, and so checks that the round starts again
    // at frame 1.
    for (int tick = 0; tick < 21; ++tick) {
        // Called directly, and no events are processed in the loop, so the running timer cannot
        // add ticks of its own.
        p.Timer1_Timer();
        const int want = cycle[tick % 20];
        EXPECT_EQ(p.ShownFrame, want) << "tick " << tick + 1;
        EXPECT_EQ(p.MainImage->pixmap().toImage(), p.Image1[static_cast<std::size_t>(want)].toImage());
    }
    // The five frames are five different pictures.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) EXPECT_NE(PressFramePicture(a).toImage(), PressFramePicture(b).toImage());
    // The result picture's groups blink between their OK and failed looks.
    G().WristStatus = "Wlo";
    G().LeftFootStatus = "Lok";
    G().RightFootStatus = "Rhi";
    CartoonForm& c = qtwin::Instance<CartoonForm>();
    c.Timer1_Timer();
    EXPECT_FALSE(c.ImageWOK->isHidden());
    c.Timer1_Timer();
    EXPECT_TRUE(c.ImageWOK->isHidden());
    EXPECT_FALSE(c.ImageWLO->isHidden());
    EXPECT_FALSE(c.ImageRHI->isHidden());
    EXPECT_FALSE(c.ImageLOK->isHidden());
    EXPECT_NE(CartoonPicture(0, 0).toImage(), CartoonPicture(0, 1).toImage());
    EXPECT_NE(CartoonPicture(0, 1).toImage(), CartoonPicture(0, 2).toImage());
}

TEST_F(TestWindow, ClockSynchronisationBatchFileOnlyWhenOthersCannotChangeIt) {
    namespace fs = std::filesystem;
    // Replaces whatever the directory was created with, so only its owner can write to it and the
    // first start is not refused.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace);
    // The batch file runs from the program directory.
    dir.write("synch.bat", "echo synced > marker.txt\n");
    // No execute permission is given, and the file still has to run.
    fs::permissions(dir.file("synch.bat"), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    ASSERT_TRUE(StartClockSynchronisation(dir.str()));
    // marker.txt is named without a path in the batch file, so finding it here proves which
    // directory the commands ran in.
    EXPECT_TRUE(vtest::WaitUntil([this] { return fs::exists(dir.file("marker.txt")); }, 5000));
    // Writable by the group or others, or in such a directory: not started.
    fs::permissions(dir.file("synch.bat"), fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(StartClockSynchronisation(dir.str()));
    // Taken back before the directory is opened up, so each refusal has a single cause.
    fs::permissions(dir.file("synch.bat"), fs::perms::group_write, fs::perm_options::remove);
    fs::permissions(dir.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(StartClockSynchronisation(dir.str()));
    // With the permissions in order again, the last refusal can only come from the missing
    // synch.bat.
    fs::permissions(dir.path(), fs::perms::others_write, fs::perm_options::remove);
    // The network time markers start nothing; no batch file, nothing.
    fs::remove(dir.file("synch.bat"));
    dir.write("NET.BAT", "echo x > net.txt\n");
    EXPECT_FALSE(StartClockSynchronisation(dir.str()));
}

TEST_F(TestWindow, LinksAreDroppedWithTheirWindow) {
    // Passed as the last link below. Destroying it stands for the closing of the window that made
    // the connection.
    auto owner = std::make_unique<QObject>();
    serial::SerialPort port;
    ConnectTestStation({&port, nullptr, {}, {}, {}, owner.get()});
    EXPECT_EQ(&MeterPort(), &port);
    EXPECT_TRUE(static_cast<bool>(port.OnComm));
    owner.reset();
    EXPECT_EQ(TestStation().meterPort, nullptr);
    // MeterPort() returns a reference, so it must still have a port to give once the link is gone,
    // and it may not be the dropped one.
    EXPECT_NE(&MeterPort(), &port);
}

TEST_F(TestWindow, SharedPortTakesBadgesBetweenTestsAndEndsATestOnOne) {
    int handled = 0;
    // The handler in fourth place is called for a complete badge; counting its calls shows that
    // the refused one never got there.
    ConnectTestStation({&comm1, sender.get(), {}, [&] { ++handled; }, {}});
    G().SharedComPort = -1;
    ASSERT_TRUE(comm1.setCommPort(3));
    ASSERT_TRUE(comm1.setPortOpen(true));
    // No test: letters and digits with CR are a badge; a "-" is refused.
    meter.send("AB12\r");
    ASSERT_TRUE(vtest::WaitUntil([&] { return handled == 1; }, 2000));
    EXPECT_EQ(G().ReaderInputText, "AB12\r");
    EXPECT_EQ(G().MeterReplyText, "");
    meter.send("A-12\r");
    ASSERT_TRUE(vtest::WaitUntil([&] { return !host.messages.empty(); }, 2000));
    EXPECT_EQ(host.lastMessage(), "Illegal character found in card reader stream.  Please scan again.");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(G().MeterReplyText, "");

    // During a test the collection time is 2 s, and a short line with CR
    // (a badge scanned meanwhile) ends the test.
    start();
    meter.send("W=01");
    ASSERT_TRUE(vtest::WaitUntil([] { return G().NoMeterReplyYet == 0; }, 2000));
    // A shared port has a shorter collection time than the 2500 ms of a port used by the meter
    // alone.
    EXPECT_EQ(form().Timer1->interval(), 2000);
    // Together with the chunk before it this makes "W=01" and CR, far too short for a meter line.
    meter.send("\r");
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 2000));
    EXPECT_EQ(G().MeterReplyText, "");
    // LogExitTime is on in this test, yet a test ended by a badge leaves no exit record.
    EXPECT_EQ(logRecords(), 0);
}

TEST_F(TestWindow, CancelClosesTheWindowAsATimeUp) {
    G().LogExitTime = 0;
    start();
    RS232Form& f = form();
    // Shown first because the click goes through real mouse events instead of a direct call of the
    // click handler.
    f.show();
    const QPoint centre = f.CancelButton->rect().center();
    QTest::mouseMove(f.CancelButton, centre);
    QTest::mouseClick(f.CancelButton, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 2000));
    EXPECT_EQ(G().ReadingTimeUp, -1);
    EXPECT_EQ(logRecords(), 0);  // exit times are not logged here
    EXPECT_FALSE(qtwin::IsLoaded<PressForm>());
    EXPECT_EQ(G().TestInProgress, 0);
}

TEST_F(TestWindow, TimeOutsAndAGoodResultWithoutAMonitor) {
    start();
    // 1 to 30 seconds are taken as they are, while 0 and -5 become 30 seconds. The first element
    // is spelled as a pair so the type of the whole list can be deduced.
    for (auto [seconds, ms] : {std::pair{0, 30000}, {30, 30000}, {29, 29000}, {1, 1000}, {-5, 30000}}) {
        G().TestTimeoutSeconds = static_cast<int16_t>(seconds);
        form().StartReading();
        EXPECT_EQ(form().LeaveFormTimer->interval(), ms) << seconds;
        EXPECT_TRUE(form().LeaveFormTimer->enabled());
    }
    G().TestTimeoutSeconds = 20;
    // Without a monitor a pass re-arms the window like a failure.
    G().NoMonitorFlag = -1;
    meter.send(kGood);
    ASSERT_TRUE(waitEvaluated());
    EXPECT_EQ(G().WristStatus, "Wok");
    EXPECT_EQ(G().ReadingEvaluated, 0);
    EXPECT_EQ(G().ArmReadingTimer, -1);
    // The 4 s for a retest and not the 1.25 s that a pass gets with a monitor.
    EXPECT_EQ(form().LeaveFormTimer->interval(), 4000);
    EXPECT_TRUE(qtwin::Instance<PressForm>().isVisible());
    EXPECT_FALSE(qtwin::IsLoaded<CartoonForm>() && qtwin::Instance<CartoonForm>().isVisible());
    EXPECT_EQ(Caption(form().InsTitleLabel), "OK");
}

TEST_F(TestWindow, ChineseKeepsEnglishCaptionsAndShowsChineseLines) {
    // Added to a text's number, so label 104 shows text 504 and label 166 shows text 566. The
    // window title uses text 102 without the offset.
    G().LanguageOffset = 400;
    G().ChineseLanguage = -1;
    start();
    EXPECT_EQ(form().windowTitle().toStdString(), "Acme " + ScreenText(102));
    EXPECT_EQ(form().OperatorFrame->title().toStdString(), "Operator Information");  // the built-in caption
    EXPECT_EQ(Caption(form().Label104), ScreenText(504));
    PressForm& p = qtwin::Instance<PressForm>();
    EXPECT_EQ(p.windowTitle().toStdString(), "Press Button");
    EXPECT_EQ(Caption(p.Label166), ScreenText(566));
    // Were the two texts equal, the check before it would also pass with the English line on
    // screen.
    EXPECT_NE(ScreenText(566), ScreenText(166));
}
