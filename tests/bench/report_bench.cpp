// The log reports over a generated LOG.TXT of 1,000,000 lines (about 110 MB):
// for each report the time it takes, its ratio to `wc -l` of the same file,
// and the peak resident memory of the process that ran it. Each report runs
// in a child process of its own, so the peak is that report's.
//   build/tests/bench/bench_reports [lines]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/textfile.h"
#include "reports/daily_log.h"
#include "reports/exception_report.h"
#include "reports/individual.h"
#include "reports/monthly_test_report.h"
#include "reports/occupancy.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEmployees = 5000;
constexpr int kDays = 730;  // the log covers two years

std::string lastName(int i) { return "Lastname" + std::to_string(i); }
std::string firstName(int i) { return "First" + std::to_string(i % 97); }
std::string idField(int i) { return "G" + std::to_string(i % 20) + "-" + std::to_string(100000 + i); }

// Writes the log: tests in time order over kDays days, now and then a
// communication failure, and an exit record for about every third test.
std::uintmax_t writeLog(const std::string& path, long lines) {
    FileRewriter out(path);
    const long perDay = std::max(1L, lines / kDays);
    std::string line;
    char buf[256];
    long written = 0;
    for (long n = 0; written < lines; ++n) {
        const int day = static_cast<int>(n / perDay);
        const CivilDate d = DatePart(MakeDate(2025, 1, 1) + day);
        const long inDay = n % perDay;
        const int seconds = 6 * 3600 + static_cast<int>(inDay * (14 * 3600) / perDay);
        const int who = static_cast<int>((n * 7919) % kEmployees);
        std::string name = lastName(who) + ", " + firstName(who);
        name.resize(std::max<std::size_t>(name.size(), 20), ' ');
        std::string id = idField(who);
        id.resize(std::max<std::size_t>(id.size(), 19), ' ');
        std::snprintf(buf, sizeof buf, "%s, %s, %02d-%02d-%04d, %02d:%02d:%02d, ", name.c_str(), id.c_str(), d.month,
                      d.day, d.year, seconds / 3600, seconds / 60 % 60, seconds % 60);
        line = buf;
        if (n % 97 == 5) line += "ComFail, *, *,     *,     *,     *, A01, -5";
        else if (n % 3 == 2) line += "Out,  *,  *,     *,     *,     *, A01, -5";
        else line += n % 11 == 0 ? "Whi, Lok, Rok, 123.40, 002.50, 010.00, A01, -5"
                                 : "Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5";
        line += "\r\n";
        out.Append(line);
        ++written;
    }
    out.Commit();
    return std::filesystem::file_size(path);
}

struct Run {
    double ms = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs `work` in a child process: the time `work` took there (`whole`: the
// child's whole life, start and exit included) and the child's peak
// resident memory.
Run inChild(const std::function<void()>& work, bool whole = false) {
    Run r;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return r;
    std::fflush(nullptr);
    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const auto t = Clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        std::fflush(nullptr);
        if (::write(pipeFds[1], &ms, sizeof ms) != sizeof ms) _exit(2);
        _exit(0);
    }
    ::close(pipeFds[1]);
    double childMs = 0;
    const bool got = pid > 0 && ::read(pipeFds[0], &childMs, sizeof childMs) == sizeof childMs;
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.ms = whole || !got ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : childMs;
    r.peakKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// `wc -l` of the file, the best of three runs (the file is in the page
// cache by then).
double wcMs(const std::string& path) {
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
        Run r = inChild(
            [&] {
                int devNull = ::open("/dev/null", O_WRONLY);
                dup2(devNull, 1);
                execlp("wc", "wc", "-l", path.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            },
            true);
        if (r.ok) best = std::min(best, r.ms);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    host.setClock(2026, 12, 31, 20, 0, 0);
    SetSettingsDefaults();
    SharedState& g = G();
    g.AppDirectory = dir.str();
    g.LogDirectory = g.NamesDirectory = g.ReportTxtDirectory = g.ReportCsvDirectory = dir.str();
    SetDirectoryPaths();
    g.CompanyName = "Bench";
    g.DisabledStrapColumns = 0;

    EnsureEmployeeCapacity();
    for (int i = 0; i < kEmployees; ++i) {
        g.Employees.Modify(i, [&](EmployeeRecord& r) {
            r.LastName = lastName(i);
            r.FirstName = firstName(i);
            r.EmployeeId = idField(i);
            r.Badge = std::to_string(7000000 + i);
        });
        SetNewEmployeeDefaults(i);
    }
    g.EmployeeCount = kEmployees;
    g.NamesFileTimeStamp.clear();

    const auto t0 = Clock::now();
    // BENCH_LOG names a log written by an earlier run to use again.
    const char* reuse = std::getenv("BENCH_LOG");
    std::uintmax_t bytes = 0;
    if (reuse && std::filesystem::exists(reuse)) {
        std::filesystem::copy_file(reuse, g.LogFilePath);
        bytes = std::filesystem::file_size(g.LogFilePath);
    } else {
        bytes = writeLog(g.LogFilePath, lines);
        if (reuse) std::filesystem::copy_file(g.LogFilePath, reuse);
    }
    std::printf("LOG.TXT: %ld lines, %.1f MB, written in %.0f ms\n", lines, bytes / 1e6,
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    const double wc = wcMs(g.LogFilePath);
    std::printf("wc -l: %.1f ms\n\n", wc);

    const DateValue day = MakeDate(2026, 6, 15);
    const std::string someone = lastName(1234) + ", " + firstName(1234);
    auto exits = [](bool on) { G().LogExitTime = on ? -1 : 0; };
    struct Report {
        const char* name;
        std::function<void()> build;
    };
    const std::vector<Report> reports = {
        {"daily", [&] { exits(false), g.ReportDay = day, g.ReportWorkGroups.clear(), BuildDailyLogReport(); }},
        {"daily, exits logged", [&] { exits(true), g.ReportDay = day, g.ReportWorkGroups.clear(), BuildDailyLogReport(); }},
        {"individual, a year", [&] {
             exits(false), g.ReportStartDate = day - 365, g.ReportStopDate = day, g.ReportEmployeeName = someone;
             BuildIndividualLogReport();
         }},
        {"individual, a year, exits logged", [&] {
             exits(true), g.ReportStartDate = day - 365, g.ReportStopDate = day, g.ReportEmployeeName = someone;
             g.ReportWorkGroups.clear();
             BuildIndividualLogReport();
         }},
        {"monthly", [&] {
             g.ReportMonth = 6, g.ReportWorkGroups.clear(), g.ReportEmployeeIndex = -1;
             BuildMonthlyReport();
         }},
        {"exceptions, 12 hours", [&] {
             g.ReportStopDate = day + MakeTime(18, 0, 0), g.ReportStartDate = day + MakeTime(6, 0, 0);
             g.ReportDay = 0, g.ReportWorkGroups.clear(), g.ReportEmployeeIndex = -1;
             BuildExceptionReport();
         }},
        {"occupancy, 12 hours", [&] {
             exits(true), g.ReportStopDate = day + MakeTime(18, 0, 0), g.ReportStartDate = day + MakeTime(6, 0, 0);
             g.ReportWorkGroups.clear(), g.ReportEmployeeName.clear();
             BuildOccupancyReport();
         }},
    };
    std::printf("%-34s %10s %8s %12s\n", "report", "ms", "x wc -l", "peak MB");
    bool allOk = true;
    const char* only = std::getenv("BENCH_ONLY");
    for (const Report& r : reports) {
        if (only && std::string(r.name) != only) continue;
        Run run = inChild([&] {
            r.build();
            if (!host.questions.empty()) {
                std::fprintf(stderr, "%s: %s\n", r.name, host.questions[0].text.c_str());
                _exit(1);
            }
        });
        allOk = allOk && run.ok;
        std::printf("%-34s %10.1f %8.1f %12.1f%s\n", r.name, run.ms, run.ms / wc, run.peakKb / 1024.0,
                    run.ok ? "" : "  (failed)");
    }
    std::printf("\ntargets: within 10x of wc -l, under 200 MB peak\n");
    return allOk ? 0 : 1;
}
