// The report parameters: what the report builders read for their period,
// day, month, work groups and employee. The Reports-menu prompts and the
// scheduler fill them; they keep their last values for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "core/datetime.h"

namespace velmora {

struct ReportParametersBlock {
    int16_t ReportMonth{};             // 1..12 as asked; 0 = not given
    std::string ReportWorkGroups;      // items separated by ";" or ","; empty = all groups
    std::string ReportEmployeeName;    // FullName of the chosen employee; empty = all
    int32_t ReportEmployeeIndex{-1};   // table index of the chosen employee; -1 = all
    DateValue ReportDay{};             // day of the daily and certification reports; 0 = not given
    DateValue ReportStartDate{};       // start of the period of the log reports; 0 = not given
    DateValue ReportStopDate{};        // end of that period
    DateValue ExceptionWindowStart{};  // time-of-day window of the exception reports
    DateValue ExceptionWindowStop{};
    DateValue DailyWindowStart{};      // set by the daily command and the scheduler; read by no report
    DateValue DailyWindowStop{};
};

}  // namespace velmora
