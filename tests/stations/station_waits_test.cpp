// Two actors at once at the multi-station server: stations whose answers
// meet while one of them waits (for a log another program holds, for the
// certification window), stations put to rest by a new set-up while others
// keep their waiting employees, and two exit doors on one relay controller.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "mainwindow/errmsgfrm.h"
#include "station_fixture.h"
#include "stations/station_server.h"
#include "stations/station_window.h"

using namespace velmora;
using namespace std::chrono_literals;
using vtest::kGood;
using vtest::kWristHigh;
using vtest::SetStation;

namespace {

// Another program on the log: it holds LOG.TXT locked for `holdMs` at a
// time with `gapMs` between, appending one line of its own while it holds
// the lock when `appends` is set. Runs until it is destroyed.
class OtherLogUser {
public:
    OtherLogUser(const std::filesystem::path& log, int holdMs, int gapMs, bool appends) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(stop_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop_[1]);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0) ::_exit(3);
            bool first = true;
            for (int n = 1;; ++n) {
                if (::flock(fd, LOCK_EX) != 0) ::_exit(4);
                if (appends) {
                    const std::string line = "Other, Program, 9-" + std::to_string(n) + ", line\r\n";
                    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(5);
                }
                if (first && ::write(ready[1], "x", 1) != 1) ::_exit(6);
                first = false;
                pollfd p{stop_[0], POLLIN, 0};
                const bool stop = ::poll(&p, 1, holdMs) > 0;
                ::flock(fd, LOCK_UN);
                if (stop || ::poll(&p, 1, gapMs) > 0) ::_exit(0);
            }
        }
        ::close(ready[1]);
        ::close(stop_[0]);
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the other program holds the log";
        ::close(ready[0]);
    }
    ~OtherLogUser() {
        if (pid_ <= 0) return;
        EXPECT_EQ(::write(stop_[1], "x", 1), 1);
        ::close(stop_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    OtherLogUser(const OtherLogUser&) = delete;
    OtherLogUser& operator=(const OtherLogUser&) = delete;

private:
    pid_t pid_ = -1;
    int stop_[2]{-1, -1};
};

// A reading line, what the station's meter must get back, and how the log
// and the grid show it.
struct Reading {
    std::string line;
    const char* bytes;
    const char* statuses;  // as the record holds them
    const char* wrist;     // the measurement grid's wrist cell
    bool pass;
};
const Reading kReadings[] = {
    {kGood, "FF 7E", "Wok, Lok, Rok", "Wok 01.23 Megohms", true},
    {kWristHigh, "FC 77", "Whi, Lok, Rok", "Whi 12.00 Megohms", false},
    {"W=01.23M=OK, L=99.99M=HI, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M", "F0 5F", "Wok, Lhi, Rok",
     "Wok 01.23 Megohms", false},
    {"W=01.23M=OK, L=05.00M=OK, R=00.50M=LO  00.75M<W<10.00   00.75M<F<99.98M", "E0 7B", "Wok, Lok, Rlo",
     "Wok 01.23 Megohms", false},
    {"W=00.50M=LO, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M", "FE 6F", "Wlo, Lok, Rok",
     "Wlo 00.50 Megohms", false},
};

class StationWaits : public vtest::StationFixture {
protected:
    StationServer& s = Stations();

    void SetUp() override {
        StationFixture::SetUp();
        // A wait lets the events run for as long as it waits.
        h.onDoEvents = [](int ms) { idle(ms); };
    }
    void TearDown() override {
        SetCaptionedMessageHandler(nullptr);
        if (qtwin::IsLoaded<ErrMsgFrm>()) qtwin::Unload<ErrMsgFrm>();
        StationFixture::TearDown();
    }
    // `count` active test stations: station s reads on COM 100 + 2s and
    // tests on COM 101 + 2s; employee s + 2 ("Emp s") carries badge 5000 + s.
    void testStations(int count) {
        G().StationCount = count;
        for (int st = 0; st < count; ++st) {
            SetStation(st, std::to_string(100 + 2 * st), std::to_string(101 + 2 * st), "A");
            port(100 + 2 * st);
            port(101 + 2 * st);
            addEmployee("Emp" + std::to_string(st), "Sam", "G-" + std::to_string(st), std::to_string(5000 + st));
        }
        ASSERT_TRUE(s.SetUpMultipleStations());
    }
    vtest::PtyPair& reader(int st) { return port(100 + 2 * st); }
    vtest::PtyPair& meter(int st) { return port(101 + 2 * st); }
    void badge(int st, const std::string& number) { reader(st).send(number + "\r\n"); }
    bool waiting(int st) { return until([&] { return cell(st + 1, 3) == "Found name - waiting for test"; }, 5000); }
    // Every station idle or awaiting a test: no result pulse under way.
    bool settled(int count) {
        return until([&] {
            for (int st = 0; st < count; ++st) {
                const int32_t state = s.StationPortState[StationServer::StationElement(st)];
                if (state != StationIdle && state != StationAwaitingTest) return false;
            }
            return true;
        });
    }
    std::vector<std::string> ourRecords() {
        std::vector<std::string> out;
        for (const std::string& l : logLines())
            if (l.rfind("Other, Program", 0) != 0) out.push_back(l);
        return out;
    }
};

// --- answers that meet while the log is busy --------------------------------------------------------

// Sixteen stations send their own mix of passing and failing lines at the
// same moment, over several rounds, while another program holds LOG.TXT a
// second at a time (or, with the log's lock on, appends to it itself).
// Every station gets exactly the bytes of its own line, every grid row
// shows its own station, and every record is in the log once.
TEST_F(StationWaits, SixteenStationsAnswerTheirOwnLinesWhileAnotherProgramHoldsTheLog) {
    constexpr int kStations = 16, kRounds = 3;
    testStations(kStations);
    const int rowHeight = logGrid->rowHeight(0);
    logGrid->resize(1200, 40 * rowHeight);
    struct Mode {
        const char* name;
        int16_t lockLogFile;
        int holdMs, gapMs;
        bool appends;
    } modes[] = {{"another program holds the log a second at a time", 0, 1000, 400, false},
                 {"the log's lock on and another program appending", -1, 250, 60, true}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        dir.write("LOG.TXT", "");
        G().LockLogFile = mode.lockLogFile;
        std::multiset<std::string> expected;
        const int waitsBefore = h.doEventsCalls;
        {
            OtherLogUser other(dir.file("LOG.TXT"), mode.holdMs, mode.gapMs, mode.appends);
            for (int round = 0; round < kRounds; ++round) {
                ASSERT_TRUE(settled(kStations));
                for (int st = 0; st < kStations; ++st) badge(st, std::to_string(5000 + st));
                for (int st = 0; st < kStations; ++st) ASSERT_TRUE(waiting(st)) << "station " << st + 1;
                for (int st = 0; st < kStations; ++st) meter(st).send(kReadings[(st + round) % 5].line);
                for (int st = 0; st < kStations; ++st) {
                    const Reading& r = kReadings[(st + round) % 5];
                    EXPECT_EQ(hex(meter(st).read(2, 15000ms, pump)), r.bytes)
                        << "station " << st + 1 << " round " << round;
                    expected.insert("Emp" + std::to_string(st) + "/" + r.statuses + "/A01" + std::to_string(st));
                }
                for (int st = 0; st < kStations; ++st) {
                    const Reading& r = kReadings[(st + round) % 5];
                    EXPECT_TRUE(meter(st).readQuiet(20ms, 200ms, pump).empty()) << "station " << st + 1;
                    EXPECT_EQ(cell(st + 1, 3), r.pass ? "Pass" : "Fail") << "station " << st + 1;
                    EXPECT_EQ(cell(st + 1, 5), "Emp" + std::to_string(st) + ", Sam") << "station " << st + 1;
                }
                // The round's sixteen grid rows: each shows its own station.
                std::set<int> seen;
                for (int row = logGrid->rowCount() - kStations; row < logGrid->rowCount(); ++row) {
                    const int st = std::stoi(logCell(row, 2)) - 1;
                    seen.insert(st);
                    const Reading& r = kReadings[(st + round) % 5];
                    EXPECT_EQ(logCell(row, 3), "Emp" + std::to_string(st) + ", Sam") << "row " << row;
                    EXPECT_EQ(logCell(row, 5), r.pass ? "Pass" : "FAIL ***") << "row " << row;
                    EXPECT_EQ(logCell(row, 6), r.wrist) << "row " << row;
                }
                EXPECT_EQ(seen.size(), static_cast<std::size_t>(kStations));
            }
            ASSERT_TRUE(settled(kStations));
        }
        EXPECT_GT(h.doEventsCalls, waitsBefore + kRounds) << "the records waited for the log";
        EXPECT_FALSE(std::filesystem::exists(dir.file(LogPendingFileName)) &&
                     !dir.read(LogPendingFileName).empty())
            << "every record reached the log in time";
        std::multiset<std::string> logged;
        for (const std::string& l : ourRecords()) {
            // "EmpN, Sam ..., G-N ..., date, time, W.., L.., R.., w, l, r, A01N, gmt"
            const std::size_t comma = l.find(',');
            const std::size_t statuses = l.find(", W") + 2;
            const std::size_t station = l.find(", A01") + 2;
            ASSERT_NE(comma, std::string::npos) << l;
            logged.insert(l.substr(0, comma) + "/" + l.substr(statuses, 13) + "/" +
                          l.substr(station, l.find(',', station) - station));
        }
        EXPECT_EQ(logged, expected);
        if (mode.appends) {
            for (const std::string& l : logLines()) {
                if (l.rfind("Other", 0) == 0) {
                    EXPECT_TRUE(l.ends_with(", line\r")) << l;
                }
            }
        }
        for (const auto& m : h.messages) EXPECT_EQ(m.text.find("Log file"), std::string::npos) << m.text;
    }
}

// --- the employee of a station is the one who badged there -----------------------------------------

// Soon's certification expires within the warning days: his warning shows
// for five seconds on the server's screen. Marsh badges at the second station
// meanwhile. The test (or, at exit stations, the exit record and the door)
// of each goes to the one who badged there.
TEST_F(StationWaits, AnotherStationsBadgeDuringTheCertificationWarningKeepsEachEmployeeAtHisStation) {
    SharedState& g = G();
    g.CertWarningDays = 30;
    g.CertWarningIntervalDays = 0;  // a warning at every badge, no names file to save
    SetCaptionedMessageHandler(ShowCaptionedMessageWindow);
    const int soon = addEmployee("Soon", "Sam", "S-1", "1111");
    const int marsh = addEmployee("Marsh", "Mo", "M-2", "2222");
    g.Employees.Modify(soon, [](EmployeeRecord& r) { r.CertExpiration = TodayValue() + 10; });
    g.Employees.Modify(marsh, [](EmployeeRecord& r) { r.CertExpiration = TodayValue() + 400; });
    struct Case {
        const char* name;
        bool exitStations;
    } cases[] = {{"test stations", false}, {"exit stations", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("LOG.TXT", "");
        g.StationCount = 2;
        if (c.exitStations) {
            SetStation(0, "71", "0", "A", "72105");  // door port 72, relay 1, 5 seconds
            SetStation(1, "73", "0", "A", "74205");  // door port 74, relay 2
        } else {
            SetStation(0, "71", "72", "A");
            SetStation(1, "73", "74", "A");
        }
        for (int p : {71, 72, 73, 74}) port(p);
        ASSERT_TRUE(s.SetUpMultipleStations());

        // While Soon's warning is up, Marsh badges; the warning goes once his
        // station has him.
        bool marshSent = false, warned = false;
        QTimer during;
        during.setInterval(20);
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (!G().MessageWindowOpen) return;
            warned = warned || MessageWindow().windowTitle() == "Certificate Will Expire Soon!";
            if (!marshSent) {
                port(73).send("2222\r\n");
                marshSent = true;
            } else if (s.StationEmployee[1] == marsh) {
                qtwin::Unload<ErrMsgFrm>();
            }
        });
        during.start();
        port(71).send("1111\r\n");
        ASSERT_TRUE(until([&] { return marshSent && !G().MessageWindowOpen && s.StationEmployee[0] >= 0; }, 8000));
        during.stop();
        EXPECT_TRUE(warned);
        EXPECT_EQ(s.StationEmployee[0], soon);
        EXPECT_EQ(s.StationEmployee[1], marsh);
        EXPECT_EQ(cell(1, 5), "Soon, Sam");
        EXPECT_EQ(cell(2, 5), "Marsh, Mo");

        if (c.exitStations) {
            // Each door is opened by its own station's relay, once.
            EXPECT_EQ(hex(port(72).read(7, 3000ms, pump)), "FE 32 32 00 00 05 00");
            EXPECT_EQ(hex(port(74).read(7, 3000ms, pump)), "FE 32 33 00 00 05 01");
        } else {
            EXPECT_TRUE(waiting(0));
            port(72).send(kWristHigh);
            EXPECT_EQ(hex(port(72).read(2, 3000ms, pump)), "FC 77");
            port(74).send(kGood);
            EXPECT_EQ(hex(port(74).read(2, 3000ms, pump)), "FF 7E");
        }
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 2u);
        std::map<std::string, std::string> byStation;
        for (const std::string& l : lines) byStation[l.substr(l.find(", A01") + 2, 4)] = l;
        EXPECT_EQ(byStation["A010"].rfind("Soon, Sam", 0), 0u) << byStation["A010"];
        EXPECT_EQ(byStation["A011"].rfind("Marsh, Mo", 0), 0u) << byStation["A011"];
        const char* soonResult = c.exitStations ? "Out" : "Whi";
        const char* marshResult = c.exitStations ? "Out" : "Wok";
        EXPECT_NE(byStation["A010"].find(soonResult), std::string::npos) << byStation["A010"];
        EXPECT_NE(byStation["A011"].find(marshResult), std::string::npos) << byStation["A011"];
        if (!c.exitStations) {
            ASSERT_TRUE(settled(2));
        }
    }
}

// --- stations put to rest, stations kept -------------------------------------------------------------

// A station set Inactive, one beyond a lower count, every station of the
// normal layout when the readers move onto the meter ports, and all of them
// when the program goes back to a single station: their ports close (the far
// end sees it), nothing is answered or logged for them, and a station whose
// settings did not change keeps its waiting employee through each set-up.
TEST_F(StationWaits, RetiredStationsCloseTheirPortsAndUnchangedOnesKeepTheirEmployee) {
    testStations(3);
    const int32_t first = s.StationEmployee[0];
    for (int st = 0; st < 3; ++st) badge(st, std::to_string(5000 + st));
    for (int st = 0; st < 3; ++st) ASSERT_TRUE(waiting(st));
    const int32_t emp0 = s.StationEmployee[0];
    ASSERT_NE(emp0, first);
    auto opens = [&](int e) {
        int n = 0;
        for (const auto& t : s.StationComPort[e]->trace()) n += t.text.rfind("open", 0) == 0;
        return n;
    };
    const int opensBefore = opens(0) + opens(1);
    auto keptWaiting = [&](int st, int32_t employee) {
        EXPECT_EQ(s.StationEmployee[st], employee) << "station " << st + 1;
        EXPECT_EQ(s.StationPortState[StationServer::StationElement(st)], StationAwaitingTest);
        EXPECT_TRUE(s.ComTimer[StationServer::StationElement(st)]->running());
        EXPECT_EQ(cell(st + 1, 3), "Found name - waiting for test");
    };
    auto closes = [&](int st) {
        for (vtest::PtyPair* p : {&reader(st), &meter(st)}) {
            p->releaseSlave();
            EXPECT_TRUE(p->waitHangUp(2s, pump)) << "station " << st + 1;
        }
    };

    // Station 2 made inactive: closed; the others run on, not even reopened.
    const std::size_t logged = logLines().size();
    G().StationTable[1].Status = "Inactive";
    ASSERT_TRUE(s.SetUpMultipleStations());
    closes(1);
    EXPECT_EQ(cell(2, 2), "Inactive");
    EXPECT_EQ(cell(2, 3), "");
    keptWaiting(0, emp0);
    keptWaiting(2, s.StationEmployee[2]);
    EXPECT_EQ(opens(0) + opens(1), opensBefore);

    // The count down to 2: station 3 closed as well.
    G().StationCount = 2;
    ASSERT_TRUE(s.SetUpMultipleStations());
    closes(2);
    EXPECT_EQ(grid->rowCount(), 3);
    keptWaiting(0, emp0);

    // Nothing changed (the dialog's Cancel): nothing happens, not even to
    // the results shown so far.
    ASSERT_TRUE(s.SetUpMultipleStations());
    keptWaiting(0, emp0);
    EXPECT_EQ(opens(0) + opens(1), opensBefore);
    meter(0).send(kWristHigh);
    EXPECT_EQ(hex(meter(0).read(2, 3000ms, pump)), "FC 77");
    EXPECT_EQ(logLines().size(), logged + 1);
    EXPECT_NE(logLines().back().find("Emp0, Sam"), std::string::npos);
    ASSERT_TRUE(settled(2));
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_EQ(logCell(1, 3), "Emp0, Sam");
    EXPECT_EQ(s.StationEmployee[0], emp0) << "he may test again";

    // The readers move onto the meter ports: every element of the old layout
    // closes first, so each station's meter port is its own again.
    G().SharedComPort = -1;
    ASSERT_TRUE(settled(2));
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_EQ(cell(1, 2), "OK");
    EXPECT_EQ(cell(2, 2), "Inactive");
    for (int e : {2, 3, 4, 5}) EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
    EXPECT_EQ(s.StationComPort[0]->commPort(), 101);
    G().StationTable[1].Status = "A";
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_EQ(cell(2, 2), "OK");
    EXPECT_EQ(s.StationComPort[1]->commPort(), 103);
    meter(1).send("5001\r\n");
    EXPECT_TRUE(waiting(1));
    meter(1).send(kGood);
    EXPECT_EQ(hex(meter(1).read(2, 3000ms, pump)), "FF 7E");
    EXPECT_NE(logLines().back().find("Emp1, Sam"), std::string::npos);
    EXPECT_NE(logLines().back().find("A011"), std::string::npos);
    for (const std::string& l : logLines()) EXPECT_EQ(l.find("A013"), std::string::npos) << l;

    // Back to a single station: every station port closes, every timer stops.
    ASSERT_TRUE(settled(2));
    meter(0).send("5000\r\n");
    EXPECT_TRUE(waiting(0));
    meter(0).releaseSlave();
    s.RetireAllStations();
    EXPECT_TRUE(meter(0).waitHangUp(2s, pump));
    for (int e = 0; e < StationElements; ++e) {
        EXPECT_FALSE(s.StationComPort[e]->portOpen()) << e;
        EXPECT_FALSE(s.ComTimer[e]->running()) << e;
    }
    EXPECT_EQ(logLines().size(), logged + 2);
}

// The station dialog's OK or Cancel while an employee waits at a station:
// an unchanged station keeps him and its timer runs out into the time-up as
// ever; a changed station is set up afresh, its timer stopped with it.
TEST_F(StationWaits, TheStationDialogLeavesAWaitingStationItsTimerOrStopsIt) {
    G().SecondsToRetest = 1;
    G().LogExitTime = -1;
    testStations(2);
    auto command = [&](const std::function<void(StationForm&)>& inDialog) {
        QTimer::singleShot(50, [&] {
            StationForm& f = qtwin::Instance<StationForm>();
            inDialog(f);
        });
        MultipleReaderConfigurationCommand([] { return true; }, [&] { s.SetUpMultipleStations(); });
    };
    for (const char* button : {"Cancel", "OK"}) {
        SCOPED_TRACE(button);
        badge(0, "5000");
        ASSERT_TRUE(waiting(0));
        const std::size_t logged = logLines().size();
        command([&](StationForm& f) { std::string(button) == "OK" ? f.OKbut_Click() : f.CancelBut_Click(); });
        EXPECT_EQ(s.StationEmployee[0], 2);
        EXPECT_EQ(cell(1, 3), "Found name - waiting for test");
        EXPECT_TRUE(until([&] { return cell(1, 3) == "Time up - employee did not test"; }, 4000));
        EXPECT_EQ(logLines().size(), logged + 1) << "his exit is logged";
    }
    // A changed meter port: station 1 starts afresh; no timer runs on.
    badge(0, "5000");
    ASSERT_TRUE(waiting(0));
    port(110);
    command([](StationForm& f) {
        f.dialog.cells[1][3] = "110";
        f.OKbut_Click();
    });
    EXPECT_EQ(s.StationEmployee[0], -1);
    EXPECT_FALSE(s.ComTimer[1]->running());
    EXPECT_EQ(s.StationComPort[1]->commPort(), 110);
    idle(1500);
    for (const auto& m : h.messages) EXPECT_NE(m.text, "Problem getting meter RS232 reading");
}

// --- two doors on one relay controller -----------------------------------------------------------------

TEST_F(StationWaits, TwoExitStationsOnOneRelayControllerBothOpenTheirDoors) {
    SharedState& g = G();
    g.StationCount = 2;
    g.PortStatusInterval = 10;
    SetStation(0, "81", "0", "A", "83105");  // relay 1, 5 seconds
    SetStation(1, "82", "0", "A", "83203");  // relay 2, 3 seconds
    for (int p : {81, 82, 83}) port(p);
    ASSERT_TRUE(s.SetUpMultipleStations());
    s.CheckClosedComportsTimer_Timer();  // the port watch finds nothing to reopen
    EXPECT_EQ(cell(1, 2), "OK");
    EXPECT_EQ(cell(2, 2), "OK");
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();

    port(81).send("004567\r\n");
    EXPECT_EQ(hex(port(83).read(7, 3000ms, pump)), "FE 32 32 00 00 05 00");
    port(82).send("778899\r\n");
    EXPECT_EQ(hex(port(83).read(7, 3000ms, pump)), "FE 32 33 00 00 03 01");
    EXPECT_EQ(cell(1, 3), "Found name - Activating exit door relay");
    EXPECT_EQ(cell(2, 3), "Found name - Activating exit door relay");
    s.CheckClosedComportsTimer_Timer();
    EXPECT_EQ(cell(1, 2), "OK");
    EXPECT_EQ(cell(2, 2), "OK");
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
    EXPECT_EQ(logLines().size(), 2u);

    // The station that has the port open goes: the other opens it itself.
    g.StationTable[0].Status = "Inactive";
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(s.StationComPort[3]->portOpen());
    port(82).send("004567\r\n");
    EXPECT_EQ(hex(port(83).read(7, 3000ms, pump)), "FE 32 33 00 00 03 01");
}

}  // namespace
