/*
 * Builds the monthly strap-test grid as a TXT and a CSV report, with a row per listed employee and
 * a group of codes per day. A code is settled in a fixed order: the default from the employee's
 * enable flags, the log's results in file order, the removal of high readings on unused straps,
 * and at output the leave letter. During the log walk `work` fills only the slot of its run, while
 * `take` alone writes the shared codes and the list of unmatched names. Each failure is told
 * through ReportMessage before false is returned.
 */
#include "reports/monthly_test_report.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/display_dates.h"
#include "core/employee.h"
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

// These index `shown`, Hit::code and the last dimension of DayCodes alike, and their order is the
// order of the codes within a day.
constexpr int Wrist = 0, Left = 1, Right = 2;

// The leading decimal digits of a part of a text, as a number; 0 without.
int leadingDigits(std::string_view text, std::size_t from, std::size_t length) {
    // substr throws when the start lies past the end, so a short or empty date text has to be
    // caught here; it then counts as 0, which is no valid month or day.
    if (from >= text.size()) return 0;
    text = text.substr(from, length);
    int n = 0;
    for (char c : text) {
        // Stops at the first character that is no digit: "3/" gives 3, "/1" gives 0.
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// One code per employee, day 1 to 31 and strap.
class DayCodes {
public:
    // The employee count must not be negative, since the cast would turn it into a huge size; the
    // caller clamps it.
    explicit DayCodes(int32_t employees) : codes_(static_cast<std::size_t>(employees) * 31 * 3, '.') {}
    // No bounds are checked, so callers keep the day within 1 to 31. Employee 2, day 5, strap Left
    // is cell (2 * 31 + 4) * 3 + 1 = 199.
    char& at(int32_t employee, int day, int strap) {
        return codes_[(static_cast<std::size_t>(employee) * 31 + static_cast<std::size_t>(day - 1)) * 3 +
                      static_cast<std::size_t>(strap)];
    }

private:
    std::vector<char> codes_;
};

// Whole texts are compared, case included. Any other status, an empty one too, leaves `code` as it
// was, which lets a record without a result for a strap keep the earlier one.
void applyStatus(std::string_view status, const char* ok, const char* lo, const char* hi, char& code) {
    if (status == ok) code = 'g';
    else if (status == lo) code = 'L';
    else if (status == hi) code = 'H';
}

// Both filters must agree: an index of -1 admits every employee, an empty group list every work
// group.
bool listed(const MonthlyReportParams& p, int32_t i) {
    if (p.EmployeeIndex != -1 && p.EmployeeIndex != i) return false;
    if (p.WorkGroups.empty()) return true;
    return FindInGroupList(p.WorkGroups, GetGroupPart(G().Employees[i].EmployeeId)) != 0;
}

}  // namespace

bool BuildMonthlyReportFiles(const MonthlyReportParams& p) {
    SharedState& g = G();
    if (p.Month < 1 || p.Month > 12) {
        ReportMessage(" The month number " + std::to_string(p.Month) + " is not a month from 1 to 12.");
        return false;
    }
    // Held in an optional so that the error paths can end it before their message; otherwise it
    // lasts until the function returns.
    std::optional<ReportHourglass> busy(std::in_place);
    // Bit 4 hides the wrist, 2 the left and 1 the right strap. So 3 leaves the wrist alone, and 7,
    // which would leave no column at all, shows all three instead.
    const int columns = g.DisabledStrapColumns;
    const bool allShown = (columns & 7) == 7;
    const bool shown[3] = {allShown || !(columns & 4), allShown || !(columns & 2), allShown || !(columns & 1)};
    const bool single = columns == 3 || columns == 5 || columns == 6;

    ReloadNamesFileIfChanged();
    // Taken after the reload, because it sizes the codes and bounds every employee index below.
    const int32_t count = std::max<int32_t>(0, std::min(g.EmployeeCount, g.Employees.Slots()));
    DayCodes codes(count);

    const DateValue now = NowValue();
    const CivilDate today = DatePart(now);
    int year = today.year;
    // A month still to come this year can only mean last year's: month 11 asked for in March 2024
    // reports November 2023. The current month stays in the current year.
    if (p.Month > today.month) {
        ReportMessage("The month specified is greater than this month, so will use the previous year data.");
        --year;
    }
    const int monthLength = DaysInMonth(year, p.Month);

    for (int32_t i = 0; i < count; ++i) {
        const EmployeeRecord& e = g.Employees[i];
        // All 31 days are filled whatever the month's length, as a log record may carry any day up
        // to 31; days past the month's end are not printed.
        for (int d = 1; d <= 31; ++d) {
            codes.at(i, d, Wrist) = e.WristEnable != 0 ? '-' : '.';
            codes.at(i, d, Left) = codes.at(i, d, Right) = e.FootEnable != 0 ? '-' : '.';
        }
    }

    // The month's records of the log, each run of it looked through on a
    // worker: its results (the codes a record gives, the names not in the
    // names file in the order first met) are applied here in the log's
    // order. A line that is no whole record is left out.
    struct Hit {
        int32_t employee;
        std::uint8_t day;
        char code[3];  // 0: the record leaves the strap's code as it is
    };
    // Belongs to a slot, not to a run: later runs use it again, so `work` must empty it first.
    struct RunFound {
        std::vector<Hit> hits;
        std::vector<std::string> unmatched;  // each once, in the order met
        std::unordered_set<std::string> seen;
    };
    LogRunResults<RunFound> found;
    std::vector<std::string> unmatched;
    std::unordered_set<std::string> unmatchedSeen;
    // Set by `take` while other workers may be reading it in `work`, hence atomic. Relaxed order
    // is enough, for it only spares collecting names; the limit itself is kept in `take`.
    std::atomic<bool> unmatchedFull{false};
    auto work = [&](TestLogRecords& log, std::size_t slot) {
        RunFound& out = found[slot];
        out.hits.clear(), out.unmatched.clear(), out.seen.clear();
        log.SetDateFilter([&](std::string_view date) {
            // The parts sit at fixed places, as in "03/15/2024": month at 0, day at 3, year at 6.
            // In "3/15/2024" the year would read as 24 and the record is passed over.
            return leadingDigits(date, 0, 2) == p.Month && leadingDigits(date, 6, 4) == year;
        });
        while (log.Next()) {
            const std::string& key = log.FullName();
            const int32_t i = FindEmployeeByFullName(key);
            // Comes before the day and strap checks, so a communication failure or exit record of
            // the month also adds its unknown name.
            if (i < 0 || i >= count) {
                if (!unmatchedFull.load(std::memory_order_relaxed) && out.seen.insert(key).second)
                    out.unmatched.push_back(key);
                continue;
            }
            const int day = leadingDigits(log.Field(3), 3, 2);
            // A day outside 1 to 31 would reach into another employee's cells.
            if (day < 1 || day > 31 || log.NoStraps()) continue;
            Hit hit{i, static_cast<std::uint8_t>(day), {0, 0, 0}};
            applyStatus(log.Field(5), "Wok", "Wlo", "Whi", hit.code[Wrist]);
            applyStatus(log.Field(6), "Lok", "Llo", "Lhi", hit.code[Left]);
            applyStatus(log.Field(7), "Rok", "Rlo", "Rhi", hit.code[Right]);
            if (hit.code[Wrist] || hit.code[Left] || hit.code[Right]) out.hits.push_back(hit);
        }
    };
    auto take = [&](std::size_t slot, std::uint64_t) {
        const RunFound& in = found[slot];
        // A run drops only its own duplicates, so names are checked again across runs. As runs are
        // taken in file order, the names kept are the first ones met in the log.
        for (const std::string& key : in.unmatched)
            if (unmatched.size() < MaxUnmatchedLogNames && unmatchedSeen.insert(key).second) unmatched.push_back(key);
        if (unmatched.size() >= MaxUnmatchedLogNames) unmatchedFull.store(true, std::memory_order_relaxed);
        // A later record overwrites an earlier one, so the day shows the last recognised result:
        // "Whi" followed by "Wok" ends as 'g'. A 0 must not be stored, or it would wipe out that
        // result.
        for (const Hit& hit : in.hits)
            for (int s = 0; s < 3; ++s)
                if (hit.code[s]) codes.at(hit.employee, hit.day, s) = hit.code[s];
    };
    {
        std::string error;
        int number = 0;
        // Runs before a failure may already be in `codes`, so the report is given up rather than
        // written from part of the log.
        if (!WalkTestLogRecordsInRuns(work, take, &error, &number)) {
            busy.reset();
            ReportMessage(" Error opening Log file " + g.LogFilePath + " to read: " + GetErrorDetails(error, number));
            return false;
        }
    }

    // A high reading of a strap that the employee does not use is no result.
    for (int32_t i = 0; i < count; ++i) {
        const EmployeeRecord& e = g.Employees[i];
        // Only 'H' is dropped, to '-' and not back to '.'; good and low readings stay. Employees
        // with both or neither enabled are left alone.
        const bool footOnly = e.WristEnable == 0 && e.FootEnable != 0;
        const bool wristOnly = e.WristEnable != 0 && e.FootEnable == 0;
        for (int d = 1; d <= 31; ++d) {
            if (footOnly && codes.at(i, d, Wrist) == 'H') codes.at(i, d, Wrist) = '-';
            if (wristOnly) {
                if (codes.at(i, d, Left) == 'H') codes.at(i, d, Left) = '-';
                if (codes.at(i, d, Right) == 'H') codes.at(i, d, Right) = '-';
            }
        }
    }

    // The codes of one day: the leave letter replaces them when it is not "A".
    const DateValue firstOfMonth = MakeDate(year, p.Month, 1);
    const int firstDayOfYear = DayOfYear(firstOfMonth);
    std::vector<std::string_view> leave;
    // The codes of every day of the month, each day followed by `after`.
    auto appendDays = [&](std::string& row, int32_t i, std::string_view after) {
        // `leave` is refilled for each row, and entry 0 is day 1 of the month.
        LeaveLettersOf(g.Employees[i].Attendance, firstDayOfYear, monthLength, leave);
        for (int d = 1; d <= monthLength; ++d) {
            const std::string_view letter = leave[static_cast<std::size_t>(d - 1)];
            for (int s = 0; s < 3; ++s) {
                if (!shown[s]) continue;
                // The letter is repeated for each strap shown, keeping the row aligned: "V" with
                // three straps gives "VVV".
                if (letter != "A") row += letter;
                else row += codes.at(i, d, s);
            }
            row += after;
        }
    };

    const std::string stamp = DisplayShortDate(now) + " " + ReportClockText(now, g.Reports12Hour != 0);
    ReportFiles files(g.ReportTxtPath, g.ReportCsvPath);
    std::string error;
    // Tests the TXT file alone; trouble with the CSV file comes to light in Write below.
    if (!files.CanWriteTxt(&error)) {
        busy.reset();
        ReportMessage(" Error opening report file " + g.ReportTxtPath + " to write: " +
                      GetErrorDetails(error, files.ErrorNumber()));
        return false;
    }

    files.TxtHeadingLine(std::string(45, ' ') + g.CompanyName + " Monthly ESD Protection Test Report for " +
                  MonthName(p.Month) + " " + std::to_string(year) + "    as of " + stamp);
    std::string straps = std::string(48, ' ') + "For ";
    if (shown[Wrist]) straps += "Wrist strap, ";
    if (shown[Left]) straps += "Left Heel, ";
    if (shown[Right]) straps += "Right Heel, ";
    files.TxtHeadingLine(straps);
    const std::string legendIndent(51, ' ');
    if (single) {
        files.TxtHeadingLine(legendIndent + "g=good, H=high, L=Low, .=not required, n= notTested, U=Unplanned, V=Vacation");
    } else {
        files.TxtHeadingLine(legendIndent + "g=good, H=high, L=Low, -=not measured, .=not required");
        files.TxtHeadingLine(legendIndent + "D=Disabled, h= Holiday, M=MiscAbs, N=NoReport, n= notTested, P=Personal");
        files.TxtHeadingLine(legendIndent + "S=Sick, T=Training, U=Unplanned, V=Vacation, X=eXpired, 4=4hours");
    }
    files.TxtHeadingLine("");
    // Each day number stands over its day's cells: with three codes a day
    // a blank, the number left-aligned in two and a blank; with fewer codes
    // the number loses its leading blank, so it never drifts off its cells.
    const int codesShown = (shown[Wrist] ? 1 : 0) + (shown[Left] ? 1 : 0) + (shown[Right] ? 1 : 0);
    // With one strap the day numbers start a column earlier, so that the units digit of a two-wide
    // number stands over the single code: both the 5 of " 5" and the 2 of "12".
    std::string days = std::string(single ? 46 : 47, ' ');
    std::string labels = "  #         USER                 ID#           ";
    for (int d = 1; d <= monthLength; ++d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, single ? "%2d " : codesShown >= 3 ? " %-2d " : "%-2d ", d);
        days += buf;
        if (shown[Wrist]) labels += "W";
        if (shown[Left]) labels += "L";
        if (shown[Right]) labels += "R";
        labels += single ? "  " : " ";
    }
    files.TxtHeadingLine(days);
    files.TxtHeadingLine(labels);
    int number = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!listed(p, i)) continue;
        char buf[32];
        // Numbers the listed rows without gaps, whereas the CSV rows carry the employee's place in
        // the names file's list. If only the fifth employee is listed, the TXT row says 1 and the
        // CSV row 5.
        std::snprintf(buf, sizeof buf, "%5d ", ++number);
        std::string row = buf + FormatEmployeeUserColumn(i);
        appendDays(row, i, single ? "  " : " ");
        files.TxtLine(row);
    }
    // These names go to the TXT report only.
    if (!unmatched.empty()) {
        files.TxtLine("");
        files.TxtLine("");
        files.TxtLine("The following names were found in the log file but have been changed or deleted in the names file");
        for (const std::string& name : unmatched) files.TxtLine(name);
    }

    files.CsvLine(" " + std::to_string(p.Month) + ", =Month, " + " " + std::to_string(year) + ", =Year, " + "as of " +
                  stamp);
    for (int32_t i = 0; i < count; ++i) {
        if (!listed(p, i)) continue;
        const EmployeeRecord& e = g.Employees[i];
        std::string row = " " + std::to_string(i + 1) + ", " + e.FullName + ", " + e.EmployeeId + ", ";
        // The separator follows a whole day, so a day's codes share one CSV field, as in "gLg, ".
        appendDays(row, i, ", ");
        files.CsvLine(row);
    }

    if (!files.Write(&error)) {
        busy.reset();
        ReportMessage((files.TxtFailed() ? " Error opening report file " + g.ReportTxtPath + " to write: "
                                         : " Error opening report .CSV file " + g.ReportCsvPath + " to write: ") +
                      GetErrorDetails(error, files.ErrorNumber()));
        return false;
    }
    return true;
}

// Runs the report with the choices held in the shared state. The result can be dropped, since the
// user has been told of a failure by then.
void BuildMonthlyReport() {
    const SharedState& g = G();
    MonthlyReportParams p;
    p.Month = g.ReportMonth;
    p.WorkGroups = g.ReportWorkGroups;
    p.EmployeeIndex = g.ReportEmployeeIndex;
    BuildMonthlyReportFiles(p);
}

}  // namespace velmora
