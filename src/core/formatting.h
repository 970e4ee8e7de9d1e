// Numbers and dates in the fixed forms of the program's files: "." as the
// decimal point and month/day/year, whatever the locale.
#pragma once

#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

std::string FormatFixed3d1(float value);
std::string FormatFixed3d2(float value);
std::string FormatFixed3d3(float value);
std::string FormatFixed2d2(float value);
// mm/dd/yyyy; "00/00/0000" for no date (0) and any date before
// EarliestFileDate, which the form cannot carry.
std::string FormatMdyDate(DateValue date);

// 1 January 1900: the earliest date that mm/dd/yyyy reads back as written
// (a year below 1900 reads as 1900 years later).
inline constexpr DateValue EarliestFileDate = 2;

float ParseDotDecimal(std::string_view text);
// The date the text holds, or 0. A date before EarliestFileDate (month or
// day 0 of 1900, as in 00/00/0000) is no date either.
DateValue ParseMdyDate(std::string_view text);
// Whether a date text is in the form the log writer writes it: "MM-DD-YYYY"
// (or with '/'), digits where the digits go.
bool IsWrittenMdyDate(std::string_view text);
// ParseMdyDate for the date fields of log lines: the dates of texts in the
// written form are kept by text on each thread, as a log not in time order
// names a few hundred days in any order.
DateValue ParseLogDate(std::string_view text);
// True for the written form of no date: a text whose month, day and year
// make a date before EarliestFileDate, such as 00/00/0000.
bool IsNoDateText(std::string_view text);

// Hours to add to local time to reach GMT, for the host's current time.
float GetTimeZoneBiasHours();
// Local time minus GMT in hours.
float GetGmtDiff();

// The decimal number at the start of a text: blanks, tabs and line breaks are
// skipped wherever they stand, then an optional sign and digits with "." as
// the point; 0 when there is none.
double LeadingNumberValue(std::string_view text);
// A number as short text: at most seven significant digits, no zero before
// the point below 1, no trailing zeros, a blank before zero and positive
// values and "-" before negative ones.
std::string ShortNumberText(double number);

// True when the trimmed text is a plain decimal number: optional sign,
// digits, optionally "." and more digits (at least one digit in all).
bool IsPlainNumber(std::string_view text);
// Rounds halves to the even neighbour.
double RoundHalfEven(double value);

}  // namespace velmora
