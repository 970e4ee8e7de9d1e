/*
 * Lets a test end a child process at a chosen point, make writes fail at a size, and wait until
 * file locks reach a known state. A KilledChild's body runs in the fork and reports its stop as
 * one byte through a pipe, which KillWhenStopped polls for. The lock waits reread /proc/locks
 * until a line matches or the time is up.
 */
#include "support/kill_point.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace velmora::vtest {

KilledChild::KilledChild(const std::function<void(const std::function<void()>& stop)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const int out = fds[1];
        body([out] {
            const char c = 's';
            (void)!::write(out, &c, 1);
            // pause() returns after a handled signal, so the loop keeps the child at this point
            // until SIGKILL.
            for (;;) ::pause();
        });
        ::_exit(0);
    }
    ::close(fds[1]);
    pipe_ = fds[0];
}

KilledChild::~KilledChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (pipe_ >= 0) ::close(pipe_);
}

bool KilledChild::KillWhenStopped(int ms) {
    if (pid_ <= 0) return false;
    pollfd p{pipe_, POLLIN, 0};
    bool stopped = false;
    // With the parent's copy of the write end closed, a child that ends without stopping leaves no
    // writer: poll then returns POLLHUP without POLLIN, and the wait ends early instead of lasting
    // the full ms.
    if (::poll(&p, 1, ms) == 1 && (p.revents & POLLIN)) {
        char c = 0;
        stopped = ::read(pipe_, &c, 1) == 1;
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Marks the child as reaped, so the destructor doesn't signal a pid the system may have given
    // to another process.
    pid_ = -1;
    return stopped;
}

int KilledChild::WaitForExit(int ms) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    auto* old = new (struct sigaction)();
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process; with
    // it ignored, write returns EFBIG.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, old);
    oldAction_ = old;
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    oldCur_ = lim.rlim_cur;
    // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft one
    // again without privileges.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    // The limit goes back before the signal action, so that no write meets the low limit with the
    // old action in force.
    lim.rlim_cur = oldCur_;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto* old = static_cast<struct sigaction*>(oldAction_);
    ::sigaction(SIGXFSZ, old, nullptr);
    delete old;
}

bool WaitForLockWaiter(ino_t inode, int ms) {
    // The lock's file is listed as major:minor:inode and a space. Inode 12 gives ":12 ", which
    // matches neither ":123 " nor ":512 ".
    const std::string tail = ":" + std::to_string(static_cast<unsigned long long>(inode)) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find("-> FLOCK") != std::string::npos && line.find(tail) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool WaitForFlockHolders(const std::vector<pid_t>& pids, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        std::ifstream locks("/proc/locks");
        std::string line;
        std::vector<bool> holds(pids.size(), false);
        while (std::getline(locks, line)) {
            std::istringstream fields(line);
            std::string id, kind, advisory, mode, pid;
            // "1: FLOCK ADVISORY WRITE 4321 ..." puts FLOCK in kind and 4321 in pid.
            fields >> id >> kind >> advisory >> mode >> pid;
            if (kind != "FLOCK") continue;  // a waiter's line has "->" here
            for (std::size_t k = 0; k < pids.size(); ++k)
                if (pid == std::to_string(pids[k])) holds[k] = true;
        }
        // Holds at once for an empty pids. The flags start afresh on each pass, so all the locks
        // must appear in the same reading.
        if (std::all_of(holds.begin(), holds.end(), [](bool b) { return b; })) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace velmora::vtest
