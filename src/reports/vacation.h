// The monthly vacation report: the leave calendar of one month, one row per
// employee with the leave letter of every day, from the employees'
// attendance strings. VACATION.TXT in fixed columns, VACATION.CSV
// comma-separated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Builds VACATION.TXT and VACATION.CSV for month 1..12 of the current year
// (the year before when the month is later than the current one), listing
// the employees of `workGroups` (empty: all) or the one at `employeeIndex`
// (-1: all). Tells its failures in message boxes.
void BuildVacationReport(int month, const std::string& workGroups, int32_t employeeIndex);
// The same from the report parameters.
void BuildVacationReport();

}  // namespace velmora
