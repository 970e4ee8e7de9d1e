// The names merge at a server of 100,000 employees after the names were sent
// to 16 stations, none of which changed its copy since: the merge passes
// over every copy that still carries the server file's time. Printed: the
// run's time and the longest stretch in which no window events ran (the
// window repaints at every round of events), then the same with one station
// whose copy changed.
//   build/tests/bench/bench_names_merge [employees] [stations]
#include <algorithm>
#include <chrono>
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
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One run, timed, with the longest time between two rounds of events.
void timedRun(vtest::ScriptedHost& host, const char* what) {
    auto last = Clock::now();
    double longest = 0;
    long rounds = 0;
    host.onDoEvents = [&](int) {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++rounds;
    };
    const auto t = Clock::now();
    NamesMerge().Run();
    const double ms = msSince(t);
    longest = std::max(longest, msSince(last));
    host.onDoEvents = nullptr;
    std::printf("%s: %.1f ms, %ld rounds of events, longest stretch without events %.1f ms\n", what, ms, rounds,
                longest);
}

}  // namespace

int main(int argc, char** argv) {
    const int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int stations = argc > 2 ? std::atoi(argv[2]) : 16;
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    SetSettingsDefaults();
    G().AppDirectory = dir.str();
    EnsureEmployeeCapacity();
    const std::string hash = StorePassword("pat-secret");
    for (int k = 0; k < employees; ++k) {
        char last[24];
        std::snprintf(last, sizeof last, "Worker%06d", k);
        G().Employees.Modify(k, [&](EmployeeRecord& r) {
            r.LastName = last;
            r.FirstName = "Pat";
            r.EmployeeId = "G1-" + std::to_string(100000 + k);
            r.Badge = std::to_string(100000 + k);
        });
        SetNewEmployeeDefaults(k);
        G().Employees.Modify(k, [&](EmployeeRecord& r) { r.Password = hash; });
    }
    G().EmployeeCount = employees;
    dir.write("VELMORA.INI", "settings\r\n");
    host.answers = {host::Answer::Yes};
    WriteNamesFile();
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
    // The merge rewrote the server's file: sent again, and one station then
    // keeps only a newcomer of its own (a station's whole copy changed is
    // merged at the speed of the merge's record search, which is not
    // measured here).
    SendNamesToStations();
    dir.write("station0/Names.txt", "Newcomer, Nia, G1-9, 000.750, 035.00, 000.750, 099.98, -1, -1, A\r\n");
    timedRun(host, "merge after sending, one copy changed");
    for (const auto& m : host.messages) std::printf("message: %s\n", m.text.c_str());
    return 0;
}
