// The end of every Reports-menu command: the report's text file handed to
// the built-in viewer when it is small, to the outside viewer program when
// it is not, and the administrator-password and names-file steps in front.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/hourglass.h"

namespace velmora {

// Files longer than this go to the outside viewer.
inline constexpr std::uintmax_t BuiltInViewerLimit = 32000;

struct ReportView {
    std::string batchFile;     // the viewer's print batch file for this text
    std::string caption;
    std::string filePath;      // the file loaded, measured and handed to the outside viewer
    std::string heading;       // text shown before the file's content
    float textSizeStep = 0;    // added to PrinterFontSize for the text box
    float printerSizeStep = 0; // added to PrinterFontSize for the printer
};

// Loads the viewer with the file and shows it modally, or starts the outside
// viewer (TextViewerPath with the file as its one argument) for a file over
// the limit; the messages of a file that cannot be read and of a viewer
// program that cannot be started.
void ShowReportFile(const ReportView& view);

// Runs a report's builder: true when it put the report's text file in place
// (whole or, after a failure, as far as it got). A builder that refused its
// parameters or failed before writing leaves nothing to show or print: the
// command then ends, and no earlier report passes for this one.
bool BuildReport(const std::string& txtPath, const std::function<void()>& builder);

// The first steps of every report command: the password, then the names
// file reloaded when it changed on disk. False: the command ends.
bool BeginReportCommand(const std::function<bool()>& checkPassWord, bool reloadNames = true);

// The answers of the work-group prompt and the picker as the commands take
// them: false for an empty answer (cancelled); one blank becomes the empty
// text (all).
bool TakeAllOrSome(std::string& answer);

// The work-group prompt and, when its answer means all groups, the employee
// picker, as the commands ask them: ReportEmployeeIndex -1 and
// ReportEmployeeName empty first; false when either was cancelled.
bool AskWorkGroupsThenEmployee();

// The hourglass over the program while a builder works.
using ReportHourglass = qtwin::Hourglass;

// NameForm.SetReportPrinter: prints REPORT.TXT (ReportTxtPath) as one job on
// the current printer (the one picked in the print dialog, else the
// default) in PrinterFontName / PrinterFontSize, landscape. `copy` numbers
// the copies of one print command, so that copies printed to one picked PDF
// file each get their own file.
void SetReportPrinter(int copy = 0);

// The caption tail: three blanks, CompanyName, " as of ", today and the time.
std::string CaptionWithStamp(const std::string& title, bool twelveHour = false);

}  // namespace velmora
