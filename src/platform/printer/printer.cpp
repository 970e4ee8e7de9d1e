/*
 * Decides which printer a job goes to and prepares a QPrinter for it, with a PDF file as the
 * fallback where no printers exist. DefaultTarget feeds the system's printer names into
 * ChooseTarget, whose result SetUpPrinter applies to a device. ProbeDefaultPrinter takes the same
 * choice through similar checks without starting a job. Failures come back as an empty or false
 * result with a text for the caller.
 */
#include "platform/printer/printer.h"

#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>

#include <atomic>
#include <filesystem>

#include "platform/qt/qthost.h"

namespace velmora::printer {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Works byte by byte, so "Sales/Q1" becomes "Sales_Q1" and a two-byte UTF-8 letter becomes two
// underscores. At most 60 characters are kept.
std::string safeJobName(const std::string& jobName) {
    std::string out;
    for (unsigned char c : jobName) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        out += ok ? static_cast<char>(c) : '_';
        if (out.size() >= 60) break;
    }
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    // Reached for an empty name or one made of dots alone, such as "...".
    if (out.empty()) out = "print";
    return out;
}

}  // namespace

// Makes no printer query itself, so the outcome depends on the arguments and, for PDF, on the file
// system. A default name wins even if it is not in the list.
std::optional<PrinterTarget> ChooseTarget(const std::string& defaultName, const std::vector<std::string>& available,
                                          const std::string& appDirectory, std::string* error) {
    if (!defaultName.empty()) {
        PrinterTarget t;
        t.kind = PrinterTarget::Kind::System;
        t.name = defaultName;
        return t;
    }
    // Printers without a default are an error, not a reason to print to PDF unasked.
    if (!available.empty()) {
        setError(error, "No default printer is selected.");
        return std::nullopt;
    }
    std::string dir = appDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += "prints/";
    std::error_code ec;
    // An existing directory is no error here; the check after it also catches a path that is
    // something else.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        setError(error, "Cannot create the directory " + dir + " for the PDF printer.");
        return std::nullopt;
    }
    PrinterTarget t;
    t.kind = PrinterTarget::Kind::Pdf;
    t.name = "PDF";
    t.pdfDirectory = dir;
    return t;
}

std::optional<PrinterTarget> DefaultTarget(const std::string& appDirectory, std::string* error) {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(host::fromQ(n));
    return ChooseTarget(host::fromQ(QPrinterInfo::defaultPrinterName()), names, appDirectory, error);
}

std::string NewPdfPath(const std::string& pdfDirectory, const std::string& jobName) {
    // Shared by all calls in the process, so two jobs of the same name within one second still get
    // different paths.
    static std::atomic<unsigned> counter{0};
    std::string dir = pdfDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string stamp = host::fromQ(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    std::string base = dir + safeJobName(jobName) + "-" + stamp;
    for (;;) {
        unsigned n = ++counter;
        std::string path = base + "-" + std::to_string(n) + ".pdf";
        std::error_code ec;
        // A file left by an earlier run, when the counter also began at 1, is skipped by taking
        // the next number.
        if (!std::filesystem::exists(path, ec)) return path;
    }
}

// On a PDF target this generates a new path, which a caller may replace before painting starts.
// The error text is written only on failure.
bool SetUpPrinter(QPrinter& printer, const PrinterTarget& target, const std::string& jobName, std::string* error) {
    if (target.kind == PrinterTarget::Kind::Pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(host::toQ(NewPdfPath(target.pdfDirectory, jobName)));
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(host::toQ(target.name));
        if (info.isNull()) {
            setError(error, "The printer " + target.name + " is not known to the print system.");
            return false;
        }
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(info.printerName());
    }
    printer.setDocName(host::toQ(jobName));
    if (!printer.isValid()) {
        setError(error, "The printer " + target.name + " cannot be used.");
        return false;
    }
    return true;
}

// The checks run in order and the first failure ends the probe with its text in r.error. The
// printer's name is filled in before the device checks, so a failed result can still say which
// printer it concerns.
ProbeResult ProbeDefaultPrinter(const std::string& appDirectory) {
    ProbeResult r;
    auto target = DefaultTarget(appDirectory, &r.error);
    if (!target) return r;
    r.identification = target->name;
    if (r.identification.empty()) {
        r.error = "The default printer has no name.";
        return r;
    }
    // The printer is set up but no job is started, so nothing is printed.
    QPrinter printer(QPrinter::ScreenResolution);
    if (target->kind == PrinterTarget::Kind::Pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(host::toQ(target->name));
        if (info.isNull()) {
            r.error = "The printer " + target->name + " is not known to the print system.";
            return r;
        }
        printer.setPrinterName(info.printerName());
    }
    if (!printer.isValid()) {
        r.error = "The printer " + target->name + " cannot be used.";
        return r;
    }
    QFont font(QGuiApplication::font(), &printer);
    r.fontName = host::fromQ(font.family());
    r.fontSize = font.pointSizeF();
    // pointSizeF is -1 for a font sized in pixels, so such a font counts as none reported.
    if (r.fontName.empty() || r.fontSize <= 0) {
        r.error = "The printer " + target->name + " reports no font.";
        return r;
    }
    r.passed = true;
    return r;
}

}  // namespace velmora::printer
