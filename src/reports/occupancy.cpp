#include "reports/occupancy.h"

#include <optional>
#include <vector>

#include "core/display_dates.h"
#include "core/logline.h"
#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"
#include "reports/daily_log.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

// Short date, a blank and the 24-hour hours and minutes.
std::string dateAndMinutes(DateValue value) {
    std::string clock = ReportClockText(value);  // hh:mm:ss
    std::size_t last = clock.rfind(host::current().locale().timeSeparator);
    return DisplayShortDate(value) + " " + (last == std::string::npos ? clock : clock.substr(0, last));
}

}  // namespace

void BuildOccupancyReport(DateValue start, DateValue stop, const std::string& workGroups,
                          const std::string& employeeName) {
    const SharedState& g = G();
    if (g.LogExitTime == 0) {
        tell("The Exit feature is not enabled in the General Configuration Setup Window.  Please refer to the online "
             "manual");
        return;
    }
    TextFileContent log;
    std::optional<ReportHourglass> busy(std::in_place);
    std::string error;
    if (!ReadTextFile(g.LogFilePath, log, &error)) {
        busy.reset();
        tell(" Error opening Log file to read for Occupancy report. " + error);
        return;
    }
    // The last record of each ID in the window, in the order those records
    // stand in the log; an exit only removes.
    std::vector<LogLine> inArea;
    try {
        for (const std::string& line : log.lines) {
            if (line.empty()) continue;
            LogLine record;
            if (!record.ParseLine(line)) continue;
            if (!(record.LogDateTime >= start && record.LogDateTime <= stop + 1)) continue;
            if (!workGroups.empty() && FindInGroupList(workGroups, record.Workgroup) < 1) continue;
            if (!employeeName.empty() && employeeName != record.LName + ", " + record.FName) continue;
            std::erase_if(inArea, [&](const LogLine& r) { return r.ID == record.ID; });
            if (!record.bExit) inArea.push_back(std::move(record));
        }
    } catch (const std::exception& e) {
        busy.reset();
        tell(" Error Generating Occupancy Log. " + std::string(e.what()));
        return;
    }

    ReportFiles files(g.OccupancyTxtPath, g.OccupancyCsvPath);
    if (!files.CanWriteTxt(&error)) {
        busy.reset();
        tell(" Error opening occupancy log file to write. " + error);
        return;
    }
    if (!files.CanWriteCsv(&error)) {
        files.Write();  // the text file was opened for output: it is left empty
        busy.reset();
        tell(" Error opening occupancy log .CSV file to write. " + error);
        return;
    }
    files.TxtLine(g.CompanyName + " Occupancy report - (lists who is still in the area) from " +
                  dateAndMinutes(start) + " to " + dateAndMinutes(stop) + "   as of " + dateAndMinutes(NowValue()));
    files.TxtLine("       USER                    ID#                 DATE       TIME  STATION  Gmtdiff");
    for (const LogLine& record : inArea) {
        const std::string line = record.FillOccupancyLine();
        files.TxtLine(line);
        files.CsvLine(CompactCsvLine(line));
    }
    if (inArea.empty()) {
        files.TxtLine(" ");
        files.CsvLine(" ");
    }
    busy.reset();
    if (!files.Write(&error)) tell(" Error opening occupancy log .CSV file to write. " + error);
}

void BuildOccupancyReport() {
    const SharedState& g = G();
    BuildOccupancyReport(g.ReportStartDate, g.ReportStopDate, g.ReportWorkGroups, g.ReportEmployeeName);
}

}  // namespace velmora
