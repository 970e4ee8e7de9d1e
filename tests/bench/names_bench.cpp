// The names file at full size: a NAMES.TXT of 100,000 employees as the
// program writes it (372 attendance letters, hashed passwords, update
// flags), read against `wc -l` of the same file, the peak memory of the
// read, the rewrite against a dd copy of the file flushed to disk, the
// first rewrite that hashes every employee's plain password
// against the hashing cost spread over the machine's cores, and the badge,
// ID and name look-ups against a scan in table order.
//   build/tests/bench/bench_names [employees] [plain passwords] [utf16]
// The plain passwords default to the employees; 0 skips that part.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/state.h"
#include "reference_tool.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A line of /proc/self/status in kB ("VmHWM:", "VmRSS:").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return -1;
}

// Starts the peak-memory count again from the current size.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out);
}

void fillTable(int n, const std::string& password) {
    EnsureEmployeeCapacity();
    for (int i = 0; i < n; ++i) {
        G().Employees.Modify(i, [&](EmployeeRecord& r) {
            r.LastName = "Lastname" + std::to_string(i);
            r.FirstName = "Firstname";
            r.EmployeeId = "12-" + std::to_string(100000 + i);
            r.Badge = std::to_string(7000000 + i);
        });
        SetNewEmployeeDefaults(i);
        G().Employees.Modify(i, [&](EmployeeRecord& r) {
            r.Password = password.empty() ? "pw" + std::to_string(i) : password;
            r.UpdateFlag = i % 3 == 0;
            r.CertWarning = static_cast<int16_t>(i % 5);
        });
    }
    G().EmployeeCount = n;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int plain = argc > 2 ? std::atoi(argv[2]) : n;
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    if (argc > 3 && std::string(argv[3]) == "utf16") G().UnicodeOutputFiles = -1;
    host.answers.push_back(host::Answer::Yes);
    dir.write("README", "x");

    // The file, every record with a stored hash (one hash made once).
    fillTable(n, StorePassword("kelp"));
    if (WriteNamesFile() != NamesWriteResult::Written) return 1;
    const std::string file = NamesFilePathNow().string();
    // Rewrites (the backup copy of the file replaced included) against a
    // dd copy of the file flushed to disk, in turns; the medians.
    std::vector<double> writes, copies;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        if (WriteNamesFile() != NamesWriteResult::Written) return 1;
        writes.push_back(msSince(t0));
        copies.push_back(vbench::ToolMs({"dd", "if=" + file, "of=" + dir.file("copy.txt").string(), "bs=1M",
                                         "conv=fsync"}, 1));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double plainWrite = median(writes), dd = median(copies);
    std::printf("WriteNamesFile, %d employees, passwords hashed already: %.1f ms (median of 5)\n", n, plainWrite);
    std::printf("dd copy of the file with fsync: %.1f ms; write / dd = %.1f (target: within 2)\n", dd,
                dd > 0 ? plainWrite / dd : 0.0);
    std::printf("NAMES.TXT: %d employees, %.1f MB\n", n, static_cast<double>(std::filesystem::file_size(file)) / 1e6);

    // Reading, from an empty table, against wc -l.
    ResetSharedState();
    G().AppDirectory = dir.str();
    EnsureEmployeeCapacity();
    malloc_trim(0);
    const long before = statusKb("VmRSS:");
    const bool peakKnown = resetPeak();
    // Rounds of wc -l and a read in turn, the ratio of each round taken in
    // the same moment; the first read is into an empty table, the later
    // ones replace a full one.
    const int rounds = std::getenv("BENCH_READS") ? std::max(1, std::atoi(std::getenv("BENCH_READS"))) : 5;
    std::vector<double> reads, ratios, counts;
    long peak = 0, after = 0;
    for (int round = 0; round < rounds; ++round) {
        const double wc = vbench::ToolMs({"wc", "-l", file}, 1);
        counts.push_back(wc);
        const auto t = Clock::now();
        if (!ReadNamesFile()) return 1;
        reads.push_back(msSince(t));
        ratios.push_back(wc > 0 ? reads.back() / wc : 0.0);
        if (round == 0) peak = statusKb("VmHWM:"), after = statusKb("VmRSS:");
    }
    std::printf("ReadNamesFile, %d employees: %.1f ms into an empty table; median of %d rounds %.1f ms\n",
                G().EmployeeCount, reads[0], rounds, median(reads));
    std::printf("wc -l of the same file: median %.1f ms; read / wc -l in the same round: median %.1f, first read %.1f "
                "(target: within 5)\n",
                median(counts), median(ratios), ratios[0]);
    if (peakKnown)
        std::printf("memory of the first read: %.1f MB before, peak %.1f MB (+%.1f), %.1f MB after (+%.1f, the table)\n",
                    before / 1024.0, peak / 1024.0, (peak - before) / 1024.0, after / 1024.0,
                    (after - before) / 1024.0);

    // Look-ups.
    std::mt19937 rng(1);
    const int lookups = 200000;
    std::vector<std::string> badges;
    for (int k = 0; k < lookups; ++k) badges.push_back(std::to_string(7000000 + rng() % (n + n / 10)));
    long found = 0;
    auto t = Clock::now();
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
        const std::string& b = badges[static_cast<std::size_t>(k)];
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

    if (plain <= 0) return 0;
    // The first rewrite of an older file whose employees have plain passwords.
    const int samples = 16;
    t = Clock::now();
    for (int k = 0; k < samples; ++k) (void)StorePassword("sample" + std::to_string(k));
    const double perHash = msSince(t) / samples;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("load average now: %.1f (other work on the machine takes cores from the hashing)\n", load[0]);
    fillTable(plain, StorePassword("kelp"));
    for (int i = 0; i < plain; ++i)
        G().Employees.Modify(i, [&](EmployeeRecord& r) { r.Password = "pw" + std::to_string(i); });
    t = Clock::now();
    if (WriteNamesFile() != NamesWriteResult::Written) return 1;
    const double rewrite = msSince(t);
    const double target = perHash * plain / cores;
    std::printf("one hash: %.2f ms; %d plain passwords: %.0f ms serial, %.0f ms over %u cores\n", perHash, plain,
                perHash * plain, target, cores);
    std::printf("first rewrite hashing %d plain passwords: %.0f ms; less the rewrite itself (%.0f ms): %.2f of the "
                "hashing cost over the cores (target: within 1)\n",
                plain, rewrite, plainWrite * plain / n, (rewrite - plainWrite * plain / n) / target);
    return 0;
}
