/*
 * Starts programs with posix_spawnp and polls for their end, so no wait is open-ended. A positive
 * pid_ means a child not yet reaped; WaitExit() resets it to -1, after which the destructor sends
 * no signal. VirtualDisplay runs Xvfb this way, learns its display number through a pipe and keeps
 * the server alive as long as itself.
 */
#include "support/real_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace velmora::vtest {

ChildProgram::ChildProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                           int outFd) {
    // The '=' stays in the name, so HOME= does not match HOMEDIR=.
    auto nameOf = [](const std::string& kv) { return kv.substr(0, kv.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        bool replaced = false;
        for (const std::string& x : extraEnv) replaced = replaced || nameOf(kv) == nameOf(x);
        if (!replaced) env.push_back(kv);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These arrays point into argv and env, which must not change before the spawn.
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Close-on-exec applies to this descriptor, not to the copies dup2 makes as 1 and 2.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    if (argv.empty() || posix_spawnp(&pid_, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (devNull >= 0) ::close(devNull);
}

ChildProgram::~ChildProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitExit(std::chrono::seconds(3))) {
        ::kill(pid_, SIGKILL);
        WaitExit(std::chrono::seconds(3));
    }
}

bool ChildProgram::WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // The pid is forgotten once reaped, since the system may give the number to another
        // process.
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

VirtualDisplay::VirtualDisplay() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    server_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, p[1]);
    ::close(p[1]);
    // Xvfb writes its display number once it is ready.
    std::string number;
    pollfd pf{p[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The newline marks a complete number: "1" may arrive before "2\n", which together give ":12".
    while (server_->Started() && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        if (::poll(&pf, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(p[0], buf, sizeof buf);
        // End of file means Xvfb has gone, which shows because the parent closed its own write end
        // above.
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(p[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
}

}  // namespace velmora::vtest
