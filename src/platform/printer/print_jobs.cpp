/*
 * Gathers text lines into a job and sends them in one go when the job ends, either as raw bytes to
 * the lp spooler or drawn with QPainter on a system printer or into a PDF. The first line triggers
 * the checks of spooler and queue; end() then fits the lines to the page and paints them. Font,
 * orientation and picked printer are unlocked globals of this file. A job copies the orientation
 * when it is built but reads the font only in end(), so a font change in between affects all its
 * lines. The dialogs return choices and leave storing them to the caller.
 */
#include "platform/printer/print_jobs.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/textfile.h"
#include "platform/qt/qthost.h"

namespace velmora::printer {

using host::fromQ;
using host::toQ;

namespace {

// Fonts the program's settings name that this system usually lacks, with
// the metric-compatible ones that stand in for them.
struct FontAlias {
    // Must be lower case, because FontFamilyFor compares it with a lower-cased name.
    const char* name;
    const char* standIn;
};
constexpr FontAlias kFontAliases[] = {
    {"courier", "Liberation Mono"},     {"courier new", "Liberation Mono"},
    {"arial", "Liberation Sans"},       {"ms sans serif", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
};

// Not checked against the installed fonts here; qtFontFor resolves it when a job is drawn. It
// stands before g_font, which is initialised from it.
const PrinterFont kStartFont{"Courier New", 10.0f};
PrinterFont g_font = kStartFont;
Orientation g_orientation = Orientation::Portrait;
// While empty, CurrentTarget looks up the default printer anew on each call.
std::optional<PrintChoice> g_currentPrinter;

// Compares whole family names, so "Courier" does not match an installed "Courier New".
bool systemHasFamily(const QString& family) {
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families)
        if (f.compare(family, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

std::string FontFamilyFor(const std::string& name) {
    std::string trimmed = Trim(name);
    if (trimmed.empty()) return {};
    if (systemHasFamily(toQ(trimmed))) return trimmed;
    std::string lower = ToLowerAscii(trimmed);
    for (const FontAlias& a : kFontAliases)
        if (lower == a.name && systemHasFamily(QString::fromLatin1(a.standIn))) return a.standIn;
    return {};
}

namespace {

// Takes any font, even one without an installed family: the raw name is then passed on and Qt
// picks a substitute. A size of zero or less becomes 10 points, as Qt accepts only positive sizes.
QFont qtFontFor(const PrinterFont& f) {
    std::string family = FontFamilyFor(f.name);
    QFont font(toQ(family.empty() ? f.name : family));
    font.setPointSizeF(f.size > 0 ? f.size : 10.0);
    return font;
}


}  // namespace

PrinterFont CurrentPrinterFont() { return g_font; }

bool SetPrinterFontName(const std::string& name) {
    std::string trimmed = Trim(name);
    if (FontFamilyFor(trimmed).empty()) return false;
    g_font.name = trimmed;
    return true;
}

bool SetPrinterFontSize(float size) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(size >= 1.0f && size <= 2160.0f)) return false;
    g_font.size = size;
    return true;
}

void ResetPrinterFont() { g_font = kStartFont; }

void SetPrinterOrientation(Orientation orientation) { g_orientation = orientation; }

void SetCurrentPrinter(const PrintChoice& choice) { g_currentPrinter = choice; }
std::optional<PrintChoice> CurrentPrinter() { return g_currentPrinter; }

// A picked printer is returned without being checked again, and then neither the directory nor the
// error text is touched.
std::optional<PrinterTarget> CurrentTarget(const std::string& appDirectory, std::string* error) {
    if (g_currentPrinter) return g_currentPrinter->target;
    return DefaultTarget(appDirectory, error);
}

// Copy 1 of "/tmp/report.pdf" becomes "/tmp/report-2.pdf". An empty name stays empty, which makes
// a job given it use a freshly generated path.
std::string CopyPdfFile(const std::string& file, int copy) {
    if (file.empty() || copy == 0) return file;
    std::filesystem::path p(file);
    std::string stem = p.stem().string() + "-" + std::to_string(copy + 1);
    return (p.parent_path() / (stem + p.extension().string())).string();
}

// Dialogs set through installDialogs stay in force; only font, orientation and picked printer are
// reset.
void ResetPrinterState() {
    g_font = kStartFont;
    g_orientation = Orientation::Portrait;
    g_currentPrinter.reset();
}

namespace {

// Each tab becomes eight blanks wherever it stands, not a jump to the next tab stop. Measuring and
// drawing both use this text, so the widths agree.
QString printedText(const std::string& line) {
    QString text = toQ(line);
    text.replace(QLatin1Char('\t'), QStringLiteral("        "));
    return text;
}

// The metrics are tied to the device, so the result is in its pixels and can be compared with the
// paint rectangle. No lines give 0.
double widestLine(const QFont& font, QPrinter& device, const std::vector<std::string>& lines) {
    QFontMetricsF fm(font, &device);
    double widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, fm.horizontalAdvance(printedText(l)));
    return widest;
}

// The longest start of `text` that fits `width`, ended after a blank or a
// comma when one stands in its second half; at least one character.
qsizetype fittingLength(const QFontMetricsF& fm, const QString& text, double width) {
    // Binary search over the length, relying on longer text being wider. Rounding mid up matters:
    // with low 1 and high 2, a mid of 1 that fits would leave low unchanged forever.
    qsizetype low = 1, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid)) <= width) low = mid;
        else high = mid - 1;
    }
    // Steps back rather than cutting between the two halves of a surrogate pair.
    if (low < text.size() && text[low - 1].isHighSurrogate()) --low;
    if (low < 1) low = 1;
    // In "alpha beta gamma" with 12 characters fitting, the blank at index 10 gives a cut at 11,
    // so the row is "alpha beta " and "gamma" goes on. The search stops above 6, since an earlier
    // break would waste over half the row.
    if (low < text.size())
        for (qsizetype k = low; k > low / 2; --k)
            if (text[k - 1] == QLatin1Char(' ') || text[k - 1] == QLatin1Char(',')) return k;
    return low;
}

// The lines as the page takes them: the device turned and the font made
// smaller as far as needed (when `measure`), then each line too wide wrapped.
std::vector<QString> fitToPage(QPrinter& device, QFont& font, const std::vector<std::string>& lines,
                               bool measure = true) {
    // Evaluated at each use because turning the page changes the width.
    auto pageWidth = [&] { return device.pageLayout().paintRectPixels(device.resolution()).width(); };
    if (measure) {
        double widest = widestLine(font, device, lines);
        if (widest > pageWidth() && device.pageLayout().orientation() == QPageLayout::Portrait) {
            device.setPageOrientation(QPageLayout::Landscape);
        }
        // Compared again with the width after a possible turn; the font shrinks only if landscape
        // is still too narrow.
        if (widest > pageWidth()) {
            const double size = font.pointSizeF();
            // A font already below the readable minimum keeps its size as the floor, so this step
            // cannot enlarge it.
            const double smallest = std::min(size, MinReadablePointSize);
            // Widths grow with the size; quarter points from the estimate
            // down until the widest line fits.
            double fitted = std::max(smallest, std::floor(size * pageWidth() / widest * 4) / 4);
            for (;;) {
                font.setPointSizeF(fitted);
                if (fitted <= smallest || widestLine(font, device, lines) <= pageWidth()) break;
                fitted = std::max(smallest, fitted - 0.25);
            }
        }
    }
    // Taken only now, since the steps above may have changed both font and page width.
    QFontMetricsF fm(font, &device);
    const double width = pageWidth();
    const QString indent(ContinuationIndent, QLatin1Char(' '));
    std::vector<QString> rows;
    rows.reserve(lines.size());
    for (const std::string& l : lines) {
        QString text = printedText(l);
        bool continued = false;
        // The indent becomes part of the remaining text, so it counts towards the width of the
        // continuation row. An empty line skips the loop and still yields one empty row, which
        // keeps blank lines on the page.
        while (fm.horizontalAdvance(text) > width) {
            const qsizetype n = fittingLength(fm, text, width);
            rows.push_back(text.left(n));
            text = indent + text.mid(n);
            continued = true;
            if (text.size() <= indent.size()) break;  // nothing left but the indent
        }
        if (!continued || text.size() > indent.size()) rows.push_back(text);
    }
    return rows;
}

}  // namespace

// --- jobs ----------------------------------------------------------------

TextJob::TextJob(PrinterTarget target, std::string title, JobKind kind)
    : target_(std::move(target)), title_(std::move(title)), kind_(kind), orientation_(g_orientation) {}

// Ending a job is explicit: lines of a job destroyed without end() are dropped, not sent.
TextJob::~TextJob() {
    if (!finished_) abort();
}

bool TextJob::isPdf() const { return target_.kind == PrinterTarget::Kind::Pdf; }

// Called for each line, but the checks run only until they have passed once.
bool TextJob::start() {
    if (started_) return true;
    if (finished_) {
        error_ = "The print job has already ended.";
        return false;
    }
    // Only plain text to a queue goes through lp; PDF and rendered jobs are drawn by Qt and do not
    // need it.
    if (!isPdf() && kind_ == JobKind::PlainText &&
        QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty()) {
        error_ = "No print spooler (lp) is installed.";
        return false;
    }
    if (!isPdf() && QPrinterInfo::printerInfo(toQ(target_.name)).isNull()) {
        error_ = "The printer " + target_.name + " is not known to the print system.";
        return false;
    }
    started_ = true;
    return true;
}

bool TextJob::printLine(const std::string& line) {
    if (!start()) return false;
    lines_.push_back(line);
    return true;
}

void TextJob::abort() {
    lines_.clear();
    finished_ = true;
}

bool TextJob::end() {
    if (finished_) return error_.empty();
    // Set before any work, so a second call sends nothing and answers from error_.
    finished_ = true;
    if (!started_ || lines_.empty()) return true;  // an empty job prints nothing

    // On this path the font, the repeated heading and the page fitting play no part; the
    // orientation is handed over as an lp option.
    if (!isPdf() && kind_ == JobKind::PlainText) {
        QProcess lp;
        // The arguments go to lp as a list without a shell, so a title with blanks or quotes stays
        // one argument.
        QStringList args{QStringLiteral("-d"), toQ(target_.name), QStringLiteral("-t"), toQ(title_),
                         QStringLiteral("-o"), QStringLiteral("document-format=text/plain")};
        if (orientation_ == Orientation::Landscape) args << QStringLiteral("-o") << QStringLiteral("landscape");
        lp.start(QStandardPaths::findExecutable(QStringLiteral("lp")), args);
        if (!lp.waitForStarted(10000)) {
            error_ = "The print spooler could not be started.";
            return false;
        }
        QByteArray data;
        // The bytes go out as they were given, tabs included, each line closed by CR LF.
        for (const std::string& l : lines_) {
            data.append(l.data(), static_cast<qsizetype>(l.size()));
            data.append("\r\n");
        }
        lp.write(data);
        // Signals end of input; lp reads its standard input to the end and would otherwise keep
        // waiting until the time-out below.
        lp.closeWriteChannel();
        if (!lp.waitForFinished(30000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
            // After a time-out the process is still running and is stopped before the QProcess
            // object goes away.
            if (lp.state() != QProcess::NotRunning) lp.kill(), lp.waitForFinished(2000);
            error_ = "The print spooler refused the job: " + fromQ(QString::fromLocal8Bit(lp.readAllStandardError()).trimmed());
            return false;
        }
        lines_.clear();
        return true;
    }

    QPrinter device(QPrinter::HighResolution);
    if (!SetUpPrinter(device, target_, title_, &error_)) return false;
    // Set before fitting, which may still turn a portrait page to landscape.
    device.setPageOrientation(orientation_ == Orientation::Landscape ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait);
    if (isPdf()) {
        // Replaces the generated path that SetUpPrinter has just set. The name is then read back
        // from the device, so outputFile_ holds the path in use either way.
        if (!pdfFile_.empty()) device.setOutputFileName(toQ(pdfFile_));
        outputFile_ = fromQ(device.outputFileName());
    }
    // The page's orientation and the font are settled before the first page.
    QFont font = qtFontFor(g_font);
    // The order counts: the lines may turn the page and shrink the font, and the heading is then
    // only wrapped to that result.
    const std::vector<QString> rows = fitToPage(device, font, lines_);
    const std::vector<QString> headingRows = fitToPage(device, font, heading_, /*measure=*/false);
    QPainter painter;
    if (!painter.begin(&device)) {
        error_ = isPdf() ? "The file " + outputFile_ + " could not be written."
                         : "The printer " + target_.name + " did not accept the job.";
        outputFile_.clear();
        return false;
    }
    painter.setFont(font);
    QFontMetricsF fm(font, &device);
    const QRectF page = device.pageLayout().paintRectPixels(device.resolution());
    // With a page height of 6000 and a line height of 100, a heading of up to 30 rows is repeated
    // below and one of 31 is not.
    const double lineHeight = fm.lineSpacing();
    // A heading that would fill half the page is not repeated.
    const bool repeatHeading =
        !headingRows.empty() && static_cast<double>(headingRows.size()) * lineHeight <= page.height() / 2;
    double y = 0;
    for (const QString& text : rows) {
        // With height 1000 and lines of 300, rows stand at 0, 300 and 600; at 900 the next would
        // end at 1200, so a page starts. The y > 0 test lets a row taller than the page be drawn
        // instead of breaking before it.
        if (y + lineHeight > page.height() && y > 0) {
            if (!device.newPage()) {
                painter.end();
                error_ = "The printer stopped taking pages.";
                return false;
            }
            // Only a page break gets here, so a heading wanted on the first page must be among the
            // job's lines.
            y = 0;
            if (repeatHeading)
                for (const QString& h : headingRows) {
                    painter.drawText(QPointF(0, y + fm.ascent()), h);
                    y += lineHeight;
                }
        }
        // drawText takes the baseline, so the ascent is added to put the top of the row at y.
        painter.drawText(QPointF(0, y + fm.ascent()), text);
        y += lineHeight;
    }
    if (!painter.end()) {
        error_ = "The print job could not be finished.";
        return false;
    }
    lines_.clear();
    return true;
}

// --- dialogs -------------------------------------------------------------

namespace {

class QtDialogs : public Dialogs {
public:
    std::optional<PrintChoice> printDialog(int copies) override {
        QPrinter device(QPrinter::HighResolution);
        // Preselects the default printer; if there is none or its setup fails, the dialog still
        // opens.
        if (auto def = DefaultTarget(host::ProgramDirectory())) SetUpPrinter(device, *def, "print");
        device.setCopyCount(copies < 1 ? 1 : copies);
        QPrintDialog dlg(&device, QApplication::activeWindow());
        dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        PrintChoice c;
        if (device.outputFormat() == QPrinter::PdfFormat) {
            // An empty default name and an empty printer list lead ChooseTarget to its PDF branch,
            // which also creates the output directory.
            auto pdf = ChooseTarget("", {}, host::ProgramDirectory());
            if (!pdf) return std::nullopt;
            c.target = *pdf;
            c.pdfFile = fromQ(device.outputFileName());
        } else {
            c.target.kind = PrinterTarget::Kind::System;
            c.target.name = fromQ(device.printerName());
        }
        c.copies = device.copyCount();
        return c;
    }

    std::optional<PrinterFont> fontDialog(const PrinterFont& preset) override {
        bool ok = false;
        QFont chosen = QFontDialog::getFont(&ok, qtFontFor(preset), QApplication::activeWindow());
        if (!ok) return std::nullopt;
        PrinterFont f;
        f.name = fromQ(chosen.family());
        f.size = static_cast<float>(chosen.pointSizeF());
        return f;
    }
};

QtDialogs g_qtDialogs;
// Null selects the Qt dialogs. An installed object is not owned and must live as long as it is in
// force.
Dialogs* g_dialogs = nullptr;

}  // namespace

Dialogs& dialogs() { return g_dialogs ? *g_dialogs : static_cast<Dialogs&>(g_qtDialogs); }
void installDialogs(Dialogs* d) { g_dialogs = d; }

}  // namespace velmora::printer
