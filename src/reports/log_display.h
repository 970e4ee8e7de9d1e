// The display form of test-log lines: strap columns switched off by
// DisabledStrapColumns are left out, times shown on the 12-hour clock when
// Reports12Hour is set.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

class ReportFiles;
class TestLogLines;

// The line with the switched-off strap columns left out (bit 4 wrist, 2 left
// foot, 1 right foot: status and resistance each); unchanged when no column
// is switched off.
std::string FormatLogLineForDisplay(const std::string& line);
// The same without a copy: `line` itself when no column is switched off,
// else the display form built in `out`.
std::string_view FormatLogLineForDisplay(const std::string& line, std::string& out);

// The TXT and CSV lines of the daily or individual report (LogReportLines
// in their display form) for every line of LOG.TXT that `wanted` takes,
// giving the line's date (it is called on several threads at once, each
// with a line of its own): made on the log walk's workers in the report
// files' form and written to `files` in the log's order. False when the log
// could not be read (`error` and the system's error number say why; what
// came before is written); `any` tells whether a line was written.
bool WriteLogDisplayLines(ReportFiles& files, const std::function<bool(TestLogLines& line, DateValue& date)>& wanted,
                          bool* any = nullptr, std::string* error = nullptr, int* errorNumber = nullptr);

// The heading of the log view, ending in two line breaks.
std::string LogViewHeading();

}  // namespace velmora
