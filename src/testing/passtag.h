// The pass tag printed after a passed test: a label built from the template
// ZEBRA.TXT, or a fixed generic tag, sent to the default printer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.h"

namespace velmora {

// "HH:MM:SS" on the 24-hour clock, a blank, and the date in the short date
// pattern of the locale (d dd M MM yy yyyy).
std::string TagTimeDateText(DateValue now, const std::string& shortDatePattern);
// First name, a blank, last name.
std::string TagNameText(const std::string& firstName, const std::string& lastName);

// The printed form of one template line; nullopt for a comment line (one
// holding ";"). "---date---" is replaced first; only the first occurrence of
// one placeholder is replaced, and the text before it loses its blanks at
// both ends.
std::optional<std::string> TemplateTagLine(std::string_view line, const std::string& timeDate,
                                           const std::string& name);
// The lines of the generic tag.
std::vector<std::string> GenericTagLines(const std::string& timeDate, const std::string& name);

// Prints the tag that TagType asks for, for the current employee. Failures
// are told through ShowMessage; nothing is raised to the caller.
void PrintPassTag();

}  // namespace velmora
