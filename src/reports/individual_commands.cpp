/*
 * Runs five Reports-menu commands, which share one course: BeginReportCommand, the prompts,
 * BuildReport, then the viewer. A step that fails or brings no usable answer ends the command. The
 * answers travel through the report fields of the shared state, where the builders find them, so
 * the prompts must come before the build.
 */
#include "reports/individual_commands.h"

#include "core/state.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "reports/attendance.h"
#include "reports/certification.h"
#include "reports/employee_picker.h"
#include "reports/individual.h"
#include "reports/log_display.h"
#include "reports/occupancy.h"
#include "reports/report_prompts.h"
#include "reports/report_view.h"
#include "reports/vacation.h"

namespace velmora {

std::string IndividualLogHeading(const std::string& caption) {
    // Goes through the same formatter as the log lines, so switched-off strap columns vanish from
    // the heading too. Its fields must therefore keep the order of the log's. "Time" holds no
    // colon, so the clock conversion leaves it alone.
    std::string columns = FormatLogLineForDisplay(
        "LastName,  FirstName,       ID#,           Date, Time, WristStat, LeftStat, RightStat, WristMegs, LeftMegs, "
        "RightMegs, Station, GMTdif");
    // Depends on the same field that makes BuildIndividualLogReport choose the exit-paired report.
    if (G().LogExitTime != 0) columns += " Exit date, Exit time";
    return caption + "\r\n" +
           "          Stat key: ok=in range, hi=resistance too high, lo=resistance too low, -=not used\r\n" + columns +
           "\r\n\r\n";
}

void IndividualLogCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    GetReportStartDate();
    // A date of 0 counts as no answer and ends the command before the next prompt.
    if (g.ReportStartDate == 0) return;
    GetReportStopDate();
    if (g.ReportStopDate == 0) return;
    // The employee index here and the work groups below are reset so that no choice from an
    // earlier report carries over.
    g.ReportEmployeeIndex = -1;
    GetIndividualName();
    if (!TakeAllOrSome(g.ReportEmployeeName)) return;
    g.ReportWorkGroups.clear();
    if (!BuildReport(g.IndivTxtPath, [] { BuildIndividualLogReport(); })) return;
    // Made once and used both as the viewer's caption and in the heading, so the two show the same
    // stamp.
    const std::string caption =
        CaptionWithStamp("ISO-9000 ESD Protection Individual Log Report", g.Reports12Hour != 0);
    ShowReportFile({ViewerBatch::Indiv, caption, g.IndivTxtPath, IndividualLogHeading(caption), 0, 0});
}

void AttendanceCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    g.ReportEmployeeIndex = -1;
    // One employee must be chosen: no "All", the first one chosen already.
    IndividualEmployeeSelectionForm& picker = qtwin::Instance<IndividualEmployeeSelectionForm>();
    picker.AllBut->setEnabled(false);
    picker.HelpLab->setText(QString::fromUtf8(PickerOneEmployeeHelpText));
    // An empty list has no first entry to choose.
    if (picker.EmployeeSelectionCombo->ListCount() > 0) picker.EmployeeSelectionCombo->setListIndex(0);
    GetIndividualName();
    // A single blank counts as no choice, like an empty name.
    if (g.ReportEmployeeName.empty() || g.ReportEmployeeName == " ") return;
    // The month is looked at after the build, so a report can have been built and still not be
    // shown.
    if (!BuildReport(g.AttendTxtPath, [] { BuildAttendanceReport(); }) || g.ReportMonth == 0) return;
    ShowReportFile({ViewerBatch::Attend, CaptionWithStamp("ISO-9000 ESD Attendance Report"), g.AttendTxtPath, "", 0,
                    0});
}

void VacationCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    GetReportMonth();
    if (g.ReportMonth == 0) return;
    if (!AskWorkGroupsThenEmployee()) return;
    if (!BuildReport(g.VacationTxtPath, [] { BuildVacationReport(); })) return;
    ShowReportFile({ViewerBatch::Vacation, "ISO-9000 ESD Protection Monthly Vacation", g.VacationTxtPath, "", 0, 0});
}

void CertificationCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    GetReportDay();
    if (g.ReportDay == 0) return;
    if (!AskWorkGroupsThenEmployee()) return;
    if (!BuildReport(g.CertifTxtPath, [] { BuildCertificationReport(); })) return;
    ShowReportFile({ViewerBatch::Certif, "ISO-9000 ESD Protection Certification Expiration Report", g.CertifTxtPath,
                    "", 0, 0});
}

void OccupancyCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    if (!GetReportStopDateTime(NowValue()) || g.ReportStopDate == 0) return;
    // The stop is asked for first because the start prompt is given a time half a day before it: a
    // stop at 18:00 gives 06:00.
    if (!GetReportStartDateTime(g.ReportStopDate - 0.5) || g.ReportStartDate == 0) return;
    if (!AskWorkGroupsThenEmployee()) return;
    if (!BuildReport(g.OccupancyTxtPath, [] { BuildOccupancyReport(); })) return;
    ShowReportFile({ViewerBatch::Occupancy, g.CompanyName + " Occupancy Report (lists employees still in the area) ",
                    g.OccupancyTxtPath, "", 0, 0});
}

void InstallMoreReportCommands() {
    // Ties menu item names to the functions above; a further command needs its own line here.
    InstallReportItem("mnuIndividualLog", IndividualLogCommand);
    InstallReportItem("mnuAttendance", AttendanceCommand);
    InstallReportItem("mnuVacation", VacationCommand);
    InstallReportItem("mnuCertification", CertificationCommand);
    InstallReportItem("mnuOccupancy", OccupancyCommand);
}

}  // namespace velmora
