/*
 * Writes the log lines of a span of days to the individual text and CSV files. The overload
 * without parameters chooses between the exit-paired report and the plain one. The plain one tries
 * both outputs and the log first, then leaves the walk to WriteLogDisplayLines.
 */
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
        // Opened just to report an unreadable log with its own message; the walk below opens the
        // log again for itself.
        TestLogLines log;
        if (!log.Open()) return fail(" Error opening Log file to read for daily report", true);
    }

    // Called on several threads at once, so it must not change anything it captures. The date it
    // sets is the one printed in the line.
    auto wanted = [&](TestLogLines& log, DateValue& date) {
        if (!employeeName.empty() && !log.NameIs(employeeName)) return false;
        date = log.Date();
        return date >= startDate && date <= stopDate;
    };
    if (!WriteLogDisplayLines(files, wanted)) return fail(" Error Generating Individual Log", true);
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
