// The multi-station server's answer time: 16 test stations over
// pseudo-terminals, each identified, then every meter sends its reading line
// at the same moment; per station the time from the last character of its
// line to the first result byte, over many rounds. Then the same for one
// station alone. The records go to a LOG.TXT in a temporary program
// directory, as the program writes them.
//   build/tests/bench/bench_stations [rounds]
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QTableWidget>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/employee_table.h"
#include "core/state.h"
#include "stations/station_server.h"
#include "support/pty_pair.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// round() picks one of these by (station + round) % 3, so neighbouring stations send different
// lines and each station changes its line from round to round. The first passes on all three
// values, the second has W at HI (12.00M against an upper limit of 10.00) and the third has R at
// LO (00.50M against a lower limit of 00.75M).
const std::string kLines[] = {
    "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M",
    "W=12.00M=HI, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M",
    "W=01.23M=OK, L=05.00M=OK, R=00.50M=LO  00.75M<W<10.00   00.75M<F<99.98M",
};

// Runs the event loop for a fixed time whatever happens in it. The short sleep keeps the loop from
// taking a whole processor core.
void pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The condition is tested before the clock, so one that already holds returns true even with a
// spent time limit. It is tested only between passes of the event loop.
bool pumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Holds what the server works with through pointers and paths: the directory, the terminals and
// the grids. The server itself is only referenced, so its state must be set afresh here and
// retired at the end.
struct Bench {
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    std::vector<std::unique_ptr<vtest::PtyPair>> readers, meters;
    QTableWidget grid, logGrid;
    StationServer& s = Stations();

    // The shared settings, employees, station records and terminals must all be in place before
    // SetUpMultipleStations, which therefore comes last.
    explicit Bench(int stations) {
        SharedState& g = G();
        g.BarCodeFlag = 4;
        g.SecondsToRetest = 30;
        g.PortStatusInterval = 0;
        g.SendSecondResultByte = -1;
        g.TestStationId = "A01";
        g.RemoteDbUsage = 4;
        g.RemoteDbLogUsage = 4;
        g.BadgeCharacterMask = "0";
        g.StationCount = static_cast<int16_t>(stations);
        dir.write("LOG.TXT", "");
        g.LogFilePath = dir.file("LOG.TXT").string();
        for (int st = 0; st < stations; ++st) {
            EmployeeRecord e;
            e.LastName = "Emp" + std::to_string(st);
            e.FirstName = "Sam";
            e.FullName = e.LastName + ", Sam";
            e.EmployeeId = "G-" + std::to_string(st);
            // round() sends this same number, 5000 + station, through the reader; the two must
            // stay equal or the station finds no employee for the badge.
            e.Badge = std::to_string(5000 + st);
            e.WristEnable = e.FootEnable = -1;
            e.WristMin = e.WristMax = e.FootMin = e.FootMax = -1;
            e.Attendance = std::string(AttendanceLength, 'A');
            g.Employees.EnsureSlots(st + 1);
            g.Employees.SetRecord(st, e);
            g.EmployeeCount = st + 1;
            StationRecord& r = g.StationTable[st];
            r.Name = "Bench " + std::to_string(st + 1);
            r.ReaderPort = std::to_string(100 + 2 * st);
            r.MeterPort = std::to_string(101 + 2 * st);
            r.Status = "A";
            r.RelayCode = "";
            // The terminal numbers repeat the port numbers of the station record: station 0 has
            // 100 and 101, station 15 has 130 and 131.
            readers.push_back(std::make_unique<vtest::PtyPair>(dir.path(), 100 + 2 * st));
            meters.push_back(std::make_unique<vtest::PtyPair>(dir.path(), 101 + 2 * st));
        }
        grid.resize(1200, 600);
        logGrid.resize(1200, 400);
        s.screen = {};
        s.screen.StationStatusGrid = &grid;
        s.screen.LogGrid = &logGrid;
        if (!s.SetUpMultipleStations()) std::fprintf(stderr, "the set-up did not run to its end\n");
    }
    // The body of a destructor runs before the members are destroyed, so the stations are retired
    // while their grids and terminals still exist.
    ~Bench() { s.RetireAllStations(); }

    // Looks at every station set up, not just those taking part in the round, so a single station
    // is also measured only after the others have come to rest.
    bool settled() {
        for (std::size_t st = 0; st < meters.size(); ++st) {
            const int32_t state = s.StationPortState[StationServer::StationElement(static_cast<int>(st))];
            if (state != StationIdle && state != StationAwaitingTest) return false;
        }
        return true;
    }

    // One round for the first `count` stations: identified, then every line
    // at once; the answer time of each, in ms (a negative time: no answer).
    std::vector<double> round(int count, int r) {
        // The preset of -1 is what report() counts as unanswered, so both early returns below give
        // a whole round without answers.
        std::vector<double> ms(static_cast<std::size_t>(count), -1);
        if (!pumpUntil([&] { return settled(); }, 5000)) return ms;
        for (int st = 0; st < count; ++st) {
            (void)meters[st]->readQuiet(std::chrono::milliseconds(0), std::chrono::milliseconds(1));
            // The meter was drained just before, so that bytes left from the last round can't pass
            // for the first answer byte of this one.
            readers[st]->send(std::to_string(5000 + st) + "\r\n");
        }
        // No reading line may go out until every station in the round awaits its test; otherwise
        // the time would include part of the badge handling.
        const bool ready = pumpUntil(
            [&] {
                for (int st = 0; st < count; ++st)
                    if (s.StationPortState[StationServer::StationElement(st)] != StationAwaitingTest) return false;
                return true;
            },
            5000);
        if (!ready) return ms;
        // The far ends run on a thread of their own: all lines written at
        // once, then the first answer byte of each read as it comes.
        std::atomic<bool> done{false};
        // This thread writes ms while the main thread only runs events. The main thread reads ms
        // after the join, so the vector needs no lock.
        std::thread far([&] {
            std::vector<Clock::time_point> sent(static_cast<std::size_t>(count));
            for (int st = 0; st < count; ++st) {
                const std::string& line = kLines[(st + r) % 3];
                const int fd = meters[st]->masterFd();
                if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) continue;
                // Taken after the write has returned with the full length, so the time counts from
                // the end of the line and not from its start.
                sent[st] = Clock::now();
            }
            std::vector<pollfd> fds;
            for (int st = 0; st < count; ++st) fds.push_back({meters[st]->masterFd(), POLLIN, 0});
            int left = count;
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (left > 0 && Clock::now() < end) {
                // Waiting at most 100 ms at a time lets the loop look at its 10 second limit again
                // even when no station answers.
                if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
                // One time serves every station found ready by this poll, taken before the reads
                // so that they don't add to it.
                const auto at = Clock::now();
                for (int st = 0; st < count; ++st) {
                    if (!(fds[st].revents & POLLIN)) continue;
                    char buf[64];
                    if (::read(fds[st].fd, buf, sizeof buf) <= 0) continue;
                    if (ms[st] < 0) {
                        ms[st] = std::chrono::duration<double, std::milli>(at - sent[st]).count();
                        --left;
                    }
                    // poll skips negative descriptors. Subtracting one more makes descriptor 0
                    // negative as well: 0 becomes -1 and 7 becomes -8.
                    fds[st].fd = -fds[st].fd - 1;  // one byte is enough
                }
            }
            done = true;
            // The main thread may be asleep waiting for events, and setting the flag doesn't wake
            // it. This empty call does, and it is posted after the flag is set so that the woken
            // loop sees it.
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        far.join();
        pump(5);
        return ms;
    }
};

// Unanswered rounds are counted apart and left out of the median and the worst time, so these must
// be read together with the last column.
void report(const char* title, const std::vector<std::vector<double>>& perStation) {
    std::printf("%s\n  station   median ms   worst ms   unanswered\n", title);
    std::vector<double> all;
    for (std::size_t st = 0; st < perStation.size(); ++st) {
        std::vector<double> v;
        int lost = 0;
        for (double x : perStation[st]) {
            if (x < 0)
                ++lost;
            else
                v.push_back(x);
        }
        std::sort(v.begin(), v.end());
        all.insert(all.end(), v.begin(), v.end());
        // With an even count this is the upper of the two middle values: for 40 answers, the 21st
        // smallest. A station without answers shows -1.
        const double median = v.empty() ? -1 : v[v.size() / 2];
        const double worst = v.empty() ? -1 : v.back();
        std::printf("  %7zu   %9.2f   %8.2f   %d\n", st + 1, median, worst, lost);
    }
    std::sort(all.begin(), all.end());
    if (!all.empty())
        std::printf("  all       %9.2f   %8.2f\n", all[all.size() / 2], all.back());
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which chooses its platform when constructed. A value
    // already set by the user is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Text that isn't a number becomes 0 in atoi and is then raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    constexpr int kStations = 16;
    // Holds widgets, so it must be constructed after the application and destroyed before it.
    Bench bench(kStations);
    std::vector<std::vector<double>> together(kStations), alone(1);
    for (int r = 0; r < rounds; ++r) {
        const std::vector<double> ms = bench.round(kStations, r);
        for (int st = 0; st < kStations; ++st) together[st].push_back(ms[st]);
    }
    // The same bench with all 16 stations set up, of which only the first gets a badge and a
    // reading.
    for (int r = 0; r < rounds; ++r) alone[0].push_back(bench.round(1, r)[0]);
    std::printf("%d rounds; from the last character of a station's line to its first result byte\n", rounds);
    report("16 stations at once", together);
    report("1 station alone", alone);
    return 0;
}
