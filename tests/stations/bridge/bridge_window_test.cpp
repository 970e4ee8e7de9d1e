// The bridge window end to end over pseudo-terminals: the door heartbeat and
// its replies, the host controller's passages with a real test on the meter,
// the buttons with their password and questions, and the comm log.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_fixture.h"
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
    EXPECT_EQ(f.TextRemoteDbRetestQuery->text().toStdString(),
              "SELECT TOP 1 * FROM ESD_RESULTS WHERE ?ID ORDER BY DATE_TIME DESC");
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

    // Without a code an open-door request sends the query and says why.
    setDoorCode("");
    EXPECT_FALSE(std::filesystem::exists(dir.file(DoorCodeFileName)));
    start();
    bridge().Door().OpenDoorPending = true;
    const std::string sent = doorHeartbeats(3, E3M200OpenDoorMsg("1234567890"));
    EXPECT_EQ(count(sent, E3M200OpenDoorMsg("1234567890")), 0);
    EXPECT_TRUE(logged("Error - no door code is set for the E3M200"));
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
