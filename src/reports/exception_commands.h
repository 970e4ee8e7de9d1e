// The Reports-menu commands of the exception reports and the monthly test
// report (view and print): the password, the names file, the prompts, the
// builder and the viewer or the printer.
#pragma once

#include <functional>

namespace velmora {

// NameForm.mnuExceptions_Click: stop and start of the period, work groups,
// the employee picker when all groups were asked for, the exception report.
void ExceptionsCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuExceptions2_Click: the same, with the twice-tested report.
void TwiceTestedExceptionsCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuDisplayReport_Click: month, work groups, the employee picker
// when all groups were asked for, the monthly test report.
void DisplayMonthlyReportCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuPrintReport_Click: the same prompts and report, then the print
// dialog and REPORT.TXT printed landscape in as many copies as chosen there.
void PrintMonthlyReportCommand(const std::function<bool()>& checkPassWord);

// Installs the four menu commands.
void InstallExceptionAndMonthlyReports();

}  // namespace velmora
