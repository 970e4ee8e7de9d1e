#include "remotedb/results_upload.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

#include "core/file_lock.h"
#include "core/formatting.h"
#include "core/line_reader.h"
#include "core/log_replace.h"
#include "core/logline.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/textfile.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"
#include "remotedb/remote_access.h"
#include "remotedb/results_record.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// How often each line was refused for a lasting reason in this run.
std::map<std::string, int>& refusals() {
    static std::map<std::string, int> counts;
    return counts;
}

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

void refusedLineNotice(const std::string& raw, const std::string& reason) {
    ShowMessage("The remote data base refused this line of the log.txt file " + std::to_string(LogLineRefusalLimit) +
                    " times, so it is set aside in " + LogRejectedFileInUse().string() + ": " + DecodeLineBytes(raw) +
                    "\r\nThe data base said: " + reason,
                5);
}

// --- the removal -------------------------------------------------------------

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

// Appends the lines, flushed to disk, to LogRejected.txt.
bool appendRejected(const std::string& bytes, std::string& error) {
    const fs::path path = LogRejectedFileInUse();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    bool ok = fd.ok() && WaitForLock(fd.get(), LogLockWait) && WriteAllBytes(fd.get(), bytes) &&
              ::fsync(fd.get()) == 0;
    if (!ok) error = std::strerror(errno);
    return ok;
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

}  // namespace

fs::path LogRejectedFileInUse() { return FindFileNoCase(LogFileInUse().parent_path(), LogRejectedFileName); }

void ForgetRefusedLogLines() { refusals().clear(); }

UploadedLogLines UploadLogToRemoteDb() {
    UploadedLogLines out;
    if (transferRunning()) return out;
    RunningGuard running;
    const SharedState& g = G();
    qtwin::Hourglass busy;
    bool quiet = false;

    const fs::path log = LogFileInUse();
    UniqueFd fd(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        busy.Release();
        ShowMessage(" Error opening Log file to read", 2);
        return out;
    }
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    if (!RemoteStep([&] { connection = std::make_unique<RemoteConnection>(g.RemoteDbLogConnectString); })) {
        connection.reset();
        busy.Release();
        ShowMessage(RemoteResultsOpenFailure + (g.AdminPasswordValid ? GetErrorDetails() : std::string()), 3);
        return out;
    }

    const std::string defaultGmt = GmtDiffText();
    SnapshotLines lines(fd.get(), wholeRecordsSize(fd.get()));
    bool announced = false;
    std::string raw;
    while (lines.Next(raw)) {
        const std::optional<RemoteTestRecord> record = recordOf(raw, defaultGmt);
        auto refused = refusals().find(raw);
        if (!record || (refused != refusals().end() && refused->second >= LogLineRefusalLimit)) {
            out.Rejected.push_back(raw);
            continue;
        }
        if (out.Count() == 0 && !announced && lines.More()) {
            announced = true;
            ShowMessage("Data was found in the log.txt data base, so will transfer it to the remote database.", 1);
        }
        const RemoteInsertOutcome r = InsertRemoteTestRecordOutcome(*record, connection.get(), quiet);
        if (RemoteDbStored(r.Result)) {
            quiet = true;
            if (r.Result == RemoteDbDuplicate) ++out.Duplicates;
            out.Sent.push_back(raw);
            continue;
        }
        if (r.Failure != RemoteInsertFailure::Lasting) break;
        if (++refusals()[raw] < LogLineRefusalLimit) break;
        refusedLineNotice(raw, r.Reason);
        out.Rejected.push_back(raw);
    }
    connection.reset();
    fd.reset();
    busy.Release();
    if (out.Duplicates > 0)
        ShowMessage("There were " + std::to_string(out.Duplicates) +
                        " duplicate records already in the remote log data base that were not inserted",
                    2);
    return out;
}

void DropUploadedLogLines(const UploadedLogLines& uploaded) {
    if (!uploaded.Any() || transferRunning()) return;
    RunningGuard running;
    AppendPendingLogRecords();
    const fs::path path = LogFileInUse();
    LogReplacement log(path, LogUploadWorkFileName);
    if (!log.Begin()) {
        const bool own = log.Failure() == LogReplaceFailure::Busy || log.Failure() == LogReplaceFailure::Leftover;
        ShowMessage("Could not open file " + path.string() + (own ? ". " + log.Describe() : std::string()), 2);
        return;
    }

    // The rejected lines still in the log go to LogRejected.txt first, so a
    // kill after the log was replaced cannot cost them.
    LineCounts rejected = countsOf(uploaded.Rejected);
    std::string setAside;
    int setAsideCount = 0;
    if (!rejected.empty()) {
        LineCounts probe = rejected;
        const bool read = eachLogLine(log, [&](const std::string& line, const std::string& end, bool bom) {
            if (!bom && take(probe, line)) {
                setAside += line + (end.empty() ? std::string("\r\n") : end);
                ++setAsideCount;
            }
            return true;
        });
        if (!read) {
            ShowMessage("Could not open file " + path.string(), 2);
            return;
        }
    }
    if (setAsideCount > 0) {
        std::string error;
        if (!appendRejected(setAside, error)) {
            ShowMessage("Could not write to file " + LogRejectedFileInUse().string() + " (" + error +
                            "), so the lines that cannot be sent stay in " + path.string() + ".",
                        2);
            rejected.clear();
            setAsideCount = 0;
        }
    }

    LineCounts sent = countsOf(uploaded.Sent);
    std::size_t removed = 0;
    std::string chunk;
    bool written = true;
    const bool read = eachLogLine(log, [&](const std::string& line, const std::string& end, bool bom) {
        if (!bom && (take(sent, line) || take(rejected, line))) {
            ++removed;
            return true;
        }
        chunk += line;
        chunk += end;
        if (chunk.size() >= (std::size_t{1} << 20)) {
            written = log.Write(chunk);
            chunk.clear();
        }
        return written;
    });
    if (!read && written) {
        ShowMessage("Could not open file " + path.string(), 2);
        return;
    }
    if (removed == 0) return;  // the log stays as it is
    if (!written || !log.Write(chunk)) {
        ShowMessage("Could not write to files " + log.TempPath().string() + ". " + log.Describe(), 2);
        return;
    }
    if (!log.Commit()) {
        ShowMessage("Could not copy file " + log.TempPath().string() + " to " + path.string() + ". " + log.Describe(),
                    2);
        return;
    }
    if (setAsideCount > 0)
        ShowMessage(std::to_string(setAsideCount) + (setAsideCount == 1 ? " line" : " lines") +
                        " of the log.txt file could not be sent to the remote data base and " +
                        (setAsideCount == 1 ? "was" : "were") + " moved to " + LogRejectedFileInUse().string() + ".",
                    2);
}

}  // namespace velmora
