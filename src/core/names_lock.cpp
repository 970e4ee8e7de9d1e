#include "core/names_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// One name for every program, whatever case each finds the file in.
std::string lockNameOf(const fs::path& target) { return "." + ToUpperAscii(target.filename().string()) + ".lock"; }

std::string tempPrefixOf(const fs::path& target) { return "." + target.filename().string() + ".tmp"; }

bool lockNow(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

std::chrono::milliseconds gLockWait{15000};

}  // namespace

std::chrono::milliseconds NamesLockWait() { return gLockWait; }
void SetNamesLockWait(std::chrono::milliseconds wait) { gLockWait = wait; }

std::string NamesStampText(const struct stat& st) {
    // Time to the nanosecond, size and file identity: a replacement by
    // rename is seen even within one clock tick.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%lld.%09ld %lld %llu:%llu", static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec, static_cast<long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return buf;
}

std::string NamesFileStampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return NamesStampText(st);
}

fs::path NamesLockFileOf(const fs::path& namesFile) {
    const fs::path target = ReplacedFileOf(namesFile);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    return FindFileNoCase(dir, lockNameOf(target));
}

// --- the lock ---------------------------------------------------------------

NamesFileLock::NamesFileLock(const fs::path& namesFile) : names_(ReplacedFileOf(namesFile)) {
    path_ = NamesLockFileOf(namesFile);
}

bool NamesFileLock::open() {
    if (fd_.ok()) return true;
    struct stat st {};
    const bool existed = ::stat(path_.c_str(), &st) == 0;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file this user may not write can still be locked.
    if (fd < 0 && errno == EACCES) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!existed) TakeGroupAndModeOf(fd, names_);
    fd_.reset(fd);
    return true;
}

bool NamesFileLock::TryAcquire() {
    if (!open()) return false;
    if (lockNow(fd_.get())) return true;
    const int err = errno;
    fd_.reset();
    errno = err;
    return false;
}

bool NamesFileLock::Acquire(std::chrono::milliseconds wait) {
    if (!open()) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (lockNow(fd_.get())) return true;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            const int err = errno;
            fd_.reset();
            errno = err;
            return false;
        }
        // Another program rewrites the file: this station goes on meanwhile.
        host::DoEvents(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string NamesFileLock::BusyText() const {
    return "The names file " + names_.string() + " is being written by another station or program (its lock " +
           path_.string() + " was not free within " + std::to_string((NamesLockWait().count() + 999) / 1000) +
           " seconds), so it was not written.  Please try again.";
}

// --- the temporary file -------------------------------------------------------

// A name beside `target` for its temporary file, with a random tail (the
// process's own: a forked process draws other names than its parent).
static fs::path tempNameBeside(const fs::path& target) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    static thread_local std::mt19937_64 rng{std::random_device{}()};  // writers on two threads at once
    const uint64_t tail = rng() ^ (static_cast<uint64_t>(::getpid()) * 0x9e3779b97f4a7c15ull);
    return dir / (tempPrefixOf(target) + std::to_string(tail % 1000000000));
}

bool NamesTempFile::Write(const fs::path& target, std::string_view bytes, const fs::path& like,
                          const fs::path& shared, std::string& error, bool flush) {
    return Write(target, std::vector<std::string_view>{bytes}, like, shared, error, flush);
}

bool NamesTempFile::Write(const fs::path& target, const std::vector<std::string_view>& parts, const fs::path& like,
                          const fs::path& shared, std::string& error, bool flush) {
    if (!Create(target, error)) return false;
    for (std::string_view part : parts)
        if (!Append(part, error)) return false;
    return Finish(like, shared, error, flush);
}

bool NamesTempFile::Create(const fs::path& target, std::string& error) {
    Drop();
    target_ = target;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        path_ = tempNameBeside(target);
        fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "Cannot create " + path_.string() + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    fd_.reset(fd);
    // Locked at once: a file of this name that nobody holds is a leftover.
    lockNow(fd);
    return true;
}

bool NamesTempFile::Append(std::string_view bytes, std::string& error) {
    if (!fd_.ok()) errno = EBADF;
    else if (WriteAllBytesStartingWriteback(fd_.get(), bytes)) return true;
    error = "Cannot write " + path_.string() + ": " + std::strerror(errno);
    Drop();
    return false;
}

bool NamesTempFile::Finish(const fs::path& like, const fs::path& shared, std::string& error, bool flush) {
    bool ok = fd_.ok();
    if (!ok) errno = EBADF;
    struct stat old {};
    if (ok) {
        if (::stat(like.c_str(), &old) == 0) ok = GiveAttributesOf(fd_.get(), old);
        else if (shared.empty() || !TakeGroupAndModeOf(fd_.get(), shared)) ok = ::fchmod(fd_.get(), 0644) == 0;
    }
    if (ok && flush) ok = ::fsync(fd_.get()) == 0;
    if (!ok) {
        error = "Cannot write " + path_.string() + ": " + std::strerror(errno);
        Drop();
        return false;
    }
    return true;
}

bool NamesTempFile::Link(const fs::path& target, const fs::path& source, std::string& error) {
    Drop();
    target_ = target;
    bool linked = false;
    for (int attempt = 0; attempt < 20 && !linked; ++attempt) {
        path_ = tempNameBeside(target);
        linked = ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST) break;
    }
    const int fd = linked ? ::open(path_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        error = "Cannot create " + path_.string() + ": " + std::strerror(errno);
        if (linked) ::unlink(path_.c_str());
        path_.clear();
        return false;
    }
    fd_.reset(fd);
    return true;
}

bool NamesTempFile::SetModificationTime(const struct timespec& time) {
    if (!fd_.ok()) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    return ::futimens(fd_.get(), times) == 0;
}

bool NamesTempFile::RenameTo(const fs::path& to, bool syncDirectory) {
    if (!fd_.ok()) {
        errno = EBADF;
        return false;
    }
    if (!RenameFreeingLater(path_, to)) return false;
    if (syncDirectory) SyncDirectoryOf(to);
    path_.clear();
    fd_.reset();
    return true;
}

void NamesTempFile::Drop() {
    if (!path_.empty() && fd_.ok()) ::unlink(path_.c_str());
    path_.clear();
    fd_.reset();
}

std::vector<fs::path> LeftoverNamesTempFiles(const fs::path& namesFile) {
    std::vector<fs::path> found;
    for (const fs::path& temp : RewriteTempFilesOf(ReplacedFileOf(namesFile))) {
        UniqueFd fd(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.ok() || !lockNow(fd.get())) continue;  // a writer holds it
        found.push_back(temp);
    }
    return found;
}

}  // namespace velmora
