// Print jobs made of text lines, the printer's current font, and the print
// and font dialogs behind a small interface that tests replace.
//
// A job goes to a system printer or to the PDF printer (printer.h). Lines
// handed to a job are kept until the job ends; an aborted job leaves nothing
// behind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer/printer.h"

namespace velmora::printer {

// The font the printer uses for text lines.
struct PrinterFont {
    std::string name;
    float size = 0;
};

// The printer's current font, as the last successful setting left it.
PrinterFont CurrentPrinterFont();
// Takes the font name when the system knows such a font; false (the old name
// kept) otherwise.
bool SetPrinterFontName(const std::string& name);
// Takes sizes from 1 to 2160 points; false (the old size kept) otherwise.
bool SetPrinterFontSize(float size);
// The installed font family that draws `name` (itself, or the stand-in of a
// font this system lacks); empty when there is none.
std::string FontFamilyFor(const std::string& name);
// Back to the font at program start (tests).
void ResetPrinterFont();

// The orientation of the printer's pages, kept like its font until changed.
enum class Orientation { Portrait, Landscape };
void SetPrinterOrientation(Orientation orientation);

enum class JobKind {
    Rendered,   // lines drawn in the printer's current font
    PlainText,  // lines sent as a plain-text job (queues only; PDF renders)
};

// A rendered job never cuts a line at the edge of the page: a line too wide
// for a portrait page turns the job's pages to landscape; one too wide for
// those makes the font smaller, down to this size (or the job's own size
// when that is smaller already); a line too wide even then is wrapped, each
// continuation indented by ContinuationIndent blanks.
inline constexpr double MinReadablePointSize = 6.0;
inline constexpr int ContinuationIndent = 4;

class TextJob {
public:
    // The job takes the printer's current orientation.
    TextJob(PrinterTarget target, std::string title, JobKind kind = JobKind::Rendered);
    // A PDF target writes this file instead of a fresh one in its directory.
    void setPdfFile(std::string path) { pdfFile_ = std::move(path); }
    // Lines printed again at the top of every page after the first: the
    // headings of a report.
    void setRepeatedHeading(std::vector<std::string> lines) { heading_ = std::move(lines); }
    ~TextJob();  // a job neither ended nor aborted is aborted
    TextJob(const TextJob&) = delete;
    TextJob& operator=(const TextJob&) = delete;

    // Adds one line. False when the printer cannot take it (the job cannot
    // start); `error()` then says why.
    bool printLine(const std::string& line);
    // Sends the job. False (with `error()`) when it could not be sent.
    bool end();
    // Drops the job: nothing reaches the printer.
    void abort();

    const std::string& error() const { return error_; }
    // The PDF file written by end() for a PDF target.
    const std::string& outputFile() const { return outputFile_; }

private:
    bool start();
    bool isPdf() const;


    PrinterTarget target_;
    std::string pdfFile_;
    std::string title_;
    JobKind kind_;
    Orientation orientation_;
    std::vector<std::string> lines_;
    std::vector<std::string> heading_;
    bool started_ = false;
    bool finished_ = false;
    std::string error_;
    std::string outputFile_;
};

// --- dialogs -------------------------------------------------------------
struct PrintChoice {
    PrinterTarget target;
    std::string pdfFile;  // for the PDF printer: the file picked, or empty
    int copies = 1;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The print dialog: printer and number of copies; nullopt when cancelled.
    virtual std::optional<PrintChoice> printDialog(int copies) = 0;
    // The font dialog preset with name and size; nullopt when cancelled.
    virtual std::optional<PrinterFont> fontDialog(const PrinterFont& preset) = 0;
};

// The dialogs in force (the Qt ones unless a test installed others).
Dialogs& dialogs();
// Installs dialogs (not owned); nullptr goes back to the Qt dialogs.
void installDialogs(Dialogs* d);

// The printer of later printing: the one last picked in the print dialog
// (with the PDF file picked there, if any), or nothing when none was picked
// and the default printer serves.
void SetCurrentPrinter(const PrintChoice& choice);
std::optional<PrintChoice> CurrentPrinter();
// The target of a job on the current printer: the picked one, else the
// default (see DefaultTarget).
std::optional<PrinterTarget> CurrentTarget(const std::string& appDirectory, std::string* error = nullptr);

// The file of copy `copy` (0-based) when one PDF file was picked for all
// copies: the file itself for the first, NAME-2.pdf, NAME-3.pdf ... after.
std::string CopyPdfFile(const std::string& file, int copy);

// Font, orientation and picked printer back to those at program start
// (tests).
void ResetPrinterState();

}  // namespace velmora::printer
