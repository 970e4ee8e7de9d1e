// The two files of one report: NAME.TXT for reading and printing, NAME.CSV
// for other programs. Lines are written as they are built, through a
// temporary file beside each report file (CR LF line ends), and Write() puts
// both in place, also when a builder ends on a failure, so a report holds
// what was built up to that point and an old report is never left half
// overwritten. A report that is never written leaves the old files as they
// were.
//
// With UnicodeOutputFiles on (as it stands when the report starts) both
// files are UTF-16LE text beginning with the byte-order mark, as the names
// writer writes NAMES.TXT, so names in every script survive; otherwise they
// are 8-bit text (Windows-1252, '?' for a character it lacks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/textfile.h"

namespace velmora {

class ReportFiles {
public:
    // The paths as the settings give them (for example DailyTxtPath and
    // DailyCsvPath); an existing file whose name differs only in letter case
    // is the one replaced, and a file that is a link is replaced at its
    // target.
    ReportFiles(std::string txtPath, std::string csvPath);

    // Whether a file can be written at the path: the directory exists and the
    // path names no directory or read-only file. Nothing is truncated. On
    // failure `number` gets the system's error number.
    static bool CanWrite(const std::string& path, std::string* error = nullptr, int* number = nullptr);
    bool CanWriteTxt(std::string* error = nullptr) { return CanWrite(txtPath_, error, &errorNumber_); }
    bool CanWriteCsv(std::string* error = nullptr) { return CanWrite(csvPath_, error, &errorNumber_); }

    // Text as it stands (it may hold its own CR LF line ends).
    void Txt(std::string_view text);
    // One line, CR LF appended.
    void TxtLine(std::string_view line);
    // The same for the lines at the top of the text file that say what the
    // report and its columns are: printing repeats them on every page. The
    // text may hold CR LF line ends of its own, each ending a heading line.
    void TxtHeadingLine(std::string_view line);
    void CsvLine(std::string_view line);
    // Lines already in the files' form (each as AppendEncodedLine gives
    // it), for lines made ready on other threads.
    void TxtEncodedLines(std::string_view bytes);
    void CsvEncodedLines(std::string_view bytes);
    // The line in the form the files take (`unicode` as Unicode() gives
    // it), its CR LF after it, appended to `out`.
    static void AppendEncodedLine(std::string& out, std::string_view line, bool unicode);
    bool Empty() const { return txtEmpty_ && csvEmpty_; }

    // Puts both files in place (TXT first); false with the reason at the
    // first that failed (the CSV file is then left as it was). A second call
    // writes nothing more.
    bool Write(std::string* error = nullptr);
    // Which file a failed Write() stopped at.
    bool TxtFailed() const { return txtFailed_; }
    // The system's error number of the last failed check or write.
    int ErrorNumber() const { return errorNumber_; }

    const std::string& TxtPath() const { return txtPath_; }
    const std::string& CsvPath() const { return csvPath_; }
    bool Unicode() const { return unicode_; }

private:
    void append(FileRewriter& file, std::string_view text, bool lineEnd);

    std::string txtPath_, csvPath_;
    bool unicode_;
    FileRewriter txt_, csv_;
    bool txtEmpty_ = true, csvEmpty_ = true;
    bool written_ = false, txtFailed_ = false;
    int errorNumber_ = 0;
    int headingLines_ = 0;
};

// What the report builders of this run have put in place as a report text
// file: how often (a command compares the count before and after its
// builder) and how many heading lines the last one begins with. The path is
// matched without regard to case, as the builders find their files.
struct ReportTxtRecord {
    std::uint64_t writes = 0;
    int headingLines = 0;
};
ReportTxtRecord WrittenReportTxt(const std::string& txtPath);

// A report's text in the form the report files take: UTF-16LE (no
// byte-order mark) when `unicode`, else 8-bit text.
std::string EncodeReportText(std::string_view text, bool unicode);

}  // namespace velmora
