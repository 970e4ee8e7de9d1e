// The multi-station server: the station table dialog, the set-up and
// shutdown of the station ports, and the receiver, over real
// pseudo-terminals that play the stations' readers and meters.
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "mainwindow/dispform.h"
#include "stations/station_server.h"
#include "stations/station_table.h"
#include "stations/station_window.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "testing/result_code.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const std::string kGood = "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";
const std::string kWristHigh = "W=12.00M=HI, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";

void SetStation(int row, const std::string& reader, const std::string& meter, const std::string& status,
                const std::string& relay = "") {
    StationRecord& r = G().StationTable[row];
    r.Name = "Station " + std::to_string(row + 1);
    r.ReaderPort = reader;
    r.MeterPort = meter;
    r.Status = status;
    r.RelayCode = relay;
}

// --- the dialog's logic -----------------------------------------------------------------

class StationDialogLogic : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    StationDialog d;

    void SetUp() override {
        G().StationCount = 2;
        G().PortStatusInterval = 60;
        SetStation(0, "3", "4", "Active", "3105");
        SetStation(1, "5", "6", "Active");
    }
    void type(int row, int col, const std::string& text) {
        d.ConfigGrid_EnterCell(row, col);
        for (char c : text) d.ConfigGrid_KeyPress(static_cast<int16_t>(static_cast<unsigned char>(c)));
    }
};

TEST_F(StationDialogLogic, RelayCodeParts) {
    struct Case {
        const char* code;
        int door, relay, seconds;
    } cases[] = {{"3105", 3, 1, 5}, {"", 0, 0, 0}, {"0", 0, 0, 0}, {"99999", 99, 9, 99}, {"abc", 0, 0, 0},
                 {" 12230", 12, 2, 30}};
    for (const Case& c : cases) {
        RelayParts p = DecodeRelayCode(c.code);
        EXPECT_EQ(p.doorPort, c.door) << c.code;
        EXPECT_EQ(p.relay, c.relay) << c.code;
        EXPECT_EQ(p.seconds, c.seconds) << c.code;
    }
}

TEST_F(StationDialogLogic, OpeningShowsTheRowsInSignedForm) {
    d.Form_Load();
    ASSERT_EQ(d.cells.size(), 3u);
    EXPECT_EQ(d.cells[0][4], "Status (Active or Inactive)");
    EXPECT_EQ(d.cells[1][0], " 1");
    EXPECT_EQ(d.cells[2][0], " 2");
    EXPECT_EQ(d.cells[1][4], "Active");
    EXPECT_EQ(d.cells[1][5], "3");
    EXPECT_EQ(d.cells[1][6], "1");
    EXPECT_EQ(d.cells[1][7], "5");
    EXPECT_EQ(d.cells[2][5], "0");
    EXPECT_EQ(d.countText, " 2");
    EXPECT_EQ(d.intervalText, " 60");

    G().StationCount = 0;
    StationDialog empty;
    empty.Form_Load();
    EXPECT_EQ(empty.cells.size(), 2u);  // one empty station row
    EXPECT_EQ(empty.cells[1][1], "");
}

TEST_F(StationDialogLogic, CountOutsideTheTableIsIgnored) {
    d.Form_Load();
    for (const char* text : {"17", "-1", "99999"}) {
        d.NumberOfStationsText_Change(text);
        EXPECT_EQ(d.RowCount, 2) << text;
        EXPECT_EQ(d.cells.size(), 3u) << text;
    }
    d.NumberOfStationsText_Change("16");
    EXPECT_EQ(d.cells.size(), 17u);
    type(1, 1, "Edited");
    d.NumberOfStationsText_Change("16");
    EXPECT_EQ(d.cells[1][1], "Station 1");  // the same count refills the rows
    d.NumberOfStationsText_Change("");
    EXPECT_EQ(d.RowCount, 0);
    EXPECT_EQ(d.cells.size(), 17u);
}

TEST_F(StationDialogLogic, KeysReplaceThenAppend) {
    d.Form_Load();
    d.ConfigGrid_KeyPress('Q');  // no cell entered yet: the heading stays
    EXPECT_EQ(d.cells[0][0], "#");
    type(1, 1, "North");
    EXPECT_EQ(d.cells[1][1], "North");
    d.ConfigGrid_KeyPress(8);
    EXPECT_EQ(d.cells[1][1], "Nort");
    d.ConfigGrid_EnterCell(2, 1);
    d.ConfigGrid_KeyPress(8);  // a backspace first leaves the cell as it was
    EXPECT_EQ(d.cells[2][1], "Station 2");
    d.ConfigGrid_KeyPress('X');  // later keys add to the old text
    EXPECT_EQ(d.cells[2][1], "Station 2X");
}

TEST_F(StationDialogLogic, OkChecksEveryLine) {
    struct Case {
        const char* reader;
        const char* meter;
        const char* door;
        const char* message;  // nullptr: the line passes
    } cases[] = {
        {"0", "4", "0", "A meter or The comport values must be between 1-256 in line  2"},
        {"257", "4", "0", "A meter or The comport values must be between 1-256 in line  2"},
        {"256", "256", "0", "A meter or relay comport value must be between 1-256 in line  2"},
        {"5", "0", "0", "A meter or relay comport value must be between 1-256 in line  2"},
        {"256", "256", "7", nullptr},
        {"5", "0", "7", nullptr},
    };
    for (const Case& c : cases) {
        StationDialog dlg;
        dlg.Form_Load();
        dlg.cells[2][2] = c.reader;
        dlg.cells[2][3] = c.meter;
        dlg.cells[2][5] = c.door;
        h.questions.clear();
        const bool closed = dlg.OKbut_Click();
        EXPECT_EQ(closed, c.message == nullptr) << c.reader << "/" << c.meter << "/" << c.door;
        if (c.message) {
            ASSERT_EQ(h.questions.size(), 1u);
            EXPECT_EQ(h.questions[0].text, c.message);
        }
        SetStation(1, "5", "6", "Active");
    }
}

TEST_F(StationDialogLogic, OkStoresClampedRelayStatusAndInterval) {
    d.Form_Load();
    d.cells[1][5] = "150";
    d.cells[1][6] = "12";
    d.cells[1][7] = "150";
    d.cells[1][4] = "anything";
    d.cells[2][4] = "Not Active";
    d.intervalText = "100";
    h.answers.push_back(host::Answer::No);
    EXPECT_FALSE(d.OKbut_Click());  // No keeps the dialog open, with the values stored
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "There are some stations marked as inactive, do you still wish to leave?");
    EXPECT_EQ(G().StationTable[0].RelayCode, "99999");
    EXPECT_EQ(d.cells[1][5], "99");
    EXPECT_EQ(G().StationTable[0].Status, "ANYTHING");
    EXPECT_EQ(G().StationTable[1].Status, "NOT ACTIVE");
    EXPECT_EQ(G().PortStatusInterval, 65);

    for (auto [typed, stored] : {std::pair{"5", 5}, {"-3", -3}, {"2.5", 2}}) {
        d.intervalText = typed;
        h.answers.push_back(host::Answer::Yes);
        EXPECT_TRUE(d.OKbut_Click());
        EXPECT_EQ(G().PortStatusInterval, stored) << typed;
    }
}

TEST_F(StationDialogLogic, NoStationsLeadsToTheSingleStationMessage) {
    G().StationCount = 0;
    d.Form_Load();
    h.answers.push_back(host::Answer::Yes);
    EXPECT_TRUE(d.OKbut_Click());
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[0].text, "No stations are marked as active, do you still wish to leave?");
    EXPECT_EQ(h.questions[1].text.rfind("You have only selected one station so the the normal single station", 0), 0u);
    EXPECT_EQ(G().StationCount, 0);
}

// --- the dialog window ---------------------------------------------------------------------

class StationFormWindow : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    void TearDown() override {
        qtwin::Unload<StationForm>();
        QCoreApplication::processEvents();
    }
};

TEST_F(StationFormWindow, CountBoxAndOkStoreTheTable) {
    G().StationCount = 2;
    SetStation(0, "3", "4", "Active");
    SetStation(1, "5", "6", "Active");
    StationForm& f = qtwin::Instance<StationForm>();
    EXPECT_EQ(f.windowTitle().toStdString(), "Configure multiple reader window");
    EXPECT_EQ(f.ConfigGrid->rowCount(), 3);
    EXPECT_EQ(f.NumberOfStationsText->text().toStdString(), " 2");
    f.NumberOfStationsText->setText("3");
    EXPECT_EQ(f.ConfigGrid->rowCount(), 4);
    f.show();
    f.ConfigGrid->setFocus();
    f.ConfigGrid->setCurrentCell(3, 2);
    QTest::keyClicks(f.ConfigGrid, "7");
    f.ConfigGrid->setCurrentCell(3, 3);
    QTest::keyClicks(f.ConfigGrid, "9");
    QTest::keyClick(f.ConfigGrid, Qt::Key_Backspace);
    QTest::keyClicks(f.ConfigGrid, "8");
    f.ConfigGrid->setCurrentCell(3, 4);
    QTest::keyClicks(f.ConfigGrid, "A");
    EXPECT_EQ(f.ConfigGrid->item(3, 3)->text().toStdString(), "8");
    f.OKbut_Click();
    EXPECT_FALSE(qtwin::IsLoaded<StationForm>());
    EXPECT_EQ(G().StationCount, 3);
    EXPECT_EQ(G().StationTable[2].ReaderPort, "7");
    EXPECT_EQ(G().StationTable[2].Status, "A");
}

TEST_F(StationFormWindow, MissingHelpFileIsReported) {
    G().HelpMultipleStationsPath = (dir.path() / "HelpMultipleStations.TXT").string();
    ShowStationHelp();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text, " Error opening " + G().HelpMultipleStationsPath);
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
}

// --- ports ------------------------------------------------------------------------------------

class StationPorts : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    std::vector<std::unique_ptr<vtest::PtyPair>> ptys;
    std::unique_ptr<QTableWidget> grid = std::make_unique<QTableWidget>();
    std::unique_ptr<QTableWidget> logGrid = std::make_unique<QTableWidget>();
    std::vector<int> generalReadings, proxReadings, logRows;

    void SetUp() override {
        h.onDoEvents = [](int) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        };
        SharedState& g = G();
        g.BarCodeFlag = 4;
        g.SecondsToRetest = 10;
        g.PortStatusInterval = 0;
        g.SendSecondResultByte = -1;
        g.TestStationId = "A01";
        EmployeeRecord e;
        e.LastName = "Doe";
        e.FirstName = "Jane";
        e.FullName = "Doe, Jane";
        e.EmployeeId = "A-17";
        e.WristEnable = -1;
        e.FootEnable = -1;
        e.WristMin = e.WristMax = e.FootMin = e.FootMax = -1;
        g.Employees.EnsureSlots(4);
        g.Employees.SetRecord(0, e);
        g.EmployeeCount = 1;
        StationServer& s = Stations();
        s.screen = {};
        s.screen.StationStatusGrid = grid.get();
        s.screen.LogGrid = logGrid.get();
        s.handlers.HandleGeneralRS232ReadingMultiple = [this](int16_t st) { generalReadings.push_back(st); };
        s.handlers.HandleProxReadingMultiple = [this](int16_t st) { proxReadings.push_back(st); };
        s.handlers.AddResultToLogGrid = [this](int16_t st) { logRows.push_back(st); };
    }
    void TearDown() override {
        StationServer& s = Stations();
        for (int e = 0; e < StationElements; ++e) {
            s.ComTimer[e]->setEnabled(false);
            s.StationComPort[e]->setPortOpen(false);
            s.StationPortState[e] = 0;
        }
        s.handlers = {};
        s.screen = {};
        s.StationEmployee.fill(-1);
        QCoreApplication::processEvents();
    }
    vtest::PtyPair& pty(int port) {
        ptys.push_back(std::make_unique<vtest::PtyPair>(dir.path(), port));
        return *ptys.back();
    }
    static void pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    std::string cell(int row, int col) const {
        QTableWidgetItem* i = grid->item(row, col);
        return i ? i->text().toStdString() : std::string();
    }
    std::string logText() const {
        std::ifstream in(dir.file("LOG.TXT"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(StationPorts, ActiveStationsGetTheirPortsAndTheGridItsRows) {
    SharedState& g = G();
    g.StationCount = 3;
    g.bUse8DataBits = 0;
    SetStation(0, "11", "12", "active");
    SetStation(1, "13", "0", "Active", "14105");  // an exit station: the door port serves as meter element
    SetStation(2, "15", "16", "Inactive");
    for (int p : {11, 12, 13, 14, 15, 16}) pty(p);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(s.StationsReady);
    EXPECT_EQ(g.StationTable[0].Status, "ACTIVE");
    for (int e : {0, 1, 2, 3}) EXPECT_TRUE(s.StationComPort[e]->portOpen()) << e;
    for (int e : {4, 5}) EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
    EXPECT_EQ(s.StationComPort[1]->settings(), "9600,N,7,1");
    EXPECT_EQ(s.StationComPort[3]->settings(), "9600,N,8,1");  // a door port asks for 8 bits
    EXPECT_EQ(s.StationComPort[0]->settings(), "9600,N,8,1");
    EXPECT_TRUE(s.StationComPort[1]->DTREnable());
    EXPECT_FALSE(s.StationComPort[0]->DTREnable());
    EXPECT_EQ(s.StationPortIndex[11], 256);
    EXPECT_EQ(s.StationPortIndex[12], 1);
    EXPECT_EQ(s.StationPortIndex[14], 3);
    EXPECT_EQ(s.StationPortIndex[15], 4 + 256);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(cell(0, 3), "Action");
    EXPECT_EQ(cell(1, 0), " 1");
    EXPECT_EQ(cell(2, 1), "Station 2");
    EXPECT_EQ(cell(1, 2), "OK");
    EXPECT_EQ(cell(3, 2), "Inactive");
    EXPECT_EQ(logGrid->rowCount(), 2);
    EXPECT_EQ(logGrid->item(0, 8)->text().toStdString(), "R foot");

    g.BarCodeFlag = 3;  // Casi readers run faster
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_EQ(s.StationComPort[0]->settings(), "19200,n,8,1");

    s.CloseRemoteComStations();
    for (int e = 0; e < StationElements; ++e) EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
}

TEST_F(StationPorts, AStationWithoutMeterOrDoorPortStopsTheSetUp) {
    SharedState& g = G();
    g.StationCount = 3;
    g.PortStatusInterval = 60;
    qtwin::Timer watch;
    watch.setEnabled(false);
    Stations().screen.CheckClosedComportsTimer = &watch;
    SetStation(0, "21", "22", "A");
    SetStation(1, "23", "0", "A");
    SetStation(2, "25", "26", "A");
    for (int p : {21, 22, 23, 25, 26}) pty(p);
    StationServer& s = Stations();
    s.StationsReady = false;
    EXPECT_FALSE(s.SetUpMultipleStations());
    EXPECT_FALSE(s.StationsReady);
    EXPECT_FALSE(watch.enabled());
    ASSERT_FALSE(h.messages.empty());
    EXPECT_EQ(h.messages.back().text, "There is no meter nor relay comport defined for station 1");
    EXPECT_TRUE(s.StationComPort[0]->portOpen());
    EXPECT_TRUE(s.StationComPort[2]->portOpen());
    EXPECT_FALSE(s.StationComPort[4]->portOpen());
}

TEST_F(StationPorts, AMissingPortIsReportedAndTheOthersStillOpen) {
    SharedState& g = G();
    g.StationCount = 2;
    SetStation(0, "31", "32", "A");
    SetStation(1, "33", "34", "A");
    for (int p : {32, 33, 34}) pty(p);  // no device behind COM31
    StationServer& s = Stations();
    EXPECT_TRUE(s.SetUpMultipleStations());
    EXPECT_EQ(cell(1, 2), "ERR***");
    ASSERT_FALSE(h.messages.empty());
    EXPECT_NE(h.messages[0].text.find("Error trying to read Com port  31.  Please make sure the correct com port"),
              std::string::npos);
    EXPECT_TRUE(s.StationComPort[1]->portOpen());
    EXPECT_TRUE(s.StationComPort[3]->portOpen());
    EXPECT_EQ(cell(2, 2), "OK");
}

TEST_F(StationPorts, AMeterLineIsJudgedForItsOwnStationAndAnsweredOnItsMeter) {
    SharedState& g = G();
    g.StationCount = 2;
    SetStation(0, "41", "42", "A");
    SetStation(1, "43", "44", "A");
    pty(41);
    vtest::PtyPair& meter0 = pty(42);
    pty(43);
    vtest::PtyPair& meter1 = pty(44);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());

    s.StationEmployee[1] = 0;
    int16_t ms = 0;
    s.ReStartMeterTimer(1, ms);
    EXPECT_EQ(ms, 10000);
    EXPECT_EQ(s.StationPortState[3], StationAwaitingTest);

    meter1.startSending({kWristHigh.substr(0, 30), kWristHigh.substr(30)}, 50ms);
    const std::string reply = meter1.read(2, 3000ms, pump);
    meter1.waitSent();
    const MeterResultCode rc = ResultCodeFor("Whi", "Lok", "Rok");
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(reply[0]), rc.code);
    EXPECT_EQ(static_cast<uint8_t>(reply[1]), rc.flags);
    EXPECT_EQ(cell(2, 3), "Fail");
    EXPECT_EQ(cell(2, 6), kWristHigh);
    EXPECT_EQ(cell(1, 3), "");  // the other station saw nothing
    EXPECT_EQ(logRows, std::vector<int>{1});
    EXPECT_EQ(g.CurrentEmployeeIndex, 0);
    EXPECT_NE(logText().find("A011"), std::string::npos);
    EXPECT_TRUE(meter0.readQuiet(100ms, 300ms, pump).empty());

    // The failure pulse: DTR off for the result time, then the retest wait.
    EXPECT_TRUE(vtest::PollUntil([&] { return s.StationPortState[3] == StationAwaitingTest; }, 3000, pump));
    EXPECT_TRUE(s.StationComPort[3]->DTREnable());

    // An idle station drops a line without a word.
    meter0.send(kGood);
    EXPECT_TRUE(meter0.readQuiet(200ms, 500ms, pump).empty());
    EXPECT_EQ(cell(1, 3), "");
    EXPECT_TRUE(s.StationMeterText[0].empty());
}

TEST_F(StationPorts, APassAndALineThatStopsShort) {
    SharedState& g = G();
    g.StationCount = 2;
    SetStation(0, "51", "52", "A");
    SetStation(1, "53", "54", "A");
    vtest::PtyPair& meter0 = pty(52);
    for (int p : {51, 53, 54}) pty(p);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    s.StationEmployee[0] = 0;
    int16_t ms = 5000;
    s.ReStartMeterTimer(0, ms);
    EXPECT_EQ(ms, 5000);

    meter0.send(kGood.substr(0, 70));  // 70 characters are never complete
    EXPECT_TRUE(vtest::PollUntil([&] { return cell(1, 3) == "ComFail - button released too soon"; }, 3000, pump));
    EXPECT_EQ(s.StationPortState[1], StationAwaitingTest);
    EXPECT_EQ(logRows, std::vector<int>{0});
    EXPECT_TRUE(meter0.readQuiet(100ms, 300ms, pump).empty());

    meter0.send(kGood);
    const std::string reply = meter0.read(2, 3000ms, pump);
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(reply[0]), 255);
    EXPECT_EQ(cell(1, 3), "Pass");
    EXPECT_TRUE(vtest::PollUntil([&] { return s.StationPortState[1] == StationIdle; }, 3000, pump));
    EXPECT_EQ(s.StationEmployee[0], 0);
}

TEST_F(StationPorts, ReaderBurstsGoToTheStationIdentification) {
    SharedState& g = G();
    g.StationCount = 2;
    SetStation(0, "61", "62", "A");
    SetStation(1, "63", "64", "A");
    pty(61);
    pty(62);
    vtest::PtyPair& reader1 = pty(63);
    pty(64);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    reader1.send("12345\r\n");
    EXPECT_TRUE(vtest::PollUntil([&] { return !generalReadings.empty(); }, 3000, pump));
    EXPECT_EQ(generalReadings[0], 1);
    EXPECT_EQ(s.StationReaderText[1].substr(0, 1), "1");

    g.BarCodeFlag = 0;  // a keyboard reader type cannot serve a station
    reader1.send("9");
    EXPECT_TRUE(vtest::PollUntil([&] { return !h.messages.empty(); }, 3000, pump));
    EXPECT_NE(h.messages.back().text.find("Please make sure that an RS232 reader type"), std::string::npos);
}

TEST_F(StationPorts, SharedPortsTellBadgesFromMeterLines) {
    SharedState& g = G();
    g.StationCount = 2;
    g.SharedComPort = -1;
    SetStation(0, "0", "71", "A");
    SetStation(1, "0", "72", "A");
    pty(71);
    vtest::PtyPair& station1 = pty(72);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(s.StationComPort[0]->portOpen());
    EXPECT_TRUE(s.StationComPort[1]->portOpen());
    EXPECT_EQ(s.StationComPort[1]->settings(), "9600,N,8,1");

    station1.send("4711\r\n");
    EXPECT_TRUE(vtest::PollUntil([&] { return !generalReadings.empty(); }, 3000, pump));
    EXPECT_EQ(generalReadings[0], 1);

    s.StationEmployee[1] = 0;
    int16_t ms = 0;
    s.ReStartMeterTimer(1, ms);
    station1.send(kGood);
    const std::string reply = station1.read(2, 3000ms, pump);
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(reply[0]), 255);
    EXPECT_EQ(cell(2, 3), "Pass");
    g.SharedComPort = 0;
}

TEST_F(StationPorts, TimeUpAfterNoTestAndAfterAFailure) {
    SharedState& g = G();
    g.StationCount = 2;
    g.LogExitTime = -1;
    SetStation(0, "81", "82", "A");
    SetStation(1, "83", "84", "A");
    for (int p : {81, 82, 83, 84}) pty(p);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());

    struct Case {
        const char* action;    // the Action cell before the time runs out
        const char* expected;  // after
        int16_t closedFlag;
        bool exitRecord;
    } cases[] = {{"", "Time up - employee did not test", -1, true},
                 {"Fail", "Time up - employee failed test", 0, false}};
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file("LOG.TXT"));
        s.StationEmployee[1] = 0;
        s.SetStatusCell(1, 3, c.action);
        int16_t ms = 200;
        s.ReStartMeterTimer(1, ms);
        EXPECT_TRUE(vtest::PollUntil([&] { return s.StationPortState[3] == StationIdle; }, 3000, pump));
        EXPECT_EQ(cell(2, 3), c.expected);
        EXPECT_EQ(s.StationClosedFlag[1], c.closedFlag);
        EXPECT_EQ(s.StationEmployee[1], -1);
        EXPECT_EQ(logText().find("A011") != std::string::npos, c.exitRecord) << c.expected;
        EXPECT_FALSE(s.ComTimer[3]->running());
    }

    // A tick in a state that owns no timer says so and changes nothing.
    s.ComTimer_Timer(3);
    EXPECT_EQ(h.lastMessage(), "Problem getting meter RS232 reading");
    EXPECT_EQ(s.StationPortState[3], StationIdle);
}

TEST_F(StationPorts, NoEmployeeAtTheStationMeansNoRecord) {
    SharedState& g = G();
    g.StationCount = 2;
    StationServer& s = Stations();
    s.StationEmployee[0] = -1;
    s.StationMeterText[0] = kGood;
    EXPECT_FALSE(s.CheckReadingsMultiple(0));
    EXPECT_TRUE(logText().empty());
    s.StationEmployee[0] = 0;
    s.StationMeterText[0] = kGood.substr(0, 70);
    EXPECT_FALSE(s.CheckReadingsMultiple(0));  // a communications failure, recorded
    EXPECT_NE(logText().find("A010"), std::string::npos);
}

}  // namespace
