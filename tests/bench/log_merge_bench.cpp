// The log merge at its largest: 16 station logs of 100,000 lines each and a
// log of 1,000,000 lines, merged as the Tools command does: every station's
// records in one merge, the log written once. The reference is what a merge
// of one station after the other would at least read: for each station in
// turn `cat` of the log as it would stand by then (the log and the stations
// before it) and that station's log. The ratio of the merge to it shows
// what writing the log once for all stations saves.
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
#include "platform/textfile.h"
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

// `cat FILES > /dev/null`, timed.
double catMs(const std::vector<fs::path>& files) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> names;
    for (const fs::path& f : files) names.push_back(f.string());
    char cat[] = "cat";
    std::vector<char*> argv{cat};
    for (std::string& n : names) argv.push_back(n.data());
    argv.push_back(nullptr);
    const auto t = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) return -1;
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
    // The files just made go to disk first: the merge's own flush should
    // not wait for theirs.
    ::sync();

    // The reference: each station's step of a merge one station at a time.
    double catTotal = 0;
    std::vector<fs::path> read{dir.file("log.txt")};
    for (int s = 0; s < stations; ++s) {
        read.push_back(dirs[static_cast<std::size_t>(s)] / "Log.txt");
        const double c = catMs(read);
        catTotal += c;
        std::printf("step %2d would read %zu files: cat %6.1f ms\n", s + 1, read.size(), c);
    }
    const double catAll = catMs(read);

    std::vector<StationLog> logs;
    for (int s = 0; s < stations; ++s)
        logs.push_back({dirs[static_cast<std::size_t>(s)].string(), dirs[static_cast<std::size_t>(s)] / "Log.txt",
                        dirs[static_cast<std::size_t>(s)] / "LogHist.txt", {}});
    LogMerge merge;
    const auto t = Clock::now();
    const double cpu0 = cpuMs();
    merge.MergeStationLogs(logs, false);
    const double m = msSince(t), cpu = cpuMs() - cpu0;
    std::printf("merge: %lld + %lld lines -> %lld written  %.1f ms (processor %.1f ms), cat of its inputs once %.1f ms\n",
                static_cast<long long>(merge.Read1), static_cast<long long>(merge.Read2),
                static_cast<long long>(merge.Written), m, cpu, catAll);
    for (const auto& msg : host.messages) std::printf("message: %s\n", msg.text.c_str());
    // The floor of any merge that replaces the log safely: its bytes written
    // and flushed to disk once, without reading or merging anything.
    {
        std::string bytes;
        ReadFileBytes(dir.file("log.txt"), bytes);
        const auto w0 = Clock::now();
        RewriteFileAtomic(dir.file("floor.txt"), bytes);
        const double w = msSince(w0);
        std::printf("write and flush of the output alone (%.1f MB): %.1f ms, %.1f times cat of the inputs\n",
                    bytes.size() / 1e6, w, w / catAll);
    }
    std::printf("total: %.1f ms, cat of what the %d steps would read %.1f ms, ratio %.1f\n", m, stations, catTotal,
                m / catTotal);
    fs::current_path(old);
    return 0;
}
