// The names merge.
//   1. For 25,000, 50,000 and 100,000 employees (medians of BENCH_ROUNDS
//      interleaved rounds, 3 unless set), one station whose whole
//      copy differs from the server's file: once with the same employees
//      (every line found in the table), once with half of them new to a
//      server of the other half (every line added). Each run against `sort`
//      of the names file of all n, and how the time grows with n against
//      n log n.
//   2. At a server of 100,000 employees after the names were sent to 16
//      stations, none of which changed its copy since: the merge passes over
//      every copy that still carries the server file's time. Printed: the
//      run's time and the longest stretch in which no window events ran (the
//      window repaints at every round of events), then the same with one
//      station whose copy changed.
//   build/tests/bench/bench_names_merge [employees] [stations]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "maintenance/names_merge.h"
#include "reference_tool.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One run, timed, with the longest time between two rounds of events.
double timedRun(vtest::ScriptedHost& host, const char* what) {
    auto last = Clock::now();
    double longest = 0;
    long rounds = 0;
    host.onDoEvents = [&](int) {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++rounds;
    };
    // What the setup wrote (the station copies above all, never synced) goes
    // to the disk first: a station's copy was written long before a merge,
    // and its write-back is not the merge's work.
    ::sync();
    const auto t = Clock::now();
    NamesMerge().Run();
    const double ms = msSince(t);
    longest = std::max(longest, msSince(last));
    host.onDoEvents = nullptr;
    if (what)
        std::printf("%s: %.1f ms, %ld rounds of events, longest stretch without events %.1f ms\n", what, ms, rounds,
                    longest);
    return ms;
}

// The table of `employees` (numbered from `first`), every one with a stored
// password hash, written as NAMES.TXT.
void writeServerFile(int employees, int first, const std::string& hash) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    for (int k = 0; k < employees; ++k) {
        char last[24];
        std::snprintf(last, sizeof last, "Worker%06d", first + k);
        g.Employees.Modify(k, [&](EmployeeRecord& r) {
            r.LastName = last;
            r.FirstName = "Pat";
            r.EmployeeId = "G1-" + std::to_string(100000 + first + k);
            r.Badge = std::to_string(100000 + first + k);
        });
        SetNewEmployeeDefaults(k);
        g.Employees.Modify(k, [&](EmployeeRecord& r) { r.Password = hash; });
    }
    g.EmployeeCount = employees;
    WriteNamesFile();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int stations = argc > 2 ? std::atoi(argv[2]) : 16;
    vtest::ScriptedHost host;
    const std::string hash = StorePassword("pat-secret");

    {  // 1. One station's whole copy, at three sizes, in interleaved rounds.
        const int rounds = std::getenv("BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("BENCH_ROUNDS"))) : 3;
        const int sizes[] = {employees / 4, employees / 2, employees};
        std::vector<double> same[3], fresh[3], sorted[3];
        for (int round = 0; round < rounds; ++round)
            for (int z = 0; z < 3; ++z) {
                const int n = sizes[z];
                vtest::TempProgramDir dir;
                SetSettingsDefaults();
                G().AppDirectory = dir.str();
                dir.write("VELMORA.INI", "settings\r\n");
                fs::create_directory(dir.file("station0"));
                dir.write("NetList.txt", "station0\r\n");
                for (bool halfNew : {false, true}) {
                    // The station's file: the server's n employees; or n / 2
                    // of its own that the server's n / 2 lack (the table
                    // holds the n of both).
                    const int each = halfNew ? n / 2 : n;
                    host.answers = {host::Answer::Yes, host::Answer::Yes};
                    fs::remove(dir.file("NAMES.TXT"));
                    writeServerFile(each, halfNew ? 1000000 : 0, hash);
                    fs::copy_file(dir.file("NAMES.TXT"), dir.file("station0/Names.txt"),
                                  fs::copy_options::overwrite_existing);
                    fs::remove(dir.file("NAMES.TXT"));
                    writeServerFile(each, 0, hash);
                    fs::last_write_time(dir.file("station0/Names.txt"),
                                        fs::last_write_time(dir.file("NAMES.TXT")) - std::chrono::hours(1));
                    (halfNew ? fresh[z] : same[z]).push_back(timedRun(host, nullptr));
                    if (!host.messages.empty()) std::printf("message: %s\n", host.messages.back().text.c_str());
                    host.messages.clear();
                }
                // sort of the n employees the merge wrote
                sorted[z].push_back(vbench::ToolMs({"sort", dir.file("NAMES.TXT").string()}, 1));
            }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("one station's whole copy merged (the merge reads, merges, sorts and writes; sort of the same "
                    "file, C collation), medians of %d interleaved rounds:\n", rounds);
        std::printf("%10s %16s %16s %12s %10s %10s\n", "employees", "same ms", "half new ms", "sort ms", "x sort",
                    "x sort");
        double m[3][3];
        for (int z = 0; z < 3; ++z) {
            m[z][0] = median(same[z]), m[z][1] = median(fresh[z]), m[z][2] = median(sorted[z]);
            std::printf("%10d %16.1f %16.1f %12.1f %10.1f %10.1f\n", sizes[z], m[z][0], m[z][1], m[z][2],
                        m[z][0] / m[z][2], m[z][1] / m[z][2]);
        }
        const double nlogn = (sizes[2] * std::log(sizes[2])) / (sizes[0] * std::log(sizes[0]));
        std::printf("growth from %d to %d: same %.2f, new %.2f; n log n grows %.2f\n", sizes[0], sizes[2],
                    m[2][0] / m[0][0], m[2][1] / m[0][1], nlogn);
        std::printf("targets: within 20 times sort, growing at most n log n\n\n");
    }

    {  // 2. Copies sent to every station.
        vtest::TempProgramDir dir;
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        dir.write("VELMORA.INI", "settings\r\n");
        host.answers = {host::Answer::Yes};
        writeServerFile(employees, 0, hash);
        std::string list;
        for (int s = 0; s < stations; ++s) {
            const std::string name = "station" + std::to_string(s);
            fs::create_directory(dir.file(name));
            dir.write(name + "/other.txt", "x");
            list += name + "\r\n";
        }
        dir.write("NetList.txt", list);
        std::printf("NAMES.TXT: %d employees, %.1f MB; %d stations\n", employees,
                    fs::file_size(dir.file("NAMES.TXT")) / 1e6, stations);

        // The copies sent carry the server file's time.
        SendNamesToStations();
        timedRun(host, "merge after sending, every copy unchanged");
        // The merge rewrote the server's file: sent again, and one station
        // then keeps only a newcomer of its own.
        SendNamesToStations();
        dir.write("station0/Names.txt", "Newcomer, Nia, G1-9, 000.750, 035.00, 000.750, 099.98, -1, -1, A\r\n");
        timedRun(host, "merge after sending, one copy changed");
        for (const auto& m : host.messages) std::printf("message: %s\n", m.text.c_str());
    }
    return 0;
}
