#include "reports/occupancy.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    std::string error;
    {
        TestLogLines log;
        if (!log.Open(&error)) return fail(" Error opening Log file to read for Occupancy report. " + error);
    }

    // The last record of each ID in the window, with its place in the log;
    // an exit only removes. Each run of the log is read on a worker into
    // the last record or exit of each ID in it, in the order of those;
    // they are applied here in the log's order.
    struct InArea {
        std::uint64_t order;
        LogLine record;
    };
    struct Event {
        std::string id;
        LogLine record;  // its bExit: the ID left the area
    };
    LogRunResults<std::vector<Event>> found;
    auto work = [&](TestLogLines& log, std::size_t slot) {
        std::vector<Event>& events = found[slot];
        events.clear();
        std::string line;
        while (log.Next()) {
            // Lines dated outside the window end here, before the whole
            // record is read.
            const DateValue day = log.Date();
            if (day + 1 <= start || day > stop + 1) continue;
            if (!employeeName.empty() && !log.NameIs(employeeName)) continue;
            LogLine record;
            if (!record.ReadRecord(log.Line(), line)) continue;
            if (!(record.LogDateTime >= start && record.LogDateTime <= stop + 1)) continue;
            if (!workGroups.empty() && FindInGroupList(workGroups, record.Workgroup) < 1) continue;
            std::string id = record.ID;
            events.push_back(Event{std::move(id), std::move(record)});
        }
        // Only the last event of an ID counts, at its place.
        if (events.size() < 2) return;
        std::unordered_set<std::string_view> later;
        std::vector<bool> last(events.size());
        for (std::size_t k = events.size(); k-- > 0;) last[k] = later.insert(events[k].id).second;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < events.size(); ++k)
            if (last[k]) {
                if (kept != k) events[kept] = std::move(events[k]);
                ++kept;
            }
        events.resize(kept);
    };
    std::unordered_map<std::string, InArea> inArea;
    std::uint64_t order = 0;
    auto take = [&](std::size_t slot, std::uint64_t) {
        for (Event& event : found[slot]) {
            if (event.record.bExit) {
                inArea.erase(event.id);
                continue;
            }
            inArea.insert_or_assign(std::move(event.id), InArea{order++, std::move(event.record)});
        }
        found[slot].clear();
    };
    int number = 0;
    if (!WalkTestLogInRuns(work, take, &error, &number)) return fail(" Error Generating Occupancy Log. " + error);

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
