// The two files of one report: NAME.TXT for reading and printing, NAME.CSV
// for other programs. Lines are written as they are built, through a
// temporary file beside each report file (8-bit text, CR LF line ends), and
// Write() puts both in place, also when a builder ends on a failure, so a
// report holds what was built up to that point and an old report is never
// left half overwritten. A report that is never written leaves the old
// files as they were.
#pragma once

#include <string>
#include <string_view>

#include "core/textfile.h"

namespace velmora {

class ReportFiles {
public:
    // The paths as the settings give them (for example DailyTxtPath and
    // DailyCsvPath); an existing file whose name differs only in letter case
    // is the one replaced, and a file that is a link is replaced at its
    // target.
    ReportFiles(std::string txtPath, std::string csvPath);

    // Whether a file can be written at the path: the directory exists and the
    // path names no directory or read-only file. Nothing is truncated.
    static bool CanWrite(const std::string& path, std::string* error = nullptr);
    bool CanWriteTxt(std::string* error = nullptr) const { return CanWrite(txtPath_, error); }
    bool CanWriteCsv(std::string* error = nullptr) const { return CanWrite(csvPath_, error); }

    // Text as it stands (it may hold its own CR LF line ends).
    void Txt(std::string_view text);
    // One line, CR LF appended.
    void TxtLine(std::string_view line);
    void CsvLine(std::string_view line);
    bool Empty() const { return txtEmpty_ && csvEmpty_; }

    // Puts both files in place (TXT first); false with the reason at the
    // first that failed (the CSV file is then left as it was). A second call
    // writes nothing more.
    bool Write(std::string* error = nullptr);
    // Which file a failed Write() stopped at.
    bool TxtFailed() const { return txtFailed_; }

    const std::string& TxtPath() const { return txtPath_; }
    const std::string& CsvPath() const { return csvPath_; }

private:
    static void append(FileRewriter& file, std::string_view text, bool lineEnd);

    std::string txtPath_, csvPath_;
    FileRewriter txt_, csv_;
    bool txtEmpty_ = true, csvEmpty_ = true;
    bool written_ = false, txtFailed_ = false;
};

}  // namespace velmora
