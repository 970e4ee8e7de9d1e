/*
 * Polls a child process with waitpid and WNOHANG, so one loop can watch the child together with a
 * file or a deadline. WaitForChildFile sets the caller's pid to -1 once it has reaped the child,
 * and StopChild then does nothing for that pid.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace velmora::vtest {

ChildReady WaitForChildFile(pid_t& pid, const std::filesystem::path& file, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!std::filesystem::exists(file)) {
        int status;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return ChildReady::Ended;
        }
        if (std::chrono::steady_clock::now() > deadline) return ChildReady::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ChildReady::Ready;
}

void StopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status;
    // 0 means the child still runs; its pid or an error ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace velmora::vtest
