#include "reports/log_display.h"

#include <vector>

#include "core/logline.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/report_common.h"
#include "reports/report_files.h"

namespace velmora {

std::string FormatLogLineForDisplay(const std::string& line) {
    std::string out;
    const std::string_view shown = FormatLogLineForDisplay(line, out);
    return shown.data() == line.data() ? line : out;
}

std::string_view FormatLogLineForDisplay(const std::string& line, std::string& out) {
    const SharedState& g = G();
    const int bits = g.DisabledStrapColumns;
    if (bits == 0) return line;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t p = line.find(',', start);
        if (p == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, p - start));
        start = p + 1;
    }
    out.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (i == 4 && f.find(':') != std::string::npos && g.Reports12Hour) {
            DateValue t = 0;
            if (ParseTimeOfDay(Trim(f), t)) {
                out += ", " + ReportClockText(t, true);
                continue;
            }
        }
        if (((i == 5 || i == 8) && (bits & 4)) || ((i == 6 || i == 9) && (bits & 2)) ||
            ((i == 7 || i == 10) && (bits & 1)))
            continue;
        if (i != 0) out += ",";
        out += f;
    }
    return out;
}

std::string LogViewHeading() {
    return FormatLogLineForDisplay("LastName, FirstName,  ID#,                 Date, Time, WristStat, LeftStat, "
                                   "RightStat, WristMegs, LeftMegs, RightMegs, Station, GMTdif") +
           "\r\n          Stat key: ok=in range, hi=resistance too high, lo=resistance too low, -=not used\r\n"
           "                    Date is in mm-dd-yyyy format\r\n\r\n";
}

void DisplayLinesMade::Add(const std::string& txtLine, const std::string& csvLine, bool unicode) {
    ReportFiles::AppendEncodedLine(txt, FormatLogLineForDisplay(txtLine, shown_), unicode);
    ReportFiles::AppendEncodedLine(csv, FormatLogLineForDisplay(csvLine, shown_), unicode);
    any = true;
}

}  // namespace velmora
