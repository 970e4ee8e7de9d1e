// The meter's answer time in the real program: velmora started in a
// program directory of its own (in Xvfb when it is there, else offscreen),
// its meters and card readers on pseudo-terminals. Per reading, the time from
// the last character of the meter's line to the first result byte.
//   1. One station: the employee's badge opens the test window; every
//      reading re-arms it for the next (NoMonitorFlag on).
//   2. 16 stations of a server, every meter sending its line at the same
//      moment.
// Against both, the pseudo-terminal's own answer time: a byte sent back by a
// thread as soon as it reads the line.
//   build/tests/bench/bench_meter [rounds]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/readers.h"
#include "support/pty_pair.h"
#include "support/real_program.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const std::string kLines[] = {
    "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M",
    "W=12.00M=HI, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M",
    "W=01.23M=OK, L=05.00M=OK, R=00.50M=LO  00.75M<W<10.00   00.75M<F<99.98M",
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end) return done();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Everything the program sent within `ms`, without waiting for more.
std::string drain(vtest::PtyPair& pty, int ms = 0) {
    std::string got;
    pollfd pf{pty.masterFd(), POLLIN, 0};
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
        while (::poll(&pf, 1, 0) > 0) {
            char buf[256];
            const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        if (Clock::now() < end) std::this_thread::sleep_for(2ms);
    } while (Clock::now() < end);
    return got;
}

// Writes each meter's line at once and times the first result byte of each
// (a byte from 0x80 up: the ok-to-test text is plain ASCII). A negative time:
// no answer within 5 s.
std::vector<double> answerTimes(const std::vector<vtest::PtyPair*>& meters, int round) {
    const std::size_t n = meters.size();
    std::vector<double> ms(n, -1);
    std::vector<Clock::time_point> sent(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& line = kLines[(i + static_cast<std::size_t>(round)) % 3];
        if (::write(meters[i]->masterFd(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) continue;
        sent[i] = Clock::now();
    }
    std::vector<pollfd> fds;
    for (vtest::PtyPair* m : meters) fds.push_back({m->masterFd(), POLLIN, 0});
    std::size_t left = n;
    const auto end = Clock::now() + 5s;
    while (left > 0 && Clock::now() < end) {
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        const auto at = Clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            unsigned char buf[256];
            const ssize_t got = ::read(meters[i]->masterFd(), buf, sizeof buf);
            if (got <= 0 || ms[i] >= 0) continue;
            for (ssize_t k = 0; k < got; ++k)
                if (buf[k] >= 0x80) {
                    ms[i] = std::chrono::duration<double, std::milli>(at - sent[i]).count();
                    --left;
                    fds[i].fd = -fds[i].fd - 1;  // the first result byte is enough
                    break;
                }
        }
    }
    return ms;
}

// The pseudo-terminal alone: a thread reads the line on the slave side and
// writes one byte back at once.
std::vector<double> echoTimes(int rounds) {
    vtest::PtyPair pty;
    const int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    std::thread echo([&] {
        std::size_t got = 0;
        const std::size_t want = kLines[0].size() * static_cast<std::size_t>(rounds);
        char buf[256];
        while (got < want) {
            const ssize_t n = ::read(slave, buf, sizeof buf);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (got % kLines[0].size() == 0) {
                const unsigned char answer = 0xFF;
                if (::write(slave, &answer, 1) != 1) break;
            }
        }
    });
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        ms.push_back(answerTimes({&pty}, 0)[0]);
        std::this_thread::sleep_for(2ms);
    }
    echo.join();
    ::close(slave);
    return ms;
}

void report(const char* title, std::vector<double> v) {
    int lost = 0;
    std::vector<double> got;
    for (double x : v) (x < 0 ? ++lost : (got.push_back(x), 0));
    std::sort(got.begin(), got.end());
    if (got.empty()) {
        std::printf("%-34s no answer in %d readings\n", title, lost);
        return;
    }
    std::printf("%-34s median %7.3f ms   90%% %7.3f ms   worst %7.3f ms   readings %zu   unanswered %d\n", title,
                got[got.size() / 2], got[got.size() * 9 / 10], got.back(), got.size(), lost);
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// A settings file as the program writes it when it finds none, with
// `change` made.
void writeSettings(const std::function<void(SharedState&)>& change) {
    vtest::ScriptedHost h;
    h.answers.push_back(host::Answer::Yes);
    LoadSettings();
    SharedState& g = G();
    g.CompanyName = "Bench";
    g.BarCodeFlag = ReaderGeneralRS232;
    g.BadgeCharacterMask = "0";
    g.BlinkIfOkToTest = -1;  // the ok-to-test text tells the far end a station waits for its reading
    g.SecondsToRetest = 30;
    g.SendSecondResultByte = -1;
    change(g);
    WriteSettingsFile();
}

std::string namesFile(int employees) {
    std::string text = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
    for (int i = 0; i < employees; ++i)
        text += "Emp" + std::to_string(i) + ", Sam, G-" + std::to_string(i) + ":" + std::to_string(5000 + i) + "\r\n";
    return text;
}

struct Program {
    std::unique_ptr<vtest::ChildProgram> child;
    explicit Program(const vtest::TempProgramDir& dir, const std::string& display) {
        std::vector<std::string> env{"VELMORA_HOME=" + dir.path().string()};
        if (display.empty()) env.push_back("QT_QPA_PLATFORM=offscreen");
        else env.insert(env.end(), {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
        child = std::make_unique<vtest::ChildProgram>(std::vector<std::string>{VELMORA_BINARY}, env);
    }
};

// Badges every station, then gives the badges 300 ms to be taken (the
// program tells the far end nothing when a station starts to wait for its
// reading).
void badge(const std::vector<vtest::PtyPair*>& readers, int firstBadge) {
    for (std::size_t i = 0; i < readers.size(); ++i) readers[i]->send(std::to_string(firstBadge + static_cast<int>(i)) + "\r\n");
    std::this_thread::sleep_for(300ms);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    vtest::VirtualDisplay display;
    std::printf("%d readings a case; the real program %s\n", rounds,
                display.Name().empty() ? "offscreen (no Xvfb)" : ("in Xvfb " + display.Name()).c_str());
    report("pseudo-terminal alone", echoTimes(rounds));

    {  // One station.
        vtest::TempProgramDir dir;
        vtest::PtyPair meter(dir.path(), 1), reader(dir.path(), 2);
        writeSettings([](SharedState& g) {
            g.ComboComport = 1;
            g.EmployeeSelectionType = 2;
            g.ProximityComport = 2;
            g.NoMonitorFlag = -1;  // every reading re-arms the test window
        });
        dir.write("NAMES.TXT", namesFile(1));
        dir.write("LOG.TXT", "");
        Program program(dir, display.Name());
        std::vector<double> ms;
        // The program's start (printer check, title window) comes first: the
        // badge and a reading until the reading is answered.
        bool open = false;
        for (const auto end = Clock::now() + 90s; !open && Clock::now() < end;) {
            badge({&reader}, 5000);
            std::this_thread::sleep_for(1s);
            drain(meter);
            open = answerTimes({&meter}, 0)[0] >= 0;
        }
        if (!open) std::printf("one station: the test window did not open; OPERATION.TXT: %s\n", dir.read("OPERATION.TXT").c_str());
        waitFor([&] { return lines(dir.read("LOG.TXT")) >= 1; }, 5s);
        const std::size_t before = lines(dir.read("LOG.TXT"));
        for (int r = 0; open && r < rounds; ++r) {
            // The record ends the evaluation; then the window is armed again.
            if (!waitFor([&] { return lines(dir.read("LOG.TXT")) >= before + static_cast<std::size_t>(r); }, 5s)) break;
            drain(meter, 200);  // a retest comes later than the screen takes to settle
            ms.push_back(answerTimes({&meter}, r)[0]);
            if (std::getenv("BENCH_EACH")) std::printf("  reading %d (line %d): %.3f ms\n", r, r % 3, ms.back());
        }
        report("one station", ms);
    }

    {  // 16 stations at once.
        constexpr int kStations = 16;
        vtest::TempProgramDir dir;
        std::vector<std::unique_ptr<vtest::PtyPair>> readers, meters;
        for (int st = 0; st < kStations; ++st) {
            readers.push_back(std::make_unique<vtest::PtyPair>(dir.path(), 100 + 2 * st));
            meters.push_back(std::make_unique<vtest::PtyPair>(dir.path(), 101 + 2 * st));
        }
        writeSettings([&](SharedState& g) {
            g.ComboComport = 0;
            g.StationCount = kStations;
            g.PortStatusInterval = 0;
            for (int st = 0; st < kStations; ++st) {
                StationRecord& r = g.StationTable[st];
                r.Name = "Bench " + std::to_string(st + 1);
                r.ReaderPort = std::to_string(100 + 2 * st);
                r.MeterPort = std::to_string(101 + 2 * st);
                r.Status = "A";
                r.RelayCode = "";
            }
        });
        dir.write("NAMES.TXT", namesFile(kStations));
        dir.write("LOG.TXT", "");
        Program program(dir, display.Name());
        std::vector<double> all;
        std::vector<vtest::PtyPair*> far, near;
        for (auto& m : meters) far.push_back(m.get());
        for (auto& r : readers) near.push_back(r.get());
        // The start first: badges and readings until every station answers.
        bool up = false;
        for (const auto end = Clock::now() + 90s; !up && Clock::now() < end;) {
            std::this_thread::sleep_for(1s);
            badge(near, 5000);
            for (auto& m : meters) drain(*m);
            const std::vector<double> ms = answerTimes(far, 0);
            up = std::none_of(ms.begin(), ms.end(), [](double x) { return x < 0; });
        }
        if (!up) std::printf("16 stations: not every station answered; OPERATION.TXT: %s\n", dir.read("OPERATION.TXT").c_str());
        for (int r = 0; up && r < rounds; ++r) {
            std::this_thread::sleep_for(500ms);  // the last round's result pulses end
            badge(near, 5000);
            for (auto& m : meters) drain(*m);
            const std::vector<double> ms = answerTimes(far, r);
            all.insert(all.end(), ms.begin(), ms.end());
        }
        report("16 stations at once", all);
    }
    std::printf("targets: one station under 1 ms, 16 stations under 2 ms (medians)\n");
    return 0;
}
