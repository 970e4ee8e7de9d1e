#include "reports/report_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/textfile.h"

namespace velmora {

ReportFiles::ReportFiles(std::string txtPath, std::string csvPath)
    : txtPath_(std::move(txtPath)), csvPath_(std::move(csvPath)) {}

bool ReportFiles::CanWrite(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no file name";
        return false;
    }
    // Opened for writing without truncation, created when missing.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = path + ": not a regular file";
        return false;
    }
    return true;
}

void ReportFiles::TxtLine(std::string_view line) {
    txt_ += line;
    txt_ += "\r\n";
}

void ReportFiles::CsvLine(std::string_view line) {
    csv_ += line;
    csv_ += "\r\n";
}

bool ReportFiles::Write(std::string* error) {
    if (written_) return true;
    written_ = true;
    if (!RewriteFileAtomic(txtPath_, Utf8ToCp1252(txt_), error)) return false;
    if (!RewriteFileAtomic(csvPath_, Utf8ToCp1252(csv_), error)) return false;
    return true;
}

}  // namespace velmora
