#include "maintenance/log_merge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/logrecord.h"
#include "core/messages.h"
#include "core/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr int16_t kAccessSeconds = 1;
constexpr int16_t kSeconds = 2;
constexpr std::size_t kChunk = 65536;
// How long a station merge waits for an append to log.txt under way to end.
constexpr auto kLockWait = std::chrono::milliseconds(3000);

LogMergeView& nullView() {
    static LogMergeView v;
    return v;
}

void say(const std::string& text, int16_t seconds = kSeconds) { ShowMessage(text, seconds); }

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Lines of a file read in chunks, at CR LF, LF or CR; counts the bytes taken.
class LineReader {
public:
    bool open(const fs::path& path) {
        fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return fd_.ok();
    }
    // The next line; false at the end or on an error (`failed` tells).
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        while (true) {
            if (pos_ == len_) {
                if (!fill()) return any;
            }
            char c = buf_[pos_++];
            ++consumed_;
            if (skipLf_) {
                skipLf_ = false;
                if (c == '\n') continue;
            }
            if (c == '\n') return true;
            if (c == '\r') {
                skipLf_ = true;
                return true;
            }
            line += c;
            any = true;
        }
    }
    bool failed() const { return failed_; }
    std::uintmax_t consumed() const { return consumed_; }

private:
    bool fill() {
        while (true) {
            ssize_t n = ::read(fd_.get(), buf_, sizeof buf_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed_ = true;
            if (n <= 0) return false;
            len_ = static_cast<std::size_t>(n);
            pos_ = 0;
            return true;
        }
    }
    Fd fd_;
    char buf_[kChunk];
    std::size_t pos_ = 0, len_ = 0;
    bool skipLf_ = false, failed_ = false;
    std::uintmax_t consumed_ = 0;
};

// Copies the first `limit` bytes of `from` (all with limit = -1) to the start
// of `fd`; the bytes copied in `copied`.
bool copyInto(int fd, const fs::path& from, std::uintmax_t limit, std::uintmax_t& copied) {
    copied = 0;
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return false;
    char buf[kChunk];
    while (copied < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buf, limit - copied));
        ssize_t n = ::read(in.get(), buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAllBytesAt(fd, std::string_view(buf, static_cast<std::size_t>(n)), static_cast<off_t>(copied)))
            return false;
        copied += static_cast<std::uintmax_t>(n);
    }
    return true;
}

// log.txt held under the advisory lock the log's appenders take, so that no
// record is appended while it is copied or replaced.
class LockedLog {
public:
    bool open(const fs::path& path) {
        fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (!fd_.ok()) return false;
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                fd_.close();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::uintmax_t size() const {
        struct stat st {};
        return ::fstat(fd_.get(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    }
    // The log's content becomes the first `limit` bytes of `from`; the log's
    // descriptor is kept, so an append waiting for the lock lands after them.
    bool replaceWith(const fs::path& from, std::uintmax_t limit, std::uintmax_t& copied) {
        if (!copyInto(fd_.get(), from, limit, copied)) return false;
        return ::ftruncate(fd_.get(), static_cast<off_t>(copied)) == 0 && ::fsync(fd_.get()) == 0;
    }
    void truncateEmpty() { (void)::ftruncate(fd_.get(), 0); }

private:
    Fd fd_;
};

bool listsAnything(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec && it != fs::directory_iterator();
}

void copyOver(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(from, ec)) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

fs::path workDir() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path(".") : p;
}

std::string afterComma(std::string_view s) {
    const std::size_t c = s.find(',');
    if (c == std::string_view::npos) return std::string();
    return Trim(s.substr(c + 1));
}

std::string yearOf(std::string_view key) { return std::string(key.substr(6, 4)); }

// The first `limit` bytes of a file, read whole.
bool readPrefix(const fs::path& path, std::uintmax_t limit, std::string& out) {
    out.clear();
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return false;
    char buf[kChunk];
    while (out.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buf, limit - out.size()));
        ssize_t n = ::read(in.get(), buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string LogMergeKey(std::string_view line) {
    std::string key(line);
    for (int k = 0; k < 3; ++k) {
        key = afterComma(key);
        if (key.empty()) break;
    }
    return key;
}

bool Input2First(std::string_view key1, std::string_view key2) {
    if (key1.size() > 11 && key2.size() > 11) {
        const std::string y1 = yearOf(key1), y2 = yearOf(key2);
        auto plausible = [](const std::string& y) { return y >= "1980" && y <= "3000"; };
        if (plausible(y1) && plausible(y2) && y1 != y2) return y1 > y2;
    }
    return key1 >= key2;
}

LogMerge::LogMerge(LogMergeView* view) : view_(view) {}

LogMergeView& LogMerge::view() { return view_ ? *view_ : nullView(); }

void LogMerge::showCounts() {
    view().SetCounts(std::to_string(Read1), std::to_string(Read2), std::to_string(Written));
}

bool LogMerge::MergeLogFiles(const fs::path& input1, const fs::path& input2, const fs::path& output) {
    view().SetFileNames(input1.filename().string(), input2.string(), output.filename().string());
    view().SetCounts("Processing...", "Processing...", "Processing...");
    host::DoEvents();
    Read1 = Read2 = Written = 0;
    Input2Bytes = 0;

    std::error_code ec;
    for (const fs::path& in : {input1, input2}) {
        if (!fs::exists(in, ec)) {
            host::Ask(in.string() + " not exist", "Velmora", host::Buttons::Ok);
            return false;
        }
    }
    if (output.empty()) {
        host::Ask("No output file specified", "Velmora", host::Buttons::Ok);
        return false;
    }
    LineReader r1, r2;
    if (!r1.open(input1)) {
        say("Could not open " + input1.string());
        return false;
    }
    if (!r2.open(input2)) {
        say("Could not open " + input2.string());
        return false;
    }
    Fd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.ok()) {
        say("Could not open " + output.string());
        return false;
    }

    std::string buffer;
    off_t offset = 0;
    bool writeFailed = false;
    auto flush = [&] {
        if (!writeFailed && !WriteAllBytesAt(out.get(), buffer, offset)) writeFailed = true;
        offset += static_cast<off_t>(buffer.size());
        buffer.clear();
    };
    std::string last;
    auto write = [&](std::string& line) {
        buffer += line;
        buffer += "\r\n";
        if (buffer.size() >= kChunk) flush();
        last = std::move(line);
        ++Written;
    };
    auto dropRepeat = [&] {
        if (!DuplicatesRemoved) view().ShowDuplicatesRemoved();
        DuplicatesRemoved = true;
    };

    std::string p1, k1, p2, k2, line;
    bool has1 = false, has2 = false, end1 = false, end2 = false;
    auto refill = [&](LineReader& r, bool& has, bool& end, std::string& p, std::string& k, int64_t& count) {
        while (!has && !end) {
            if (!r.next(line)) {
                end = true;
                break;
            }
            ++count;
            std::string key = LogMergeKey(line);
            if (key.empty()) continue;
            p = std::move(line);
            k = std::move(key);
            has = true;
        }
    };
    while (true) {
        refill(r1, has1, end1, p1, k1, Read1);
        refill(r2, has2, end2, p2, k2, Read2);
        if (!has1 && !has2) break;
        if (has1 != has2) {
            std::string& p = has1 ? p1 : p2;
            if (p == last) dropRepeat();
            else write(p);
            has1 = has2 = false;
        } else if (p1 == last) {
            dropRepeat();
            has1 = false;
        } else if (p2 == last) {
            dropRepeat();
            has2 = false;
        } else if (Input2First(k1, k2)) {
            write(p2);
            has2 = false;
        } else {
            write(p1);
            has1 = false;
        }
        if (Written % 100 == 0) showCounts();
        host::DoEvents();
    }
    flush();
    if (!writeFailed && ::fsync(out.get()) != 0) writeFailed = true;
    out.close();
    Input2Bytes = r2.consumed();
    showCounts();
    if (r1.failed() || r2.failed() || writeFailed) {
        const fs::path& bad = r1.failed() ? input1 : r2.failed() ? input2 : output;
        say("Error merging the log files: " + bad.string() + " could not be " +
            (writeFailed && !r1.failed() && !r2.failed() ? "written" : "read") + ".");
        fs::remove(output, ec);
        return false;
    }
    return true;
}

void LogMerge::MergeStationLog(const std::string& directory, const fs::path& stationLog, const fs::path& history) {
    const std::string shownLog = stationLog.string();
    Read1 = Read2 = Written = 0;
    view().SetFileNames("log1.txt", shownLog, "log.txt");
    showCounts();
    host::DoEvents();

    std::string shownDir = directory;
    if (directory.empty()) {
        const std::size_t slash = shownLog.find('\\');
        shownDir = slash == std::string::npos ? shownLog : shownLog.substr(0, slash + 1);
    }
    view().SetInput2Name(shownLog + " searching...");
    host::DoEvents();
    if (!listsAnything(fs::path(shownDir))) {
        say(shownDir + " can not be accessed for logsort.  Please check the network connections", kAccessSeconds);
        return;
    }
    view().SetInput2Name(shownLog);

    std::error_code ec;
    const bool present = fs::exists(stationLog, ec);
    if (ec) {
        say(shownLog + " has had no activity, (" + shownLog + " can not be found).");
        return;
    }
    if (!present) {
        say(shownLog + " can not be found.");
        return;
    }

    // Records waiting for the program's own log go in before it is copied.
    AppendPendingLogRecords();
    const fs::path dir = workDir();
    const fs::path logPath = FindFileNoCase(dir, "log.txt");
    const fs::path log1 = FindFileNoCase(dir, "log1.txt");
    const fs::path work = dir / LogMergeWorkFileName;
    const bool logExisted = fs::exists(logPath, ec);

    std::uintmax_t merged = 0;  // bytes of the station log now in log.txt
    {
        LockedLog log;
        if (!log.open(logPath)) {
            say("Could not open " + logPath.filename().string());
            return;
        }
        if (!logExisted && log.size() == 0) {
            if (!log.replaceWith(stationLog, static_cast<std::uintmax_t>(-1), merged)) {
                log.truncateEmpty();
                say("Could not copy " + shownLog + " to " + logPath.filename().string());
                return;
            }
        } else {
            fs::remove(log1, ec);
            if (fs::exists(log1, ec)) {
                say("Could not delete log1.txt");
                return;
            }
            fs::copy_file(logPath, log1, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                say("Could not copy " + logPath.filename().string() + " to log1.txt: " + ec.message());
                return;
            }
            if (!MergeLogFiles(log1, stationLog, work) || !fs::exists(work, ec)) {
                say(" The sort did not produce a log.txt file, so will revert to old one.");
                return;  // log.txt was never touched
            }
            merged = Input2Bytes;
            std::uintmax_t copied = 0;
            if (!log.replaceWith(work, static_cast<std::uintmax_t>(-1), copied)) {
                // Put the log back as it was; the merged lines stay in the work file.
                std::uintmax_t restored = 0;
                log.replaceWith(log1, static_cast<std::uintmax_t>(-1), restored);
                say("Could not write " + logPath.filename().string() + "; the merged log is kept in " +
                    work.filename().string() + " and the station log is kept.");
                return;
            }
            fs::remove(work, ec);
        }
    }

    // The station lines now in log.txt go to the history.
    std::string lines;
    if (!readPrefix(stationLog, merged, lines)) {
        say("Could not open " + shownLog);
        return;
    }
    if (!lines.empty() && lines.back() != '\n' && lines.back() != '\r') lines += "\r\n";
    if (!AppendRecord(history, lines)) {
        say("Could not open " + history.string());
        return;
    }
    // Lines the station appended during the merge stay for the next run.
    const std::uintmax_t now = fs::file_size(stationLog, ec);
    if (!ec && now > merged) {
        std::string all;
        if (ReadFileBytes(stationLog, all) && all.size() >= merged)
            RewriteFileAtomic(stationLog, std::string_view(all).substr(static_cast<std::size_t>(merged)));
        return;
    }
    fs::remove(stationLog, ec);
    if (fs::exists(stationLog, ec)) say("Could not delete " + shownLog);
}

void LogMerge::Runit() {
    view().SetBusy(true);
    AppendPendingLogRecords();
    const fs::path dir = workDir();
    copyOver(FindFileNoCase(dir, "logbak1.txt"), FindFileNoCase(dir, "logbak2.txt"));
    copyOver(FindFileNoCase(dir, "log.txt"), FindFileNoCase(dir, "logbak1.txt"));

    std::error_code ec;
    const fs::path netList = FindFileNoCase(dir, "NetList.txt");
    TextFileContent list;
    if (fs::is_regular_file(netList, ec) && ReadTextFile(netList, list)) {
        for (const std::string& line : list.lines) {
            if (line.empty()) continue;
            const fs::path stationDir(line);
            MergeStationLog(line, FindFileNoCase(stationDir, "Log.txt"), FindFileNoCase(stationDir, "LogHist.txt"));
        }
    } else {
        for (const char* drive : {"i:", "j:", "k:", "l:"})
            MergeStationLog("", fs::path(std::string(drive) + "\\Log.txt"),
                            fs::path(std::string(drive) + "\\LogHist.txt"));
    }
    view().SetBusy(false);
}

}  // namespace velmora
