// Descriptors and the advisory locks the logs are appended and replaced
// under: a descriptor closed on every way out, the bounded wait for a lock
// that a single append holds for a moment, and the test whether a locked
// descriptor still is the file its path names (the file may have been
// replaced or removed while the lock was awaited).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace velmora {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes the descriptor held (releasing its locks) and holds `fd`.
    void reset(int fd = -1);
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// How long a replacement or a repair waits for an append under way to end.
inline constexpr std::chrono::milliseconds LogLockWait{3000};

// Takes the exclusive advisory lock (flock) of `fd`, waiting at most `wait`.
// False with errno set (EWOULDBLOCK when the wait ran out).
bool WaitForLock(int fd, std::chrono::milliseconds wait);

// True when `fd` is the file that `path` names now (a symbolic link is
// followed). False when the path names another file or none.
bool IsSameFile(int fd, const std::filesystem::path& path);

// Opens `path` for appending (created when missing) and locks it with
// `lock`. When the file locked is no longer the one the path names (it was
// replaced or removed while the lock was awaited) it is opened again. The
// descriptor, or -1 with errno set; `lockFailed` tells a lock that was not
// had from a file that did not open.
int OpenLockedForAppend(const std::filesystem::path& path, const std::function<bool(int fd)>& lock,
                        bool* lockFailed = nullptr);

}  // namespace velmora
