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

namespace velmora {

namespace {

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// m/d/yyyy or, with shortYear, m/d/yy.
std::string slashDate(DateValue date, bool shortYear) {
    CivilDate c = DatePart(date);
    return std::to_string(c.month) + "/" + std::to_string(c.day) + "/" +
           (shortYear ? TwoDigits(c.year % 100) : std::to_string(c.year));
}

}  // namespace

std::string ReportLongDate(DateValue date) {
    static const DateNames names = [] {
        DateNames n;
        for (int d = 0; d < 7; ++d) n.dayName[d] = kDayNames[d];
        for (int m = 0; m < 12; ++m) n.monthName[m] = MonthName(m + 1);
        return n;
    }();
    return FormatDatePattern(date, host::current().locale().longDate, &names);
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
    files.TxtHeadingLine(" " + g.CompanyName + " ESD Protection Test Certification Report for " + ReportLongDate(reportDay) +
                  "    as of " + DisplayShortDate(now) + " " + ReportClockText(now));
    files.TxtHeadingLine("");
    files.TxtHeadingLine("");
    files.TxtHeadingLine("  #         USER             ID#         TYPE  CERTIFICATION EXPIRATION DATE");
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
        ReportMessage(" Error opening certification report file to write");
        return;
    }
    if (!files.Write()) {
        busy.reset();
        ReportMessage(files.TxtFailed() ? " Error opening certification report file to write"
                                        : " Error opening certification report .CSV file to write");
    }
}

void BuildCertificationReport() {
    const SharedState& g = G();
    BuildCertificationReport(g.ReportDay, g.ReportWorkGroups, g.ReportEmployeeIndex);
}

}  // namespace velmora
