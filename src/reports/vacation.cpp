/*
 * Turns one month of the attendance strings into a calendar listing, as fixed-column text and as
 * comma-separated lines. Both forms walk the employee table with the same filter and the same cell
 * writer, so they list the same employees in the same order. The lines are handed to ReportFiles
 * before the text file is tested and the files are written. The overload without parameters takes
 * them from the shared state.
 */
#include "reports/vacation.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "core/datetime.h"
#include "core/display_dates.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/host.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

// A number wider than the column is kept whole: 7 in width 3 gives two blanks and the 7, 1000
// gives all four digits and pushes its row one column to the right.
std::string rightAligned(long long n, std::size_t width) {
    std::string s = std::to_string(n);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

}  // namespace

void BuildVacationReport(int month, const std::string& workGroups, int32_t employeeIndex) {
    ReloadNamesFileIfChanged();
    const SharedState& g = G();
    // Nothing checks the month typed at the prompt; a number that names no
    // month gives no report rather than a calendar of a month that does not exist.
    if (month < 1 || month > 12) {
        ReportMessage(" The month number " + std::to_string(month) + " is not between 1 and 12; no vacation report was made.");
        return;
    }
    const DateValue now = NowValue();
    const CivilDate today = DatePart(now);
    int year = today.year;
    // In March, month 3 stays in this year and month 4 falls back to the year before.
    if (month > today.month) {
        ReportMessage("The month specified is greater than this month, so will use the previous year data.");
        --year;
    }
    const int days = DaysInMonth(year, month);
    // Held in an optional so that the hourglass can be ended before a failure message is shown.
    std::optional<ReportHourglass> busy(std::in_place);
    const std::string asOf = DisplayShortDate(now) + " " + ReportClockText(now);

    // Both conditions must hold: an employee picked by index is still left out when its group is
    // not in a list that was given.
    auto listed = [&](int32_t i) {
        if (employeeIndex != -1 && employeeIndex != i) return false;
        return workGroups.empty() || FindInGroupList(workGroups, GetGroupPart(g.Employees[i].EmployeeId)) >= 1;
    };
    // The day cells of one employee's row, each followed by `after`.
    const int firstDay = DayOfYear(MakeDate(year, month, 1));
    std::vector<std::string_view> letters;
    auto appendCells = [&](std::string& row, int32_t i, std::string_view after) {
        LeaveLettersOf(g.Employees[i].Attendance, firstDay, days, letters);
        for (std::string_view letter : letters) {
            row += letter == "A" ? std::string_view("-") : letter;
            row += after;
        }
    };

    ReportFiles files(g.VacationTxtPath, g.VacationCsvPath);
    files.TxtHeadingLine(std::string(45, ' ') + g.CompanyName + " Monthly Vacation Report for " + MonthName(month) +
                  "  " + std::to_string(year) + "    as of " + asOf);
    files.TxtHeadingLine("");
    std::string dayLine(43, ' ');
    for (int d = 1; d <= days; ++d) {
        char buf[16];
        // Three characters for each day, the width of a one-letter cell with the two blanks after
        // it.
        std::snprintf(buf, sizeof buf, " %-2d", d);
        dayLine += buf;
    }
    files.TxtHeadingLine(dayLine);
    files.TxtHeadingLine("  #         USER             ID#           ");
    const int32_t count = std::min(g.EmployeeCount, g.Employees.Slots());
    // Counts the listed rows of the text form only; the CSV rows carry the table position i + 1
    // instead.
    long long n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!listed(i)) continue;
        std::string row = rightAligned(++n, 3) + " " + FormatEmployeeUserColumn(i);
        appendCells(row, i, "  ");
        files.TxtLine(row);
    }

    files.CsvLine(" " + std::to_string(month) + ", =Month, " + " " + std::to_string(year) + ", =Year, " + "as of " +
                  asOf);
    for (int32_t i = 0; i < count; ++i) {
        if (!listed(i)) continue;
        const EmployeeRecord& r = g.Employees[i];
        std::string row = " " + std::to_string(i + 1) + ", " + r.FullName + ", " + r.EmployeeId + ", ";
        appendCells(row, i, ", ");
        files.CsvLine(row);
    }

    if (!files.CanWriteTxt()) {
        busy.reset();
        ReportMessage(" Error opening vacation report file to write");
        return;
    }
    if (!files.Write()) {
        busy.reset();
        ReportMessage(files.TxtFailed() ? " Error opening vacation report file to write"
                                        : " Error opening vacation report .CSV file to write");
    }
}

void BuildVacationReport() {
    const SharedState& g = G();
    BuildVacationReport(g.ReportMonth, g.ReportWorkGroups, g.ReportEmployeeIndex);
}

}  // namespace velmora
