// The multi-station server's ports over real pseudo-terminals: the set-up
// and shutdown, the receiver and the station states, the result bytes and
// their DTR pulse, the door relay command, the ok-to-test text, the
// measurement grid and the port watch.
#include <poll.h>

#include <QAbstractItemModel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/qt/window_timer.h"
#include "station_fixture.h"
#include "stations/station_server.h"
#include "testing/result_code.h"

using namespace velmora;
using namespace std::chrono_literals;
using vtest::kGood;
using vtest::kWristHigh;
using vtest::SetStation;

namespace {

// Adds nothing to the shared fixture but a suite name. GoogleTest builds a fresh fixture object
// for each test, so stations, ports and log lines from one test do not carry over to the next.
class StationPorts : public vtest::StationFixture {};

// --- set-up and shutdown ------------------------------------------------------------------

TEST_F(StationPorts, ActiveStationsGetTheirPortsAndTheGridItsRows) {
    SharedState& g = G();
    g.StationCount = 3;
    g.bUse8DataBits = 0;
    SetStation(0, "11", "12", "active");
    SetStation(1, "13", "0", "Active", "14105");  // an exit station: the door port serves as meter element
    SetStation(2, "15", "16", "Inactive");
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the b and e of the next piece are hex digits.
    g.StationTable[0].Name = "Nord \xC3\x9C" "ber";  // names are UTF-8
    // Ports 15 and 16 get a device although their station is inactive, so the closed elements 4
    // and 5 below are down to the station's status and not to a missing device.
    for (int p : {11, 12, 13, 14, 15, 16}) pty(p);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(s.StationsReady);
    EXPECT_EQ(g.StationTable[0].Status, "ACTIVE");
    // Station n owns two elements, counted from 0: 2n for the reader and 2n+1 for the meter, or
    // for the door port when it has no meter. Elements 0 to 3 are thus the two active stations.
    for (int e : {0, 1, 2, 3}) EXPECT_TRUE(s.StationComPort[e]->portOpen()) << e;
    for (int e : {4, 5}) EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
    EXPECT_EQ(s.StationComPort[1]->settings(), "9600,N,7,1");
    EXPECT_EQ(s.StationComPort[3]->settings(), "9600,N,8,1");  // a door port asks for 8 bits
    EXPECT_TRUE(s.StationComPort[1]->DTREnable());
    EXPECT_FALSE(s.StationComPort[0]->DTREnable());
    // The index maps a port number to its element, with 256 added for readers. Without the
    // addition, reader element 0 would look the same as the 0 of a port that nobody has. The meter
    // on port 12 is plain element 1, and the reader of the third station is 4 + 256.
    EXPECT_EQ(s.StationPortIndex[11], 256);
    EXPECT_EQ(s.StationPortIndex[12], 1);
    EXPECT_EQ(s.StationPortIndex[14], 3);
    EXPECT_EQ(s.StationPortIndex[15], 4 + 256);
    // Row 0 holds the headings, so three stations make four rows and station n sits in row n + 1.
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(cell(0, 3), "Action");
    EXPECT_EQ(cell(1, 0), " 1");
    EXPECT_EQ(cell(1, 1), "Nord \xC3\x9C" "ber");
    EXPECT_EQ(cell(2, 1), "Station 2");
    EXPECT_EQ(cell(1, 2), "OK");
    EXPECT_EQ(cell(3, 2), "Inactive");
    EXPECT_EQ(logGrid->rowCount(), 2);
    EXPECT_EQ(logGrid->item(0, 8)->text().toStdString(), "R foot");

    // The reader line of the reader type, NUL bytes kept only for the RW-400.
    struct Reader {
        int16_t type;
        const char* settings;
        bool nullDiscard;
    } readers[] = {{3, "19200,n,8,1", true}, {5, "57600,n,8,1", false}, {4, "9600,n,8,1", true}};
    for (const Reader& r : readers) {
        g.BarCodeFlag = r.type;
        // The set-up runs again while the ports are still open from the run before, so a repeated
        // set-up has to bring in the new reader settings as well.
        ASSERT_TRUE(s.SetUpMultipleStations());
        EXPECT_EQ(s.StationComPort[0]->settings(), r.settings) << r.type;
        EXPECT_EQ(s.StationComPort[0]->nullDiscard(), r.nullDiscard) << r.type;
    }

    // Shutdown closes every station port; the far ends see the hang-up.
    for (int p : {0, 1, 2, 3}) ptys[p]->releaseSlave();
    s.CloseRemoteComStations();
    for (int e = 0; e < StationElements; ++e) EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
    // A pseudo-terminal's master sees a hang-up once the last open descriptor of its slave side is
    // gone. That is why the test gives up its own hold on the slave before the shutdown. The list
    // is in the order of creation, so entry 0 is port 11.
    for (int p : {0, 1, 2, 3}) EXPECT_TRUE(ptys[p]->waitHangUp(2s, pump)) << "COM" << 11 + p;
}

TEST_F(StationPorts, AStationWithoutMeterOrDoorPortStopsTheSetUp) {
    SharedState& g = G();
    g.StationCount = 3;
    g.PortStatusInterval = 60;
    qtwin::Timer watch;
    // Switched off beforehand, so that the later checks show whether the set-up itself armed the
    // watch.
    watch.setEnabled(false);
    Stations().screen.CheckClosedComportsTimer = &watch;
    SetStation(0, "21", "22", "A");
    SetStation(1, "23", "0", "A");
    SetStation(2, "25", "26", "A");
    for (int p : {21, 22, 23, 25, 26}) pty(p);
    StationServer& s = Stations();
    EXPECT_FALSE(s.SetUpMultipleStations());
    EXPECT_FALSE(s.StationsReady);
    EXPECT_FALSE(watch.enabled());
    ASSERT_FALSE(h.messages.empty());
    EXPECT_EQ(h.messages.back().text, "There is no meter nor relay comport defined for station 1");
    // The set-up goes station by station and stops at the faulty one. The first station is open
    // and so is the faulty station's reader, element 2, but element 4 of the third station is
    // never reached.
    EXPECT_TRUE(s.StationComPort[0]->portOpen());
    EXPECT_TRUE(s.StationComPort[2]->portOpen());
    EXPECT_FALSE(s.StationComPort[4]->portOpen());

    // Once it is set up, the watch is armed with the interval.
    SetStation(1, "23", "24", "A");
    pty(24);
    EXPECT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(watch.enabled());
    // The interval is given in seconds and the timer counts milliseconds: 60 becomes 60000.
    EXPECT_EQ(watch.interval(), 60000);
}

TEST_F(StationPorts, AMissingPortIsReportedAndTheOthersStillOpen) {
    SharedState& g = G();
    g.StationCount = 2;
    SetStation(0, "31", "32", "A");
    SetStation(1, "33", "34", "A");
    for (int p : {32, 33, 34}) pty(p);  // no device behind COM31
    StationServer& s = Stations();
    // A reader port that cannot be opened does not fail the set-up. The station is marked in its
    // status cell, its own meter on port 32 still opens, and the next station is served as usual.
    EXPECT_TRUE(s.SetUpMultipleStations());
    EXPECT_EQ(cell(1, 2), "ERR***");
    ASSERT_FALSE(h.messages.empty());
    EXPECT_NE(h.messages[0].text.find("Error trying to read Com port  31.  Please make sure the correct com port"),
              std::string::npos);
    EXPECT_TRUE(s.StationComPort[1]->portOpen());
    EXPECT_TRUE(s.StationComPort[3]->portOpen());
    EXPECT_EQ(cell(2, 2), "OK");
}

TEST_F(StationPorts, AStationWithNumbersOutOfRangeIsRefusedAndTheOthersServed) {
    SharedState& g = G();
    g.StationCount = 3;
    SetStation(0, "35", "36", "A");
    // Both refused stations have text that reads as a number but lies outside the usable range:
    // 70000 as a port, 1e300 as a relay code. Station 2 has a device on its reader port 37, so its
    // closed reader shows that one bad number refuses the whole station.
    SetStation(1, "37", "70000", "A");
    SetStation(2, "38", "0", "A", "1e300");
    for (int p : {35, 36, 37}) pty(p);
    StationServer& s = Stations();
    EXPECT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(s.StationComPort[0]->portOpen());
    EXPECT_TRUE(s.StationComPort[1]->portOpen());
    for (int e : {2, 3, 4, 5}) EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
    EXPECT_EQ(cell(2, 2), "**ERROR**");
    EXPECT_EQ(cell(3, 2), "**ERROR**");
    // Port 38 has no device here, so an attempt to open it would have added an error of its own.
    // Exactly two messages mean that the refusal comes before any port of the station is tried.
    ASSERT_EQ(h.messages.size(), 2u);
    // rfind with start position 0 can match at the very beginning only, so this tests for a prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(h.messages[0].text.rfind("Station 2 is not used: its meter port \"70000\"", 0), 0u);
    EXPECT_EQ(h.messages[1].text.rfind("Station 3 is not used: its relay code \"1e300\"", 0), 0u);
    EXPECT_EQ(s.StationPortIndex[37], 0) << "a refused station takes no port";
    EXPECT_TRUE(s.StationRefused[1]);
}

// --- receiver, evaluation and result bytes ----------------------------------------------------

TEST_F(StationPorts, AMeterLineIsJudgedForItsOwnStationAndAnsweredOnItsMeter) {
    SharedState& g = G();
    ASSERT_TRUE(twoStations(41));
    vtest::PtyPair& meter0 = port(42);
    vtest::PtyPair& meter1 = port(44);
    StationServer& s = Stations();

    s.StationEmployee[1] = 0;
    int32_t ms = 0;
    // The hold time is passed by reference. A 0 is replaced by the default and handed back, here
    // 10000 ms, while a value such as 5000 stays as it is. The call also puts the station's meter
    // element into the awaiting state, without which a meter line is dropped.
    s.ReStartMeterTimer(1, ms);
    EXPECT_EQ(ms, 10000);
    EXPECT_EQ(s.StationPortState[3], StationAwaitingTest);
    // Emptied here so that the positions looked up in the trace further down belong to this one
    // answer.
    s.StationComPort[3]->clearTrace();

    // The line comes in two pieces 50 ms apart. The station has to collect both before it judges,
    // since the first 30 characters alone are not a complete reading.
    meter1.startSending({kWristHigh.substr(0, 30), kWristHigh.substr(30)}, 50ms);
    const std::string reply = meter1.read(2, 3000ms, pump);
    meter1.waitSent();
    EXPECT_EQ(hex(reply), "FC 77");
    EXPECT_EQ(cell(2, 3), "Fail");
    EXPECT_EQ(cell(2, 6), kWristHigh);
    EXPECT_EQ(cell(1, 3), "");  // the other station saw nothing
    EXPECT_EQ(logCell(1, 2), " 2");
    EXPECT_EQ(logCell(1, 3), "Doe, Jane");
    EXPECT_EQ(logCell(1, 5), "FAIL ***");
    EXPECT_EQ(logCell(1, 6), "Whi 12.00 Megohms");
    EXPECT_EQ(logCell(1, 7), "Lok 05.00 Megohms");
    EXPECT_EQ(g.CurrentEmployeeIndex, 0);
    EXPECT_NE(logText().find("A011"), std::string::npos);
    EXPECT_TRUE(meter0.readQuiet(100ms, 300ms, pump).empty());

    // The failure pulse: DTR off for the result time, then the retest wait.
    EXPECT_TRUE(until([&] { return s.StationPortState[3] == StationAwaitingTest; }));
    EXPECT_TRUE(s.StationComPort[3]->DTREnable());
    EXPECT_EQ(s.StationResultTime[1], 163);
    const auto& trace = s.StationComPort[3]->trace();
    // Returns the position of the first matching entry at or after the given one, or the trace's
    // size if there is none. Starting each search at the previous hit enforces the order write,
    // DTR off, DTR on.
    auto at = [&](const std::string& text, std::size_t from) {
        for (std::size_t i = from; i < trace.size(); ++i)
            if (trace[i].text == text) return i;
        return trace.size();
    };
    const std::size_t write = at("write 2: FC 77", 0);
    const std::size_t off = at("DTR off", write);
    const std::size_t on = at("DTR on", off);
    // A search that starts at the trace's size finds nothing and returns the size again, so a miss
    // in any of the three ends up here. This one check therefore guards all the indexing below.
    ASSERT_LT(on, trace.size());
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(trace[off].at - trace[write].at).count(), 40);
    // The line has to stay off for at least the station's result time, 163 ms for this failure.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(trace[on].at - trace[off].at).count(), 163);

    // An idle station drops a line without a word.
    meter0.send(kGood);
    EXPECT_TRUE(meter0.readQuiet(200ms, 500ms, pump).empty());
    EXPECT_EQ(cell(1, 3), "");
    EXPECT_TRUE(s.StationMeterText[0].empty());
}

// Meters whose lines wait at the same moment all have their answers before
// the screen shows any of the readings; then both stations' rows and the
// measurement grid's rows come, in the order the stations were answered.
TEST_F(StationPorts, MetersWaitingAtOnceAreAnsweredBeforeTheGridChanges) {
    ASSERT_TRUE(twoStations(61));
    vtest::PtyPair& meter0 = port(62);
    vtest::PtyPair& meter1 = port(64);
    StationServer& s = Stations();
    for (int16_t st : {0, 1}) {
        s.StationEmployee[st] = st;
        int32_t ms = 0;
        s.ReStartMeterTimer(st, ms);
    }
    // Tells whether the meter's end has reply bytes that are not yet read. The zero timeout makes
    // poll return at once. Bytes already taken by read() no longer count, so the answer is
    // meaningful only before the test collects the reply.
    auto waiting = [](vtest::PtyPair& m) {
        pollfd pf{m.masterFd(), POLLIN, 0};
        return ::poll(&pf, 1, 0) > 0;
    };
    std::vector<std::string> seenAtChange;
    // Keeps a snapshot of both meters at the first change of either grid and ignores later
    // changes. Had the screen been updated after the first answer, the snapshot would show the
    // second meter still waiting.
    auto noteChange = [&] {
        if (seenAtChange.empty())
            seenAtChange.push_back(std::string(waiting(meter0) ? "meter 1 answered" : "meter 1 waiting") + ", " +
                                   (waiting(meter1) ? "meter 2 answered" : "meter 2 waiting"));
    };
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, noteChange);
    QObject::connect(logGrid->model(), &QAbstractItemModel::dataChanged, noteChange);
    // A new reading can fill cells or add a row to the measurement grid, so both signals are
    // watched there.
    QObject::connect(logGrid->model(), &QAbstractItemModel::rowsInserted, noteChange);

    // Both lines are sent before the test waits for anything, so the server finds them together
    // when it next gets to run.
    meter0.send(kGood);
    meter1.send(kWristHigh);
    EXPECT_EQ(hex(meter0.read(2, 3000ms, pump)), "FF 7E");
    EXPECT_EQ(hex(meter1.read(2, 3000ms, pump)), "FC 77");
    ASSERT_TRUE(until([&] { return cell(2, 3) == "Fail"; }));
    EXPECT_EQ(seenAtChange, std::vector<std::string>{"meter 1 answered, meter 2 answered"});
    EXPECT_EQ(cell(1, 3), "Pass");
    EXPECT_EQ(cell(1, 6), kGood);
    EXPECT_EQ(cell(2, 6), kWristHigh);
    EXPECT_EQ(logCell(1, 3), "Doe, Jane");
    EXPECT_EQ(logCell(2, 3), "Roe, Rick");
    EXPECT_EQ(logCell(2, 5), "FAIL ***");
}

TEST_F(StationPorts, APassAndALineThatStopsShort) {
    ASSERT_TRUE(twoStations(51));
    vtest::PtyPair& meter0 = port(52);
    StationServer& s = Stations();
    s.StationEmployee[0] = 0;
    int32_t ms = 5000;
    s.ReStartMeterTimer(0, ms);
    EXPECT_EQ(ms, 5000);

    meter0.send(kGood.substr(0, 70));  // 70 characters are never complete
    // The cut-off line is given up after a wait: the station records a communications failure,
    // sends the meter nothing and stays ready for another try.
    EXPECT_TRUE(until([&] { return cell(1, 3) == "ComFail - button released too soon"; }));
    EXPECT_EQ(s.StationPortState[1], StationAwaitingTest);
    EXPECT_EQ(logCell(1, 5), "ComFail");
    EXPECT_EQ(logCell(1, 8), "ComFail");
    EXPECT_TRUE(meter0.readQuiet(100ms, 300ms, pump).empty());

    // A whole line right after the failed one must give a clean pass. It would not if the 70
    // characters from before were still in the station's buffer and were joined to it.
    meter0.send(kGood);
    EXPECT_EQ(hex(meter0.read(2, 3000ms, pump)), "FF 7E");
    EXPECT_EQ(cell(1, 3), "Pass");
    EXPECT_EQ(logCell(2, 5), "Pass");
    // A pass ends in the idle state once the DTR pulse is over, unlike a failure, which returns to
    // awaiting a retest. The employee stays assigned to the station afterwards.
    EXPECT_TRUE(until([&] { return s.StationPortState[1] == StationIdle; }));
    EXPECT_EQ(s.StationEmployee[0], 0);
    EXPECT_EQ(s.StationResultTime[0], 41);
}

// A garbled line after a pass at another station: no answer at all (the
// statuses are still the other station's), a communications-failure record,
// and the employee may press again.
TEST_F(StationPorts, AGarbledLineGetsNoAnswerAndTheStationWaitsOn) {
    ASSERT_TRUE(twoStations(55));
    vtest::PtyPair& meter0 = port(56);
    vtest::PtyPair& meter1 = port(58);
    StationServer& s = Stations();
    for (int16_t st : {0, 1}) {
        s.StationEmployee[st] = st;
        int32_t ms = 0;
        s.ReStartMeterTimer(st, ms);
    }
    meter0.send(kGood);
    EXPECT_EQ(hex(meter0.read(2, 3000ms, pump)), "FF 7E");
    s.StationComPort[3]->clearTrace();
    const std::size_t before = logLines().size();

    // This makes 71 characters, one more than the 70 that never count as complete. The line is
    // therefore judged as a full but unreadable one and not as one that stopped short.
    meter1.send("W" + std::string(70, 'x'));
    EXPECT_TRUE(until([&] { return logLines().size() == before + 1; }));
    EXPECT_TRUE(meter1.readQuiet(300ms, 1000ms, pump).empty()) << "no code byte, no flag byte";
    for (const auto& t : s.StationComPort[3]->trace()) EXPECT_NE(t.text.rfind("DTR", 0), 0u) << "no DTR pulse";
    EXPECT_NE(logLines().back().find("ComFail"), std::string::npos);
    EXPECT_NE(logLines().back().find("Roe"), std::string::npos);
    EXPECT_EQ(s.StationPortState[3], StationAwaitingTest);
    // The hold time is still running after the garbled line, so a station where nobody presses
    // again will time out in the normal way.
    EXPECT_TRUE(s.ComTimer[3]->running());
    EXPECT_EQ(s.StationEmployee[1], 1);
    EXPECT_EQ(cell(2, 3), "ComFail - please test again");
    EXPECT_EQ(logCell(2, 5), "ComFail");

    // He presses again and passes.
    meter1.send(kGood);
    EXPECT_EQ(hex(meter1.read(2, 3000ms, pump)), "FF 7E");
    EXPECT_EQ(cell(2, 3), "Pass");
}

TEST_F(StationPorts, ResultBytesByTheFirstFailureAndTheFlagsOfAllThree) {
    SharedState& g = G();
    ASSERT_TRUE(twoStations(61));
    vtest::PtyPair& meter0 = port(62);
    StationServer& s = Stations();
    // One row per reading: the three statuses, the two reply bytes, the DTR off time in ms and the
    // state that follows. For failures the time grows by 55 ms with each further cleared bit in
    // the first byte: FE has one and gives 108, E0 has five and gives 108 + 4 * 55 = 328, C0 has
    // six and gives 383.
    struct Case {
        const char *wrist, *left, *right;
        const char* bytes;
        int dtrOff;
        StationState state;
    } cases[] = {
        {"Wlo", "Lok", "Rok", "FE 6F", 108, StationFailSent},
        {"Wok", "Lok", "Rok", "FF 7E", 41, StationPassSent},
        {"Whi", "Lok", "Rlo", "E0 73", 328, StationFailSent},  // the right foot wins; the flags are OR-ed
        {"W--", "Lok", "Rok", "FF 66", 41, StationPassSent},
        {"Wok", "Lhi", "Rhi", "C0 5D", 383, StationFailSent},
    };
    for (const Case& c : cases) {
        // The station's own test; whatever the shared values hold.
        CurrentTestBlock& own = s.StationTest[0].test;
        own.WristStatus = c.wrist;
        own.LeftFootStatus = c.left;
        own.RightFootStatus = c.right;
        // The shared statuses are filled with rubbish, so a reply built from them instead of the
        // station's own test block would come out wrong.
        g.WristStatus = g.LeftFootStatus = g.RightFootStatus = "???";
        s.SendResultsBackToMeterMultiple(0);
        EXPECT_EQ(hex(meter0.read(2, 2000ms, pump)), c.bytes) << c.wrist << c.left << c.right;
        EXPECT_EQ(s.StationResultTime[0], c.dtrOff);
        EXPECT_EQ(s.StationPortState[1], c.state);
        // Stops the result timer that the call started, so that it cannot change the state or DTR
        // while the next case runs.
        s.ComTimer[1]->setEnabled(false);
    }
    g.SendSecondResultByte = 0;
    s.SendResultsBackToMeterMultiple(0);
    // The statuses are still those of the last case, whose first byte is C0. Reading until the
    // line is quiet, and not just one byte, would reveal a second byte that was sent after all.
    EXPECT_EQ(hex(meter0.readQuiet(200ms, 1000ms, pump)), "C0");
}

TEST_F(StationPorts, TimeUpAfterNoTestAndAfterAFailure) {
    SharedState& g = G();
    g.LogExitTime = -1;
    ASSERT_TRUE(twoStations(81));
    StationServer& s = Stations();

    // The text in the Action cell decides which way the time-out goes. An empty cell means that
    // nobody tested, which sets the closed flag to -1 and writes an exit record; after a failure
    // neither happens.
    struct Case {
        const char* action;    // the Action cell before the time runs out
        const char* expected;  // after
        int16_t closedFlag;
        bool exitRecord;
    } cases[] = {{"", "Time up - employee did not test", -1, true},
                 {"Fail", "Time up - employee failed test", 0, false}};
    for (const Case& c : cases) {
        // Each case starts without a log file, otherwise the exit record of the first case would
        // be found again in the second.
        std::filesystem::remove(dir.file("LOG.TXT"));
        s.StationEmployee[1] = 0;
        // SetStatusCell takes the station counted from 0 and cell() the grid row, so station 1
        // here is row 2 in the check below.
        s.SetStatusCell(1, 3, c.action);
        int32_t ms = 200;
        s.ReStartMeterTimer(1, ms);
        EXPECT_TRUE(until([&] { return s.StationPortState[3] == StationIdle; }));
        EXPECT_EQ(cell(2, 3), c.expected);
        // The first case leaves -1 behind, so the 0 expected in the second shows that the flag is
        // cleared again for a new test.
        EXPECT_EQ(s.StationClosedFlag[1], c.closedFlag);
        EXPECT_EQ(s.StationEmployee[1], -1);
        EXPECT_EQ(logText().find("A011") != std::string::npos, c.exitRecord) << c.expected;
        EXPECT_FALSE(s.ComTimer[3]->running());
    }

    // A tick in a state that owns no timer says so and changes nothing.
    s.ComTimer_Timer(3);
    EXPECT_EQ(h.lastMessage(), "Problem getting meter RS232 reading");
    EXPECT_EQ(s.StationPortState[3], StationIdle);

    // Hold times beyond 32767 ms are timed in full.
    int32_t ms = 45000;
    s.ReStartMeterTimer(1, ms);
    EXPECT_EQ(s.ComTimer[3]->interval(), 45000);
    s.StopMeterTimer(1);
}

TEST_F(StationPorts, NoEmployeeAtTheStationMeansNoRecord) {
    SharedState& g = G();
    g.StationCount = 2;
    StationServer& s = Stations();
    s.StationEmployee[0] = -1;
    s.StationMeterText[0] = kGood;
    // False comes back both for an absent employee and for a communications failure. The log tells
    // them apart: it stays empty in the first case and gains a record in the second.
    EXPECT_FALSE(s.CheckReadingsMultiple(0));
    EXPECT_TRUE(logText().empty());
    s.StationEmployee[0] = 0;
    s.StationMeterText[0] = kGood.substr(0, 70);
    EXPECT_FALSE(s.CheckReadingsMultiple(0));  // a communications failure, recorded
    EXPECT_NE(logText().find("A010"), std::string::npos);
}

// --- door relay and ok-to-test text -------------------------------------------------------------

TEST_F(StationPorts, TheRelayCommandIsSevenBytesWithItsLimitsHandedBack) {
    SharedState& g = G();
    g.StationCount = 3;
    SetStation(0, "65", "0", "A", "66230");
    SetStation(1, "67", "0", "A", "66130");  // a second door on the same relay controller
    SetStation(2, "68", "69", "A", "70230");  // a meter port, so no element has its door port open
    for (int p : {65, 67, 68, 69, 70}) pty(p);
    vtest::PtyPair& relay = pty(66);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_FALSE(s.StationComPort[3]->portOpen()) << "the port is held by station 1";

    // Relay numbers are held to 1 to 8 and seconds to 1 to 59. The row with relay 12 and 0 seconds
    // goes out as relay 8 for 1 second, and 75 seconds become 59, which is the 3B in the sixth
    // byte.
    struct Case {
        int16_t relay, seconds;
        const char* bytes;
        int16_t relayAfter, secondsAfter;
    } cases[] = {{0, 75, "FE 32 32 00 00 3B 00", 1, 59},
                 {8, 5, "FE 32 39 00 00 05 07", 8, 5},
                 {2, 30, "FE 32 33 00 00 1E 01", 2, 30},
                 {12, 0, "FE 32 39 00 00 01 07", 8, 1}};
    for (const Case& c : cases) {
        // The call takes these by reference and writes the limited values back, so every case
        // needs fresh copies and the table stays as it was.
        int16_t port = 66, number = c.relay, seconds = c.seconds;
        s.StationComPort[1]->clearTrace();
        EXPECT_TRUE(s.ActivateRemoteRelay(0, port, number, seconds));
        EXPECT_EQ(hex(relay.read(7, 2000ms, pump)), c.bytes);
        EXPECT_EQ(number, c.relayAfter);
        EXPECT_EQ(seconds, c.secondsAfter);
        int writes = 0;
        // Adds 1 for each trace entry that begins with a one-byte write. Seven of them mean that
        // the command was not sent as a single block.
        for (const auto& t : s.StationComPort[1]->trace()) writes += t.text.rfind("write 1:", 0) == 0;
        EXPECT_EQ(writes, 7) << "each byte a write of its own";
    }

    // Station 2's door goes through the element that has the port open.
    int16_t port = 66, number = 1, seconds = 30;
    EXPECT_TRUE(s.ActivateRemoteRelay(1, port, number, seconds));
    EXPECT_EQ(hex(relay.read(7, 2000ms, pump)), "FE 32 32 00 00 1E 00");

    // A door port that nobody has open gets nothing, through no other element.
    h.messages.clear();
    for (auto& element : s.StationComPort) element->clearTrace();
    // Port 70 does have a device, so the refusal is due to no element holding the port open.
    // Station 3's second element is taken by its meter on port 69.
    port = 70;
    EXPECT_FALSE(s.ActivateRemoteRelay(2, port, number, seconds));
    EXPECT_TRUE(relay.readQuiet(200ms, 500ms, pump).empty());
    for (int e = 0; e < StationElements; ++e)
        for (const auto& t : s.StationComPort[e]->trace()) EXPECT_NE(t.text.rfind("write 1: FE", 0), 0u) << e;
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "The door relay com port 70 of station 3 is not open, so the door was not opened.");
}

TEST_F(StationPorts, TheOkToTestTextGoesToStationsAwaitingATestOnly) {
    SharedState& g = G();
    g.BlinkIfOkToTest = -1;  // the loader switches it off for this edition's meter
    ASSERT_TRUE(twoStations(71));
    vtest::PtyPair& meter0 = port(72);
    vtest::PtyPair& meter1 = port(74);
    StationServer& s = Stations();
    s.StationEmployee[0] = 0;
    int32_t ms = 0;
    s.ReStartMeterTimer(0, ms);

    qtwin::Timer blink;
    blink.setInterval(500);
    blink.OnTimer = [&s] { s.BlinkIfOkToTestTimer_Timer(); };
    const auto start = std::chrono::steady_clock::now();
    // Each text is 13 characters long, counting the space at its end, so this waits for three of
    // them.
    const std::string sent = meter0.read(3 * 13, 5000ms, pump);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(sent, "HARROWBY INC HARROWBY INC HARROWBY INC ");
    // Three texts span two full intervals of 500 ms, whatever the delay before the first one.
    EXPECT_GE(took, 1000ms) << "twice a second";
    EXPECT_TRUE(meter1.readQuiet(100ms, 300ms, pump).empty());

    g.BlinkIfOkToTest = 0;
    // Collects a text that may still be on its way. The wait after it is 700 ms, longer than one
    // 500 ms tick, so a text that was still being sent would turn up in it.
    meter0.readQuiet(50ms, 600ms, pump);
    EXPECT_TRUE(meter0.readQuiet(700ms, 1500ms, pump).empty());
}

// --- measurement grid ---------------------------------------------------------------------------

TEST_F(StationPorts, TheMeasurementGridKeepsTheNewestRowsItHasRoomFor) {
    SharedState& g = G();
    g.StationCount = 2;
    StationServer& s = Stations();
    logGrid->setRowCount(1);
    logGrid->setColumnCount(9);
    const int rowHeight = logGrid->rowHeight(0);
    logGrid->resize(900, 12 * rowHeight);  // room for 11 rows with the headings
    // Each row shows its own station's test.
    CurrentTestBlock& t = s.StationTest[1].test;
    t.ReplyFormatError = 0;
    t.Range100Meg = -1;
    t.WristStatus = "Wok";
    t.LeftFootStatus = "Lok";
    t.RightFootStatus = "Rok";
    t.WristResistance = 1.5f;
    t.LeftFootResistance = 99.99f;
    t.RightFootResistance = 7.25f;
    s.StationTest[0].test = t;
    // The shared values hold a failed and garbled test, so the Pass expected in the first row can
    // only come from the station's own block.
    g.ReplyFormatError = 1;
    g.WristStatus = "Whi";

    s.StationEmployee[0] = -1;
    s.AddResultToLogGrid(0);
    EXPECT_EQ(logGrid->rowCount(), 1) << "nobody at the station: no row";

    const int uni = addEmployee("\xC5\x81" "uczak", "\xC5\xBB" "aneta", "W\xC3\xB3-9", "1");
    s.StationEmployee[0] = uni;
    s.StationEmployee[1] = 0;
    s.AddResultToLogGrid(0);
    EXPECT_EQ(logGrid->rowCount(), 2) << "the first entry goes into row 1";
    EXPECT_EQ(logCell(1, 2), " 1");
    EXPECT_EQ(logCell(1, 3), "\xC5\x81" "uczak, \xC5\xBB" "aneta") << "read back as it was written";
    EXPECT_EQ(logCell(1, 4), "W\xC3\xB3-9");
    EXPECT_EQ(logCell(1, 5), "Pass");
    // With the 100-megohm range on, values have two digits before and two after the point, so 1.5
    // reads 01.50. With the range off the form is 000.5 for 0.5.
    EXPECT_EQ(logCell(1, 6), "Wok 01.50 Megohms");
    EXPECT_EQ(logCell(1, 7), "Lok") << "99.99 is past the 100-megohm format";
    // The date and time depend on the moment of the run, so their shape is checked and not their
    // value.
    EXPECT_EQ(logCell(1, 0).size(), 10u);
    EXPECT_EQ(logCell(1, 0)[2], '-');
    EXPECT_EQ(logCell(1, 1).size(), 8u);

    t.Range100Meg = 0;
    t.LeftFootStatus = "Llo";
    t.LeftFootResistance = 0.5f;
    // Nine more entries after the first fill rows 1 to 10. With the heading row that makes 11,
    // exactly the limit for this grid height.
    for (int i = 2; i <= 10; ++i) s.AddResultToLogGrid(1);
    EXPECT_EQ(logGrid->rowCount(), 11);
    EXPECT_EQ(logCell(10, 7), "Llo 000.5 Megohms");
    EXPECT_EQ(logCell(10, 5), "FAIL ***");
    EXPECT_EQ(g.LogGridRowLimit, 11);

    // The 11th entry moves the others up: the oldest is gone.
    t.ReplyFormatError = 1;
    s.AddResultToLogGrid(1);
    EXPECT_EQ(logGrid->rowCount(), 11);
    // Row 1 held the only entry of station 1. Now that it shows station 2, the rows have moved up
    // by one and the newest entry is at the bottom.
    EXPECT_EQ(logCell(1, 2), " 2");
    EXPECT_EQ(logCell(10, 5), "ComFail");

    // An exit reads as an exit whatever the last line at any station was.
    s.StationClosedFlag[1] = -1;
    s.AddResultToLogGrid(1);
    for (int c : {5, 6, 7, 8}) EXPECT_EQ(logCell(10, c), "Exit") << c;

    // A tiny grid still keeps 5 rows, a huge one 100.
    logGrid->resize(900, rowHeight);
    // The limit is worked out anew from the grid's height with each added row, so resizing takes
    // effect at the next entry. Room for a single row is raised to 5, and room for 500 is cut to
    // 100.
    s.AddResultToLogGrid(1);
    EXPECT_EQ(g.LogGridRowLimit, 5);
    logGrid->resize(900, 500 * rowHeight);
    s.AddResultToLogGrid(1);
    EXPECT_EQ(g.LogGridRowLimit, 100);
}

// --- port watch ---------------------------------------------------------------------------------------

TEST_F(StationPorts, TheWatchReopensAPortWhoseDeviceCameBack) {
    SharedState& g = G();
    g.StationCount = 3;
    g.PortStatusInterval = 10;
    SetStation(0, "75", "76", "A");
    SetStation(1, "77", "78", "A");
    SetStation(2, "79", "80", "Inactive");
    for (int p : {75, 77, 78}) pty(p);
    // Owned by the test itself, so that it can be destroyed halfway through and a new device put
    // behind the same port number.
    auto meter = std::make_unique<vtest::PtyPair>(dir.path(), 76);
    StationServer& s = Stations();
    ASSERT_TRUE(s.SetUpMultipleStations());
    ASSERT_TRUE(s.StationComPort[1]->portOpen());

    // The meter goes away: the port closes.
    meter->closeMaster();
    meter.reset();
    // The port closes by itself when the far end hangs up. The watch has not been called yet; its
    // part is to report the loss and reopen the port.
    EXPECT_TRUE(until([&] { return !s.StationComPort[1]->portOpen(); }));

    // While it is away the watch says so, for one tick, and marks the station.
    s.StationEmployee[2] = 0;
    // Leftovers are planted at the inactive third station, an employee and a running wait. The
    // watch has to clear them while the station's status cell keeps its text.
    s.StationPortState[5] = StationAwaitingTest;
    s.StationReaderText[1] = "12";
    h.messages.clear();
    s.CheckClosedComportsTimer_Timer();
    EXPECT_EQ(cell(1, 2), "**ERROR**");
    ASSERT_FALSE(h.messages.empty());
    EXPECT_NE(h.messages[0].text.find("Error trying to reopen Com port  76.  Please make sure the correct com port is "
                                      "selected in the setup menu."),
              std::string::npos);
    EXPECT_EQ(cell(2, 2), "OK");
    EXPECT_EQ(cell(3, 2), "Inactive");
    EXPECT_EQ(s.StationPortState[5], StationIdle);
    EXPECT_EQ(s.StationEmployee[2], -1);
    EXPECT_TRUE(s.StationReaderText[1].empty()) << "the buffers are emptied";

    // It comes back: the next run reopens it with DTR off, then on.
    vtest::PtyPair& back = pty(76);
    s.StationComPort[1]->clearTrace();
    s.CheckClosedComportsTimer_Timer();
    EXPECT_TRUE(s.StationComPort[1]->portOpen());
    EXPECT_EQ(cell(1, 2), "OK");
    std::vector<std::string> lines;
    for (const auto& t : s.StationComPort[1]->trace())
        if (t.text.rfind("DTR", 0) == 0) lines.push_back(t.text);
    ASSERT_GE(lines.size(), 2u);
    // Only the last two DTR entries are compared, as others may come before them. The size check
    // above keeps end() - 2 inside the vector.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"DTR off", "DTR on"}));
    // A reopened port has to get the meter's line settings back, otherwise its replies could not
    // be read.
    EXPECT_EQ(s.StationComPort[1]->settings(), "9600,N,7,1");

    // The reopened meter works.
    s.StationEmployee[0] = 0;
    int32_t ms = 0;
    s.ReStartMeterTimer(0, ms);
    back.send(kGood);
    EXPECT_EQ(hex(back.read(2, 3000ms, pump)), "FF 7E");

    // One station, or no interval: the watch does nothing.
    for (auto [count, interval] : {std::pair{1, 10}, std::pair{3, 0}}) {
        g.StationCount = count;
        g.PortStatusInterval = interval;
        s.SetStatusCell(2, 2, "unchanged");
        s.CheckClosedComportsTimer_Timer();
        EXPECT_EQ(cell(3, 2), "unchanged");
    }
}

}  // namespace
