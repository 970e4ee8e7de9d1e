// One running copy per window title: a lock file in the program directory
// named after the title (company name and title text). The lock is an
// advisory lock held for the life of the process, so it is released when the
// process ends, however it ends.
#pragma once

#include <string>

namespace velmora {

class InstanceLock {
public:
    enum class Result {
        Acquired,        // this copy is the only one with this title
        AlreadyRunning,  // another copy holds the lock
        Unavailable      // the lock file could not be made; nothing is known
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock for `title` in `appDirectory` (ending in "/"). A lock
    // already held by this object is released first.
    Result acquire(const std::string& appDirectory, const std::string& title);
    void release();
    bool held() const { return fd_ >= 0; }

    // The lock file's path: the title without regard to case, with characters
    // that cannot stand in a file name replaced.
    static std::string PathFor(const std::string& appDirectory, const std::string& title);

private:
    int fd_ = -1;
};

}  // namespace velmora
