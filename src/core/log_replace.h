// The one way a test log (LOG.TXT, the server's log.txt, a station's Log.txt)
// is replaced as a whole, so that neither a kill nor an append under way
// costs a record:
//
//   1. The log's advisory lock, the lock every append takes, is held from
//      Begin, before anything of the log is read, until the new file has
//      taken its place (or the attempt is given up).
//   2. The new file is written beside the log under a fixed name the caller
//      gives, and flushed to disk.
//   3. It is renamed over the log and the directory is flushed.
//
// A kill at any point leaves the log with either all of its old content or
// the whole new content. An appender that waited for the lock on the
// replaced file finds that the path names another file and opens the log
// again. A log that is a symbolic link is replaced at its target, the link
// stays.
//
// A temporary file of that name already there was left by an interrupted
// run: Begin fails and Describe() names it. It is never read and never
// deleted here; the person looking after the log decides what it holds.
//
// While a replacement of this process holds the program's own log, the
// log's appends in this process go to the pending file, without a message,
// and follow as soon as the last replacement is over.
//
//   LogReplacement r(log, "LogRepair.tmp");
//   if (!r.Begin()) { tell(r.Describe()); return; }
//   ... read the log through r.Fd() from its start ...
//   if (!r.Write(newContent) || !r.Commit()) { tell(r.Describe()); return; }
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace velmora {

enum class LogReplaceFailure {
    None,
    Open,      // the log could not be opened (or created)
    Busy,      // its lock was not free within LogLockWait
    Leftover,  // the temporary file is there from an interrupted run
    Write,     // the new file could not be written or flushed (it is removed)
    Rename,    // it could not take the log's place (it is kept, whole)
    Remove,    // the log could not be removed
};

class LogReplacement {
public:
    // `log` as the program names it; `tempName` the file name of the new file
    // in the directory of the log (of its target for a link).
    LogReplacement(std::filesystem::path log, std::string tempName);
    ~LogReplacement();
    LogReplacement(const LogReplacement&) = delete;
    LogReplacement& operator=(const LogReplacement&) = delete;

    // Opens the log and takes its lock. With `createMissing` a missing log is
    // created empty (Created() tells). False on failure, nothing changed.
    bool Begin(bool createMissing = false);
    bool Created() const { return created_; }

    // The locked log, open for reading, positioned at its start.
    int Fd() const { return fd_.get(); }
    std::uint64_t Size() const;
    // The whole content of the log as it is now.
    bool ReadAll(std::string& out);

    // Copies the log's bytes from `from` to its end into `to`: a file
    // created anew, or appended to with `append`. Refused (false, `error`
    // says why) when `to` is the log itself.
    bool CopyTo(const std::filesystem::path& to, std::uint64_t from, bool append, std::string& error) const;

    const std::filesystem::path& Log() const { return log_; }
    const std::filesystem::path& Target() const { return target_; }
    const std::filesystem::path& TempPath() const { return temp_; }

    // Adds bytes to the new file (created at the first call). False on
    // failure: the new file is removed and the log stays as it was.
    bool Write(std::string_view bytes);
    // Flushes the new file, gives it the log's permissions and renames it
    // over the log; then the lock is released. True when the log now holds
    // the new content.
    bool Commit();
    // Removes the log instead (under its lock); an appender then creates it
    // anew. True when it is gone.
    bool Remove();
    // Gives up: a new file begun by this replacement is removed, the log
    // stays, the lock is released. Also done on destruction.
    void Release();

    LogReplaceFailure Failure() const { return failure_; }
    int Errno() const { return errno_; }
    // What went wrong, naming the files, for a message.
    std::string Describe() const;

private:
    bool fail(LogReplaceFailure f, int err);
    void dropTemp();

    std::filesystem::path log_, target_, temp_;
    std::string tempName_;
    UniqueFd fd_, tempFd_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool held_ = false, created_ = false, tempOpen_ = false;
    std::uint64_t written_ = 0, queued_ = 0;
    LogReplaceFailure failure_ = LogReplaceFailure::None;
    int errno_ = 0;
};

// True when a replacement of this process holds the file open at `fd`.
bool HeldByLogReplacement(int fd);
// True while any replacement of this process holds a log.
bool AnyLogReplacementHeld();

// Test hook, to stop a replacement (and kill it) at a chosen point. `At` is
// called when the new file holds `StopAtBytes` bytes during a write (the
// write is split there), when it is complete (before the flush), and after
// the flush (before the rename).
enum class LogReplaceStage { Writing, Written, Flushed };
struct LogReplaceTestHook {
    std::uint64_t StopAtBytes = 0;  // 0: not during the write
    std::function<void(LogReplaceStage, std::uint64_t written)> At;
};
void SetLogReplaceTestHook(LogReplaceTestHook hook);

}  // namespace velmora
