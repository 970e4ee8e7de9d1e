// The bridge window end to end over pseudo-terminals: the door heartbeat and
// its replies, the host controller's passages with a real test on the meter
// (and passages whose test cannot start), Stop and Start, the buttons with
// their password and questions, the heartbeat field, and the comm log.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_fixture.h"
#include "core/credentials.h"
#include "platform/textfile.h"
#include "identification/passform.h"
#include "identification/password.h"
#include "stations/bridge_door.h"
#include "stations/bridge_host.h"
#include "stations/bridge_texts.h"

using namespace velmora;
using namespace velmora::vtest::bridge;

namespace {

class BridgeWindow : public BridgeTest {
protected:
    // Every frame `frame` in the bytes.
    static int count(const std::string& bytes, const std::string& frame) {
        int n = 0;
        for (std::size_t p = bytes.find(frame); p != std::string::npos; p = bytes.find(frame, p + frame.size())) ++n;
        return n;
    }
    void setDoorCode(const std::string& code) {
        bridge().TextE3M200DoorCode->setText(QString::fromStdString(code));
        emit bridge().TextE3M200DoorCode->editingFinished();
    }
};

}  // namespace

TEST_F(BridgeWindow, LoadsWithItsFieldsAndStartsAndStopsBothPorts) {
    DravikForm& f = bridge();
    EXPECT_EQ(f.windowTitle().toStdString(), "Run Velmora Via External Controllers");
    EXPECT_EQ(f.FrameDravik->title().toStdString(), "Velmora external controller setup - ver f11.11 ");
    EXPECT_EQ(f.TextComportNrTo5603->text().toStdString(), "8");
    EXPECT_EQ(f.TextComportNrToE3M200->text().toStdString(), "10");
    EXPECT_EQ(f.TextBaudParityBitsStopHandshake->text().toStdString(), "115200,N,8,1");
    EXPECT_EQ(f.TextHeartbeatRateMs->text().toStdString(), "200");
    EXPECT_EQ(f.TextRemoteDbRetestQuery->text().toStdString(), "SELECT * FROM ESD_RESULTS WHERE ?ID");
    EXPECT_TRUE(f.CheckEnableLogging->isChecked());
    EXPECT_FALSE(f.ButLaunchSims->isEnabled());
    EXPECT_EQ(f.TextE3M200DoorCode->echoMode(), QLineEdit::Password);
    const std::string log = log1();
    EXPECT_NE(log.find(" Velmora ver f11.11\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Program test_bridge, Dated "), std::string::npos) << log;
    EXPECT_NE(log.find(" Opening log file VelmoraCommLog1.txt\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" E3M200 Heartbeat stopped\r\n"), std::string::npos) << log;

    // Start by hand asks the administrator password; refused, nothing opens.
    passwordOk = false;
    f.ButStartRespondingToExternalControl->click();
    EXPECT_FALSE(f.SComm1.portOpen());
    EXPECT_TRUE(f.ButStartRespondingToExternalControl->isEnabled());
    passwordOk = true;
    const int asked = passwordAsks;
    start();
    EXPECT_EQ(passwordAsks, asked + 1);
    EXPECT_FALSE(f.ButStartRespondingToExternalControl->isEnabled());
    EXPECT_TRUE(f.ButStop->isEnabled());
    EXPECT_EQ(G().ExternalControlMode, -1);
    EXPECT_TRUE(f.Timer1->enabled());
    EXPECT_EQ(f.Timer1->interval(), 200);
    const termios hostLine = hostPty->settings();
    EXPECT_EQ(cfgetospeed(&hostLine), B115200);
    for (const char* text : {"Checking old 5603 port 1 is still open", "Setting 5603 RS232 settings 115200,N,8,1",
                             "Comport 8 for 5603 is opened", "Waiting for next employee ID to be sent from 5603",
                             "Setting E3M200 ComPort 10", "E3M200 Comport 10 is opened"})
        EXPECT_NE(log1().find(text), std::string::npos) << text;

    f.ButStop->click();
    EXPECT_FALSE(f.SComm1.portOpen());
    EXPECT_FALSE(f.SComm2.portOpen());
    EXPECT_FALSE(f.Timer1->enabled());
    EXPECT_TRUE(f.ButStartRespondingToExternalControl->isEnabled());
    EXPECT_EQ(G().ExternalControlMode, 0);
    EXPECT_NE(log1().find("5603 heartbeat replies stopped. Closing port 8"), std::string::npos);
    EXPECT_EQ(f.TextStatus->text().toStdString(), "5603 heartbeat replies stopped. Closing port 8");
}

TEST_F(BridgeWindow, TheDoorHeartbeatItsRepliesAndTheOpenDoorFrame) {
    setDoorCode("1234567890");
    start();
    // The status query every period.
    std::string line = doorPty->read(20, 3000ms, Pump);
    EXPECT_EQ(line, E3M200StatusQueryMsg + E3M200StatusQueryMsg);

    doorPty->send(E3M200StatusReplyMsg);
    EXPECT_TRUE(logged("Received correct reply from E3M200 to the status query, 0x AA AA AA 96 69 0 3 6 1 4"));
    // Silence.
    EXPECT_TRUE(logged("Error - did not receive a full reply from the E3M200 within the heartbeat"));
    // Three noise bytes in front of a reply.
    doorPty->send(Bytes({0x11, 0x22, 0x33}) + E3M200StatusReplyMsg);
    EXPECT_TRUE(logged("Error - Rs232MsgRecFromE3M200 did not have the correct preamble so will delete leading "
                       "non-preamble from 0x 11 22 33 AA AA AA 96 69 0 3 6 1 4"));
    EXPECT_TRUE(logged("   Removed leading chars from Rs232MsgRecFromE3M200.  Now is 0x AA AA AA 96 69 0 3 6 1 4"));

    // One open-door request: the frame goes out once, its log line masked.
    doorBytes(50);
    bridge().Door().OpenDoorPending = true;
    const std::string sent = doorHeartbeats(2, E3M200OpenDoorMsg("1234567890"));
    EXPECT_EQ(count(sent, E3M200OpenDoorMsg("1234567890")), 1) << HexDump(sent);
    EXPECT_GE(count(sent, E3M200StatusQueryMsg), 1);
    EXPECT_TRUE(logged("Sending msg to E3M200 to open the door 0x AA AA AA 96 69 0 D 30 82 ** ** ** ** ** ** ** ** ** ** **"));
    const std::string log = log1();
    EXPECT_EQ(log.find("31 32 33 34 35 36 37 38 39 30"), std::string::npos);
    EXPECT_EQ(log.find("1234567890"), std::string::npos);
    EXPECT_EQ(dir.read(DoorCodeFileName).find("1234567890"), std::string::npos);

    // A heartbeat of 0 sends nothing at all.
    bridge().ButStop->click();
    bridge().TextHeartbeatRateMs->setText(QStringLiteral("0"));
    start();
    EXPECT_EQ(doorBytes(600), "");
}

TEST_F(BridgeWindow, TheDoorCodeIsTenDigitsAndAskedForTheAdministrator) {
    std::filesystem::remove(dir.file(DoorCodeFileName));  // an installation without its code
    setDoorCode("12345");
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text, "The E3M200 door code must be ten digits.");
    EXPECT_EQ(bridge().TextE3M200DoorCode->text().toStdString(), "");
    EXPECT_FALSE(bridge().Door().HasDoorCode());
    passwordOk = false;
    setDoorCode("1234567890");
    EXPECT_FALSE(std::filesystem::exists(dir.file(DoorCodeFileName)));
    EXPECT_FALSE(bridge().Door().HasDoorCode());
    passwordOk = true;
    setDoorCode("1234567890");
    EXPECT_TRUE(bridge().Door().HasDoorCode());
    EXPECT_TRUE(logged("The E3M200 door code was changed"));
    // The next load reads it back, masked in its field.
    qtwin::Unload<DravikForm>();
    EXPECT_TRUE(bridge().Door().HasDoorCode());
    EXPECT_EQ(bridge().TextE3M200DoorCode->text().toStdString(), "1234567890");

    // Without a code the bridge does not start, and says why: no reply may
    // tell the host controller of a door that nothing could open.
    setDoorCode("");
    EXPECT_FALSE(std::filesystem::exists(dir.file(DoorCodeFileName)));
    h.questions.clear();
    bridge().ButStartRespondingToExternalControl->click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "Error - no door code is set for the E3M200");
    EXPECT_EQ(bridge().TextStatus->text().toStdString(), "Error - no door code is set for the E3M200");
    EXPECT_FALSE(bridge().SComm1.portOpen());
    EXPECT_FALSE(bridge().SComm2.portOpen());
    EXPECT_TRUE(bridge().ButStartRespondingToExternalControl->isEnabled());
    hostPty->send(Request(5, "ZZ9") + Poll(6));
    EXPECT_EQ(hostPty->readQuiet(400ms, 800ms, Pump), "");

    // The code removed while the bridge runs: an unknown visitor gets the
    // time-out verdict, not "door opened", and no open-door frame goes out.
    G().AddUnknownIdMode = 0;
    setDoorCode("1234567890");
    start();
    setDoorCode("");
    EXPECT_EQ(answer(Request(7, "ZZ9"), 7), HostReplyFrame(-1, 7));
    doorBytes(50);
    EXPECT_EQ(answer(Poll(8), 10), HostReplyFrame(256, 8));
    EXPECT_TRUE(logged("Error - employee ID ZZ9 is not recognized but the door cannot be opened because no door code "
                       "is set for the E3M200, so the passage ends with the time-out status"));
    const std::string sent = doorHeartbeats(2, E3M200OpenDoorMsg("1234567890"));
    EXPECT_EQ(count(sent, E3M200OpenDoorMsg("1234567890")), 0);
    EXPECT_GE(count(sent, E3M200StatusQueryMsg), 2);
    EXPECT_EQ(answer(Poll(9), 7), HostReplyFrame(-1, 9));  // the next visitor is served
}

TEST_F(BridgeWindow, HostControllerPassagesWithATestOnTheMeter) {
    setDoorCode("1234567890");
    G().AddUnknownIdMode = 0;
    start();
    EXPECT_EQ(answer(Poll(5), 7), Bytes({0x42, 0x05, 0x00, 0x00, 0x03, 0x00, 0x4A}));

    // An unknown ID: acknowledged with no status, then status 1 and the door.
    EXPECT_EQ(answer(Request(5, "ZZ9"), 7), Bytes({0x42, 0x05, 0x00, 0x00, 0x03, 0x00, 0x4A}));
    doorBytes(50);
    EXPECT_EQ(answer(Poll(6), 7), Bytes({0x42, 0x06, 0x01, 0x01, 0x03, 0x00, 0x4D}));
    EXPECT_EQ(count(doorHeartbeats(2, E3M200OpenDoorMsg("1234567890")), E3M200OpenDoorMsg("1234567890")), 1);
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());

    // A known employee without a recent pass tests; the press-button status
    // comes once, on the frame after the one that started the test.
    EXPECT_EQ(answer(Request(7, "b77"), 7), HostReplyFrame(-1, 7));
    EXPECT_EQ(answer(Poll(8), 7), HostReplyFrame(-1, 8));
    EXPECT_EQ(bridge().TestState, tsWaitingForEmployeeToPressButton);
    ASSERT_TRUE(qtwin::IsLoaded<RS232Form>());
    ASSERT_TRUE(comm1.portOpen()) << comm1.lastError();
    EXPECT_EQ(answer(Poll(9), 7), HostReplyFrame(0, 9));
    EXPECT_EQ(answer(Poll(10), 7), HostReplyFrame(-1, 10));
    // The meter's passing line: the evaluation hands the result over.
    meterPty->send(kGood);
    ASSERT_TRUE(vtest::WaitUntil([this] { return bridge().TestState == tsTestResultsAvailable; }, 5000));
    doorBytes(50);
    EXPECT_EQ(answer(Poll(5), 10), Bytes({0x42, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00, 0x4F}));
    EXPECT_TRUE(logged("  Test results:  Lfoot OK  5, Rfoot OK  5, Wrist OK  1.23, PASS"));
    EXPECT_EQ(count(doorHeartbeats(2, E3M200OpenDoorMsg("1234567890")), E3M200OpenDoorMsg("1234567890")), 1);
    EXPECT_EQ(bridge().TestState, 0);

    // The same employee again within 300 s: status 2, no test.
    answer(Request(11, "B77"), 7);
    EXPECT_EQ(answer(Poll(12), 7), HostReplyFrame(2, 12));
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());

    // Another employee who never presses the button: the time-out.
    G().TestTimeoutSeconds = 1;
    answer(Request(13, "C88"), 7);
    answer(Poll(14), 7);
    EXPECT_EQ(answer(Poll(15), 7), HostReplyFrame(0, 15));
    ASSERT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<RS232Form>(); }, 5000));
    EXPECT_EQ(answer(Poll(5), 10), Bytes({0x42, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x4B}));

    // A frame with a wrong checksum: no reply, nothing opened.
    std::string bad = Request(16, "ZZ9");
    bad.back() = static_cast<char>(bad.back() ^ 1);
    doorBytes(50);
    hostPty->send(bad);
    EXPECT_EQ(hostPty->readQuiet(400ms, 800ms, Pump), "");
    EXPECT_EQ(answer(Poll(17), 7), HostReplyFrame(-1, 17));
    EXPECT_EQ(count(doorHeartbeats(3, E3M200OpenDoorMsg("1234567890")), E3M200OpenDoorMsg("1234567890")), 0);
    EXPECT_TRUE(logged("Error - the calculated chksum of"));
}

TEST_F(BridgeWindow, TheSettingsQuestionAPortThatFailsAndCancel) {
    DravikForm& f = bridge();
    // A wrong settings text: No keeps it and the ports open with it.
    f.TextBaudParityBitsStopHandshake->setText(QStringLiteral("9600,N,8,1.5"));
    h.answers.push_back(host::Answer::No);
    start();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text,
              "The controller baud rate format of 9600,N,8,1.5 appears to be incorrect.  Will change to 115200,N,8,1.");
    EXPECT_EQ(f.TextBaudParityBitsStopHandshake->text().toStdString(), "9600,N,8,1.5");
    const termios doorLine = doorPty->settings();
    EXPECT_EQ(cfgetospeed(&doorLine), B9600);
    f.ButStop->click();
    // Yes puts the standard text in.
    f.TextBaudParityBitsStopHandshake->setText(QStringLiteral("9600N81"));
    h.answers.push_back(host::Answer::Yes);
    start();
    EXPECT_EQ(f.TextBaudParityBitsStopHandshake->text().toStdString(), "115200,N,8,1");
    f.ButStop->click();

    // The host port opens, the door port does not: the host port stays
    // open, the window stays stopped, the mode unchanged.
    f.TextComportNrToE3M200->setText(QStringLiteral("40"));
    f.ButStartRespondingToExternalControl->click();
    EXPECT_TRUE(f.SComm1.portOpen());
    EXPECT_FALSE(f.SComm2.portOpen());
    EXPECT_TRUE(f.ButStartRespondingToExternalControl->isEnabled());
    EXPECT_EQ(G().ExternalControlMode, 0);
    EXPECT_EQ(f.TextStatus->text().toStdString(), "Error - E3M200 Comport 40 failed to open");
    f.TextComportNrToE3M200->setText(QStringLiteral("10"));
    start();

    // Cancel while started asks; Cancel keeps the bridge running.
    h.answers.push_back(host::Answer::Cancel);
    f.ButClose->click();
    EXPECT_EQ(h.questions.back().text,
              " This window must remain open and started to run with external controllers. Are you sure you want to "
              "stop and exit?");
    EXPECT_TRUE(qtwin::IsLoaded<DravikForm>());
    EXPECT_TRUE(f.SComm1.portOpen());
    // Closing from the title bar is Cancel too.
    h.answers.push_back(host::Answer::Cancel);
    f.close();
    EXPECT_TRUE(qtwin::IsLoaded<DravikForm>());
    h.answers.push_back(host::Answer::Ok);
    f.ButClose->click();
    EXPECT_FALSE(qtwin::IsLoaded<DravikForm>());
    EXPECT_EQ(G().ExternalControlMode, 0);
}

TEST_F(BridgeWindow, LoggingOffWritesAndCountsNothing) {
    DravikForm& f = bridge();
    f.CheckEnableLogging->setChecked(false);
    const long long counted = f.CommLog().CharCount();
    const std::string before = log1();
    f.AddTextToLog("not written");
    ControllerBridge().AddTextToLog("nor this");
    EXPECT_EQ(log1(), before);
    EXPECT_EQ(f.CommLog().CharCount(), counted);
    f.CheckEnableLogging->setChecked(true);
    ControllerBridge().AddTextToLog("Warning - Meter com port still has characters in it.  Received: 0x 57 3D 31");
    EXPECT_NE(log1().find(" Warning - Meter com port still has characters in it.  Received: 0x 57 3D 31\r\n"),
              std::string::npos);
    EXPECT_EQ(f.CommLog().CharCount(), counted + 75 + 15);
}

TEST_F(BridgeWindow, EveryPassageEndsWithAVerdictAndTheNextIdIsServed) {
    SharedState& g = G();
    // P55 has his own password, asked before every test; D44 tests later.
    employee(2, "G1-1003", "P55");
    EmployeeRecord withPassword = g.Employees[2];
    withPassword.Password = HashTypedPassword("Sesame");
    g.Employees.SetRecord(2, withPassword);
    employee(3, "G1-1004", "D44");
    g.EmployeeCount = 4;
    g.AskPasswordBeforeTest = -1;
    SetPassFormShower([](const std::string& prompt, const std::string& title) {
        return ShowPassFormWindow(prompt, title);
    });
    start();

    // B77 tests and passes.
    answer(Request(5, "B77"), 7);
    answer(Poll(6), 7);
    EXPECT_EQ(answer(Poll(7), 7), HostReplyFrame(0, 7));
    meterPty->send(kGood);
    ASSERT_TRUE(vtest::WaitUntil([this] { return bridge().TestState == tsTestResultsAvailable; }, 5000));
    EXPECT_EQ(answer(Poll(8), 10), HostReplyFrame(256 + 1 + 4 + 16 + 64, 8));

    // P55 is asked his password and cancels the prompt; C88 presents while
    // the prompt is up. P55 gets the time-out verdict, and C88 is served.
    EXPECT_EQ(answer(Request(9, "P55"), 7), HostReplyFrame(-1, 9));
    const std::string c88 = Request(11, "C88");
    bool c88Sent = false, cancelled = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cancelled || !qtwin::IsLoaded<PassForm>() || !qtwin::Instance<PassForm>().isVisible()) return;
        if (!c88Sent) {
            hostPty->send(c88);
            c88Sent = true;
        } else if (bridge().Host().Rs232MsgRecFrom5603.size() >= c88.size()) {
            cancelled = true;
            qtwin::Instance<PassForm>().PassCancelBut->click();
        }
    });
    watch.start();
    hostPty->send(Poll(10));
    const std::string replies = hostPty->read(10 + 7, 10000ms, Pump);
    watch.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(replies, HostReplyFrame(256, 10) + HostReplyFrame(-1, 11));
    EXPECT_EQ(replies.substr(0, 8), Bytes({0x42, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_TRUE(logged("Error - the test of employee P55 could not start because the employee's password was not "
                       "given, so the passage ends with the time-out status"));
    // B77's reading and judgement went when P55's test was started.
    EXPECT_EQ(G().ReadingEvaluated, 0);
    EXPECT_EQ(G().WristStatus, "");
    EXPECT_EQ(answer(Poll(12), 7), HostReplyFrame(-1, 12));
    EXPECT_EQ(bridge().TestState, tsWaitingForEmployeeToPressButton);
    EXPECT_EQ(answer(Poll(13), 7), HostReplyFrame(0, 13));
    EXPECT_EQ(log1().find("requesting new Employee test before old one is complete"), std::string::npos);
    meterPty->send(kGood);
    ASSERT_TRUE(vtest::WaitUntil([this] { return bridge().TestState == tsTestResultsAvailable; }, 5000));
    EXPECT_EQ(answer(Poll(14), 10), HostReplyFrame(256 + 1 + 4 + 16 + 64, 14));

    // The meter gone: D44's test cannot start; the time-out verdict at once.
    comm1.setPortOpen(false);
    meterPty.reset();
    answer(Request(15, "D44"), 7);
    EXPECT_EQ(answer(Poll(16), 10, 5000), HostReplyFrame(256, 16));
    EXPECT_TRUE(logged("Error - the test of employee D44 could not start because the meter port 3 is not open, so "
                       "the passage ends with the time-out status"));
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());
    EXPECT_EQ(answer(Request(17, "ZZ9"), 7), HostReplyFrame(-1, 17));  // the next ID is served
}

TEST_F(BridgeWindow, StopAndStartBeginClean) {
    G().AddUnknownIdMode = 0;
    employee(2, "G1-123", "123");
    G().EmployeeCount = 3;
    const std::string openDoor = E3M200OpenDoorMsg(kDoorCode);
    start();
    // Visitor 555 is acknowledged; half a frame follows before Stop.
    EXPECT_EQ(answer(Request(5, "555"), 7), HostReplyFrame(-1, 5));
    hostPty->send(Poll(6).substr(0, 3));
    ASSERT_TRUE(vtest::WaitUntil([this] { return bridge().Host().Rs232MsgRecFrom5603.size() == 3; }));
    bridge().ButStop->click();
    start();
    doorBytes(50);

    // Employee 123 presents: his own passage from the first frame on.
    EXPECT_EQ(answer(Request(7, "123"), 7), HostReplyFrame(-1, 7));
    EXPECT_EQ(answer(Poll(8), 7), HostReplyFrame(-1, 8));
    EXPECT_EQ(bridge().TestState, tsWaitingForEmployeeToPressButton);
    EXPECT_TRUE(qtwin::IsLoaded<RS232Form>());
    EXPECT_EQ(answer(Poll(9), 7), HostReplyFrame(0, 9));
    EXPECT_EQ(count(doorHeartbeats(2, openDoor), openDoor), 0);
    const std::string log = log1();
    EXPECT_EQ(log.find("requesting new Employee test before old one is complete"), std::string::npos);
    EXPECT_EQ(log.find("Employee ID not recognized"), std::string::npos);
    EXPECT_EQ(log.find("instead of an STX"), std::string::npos);
}

TEST_F(BridgeWindow, TheHeartbeatFieldTakesWholeMillisecondsOnly) {
    DravikForm& f = bridge();
    const std::string refused =
        "Error - the Heartbeat ms field must hold a whole number of milliseconds from 0 to 2147483647";
    for (const char* typed : {"abc", "70000000000", "2147483648", "-5", "1.5", "200ms", ""}) {
        SCOPED_TRACE(typed);
        h.questions.clear();
        f.TextHeartbeatRateMs->setText(QString::fromLatin1(typed));
        f.ButStartRespondingToExternalControl->click();
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_EQ(h.questions[0].text, refused);
        EXPECT_EQ(f.TextStatus->text().toStdString(), refused);
        EXPECT_FALSE(f.SComm1.portOpen());
        EXPECT_FALSE(f.SComm2.portOpen());
    }

    // 0 keeps its meaning, nothing is sent, and the window says so; a door
    // that cannot open is never reported open.
    G().AddUnknownIdMode = 0;
    f.TextHeartbeatRateMs->setText(QStringLiteral("0"));
    EXPECT_TRUE(f.LabelPollingOff->isVisibleTo(&f));
    start();
    EXPECT_TRUE(logged("E3M200 door polling is off: a heartbeat of 0 ms sends nothing, so no door can open"));
    EXPECT_EQ(G().ExternalHeartbeatRate, 0);
    answer(Request(5, "ZZ9"), 7);
    EXPECT_EQ(answer(Poll(6), 10), HostReplyFrame(256, 6));
    EXPECT_EQ(doorBytes(600), "");
    f.ButStop->click();

    // The longest period is taken whole.
    f.TextHeartbeatRateMs->setText(QStringLiteral(" 2147483647 "));
    EXPECT_FALSE(f.LabelPollingOff->isVisibleTo(&f));
    start();
    EXPECT_EQ(f.Timer1->interval(), 2147483647);
    EXPECT_EQ(G().ExternalHeartbeatRate, 2147483647);
    f.ButStop->click();

    // Mistyped while running: the polling goes on at the period in force,
    // and Stop saves everything but the field, which gets its value back.
    f.TextHeartbeatRateMs->setText(QStringLiteral("200"));
    start();
    f.TextHeartbeatRateMs->setText(QStringLiteral("abc"));
    EXPECT_GE(count(doorPty->read(40, 3000ms, Pump), E3M200StatusQueryMsg), 4);
    EXPECT_EQ(f.Timer1->interval(), 200);
    h.questions.clear();
    f.ButStop->click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, refused + "; \"abc\" was not saved.");
    EXPECT_EQ(G().ExternalHeartbeatRate, 200);
    EXPECT_EQ(f.TextHeartbeatRateMs->text().toStdString(), " 200");
    EXPECT_FALSE(f.SComm1.portOpen());
}

TEST_F(BridgeWindow, ABurstOfPollsKeepsTheCommLogSmall) {
    start();
    const std::size_t before = log1().size();
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += Poll(i & 0xFF);
    hostPty->send(burst);
    const std::string replies = hostPty->readQuiet(500ms, 20000ms, Pump);
    const std::string log = log1();
    EXPECT_LT(log.size() - before, 1000000u);
    EXPECT_EQ(replies.size(), 7u * 1000) << "every poll is answered";
    // Every queue dump shows its first 64 bytes and counts the rest.
    std::size_t longest = 0;
    for (const std::string& line : SplitLines(log.substr(before))) longest = std::max(longest, line.size());
    EXPECT_LT(longest, 400u);
    EXPECT_NE(log.find(" from 5603 queue of 0x 24 "), std::string::npos);
    EXPECT_NE(log.find(" more bytes\r\n"), std::string::npos);
}
