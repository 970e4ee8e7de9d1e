#include "remotedb/results_upload.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/file_lock.h"
#include "core/formatting.h"
#include "core/line_reader.h"
#include "core/log_replace.h"
#include "core/logline.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/host.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"
#include "remotedb/remote_statements.h"
#include "remotedb/results_record.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// --- what runs --------------------------------------------------------------

// An upload or removal under way: a record appended meanwhile (while a
// message lets events run) does not start another one over the same lines.
bool& transferRunning() {
    static bool running = false;
    return running;
}

class RunningGuard {
public:
    RunningGuard() { transferRunning() = true; }
    ~RunningGuard() { transferRunning() = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

int& decisionsPending() {
    static int pending = 0;
    return pending;
}

std::function<void(LogUploadStage, int)>& testHook() {
    static std::function<void(LogUploadStage, int)> hook;
    return hook;
}

void at(LogUploadStage stage, int line = 0) {
    if (testHook()) testHook()(stage, line);
}

// --- the lines as records ----------------------------------------------------

// A "." with at least two characters after it.
bool twoDecimals(const std::string& text) {
    const auto point = text.find('.');
    return point != std::string::npos && text.size() - point - 1 >= 2;
}

// The record a log line gives, or nothing for a line that cannot be sent.
std::optional<RemoteTestRecord> recordOf(const std::string& raw, const std::string& defaultGmt) {
    LogLine l;
    try {
        if (!l.ParseLine(DecodeLineBytes(raw))) return std::nullopt;
    } catch (const LogLineError&) {
        return std::nullopt;
    }
    if (l.LName.empty() || l.LName == "*") return std::nullopt;
    const SharedState& g = G();
    RemoteTestRecord r;
    r.Date = l.LogDateS;
    r.Time = l.LogTimeS;
    r.EmployeeId = l.Workgroup + "-" + l.ID;
    r.LastName = l.LName;
    r.FirstName = l.FName;
    r.StationId = l.Station.empty() ? g.TestStationId : l.Station;
    r.GmtDiff = l.GmtTimeDiff.empty() ? defaultGmt : l.GmtTimeDiff;
    if (l.WStat == "ComFail" || l.WStat == "Out") l.LStat = l.RStat = l.WRes = l.LRes = l.RRes = "*";
    r.WristStatus = l.WStat;
    r.LeftFootStatus = l.LStat;
    r.RightFootStatus = l.RStat;
    const bool range100 = twoDecimals(l.WRes) || twoDecimals(l.LRes) || twoDecimals(l.RRes);
    const float fullScale = range100 ? 100.0f : 1000.0f;
    auto megohms = [&](const std::string& text) {
        return IsPlainNumber(text) ? ParseDotDecimal(Trim(text)) : fullScale;
    };
    r.WristResistance = megohms(l.WRes);
    r.LeftFootResistance = megohms(l.LRes);
    r.RightFootResistance = megohms(l.RRes);
    r.Range100Meg = range100 ? -1 : 0;
    return r;
}

// True when the table holds the row the line gives; false when it does not
// or the question cannot be asked.
bool foundInTable(const std::string& raw, RemoteConnection& connection) {
    const std::optional<RemoteTestRecord> record = recordOf(raw, GmtDiffText());
    if (!record) return false;
    const std::vector<RemoteResultColumn> columns = RemoteTestResultColumns(*record, G());
    if (columns.empty()) return false;
    std::string sql = "SELECT COUNT(*) FROM " + TableOfWritePrefix(G().RemoteDbLogSqlWritePrefix) + " WHERE ";
    std::vector<RemoteValue> values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += " AND ";
        sql += columns[i].name + " = ?";
        values.emplace_back(columns[i].value);
    }
    long long count = 0;
    const bool asked = RemoteStep([&] {
        RemoteResultSet rows = connection.OpenResultSet(sql, values);
        const RemoteValue v = rows.ValueAt(0);
        count = v ? std::stoll(Trim(*v)) : 0;
    });
    ClearRemoteError();
    return asked && count > 0;
}

// --- reading the log ---------------------------------------------------------------

// The size of the log with every append that had begun finished: appends
// are single writes under the log's lock, so a moment with the lock shared
// shows whole records only. Without the lock within the wait, the size as
// it is.
off_t wholeRecordsSize(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + LogLockWait;
    bool locked = false;
    if (!HeldByLogReplacement(fd)) {
        for (;;) {
            if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    struct stat st {};
    const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    if (locked) ::flock(fd, LOCK_UN);
    return size;
}

// The lines of the log up to `limit` bytes, each with the question whether
// another one follows.
class SnapshotLines {
public:
    SnapshotLines(int fd, off_t limit) : limit_(static_cast<std::uint64_t>(limit)) {
        reader_.Attach(fd);
        haveNext_ = read(next_);
    }
    bool Next(std::string& line) {
        if (!haveNext_) return false;
        line.swap(next_);
        haveNext_ = read(next_);
        return true;
    }
    bool More() const { return haveNext_; }

private:
    bool read(std::string& out) {
        std::string_view v;
        if (!reader_.Next(v) || reader_.Consumed() > limit_) return false;
        out.assign(v);
        return true;
    }
    LineReader reader_;
    std::uint64_t limit_;
    std::string next_;
    bool haveNext_ = false;
};

using LineCounts = std::unordered_map<std::string, int>;

LineCounts countsOf(const std::vector<std::string>& lines) {
    LineCounts counts;
    for (const std::string& l : lines) ++counts[l];
    return counts;
}

bool take(LineCounts& counts, const std::string& line) {
    auto it = counts.find(line);
    if (it == counts.end() || it->second == 0) return false;
    --it->second;
    return true;
}

// One pass over the locked log from its start: each line with its line end
// as it stands in the file.
template <class Each>
bool eachLogLine(const LogReplacement& log, Each&& each) {
    if (::lseek(log.Fd(), 0, SEEK_SET) != 0) return false;
    char head[3] = {};
    const bool bom = ::pread(log.Fd(), head, 3, 0) == 3 && static_cast<unsigned char>(head[0]) == 0xEF &&
                     static_cast<unsigned char>(head[1]) == 0xBB && static_cast<unsigned char>(head[2]) == 0xBF;
    LineReader reader;
    reader.Attach(log.Fd());
    std::uint64_t before = bom ? 3 : 0;
    if (bom && !each(std::string(), std::string(head, 3), true)) return false;
    std::string_view v;
    while (reader.Next(v)) {
        const std::uint64_t after = reader.Consumed();
        const std::uint64_t endLength = after - before - v.size();
        std::string end;
        if (endLength == 2) {
            end = "\r\n";
        } else if (endLength == 1) {
            char c = '\n';
            if (::pread(log.Fd(), &c, 1, static_cast<off_t>(before + v.size())) != 1) c = '\n';
            end.assign(1, c);
        }
        before = after;
        if (!each(std::string(v), end, false)) return false;
    }
    return !reader.Failed();
}

// --- the work file --------------------------------------------------------------
//
// A header naming the file the lines come from, then one record per step,
// each ending with a line feed; a line's bytes are given with their length:
//
//   Velmora log upload 1 log <device> <inode>   (or "rejected": LogRejected.txt)
//   try <length> <bytes>      the line is sent now
//   sent | failed             the server took it | did not
//   reject <length> <bytes>   a line for LogRejected.txt
//   setaside <length>         LogRejected.txt's length before those lines go to it
//   setasidedone              they are there
//   replaced <device> <inode> the new file that is to take the old one's place

constexpr const char* kHeader = "Velmora log upload 1";

enum class Kind { Log, Rejected };

struct FileId {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> idOfPath(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

std::optional<FileId> idOfFd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// What a work file says.
struct WorkFile {
    Kind kind = Kind::Log;
    FileId source;
    std::vector<std::string> sent;
    std::optional<std::string> unanswered;  // sent last, no answer noted
    std::vector<std::string> rejected;
    std::optional<std::uint64_t> setAsideFrom;
    bool setAsideDone = false;
    std::optional<FileId> replacedBy;
};

std::string withBytes(const char* tag, const std::string& bytes) {
    return std::string(tag) + " " + std::to_string(bytes.size()) + " " + bytes + "\n";
}

bool readNumber(const std::string& text, unsigned long long& out) {
    if (text.empty() || text.size() > 20) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned long long>(c - '0');
    }
    return true;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p <= line.size()) {
        const std::size_t e = line.find(' ', p);
        out.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    return out;
}

// False for a file that is no work file of this program, or one that ends
// in the middle of a record.
bool parseWorkFile(const std::string& text, WorkFile& w) {
    std::size_t p = 0;
    auto nextLine = [&](std::string& out) {
        const std::size_t e = text.find('\n', p);
        if (e == std::string::npos) return false;
        out = text.substr(p, e - p);
        p = e + 1;
        return true;
    };
    std::string head;
    if (!nextLine(head) || head.rfind(std::string(kHeader) + " ", 0) != 0) return false;
    const std::vector<std::string> h = words(head.substr(std::strlen(kHeader) + 1));
    if (h.size() != 3 || (h[0] != "log" && h[0] != "rejected") || !readNumber(h[1], w.source.dev) ||
        !readNumber(h[2], w.source.ino))
        return false;
    w.kind = h[0] == "log" ? Kind::Log : Kind::Rejected;
    std::optional<std::string> tried;
    while (p < text.size()) {
        const std::size_t blank = text.find_first_of(" \n", p);
        if (blank == std::string::npos) return false;
        const std::string tag = text.substr(p, blank - p);
        if (tag == "try" || tag == "reject") {
            const std::size_t second = text.find(' ', blank + 1);
            unsigned long long n = 0;
            if (text[blank] != ' ' || second == std::string::npos ||
                !readNumber(text.substr(blank + 1, second - blank - 1), n) || n > text.size() ||
                second + 1 + n >= text.size() || text[second + 1 + n] != '\n')
                return false;
            std::string bytes = text.substr(second + 1, n);
            p = second + 1 + n + 1;
            if (tag == "reject") {
                w.rejected.push_back(std::move(bytes));
            } else {
                if (tried) return false;
                tried = std::move(bytes);
            }
            continue;
        }
        std::string line;
        if (!nextLine(line)) return false;
        const std::vector<std::string> f = words(line);
        unsigned long long a = 0, b = 0;
        if (f.size() == 1 && (f[0] == "sent" || f[0] == "failed")) {
            if (!tried) return false;
            if (f[0] == "sent") w.sent.push_back(*tried);
            tried.reset();
        } else if (f.size() == 2 && f[0] == "setaside" && readNumber(f[1], a)) {
            w.setAsideFrom = a;
        } else if (f.size() == 1 && f[0] == "setasidedone") {
            w.setAsideDone = true;
        } else if (f.size() == 3 && f[0] == "replaced" && readNumber(f[1], a) && readNumber(f[2], b)) {
            w.replacedBy = FileId{a, b};
        } else {
            return false;
        }
    }
    w.unanswered = tried;
    return true;
}

// The upload of this program that holds the work file: its lock, the file
// its lines come from, the lines it handed out and the steps noted.
struct Session {
    UniqueFd fd;
    fs::path path;
    fs::path source;
    Kind kind = Kind::Log;
    UploadedLogLines lines;
    WorkFile noted;
    bool broken = false;  // a note could not be written
};

Session& session() {
    static Session s;
    return s;
}

bool note(Session& s, const std::string& record) {
    if (s.broken) return false;
    if (!WriteAllBytes(s.fd.get(), record)) s.broken = true;
    return !s.broken;
}

enum class Claim { Held, Busy, Failed };

// Opens and locks the work file beside the log (made when missing). Busy
// when another upload holds it.
Claim claim(Session& s, const fs::path& workFile) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        UniqueFd fd(::open(workFile.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (!fd.ok()) return Claim::Failed;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Claim::Busy : Claim::Failed;
        // The holder before may have removed or set aside the file meanwhile.
        if (!IsSameFile(fd.get(), workFile)) continue;
        s.fd = std::move(fd);
        s.path = workFile;
        s.broken = false;
        s.noted = WorkFile{};
        s.lines = UploadedLogLines{};
        return Claim::Held;
    }
    return Claim::Busy;
}

// Lets the work file go and keeps it for the next upload.
void release(Session& s) {
    s.fd.reset();
    s.lines = UploadedLogLines{};
}

// Done: the work file goes.
void finish(Session& s) {
    if (s.fd.ok() && IsSameFile(s.fd.get(), s.path)) ::unlink(s.path.c_str());
    release(s);
}

bool readAll(int fd, std::string& out) {
    out.clear();
    char buf[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
}

// The work file emptied and headed for an upload of `source`.
bool startAfresh(Session& s, Kind kind, const fs::path& source, const FileId& id) {
    s.kind = kind;
    s.source = source;
    s.noted = WorkFile{};
    s.noted.kind = kind;
    s.noted.source = id;
    s.broken = ::ftruncate(s.fd.get(), 0) != 0;
    return note(s, std::string(kHeader) + (kind == Kind::Log ? " log " : " rejected ") + std::to_string(id.dev) + " " +
                       std::to_string(id.ino) + "\n");
}

std::string stampForName() {
    const std::time_t t = std::chrono::system_clock::to_time_t(host::Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

// A work file that cannot be read whole: kept aside under a new name, told,
// and a fresh one taken. False when no fresh one could be had.
bool keepAside(Session& s) {
    const fs::path dir = s.path.parent_path();
    const std::string stem = "LogUpload-unreadable-" + stampForName();
    fs::path aside = dir / (stem + ".tmp");
    for (int n = 2; fs::exists(aside) && n < 1000; ++n) aside = dir / (stem + "-" + std::to_string(n) + ".tmp");
    const fs::path path = s.path;
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        ShowMessage("Could not move " + path.string() + " aside (" + std::strerror(errno) +
                        "); it is left from an interrupted upload and cannot be read whole. Look at it, then move or "
                        "delete it.",
                    5);
        return false;
    }
    SyncDirectoryOf(aside);
    release(s);
    ShowMessage(path.string() + " was left by an interrupted upload and cannot be read whole, so it is kept as " +
                    aside.string() + " and the upload goes on. The lines it named may reach the remote data base "
                                     "twice.",
                5);
    return claim(s, path) == Claim::Held;
}

// --- the removal -------------------------------------------------------------

// Puts the set-aside lines at the end of LogRejected.txt (where a killed
// removal left it: a part written then is written again) and flushes them.
bool setAside(Session& s, const std::string& bytes, std::string& error) {
    const fs::path path = LogRejectedFileInUse();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.ok() || !WaitForLock(fd.get(), LogLockWait)) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::uint64_t from = static_cast<std::uint64_t>(st.st_size);
    if (s.noted.setAsideFrom) {
        if (*s.noted.setAsideFrom < from && ::ftruncate(fd.get(), static_cast<off_t>(*s.noted.setAsideFrom)) == 0)
            from = *s.noted.setAsideFrom;
    } else {
        if (!note(s, "setaside " + std::to_string(from) + "\n")) {
            error = "the work file could not be written";
            return false;
        }
        s.noted.setAsideFrom = from;
        at(LogUploadStage::SetAsideNoted);
    }
    if (!WriteAllBytesAt(fd.get(), bytes, static_cast<off_t>(from)) || ::fsync(fd.get()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    s.noted.setAsideDone = note(s, "setasidedone\n");
    at(LogUploadStage::SetAside);
    return true;
}

// Removes `sent` and, from the log, `rejected` (set aside first) from the
// session's file. True when it holds none of them any more.
bool removeLines(Session& s, const std::vector<std::string>& sent, const std::vector<std::string>& rejectedLines,
                 bool quiet) {
    const fs::path path = s.source;
    // A new file of a removal of ours that was stopped: it never took the
    // file's place, and the lock of the work file says no removal runs now.
    ::unlink((ReplacedFileOf(path).parent_path() / LogUploadNewLogFileName).c_str());
    LogReplacement file(path, LogUploadNewLogFileName);
    if (!file.Begin()) {
        if (s.kind == Kind::Rejected && file.Failure() == LogReplaceFailure::Open && file.Errno() == ENOENT) return true;
        // The file that failed: a new file left over that could not be
        // removed, or the file itself.
        const bool leftover = file.Failure() == LogReplaceFailure::Leftover;
        const bool told = file.Failure() != LogReplaceFailure::Open;
        ShowMessage("Could not open file " + (leftover ? file.TempPath() : path).string() +
                        (told ? ". " + file.Describe() : std::string()),
                    2);
        return false;
    }
    at(LogUploadStage::DropBegun);
    if (s.noted.replacedBy && idOfFd(file.Fd()) == s.noted.replacedBy) return true;

    // The rejected lines still in the log go to LogRejected.txt first, so a
    // kill after the log was replaced cannot cost them.
    LineCounts rejected = s.kind == Kind::Log ? countsOf(rejectedLines) : LineCounts{};
    std::string toSetAside;
    int setAsideCount = 0;
    if (!rejected.empty()) {
        LineCounts probe = rejected;
        const bool read = eachLogLine(file, [&](const std::string& line, const std::string& end, bool bom) {
            if (!bom && take(probe, line)) {
                toSetAside += line + (end.empty() ? std::string("\r\n") : end);
                ++setAsideCount;
            }
            return true;
        });
        if (!read) {
            ShowMessage("Could not read file " + path.string(), 2);
            return false;
        }
    }
    if (setAsideCount > 0 && !s.noted.setAsideDone) {
        std::string error;
        if (!setAside(s, toSetAside, error)) {
            ShowMessage("Could not write to file " + LogRejectedFileInUse().string() + " (" + error +
                            "), so the lines that cannot be sent stay in " + path.string() + ".",
                        2);
            rejected.clear();
            setAsideCount = 0;
        }
    }

    LineCounts gone = countsOf(sent);
    std::size_t removed = 0;
    std::string chunk;
    bool written = true;
    const bool read = eachLogLine(file, [&](const std::string& line, const std::string& end, bool bom) {
        if (!bom && (take(gone, line) || take(rejected, line))) {
            ++removed;
            return true;
        }
        chunk += line;
        chunk += end;
        if (chunk.size() >= (std::size_t{1} << 20)) {
            written = file.Write(chunk);
            chunk.clear();
        }
        return written;
    });
    if (!read && written) {
        ShowMessage("Could not read file " + path.string(), 2);
        return false;
    }
    if (removed == 0) return true;  // the file stays as it is
    if (!written || !file.Write(chunk)) {
        ShowMessage("Could not write to files " + file.TempPath().string() + ". " + file.Describe(), 2);
        return false;
    }
    const std::optional<FileId> next = idOfPath(file.TempPath());
    if (!next || !note(s, "replaced " + std::to_string(next->dev) + " " + std::to_string(next->ino) + "\n") ||
        ::fdatasync(s.fd.get()) != 0) {
        ShowMessage("Could not write to file " + s.path.string() + ", so " + path.string() + " was not changed.", 2);
        return false;
    }
    s.noted.replacedBy = next;
    at(LogUploadStage::NewLogNoted);
    if (!file.Commit()) {
        ShowMessage("Could not copy file " + file.TempPath().string() + " to " + path.string() + ". " + file.Describe(),
                    2);
        return false;
    }
    at(LogUploadStage::Replaced);
    if (setAsideCount > 0 && !quiet)
        ShowMessage(std::to_string(setAsideCount) + (setAsideCount == 1 ? " line" : " lines") +
                        " of the log.txt file could not be sent to the remote data base and " +
                        (setAsideCount == 1 ? "was" : "were") + " moved to " + LogRejectedFileInUse().string() + ".",
                    2);
    return true;
}

fs::path sourceOf(Kind kind) { return kind == Kind::Log ? LogFileInUse() : LogRejectedFileInUse(); }

// The one work file of the log in use, beside the file the log names.
fs::path workFilePath() { return ReplacedFileOf(LogFileInUse()).parent_path() / LogUploadWorkFileName; }

enum class Leftover { Done, NeedsServer, Failed };

// Finishes what a work file left by a stopped upload says, quietly when it
// is its own and whole: the lines the server took (a line sent without an
// answer when the table holds it) leave the file they came from, the
// rejected ones go to LogRejected.txt. Done leaves the work file empty.
Leftover finishLeftover(Session& s, RemoteConnection* connection) {
    std::string text;
    if (!readAll(s.fd.get(), text)) return Leftover::Failed;
    if (text.empty()) return Leftover::Done;
    WorkFile w;
    if (!parseWorkFile(text, w)) return keepAside(s) ? Leftover::Done : Leftover::Failed;
    s.kind = w.kind;
    s.source = sourceOf(w.kind);
    s.noted = w;
    std::vector<std::string> sent = w.sent;
    if (w.unanswered && !(w.replacedBy && idOfPath(s.source) == w.replacedBy)) {
        if (!connection) return Leftover::NeedsServer;
        const bool found = foundInTable(*w.unanswered, *connection);
        if (!note(s, found ? "sent\n" : "failed\n")) return Leftover::Failed;
        if (found) sent.push_back(*w.unanswered);
        s.noted.unanswered.reset();
    }
    if (!removeLines(s, sent, w.rejected, true)) return Leftover::Failed;
    s.noted = WorkFile{};
    if (::ftruncate(s.fd.get(), 0) != 0) return Leftover::Failed;
    return Leftover::Done;
}

// Takes the work file for an upload or removal of this program: a session
// of this program left open is given up (its lines stay), a work file left
// by a stopped one is finished first. Busy (said to nobody) while another
// upload holds it.
Claim takeWorkFile(RemoteConnection* connection) {
    Session& s = session();
    if (s.fd.ok()) finish(s);
    const fs::path path = workFilePath();
    const Claim c = claim(s, path);
    if (c == Claim::Failed) ShowMessage("Could not open file " + path.string() + ": " + std::strerror(errno), 2);
    if (c != Claim::Held) return c;
    const Leftover l = finishLeftover(s, connection);
    if (l != Leftover::Done) {
        release(s);
        return Claim::Busy;
    }
    return Claim::Held;
}

void refusedNotice(const std::vector<std::pair<std::string, std::string>>& refused) {
    const std::string where = LogRejectedFileInUse().string();
    const std::string& first = refused.front().first;
    const std::string& reason = refused.front().second;
    if (refused.size() == 1)
        ShowMessage("The remote data base refused this line of the log.txt file while it took the others, so it is "
                    "set aside in " +
                        where + ": " + DecodeLineBytes(first) + "\r\nThe data base said: " + reason,
                    5);
    else
        ShowMessage("The remote data base refused " + std::to_string(refused.size()) +
                        " lines of the log.txt file while it took the others, so they are set aside in " + where +
                        ". The first: " + DecodeLineBytes(first) + "\r\nThe data base said: " + reason,
                    5);
}

// One pass over `kind`'s file from its first line on; the session stays
// open when lines were named.
UploadedLogLines uploadLines(Kind kind) {
    UploadedLogLines out;
    if (transferRunning() || decisionsPending() > 0) return out;
    RunningGuard running;
    const SharedState& g = G();
    qtwin::Hourglass busy;
    bool quiet = false;

    const fs::path source = sourceOf(kind);
    {
        UniqueFd probe(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!probe.ok()) {
            busy.Release();
            if (kind == Kind::Log) ShowMessage(" Error opening Log file to read", 2);
            return out;
        }
    }
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    if (!RemoteStep([&] { connection = std::make_unique<RemoteConnection>(g.RemoteDbLogConnectString); })) {
        connection.reset();
        const std::string details = g.AdminPasswordValid ? GetErrorDetails() : std::string();
        // What a stopped upload left is finished all the same, where that
        // needs no answer of the server.
        if (takeWorkFile(nullptr) == Claim::Held) finish(session());
        busy.Release();
        ShowMessage(RemoteResultsOpenFailure + details, 3);
        return out;
    }
    if (takeWorkFile(connection.get()) != Claim::Held) return out;
    Session& s = session();

    UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    const std::optional<FileId> id = fd.ok() ? idOfFd(fd.get()) : std::nullopt;
    if (!id || !startAfresh(s, kind, source, *id)) {
        finish(s);
        busy.Release();
        if (kind == Kind::Log) ShowMessage(" Error opening Log file to read", 2);
        return out;
    }

    const std::string defaultGmt = GmtDiffText();
    SnapshotLines lines(fd.get(), wholeRecordsSize(fd.get()));
    bool announced = false, took = false;
    int tried = 0;
    std::vector<std::pair<std::string, std::string>> refused;  // a line and the server's words
    std::string raw;
    while (lines.Next(raw)) {
        const std::optional<RemoteTestRecord> record = recordOf(raw, defaultGmt);
        if (!record) {
            // Unreadable: from the log to LogRejected.txt; in LogRejected.txt
            // it stays.
            if (kind == Kind::Log && note(s, withBytes("reject", raw))) out.Rejected.push_back(raw);
            continue;
        }
        if (kind == Kind::Log && out.Count() == 0 && !announced && lines.More()) {
            announced = true;
            ShowMessage("Data was found in the log.txt data base, so will transfer it to the remote database.", 1);
        }
        if (!note(s, withBytes("try", raw))) break;
        at(LogUploadStage::Sending, ++tried);
        const RemoteInsertOutcome r = InsertRemoteTestRecordOutcome(*record, connection.get(), quiet);
        if (RemoteDbStored(r.Result)) {
            at(LogUploadStage::Sent, tried);
            if (!note(s, "sent\n")) break;
            quiet = true;
            if (r.Result == RemoteDbDuplicate) ++out.Duplicates;
            if (r.Result == RemoteDbInserted) took = true;
            out.Sent.push_back(raw);
            continue;
        }
        if (!note(s, "failed\n")) break;
        if (r.Failure != RemoteInsertFailure::Own) break;
        // Passed over; the pass tells its first trouble only.
        quiet = true;
        refused.emplace_back(raw, r.Reason);
    }
    // A line refused while the server took others is its own fault.
    if (kind == Kind::Log && took && !refused.empty()) {
        std::vector<std::pair<std::string, std::string>> setAside;
        for (const auto& [line, reason] : refused)
            if (note(s, withBytes("reject", line))) {
                out.Rejected.push_back(line);
                setAside.emplace_back(line, reason);
            }
        if (!setAside.empty()) refusedNotice(setAside);
    }
    connection.reset();
    fd.reset();
    if (s.broken) {
        ShowMessage("Could not write to file " + s.path.string() +
                        ", so the upload stopped; the lines it did not note stay in " + source.string() + ".",
                    2);
    }
    busy.Release();
    if (out.Any()) {
        s.lines = out;
    } else {
        finish(s);
    }
    if (kind == Kind::Log && out.Duplicates > 0)
        ShowMessage("There were " + std::to_string(out.Duplicates) +
                        " duplicate records already in the remote log data base that were not inserted",
                    2);
    return out;
}

}  // namespace

fs::path LogRejectedFileInUse() { return FindFileNoCase(LogFileInUse().parent_path(), LogRejectedFileName); }

void SetLogUploadTestHook(std::function<void(LogUploadStage, int)> hook) { testHook() = std::move(hook); }

UploadDecisionPending::UploadDecisionPending() { ++decisionsPending(); }
UploadDecisionPending::~UploadDecisionPending() { --decisionsPending(); }

UploadedLogLines UploadLogToRemoteDb() { return uploadLines(Kind::Log); }

void DropUploadedLogLines(const UploadedLogLines& uploaded) {
    if (!uploaded.Any() || transferRunning()) return;
    RunningGuard running;
    AppendPendingLogRecords();
    Session& s = session();
    const bool named = s.fd.ok() && s.kind == Kind::Log && s.lines.Sent == uploaded.Sent &&
                       s.lines.Rejected == uploaded.Rejected;
    if (!named) {
        // Lines of no upload of this run: noted first, as an upload would.
        const fs::path log = LogFileInUse();
        if (takeWorkFile(nullptr) != Claim::Held) return;
        const std::optional<FileId> id = idOfPath(log);
        bool noted = id && startAfresh(s, Kind::Log, log, *id);
        for (const std::string& line : uploaded.Sent) noted = noted && note(s, withBytes("try", line) + "sent\n");
        for (const std::string& line : uploaded.Rejected) noted = noted && note(s, withBytes("reject", line));
        if (!noted) {
            ShowMessage("Could not write to file " + s.path.string() + ", so " + log.string() + " was not changed.", 2);
            finish(s);
            return;
        }
    }
    if (removeLines(s, uploaded.Sent, uploaded.Rejected, false))
        finish(s);
    else
        release(s);
}

void KeepUploadedLogLines() {
    Session& s = session();
    if (s.fd.ok()) finish(s);
}

ResentRejectedLines ResendRejectedLogLines() {
    ResentRejectedLines out;
    {
        TextFileContent content;
        if (!ReadTextFile(LogRejectedFileInUse(), content)) return out;
        for (const std::string& l : content.lines)
            if (!l.empty()) ++out.Lines;
    }
    if (out.Lines == 0) return out;
    const UploadedLogLines uploaded = uploadLines(Kind::Rejected);
    out.Sent = uploaded.Count();
    if (!uploaded.Any()) return out;
    RunningGuard running;
    Session& s = session();
    if (removeLines(s, uploaded.Sent, {}, true))
        finish(s);
    else
        release(s);
    return out;
}

}  // namespace velmora
