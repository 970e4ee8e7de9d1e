#include "reports/exception_commands.h"

#include "core/names.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "reports/employee_picker.h"
#include "reports/exception_report.h"
#include "reports/monthly_test_report.h"
#include "reports/report_commands.h"
#include "reports/report_prompts.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

// Work groups, then the picker when the answer means all groups. False when
// a prompt was cancelled.
bool askGroupsAndEmployee() {
    SharedState& g = G();
    GetReportWorkGroups();
    if (!TakeAllOrSome(g.ReportWorkGroups)) return false;
    g.ReportEmployeeIndex = -1;
    g.ReportEmployeeName.clear();
    if (g.ReportWorkGroups.empty()) {
        GetIndividualName();
        if (!TakeAllOrSome(g.ReportEmployeeName)) return false;
    }
    return true;
}

void exceptionCommand(const std::function<bool()>& checkPassWord, void (*build)()) {
    SharedState& g = G();
    if (!checkPassWord()) return;
    g.ExceptionWindowStart = MakeTime(0, 0, 0);
    g.ExceptionWindowStop = MakeTime(23, 59, 59);
    ReloadNamesFileIfChanged();
    if (!GetReportStopDateTime(NowValue()) || g.ReportStopDate == 0) return;
    if (!GetReportStartDateTime(g.ReportStopDate - 0.5) || g.ReportStartDate == 0) return;
    if (!askGroupsAndEmployee()) return;
    g.ReportDay = DateOnly(g.ReportStopDate);
    build();
    ShowReportFile({ViewerBatch::Except, "ISO-9000 ESD Protection Exceptions Test Report", g.ExceptTxtPath, "", 0, 0});
}

}  // namespace

void ExceptionsCommand(const std::function<bool()>& checkPassWord) {
    exceptionCommand(checkPassWord, BuildExceptionReport);
}

void TwiceTestedExceptionsCommand(const std::function<bool()>& checkPassWord) {
    exceptionCommand(checkPassWord, BuildTwiceTestedExceptionReport);
}

void DisplayMonthlyReportCommand(const std::function<bool()>& checkPassWord) {
    SharedState& g = G();
    if (!BeginReportCommand(checkPassWord)) return;
    GetReportMonth();
    if (g.ReportMonth == 0) return;
    if (!askGroupsAndEmployee()) return;
    BuildMonthlyReport();
    ShowReportFile({ViewerBatch::Report, "ISO-9000 ESD Protection Monthly Test Report", g.ReportTxtPath, "", 0, 0});
}

void InstallExceptionAndMonthlyReports() {
    InstallReportItem("mnuExceptions", ExceptionsCommand);
    InstallReportItem("mnuExceptions2", TwiceTestedExceptionsCommand);
    InstallReportItem("mnuDisplayReport", DisplayMonthlyReportCommand);
}

}  // namespace velmora
