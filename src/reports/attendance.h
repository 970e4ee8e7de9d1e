// The attendance report: one employee's leave letters for the year as twelve
// month rows of day cells, with "*" on the days the test log holds a record
// of that employee. ATTEND.TXT in fixed columns, ATTEND.CSV comma-separated.
#pragma once

#include <cstdint>

namespace velmora {

// Builds ATTEND.TXT and ATTEND.CSV for employee `employeeIndex`, marking the
// log records of `reportYear` by their day of the year. The grid follows the
// calendar of the current year. Tells its failures in message boxes; an index
// outside the table writes nothing.
void BuildAttendanceReport(int32_t employeeIndex, int reportYear);
// The command's builder: asks for the year, then builds for
// ReportEmployeeIndex. ReportMonth becomes 0 when no year was given (nothing
// is written), otherwise the current month.
void BuildAttendanceReport();

}  // namespace velmora
