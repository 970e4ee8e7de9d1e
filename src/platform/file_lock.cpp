#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace velmora {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

bool WaitForLock(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool IsSameFile(int fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int OpenLockedForAppend(const std::filesystem::path& path, const std::function<bool(int)>& lock, bool* lockFailed) {
    if (lockFailed) *lockFailed = false;
    for (int attempt = 0;; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (!fd.ok()) return -1;
        if (!lock(fd.get())) {
            const int err = errno;
            if (lockFailed) *lockFailed = true;
            errno = err;
            return -1;
        }
        // A replacement renamed a new file over the path, or a reset removed
        // it, while this one waited: the record belongs in the file named now.
        if (IsSameFile(fd.get(), path)) return fd.release();
        if (attempt >= 50) {
            if (lockFailed) *lockFailed = true;
            errno = EAGAIN;
            return -1;
        }
    }
}

}  // namespace velmora
