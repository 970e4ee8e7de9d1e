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
#include "core/textfile.h"
#include "platform/host.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

// The characters (code points) of a text, one string each.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

// Comma-separated fields, each without its surrounding blanks.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        out.push_back(Trim(std::string_view(line).substr(start, comma == std::string::npos ? std::string::npos
                                                                                            : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

void BuildAttendanceReport(int32_t employeeIndex, int reportYear) {
    const SharedState& g = G();
    if (employeeIndex < 0 || employeeIndex >= g.EmployeeCount || employeeIndex >= g.Employees.Slots()) return;
    const EmployeeRecord& r = g.Employees[employeeIndex];
    std::vector<std::string> calendar = characters(r.Attendance);
    std::optional<ReportHourglass> busy(std::in_place);

    TextFileContent log;
    std::string error;
    if (!ReadTextFile(g.LogFilePath, log, &error)) {
        busy.reset();
        tell(" Error opening Log file to read");
        return;
    }
    for (const std::string& line : log.lines) {
        std::vector<std::string> f = fields(line);
        if (f.size() < 4 || f[0] != r.LastName || f[1] != r.FirstName || f[2] != r.EmployeeId) continue;
        DateValue date = ParseMdyDate(f[3]);
        if (date == 0 || DatePart(date).year != reportYear) continue;
        std::size_t day = static_cast<std::size_t>(DayOfYear(date));
        if (day >= 1 && day <= calendar.size()) calendar[day - 1] = "*";
    }

    const int year = DatePart(NowValue()).year;
    auto cellAt = [&](int counter) {
        return counter >= 1 && static_cast<std::size_t>(counter) <= calendar.size() ? calendar[counter - 1]
                                                                                    : std::string(" ");
    };
    ReportFiles files(g.AttendTxtPath, g.AttendCsvPath);
    files.TxtLine(std::string(28, ' ') + "Leave Status in " + std::to_string(year) + " for " + r.FirstName + " " +
                  r.LastName + " ID# " + r.EmployeeId);
    files.TxtLine("   * = Tested, A = Available, S = Sick, P = Personal Day, T = Training, X = Terminated");
    files.TxtLine("");
    files.TxtLine(std::string(42, ' ') + "Day of Month");
    std::string days = "Mo";
    for (int d = 1; d <= 31; ++d) days += " " + TwoDigits(d);
    files.TxtLine(days);
    files.TxtLine(std::string(96, '-'));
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
        tell(" Error opening report file to write");
        return;
    }
    if (!files.Write()) {
        busy.reset();
        tell(files.CanWriteTxt() && !files.CanWriteCsv() ? " Error opening report .CSV file to write"
                                                          : " Error opening report file to write");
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
