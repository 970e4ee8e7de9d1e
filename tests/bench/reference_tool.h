// The time of a plain tool on the same input, the measure the benchmarks
// give their figures against.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace velmora::vbench {

// The best of `runs` runs of the command `argv` (C collation, output to
// /dev/null), in ms; -1 when it fails.
inline double ToolMs(const std::vector<std::string>& argv, int runs = 3) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto t = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1);
            if (null >= 0) dup2(null, 2);
            setenv("LC_ALL", "C", 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    }
    return best;
}

}  // namespace velmora::vbench
