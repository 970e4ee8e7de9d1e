#include "reports/daily_log.h"

#include <cmath>
#include <deque>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/logline.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"
#include "reports/log_display.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

// Inserts `count` blanks before 0-based index `at`.
void insertBlanks(std::string& s, std::size_t at, long count) {
    if (count > 0) s.insert(std::min(at, s.size()), static_cast<std::size_t>(count), ' ');
}

// 1-based position of the first "," after 1-based position c; 0 when none.
long commaAfter(const std::string& s, long c) {
    std::size_t p = s.find(',', static_cast<std::size_t>(std::max(0L, c)));
    return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

// The remainder of a daily line widened into its columns: the time and the
// three status codes at least 4 characters after their comma (the time 5
// from the start), the three resistances right-aligned in 7.
std::string widen(std::string r) {
    long c = 1;
    for (int pass = 0; pass < 4; ++pass) {
        long p = commaAfter(r, c);
        long w = c + 5 - p;
        if (p > 0 && w > 0) insertBlanks(r, static_cast<std::size_t>(p - 1), w);
        else w = 0;
        if (p > 0) c = p + w;
    }
    for (int pass = 0; pass < 3; ++pass) {
        long p = commaAfter(r, c);
        if (pass == 2 && p == 0) p = static_cast<long>(r.size()) + 1;
        long w = c + 8 - p;
        if (p > 0 && w > 0) insertBlanks(r, static_cast<std::size_t>(c), w);
        else w = 0;
        if (p > 0) c = p + w;
    }
    return r;
}

}  // namespace

std::string CompactCsvLine(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' || (i > 0 && line[i - 1] == ',')) out += line[i];
    return out;
}

bool DailyReportLines(const std::string& line, double day, const std::string& workGroups, std::string& txtLine,
                      std::string& csvLine) {
    std::string rest = line, last, first, idField, dateText;
    if (!LogLine::ParseField(rest, last, ",") || !LogLine::ParseField(rest, first, ",") ||
        !LogLine::ParseField(rest, idField, ",") || !LogLine::ParseField(rest, dateText, ","))
        return false;
    if (last == "*") return false;
    const DateValue date = ParseMdyDate(dateText);
    if (date == 0 || DateOnly(date) != DateOnly(day)) return false;
    std::size_t dash = idField.find('-');
    const std::string group = dash == std::string::npos ? std::string() : idField.substr(0, dash);
    if (!workGroups.empty() && FindInGroupList(workGroups, group) < 1) return false;

    // The raw line's first four commas end name, first name, ID and date.
    std::size_t commas[4];
    std::size_t from = 0;
    for (std::size_t& c : commas) {
        c = line.find(',', from);
        if (c == std::string::npos) return false;
        from = c + 1;
    }
    const std::string nameAndId = Trim(line.substr(0, commas[2] + 1));
    std::string r = line.substr(commas[3] + 1);
    std::size_t p = r.size() > 1 ? r.find(',', 1) : std::string::npos;
    if (p != std::string::npos) r = Trim(r.substr(0, p)) + ", " + r.substr(p + 1);

    const std::string shortDate = DisplayShortDate(date);
    csvLine = nameAndId + " " + shortDate + ", " + r;
    std::string t = r;
    std::size_t fail = t.find("Fail");
    if (fail != std::string::npos) t.erase(fail, 4);
    txtLine = FormatUserColumn(last, first, idField) + ", " + shortDate + ", " + widen(t);
    return true;
}

void BuildDailyLogReport() {
    SharedState& g = G();
    if (g.LogExitTime) {
        g.ReportEmployeeName.clear();
        g.ReportStartDate = g.ReportDay;
        g.ReportStopDate = g.ReportDay;
        BuildExitLogReport(g.DailyTxtPath, g.DailyCsvPath);
        return;
    }
    std::string header = "ISO-9000 ESD Protection Daily Log Report   " + ReportAsOfText(g.Reports12Hour != 0) +
                         "\r\n          Stat key: ok=in range, hi=resistance too high, lo=resistance too low, -=not "
                         "used\r\n" +
                         FormatLogLineForDisplay("LastName,  FirstName,       ID#,           Date, Time, WristStat, "
                                                 "LeftStat, RightStat, WristMegs, LeftMegs, RightMegs");
    if (!g.TestStationId.empty()) header += ", Station, GmtDiff";
    header += "\r\n";

    ReportHourglass busy;
    ReportFiles files(g.DailyTxtPath, g.DailyCsvPath);
    auto fail = [&](const std::string& stage, const std::string& detail, bool write) {
        std::string err;
        if (write) files.Write(&err);
        host::Ask(stage + GetErrorDetails(detail), "Velmora", host::Buttons::Ok);
    };
    std::string error;
    if (!files.CanWriteTxt(&error)) return fail(" Error opening daily log file to write: ", error, false);
    if (!files.CanWriteCsv(&error)) return fail(" Error opening daily log .CSV file to write: ", error, false);
    TextFileContent log;
    if (!ReadTextFile(ResolveNoCase(g.LogFilePath), log, &error))
        return fail(" Error opening Log file to read for daily report: ", error, true);
    files.TxtLine(header);
    bool written = false;
    for (const std::string& line : log.lines) {
        if (line.empty()) continue;
        std::string txt, csv;
        if (!DailyReportLines(line, g.ReportDay, g.ReportWorkGroups, txt, csv)) continue;
        files.TxtLine(FormatLogLineForDisplay(txt));
        files.CsvLine(FormatLogLineForDisplay(csv));
        written = true;
    }
    if (!written) files.CsvLine(" ");
    if (!files.Write(&error)) fail(" Error Generating Daily Log: ", error, false);
}

void BuildExitLogReport(const std::string& txtPath, const std::string& csvPath) {
    SharedState& g = G();
    ReportHourglass busy;
    ReportFiles files(txtPath, csvPath);
    auto fail = [&](const std::string& stage, const std::string& detail, bool write) {
        std::string err;
        if (write) files.Write(&err);
        const std::string details = GetErrorDetails(detail);
        if (details.size() > 3 && g.AdminPasswordValid) ShowMessage(details, 5);
        host::Ask(stage, "Velmora", host::Buttons::Ok);
    };
    std::string error;
    if (!files.CanWriteTxt(&error)) return fail(" Error opening daily log file to write", error, false);
    if (!files.CanWriteCsv(&error)) return fail(" Error opening daily log .CSV file to write", error, false);
    TextFileContent log;
    if (!ReadTextFile(ResolveNoCase(g.LogFilePath), log, &error))
        return fail(" Error opening Log file to read for daily report", error, true);

    std::deque<LogLine> window;
    bool written = false;
    auto emitRecord = [&](LogLine& f) {
        if (f.bExit && !window.empty()) {
            for (const LogLine& p : window)
                if (!p.bExit && p.ID == f.ID && std::fabs(p.LogDateTime - f.LogDateTime) < 0.0004) return;
        }
        const std::string line = f.FillLine();
        files.TxtLine(line);
        files.CsvLine(CompactCsvLine(line));
        written = true;
    };
    std::size_t lineNumber = 0;
    try {
        for (const std::string& text : log.lines) {
            ++lineNumber;
            if (text.empty()) continue;
            LogLine rec;
            std::size_t n = window.size();
            if (!rec.ParseLine(text)) continue;
            if (!((g.ReportStartDate == 0 || rec.LogDate >= g.ReportStartDate) && rec.LogDate <= g.ReportStopDate))
                continue;
            if (!g.ReportWorkGroups.empty() && FindInGroupList(g.ReportWorkGroups, rec.Workgroup) <= 0) continue;
            if (!g.ReportEmployeeName.empty() && g.ReportEmployeeName != rec.LName + ", " + rec.FName) continue;
            bool paired = false;
            if (rec.bExit && n >= 1) {
                for (auto it = window.rbegin(); it != window.rend(); ++it) {
                    LogLine& p = *it;
                    if (p.ID != rec.ID || p.bExitDateAlreadyNoted || p.bExit || p.ExitDate != 0) continue;
                    if (!paired) {
                        p.ExitDate = rec.LogDate;
                        p.ExitTime = rec.LogTime;
                        paired = true;
                    } else {
                        p.bExitDateAlreadyNoted = true;
                    }
                }
            }
            if (!paired) {
                window.push_back(rec);
                n = window.size();
            }
            if (n >= 2 && window.front().LogDateTime <= rec.LogDateTime - 1) {
                LogLine oldest = std::move(window.front());
                window.pop_front();
                emitRecord(oldest);
            }
        }
        while (!window.empty()) {
            LogLine oldest = std::move(window.front());
            window.pop_front();
            emitRecord(oldest);
        }
    } catch (const std::exception& e) {
        return fail(" Error Generating Daily Log", "line " + std::to_string(lineNumber) + ": " + e.what(), true);
    }
    if (!written) {
        files.TxtLine(" ");
        files.CsvLine(" ");
    }
    if (!files.Write(&error)) fail(" Error Generating Daily Log", error, false);
}

}  // namespace velmora
