// A test server run as a child process: the wait for the file it writes
// once it is ready, and its end.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace velmora::vtest {

enum class ChildReady { Ready, Ended, TimedOut };

// Waits at most `seconds` until `file` exists. Ended when the child ended
// first (`pid` is then -1, as it is when there was no child).
ChildReady WaitForChildFile(pid_t& pid, const std::filesystem::path& file, int seconds = 20);

// Asks the child to end (SIGTERM), kills it when it has not ended within
// 5 s, and reaps it. Nothing for a pid of 0 or below.
void StopChild(pid_t pid);

}  // namespace velmora::vtest
