#include "reports/certification.h"

#include <cstdio>
#include <optional>

#include "core/display_dates.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/host.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"
#include "reports/vacation.h"

namespace velmora {

namespace {

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// m/d/yyyy or, with shortYear, m/d/yy.
std::string slashDate(DateValue date, bool shortYear) {
    CivilDate c = DatePart(date);
    return std::to_string(c.month) + "/" + std::to_string(c.day) + "/" +
           (shortYear ? twoDigits(c.year % 100) : std::to_string(c.year));
}

}  // namespace

std::string ReportLongDate(DateValue date) {
    const std::string& pattern = host::current().locale().longDate;
    const CivilDate c = DatePart(date);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char ch = pattern[i];
        if (ch == '\'') {
            std::size_t end = pattern.find('\'', i + 1);
            if (end == std::string::npos) end = pattern.size();
            if (end == i + 1) out += '\'';
            else out.append(pattern, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch) ++run;
        const std::string month = MonthName(c.month);
        const std::string day = kDayNames[Weekday(date) - 1];
        if (ch == 'd') out += run == 1 ? std::to_string(c.day) : run == 2 ? twoDigits(c.day) : run == 3 ? day.substr(0, 3) : day;
        else if (ch == 'M') out += run == 1 ? std::to_string(c.month) : run == 2 ? twoDigits(c.month) : run == 3 ? month.substr(0, 3) : month;
        else if (ch == 'y' && (run == 2 || run == 4)) out += run == 2 ? twoDigits(c.year % 100) : std::to_string(c.year);
        else out.append(pattern, i, run);
        i += run;
    }
    return out;
}

void BuildCertificationReport(DateValue reportDay, const std::string& workGroups, int32_t employeeIndex) {
    ReloadNamesFileIfChanged();
    const SharedState& g = G();
    const DateValue now = NowValue();
    std::optional<ReportHourglass> busy(std::in_place);
    auto listed = [&](int32_t i) {
        if (employeeIndex >= 0 && employeeIndex != i) return false;
        const EmployeeRecord& r = g.Employees[i];
        if (!workGroups.empty() && FindInGroupList(workGroups, GetGroupPart(r.EmployeeId)) < 1) return false;
        return r.CertExpiration <= reportDay;
    };

    ReportFiles files(g.CertifTxtPath, g.CertifCsvPath);
    files.TxtLine(" " + g.CompanyName + " ESD Protection Test Certification Report for " + ReportLongDate(reportDay) +
                  "    as of " + DisplayShortDate(now) + " " + ReportClockText(now));
    files.TxtLine("");
    files.TxtLine("");
    files.TxtLine("  #         USER             ID#         TYPE  CERTIFICATION EXPIRATION DATE");
    files.CsvLine(FormatMdyDate(reportDay));
    const int32_t count = std::min(g.EmployeeCount, g.Employees.Slots());
    long long n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!listed(i)) continue;
        const EmployeeRecord& r = g.Employees[i];
        ++n;
        char number[24];
        std::snprintf(number, sizeof number, "%3lld ", n);
        files.TxtLine(number + FormatEmployeeUserColumn(i) + r.CertType + ", " + slashDate(r.CertExpiration, false));
        files.CsvLine(" " + std::to_string(n) + ", " + r.FullName + ", " + r.EmployeeId + ", " + r.CertType + ", " +
                      slashDate(r.CertExpiration, true));
    }

    if (!files.CanWriteTxt()) {
        busy.reset();
        tell(" Error opening certification report file to write");
        return;
    }
    if (!files.Write()) {
        busy.reset();
        tell(files.CanWriteTxt() && !files.CanWriteCsv() ? " Error opening certification report .CSV file to write"
                                                          : " Error opening certification report file to write");
    }
}

void BuildCertificationReport() {
    const SharedState& g = G();
    BuildCertificationReport(g.ReportDay, g.ReportWorkGroups, g.ReportEmployeeIndex);
}

}  // namespace velmora
