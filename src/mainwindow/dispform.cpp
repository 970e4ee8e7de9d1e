/*
 * Shows texts in a viewer that can print them or start a print batch file, and shows the help text
 * in a plainer window. The viewer takes its batch file name and printer font from the shared state
 * when it loads, so a caller sets ViewerBatchFile first and fills the caption and TextBox
 * afterwards. Printing reads the text back out of TextBox, so what is printed is what the box
 * holds. Unloading the viewer clears the batch file name again.
 */
#include "mainwindow/dispform.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QProcess>
#include <QResizeEvent>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dialogform.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

constexpr int kButtonRowTop = 16;

void setUpTextBox(QPlainTextEdit* box) {
    // Help texts and reports line up in columns: a fixed-pitch font unless
    // the caller sets one.
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Only the position matters here: FitTextBelowButtons later keeps x and y and works out the
    // size from them.
    box->move(0, kButtonRowTop);
}

void lightGrey(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

std::string sizeText(float size) {
    char buf[32];
    // %g drops trailing zeros, so 10 reads "10" in a message and 9.75 stays "9.75".
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(size));
    return buf;
}

std::vector<std::string> splitText(const QString& text) {
    // An empty text still yields one empty line, because split returns at least one part.
    QString t = text;
    t.replace(QChar(0x2029), QLatin1Char('\n'));  // paragraph ends of a selection
    std::vector<std::string> lines;
    for (const QString& l : t.split(QLatin1Char('\n'))) lines.push_back(fromQ(l));
    return lines;
}

}  // namespace

void FitTextBelowButtons(QWidget* textBox, const QSize& client) {
    int top = textBox->y();
    // With the box at 16, a client height of 10 gives 0 instead of -6.
    textBox->setGeometry(textBox->x(), top, std::max(0, client.width()), std::max(0, client.height() - top));
}

bool StartViewerBatchFile(const std::string& path) {
    std::filesystem::path file(path);
    std::filesystem::path dir = file.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // Whoever can write the directory can replace the file in it, so both are checked before
    // anything starts.
    if (WritableByOthers(file) || WritableByOthers(dir)) {
        ShowMessage("The file " + path +
                                  " can be changed by other users of this computer, so it is not started.",
                              5);
        return false;
    }
    // The file is an argument of the shell and so needs no execute permission. True means only
    // that the shell was launched; how the batch file ends is not known here.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {toQ(file.string())}, toQ(dir.string()));
}

// --- DispForm ------------------------------------------------------------

DispForm::DispForm() {
    setWindowTitle(QStringLiteral("Monthly Report"));
    lightGrey(this);
    CloseBut = new QPushButton(QStringLiteral("Close"), this);
    CloseBut->setGeometry(0, 0, 81, 17);
    PrintBut = new QPushButton(QStringLiteral("Print"), this);
    PrintBut->setGeometry(96, 0, 81, 17);
    PrintViaMacroBut = new QPushButton(QStringLiteral("Print via macro"), this);
    PrintViaMacroBut->setGeometry(192, 0, 113, 17);
    TextBox = new QPlainTextEdit(this);
    setUpTextBox(TextBox);
    resize(587, 369);
    // Qt holds back the resize event of a hidden window until it is shown, so the text box gets
    // its first size here.
    FitTextBelowButtons(TextBox, size());
    setCancelButton(CloseBut);  // Esc closes the viewer
    connect(CloseBut, &QPushButton::clicked, this, [this] { CloseBut_Click(); });
    connect(PrintBut, &QPushButton::clicked, this, [this] { PrintBut_Click(); });
    connect(PrintViaMacroBut, &QPushButton::clicked, this, [this] { PrintViaMacroBut_Click(); });
}

void DispForm::Form_Load() {
    SharedState& g = G();
    const std::string& batch = g.ViewerBatchFile;
    std::error_code ec;
    // This is decided once per load: a name put into ViewerBatchFile afterwards does not bring the
    // button up.
    bool haveBatch = !batch.empty() && std::filesystem::is_regular_file(FindFileNoCase(g.AppDirectory, batch), ec);
    PrintViaMacroBut->setVisible(haveBatch);

    if (!printer::SetPrinterFontName(g.PrinterFontName))
        host::Ask(g.PrinterFontName + " not accepted as a font name.  Try Courier or Courier New.  Will now use " +
                      printer::CurrentPrinterFont().name,
                  "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
    if (!printer::SetPrinterFontSize(g.PrinterFontSize))
        host::Ask(sizeText(g.PrinterFontSize) + " not accepted as a font size", "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
}

// Without this the next text shown, if its caller names no batch file, would offer the macro of
// the one before.
void DispForm::Form_Unload() { G().ViewerBatchFile.clear(); }

void DispForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitTextBelowButtons(TextBox, event->size());
}

void DispForm::SetTextBoxFont(const std::string& name, float size) {
    QFont f = TextBox->font();
    std::string family = printer::FontFamilyFor(name);
    // The font starts as a copy of the present one, so a name without a family or a size out of
    // range leaves just that part unchanged.
    if (!family.empty()) f.setFamily(toQ(family));
    if (size >= 1 && size <= 2160) f.setPointSizeF(size);
    TextBox->setFont(f);
}

// Measures with the text box's present font, so SetTextBoxFont has to come before this, as do the
// text and the caption.
void DispForm::FitToText() {
    const QFontMetrics text(TextBox->font());
    int widest = 0;
    const QStringList lines = TextBox->toPlainText().split(QLatin1Char('\n'));
    for (const QString& l : lines) widest = std::max(widest, text.horizontalAdvance(l));
    // The text box's frame, margins and scroll bar beside the text.
    const int chrome = 2 * TextBox->frameWidth() + 2 * static_cast<int>(TextBox->document()->documentMargin()) +
                       TextBox->verticalScrollBar()->sizeHint().width() + 8;
    // The title bar holds the caption beside the window manager's buttons.
    const int caption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) + 160;
    QRect screen(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
    // The window manager's frame, as far as it is known before the window
    // is shown.
    const int frameWidth = std::max(16, frameGeometry().width() - geometry().width());
    const int frameHeight = std::max(32, frameGeometry().height() - geometry().height());
    // The inner max keeps the upper bound from falling below 587, since std::clamp is undefined
    // when its bounds cross. A screen 1920 wide with a 16 pixel frame allows 587 to 1904; one 600
    // wide allows 587 only.
    const int width = std::clamp(std::max(widest + chrome, caption), 587, std::max(587, screen.width() - frameWidth));
    const int wanted = kButtonRowTop + static_cast<int>(lines.size()) * text.lineSpacing() + chrome;
    // A screen 1080 high with a 32 pixel frame allows 810 - 32 = 778 at most; longer texts scroll.
    const int height = std::clamp(wanted, 369, std::max(369, screen.height() * 3 / 4 - frameHeight));
    resize(width, height);
    // A window that grew past the screen's edge moves in.
    if (x() + width + frameWidth > screen.right() + 1)
        move(screen.left() + std::max(0, (screen.width() - width - frameWidth) / 2), y());
}

void DispForm::PrintBut_Click() {
    QTextCursor cursor = TextBox->textCursor();
    const bool selection = cursor.hasSelection();
    if (!selection)
        host::Ask("To only print a portion of this file, select the portion to be printed and click the Print button.",
                  "Velmora", host::Buttons::Ok);

    DialogForm& d = qtwin::Instance<DialogForm>();
    d.CMDialog1.Copies = 1;
    const bool chosen = d.CMDialog1.ShowPrinter();
    const int copies = chosen ? d.CMDialog1.Copies : 0;  // a cancelled dialog prints nothing
    // The dialog's answers are copied out before it is unloaded, and only the copies are used from
    // there on.
    const printer::PrinterTarget target = d.CMDialog1.Printer;
    const std::string pdfFile = d.CMDialog1.PdfFile;
    qtwin::Unload<DialogForm>();
    if (copies < 1) return;

    const std::string caption = fromQ(windowTitle());
    // The caption and the blank lines around it are printed once, at the start of each copy; they
    // are not part of the repeated heading.
    std::vector<std::string> lines{"", "", caption, ""};
    const std::vector<std::string> text = splitText(selection ? cursor.selectedText() : TextBox->toPlainText());
    lines.insert(lines.end(), text.begin(), text.end());
    lines.push_back("");
    // The whole text carries its headings onto every page; a selection is
    // printed as it was chosen.
    std::vector<std::string> heading;
    // The count is held between 0 and the number of lines: a PrintHeadingLines of 5 with a text of
    // 3 lines repeats 3, and a negative one repeats none.
    if (!selection)
        heading.assign(text.begin(), text.begin() + std::min<std::size_t>(text.size(), std::max(0, PrintHeadingLines)));

    // Each copy is a job of its own, with its own PDF file name from CopyPdfFile. A failure stops
    // the loop, so copies already ended stay printed and later ones are not tried.
    for (int copy = 0; copy < copies; ++copy) {
        printer::TextJob job(target, caption);
        job.setPdfFile(printer::CopyPdfFile(pdfFile, copy));
        job.setRepeatedHeading(heading);
        bool ok = true;
        for (const std::string& l : lines)
            if (!(ok = job.printLine(l))) break;
        // The job is ended only when every line was accepted; a refused line and a failed end both
        // lead to the abort below.
        if (ok) ok = job.end();
        if (!ok) {
            job.abort();
            ShowMessage("Printing failed: " + job.error(), 5);
            return;
        }
    }
}

void DispForm::PrintViaMacroBut_Click() {
    SharedState& g = G();
    if (g.ViewerBatchFile.empty()) return;
    // The file is looked up anew at each click, and StartViewerBatchFile repeats the existence
    // check made at load.
    StartViewerBatchFile(FindFileNoCase(g.AppDirectory, g.ViewerBatchFile).string());
}

void DispForm::CloseBut_Click() { qtwin::Unload<DispForm>(); }

// --- HelpForm ------------------------------------------------------------

HelpForm::HelpForm() {
    setWindowTitle(QStringLiteral("Help.txt"));
    lightGrey(this);
    CloseBut = new QPushButton(QStringLiteral("Close"), this);
    CloseBut->setGeometry(0, 0, 81, 17);
    TextBox = new QPlainTextEdit(this);
    setUpTextBox(TextBox);
    resize(587, 369);
    FitTextBelowButtons(TextBox, size());
    connect(CloseBut, &QPushButton::clicked, this, [this] { CloseBut_Click(); });
}

void HelpForm::Form_Load() {
    TextFileContent content;
    // When the file cannot be read, the message is all that happens here: the window is not
    // unloaded and no text is set.
    if (!ReadTextFile(ResolveNoCase(G().HelpTxtPath), content)) {
        host::Ask(" Error opening help file", "Velmora", host::Buttons::Ok);
        return;
    }
    QStringList lines;
    for (const std::string& l : content.lines) lines << toQ(l);
    TextBox->setPlainText(lines.join(QLatin1Char('\n')));
}

void HelpForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitTextBelowButtons(TextBox, event->size());
}

void HelpForm::CloseBut_Click() { qtwin::Unload<HelpForm>(); }

bool ShowHelpFileInViewer(const QString& title, const std::string& path) {
    SharedState& g = G();
    // Must be set before the viewer is loaded, because Form_Load decides from it whether the macro
    // button shows.
    g.ViewerBatchFile = ViewerBatch::Help;
    DispForm& viewer = qtwin::Instance<DispForm>();
    viewer.setWindowTitle(title);
    viewer.SetTextBoxFont(g.PrinterFontName, g.PrinterFontSize + 1);
    // Comes after loading, since Form_Load sets the printer to the plain size. With a
    // PrinterFontSize of 10 the text shows at 11 and prints at 12.
    printer::SetPrinterFontSize(g.PrinterFontSize + 2);
    std::string bytes;
    if (!ReadFileBytes(ResolveNoCase(path), bytes)) {
        // The viewer was loaded before the file was read, so it has to go again; its unloading
        // also clears the batch file name set above.
        qtwin::Unload<DispForm>();
        return false;
    }
    QStringList lines;
    for (const std::string& l : DecodeTextBytes(bytes).lines) lines << host::toQ(l);
    viewer.TextBox->setPlainText(lines.join(QLatin1Char('\n')));
    qtwin::ShowModal(viewer);
    return true;
}

}  // namespace velmora
