// The exception reports: the employees who have not passed their strap test
// within a period (EXCEPT.TXT and EXCEPT.CSV), and the variant that also
// lists those who have not passed twice, more than three hours apart. Both
// write the same file pair, so each run replaces the other's files.
#pragma once

#include <cstdint>
#include <string>

#include "core/datetime.h"

namespace velmora {

// What one run of an exception report covers.
struct ExceptionReportParams {
    DateValue StartDate{};  // period, date and time of day
    DateValue StopDate{};
    DateValue Day{};        // the day whose leave letters are shown; 0: the date of StopDate
    std::string WorkGroups;        // ";" or "," separated; empty: all but ExceptionIgnoreWorkgroup
    int32_t EmployeeIndex{-1};     // one employee; -1: all
    DateValue WindowStart{};       // time-of-day window shown in the header only
    DateValue WindowStop{MakeTime(23, 59, 59)};
};

enum class ExceptionReportKind { Exceptions, NotTestedTwice };

// Reads LOG.TXT and the employee table (after reloading NAMES.TXT when it
// changed on disk) and rewrites EXCEPT.TXT and EXCEPT.CSV. Failures are
// told in a message box; the result says whether both files were written.
bool BuildExceptionReportFiles(const ExceptionReportParams& params, ExceptionReportKind kind);

// The builders as the commands and the scheduler call them: the period,
// day, groups, employee and window come from the report parameters of the
// shared state; ReportDay is set to the date of ReportStopDate when it is 0.
void BuildExceptionReport();
void BuildTwiceTestedExceptionReport();

}  // namespace velmora
