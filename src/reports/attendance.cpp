#include "reports/attendance.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/display_dates.h"
#include "core/datetime.h"
#include "core/employee_table.h"
#include "core/formatting.h"
#include "core/state.h"
#include "platform/host.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

void BuildAttendanceReport(int32_t employeeIndex, int reportYear) {
    const SharedState& g = G();
    if (employeeIndex < 0 || employeeIndex >= g.EmployeeCount || employeeIndex >= g.Employees.Slots()) return;
    const EmployeeRecord& r = g.Employees[employeeIndex];
    // The working calendar: the leave letter of every day of the year.
    std::vector<std::string_view> letters;
    LeaveLettersOf(r.Attendance, 1, 366, letters);
    std::vector<std::string> calendar(letters.begin(), letters.end());
    std::optional<ReportHourglass> busy(std::in_place);

    // The days of the year the employee has records on, each run of the log
    // looked through on a worker.
    const std::size_t yearDays = calendar.size();
    LogRunResults<std::vector<std::size_t>> found;
    auto work = [&](TestLogText& log, std::size_t slot) {
        std::vector<std::size_t>& days = found[slot];
        days.clear();
        LogDateCache dates;
        std::string_view f[6];
        while (log.Next()) {
            // A torn line, one that ends after its date, is no record.
            if (SplitLogFields(log.Line(), f, 6) < 5 || f[4].empty()) continue;
            if (f[0] != r.LastName || f[1] != r.FirstName || f[2] != r.EmployeeId) continue;
            DateValue date = dates.Read(f[3]);
            if (date == 0 || DatePart(date).year != reportYear) continue;
            std::size_t day = static_cast<std::size_t>(DayOfYear(date));
            if (day >= 1 && day <= yearDays) days.push_back(day);
        }
    };
    auto take = [&](std::size_t slot, std::uint64_t) {
        for (std::size_t day : found[slot]) calendar[day - 1] = "*";
    };
    if (!WalkTestLogTextInRuns(work, take)) {
        busy.reset();
        ReportMessage(" Error opening Log file to read");
        return;
    }

    const int year = DatePart(NowValue()).year;
    auto cellAt = [&](int counter) {
        return counter >= 1 && static_cast<std::size_t>(counter) <= calendar.size() ? calendar[counter - 1]
                                                                                    : std::string(" ");
    };
    ReportFiles files(g.AttendTxtPath, g.AttendCsvPath);
    files.TxtHeadingLine(std::string(28, ' ') + "Leave Status in " + std::to_string(year) + " for " + r.FirstName + " " +
                  r.LastName + " ID# " + r.EmployeeId);
    files.TxtHeadingLine("   * = Tested, A = Available, S = Sick, P = Personal Day, T = Training, X = Terminated");
    files.TxtHeadingLine("");
    files.TxtHeadingLine(std::string(42, ' ') + "Day of Month");
    std::string days = "Mo";
    for (int d = 1; d <= 31; ++d) days += " " + TwoDigits(d);
    files.TxtHeadingLine(days);
    files.TxtHeadingLine(std::string(96, '-'));
    files.CsvLine(r.FirstName);
    int counter = 0;
    for (int m = 1; m <= 12; ++m) {
        std::string txt = TwoDigits(m) + "  ";
        std::string csv;
        for (int d = 1; d <= DaysInMonth(year, m); ++d) {
            std::string c = cellAt(++counter);
            txt += c + "  ";
            csv += c + " ,";
        }
        files.TxtLine(txt);
        files.CsvLine(csv);
    }

    if (!files.CanWriteTxt()) {
        busy.reset();
        ReportMessage(" Error opening report file to write");
        return;
    }
    if (!files.Write()) {
        busy.reset();
        ReportMessage(files.TxtFailed() ? " Error opening report file to write"
                                        : " Error opening report .CSV file to write");
    }
}

void BuildAttendanceReport() {
    SharedState& g = G();
    const DateValue now = NowValue();
    const CivilDate today = DatePart(now);
    std::optional<std::string> answer = host::current().inputBox("Year?", "Year entry", " " + std::to_string(today.year));
    double value = answer ? RoundHalfEven(LeadingNumberValue(*answer)) : 0.0;
    if (!(value >= -32768.0 && value <= 32767.0)) value = 0;  // no year a calendar could hold
    const int year = static_cast<int>(value);
    if (year == 0) {
        g.ReportMonth = 0;
        return;
    }
    g.ReportMonth = static_cast<int16_t>(today.month);
    BuildAttendanceReport(g.ReportEmployeeIndex, year);
}

}  // namespace velmora
