// The display form of test-log lines: strap columns switched off by
// DisabledStrapColumns are left out, times shown on the 12-hour clock when
// Reports12Hour is set.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The line with the switched-off strap columns left out (bit 4 wrist, 2 left
// foot, 1 right foot: status and resistance each); unchanged when no column
// is switched off.
std::string FormatLogLineForDisplay(const std::string& line);
// The same without a copy: `line` itself when no column is switched off,
// else the display form built in `out`.
std::string_view FormatLogLineForDisplay(const std::string& line, std::string& out);

// The TXT and CSV lines of the daily or individual report that one run of
// the log gave, in their display form and in the report files' form
// (UTF-16LE when `unicode`, as ReportFiles::Unicode() tells).
struct DisplayLinesMade {
    std::string txt, csv;
    bool any = false;
    void Clear() { txt.clear(), csv.clear(), any = false; }
    void Add(const std::string& txtLine, const std::string& csvLine, bool unicode);

private:
    std::string shown_;
};

// The heading of the log view, ending in two line breaks.
std::string LogViewHeading();

}  // namespace velmora
