/*
 * Lays out the two merge windows and runs each merge inside a timer handler, so the window can be
 * shown before the work begins. The handler switches its timer off, sets running_, hands the form
 * to the merge object as its view and waits for it to return; progress comes back through the
 * Set... overrides, which write to the labels. A close during the run only sets stopAsked_, which
 * the merge reads through StopAsked(). The form must outlast the merge, so it is unloaded only
 * after the run has returned.
 */
#include "maintenance/merge_forms.h"

#include <QApplication>
#include <QElapsedTimer>

#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

using velmora::host::toQ;

namespace velmora {

namespace {

QLabel* label(QWidget* parent, const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, 22);
    return l;
}

QLabel* valueLabel(QWidget* parent, const char* name, int x, int y, int w) {
    QLabel* l = label(parent, "", x, y, w);
    l->setObjectName(QString::fromUtf8(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

// The labels change with every line read; they are painted at once at most
// every 40 ms (otherwise with the next round of events), so a large file is
// not held up by painting.
void setText(QLabel* l, const std::string& text) {
    l->setText(toQ(text));
    // One clock serves the labels of both windows. If one label is painted at 0 ms and another
    // changes at 10 ms, the second only gets its text and waits for the event loop; a change at 40
    // ms is painted at once.
    static QElapsedTimer lastPaint;
    if (!lastPaint.isValid() || lastPaint.elapsed() >= 40) {
        l->repaint();
        lastPaint.start();
    }
}

}  // namespace

// --- NamesForm ---------------------------------------------------------------

NamesForm::NamesForm() {
    setWindowTitle(QStringLiteral("Combine Name Information"));
    resize(560, 230);
    StatusLabel = valueLabel(this, "StatusLabel", 15, 10, 530);
    StatusLabel->setText(QStringLiteral("Combining names files."));
    label(this, "File Name", 120, 40, 100);
    label(this, "Lines Processed", 430, 40, 120);
    label(this, "Input file", 15, 65, 100);
    FileLabel = valueLabel(this, "FileLabel", 120, 65, 300);
    LinesLabel = valueLabel(this, "LinesLabel", 430, 65, 110);
    label(this, "Output file", 15, 100, 100);
    OutFileLabel = valueLabel(this, "OutFileLabel", 120, 100, 300);
    OutLinesLabel = valueLabel(this, "OutLinesLabel", 430, 100, 110);
    OkBut = new QPushButton(QStringLiteral("OK"), this);
    OkBut->setObjectName(QStringLiteral("OkBut"));
    OkBut->setGeometry(230, 170, 100, 30);
    QObject::connect(OkBut, &QPushButton::clicked, this, [this] { OkBut_Click(); });

    Timer1 = new qtwin::Timer(this);
    // Both timers stay off here: Form_Load starts the run, and the run's end starts the closing
    // delay.
    Timer1->setEnabled(false);
    Timer1->setInterval(50);
    Timer1->OnTimer = [this] { Timer1_Timer(); };
    Timer2 = new qtwin::Timer(this);
    Timer2->setEnabled(false);
    Timer2->setInterval(2000);
    Timer2->OnTimer = [this] { Timer2_Timer(); };
}

void NamesForm::Form_Load() { Timer1->setEnabled(true); }

void NamesForm::Timer1_Timer() {
    // Off before the run: a further tick handled while the merge is working would start a second
    // merge on the same window.
    Timer1->setEnabled(false);
    running_ = true;
    NamesMerge merge(this);
    merge.Run();
    running_ = false;
    // Closed during the run: it goes now that the run has stopped.
    if (stopAsked_) {
        // The return matters: Timer2 must not be started for a window that has just been unloaded.
        qtwin::Unload<NamesForm>();
        return;
    }
    Timer2->setEnabled(true);  // closes the window two seconds after "Done."
}

void NamesForm::Timer2_Timer() {
    Timer2->setEnabled(false);
    qtwin::Unload<NamesForm>();
}

void NamesForm::OkBut_Click() { stopOrUnload(); }

// The run uses the window to the end: while it runs, a close only asks it
// to stop.
void NamesForm::stopOrUnload() {
    if (running_) {
        // Only a request. The merge still holds a pointer to this form, so Timer1_Timer does the
        // unloading once Run() has come back.
        stopAsked_ = true;
        StatusLabel->setText(QStringLiteral("Stopping..."));
        return;
    }
    qtwin::Unload<NamesForm>();
}

void NamesForm::closeEvent(QCloseEvent* event) {
    // Qt would close the window by itself if the event were accepted; it is refused so that
    // stopOrUnload alone decides when the window goes.
    event->ignore();
    stopOrUnload();
}

void NamesForm::SetFileLabel(const std::string& t) { setText(FileLabel, t); }
void NamesForm::SetLinesLabel(const std::string& t) { setText(LinesLabel, t); }
void NamesForm::SetStatusLabel(const std::string& t) { setText(StatusLabel, t); }
void NamesForm::SetOutFileLabel(const std::string& t) { setText(OutFileLabel, t); }
void NamesForm::SetOutLinesLabel(const std::string& t) { setText(OutLinesLabel, t); }

void ShowNamesMerge() {
    NamesForm& w = qtwin::Instance<NamesForm>();
    qtwin::ShowModal(w);
}

// --- LogSortForm -------------------------------------------------------------

LogSortForm::LogSortForm() {
    setWindowTitle(QStringLiteral("Log Sort"));
    resize(600, 250);
    label(this, "Combining two log files.", 15, 10, 400);
    label(this, "File Name", 120, 40, 100);
    label(this, "Lines Processed", 470, 40, 120);
    label(this, "Input file 1", 15, 65, 100);
    Label4 = valueLabel(this, "Label4", 120, 65, 340);
    Label11 = valueLabel(this, "Label11", 470, 65, 110);
    label(this, "Input File 2", 15, 95, 100);
    Label5 = valueLabel(this, "Label5", 120, 95, 340);
    Label12 = valueLabel(this, "Label12", 470, 95, 110);
    label(this, "Output file", 15, 125, 100);
    Label6 = valueLabel(this, "Label6", 120, 125, 340);
    Label13 = valueLabel(this, "Label13", 470, 125, 110);
    DuplicateLab = label(this, "*** Duplicate lines were removed ***", 120, 160, 340);
    DuplicateLab->setObjectName(QStringLiteral("DuplicateLab"));
    // Stays hidden until the merge calls ShowDuplicatesRemoved.
    DuplicateLab->setVisible(false);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(250, 200, 100, 30);
    QObject::connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    Timer1 = new qtwin::Timer(this);
    Timer1->setEnabled(false);
    Timer1->setInterval(500);
    Timer1->OnTimer = [this] { Timer1_Timer(); };
}

void LogSortForm::Timer1_Timer() {
    Timer1->setEnabled(false);
    running_ = true;
    Runit();
    running_ = false;
    // No delay as in NamesForm: the window goes as soon as Runit returns, finished or stopped, so
    // stopAsked_ needs no test here.
    qtwin::Unload<LogSortForm>();
}

void LogSortForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (running_) {
        stopAsked_ = true;
        return;
    }
    qtwin::Unload<LogSortForm>();
}

void LogSortForm::Runit() {
    LogMerge merge(this);
    merge.Runit();
}

// OK before the run has started: the done file says the run is over.
void LogSortForm::Command1_Click() {
    // Holds even while the button is still enabled; during a run only closing the window asks for
    // a stop.
    if (running_) return;
    RewriteFileAtomic(FindFileNoCase(std::filesystem::path(G().AppDirectory), LogSortDoneFileName), "Done \r\n");
    qtwin::Unload<LogSortForm>();
}

void LogSortForm::SetFileNames(const std::string& in1, const std::string& in2, const std::string& out) {
    setText(Label4, in1);
    setText(Label5, in2);
    setText(Label6, out);
}
void LogSortForm::SetInput2Name(const std::string& t) { setText(Label5, t); }
// The counts stand in the same rows as the names: c1 beside input 1, c2 beside input 2, cw beside
// the output file.
void LogSortForm::SetCounts(const std::string& c1, const std::string& c2, const std::string& cw) {
    setText(Label11, c1);
    setText(Label12, c2);
    setText(Label13, cw);
}
void LogSortForm::ShowDuplicatesRemoved() { DuplicateLab->setVisible(true); }
void LogSortForm::SetBusy(bool busy) {
    Command1->setEnabled(!busy);
    // Qt keeps override cursors on a stack, so each SetBusy(true) needs one SetBusy(false); two of
    // the first and one of the second would leave the wait cursor on.
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void RunLogSort() {
    LogSortForm& w = qtwin::Instance<LogSortForm>();
    // Must come before ShowModal, which returns only when the window has closed; started after it,
    // the timer would come too late to run the merge.
    w.Timer1->setEnabled(true);
    qtwin::ShowModal(w);

}

}  // namespace velmora
