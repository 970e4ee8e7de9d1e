#include "reports/individual.h"

#include <optional>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/logline.h"
#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"
#include "reports/daily_log.h"
#include "reports/log_display.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

// The fields from the time on with the first "Fail" removed, the time and
// the three statuses at least 4 characters wide (blanks before their
// commas) and the three resistances right-aligned in at least 7.
std::string alignFields(std::string s) {
    std::size_t fail = s.find("Fail");
    if (fail != std::string::npos) s.erase(fail, 4);
    // Positions are 0-based; "previous" starts at the first character.
    std::size_t previous = 0;
    std::size_t from = 0;
    for (int k = 0; k < 4; ++k) {
        std::size_t comma = s.find(',', from);
        if (comma == std::string::npos) continue;
        if (comma < previous + 5) {
            s.insert(comma, previous + 5 - comma, ' ');
            comma = previous + 5;
        }
        previous = comma;
        from = comma + 1;
    }
    for (int k = 0; k < 3; ++k) {
        std::size_t comma = s.find(',', from);
        if (comma == std::string::npos) {
            if (k < 2) continue;
            comma = s.size();  // the end of the line ends the last resistance
        }
        if (comma < previous + 8) {
            s.insert(previous + 1, previous + 8 - comma, ' ');
            comma = previous + 8;
        }
        previous = comma;
        from = comma + 1;
    }
    return s;
}

}  // namespace

bool IndividualLogLines(const std::string& logLine, DateValue startDate, DateValue stopDate,
                        const std::string& employeeName, std::string& txtLine, std::string& csvLine) {
    if (logLine.empty()) return false;
    std::string rest = logLine;
    std::string lastName, firstName, idField, dateText;
    for (std::string* field : {&lastName, &firstName, &idField, &dateText})
        if (!LogLine::ParseField(rest, *field, ",")) return false;
    if (lastName == "*") return false;
    const DateValue date = ParseMdyDate(dateText);
    if (date < startDate || date > stopDate) return false;
    if (!employeeName.empty() && employeeName != lastName + ", " + firstName) return false;

    std::size_t timeComma = rest.find(',');
    if (timeComma != std::string::npos && timeComma > 0)
        rest = Trim(std::string_view(rest).substr(0, timeComma)) + ", " + rest.substr(timeComma + 1);

    // The commas the field cuts found are the line's first three.
    std::size_t idComma = 0;
    for (int k = 0; k < 3; ++k) idComma = logLine.find(',', k == 0 ? 0 : idComma + 1);
    const std::string dateShown = DisplayShortDate(date);
    csvLine = FormatLogLineForDisplay(Trim(std::string_view(logLine).substr(0, idComma + 2)) + " " + dateShown + ", " +
                                      rest);
    txtLine = FormatLogLineForDisplay(FormatUserColumn(lastName, firstName, idField) + ", " + dateShown + ", " +
                                      alignFields(rest));
    return true;
}

void BuildIndividualLogReport(DateValue startDate, DateValue stopDate, const std::string& employeeName) {
    const SharedState& g = G();
    ReportFiles files(g.IndivTxtPath, g.IndivCsvPath);
    std::optional<ReportHourglass> busy(std::in_place);
    if (!files.CanWriteTxt()) {
        busy.reset();
        tell(" Error opening daily log file to write");
        return;
    }
    if (!files.CanWriteCsv()) {
        files.Write();  // the text file was opened for output: it is left empty
        busy.reset();
        tell(" Error opening individual log .CSV file to write");
        return;
    }
    TextFileContent log;
    if (!ReadTextFile(g.LogFilePath, log)) {
        files.Write();
        busy.reset();
        tell(" Error opening Log file to read for daily report");
        return;
    }
    std::string txt, csv;
    for (const std::string& line : log.lines) {
        if (!IndividualLogLines(line, startDate, stopDate, employeeName, txt, csv)) continue;
        files.TxtLine(txt);
        files.CsvLine(csv);
    }
    busy.reset();
    if (!files.Write()) tell(" Error Generating Individual Log");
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
