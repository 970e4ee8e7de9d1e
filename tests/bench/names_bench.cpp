// Reads and writes a NAMES.TXT of 100,000 employees and times the badge,
// ID and name look-ups against a scan in table order.
//   build/tests/bench/bench_names [employees] [utf16]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/employee.h"
#include "core/names.h"
#include "core/state.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    if (argc > 2 && std::string(argv[2]) == "utf16") G().UnicodeOutputFiles = -1;
    host.answers.push_back(host::Answer::Yes);
    dir.write("README", "x");
    EnsureEmployeeCapacity();
    for (int i = 0; i < n; ++i) {
        G().Employees.Modify(i, [&](EmployeeRecord& r) {
            r.LastName = "Lastname" + std::to_string(i);
            r.FirstName = "Firstname";
            r.EmployeeId = "12-" + std::to_string(100000 + i);
            r.Badge = std::to_string(7000000 + i);
        });
        SetNewEmployeeDefaults(i);
    }
    G().EmployeeCount = n;

    auto t = Clock::now();
    if (!WriteNamesFile()) return 1;
    std::printf("WriteNamesFile, %d employees: %.1f ms\n", n, msSince(t));

    for (int run = 0; run < 3; ++run) {
        t = Clock::now();
        if (!ReadNamesFile()) return 1;
        std::printf("ReadNamesFile, %d employees: %.1f ms\n", G().EmployeeCount, msSince(t));
    }

    std::mt19937 rng(1);
    const int lookups = 200000;
    std::vector<std::string> badges;
    for (int k = 0; k < lookups; ++k) badges.push_back(std::to_string(7000000 + rng() % (n + n / 10)));
    long found = 0;
    t = Clock::now();
    for (auto& b : badges) found += FindEmployeeByBadge(b) >= 0;
    double indexed = msSince(t);
    t = Clock::now();
    for (auto& b : badges) found += FindEmployeeByIdNumber(b.substr(1)) >= 0;
    double ids = msSince(t);
    t = Clock::now();
    for (int k = 0; k < lookups; ++k) found += FindEmployeeByFullName("LASTNAME" + std::to_string(k) + ", firstname") >= 0;
    double names = msSince(t);
    const int scans = 200;
    t = Clock::now();
    for (int k = 0; k < scans; ++k) {
        const std::string& b = badges[k];
        for (int32_t i = 0; i < G().EmployeeCount; ++i)
            if (G().Employees[i].Badge == b) {
                ++found;
                break;
            }
    }
    double scanned = msSince(t);
    std::printf("badge look-up: %.3f us indexed, %.3f us by scan\n", indexed * 1000 / lookups, scanned * 1000 / scans);
    std::printf("ID look-up: %.3f us, name look-up: %.3f us (found %ld)\n", ids * 1000 / lookups,
                names * 1000 / lookups, found);
    return 0;
}
