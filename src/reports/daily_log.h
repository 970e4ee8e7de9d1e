// The daily log report (DAILY.TXT / DAILY.CSV) and the exit-paired log
// report that it and the individual log report use when exits are logged.
#pragma once

#include <string>

namespace velmora {

// The test records of ReportDay for ReportWorkGroups; with LogExitTime set,
// the exit-paired report of that day.
void BuildDailyLogReport();

// The records of ReportStartDate .. ReportStopDate for ReportWorkGroups and
// ReportEmployeeName, each test with the date and time of the employee's
// next exit record, into the two files.
void BuildExitLogReport(const std::string& txtPath, const std::string& csvPath);

}  // namespace velmora
