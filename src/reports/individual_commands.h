// The Reports-menu commands of the individual log, attendance, vacation,
// certification expiration and occupancy reports: the password, the names
// file, the prompts, the builder and the viewer, in that order.
#pragma once

#include "reports/report_commands.h"

namespace velmora {

// Installs the menu commands of the five commands below.
void InstallMoreReportCommands();

// NameForm.mnuIndividualLog_Click: start and stop day, the employee picker.
void IndividualLogCommand(const PasswordCheck& checkPassWord);
// NameForm.mnuAttendance_Click: one employee, then the year.
void AttendanceCommand(const PasswordCheck& checkPassWord);
// NameForm.mnuVacation_Click: month, work groups, the employee picker.
void VacationCommand(const PasswordCheck& checkPassWord);
// NameForm.mnuCertification_Click: day, work groups, the employee picker.
void CertificationCommand(const PasswordCheck& checkPassWord);
// NameForm.mnuOccupancy_Click: stop and start date and time, work groups,
// the employee picker.
void OccupancyCommand(const PasswordCheck& checkPassWord);

// The text the individual log viewer shows before the file: the caption,
// the status key and the column line in display form.
std::string IndividualLogHeading(const std::string& caption);

}  // namespace velmora
