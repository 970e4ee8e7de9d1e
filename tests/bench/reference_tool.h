// The time of a plain tool on the same input, the measure the benchmarks
// give their figures against.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::vbench {

// The best of `runs` runs of the command `argv` (C collation, output to
// /dev/null), in ms; -1 when it fails. Started without a copy of this
// process (posix_spawn): after a fork, the benchmark's next writes to its
// own large tables would each cost a fault, charged to what it measures.
inline double ToolMs(const std::vector<std::string>& argv, int runs = 3) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    double best = 1e300;
    for (int run = 0; run < runs && best >= 0; ++run) {
        const auto t = std::chrono::steady_clock::now();
        pid_t pid = -1;
        int status = 0;
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            best = -1;
            break;
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    }
    posix_spawn_file_actions_destroy(&actions);
    return best;
}

}  // namespace velmora::vbench
