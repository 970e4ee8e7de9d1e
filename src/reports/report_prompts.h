// The prompts of the Reports-menu commands. Each asks in one input box and
// puts its answer into the report parameters of the shared state.
#pragma once

#include <optional>
#include <string>

#include "core/datetime.h"

namespace velmora {

// A date (and time of day) as the user typed it, read in the order of the
// locale's short date form: numbers separated by "/", "-", "." or blanks, or
// a month name with day and year; an optional time "h:mm[:ss]" with AM / PM.
// Two-digit years 00..29 are 20xx, 30..99 19xx. nullopt for anything else.
std::optional<DateValue> ParseEnteredDate(const std::string& text);

// ReportDay from the day prompt; 0 when cancelled, emptied or illegal.
void GetReportDay();
void GetReportStartDate();
void GetReportStopDate();
// The parameter becomes `defaultValue` first and the entered date and time
// when one is accepted; the result tells which.
bool GetReportStartDateTime(DateValue defaultValue);
bool GetReportStopDateTime(DateValue defaultValue);
// ReportMonth: the number at the start of the answer, halves to even; 0 for
// Cancel, no number, or a value outside the 16-bit range.
void GetReportMonth();
// ReportWorkGroups as typed (empty after Cancel).
void GetReportWorkGroups();

}  // namespace velmora
