// Crash tests: a child process runs an operation and stops at a chosen point
// (reporting through a pipe); the test then kills it with SIGKILL, as a
// power cut or a kill would end the program there. And a wait for another
// descriptor to queue for a file's advisory lock, read from /proc/locks.
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace velmora::vtest {

class KilledChild {
public:
    // Forks; the child runs `body` with `stop`, a function the body calls at
    // the point to be killed at (it tells the parent and waits forever). The
    // child ends with _exit(0) when `body` returns.
    explicit KilledChild(const std::function<void(const std::function<void()>& stop)>& body);
    ~KilledChild();
    // Waits (bounded) until the child stopped, then kills it with SIGKILL.
    // True when it had stopped; false when it ended first or timed out (it
    // is killed anyway).
    bool KillWhenStopped(int ms = 20000);
    // Waits (bounded) for a child that should run to its end; its exit code,
    // or -1 when it was killed or timed out.
    int WaitForExit(int ms = 20000);

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

// A limit on the size of files this process writes, for its life: a write
// beyond it fails (EFBIG) as on a full disk, without the signal that would
// end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long oldCur_ = 0;
    void* oldAction_ = nullptr;
};

// True once a descriptor waits for the flock of the file with this inode
// (a line "-> FLOCK" of /proc/locks), within `ms`.
bool WaitForLockWaiter(ino_t inode, int ms = 3000);

// True once every process of `pids` holds a flock of some file (a line
// "FLOCK ... pid" of /proc/locks that is not a waiter's), within `ms`.
bool WaitForFlockHolders(const std::vector<pid_t>& pids, int ms = 20000);

}  // namespace velmora::vtest
