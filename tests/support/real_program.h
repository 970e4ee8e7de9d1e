// A program run as a child with an argument vector and extra environment
// (the real velmora, an X server), and an X server of its own (Xvfb) for
// the real program's windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora::vtest {

class ChildProgram {
public:
    // `extraEnv` entries ("NAME=value") replace those of this process;
    // standard output goes to `outFd` (none: /dev/null), errors to /dev/null.
    ChildProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int outFd = -1);
    // Asks the program to end (SIGTERM) and kills it after 3 s.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // True once the program has ended, polled for at most `limit`.
    bool WaitExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
};

// Xvfb on a display of its own, 1280 x 1024 in 24 bits, started within
// 15 s; Name() is ":N", or empty when Xvfb is missing or did not start.
class VirtualDisplay {
public:
    VirtualDisplay();
    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<ChildProgram> server_;
    std::string name_;
};

}  // namespace velmora::vtest
