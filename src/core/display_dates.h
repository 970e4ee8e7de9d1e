#pragma once

#include <string>
#include <string_view>

#include "core/datetime.h"
#include "platform/host.h"

namespace velmora {

// The date as people see it: the host locale's short-date pattern (d dd M MM
// yy yyyy, quoted literals, '' is a quote; other letter runs stay as they are).
std::string DisplayShortDate(DateValue date);
// The same text where it is used at once: it stays as it is until the next
// call on the same thread.
std::string_view DisplayShortDateView(DateValue date);

// The short-date pattern shown to people for a locale's own pattern (the
// host's rule: four-digit years, "M/d/yyyy" under the C locale).
using host::PeopleShortDatePattern;

// The date separator of a short-date pattern: its first character that is
// neither a letter nor a quote; "/" when it has none.
std::string DateSeparatorOf(const std::string& pattern);
// The separator of the host locale's short date.
std::string DisplayDateSeparator();

// A date in a Qt-style pattern. Without names only d dd M MM yy yyyy are
// replaced; with names also ddd/dddd (weekday, 1 = Sunday) and MMM/MMMM.
struct DateNames {
    std::string dayName[7];
    std::string monthName[12];
};
std::string FormatDatePattern(DateValue date, const std::string& pattern, const DateNames* names = nullptr);

// Two digits with a leading zero.
std::string TwoDigits(int value);

}  // namespace velmora
