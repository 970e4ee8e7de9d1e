#include "core/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace velmora {

LineReader::LineReader(std::size_t blockSize) : blockSize_(blockSize < 16 ? 16 : blockSize) {}

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::filesystem::path& path, std::string* error) {
    Close();
    path_ = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failed_ = true;
        errorNumber_ = errno;
        error_ = "Cannot open " + path.string() + ": " + std::strerror(errorNumber_);
        if (error) *error = error_;
        return false;
    }
    fd_ = fd;
    ownFd_ = true;
    return true;
}

void LineReader::Attach(int fd) {
    Close();
    fd_ = fd;
    ownFd_ = false;
}

bool LineReader::OpenAgain(const LineReader& other, std::string* error) {
    if (other.fd_ < 0) {
        Close();
        failed_ = true;
        errorNumber_ = EBADF;
        error_ = "Cannot open " + other.path_.string() + ": it is not open";
        if (error) *error = error_;
        return false;
    }
    // Opening the descriptor's own entry gives a descriptor of its own on
    // the same file.
    const std::filesystem::path path = other.path_;
    if (!Open("/proc/self/fd/" + std::to_string(other.fd_), error)) return false;
    path_ = path;
    return true;
}

void LineReader::Close() {
    if (fd_ >= 0 && ownFd_) ::close(fd_);
    fd_ = -1;
    ownFd_ = memory_ = false;
    started_ = eof_ = failed_ = false;
    error_.clear();
    errorNumber_ = 0;
    encoding_ = TextEncoding::SystemCodePage;
    buf_.clear();
    pos_ = 0;
    bufOffset_ = lines_ = 0;
    limit_ = UINT64_MAX;
    atLimit_ = false;
}

void LineReader::AttachBytes(std::string&& bytes, std::uint64_t offset) {
    Close();
    buf_ = std::move(bytes);
    bufOffset_ = offset;
    memory_ = started_ = eof_ = true;
}

std::string LineReader::DetachBytes() {
    std::string bytes = std::move(buf_);
    Close();
    bytes.clear();
    return bytes;
}

bool LineReader::NextRun(std::string& run, std::size_t about) {
    run.clear();
    if ((fd_ < 0 && !memory_) || failed_) return false;
    if (!started_) begin();
    if (failed_ || encoding_ == TextEncoding::Utf16Le) return false;
    for (std::size_t scanned = 0;;) {
        // The last LF of what the buffer holds beyond what was looked at.
        const std::size_t size = buf_.size();
        if (size - pos_ >= about || eof_ || atLimit_) {
            std::size_t end = size;
            while (end > pos_ + scanned && buf_[end - 1] != '\n') --end;
            if (end > pos_ + scanned) {
                if (pos_ == 0) {
                    // The block itself becomes the run; the rest goes into
                    // the room the run brought.
                    run.assign(buf_, end, std::string::npos);
                    run.swap(buf_);
                    run.resize(end);
                    bufOffset_ += end;
                } else {
                    run.assign(buf_, pos_, end - pos_);
                    pos_ = end;
                }
                return true;
            }
            scanned = size - pos_;
        }
        if (!fill()) {
            if (failed_ || pos_ >= buf_.size()) return false;
            run.assign(buf_, pos_, buf_.size() - pos_);
            pos_ = buf_.size();
            return true;
        }
        // fill() moved the rest to the front: `scanned` still counts from pos_.
    }
}

// Moves the unread rest to the front and reads one more block. False when
// nothing more could be read (end of file or error).
bool LineReader::fill() {
    if (eof_ || fd_ < 0) return false;
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        bufOffset_ += pos_;
        pos_ = 0;
    }
    const std::size_t have = buf_.size();
    std::size_t want = blockSize_;
    atLimit_ = false;
    if (limit_ != UINT64_MAX) {
        // At the limit nothing more is read for now: what was read ends
        // there as the file ends at its end.
        const std::uint64_t at = bufOffset_ + have;
        if (at >= limit_) {
            atLimit_ = true;
            return false;
        }
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, limit_ - at));
    }
    buf_.resize(have + want);
    for (;;) {
        ssize_t n = ::read(fd_, buf_.data() + have, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            buf_.resize(have);
            failed_ = eof_ = true;
            errorNumber_ = errno;
            error_ = "Cannot read " + path_.string() + ": " + std::strerror(errorNumber_);
            return false;
        }
        buf_.resize(have + static_cast<std::size_t>(n));
        if (n == 0) eof_ = true;
        return n > 0;
    }
}

// The byte-order mark at the start, if any, tells the encoding.
void LineReader::begin() {
    started_ = true;
    while (buf_.size() < 3 && fill()) {
    }
    if (buf_.size() >= 2 && static_cast<unsigned char>(buf_[0]) == 0xFF && static_cast<unsigned char>(buf_[1]) == 0xFE) {
        encoding_ = TextEncoding::Utf16Le;
        pos_ = 2;
    } else if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding_ = TextEncoding::Utf8Bom;
        pos_ = 3;
    }
}

void LineReader::SkipTo(std::uint64_t offset, std::uint64_t lineCount) {
    if (fd_ < 0 || failed_) return;
    if (!started_) begin();
    if (failed_ || offset <= Consumed()) return;
    if (offset <= bufOffset_ + buf_.size()) {
        pos_ = static_cast<std::size_t>(offset - bufOffset_);
    } else {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            failed_ = eof_ = true;
            errorNumber_ = errno;
            error_ = "Cannot read " + path_.string() + ": " + std::strerror(errorNumber_);
            return;
        }
        buf_.clear();
        pos_ = 0;
        bufOffset_ = offset;
        eof_ = false;
    }
    lines_ = lineCount;
}

bool LineReader::Next(std::string_view& line) {
    if ((fd_ < 0 && !memory_) || failed_) return false;
    if (!started_) begin();
    if (encoding_ == TextEncoding::Utf16Le) return nextUtf16(line);

    std::size_t scanFrom = pos_;
    for (;;) {
        const char* base = buf_.data();
        const std::size_t size = buf_.size();
        std::size_t i = scanFrom;
        // memchr for LF is fast; a CR before it ends the line earlier.
        while (i < size) {
            const void* lf = std::memchr(base + i, '\n', size - i);
            std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
            const void* cr = std::memchr(base + i, '\r', end - i);
            if (cr) end = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            if (end == size) {
                i = size;
                break;
            }
            std::size_t next = end + 1;
            if (base[end] == '\r') {
                if (end + 1 == size && !eof_ && !atLimit_) {
                    // A CR at the block's end may be the first half of CR LF.
                    i = end;
                    break;
                }
                if (end + 1 < size && base[end + 1] == '\n') next = end + 2;
            }
            line = std::string_view(base + pos_, end - pos_);
            pos_ = next;
            ++lines_;
            return true;
        }
        const std::size_t scanned = i - pos_;
        if (!fill()) {
            if (failed_) return false;
            if (pos_ >= buf_.size()) return false;
            // The last line without an end (a lone CR at the very end was
            // handled above once eof_ is known).
            std::size_t end = buf_.size();
            std::size_t next = end;
            if (buf_[end - 1] == '\r') --end;
            line = std::string_view(buf_.data() + pos_, end - pos_);
            pos_ = next;
            ++lines_;
            return true;
        }
        scanFrom = pos_ + scanned;  // fill() moved the rest to the front
    }
}

bool LineReader::nextUtf16(std::string_view& line) {
    auto unit = [this](std::size_t at) {
        return static_cast<char16_t>(static_cast<unsigned char>(buf_[at]) |
                                     (static_cast<unsigned char>(buf_[at + 1]) << 8));
    };
    std::u16string units;
    for (;;) {
        bool needMore = false;
        while (pos_ + 1 < buf_.size()) {
            char16_t u = unit(pos_);
            if (u != u'\n' && u != u'\r') {
                units.push_back(u);
                pos_ += 2;
                continue;
            }
            if (u == u'\r' && pos_ + 3 >= buf_.size() && !eof_ && !atLimit_) {
                needMore = true;  // the next unit tells whether LF follows
                break;
            }
            pos_ += 2;
            if (u == u'\r' && pos_ + 1 < buf_.size() && unit(pos_) == u'\n') pos_ += 2;
            utf8Line_ = Utf16ToUtf8(units);
            line = utf8Line_;
            ++lines_;
            return true;
        }
        if (!fill()) {
            if (failed_) return false;
            if (needMore) continue;  // the end is known now
            if (units.empty() && pos_ >= buf_.size()) return false;
            pos_ = buf_.size();  // a lone odd byte at the end is dropped
            utf8Line_ = Utf16ToUtf8(units);
            line = utf8Line_;
            ++lines_;
            return true;
        }
    }
}

}  // namespace velmora
