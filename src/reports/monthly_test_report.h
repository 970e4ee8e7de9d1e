// The monthly test report: for one month, one row per employee with a code
// per strap and day (tested good, low or high, not tested, not required, or
// the leave letter of the day), written as REPORT.TXT and REPORT.CSV, and
// the names of the month's log records that the names table no longer holds.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct MonthlyReportParams {
    int Month{};                // 1 to 12
    std::string WorkGroups;     // ";" or "," separated; empty: all groups
    int32_t EmployeeIndex{-1};  // one employee; -1: all
};

// At most this many names of log records that match no employee are listed.
inline constexpr std::size_t MaxUnmatchedLogNames = 1000;

// Reads LOG.TXT and the employee table (after reloading NAMES.TXT when it
// changed on disk) and rewrites REPORT.TXT and REPORT.CSV. A month later than
// the current one is taken from the year before, after a message. Failures
// are told in a message box; the result says whether both files were written.
bool BuildMonthlyReportFiles(const MonthlyReportParams& params);

// The builder as the commands and the scheduler call it: month, groups and
// employee from the report parameters of the shared state.
void BuildMonthlyReport();

}  // namespace velmora
