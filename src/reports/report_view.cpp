#include "reports/report_view.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>

#include "core/names.h"
#include "core/state.h"
#include "core/textfile.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"
#include "reports/report_common.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

void couldNotFindViewer() {
    host::Ask(" Could not find " + G().TextViewerPath +
                  ". Please check the path of the alternate viewer in the Setup General Configuration window.",
              "Velmora", host::Buttons::Ok);
}

QString viewerText(const std::string& heading, const std::string& bytes) {
    QStringList lines;
    for (const std::string& l : SplitLines(heading)) lines << toQ(l);
    for (const std::string& l : DecodeTextBytes(bytes).lines) lines << toQ(l);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

bool StartOutsideViewer(const std::string& filePath) {
    const std::string& program = G().TextViewerPath;
    if (Trim(program).empty()) return false;
    return QProcess::startDetached(toQ(program), {toQ(filePath)});
}

void ShowReportFile(const ReportView& view) {
    SharedState& g = G();
    g.ViewerBatchFile = view.batchFile;
    DispForm& viewer = qtwin::Instance<DispForm>();
    viewer.setWindowTitle(toQ(view.caption));
    viewer.SetTextBoxFont(g.PrinterFontName, g.PrinterFontSize + view.textSizeStep);
    printer::SetPrinterFontSize(g.PrinterFontSize + view.printerSizeStep);

    std::string bytes, error;
    if (!ReadFileBytes(view.filePath, bytes, &error)) {
        qtwin::Unload<DispForm>();
        host::Answer a = host::Ask(" Error opening " + view.filePath + " . The file may be too large. Open it with the viewer?",
                                   "Velmora", host::Buttons::OkCancel);
        if (a == host::Answer::Ok && !StartOutsideViewer(view.filePath)) couldNotFindViewer();
        return;
    }
    viewer.TextBox->setPlainText(viewerText(view.heading, bytes));
    if (bytes.size() > BuiltInViewerLimit) {
        if (StartOutsideViewer(view.filePath)) {
            qtwin::Unload<DispForm>();
            return;
        }
        couldNotFindViewer();
    }
    qtwin::ShowModal(viewer);
    if (qtwin::IsLoaded<DispForm>()) qtwin::Unload<DispForm>();
}

bool BeginReportCommand(const std::function<bool()>& checkPassWord, bool reloadNames) {
    if (!checkPassWord()) return false;
    if (reloadNames) ReloadNamesFileIfChanged();
    return true;
}

bool TakeAllOrSome(std::string& answer) {
    if (answer.empty()) return false;
    if (answer == " ") answer.clear();
    return true;
}

std::string CaptionWithStamp(const std::string& title, bool twelveHour) {
    return title + "   " + ReportAsOfText(twelveHour);
}

}  // namespace velmora
