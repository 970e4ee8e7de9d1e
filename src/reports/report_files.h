// The two files of one report: NAME.TXT for reading and printing, NAME.CSV
// for other programs. Lines are gathered in memory and each file is replaced
// whole (8-bit text, CR LF line ends) when the builder ends, also when it
// ends on a failure, so a report holds what was built up to that point and an
// old report is never left half overwritten.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

class ReportFiles {
public:
    // The paths as the settings give them (for example DailyTxtPath and
    // DailyCsvPath).
    ReportFiles(std::string txtPath, std::string csvPath);

    // Whether a file can be written at the path: the directory exists and the
    // path names no directory or read-only file. Nothing is truncated.
    static bool CanWrite(const std::string& path, std::string* error = nullptr);
    bool CanWriteTxt(std::string* error = nullptr) const { return CanWrite(txtPath_, error); }
    bool CanWriteCsv(std::string* error = nullptr) const { return CanWrite(csvPath_, error); }

    // Text as it stands (it may hold its own CR LF line ends).
    void Txt(std::string_view text) { txt_ += text; }
    // One line, CR LF appended.
    void TxtLine(std::string_view line);
    void CsvLine(std::string_view line);
    bool Empty() const { return txt_.empty() && csv_.empty(); }

    // Writes both files (TXT first); false with the reason at the first that
    // failed. A second call writes nothing more.
    bool Write(std::string* error = nullptr);

    const std::string& TxtPath() const { return txtPath_; }
    const std::string& CsvPath() const { return csvPath_; }

private:
    std::string txtPath_, csvPath_;
    std::string txt_, csv_;  // UTF-8 until written
    bool written_ = false;
};

}  // namespace velmora
