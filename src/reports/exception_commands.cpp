#include "reports/exception_commands.h"

#include "core/names.h"
#include "core/state.h"
#include "mainwindow/dialogform.h"
#include "mainwindow/dispform.h"
#include "platform/printer/print_jobs.h"
#include "reports/employee_picker.h"
#include "reports/exception_report.h"
#include "reports/monthly_test_report.h"
#include "reports/report_commands.h"
#include "reports/report_common.h"
#include "reports/report_prompts.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

void exceptionCommand(const std::function<bool()>& checkPassWord, void (*build)()) {
    SharedState& g = G();
    if (!checkPassWord()) return;
    g.ExceptionWindowStart = MakeTime(0, 0, 0);
    g.ExceptionWindowStop = MakeTime(23, 59, 59);
    ReloadNamesFileIfChanged();
    if (!GetReportStopDateTime(NowValue()) || g.ReportStopDate == 0) return;
    if (!GetReportStartDateTime(g.ReportStopDate - 0.5) || g.ReportStartDate == 0) return;
    if (!AskWorkGroupsThenEmployee()) return;
    g.ReportDay = DateOnly(g.ReportStopDate);
    if (!BuildReport(g.ExceptTxtPath, build)) return;
    ShowReportFile({ViewerBatch::Except, "ISO-9000 ESD Protection Exceptions Test Report", g.ExceptTxtPath, "", 0, 0});
}

// The password, the month, the work groups and the employee, then the
// monthly report. False when the command ends before the report or the
// builder made none.
bool askAndBuildMonthlyReport(const std::function<bool()>& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return false;
    GetReportMonth();
    if (G().ReportMonth == 0) return false;
    if (!AskWorkGroupsThenEmployee()) return false;
    return BuildReport(G().ReportTxtPath, BuildMonthlyReport);
}

}  // namespace

void ExceptionsCommand(const std::function<bool()>& checkPassWord) {
    exceptionCommand(checkPassWord, BuildExceptionReport);
}

void TwiceTestedExceptionsCommand(const std::function<bool()>& checkPassWord) {
    exceptionCommand(checkPassWord, BuildTwiceTestedExceptionReport);
}

void DisplayMonthlyReportCommand(const std::function<bool()>& checkPassWord) {
    if (!askAndBuildMonthlyReport(checkPassWord)) return;
    SharedState& g = G();
    // The viewer prints the report landscape, in the printer font.
    printer::SetPrinterFontName(g.PrinterFontName);
    printer::SetPrinterOrientation(printer::Orientation::Landscape);
    ShowReportFile({ViewerBatch::Report, "ISO-9000 ESD Protection Monthly Test Report", g.ReportTxtPath, "", 0, 0});
}

void PrintMonthlyReportCommand(const std::function<bool()>& checkPassWord) {
    if (!askAndBuildMonthlyReport(checkPassWord)) return;
    // Every print job of this program ends where it starts, so none is left
    // open here. The print dialog chooses the printer and the copies.
    DialogForm& dialog = qtwin::Instance<DialogForm>();
    dialog.CMDialog1.Copies = 1;
    const bool chosen = dialog.CMDialog1.ShowPrinter();
    const int copies = dialog.CMDialog1.Copies;
    qtwin::Unload<DialogForm>();
    if (!chosen) {
        ReportMessage(" Cancel pressed or printer error");
        return;
    }
    for (int copy = 0; copy < copies; ++copy) SetReportPrinter(copy);
}

void InstallExceptionAndMonthlyReports() {
    InstallReportItem("mnuExceptions", ExceptionsCommand);
    InstallReportItem("mnuExceptions2", TwiceTestedExceptionsCommand);
    InstallReportItem("mnuDisplayReport", DisplayMonthlyReportCommand);
    InstallReportItem("mnuPrintReport", PrintMonthlyReportCommand);
}

}  // namespace velmora
