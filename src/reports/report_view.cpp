/*
 * Carries a report command from its opening checks to the screen or the printer. A command calls
 * BeginReportCommand, collects its parameters, runs its builder through BuildReport and passes the
 * file to ShowReportFile, which picks the built-in or the outside viewer by size. SetReportPrinter
 * prints the file at ReportTxtPath instead. Parameters and font settings travel through the shared
 * state G(), and WrittenReportTxt supplies the write count and heading lines of a report file.
 */
#include "reports/report_view.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <filesystem>

#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/outside_programs.h"
#include "platform/qt/qthost.h"
#include "core/formatting.h"
#include "platform/printer/printer.h"
#include "reports/employee_picker.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_prompts.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

void couldNotFindViewer() {
    host::Ask(" Could not find " + G().TextViewerPath +
                  ". Please check the path of the alternate viewer in the Setup General Configuration window.",
              "Velmora", host::Buttons::Ok);
}

// The heading goes in front of the file's lines; ShowReportFile counts PrintHeadingLines on that
// order, so the two must change together.
QString viewerText(const std::string& heading, const std::string& bytes) {
    QStringList lines;
    for (const std::string& l : SplitLines(heading)) lines << toQ(l);
    for (const std::string& l : DecodeTextBytes(bytes).lines) lines << toQ(l);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void ShowReportFile(const ReportView& view) {
    SharedState& g = G();
    g.ViewerBatchFile = view.batchFile;
    printer::SetPrinterFontSize(g.PrinterFontSize + view.printerSizeStep);
    // The file its builder wrote: one in another letter case is the same.
    const std::string file = ResolveNoCase(view.filePath).string();
    // A file for the outside viewer is not loaded into the built-in one,
    // which would never be shown; only when that viewer cannot be started
    // is the text loaded and shown after all.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // A file of exactly 32000 bytes still goes to the built-in viewer. If the size cannot be read,
    // outside stays false and the read below decides what happens.
    const bool outside = !ec && size > BuiltInViewerLimit;
    if (outside && StartOutsideViewer(G().TextViewerPath, file)) return;

    DispForm& viewer = qtwin::Instance<DispForm>();
    viewer.setWindowTitle(toQ(view.caption));
    viewer.SetTextBoxFont(g.PrinterFontName, g.PrinterFontSize + view.textSizeStep);

    std::string bytes, error;
    if (!ReadFileBytes(file, bytes, &error)) {
        // The form was already created by Instance, so it is unloaded before the question appears;
        // viewer must not be used after this.
        qtwin::Unload<DispForm>();
        host::Answer a = host::Ask(" Error opening " + file + " . The file may be too large. Open it with the viewer?",
                                   "Velmora", host::Buttons::OkCancel);
        if (a == host::Answer::Ok && !StartOutsideViewer(G().TextViewerPath, file)) couldNotFindViewer();
        return;
    }
    viewer.TextBox->setPlainText(viewerText(view.heading, bytes));
    viewer.PrintHeadingLines =
        static_cast<int>(SplitLines(view.heading).size()) + WrittenReportTxt(file).headingLines;
    viewer.FitToText();
    if (bytes.size() > BuiltInViewerLimit) {
        // When outside is true the start has already failed once, so it is not tried again: the
        // message follows and the text is shown here after all.
        if (!outside && StartOutsideViewer(G().TextViewerPath, file)) {  // the file grew since it was measured
            qtwin::Unload<DispForm>();
            return;
        }
        couldNotFindViewer();
    }
    qtwin::ShowModal(viewer);
    // The form may already have been unloaded while it was shown, hence the test.
    if (qtwin::IsLoaded<DispForm>()) qtwin::Unload<DispForm>();
}

// Compares the write count of this path around the builder call: 4 before and 5 after gives true,
// 4 and 4 gives false. The file's mere existence would not do, as it may come from an earlier run.
bool BuildReport(const std::string& txtPath, const std::function<void()>& builder) {
    const std::uint64_t before = WrittenReportTxt(txtPath).writes;
    builder();
    return WrittenReportTxt(txtPath).writes != before;
}

bool BeginReportCommand(const std::function<bool()>& checkPassWord, bool reloadNames) {
    if (!checkPassWord()) return false;
    if (reloadNames) ReloadNamesFileIfChanged();
    return true;
}

// Changes the answer in place. A single blank becomes the empty text only after the test for
// empty, so callers must go by the result to tell "all" from "cancelled".
bool TakeAllOrSome(std::string& answer) {
    if (answer.empty()) return false;
    if (answer == " ") answer.clear();
    return true;
}

bool AskWorkGroupsThenEmployee() {
    SharedState& g = G();
    // Cleared before the prompts, so a command limited to work groups does not keep the employee
    // of an earlier report.
    g.ReportEmployeeIndex = -1;
    g.ReportEmployeeName.clear();
    GetReportWorkGroups();
    if (!TakeAllOrSome(g.ReportWorkGroups)) return false;
    if (!g.ReportWorkGroups.empty()) return true;
    GetIndividualName();
    return TakeAllOrSome(g.ReportEmployeeName);
}

void SetReportPrinter(int copy) {
    SharedState& g = G();
    // A refused font name is only reported and printing goes on, while a refused font size ends
    // the command.
    if (!printer::SetPrinterFontName(g.PrinterFontName))
        host::Ask(g.PrinterFontName +
                      " not accepted as a printer font name.  Click Setup GeneralConfiguration and try Courier or "
                      "Courier New",
                  "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
    printer::SetPrinterOrientation(printer::Orientation::Landscape);
    if (!printer::SetPrinterFontSize(g.PrinterFontSize)) {
        host::Ask(ShortNumberText(g.PrinterFontSize) + " not accepted as a font size", "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
        return;
    }
    bool ok = false;
    {
        // The inner block ends the hourglass before the error message below can appear.
        ReportHourglass busy;
        TextFileContent report;
        std::string error;
        std::optional<printer::PrinterTarget> target;
        if (ReadTextFile(ResolveNoCase(g.ReportTxtPath), report, &error) &&
            (target = printer::CurrentTarget(g.AppDirectory, &error))) {
            printer::TextJob job(*target, "REPORT.TXT");
            const std::size_t headings = static_cast<std::size_t>(WrittenReportTxt(g.ReportTxtPath).headingLines);
            // The smaller count keeps the range inside the file if it has fewer lines than
            // recorded headings. The loop below still prints every line, headings included.
            job.setRepeatedHeading({report.lines.begin(), report.lines.begin() + std::min(headings, report.lines.size())});
            if (std::optional<printer::PrintChoice> picked = printer::CurrentPrinter())
                job.setPdfFile(printer::CopyPdfFile(picked->pdfFile, copy));
            // Set before the loop so that a report without lines still reaches job.end(). A failed
            // line or a failed end leads to abort.
            ok = true;
            for (const std::string& line : report.lines)
                if (!(ok = job.printLine(line))) break;
            if (ok) ok = job.end();
            if (!ok) job.abort();
        }
    }
    if (!ok) ReportMessage(" Error opening report file to print it");
}

std::string CaptionWithStamp(const std::string& title, bool twelveHour) {
    return title + "   " + ReportAsOfText(twelveHour);
}

}  // namespace velmora
