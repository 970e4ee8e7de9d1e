/*
 * Works out one set of strap codes per employee from the test log and writes those who fail to a
 * text file and a CSV file. The two builders without parameters copy the report parameters of the
 * shared state and hand them to BuildExceptionReportFiles. That function reloads the names, seeds
 * the codes from the enabled straps, lets readLog overwrite them in log order, then filters and
 * writes. Results share their index with the employee table, so the table must not change between
 * the reload and the last line made. For each strap the latest record in the log decides; the
 * passing times serve the twice-tested report.
 */
#include "reports/exception_report.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "core/display_dates.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/logline.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

// Passing-test times start outside any period.
constexpr DateValue NoFirstPass = 1.0e9;
// The two start values are crossed, so the first passing test replaces both. An employee without
// one keeps them, and inPeriod then turns both down.
constexpr DateValue NoLastPass = -1.0e9;

// The three characters of the WLR column. An unassigned strap starts as '-' and an enabled one as
// 'x'; records change them to 'g', 'L', 'H' or '*'.
struct StrapCodes {
    char W = '-', L = '-', R = '-';
};

// What the log gave for the employee at the same index. Once set, testedTwice stays set, since
// later passes can only widen the span from firstPass to lastPass.
struct EmployeeResult {
    StrapCodes codes;
    DateValue firstPass = NoFirstPass;
    DateValue lastPass = NoLastPass;
    bool testedTwice = false;
};

// Date values count days, so 0.5 gives 43200. Comparing rounded seconds keeps tiny floating-point
// differences from deciding whether a time lies in the period.
long long wholeSeconds(DateValue v) { return std::llround(v * 86400.0); }

// "hh:mm" of a date-time value.
std::string hourMinute(DateValue v) {
    ClockTime t = TimePart(v);
    return TwoDigits(t.hour) + host::current().locale().timeSeparator + TwoDigits(t.minute);
}

// "ddddd hh:mm".
std::string dateHourMinute(DateValue v) { return DisplayShortDate(v) + " " + hourMinute(v); }

// "h:m": hours and minutes without leading zeros.
std::string shortHourMinute(DateValue v) {
    ClockTime t = TimePart(v);
    const std::string& sep = host::current().locale().timeSeparator;
    return std::to_string(t.hour) + sep + std::to_string(t.minute);
}

// Despite the name, a number out of range becomes 0 and not the nearest limit. The range test is
// negated so that a NaN also ends up as 0 before the cast to int.
int clampedNumber(std::string_view text, int low, int high) {
    double n = RoundHalfEven(LeadingNumberValue(text));
    if (!(n >= low && n <= high)) return 0;
    return static_cast<int>(n);
}

// The time of day of a record: hours and minutes, the seconds dropped. A
// time without ":" after its first character counts as midnight; an hour or
// minute out of range counts as 0.
DateValue recordTimeOfDay(std::string_view timeText) {
    std::size_t p = timeText.find(':');
    int hour = 0, minute = 0;
    if (p != std::string_view::npos && p >= 1) {
        hour = clampedNumber(timeText.substr(0, p), 0, 23);
        // At most two characters after the first colon are read, so "7:05:59" gives 7 and 5.
        minute = clampedNumber(timeText.substr(p + 1, 2), 0, 59);
    }
    return MakeTime(hour, minute, 0);
}

// The plain report counts the ends of the period and the twice-tested one does not: for a period
// from 08:00 to 20:00, a test at exactly 08:00 counts in the first and is dropped in the second.
bool inPeriod(DateValue t, DateValue start, DateValue stop, bool endsIncluded) {
    const long long s = wholeSeconds(t), a = wholeSeconds(start), b = wholeSeconds(stop);
    return endsIncluded ? (a <= s && s <= b) : (a < s && s < b);
}

// A status that matches none of the three leaves the code alone, so an empty field does not wipe
// out what an earlier record gave.
void applyStatus(std::string_view status, const char* ok, const char* lo, const char* hi, char& code) {
    if (status == ok) code = 'g';
    else if (status == lo) code = 'L';
    else if (status == hi) code = 'H';
}

// Judges a single record. Enabled straps must be ok, both heels for the foot flag, and whatever is
// enabled, either the wrist or both heels must be ok. With both flags 0, "Lok" and "Rok" together
// pass, while "Lok" alone does not.
bool recordPasses(const EmployeeRecord& e, std::string_view w, std::string_view l, std::string_view r) {
    const bool wOk = w == "Wok", lOk = l == "Lok", rOk = r == "Rok";
    if (e.WristEnable != 0 && !wOk) return false;
    if (e.FootEnable != 0 && (!lOk || !rOk)) return false;
    if (!wOk && (!lOk || !rOk)) return false;
    return true;
}

bool notGood(char c) { return c != 'g'; }
bool lowOrHigh(char c) { return c == 'L' || c == 'H'; }
// '*' is not among these, so an employee left with "***" by a communication failure is still
// listed when ShowFailedOnly is set.
bool unmeasured(char c) { return c == '-' || c == 'x'; }

// Rules T1 to T5.
bool failsTest(const EmployeeRecord& e, const StrapCodes& c) {
    // Applies the conditions of recordPasses to the final codes. With only the wrist enabled "g--"
    // is good; with only the feet enabled "-gg" is good. The last condition ignores the flags, so
    // "---" fails even when nothing is enabled.
    return (e.WristEnable != 0 && notGood(c.W)) || (e.FootEnable != 0 && (notGood(c.L) || notGood(c.R))) ||
           (notGood(c.W) && (notGood(c.L) || notGood(c.R)));
}

// Reads the period's records of LOG.TXT into the results. False with the
// reason when the log cannot be read. A line that is no whole record is
// left out. Each run of the log is looked through on a worker; what its
// records give is applied here in the log's order.
bool readLog(const ExceptionReportParams& p, ExceptionReportKind kind, std::vector<EmployeeResult>& results,
             std::string& error, int& number) {
    const SharedState& g = G();
    const bool twice = kind == ExceptionReportKind::NotTestedTwice;
    // The date filter sees whole days, so the start is rounded down: for a start at noon, lines of
    // that day must get through, and inPeriod then checks the exact time. The stop needs no
    // rounding, because a day that begins after it holds no time within the period.
    const DateValue firstDay = std::floor(p.StartDate), lastDay = p.StopDate;
    const int32_t count = static_cast<int32_t>(results.size());
    // What one record will change. Workers collect these instead of writing to the results, which
    // take alone updates.
    struct Hit {
        DateValue time;
        int32_t employee;
        char code[3];   // 0: the record leaves the strap's code as it is
        bool passes;    // a passing test (counted for the twice-tested report only)
        bool comFail;
    };
    LogRunResults<std::vector<Hit>> found;
    auto work = [&](TestLogRecords& log, std::size_t slot) {
        std::vector<Hit>& hits = found[slot];
        // A slot serves several runs in turn, so the hits of the run before must go first.
        hits.clear();
        // One cache for each run, so workers do not share it; neighbouring records with the same
        // date text are parsed once.
        LogDateCache dates;
        log.SetDateFilter([&](std::string_view text) {
            const DateValue day = dates.Read(text);
            return day >= firstDay && day <= lastDay;
        });
        while (log.Next()) {
            const std::string_view w = log.Field(5), l = log.Field(6), r = log.Field(7);
            const DateValue t = dates.Read(log.Field(3)) + recordTimeOfDay(log.Field(4));
            if (!inPeriod(t, p.StartDate, p.StopDate, !twice)) continue;
            const int32_t i = FindEmployeeByFullName(log.FullName());
            // The results were sized before the walk, so an index outside them is dropped.
            if (i < 0 || i >= count) continue;
            Hit hit{t, i, {0, 0, 0}, twice && recordPasses(g.Employees[i], w, l, r), w == "ComFail"};
            if (!hit.comFail) {
                applyStatus(w, "Wok", "Wlo", "Whi", hit.code[0]);
                applyStatus(l, "Lok", "Llo", "Lhi", hit.code[1]);
                applyStatus(r, "Rok", "Rlo", "Rhi", hit.code[2]);
            }
            if (hit.passes || hit.comFail || hit.code[0] || hit.code[1] || hit.code[2]) hits.push_back(hit);
        }
    };
    // Called for one run at a time and in log order, so it can write to the results without a lock
    // and a later record overrides an earlier one.
    auto take = [&](std::size_t slot, std::uint64_t) {
        for (const Hit& hit : found[slot]) {
            EmployeeResult& res = results[static_cast<std::size_t>(hit.employee)];
            if (hit.passes) {
                if (hit.time < res.firstPass) res.firstPass = hit.time;
                if (hit.time > res.lastPass) res.lastPass = hit.time;
                // Exactly three hours is not enough: passes at 08:00 and 11:00 leave the flag
                // unset, 08:00 and 11:01 set it.
                if (wholeSeconds(res.lastPass) - wholeSeconds(res.firstPass) > 3 * 3600) res.testedTwice = true;
            }
            if (hit.comFail) {
                // All three codes change, those of unassigned straps too. A later record replaces
                // just the codes it has a status for, so "***" followed by "Wok" alone becomes
                // "g**".
                res.codes = StrapCodes{'*', '*', '*'};
                continue;
            }
            if (hit.code[0]) res.codes.W = hit.code[0];
            if (hit.code[1]) res.codes.L = hit.code[1];
            if (hit.code[2]) res.codes.R = hit.code[2];
        }
    };
    return WalkTestLogRecordsInRuns(work, take, &error, &number);
}

// The group test also holds for a single chosen employee. When groups are given they alone decide,
// so the ignored group can still be reported by naming it; without groups its members are left
// out.
bool considered(const ExceptionReportParams& p, int32_t i) {
    if (p.EmployeeIndex >= 0 && i != p.EmployeeIndex) return false;
    const std::string group = GetGroupPart(G().Employees[i].EmployeeId);
    if (!p.WorkGroups.empty()) return FindInGroupList(p.WorkGroups, group) != 0;
    return group != G().ExceptionIgnoreWorkgroup;
}

// A leave letter other than "A" hides the measured codes, so "V" gives "VVV". This changes the
// text alone; whether the employee is listed was settled from the codes.
std::string codesText(const EmployeeRecord& e, const StrapCodes& c, DateValue day) {
    const std::string leave = LeaveLetter(e.Attendance, DayOfYear(day));
    if (leave != "A") return leave + leave + leave;
    return std::string{c.W, c.L, c.R};
}

std::string numberColumn(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5d ", n);
    return buf;
}

}  // namespace

bool BuildExceptionReportFiles(const ExceptionReportParams& params, ExceptionReportKind kind) {
    SharedState& g = G();
    const bool twice = kind == ExceptionReportKind::NotTestedTwice;
    // Held in an optional so the error paths can end it before a message box opens; otherwise it
    // ends with the function.
    std::optional<ReportHourglass> busy(std::in_place);
    ExceptionReportParams p = params;
    // Filled in on the copy, so the caller's parameters keep their 0.
    if (p.Day == 0) p.Day = DateOnly(p.StopDate);

    // Must come before the count and the results, since a reload can change the table their
    // indexes refer to.
    ReloadNamesFileIfChanged();
    // Bounded by the table's slots as well as the employee count, and never negative, as it
    // becomes the size of a vector.
    const int32_t count = std::max<int32_t>(0, std::min(g.EmployeeCount, g.Employees.Slots()));
    std::vector<EmployeeResult> results(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const EmployeeRecord& e = g.Employees[i];
        StrapCodes& c = results[static_cast<std::size_t>(i)].codes;
        // One foot flag covers both heels.
        if (e.WristEnable != 0) c.W = 'x';
        if (e.FootEnable != 0) c.L = c.R = 'x';
    }

    std::string error;
    int number = 0;
    // The report files are not touched before the log has been read, so a failure here leaves
    // those of the last run in place.
    if (!readLog(p, kind, results, error, number)) {
        busy.reset();
        ReportMessage(" Error opening " + g.LogFilePath + " to read: " + GetErrorDetails(error, number));
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const EmployeeRecord& e = g.Employees[i];
        StrapCodes& c = results[static_cast<std::size_t>(i)].codes;
        // A high reading on a strap that is not enabled goes back to '-' when the other kind is
        // enabled, so it no longer brings the employee into the CSV file. A low reading there
        // stays.
        if (e.WristEnable == 0 && e.FootEnable == -1 && c.W == 'H') c.W = '-';
        if (e.WristEnable == -1 && e.FootEnable == 0) {
            if (c.L == 'H') c.L = '-';
            if (c.R == 'H') c.R = '-';
        }
    }

    // Taken once, so both files carry the same moment.
    const DateValue now = NowValue();
    ReportFiles files(g.ExceptTxtPath, g.ExceptCsvPath);
    if (!files.CanWriteTxt(&error)) {
        busy.reset();
        ReportMessage(" Error opening exception report file to write: " + GetErrorDetails(error, files.ErrorNumber()));
        return false;
    }

    // EXCEPT.TXT.
    if (twice) {
        files.TxtHeadingLine(" " + g.CompanyName + " ESD Protection Twice Tested Exception Report from " +
                      dateHourMinute(p.StartDate) + " to " + dateHourMinute(p.StopDate) + "  as of " +
                      dateHourMinute(now));
        files.TxtHeadingLine("      Lists employees who have not tested twice within this period, but requires > 3 hour "
                      "interval between tests.");
        files.TxtHeadingLine("    For Wrist strap, Left Heel, and Right Heel");
    } else {
        files.TxtHeadingLine(" " + g.CompanyName + " ESD Protection Test Exception Report from " +
                      dateHourMinute(p.StartDate) + " to " + dateHourMinute(p.StopDate) + "   as of " +
                      dateHourMinute(now));
        std::string strapLine = "    For Wrist strap, Left Heel, and Right Heel";
        // The date part is taken off, as the window is a time of day. From 00:00:00 to 23:59:59
        // the values are 0 and 86399 and nothing is added; a stop at 17:00 gives 61200 and the
        // window is shown.
        const long long startSecs = wholeSeconds(p.WindowStart - std::floor(p.WindowStart));
        const long long stopSecs = wholeSeconds(p.WindowStop - std::floor(p.WindowStop));
        if (startSecs > 0 || stopSecs < 86399)
            strapLine += "  from " + shortHourMinute(p.WindowStart) + " - " + shortHourMinute(p.WindowStop);
        files.TxtHeadingLine(strapLine);
    }
    files.TxtHeadingLine(" g=good, H=high, L=Low, x=not measured today, -=not assigned, *=comfail");
    if (g.ShowFailedOnly == 0) {
        files.TxtHeadingLine(" S=Sick, T=Training, V=Vacation, D=Disabled, h= Holiday, M=MiscAbs");
        files.TxtHeadingLine(" N=NoReport, n= notTested, P=Personal, U=Unplanned, X=eXpired, 4=4hours");
    }
    files.TxtHeadingLine("");
    files.TxtHeadingLine("  #         USER                ID#           WLR");

    // CSV first line.
    ClockTime nowClock = TimePart(now);
    // The colon is fixed here, while hourMinute uses the locale's separator.
    files.CsvLine(DisplayShortDate(p.Day) + " ,   as of " + DisplayShortDate(now) + " " + TwoDigits(nowClock.hour) +
                  ":" + TwoDigits(nowClock.minute) + ":" + TwoDigits(nowClock.second));

    // Counted apart because the two files can list different employees; each numbers its own lines
    // without gaps.
    int txtNumber = 0, csvNumber = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!considered(p, i)) continue;
        const EmployeeRecord& e = g.Employees[i];
        const EmployeeResult& res = results[static_cast<std::size_t>(i)];
        const StrapCodes& c = res.codes;
        if (g.ShowFailedOnly != 0 && unmeasured(c.W) && unmeasured(c.L) && unmeasured(c.R)) continue;
        const bool failed = failsTest(e, c);
        bool inTxt, inCsv;
        if (twice) {
            inTxt = inCsv = failed || !res.testedTwice;
        } else {
            inTxt = failed;
            // The CSV file also takes employees who pass with a low or high code: with only the
            // wrist enabled, "gLg" is not a failure but is listed here.
            inCsv = failed || lowOrHigh(c.W) || lowOrHigh(c.L) || lowOrHigh(c.R);
        }
        const std::string codes = codesText(e, c, p.Day);
        const bool firstShown = twice && inPeriod(res.firstPass, p.StartDate, p.StopDate, false);
        // A single pass sets both times, so the last one is shown only when it is at least a
        // second after the first.
        const bool lastShown = twice && inPeriod(res.lastPass, p.StartDate, p.StopDate, false) &&
                               wholeSeconds(res.lastPass) > wholeSeconds(res.firstPass);
        if (inTxt) {
            std::string line = numberColumn(++txtNumber) + FormatEmployeeUserColumn(i) + codes;
            if (twice) {
                // Seven blanks stand in for two blanks and a five-character time, which keeps the
                // last pass in its column.
                line += firstShown ? "  " + hourMinute(res.firstPass) : std::string(7, ' ');
                line += lastShown ? "  " + hourMinute(res.lastPass) : std::string(7, ' ');
            }
            files.TxtLine(line);
        }
        if (inCsv) {
            std::string line = " " + std::to_string(++csvNumber) + ", " + e.FullName + ", " + e.EmployeeId + ", " + codes;
            if (firstShown) line += ",  " + hourMinute(res.firstPass);
            if (lastShown) line += ",  " + hourMinute(res.lastPass);
            files.CsvLine(line);
        }
    }

    if (!files.Write(&error)) {
        busy.reset();
        ReportMessage((files.TxtFailed() ? " Error opening exception report file to write: "
                                         : " Error opening exception report .CSV file to write: ") +
                      GetErrorDetails(error, files.ErrorNumber()));
        return false;
    }
    return true;
}

}  // namespace velmora

namespace velmora {

namespace {

// The result of the build is dropped here, since a failure has already been told in a message box.
void buildFromReportParameters(ExceptionReportKind kind) {
    SharedState& g = G();
    // The day stays in the shared state after the report, so it must be set back to 0 before a
    // later run can take it from a new stop date.
    if (g.ReportDay == 0) g.ReportDay = DateOnly(g.ReportStopDate);
    ExceptionReportParams p;
    p.StartDate = g.ReportStartDate;
    p.StopDate = g.ReportStopDate;
    p.Day = g.ReportDay;
    p.WorkGroups = g.ReportWorkGroups;
    p.EmployeeIndex = g.ReportEmployeeIndex;
    p.WindowStart = g.ExceptionWindowStart;
    p.WindowStop = g.ExceptionWindowStop;
    BuildExceptionReportFiles(p, kind);
}

}  // namespace

void BuildExceptionReport() { buildFromReportParameters(ExceptionReportKind::Exceptions); }

void BuildTwiceTestedExceptionReport() { buildFromReportParameters(ExceptionReportKind::NotTestedTwice); }

}  // namespace velmora
