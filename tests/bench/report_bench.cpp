// The reports over a generated LOG.TXT of 1,000,000 lines (about 110 MB),
// once in time order and once with its lines shuffled (as a log merged from
// stations or repaired may stand): for each report the time it takes, its
// ratio to `wc -l` of the same file, and the peak resident memory of the
// process that ran it. Each report runs in a child process of its own, so
// the peak is that report's (the employee table of the parent included).
// Each is run BENCH_ROUNDS times (3 unless set), `wc -l` timed again just
// before each run: printed are the medians of the times and of the ratios,
// and the highest peak.
//   build/tests/bench/bench_reports [lines] [days] [employees]
// BENCH_LOG=DIR keeps the two logs in DIR and uses them again on the next
// run; BENCH_KEEP=DIR copies every report's two files into DIR, so the
// output of two builds can be compared byte for byte; BENCH_ONLY=NAME runs
// one report (NAME* those whose name starts with NAME); BENCH_ORDER=ordered
// or shuffled runs one log only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/employee.h"
#include "core/employee_table.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/attendance.h"
#include "reports/daily_log.h"
#include "reports/exception_report.h"
#include "reports/individual.h"
#include "reports/monthly_test_report.h"
#include "reports/occupancy.h"
#include "reports/vacation.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string lastName(int i) { return "Lastname" + std::to_string(i); }
std::string firstName(int i) { return "First" + std::to_string(i % 97); }
std::string idField(int i) { return "G" + std::to_string(i % 20) + "-" + std::to_string(100000 + i); }

// One record line as the log writer writes it.
std::string logLine(int who, const CivilDate& d, int seconds, const char* rest) {
    std::string name = lastName(who) + ", " + firstName(who);
    name.resize(std::max<std::size_t>(name.size(), 20), ' ');
    std::string id = idField(who);
    id.resize(std::max<std::size_t>(id.size(), 19), ' ');
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s, %s, %02d-%02d-%04d, %02d:%02d:%02d, %s\r\n", name.c_str(), id.c_str(), d.month,
                  d.day, d.year, seconds / 3600, seconds / 60 % 60, seconds % 60, rest);
    return buf;
}

// Writes the log in time order over `days` days from 1 January 2025: each
// visit of an employee is a test (now and then a retest a minute later, or
// a communication failure) and, for most visits, an exit record some hours
// later; a few exits come within half a minute of the test, a few the next
// morning, some never.
std::uintmax_t writeLog(const std::string& path, long lines, int days, int employees) {
    struct Event {
        int seconds;
        int who;
        const char* rest;
    };
    FileRewriter out(path);
    std::mt19937 rng(38);
    const long perDay = std::max(1L, lines / days);
    long written = 0;
    std::vector<Event> today, tomorrow;
    for (int day = 0; written < lines; ++day) {
        const CivilDate d = DatePart(MakeDate(2025, 1, 1) + day);
        today.swap(tomorrow);
        tomorrow.clear();
        while (static_cast<long>(today.size()) < perDay) {
            const int who = static_cast<int>(rng() % static_cast<unsigned>(employees));
            const int at = 6 * 3600 + static_cast<int>(rng() % (10 * 3600));
            const unsigned kind = rng() % 100;
            today.push_back({at, who,
                             kind < 4    ? "ComFail, *, *,     *,     *,     *, A01, -5"
                             : kind < 14 ? "Whi, Lok, Rok, 123.40, 002.50, 010.00, A01, -5"
                                         : "Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5"});
            if (kind % 10 == 3) today.push_back({at + 60, who, "Wok, Lok, Rok, 001.30, 002.40, 010.10, A01, -5"});
            const unsigned exit = rng() % 100;
            const char* out = "Out,  *,  *,     *,     *,     *, A01, -5";
            if (exit < 5) today.push_back({at + 20, who, out});
            else if (exit < 10) tomorrow.push_back({1800 + static_cast<int>(rng() % 3600), who, out});
            else if (exit < 85) today.push_back({std::min(86399, at + 3600 * (4 + static_cast<int>(rng() % 6))), who, out});
        }
        std::stable_sort(today.begin(), today.end(), [](const Event& a, const Event& b) { return a.seconds < b.seconds; });
        for (const Event& e : today) {
            if (written == lines) break;
            out.Append(logLine(e.who, d, e.seconds, e.rest));
            ++written;
        }
    }
    out.Commit();
    return fs::file_size(path);
}

// The same lines in an order of their own.
void writeShuffled(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    std::mt19937 rng(3838);
    std::shuffle(lines.begin(), lines.end(), rng);
    FileRewriter out(to);
    for (const std::string& line : lines) {
        out.Append(line);
        out.Append("\n");
    }
    out.Commit();
}

struct Run {
    double ms = 0;
    double cpuMs = 0;  // user and system time of the child
    long peakKb = 0;
    bool ok = false;
};

// Runs `work` in a child process: the time `work` took there (`whole`: the
// child's whole life, start and exit included) and the child's peak
// resident memory. `after` runs in the child once the time is taken.
Run inChild(const std::function<void()>& work, bool whole = false, const std::function<void()>& after = {}) {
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
        if (after) after();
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
    r.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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

// Copies the report's two files to DIR/<log>-<report>.TXT and .CSV.
void keep(const char* dir, const std::string& log, const std::string& report, const std::string& txt,
          const std::string& csv) {
    std::string name = log + "-" + report;
    for (char& c : name)
        if (c == ' ' || c == ',') c = '_';
    std::error_code ec;
    fs::copy_file(txt, fs::path(dir) / (name + ".TXT"), fs::copy_options::overwrite_existing, ec);
    fs::copy_file(csv, fs::path(dir) / (name + ".CSV"), fs::copy_options::overwrite_existing, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int days = argc > 2 ? std::atoi(argv[2]) : 730;
    const int employees = argc > 3 ? std::atoi(argv[3]) : 20000;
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

    // Leave letters: a vacation week here and there, now and then a letter
    // outside ASCII.
    std::mt19937 rng(7);
    EnsureEmployeeCapacity();
    for (int i = 0; i < employees; ++i) {
        SetNewEmployeeDefaults(i);
        g.Employees.Modify(i, [&](EmployeeRecord& r) {
            r.LastName = lastName(i);
            r.FirstName = firstName(i);
            r.FullName = r.LastName + ", " + r.FirstName;
            r.EmployeeId = idField(i);
            r.Badge = std::to_string(7000000 + i);
            const int from = static_cast<int>(rng() % 360);
            for (int d = from; d < from + 7; ++d) r.Attendance[static_cast<std::size_t>(d)] = 'V';
            r.Attendance[static_cast<std::size_t>(rng() % 365)] = 'S';
            if (i % 50 == 0) r.Attendance = FitAttendance("\xc3\xa9" + r.Attendance.substr(1));
        });
    }
    g.EmployeeCount = employees;
    g.NamesFileTimeStamp.clear();

    const auto t0 = Clock::now();
    const char* reuse = std::getenv("BENCH_LOG");
    const std::string ordered = (fs::path(dir.str()) / "ordered.txt").string();
    const std::string shuffled = (fs::path(dir.str()) / "shuffled.txt").string();
    const std::string tag = std::to_string(lines) + "-" + std::to_string(days) + "-" + std::to_string(employees);
    if (reuse && fs::exists(fs::path(reuse) / ("ordered-" + tag + ".txt"))) {
        fs::copy_file(fs::path(reuse) / ("ordered-" + tag + ".txt"), ordered);
        fs::copy_file(fs::path(reuse) / ("shuffled-" + tag + ".txt"), shuffled);
    } else {
        // Made in a child of its own: a child starts from its parent's peak,
        // so the peak of every report's child is then the table's and its own.
        const Run made = inChild([&] {
            writeLog(ordered, lines, days, employees);
            writeShuffled(ordered, shuffled);
        });
        if (!made.ok) return 1;
        if (reuse) {
            fs::create_directories(reuse);
            fs::copy_file(ordered, fs::path(reuse) / ("ordered-" + tag + ".txt"), fs::copy_options::overwrite_existing);
            fs::copy_file(shuffled, fs::path(reuse) / ("shuffled-" + tag + ".txt"), fs::copy_options::overwrite_existing);
        }
    }
    std::printf("LOG.TXT: %ld lines over %d days, %d employees, %.1f MB, made in %.0f ms\n", lines, days, employees,
                fs::file_size(ordered) / 1e6, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    const DateValue first = MakeDate(2025, 1, 1);
    const DateValue last = first + days - 1;
    const DateValue day = first + days / 2;
    const int someoneIndex = 1234 % employees;
    const std::string someone = lastName(someoneIndex) + ", " + firstName(someoneIndex);
    auto exits = [](bool on) { G().LogExitTime = on ? -1 : 0; };
    auto period = [&](DateValue start, DateValue stop) {
        g.ReportStartDate = start, g.ReportStopDate = stop, g.ReportWorkGroups.clear(), g.ReportEmployeeIndex = -1;
    };
    struct Report {
        const char* name;
        std::function<void()> build;
        const std::string* txt;
        const std::string* csv;
    };
    const std::vector<Report> reports = {
        {"daily", [&] { exits(false), g.ReportDay = day, g.ReportWorkGroups.clear(), BuildDailyLogReport(); },
         &g.DailyTxtPath, &g.DailyCsvPath},
        {"daily, exit mode", [&] { exits(true), g.ReportDay = day, g.ReportWorkGroups.clear(), BuildDailyLogReport(); },
         &g.DailyTxtPath, &g.DailyCsvPath},
        {"monthly, December", [&] { g.ReportMonth = 12, g.ReportWorkGroups.clear(), g.ReportEmployeeIndex = -1, BuildMonthlyReport(); },
         &g.ReportTxtPath, &g.ReportCsvPath},
        {"vacation, December", [&] { g.ReportMonth = 12, g.ReportWorkGroups.clear(), g.ReportEmployeeIndex = -1, BuildVacationReport(); },
         &g.VacationTxtPath, &g.VacationCsvPath},
        {"exception, 12 hours", [&] { period(day + MakeTime(6, 0, 0), day + MakeTime(18, 0, 0)), g.ReportDay = 0, BuildExceptionReport(); },
         &g.ExceptTxtPath, &g.ExceptCsvPath},
        {"twice-tested, 12 hours", [&] { period(day + MakeTime(6, 0, 0), day + MakeTime(18, 0, 0)), g.ReportDay = 0, BuildTwiceTestedExceptionReport(); },
         &g.ExceptTxtPath, &g.ExceptCsvPath},
        {"attendance", [&] { BuildAttendanceReport(someoneIndex, 2026); }, &g.AttendTxtPath, &g.AttendCsvPath},
        {"individual, one", [&] { exits(false), period(first, last), g.ReportEmployeeName = someone, BuildIndividualLogReport(); },
         &g.IndivTxtPath, &g.IndivCsvPath},
        {"individual, all", [&] { exits(false), period(first, last), g.ReportEmployeeName.clear(), BuildIndividualLogReport(); },
         &g.IndivTxtPath, &g.IndivCsvPath},
        {"individual, one, exit mode", [&] { exits(true), period(first, last), g.ReportEmployeeName = someone, BuildIndividualLogReport(); },
         &g.IndivTxtPath, &g.IndivCsvPath},
        {"individual, all, exit mode", [&] { exits(true), period(first, last), g.ReportEmployeeName.clear(), BuildIndividualLogReport(); },
         &g.IndivTxtPath, &g.IndivCsvPath},
        {"occupancy, 12 hours", [&] { exits(true), period(day + MakeTime(6, 0, 0), day + MakeTime(18, 0, 0)), g.ReportEmployeeName.clear(), BuildOccupancyReport(); },
         &g.OccupancyTxtPath, &g.OccupancyCsvPath},
    };

    const char* only = std::getenv("BENCH_ONLY");
    const char* keepDir = std::getenv("BENCH_KEEP");
    const char* order = std::getenv("BENCH_ORDER");
    if (keepDir) fs::create_directories(keepDir);
    // BENCH_ONLY: one report by its name, or those starting with the text before a final "*".
    auto wanted = [&](const std::string& name) {
        const std::string o = only;
        return !o.empty() && o.back() == '*' ? name.rfind(o.substr(0, o.size() - 1), 0) == 0 : name == o;
    };
    const int rounds = std::getenv("BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("BENCH_ROUNDS"))) : 3;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    bool allOk = true, allWithin = true;
    for (const auto& [logLabel, logPath] : {std::pair<std::string, std::string>{"ordered", ordered}, {"shuffled", shuffled}}) {
        const std::string logName = logLabel;  // a plain variable, so the child's lambda may capture it
        if (order && logName != order) continue;
        fs::copy_file(logPath, g.LogFilePath, fs::copy_options::overwrite_existing);
        std::printf("\n%s log: wc -l %.1f ms\n", logName.c_str(), wcMs(g.LogFilePath));
        std::printf("%-30s %10s %8s %10s %10s\n", "report", "ms", "x wc -l", "peak MB", "cpu ms");
        for (const Report& r : reports) {
            if (only && !wanted(r.name)) continue;
            std::vector<double> ms, ratio, cpu;
            long peakKb = 0;
            bool ok = true;
            for (int round = 0; round < rounds; ++round) {
                // The files the runs before wrote go to the disk first: their
                // write-back is not this run's work, and the report this run
                // replaces then stands on the disk, as a plant's report of
                // the day before does.
                ::sync();
                const double wc = wcMs(g.LogFilePath);
                Run run = inChild(
                    [&] {
                        r.build();
                        if (!host.questions.empty() &&
                            host.questions[0].text.find("previous year") == std::string::npos) {
                            std::fprintf(stderr, "%s: %s\n", r.name, host.questions[0].text.c_str());
                            _exit(1);
                        }
                    },
                    false, [&] {
                        if (keepDir && round == 0) keep(keepDir, logName, r.name, *r.txt, *r.csv);
                    });
                ok = ok && run.ok;
                ms.push_back(run.ms), ratio.push_back(run.ms / wc), cpu.push_back(run.cpuMs);
                peakKb = std::max(peakKb, run.peakKb);
            }
            allOk = allOk && ok;
            const bool within = median(ratio) <= 10 && peakKb < 150 * 1024;
            allWithin = allWithin && within;
            std::printf("%-30s %10.1f %8.1f %10.1f %10.1f%s%s\n", r.name, median(ms), median(ratio), peakKb / 1024.0,
                        median(cpu), ok ? "" : "  (failed)", within ? "" : "  (over)");
        }
    }
    std::printf("\ntargets: within 10 times wc -l, under 150 MB peak: %s\n", allWithin ? "all met" : "NOT all met");
    return allOk ? 0 : 1;
}
