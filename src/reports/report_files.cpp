#include "reports/report_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velmora {

ReportFiles::ReportFiles(std::string txtPath, std::string csvPath)
    : txtPath_(std::move(txtPath)),
      csvPath_(std::move(csvPath)),
      txt_(ReplacedFileOf(ResolveNoCase(txtPath_))),
      csv_(ReplacedFileOf(ResolveNoCase(csvPath_))) {}

bool ReportFiles::CanWrite(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file name";
        return false;
    }
    const std::filesystem::path file = ResolveNoCase(path);
    // Opened for writing without truncation, created when missing.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error) *error = path + ": not a regular file";
        return false;
    }
    return true;
}

void ReportFiles::append(FileRewriter& file, std::string_view text, bool lineEnd) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) file.Append(text);
    else file.Append(Utf8ToCp1252(text));
    if (lineEnd) file.Append("\r\n");
}

void ReportFiles::Txt(std::string_view text) {
    append(txt_, text, false);
    txtEmpty_ = txtEmpty_ && text.empty();
}

void ReportFiles::TxtLine(std::string_view line) {
    append(txt_, line, true);
    txtEmpty_ = false;
}

void ReportFiles::CsvLine(std::string_view line) {
    append(csv_, line, true);
    csvEmpty_ = false;
}

bool ReportFiles::Write(std::string* error) {
    if (written_) return !txtFailed_ && !csv_.Failed();
    written_ = true;
    if (!txt_.Commit(error)) {
        txtFailed_ = true;
        csv_.Abandon();
        return false;
    }
    return csv_.Commit(error);
}

}  // namespace velmora
