#include "reports/occupancy.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/display_dates.h"
#include "core/logline.h"
#include "core/state.h"
#include "platform/host.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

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
        ReportMessage("The Exit feature is not enabled in the General Configuration Setup Window.  Please refer to "
                      "the online manual");
        return;
    }
    ReportHourglass busy;
    auto fail = [&](const std::string& text) {
        busy.Release();
        ReportMessage(text);
    };
    TestLogLines log;
    std::string error;
    if (!log.Open(&error)) return fail(" Error opening Log file to read for Occupancy report. " + error);

    // The last record of each ID in the window, with its place in the log;
    // an exit only removes.
    struct InArea {
        std::uint64_t order;
        LogLine record;
    };
    std::unordered_map<std::string, InArea> inArea;
    std::uint64_t order = 0;
    while (log.Next()) {
        // Lines dated outside the window end here, before the whole record
        // is read.
        const DateValue day = log.Date();
        if (day + 1 <= start || day > stop + 1) continue;
        if (!employeeName.empty() && !log.NameIs(employeeName)) continue;
        LogLine record;
        try {
            if (!record.ParseLine(std::string(log.Line()))) continue;
        } catch (const LogLineError&) {
            continue;  // a time or GMT difference that cannot be read: the line is left out
        }
        if (!(record.LogDateTime >= start && record.LogDateTime <= stop + 1)) continue;
        if (!workGroups.empty() && FindInGroupList(workGroups, record.Workgroup) < 1) continue;
        if (record.bExit) {
            inArea.erase(record.ID);
            continue;
        }
        std::string id = record.ID;
        inArea.insert_or_assign(std::move(id), InArea{order++, std::move(record)});
    }
    if (log.Failed()) return fail(" Error Generating Occupancy Log. " + log.Error());

    std::vector<const InArea*> listed;
    listed.reserve(inArea.size());
    for (const auto& [id, entry] : inArea) listed.push_back(&entry);
    std::sort(listed.begin(), listed.end(), [](const InArea* a, const InArea* b) { return a->order < b->order; });

    ReportFiles files(g.OccupancyTxtPath, g.OccupancyCsvPath);
    if (!files.CanWriteTxt(&error)) return fail(" Error opening occupancy log file to write. " + error);
    if (!files.CanWriteCsv(&error)) {
        files.Write();  // the text file was opened for output: it is left empty
        return fail(" Error opening occupancy log .CSV file to write. " + error);
    }
    files.TxtHeadingLine(g.CompanyName + " Occupancy report - (lists who is still in the area) from " +
                  dateAndMinutes(start) + " to " + dateAndMinutes(stop) + "   as of " + dateAndMinutes(NowValue()));
    files.TxtHeadingLine("       USER                    ID#                 DATE       TIME  STATION  Gmtdiff");
    for (const InArea* entry : listed) {
        const std::string line = entry->record.FillOccupancyLine();
        files.TxtLine(line);
        files.CsvLine(CompactCsvLine(line));
    }
    if (listed.empty()) {
        files.TxtLine(" ");
        files.CsvLine(" ");
    }
    if (!files.Write(&error)) fail(" Error opening occupancy log .CSV file to write. " + error);
}

void BuildOccupancyReport() {
    const SharedState& g = G();
    BuildOccupancyReport(g.ReportStartDate, g.ReportStopDate, g.ReportWorkGroups, g.ReportEmployeeName);
}

}  // namespace velmora
