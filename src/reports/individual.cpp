#include "reports/individual.h"

#include <string>
#include <vector>

#include "core/state.h"
#include "reports/daily_log.h"
#include "reports/log_display.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

void BuildIndividualLogReport(DateValue startDate, DateValue stopDate, const std::string& employeeName) {
    const SharedState& g = G();
    ReportFiles files(g.IndivTxtPath, g.IndivCsvPath);
    ReportHourglass busy;
    auto fail = [&](const std::string& text, bool write) {
        if (write) files.Write();  // the files were opened for output: they keep what was written
        busy.Release();
        ReportMessage(text);
    };
    if (!files.CanWriteTxt()) return fail(" Error opening daily log file to write", false);
    if (!files.CanWriteCsv()) return fail(" Error opening individual log .CSV file to write", true);
    {
        TestLogLines log;
        if (!log.Open()) return fail(" Error opening Log file to read for daily report", true);
    }

    // The lines of each run of the log are made on a worker, in the files'
    // form, and written in the log's order.
    std::vector<DisplayLinesMade> made(LogRunSlots);
    const bool unicode = files.Unicode();
    auto work = [&](TestLogLines& log, std::size_t slot) {
        DisplayLinesMade& out = made[slot];
        out.Clear();
        std::string txt, csv;
        while (log.Next()) {
            if (!employeeName.empty() && !log.NameIs(employeeName)) continue;
            const DateValue date = log.Date();
            if (date < startDate || date > stopDate) continue;
            if (LogReportLines(log.Line(), log.Fields(), date, txt, csv)) out.Add(txt, csv, unicode);
        }
    };
    auto take = [&](std::size_t slot, std::uint64_t) {
        files.TxtEncodedLines(made[slot].txt);
        files.CsvEncodedLines(made[slot].csv);
    };
    if (!WalkTestLogInRuns(work, take)) return fail(" Error Generating Individual Log", true);
    busy.Release();
    if (!files.Write()) ReportMessage(" Error Generating Individual Log");
}

void BuildIndividualLogReport() {
    const SharedState& g = G();
    if (g.LogExitTime != 0) {
        BuildExitLogReport(g.IndivTxtPath, g.IndivCsvPath);
        return;
    }
    BuildIndividualLogReport(g.ReportStartDate, g.ReportStopDate, g.ReportEmployeeName);
}

}  // namespace velmora
