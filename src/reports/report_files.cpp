/*
 * Builds a report's text and CSV files side by side and puts them in place on Write(). Lines are
 * encoded by append() on their way into two FileRewriters, while lines encoded beforehand go
 * straight in. The old contents stay until Write() commits the text file and then the CSV. Each
 * text commit is also noted in a map that lives as long as the program, which WrittenReportTxt
 * reads.
 */
#include "reports/report_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "core/state.h"

namespace velmora {

namespace {

std::unordered_map<std::string, ReportTxtRecord>& writtenTxt() {
    static std::unordered_map<std::string, ReportTxtRecord> files;
    return files;
}

// Letter case and links are resolved, so different spellings of one file share an entry.
std::string recordKey(const std::string& path) { return ReplacedFileOf(ResolveNoCase(path)).string(); }

}  // namespace

ReportTxtRecord WrittenReportTxt(const std::string& txtPath) {
    auto it = writtenTxt().find(recordKey(txtPath));
    return it == writtenTxt().end() ? ReportTxtRecord{} : it->second;
}

std::string EncodeReportText(std::string_view text, bool unicode) {
    if (unicode) return EncodeUtf16Le(text);
    for (unsigned char c : text)
        if (c >= 0x80) return Utf8ToCp1252(text);
    return std::string(text);
}

// Members are initialised in declared order: txt_ and csv_ read the path members, not the
// moved-from parameters, so the paths must stay declared before them.
ReportFiles::ReportFiles(std::string txtPath, std::string csvPath)
    : txtPath_(std::move(txtPath)),
      csvPath_(std::move(csvPath)),
      unicode_(G().UnicodeOutputFiles != 0),
      txt_(ReplacedFileOf(ResolveNoCase(txtPath_))),
      csv_(ReplacedFileOf(ResolveNoCase(csvPath_))) {
    // A report is made again from the log at any time: it is put in place
    // whole (never half overwritten, also when the program is killed), but
    // not forced to the disk first, which for a large report would cost
    // more than making it.
    txt_.FlushBeforeReplacing(false);
    csv_.FlushBeforeReplacing(false);
    if (unicode_) {
        txt_.Append(Utf16LeBom);
        csv_.Append(Utf16LeBom);
    }
}

// A missing file is created empty by this test and is not removed again. O_NONBLOCK keeps the open
// from waiting on a pipe.
bool ReportFiles::CanWrite(const std::string& path, std::string* error, int* number) {
    auto failed = [&](int e, const std::string& text) {
        if (error) *error = text;
        if (number) *number = e;
        return false;
    };
    if (path.empty()) return failed(ENOENT, "no file name");
    const std::filesystem::path file = ResolveNoCase(path);
    // Opened for writing without truncation, created when missing.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        // Saved before the message is built, as later calls may change errno.
        const int e = errno;
        return failed(e, path + ": " + std::strerror(e));
    }
    ::close(fd);
    std::error_code ec;
    // A device can open for writing too, so the file type is checked after the open.
    if (!std::filesystem::is_regular_file(file, ec)) return failed(EISDIR, path + ": not a regular file");
    return true;
}

void ReportFiles::append(FileRewriter& file, std::string_view text, bool lineEnd) {
    if (!unicode_ && IsAsciiText(text)) file.Append(text);  // the common case needs no copy
    else file.Append(EncodeReportText(text, unicode_));
    // The length 4 is given because the text holds zero bytes, at which a plain C string would
    // end.
    if (lineEnd) file.Append(unicode_ ? std::string_view("\r\0\n\0", 4) : std::string_view("\r\n"));
}

// Touches no member, so worker threads can each fill a buffer of their own.
void ReportFiles::AppendEncodedLine(std::string& out, std::string_view line, bool unicode) {
    if (!unicode && IsAsciiText(line)) out += line;
    else out += EncodeReportText(line, unicode);
    out += unicode ? std::string_view("\r\0\n\0", 4) : std::string_view("\r\n");
}

void ReportFiles::TxtEncodedLines(std::string_view bytes) {
    txt_.Append(bytes);
    txtEmpty_ = txtEmpty_ && bytes.empty();
}

void ReportFiles::CsvEncodedLines(std::string_view bytes) {
    csv_.Append(bytes);
    csvEmpty_ = csvEmpty_ && bytes.empty();
}

void ReportFiles::Txt(std::string_view text) {
    append(txt_, text, false);
    txtEmpty_ = txtEmpty_ && text.empty();
}

void ReportFiles::TxtLine(std::string_view line) {
    append(txt_, line, true);
    txtEmpty_ = false;
}

void ReportFiles::TxtHeadingLine(std::string_view line) {
    TxtLine(line);
    ++headingLines_;
    // Each inner CR LF starts one more heading line: "A\r\nB" counts as two in all.
    for (std::size_t p = line.find("\r\n"); p != std::string_view::npos; p = line.find("\r\n", p + 2)) ++headingLines_;
}

void ReportFiles::CsvLine(std::string_view line) {
    append(csv_, line, true);
    csvEmpty_ = false;
}

bool ReportFiles::Write(std::string* error) {
    // A repeated call gives the first outcome again and leaves error untouched.
    if (written_) return !txtFailed_ && !csv_.Failed();
    written_ = true;
    if (!txt_.Commit(error)) {
        txtFailed_ = true;
        errorNumber_ = txt_.ErrorNumber();
        // The CSV is given up as well, so a new CSV does not end up beside an old text file.
        csv_.Abandon();
        return false;
    }
    // Noted before the CSV is committed, so the text file counts as written even when the CSV then
    // fails.
    ReportTxtRecord& record = writtenTxt()[recordKey(txtPath_)];
    ++record.writes;
    record.headingLines = headingLines_;
    if (!csv_.Commit(error)) {
        errorNumber_ = csv_.ErrorNumber();
        return false;
    }
    return true;
}

}  // namespace velmora
