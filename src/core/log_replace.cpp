/*
 * Replaces or removes a log file while holding a lock on it, so that the old content stays in
 * place until the new content is complete. Begin locks the file and enters it in a list shared by
 * the whole process; Write fills a temporary file in the same directory, and Commit flushes that
 * file and renames it over the log. ReadAll and CopyTo read the old content through the locked
 * descriptor. Once a step has recorded a failure, Write, Commit and Remove refuse until the next
 * Begin. Release, which the destructor also calls, drops an unfinished temporary file and gives up
 * the lock.
 */
#include "core/log_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/logrecord.h"
#include "platform/textfile.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kQueueEvery = std::uint64_t{8} << 20;

// The files the replacements of this process hold.
struct HeldFile {
    dev_t dev;
    ino_t ino;
};
std::vector<HeldFile>& heldFiles() {
    static std::vector<HeldFile> held;
    return held;
}

bool isHeld(dev_t dev, ino_t ino) {
    for (const HeldFile& h : heldFiles())
        if (h.dev == dev && h.ino == ino) return true;
    return false;
}

LogReplaceTestHook& testHook() {
    static LogReplaceTestHook hook;
    return hook;
}

void at(LogReplaceStage stage, std::uint64_t written) {
    if (testHook().At) testHook().At(stage, written);
}

}  // namespace

LogReplacement::LogReplacement(fs::path log, std::string tempName)
    : log_(std::move(log)), tempName_(std::move(tempName)) {}

LogReplacement::~LogReplacement() { Release(); }

// Returns false so that a caller can record the failure and leave in one statement. Callers copy
// errno before closing or unlinking anything, since those calls may change it.
bool LogReplacement::fail(LogReplaceFailure f, int err) {
    failure_ = f;
    errno_ = err;
    return false;
}

bool LogReplacement::Begin(bool createMissing) {
    failure_ = LogReplaceFailure::None;
    errno_ = 0;
    target_ = ReplacedFileOf(log_);
    temp_ = target_.parent_path() / tempName_;
    struct stat st {};
    // Asked before the open below, because O_CREAT would make the file exist and hide that it was
    // missing.
    created_ = ::stat(target_.c_str(), &st) != 0;
    // An appender or another replacement may replace or remove the file
    // while the lock is awaited: the lock counts only on the file the path
    // names once it is held.
    for (int attempt = 0;; ++attempt) {
        const int flags = O_RDONLY | O_CLOEXEC | (createMissing ? O_CREAT : 0);
        fd_.reset(::open(target_.c_str(), flags, 0644));
        if (!fd_.ok()) return fail(LogReplaceFailure::Open, errno);
        if (::fstat(fd_.get(), &st) != 0) {
            const int err = errno;
            fd_.reset();
            return fail(LogReplaceFailure::Open, err);
        }
        if (!S_ISREG(st.st_mode)) {
            fd_.reset();
            return fail(LogReplaceFailure::Open, EINVAL);
        }
        // Checked before the wait, so a second replacement of the same log in this process is
        // refused at once instead of waiting for a lock its own process holds.
        if (isHeld(st.st_dev, st.st_ino)) {
            fd_.reset();
            return fail(LogReplaceFailure::Busy, EWOULDBLOCK);
        }
        if (!WaitForLock(fd_.get(), LogLockWait)) {
            const int err = errno;
            fd_.reset();
            return fail(LogReplaceFailure::Busy, err);
        }
        if (IsSameFile(fd_.get(), target_)) break;
        // The path named another file after each of 51 locks (attempts 0 to 50); giving up keeps a
        // constantly replaced log from holding this loop forever.
        if (attempt >= 50) {
            fd_.reset();
            return fail(LogReplaceFailure::Busy, EWOULDBLOCK);
        }
    }
    // Looked for only under the lock: a replacement under way elsewhere has
    // its new file there until it lets the lock go.
    struct stat tst {};
    // lstat does not follow links, so even a dangling symbolic link under the temporary name
    // counts as a leftover.
    if (::lstat(temp_.c_str(), &tst) == 0) {
        fd_.reset();
        return fail(LogReplaceFailure::Leftover, EEXIST);
    }
    // `st` still describes the file that was opened and locked last. Release needs the same pair
    // to find its entry in the list, and CopyTo to recognise the log.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    heldFiles().push_back({dev_, ino_});
    held_ = true;
    written_ = queued_ = 0;
    return true;
}

std::uint64_t LogReplacement::Size() const {
    struct stat st {};
    return fd_.ok() && ::fstat(fd_.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Reads by explicit offset, so the descriptor's position plays no part and the call can be
// repeated. The size is only a reservation; reading goes on until the end is met. After a failed
// read `out` may hold a part.
bool LogReplacement::ReadAll(std::string& out) {
    out.clear();
    if (!fd_.ok()) return false;
    out.reserve(static_cast<std::size_t>(Size()));
    char buf[1 << 16];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd_.get(), buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
}

// Copies from byte `from` to the end: 100 in a log of 250 bytes copies 150. From the end or beyond
// nothing is copied, but the destination is still created, or emptied when `append` is false.
bool LogReplacement::CopyTo(const fs::path& to, std::uint64_t from, bool append, std::string& error) const {
    if (!fd_.ok()) {
        error = std::strerror(EBADF);
        return false;
    }
    struct stat st {};
    // Compared by file, not by path, and before the open, since O_TRUNC on another name of the log
    // would empty it.
    if (::stat(to.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        error = to.string() + " is the log itself";
        return false;
    }
    const bool existed = ::stat(to.c_str(), &st) == 0;
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644));
    if (!out.ok()) {
        error = std::strerror(errno);
        return false;
    }
    // A file made beside the log takes its group and permissions.
    if (!existed) TakeGroupAndModeOf(out.get(), target_);
    char buf[1 << 16];
    off_t offset = static_cast<off_t>(from);
    for (;;) {
        ssize_t n = ::pread(fd_.get(), buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !WriteAllBytes(out.get(), std::string_view(buf, static_cast<std::size_t>(n))))) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        offset += n;
    }
    // True is returned only after the copy has been flushed, so a caller may drop the original
    // afterwards.
    if (::fsync(out.get()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// `tempOpen_` says that this object created the temporary file and still answers for it, even
// after its descriptor is closed. Without it nothing is unlinked, so a leftover from another run
// stays untouched.
void LogReplacement::dropTemp() {
    if (!tempOpen_) return;
    tempFd_.reset();
    ::unlink(temp_.c_str());
    tempOpen_ = false;
}

bool LogReplacement::Write(std::string_view bytes) {
    if (failure_ != LogReplaceFailure::None) return false;  // a failed write is never followed by a commit
    if (!held_) return fail(LogReplaceFailure::Write, EBADF);
    if (!tempOpen_) {
        // O_EXCL refuses any existing file, so a leftover is never overwritten. The file stays
        // private to its owner until Commit gives it the log's attributes.
        tempFd_.reset(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!tempFd_.ok()) {
            const int err = errno;
            return fail(err == EEXIST ? LogReplaceFailure::Leftover : LogReplaceFailure::Write, err);
        }
        tempOpen_ = true;
    }
    // Splits the write so that the hook runs at an exact count: with 100 written, a stop at 150
    // and 80 new bytes, 50 go out, the hook runs, and the other 30 follow. A stop of 0 never
    // applies.
    const std::uint64_t stop = testHook().StopAtBytes;
    if (stop > written_ && stop <= written_ + bytes.size()) {
        const std::size_t first = static_cast<std::size_t>(stop - written_);
        if (!WriteAllBytes(tempFd_.get(), bytes.substr(0, first))) {
            const int err = errno;
            dropTemp();
            return fail(LogReplaceFailure::Write, err);
        }
        written_ += first;
        at(LogReplaceStage::Writing, written_);
        bytes.remove_prefix(first);
    }
    if (!WriteAllBytes(tempFd_.get(), bytes)) {
        const int err = errno;
        dropTemp();
        return fail(LogReplaceFailure::Write, err);
    }
    written_ += bytes.size();
    // Writing to disk starts now, while the rest is being made, so the
    // flush at the end has little left to wait for.
    if (written_ - queued_ >= kQueueEvery) {
        ::sync_file_range(tempFd_.get(), static_cast<off_t>(queued_), static_cast<off_t>(written_ - queued_),
                          SYNC_FILE_RANGE_WRITE);
        // With writes of 3 MiB the first range is queued at 9 MiB and the next at 18. This only
        // starts the transfer; Commit still relies on fsync.
        queued_ = written_;
    }
    return true;
}

bool LogReplacement::Commit() {
    if (failure_ != LogReplaceFailure::None) return false;
    if (!held_) return fail(LogReplaceFailure::Write, EBADF);
    // Nothing written yet means the new content is empty; the empty Write creates the file that
    // the rename needs.
    if (!tempOpen_ && !Write(std::string_view())) return false;
    at(LogReplaceStage::Written, written_);
    struct stat st {};
    // The attributes are set before the fsync so that the flush covers them too. The first step
    // that fails leaves its errno here and skips the rest.
    int err = 0;
    // Owner, group and permissions as before, where this process may give
    // them; the group and permissions otherwise.
    if (::fstat(fd_.get(), &st) != 0) err = errno;
    else if (!GiveAttributesOf(tempFd_.get(), st)) err = errno;
    else if (::fsync(tempFd_.get()) != 0) err = errno;
    if (err != 0) {
        dropTemp();
        return fail(LogReplaceFailure::Write, err);
    }
    at(LogReplaceStage::Flushed, written_);
    tempFd_.reset();
    // Both names are in one directory, so the rename swaps the file in a single step: whoever
    // opens the path gets the whole old log or the whole new one.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
        tempOpen_ = false;  // whole: kept for the person looking after the log
        Release();
        return fail(LogReplaceFailure::Rename, err);
    }
    // Cleared before Release, whose dropTemp would otherwise unlink the temporary name, and by now
    // another process may have locked the new log and created its own file there.
    tempOpen_ = false;
    SyncDirectoryOf(target_);
    Release();
    return true;
}

// The log is unlinked while the lock is held. Another process waiting for that lock then finds
// that the path no longer names its file and opens it again.
bool LogReplacement::Remove() {
    if (failure_ != LogReplaceFailure::None) return false;
    if (!held_) return fail(LogReplaceFailure::Remove, EBADF);
    dropTemp();
    if (::unlink(target_.c_str()) != 0) {
        const int err = errno;
        Release();
        return fail(LogReplaceFailure::Remove, err);
    }
    SyncDirectoryOf(target_);
    Release();
    return true;
}

void LogReplacement::Release() {
    // The temporary file goes before the lock, because the next holder looks for it as soon as it
    // has the lock and would report a leftover.
    dropTemp();
    fd_.reset();  // the lock goes with the descriptor
    if (!held_) return;
    // Flag and list entry are cleared before the waiting records are appended, so
    // AnyLogReplacementHeld already answers false by then. Repeated calls stop at the check above.
    held_ = false;
    auto& held = heldFiles();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->dev == dev_ && it->ino == ino_) {
            held.erase(it);
            break;
        }
    }
    // Records of this process that waited meanwhile go in now.
    if (held.empty()) AppendPendingLogRecords();
}

// Works after Release as well, since the paths, the failure and its error number stay until the
// next Begin.
std::string LogReplacement::Describe() const {
    const std::string log = log_.string(), temp = temp_.string();
    const std::string why = errno_ != 0 ? std::string(std::strerror(errno_)) : std::string();
    switch (failure_) {
    case LogReplaceFailure::None: return std::string();
    case LogReplaceFailure::Open: return log + " could not be opened: " + why;
    case LogReplaceFailure::Busy:
        return log + " is in use: it was not free within " + std::to_string(LogLockWait.count() / 1000) +
               " seconds. It was not changed; please try again.";
    case LogReplaceFailure::Leftover:
        return temp + " is left from an interrupted run and was not used; " + log +
               " was not changed. Look at " + temp + ", then move or delete it and try again.";
    case LogReplaceFailure::Write:
        return temp + " could not be written (" + why + "), so " + log + " was not changed.";
    case LogReplaceFailure::Rename:
        return temp + " could not take the place of " + log + " (" + why + "); " + log +
               " was not changed and " + temp + " holds the new content.";
    case LogReplaceFailure::Remove: return log + " could not be removed: " + why;
    }
    return std::string();
}

// Compares the file behind the descriptor, so it also recognises a log opened separately or under
// another name. A descriptor that cannot be examined gives false.
bool HeldByLogReplacement(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && isHeld(st.st_dev, st.st_ino);
}

bool AnyLogReplacementHeld() { return !heldFiles().empty(); }

void SetLogReplaceTestHook(LogReplaceTestHook hook) { testHook() = std::move(hook); }

}  // namespace velmora
