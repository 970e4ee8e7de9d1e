#include "core/logrecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <functional>

#include "platform/file_lock.h"
#include "core/formatting.h"
#include "core/log_replace.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr int kOpenTries = 13;
constexpr int kRetryWaitMs = 250;
constexpr const char* kOpenFailure =
    " Error opening Log file.  It may be in use, or growing too large. Please try again.";
constexpr const char* kWriteFailure =
    " Error writing to Log file.  It may be in use, or growing too large. Please try again.";
constexpr const char* kComFailResults = "ComFail, *, *,     *,     *,     *";
constexpr const char* kExitResults = "Out,  *,  *,     *,     *,     *";

// The names and ID of the current employee; empty while nobody is current.
struct EmployeeTexts {
    std::string FullName, EmployeeId, LastName, FirstName;
};

EmployeeTexts employeeTexts(int32_t i) {
    EmployeeTexts e;
    const SharedState& g = G();
    if (i >= 0 && i < g.Employees.Slots()) {
        const EmployeeRecord& r = g.Employees[i];
        e.FullName = r.FullName;
        e.EmployeeId = r.EmployeeId;
        e.LastName = r.LastName;
        e.FirstName = r.FirstName;
    }
    return e;
}

using Stamp = LogStamp;

Stamp nowStamp() { return LogStampNow(); }

std::string padded(const std::string& text, std::size_t width) {
    std::string s = text;
    std::size_t len = Utf16Length(s);
    if (len < width) s.append(width - len, ' ');
    return s;
}

std::string lineHead(const EmployeeTexts& e, const Stamp& s) {
    return padded(e.FullName, 20) + ", " + padded(e.EmployeeId, 19) + ", " + s.date + ", " + s.time + ", ";
}

// One resistance as the record writes it: the number, or a dash for an item
// that was not measured and lies above the range.
std::string resistanceText(const std::string& status, const char* notMeasured, float value, bool range100) {
    float threshold = range100 ? 99.98f : 999.8f;
    if (status != notMeasured || value <= threshold) return range100 ? FormatFixed2d2(value) : FormatFixed3d2(value);
    return "    -";
}

std::string testResults(const CurrentTestBlock& t) {
    if (t.ReplyFormatError != 0) return kComFailResults;
    bool range100 = t.Range100Meg != 0;
    std::string right = resistanceText(t.RightFootStatus, "R- ", t.RightFootResistance, range100);
    if (right == "    -") right += ' ';
    return t.WristStatus + ", " + t.LeftFootStatus + ", " + t.RightFootStatus + ", " +
           resistanceText(t.WristStatus, "W- ", t.WristResistance, range100) + ", " +
           resistanceText(t.LeftFootStatus, "L- ", t.LeftFootResistance, range100) + ", " + right;
}

std::string withStation(const std::string& line, const std::string& station) {
    if (station.empty()) return line;
    return Trim(line) + ", " + station + ", " + GmtDiffText();
}

// --- the append ------------------------------------------------------------

// Deferred: a replacement of this process holds the log; the record waits in
// the pending file and goes in when the replacement is over.
enum class Outcome { Written, OpenFailed, WriteFailed, Deferred };

bool lockFd(int fd, int how) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Cuts a failed write back to the file's old end, so no torn record stays.
void truncateTo(int fd, off_t size) {
    if (size >= 0 && ::ftruncate(fd, size) != 0) {
        // Nothing more can be done; the write failure is reported anyway.
    }
}

// Holds the pending file locked for the length of one append attempt, so
// that its records go in exactly once even with several writers.
class PendingRecords {
public:
    explicit PendingRecords(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return;  // nothing pending
        if (!lockFd(fd_, LOCK_EX) || !ReadAllBytes(fd_, bytes_)) {
            ok_ = false;
            bytes_.clear();
        }
        if (!bytes_.empty() && bytes_.back() != '\n') bytes_ += "\r\n";
    }
    ~PendingRecords() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    PendingRecords(const PendingRecords&) = delete;
    PendingRecords& operator=(const PendingRecords&) = delete;

    bool ok() const { return ok_; }
    const std::string& bytes() const { return bytes_; }
    // After the records went into LOG.TXT.
    void clear() {
        if (fd_ >= 0 && !bytes_.empty()) {
            if (::ftruncate(fd_, 0) != 0) ok_ = false;
        }
    }

private:
    int fd_ = -1;
    bool ok_ = true;
    std::string bytes_;
};

// The lock for one write. Held by another writer: with `exclusive` that is
// an open failure at once; a shared open first waits a moment for the other
// writer's single write to end, but never for long, so a file held by some
// other program still ends in the retries rather than a hang.
bool lockForWrite(int fd, bool exclusive) {
    const int sharedWaits = exclusive ? 0 : 50;
    for (int i = 0;; ++i) {
        if (lockFd(fd, LOCK_EX | LOCK_NB)) return true;
        if (errno != EWOULDBLOCK || i >= sharedWaits) return false;
        ::usleep(1000);
    }
}

// True when a replacement of this process holds the file `log` names.
bool heldHere(const fs::path& log) {
    UniqueFd fd(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.ok() && HeldByLogReplacement(fd.get());
}

// One attempt: the pending records and `record` in one write under the lock.
Outcome appendOnce(const fs::path& log, const fs::path& pendingPath, const std::string& record, bool exclusive) {
    PendingRecords pending(pendingPath);
    UniqueFd fd(OpenLockedForAppend(log, [&](int d) { return !HeldByLogReplacement(d) && lockForWrite(d, exclusive); }));
    if (!fd.ok()) return AnyLogReplacementHeld() && heldHere(log) ? Outcome::Deferred : Outcome::OpenFailed;
    struct stat st {};
    off_t sizeBefore = ::fstat(fd.get(), &st) == 0 ? st.st_size : -1;
    const std::string bytes = pending.ok() ? pending.bytes() + record : record;
    if (!WriteAllBytes(fd.get(), bytes)) {
        truncateTo(fd.get(), sizeBefore);
        return Outcome::WriteFailed;
    }
    fd.reset();
    if (pending.ok()) pending.clear();
    return Outcome::Written;
}

bool keepPending(const fs::path& pendingPath, const std::string& record) {
    struct stat st {};
    const bool existed = ::stat(pendingPath.c_str(), &st) == 0;
    int fd = ::open(pendingPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Made beside the log: the log's group and permissions, so every user who
    // may write the log may hand the records on.
    if (!existed) TakeGroupAndModeOf(fd, LogFileInUse());
    bool ok = lockFd(fd, LOCK_EX) && WriteAllBytes(fd, record);
    ::close(fd);
    return ok;
}

bool lockLogFile() { return G().LockLogFile != 0; }

// Appends with the retries. `remoteFallback` writes the record straight to
// the results data base when LOG.TXT is its buffer and cannot be written.
void appendRecord(const std::string& line, const std::function<int()>& remoteFallback) {
    const fs::path log = LogFileInUse();
    const fs::path pendingPath = LogPendingFileInUse();
    const std::string record = line + "\r\n";

    Outcome outcome = Outcome::OpenFailed;
    for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
        outcome = appendOnce(log, pendingPath, record, lockLogFile());
        if (outcome != Outcome::OpenFailed) break;
        if (attempt < kOpenTries) host::DoEvents(kRetryWaitMs);
    }
    if (outcome == Outcome::Deferred) {
        // Not a failure: the replacement appends it when it is done.
        if (!keepPending(pendingPath, record)) host::ShowMessageHook(kOpenFailure, 2);
        return;
    }

    if (outcome == Outcome::Written) {
        if (G().RemoteDbLogUsage == 3) {
            // LOG.TXT is the buffer: whatever reached the data base leaves it.
            const UploadedLogLines uploaded = RemoteDb().UploadLogToRemoteDb();
            if (uploaded.Any()) RemoteDb().DropUploadedLogLines(uploaded);
        }
        return;
    }

    // Failure: a record that reached the results data base needs no copy;
    // every other one waits in the pending file for the next append.
    bool inRemoteDb = G().RemoteDbLogUsage == 3 && RemoteDbStored(remoteFallback());
    if (!inRemoteDb) keepPending(pendingPath, record);
    host::ShowMessageHook(outcome == Outcome::OpenFailed ? kOpenFailure : kWriteFailure, 2);
}

int writeCurrentTestToRemoteDb(const std::string& station) {
    RemoteTestRecord r;  // empty date: the current test of the current employee
    r.StationId = station;
    r.Range100Meg = G().Range100Meg;
    return RemoteDb().WriteTestRecordToRemoteDb(r);
}

RemoteTestRecord exitForRemoteDb(const EmployeeTexts& e, const Stamp& s, const std::string& station) {
    RemoteTestRecord r;
    r.Date = s.date;
    r.Time = s.time;
    r.EmployeeId = e.EmployeeId;
    r.LastName = e.LastName;
    r.FirstName = e.FirstName;
    r.WristStatus = r.LeftFootStatus = r.RightFootStatus = "Out";
    r.StationId = station;
    r.GmtDiff = GmtDiffText();
    r.Range100Meg = G().Range100Meg;
    return r;
}

bool usesRemoteDb(int32_t usage) { return usage == 1 || usage == 2; }

// Usage 2 keeps no log, except for a record the data base did not take.
constexpr const char* kKeptInLog =
    "The record did not reach the remote data base, so it is kept in the log.txt file.";

// True when the record is stored and needs no LOG.TXT line.
bool storedRemotelyOnly(int32_t usage, int status) {
    if (usage != 2) return false;
    if (RemoteDbStored(status)) return true;
    host::ShowMessageHook(kKeptInLog, 2);
    return false;
}

}  // namespace

LogStamp LogStampNow() {
    std::time_t t = std::chrono::system_clock::to_time_t(host::Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char d[32], h[32];
    std::snprintf(d, sizeof d, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    std::snprintf(h, sizeof h, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return {d, h};
}

LogStamp LogStampOf(DateValue value) {
    const CivilDate d = DatePart(value);
    const ClockTime t = TimePart(value);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", d.month, d.day, d.year);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return {date, time};
}

std::string CleanStationId(const std::string& stationId) {
    std::string out;
    for (char c : stationId)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

std::string GmtDiffText() {
    double hours = std::round(static_cast<double>(GetGmtDiff()));  // halves away from zero
    return std::to_string(static_cast<long long>(hours));
}

fs::path LogFileInUse() {
    const SharedState& g = G();
    // Before the settings are loaded the log lies in the program directory.
    const std::string path = g.LogFilePath.empty() ? g.AppDirectory + "LOG.TXT" : g.LogFilePath;
    return ResolveNoCase(fs::path(path));
}

fs::path LogPendingFileInUse() {
    // Every record asks; a directory is searched for another letter case
    // only when it changed since the last search. A change made after a
    // search gives the directory a newer time, as long as the search came
    // well after the time it found (the file system's clock is coarse).
    struct Search {
        fs::path dir;
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec changed {};
        fs::path found;
        bool valid = false;
    };
    static Search last;
    const fs::path dir = LogFileInUse().parent_path();
    struct stat st {};
    const bool known = ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0;
    if (known && last.valid && last.dir == dir && last.device == st.st_dev && last.inode == st.st_ino &&
        last.changed.tv_sec == st.st_mtim.tv_sec && last.changed.tv_nsec == st.st_mtim.tv_nsec) {
        std::error_code ec;
        if (fs::exists(dir / LogPendingFileName, ec)) return dir / LogPendingFileName;
        return last.found;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const fs::path found = FindFileNoCase(dir, LogPendingFileName);
    const double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
                       static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    last = {dir, st.st_dev, st.st_ino, st.st_mtim, found, known && age > 0.1};
    return found;
}

void AppendLogLine(const std::string& Line) {
    appendRecord(Line, [] { return writeCurrentTestToRemoteDb(std::string()); });
}

bool AppendPendingLogRecords() {
    const fs::path pendingPath = LogPendingFileInUse();
    PendingRecords pending(pendingPath);
    if (!pending.ok()) return false;
    if (pending.bytes().empty()) return true;
    // A replacement of this process holding the log appends them itself
    // when it is done; waiting for it here would never end.
    UniqueFd fd(OpenLockedForAppend(LogFileInUse(), [](int d) { return !HeldByLogReplacement(d) && lockFd(d, LOCK_EX); }));
    if (!fd.ok()) return false;
    struct stat st {};
    off_t sizeBefore = ::fstat(fd.get(), &st) == 0 ? st.st_size : -1;
    bool ok = WriteAllBytes(fd.get(), pending.bytes());
    if (!ok) truncateTo(fd.get(), sizeBefore);
    fd.reset();
    if (ok) pending.clear();
    return ok && pending.ok();
}

RemoteTestRecord RemoteTestRecordOf(const std::string& station, int32_t employee, const CurrentTestBlock& test,
                                    int16_t range100) {
    RemoteTestRecord r;
    const LogStamp now = LogStampNow();
    r.Date = now.date;
    r.Time = now.time;
    const EmployeeTexts e = employeeTexts(employee);
    r.EmployeeId = e.EmployeeId;
    r.LastName = e.LastName;
    r.FirstName = e.FirstName;
    if (test.ReplyFormatError != 0) {
        // The log records such a reading as a communications failure; so
        // does the row, whatever codes an earlier test left behind.
        r.WristStatus = "ComFail";
        r.LeftFootStatus = r.RightFootStatus = "*";
    } else {
        r.WristStatus = test.WristStatus;
        r.LeftFootStatus = test.LeftFootStatus;
        r.RightFootStatus = test.RightFootStatus;
    }
    r.WristResistance = test.WristResistance;
    r.LeftFootResistance = test.LeftFootResistance;
    r.RightFootResistance = test.RightFootResistance;
    r.StationId = station;
    r.GmtDiff = GmtDiffText();
    r.Range100Meg = range100;
    return r;
}

void WriteTestRecord(const std::string& StationId) {
    const SharedState& g = G();
    WriteTestRecord(StationId, g.CurrentEmployeeIndex, g);
}

void WriteExitRecord(const std::string& StationId) { WriteExitRecord(StationId, G().CurrentEmployeeIndex); }

void WriteTestRecord(const std::string& StationId, int32_t employee, const CurrentTestBlock& test) {
    const std::string station = CleanStationId(StationId);
    const int32_t usage = G().RemoteDbLogUsage;
    // Everything the record holds is taken now: the append may wait.
    const RemoteTestRecord remote = RemoteTestRecordOf(station, employee, test, test.Range100Meg);
    const std::string line = withStation(lineHead(employeeTexts(employee), nowStamp()) + testResults(test), station);
    if (usesRemoteDb(usage)) {
        int status = RemoteDb().WriteTestRecordToRemoteDb(remote);
        // A row that did not go in stays in LOG.TXT, whatever the usage.
        if (storedRemotelyOnly(usage, status)) return;
    }
    appendRecord(line, [remote] { return RemoteDb().WriteTestRecordToRemoteDb(remote); });
}

void WriteExitRecord(const std::string& StationId, int32_t employee) {
    const std::string station = CleanStationId(StationId);
    const int32_t usage = G().RemoteDbLogUsage;
    const EmployeeTexts texts = employeeTexts(employee);
    const Stamp stamp = nowStamp();
    const RemoteTestRecord remote = exitForRemoteDb(texts, stamp, station);
    if (usesRemoteDb(usage)) {
        int status = RemoteDb().WriteTestRecordToRemoteDb(remote);
        if (storedRemotelyOnly(usage, status)) return;
    }
    const std::string line = withStation(lineHead(texts, stamp) + kExitResults, station);
    appendRecord(line, [remote] { return RemoteDb().WriteTestRecordToRemoteDb(remote); });
}

}  // namespace velmora
