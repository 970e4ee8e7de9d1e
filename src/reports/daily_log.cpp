#include "reports/daily_log.h"

#include <cmath>
#include <deque>

#include "core/display_dates.h"
#include "core/logline.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/textfile.h"
#include "reports/log_display.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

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
    // The pointer is back to normal before the box; the files keep what was
    // written up to the failure.
    auto fail = [&](const std::string& stage, const std::string& detail, int number, bool write) {
        std::string err;
        if (write) files.Write(&err);
        busy.Release();
        ReportMessage(stage + GetErrorDetails(detail, number));
    };
    std::string error;
    if (!files.CanWriteTxt(&error))
        return fail(" Error opening daily log file to write: ", error, files.ErrorNumber(), false);
    if (!files.CanWriteCsv(&error))
        return fail(" Error opening daily log .CSV file to write: ", error, files.ErrorNumber(), false);
    TestLogLines log;
    if (!log.Open(&error))
        return fail(" Error opening Log file to read for daily report: ", error, log.ErrorNumber(), true);
    files.TxtHeadingLine(header);

    const DateValue day = DateOnly(g.ReportDay);
    const std::string& groups = g.ReportWorkGroups;
    std::string txt, csv;
    bool written = false;
    while (log.Next()) {
        const DateValue date = log.Date();
        if (date == 0 || DateOnly(date) != day) continue;
        if (!groups.empty() && FindInGroupList(groups, WorkGroupOf(log.Fields().idField)) < 1) continue;
        if (!LogReportLines(log.Line(), log.Fields(), date, txt, csv)) continue;
        files.TxtLine(FormatLogLineForDisplay(txt));
        files.CsvLine(FormatLogLineForDisplay(csv));
        written = true;
    }
    if (log.Failed()) return fail(" Error Generating Daily Log: ", log.Error(), log.ErrorNumber(), true);
    if (!written) files.CsvLine(" ");
    if (!files.Write(&error)) fail(" Error Generating Daily Log: ", error, files.ErrorNumber(), false);
}

void BuildExitLogReport(const std::string& txtPath, const std::string& csvPath) {
    SharedState& g = G();
    ReportHourglass busy;
    ReportFiles files(txtPath, csvPath);
    auto fail = [&](const std::string& stage, const std::string& detail, int number, bool write) {
        std::string err;
        if (write) files.Write(&err);
        busy.Release();
        const std::string details = GetErrorDetails(detail, number);
        if (details.size() > 3 && g.AdminPasswordValid) ShowMessage(details, 5);
        ReportMessage(stage);
    };
    std::string error;
    if (!files.CanWriteTxt(&error))
        return fail(" Error opening daily log file to write", error, files.ErrorNumber(), false);
    if (!files.CanWriteCsv(&error))
        return fail(" Error opening daily log .CSV file to write", error, files.ErrorNumber(), false);
    TestLogLines log;
    if (!log.Open(&error)) return fail(" Error opening Log file to read for daily report", error, log.ErrorNumber(), true);

    const DateValue start = g.ReportStartDate, stop = g.ReportStopDate;
    const std::string& groups = g.ReportWorkGroups;
    const std::string& employee = g.ReportEmployeeName;
    // The window of records, oldest first; a record leaves it once one a
    // full day newer has been read.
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

    while (log.Next()) {
        // The period and the employee decide from the leading fields before
        // the whole record is read: most lines of a long log end here.
        const DateValue day = log.Date();
        if (!((start == 0 || day >= start) && day <= stop)) continue;
        if (!employee.empty() && !log.NameIs(employee)) continue;
        LogLine rec;
        try {
            if (!rec.ParseLine(std::string(log.Line()))) continue;
        } catch (const LogLineError&) {
            continue;  // a time or GMT difference that cannot be read: the line is left out
        }
        if (!groups.empty() && FindInGroupList(groups, rec.Workgroup) <= 0) continue;
        std::size_t n = window.size();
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
    if (log.Failed()) return fail(" Error Generating Daily Log", log.Error(), log.ErrorNumber(), true);
    while (!window.empty()) {
        LogLine oldest = std::move(window.front());
        window.pop_front();
        emitRecord(oldest);
    }
    if (!written) {
        files.TxtLine(" ");
        files.CsvLine(" ");
    }
    if (!files.Write(&error)) fail(" Error Generating Daily Log", error, files.ErrorNumber(), false);
}

}  // namespace velmora
