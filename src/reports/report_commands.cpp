/*
 * Runs the Reports-menu commands, which start with BeginReportCommand and end in ShowReportFile.
 * The daily report's prompts leave their answers in the shared state, from which the builder is
 * run before the viewer opens. The log view has no builder but may first make a display copy of
 * the log; in both, a failed step returns before the viewer opens. InstallReportCommands ties the
 * handlers to their menu items.
 */
#include "reports/report_commands.h"

#include <QAction>

#include <filesystem>

#include "core/line_reader.h"
#include "core/menu_commands.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "reports/daily_log.h"
#include "reports/exception_commands.h"
#include "reports/individual_commands.h"
#include "reports/log_display.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_prompts.h"
#include "reports/report_view.h"
#include "reports/training.h"

namespace velmora {

void DailyLogCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    // Set on each run to the whole day, 00:00:00 to 23:59:59, so no window left in the shared
    // state carries over.
    g.DailyWindowStart = MakeTime(0, 0, 0);
    g.DailyWindowStop = MakeTime(23, 59, 59);
    GetReportDay();
    if (g.ReportDay == 0) return;
    GetReportWorkGroups();
    if (!TakeAllOrSome(g.ReportWorkGroups)) return;
    if (!BuildReport(g.DailyTxtPath, BuildDailyLogReport)) return;
    ShowReportFile({ViewerBatch::LogRep, CaptionWithStamp("ISO-9000 ESD Protection Daily Log Report"),
                    g.DailyTxtPath, "", 0, 0});
}

bool PrepareLogViewFile(std::string& shownPath) {
    SharedState& g = G();
    shownPath = ResolveNoCase(g.LogFilePath).string();
    if (g.DisabledStrapColumns == 0) return true;
    LineReader log;
    if (!log.Open(shownPath)) return true;  // the view asks about the unreadable log
    const std::filesystem::path formatted = ResolveNoCase(g.FormattedLogFilePath);
    FileRewriter out(ReplacedFileOf(formatted));
    // The display copy is written as the report files are.
    const bool unicode = g.UnicodeOutputFiles != 0;
    if (unicode) out.Append(Utf16LeBom);
    std::string decoded;
    std::string_view raw;
    while (log.Next(raw)) {
        // The CR LF is joined on before encoding, so that it too becomes UTF-16 when unicode is
        // on.
        out.Append(EncodeReportText(FormatLogLineForDisplay(std::string(LogLineText(raw, decoded))) + "\r\n", unicode));
    }
    // The loop also ends when reading fails, so Failed() is tested first: a partly read log is
    // then not committed over the earlier display copy.
    if (log.Failed() || !out.Commit()) {
        out.Abandon();
        ReportMessage(" Error opening " + g.FormattedLogFilePath);
        return false;
    }
    // Until here shownPath names the log itself, which is what the early true returns hand back.
    shownPath = formatted.string();
    return true;
}

void ViewLogCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord, false)) return;
    SharedState& g = G();
    std::string shown;
    const std::string caption = CaptionWithStamp("ISO-9000 ESD Protection Test Log", g.Reports12Hour != 0);
    if (!PrepareLogViewFile(shown)) return;
    ShowReportFile({ViewerBatch::ViewLog, caption, shown, LogViewHeading(), 1, 2});
}

void OperationMessagesCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord, false)) return;
    SharedState& g = G();
    const std::string caption = CaptionWithStamp("ISO-9000 ESD Protection Operation messages Log");
    std::error_code ec;
    // With ec given, exists() answers false on an error instead of throwing. After the message the
    // viewer is opened all the same.
    if (!std::filesystem::exists(ResolveNoCase(g.OperationFilePath), ec))
        ShowMessage("Could not locate the file " + g.OperationFilePath + ". But this message should create it.", 2);
    ShowReportFile({ViewerBatch::ViewOperations, caption, ResolveNoCase(g.OperationFilePath).string(), "", 1, 2});
}

void InstallReportItem(const std::string& item, const std::function<void(const PasswordCheck&)>& command) {
    // The lambda holds its own copy of command, so the menu item does not depend on the caller's
    // function object.
    InstallMenuCommand(item, [command] { command(MenuPasswordCheck); });
}

void InstallReportCommands() {
    InstallReportItem("mnuDaily", DailyLogCommand);
    InstallReportItem("mnuViewLog", ViewLogCommand);
    InstallReportItem("mnuErrorLog", OperationMessagesCommand);
    InstallReportItem("mnuTraining", TrainingCommand);
    InstallExceptionAndMonthlyReports();
    InstallMoreReportCommands();
}

}  // namespace velmora
