// The log merge at its largest: 16 station logs of 100,000 lines each merged
// one after the other into a log of 1,000,000 lines, as the Tools command
// does. Each step is timed against `cat` of the two files it reads, which
// bounds any merge from below: a step that is linear in its lines keeps the
// ratio flat (and small) while the log grows.
//   build/tests/bench/bench_log_merge [log lines] [station lines] [stations]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "core/textfile.h"
#include "maintenance/log_merge.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

extern char** environ;

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Processor time of this process so far (user and system), in ms.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// `cat a b > /dev/null`, timed.
double catMs(const fs::path& a, const fs::path& b) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string sa = a.string(), sb = b.string();
    char cat[] = "cat";
    char* argv[] = {cat, sa.data(), sb.data(), nullptr};
    const auto t = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return msSince(t);
}

// Record k of one sequence, three seconds after record k - 1.
std::string record(long k) {
    const long t = k * 3;
    char line[200];
    std::snprintf(line, sizeof line,
                  "Worker%-6ld, Pat      , 12-%-16ld, %02ld-%02ld-2025, %02ld:%02ld:%02ld, W+ , L+ , R+ ,  12.50,   3.20,   "
                  "3.30, A0%02ld, -5\r\n",
                  k % 100000, 100000 + k % 100000, 1 + t / 86400 / 28, 1 + (t / 86400) % 28, (t / 3600) % 24,
                  (t / 60) % 60, t % 60, k % 16);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const long logLines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long stationLines = argc > 2 ? std::atol(argv[2]) : 100000;
    const int stations = argc > 3 ? std::atoi(argv[3]) : 16;
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    SetSettingsDefaults();
    G().AppDirectory = dir.str();
    G().LogFilePath = dir.str() + "LOG.TXT";
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());

    // One sequence in time, dealt out: of every `period` records the first
    // `logShare` go to log.txt, the others one to each station in turn.
    const long logShare = logLines / stationLines, period = logShare + stations;
    const long total = stationLines * period;
    std::vector<std::string> bodies(static_cast<std::size_t>(stations) + 1);
    bodies[0].reserve(static_cast<std::size_t>(logLines) * 130);
    std::vector<long> placed(bodies.size(), 0);
    for (long k = 0; k < total; ++k) {
        const long slot = k % period;
        const std::size_t to = slot < logShare ? 0 : static_cast<std::size_t>(slot - logShare + 1);
        ++placed[to];
        bodies[to] += record(k);
    }
    RewriteFileAtomic(dir.file("log.txt"), bodies[0]);
    std::vector<fs::path> dirs;
    for (int s = 1; s <= stations; ++s) {
        dirs.push_back(dir.file("station" + std::to_string(s)));
        fs::create_directory(dirs.back());
        RewriteFileAtomic(dirs.back() / "Log.txt", bodies[static_cast<std::size_t>(s)]);
        std::printf("station %d: %ld lines\n", s, placed[s]);
    }
    std::printf("log.txt: %ld lines, %.1f MB\n", placed[0], bodies[0].size() / 1e6);
    bodies.clear();

    double mergeTotal = 0, catTotal = 0, worst = 0;
    LogMerge merge;
    for (int s = 0; s < stations; ++s) {
        const fs::path stationLog = dirs[static_cast<std::size_t>(s)] / "Log.txt";
        const double c = catMs(dir.file("log.txt"), stationLog);
        const auto t = Clock::now();
        const double cpu0 = cpuMs();
        merge.MergeStationLog(dirs[static_cast<std::size_t>(s)].string(), stationLog,
                              dirs[static_cast<std::size_t>(s)] / "LogHist.txt");
        const double m = msSince(t), cpu = cpuMs() - cpu0;
        mergeTotal += m;
        catTotal += c;
        worst = std::max(worst, m / c);
        std::printf("step %2d: %7lld + %6lld lines -> %7lld written  %8.1f ms (processor %6.1f ms)  cat %6.1f ms  "
                    "ratio %.1f\n",
                    s + 1, static_cast<long long>(merge.Read1), static_cast<long long>(merge.Read2),
                    static_cast<long long>(merge.Written), m, cpu, c, m / c);
    }
    for (const auto& msg : host.messages) std::printf("message: %s\n", msg.text.c_str());
    // The floor of any step that replaces the log safely: its bytes written
    // and flushed to disk once, without reading or merging anything.
    {
        std::string bytes;
        ReadFileBytes(dir.file("log.txt"), bytes);
        const double c = catMs(dir.file("log.txt"), dirs[0] / "LogHist.txt");
        const auto t = Clock::now();
        RewriteFileAtomic(dir.file("floor.txt"), bytes);
        const double w = msSince(t);
        std::printf("write and flush of the last output alone (%.1f MB): %.1f ms, %.1f times cat\n",
                    bytes.size() / 1e6, w, w / c);
    }
    std::printf("total: %.1f ms, cat of the same files %.1f ms, ratio %.1f (worst step %.1f)\n", mergeTotal, catTotal,
                mergeTotal / catTotal, worst);
    fs::current_path(old);
    return 0;
}
