// What every report builder shares: the work-group list test, the fixed
// user column, and the date and time texts of headers and captions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

// The 1-based position of `value` (trimmed) in `list`, whose items are
// separated by ";" or, when a rest holds no ";", by ","; 0 when absent.
// Letter case counts.
int16_t FindInGroupList(std::string_view list, std::string_view value);

// " last, first, " blanks, the ID and one blank: always 41 characters, the ID
// right-aligned. Over-long parts are cut so the column keeps its width.
std::string FormatUserColumn(std::string_view lastName, std::string_view firstName, std::string_view id);
// FormatUserColumn of employee `index` of the table (LastName, FirstName,
// EmployeeId); the empty column's form for an index outside the table.
std::string FormatEmployeeUserColumn(int32_t index);

// A date in the locale's short date form.
std::string ReportShortDate(DateValue date);
// The time of day as "hh:mm:ss" on the 24-hour clock, or with twelveHour as
// "hh:mm:ss" with hours 01..12, a blank and the AM or PM text.
std::string ReportClockText(DateValue time, bool twelveHour = false);
// CompanyName, " as of ", today's short date, a blank and the time now: the
// tail of report captions and headers.
std::string ReportAsOfText(bool twelveHour = false);

}  // namespace velmora
