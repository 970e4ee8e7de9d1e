/*
 * Brings log lines into display form and writes the wanted ones to a report's files. In
 * WriteLogDisplayLines workers turn runs of the log into encoded text, each in its own slot, and
 * the slots are then added in log order. The formatter finds columns by their position between
 * commas, so headings must have the same columns as the lines.
 */
#include "reports/log_display.h"

#include <vector>

#include "core/logline.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/report_common.h"
#include "reports/log_scan.h"
#include "reports/report_files.h"

namespace velmora {

std::string FormatLogLineForDisplay(const std::string& line) {
    std::string out;
    const std::string_view shown = FormatLogLineForDisplay(line, out);
    // A view that still points at the line means nothing was built in the buffer.
    return shown.data() == line.data() ? line : out;
}

// The view refers to one of the two arguments, so it must be used before either changes.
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
        // A time that cannot be parsed falls through and is written as it stands.
        if (i == 4 && f.find(':') != std::string::npos && g.Reports12Hour) {
            DateValue t = 0;
            if (ParseTimeOfDay(Trim(f), t)) {
                out += ", " + ReportClockText(t, true);
                continue;
            }
        }
        // Each bit removes a status and the resistance three fields later: with 4 set,
        // "n,f,i,d,t,a,b,c,1,2,3" becomes "n,f,i,d,t,b,c,2,3".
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

namespace {

// The lines one run of the log gave.
struct DisplayLinesMade {
    std::string txt, csv;
    bool any = false;
};

}  // namespace

bool WriteLogDisplayLines(ReportFiles& files, const std::function<bool(TestLogLines& line, DateValue& date)>& wanted,
                          bool* any, std::string* error, int* errorNumber) {
    LogRunResults<DisplayLinesMade> made;
    const bool unicode = files.Unicode();
    auto work = [&](TestLogLines& log, std::size_t slot) {
        DisplayLinesMade& out = made[slot];
        // Slots are used again for later runs, so the old text must go first.
        out.txt.clear();
        out.csv.clear();
        out.any = false;
        std::string txt, csv, shown;
        DateValue date = 0;
        while (log.Next()) {
            // The order matters: the filter sets the date that LogReportLines prints. A line with
            // nothing after its date is skipped.
            if (!wanted(log, date) || !LogReportLines(log.Line(), log.Fields(), date, txt, csv)) continue;
            ReportFiles::AppendEncodedLine(out.txt, FormatLogLineForDisplay(txt, shown), unicode);
            // Reuses the buffer, which is fine because the text line has already been appended.
            ReportFiles::AppendEncodedLine(out.csv, FormatLogLineForDisplay(csv, shown), unicode);
            out.any = true;
        }
    };
    bool written = false;
    // Runs for one slot at a time, so neither the files nor the flag needs a lock.
    auto take = [&](std::size_t slot, std::uint64_t) {
        files.TxtEncodedLines(made[slot].txt);
        files.CsvEncodedLines(made[slot].csv);
        written = written || made[slot].any;
    };
    const bool ok = WalkTestLogInRuns(work, take, error, errorNumber);
    // Also set when the walk failed, as earlier runs may have given lines by then.
    if (any) *any = written;
    return ok;
}

}  // namespace velmora
