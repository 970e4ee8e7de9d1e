/*
 * Runs a throwaway PostgreSQL server for tests, with its data, socket and logs under one temporary
 * directory. start() creates the cluster and brings the server up on a free loopback port; pause()
 * and resume() stop and restart it over the same data and port; stop(), also called by the
 * destructor, shuts it down and deletes the directory. The server tools run through RunProgram as
 * the postgres user, since initdb and the server refuse to run as root. running_ and dir_ carry
 * the state between these calls.
 */
#include "support/postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "support/odbc_drivers.h"

namespace velmora::vtest {
namespace {

const std::string kPgBin = "/usr/lib/postgresql/15/bin";

// A port on 127.0.0.1 that was free a moment ago.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back. Once the socket
    // is closed another process may take that port, which is why start() tries more than one.
    addr.sin_port = 0;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool chownTree(const std::filesystem::path& root, uid_t uid, gid_t gid) {
    std::error_code ec;
    // The iterator visits only what lies below root, so root itself is changed first.
    if (chown(root.c_str(), uid, gid) != 0) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (chown(it->path().c_str(), uid, gid) != 0) return false;
    return !ec;
}

}  // namespace

// Runs a program to its end and returns its exit code, or -1 when argv is empty, fork fails, a
// signal ended it or the time ran out. execv doesn't search PATH, so argv[0] has to be a path.
int RunProgram(const std::vector<std::string>& argv, int timeoutSeconds, const std::string& outputFile) {
    if (argv.empty()) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        // O_APPEND lets several runs share one log: start() collects the output of initdb and of
        // each pg_ctl attempt in setup.log.
        int out = outputFile.empty() ? open("/dev/null", O_WRONLY)
                                     : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. 127 is the shell's code for a command not found, and
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // A program that calls exit(3) gives 3; one ended by a signal gives -1.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool PostgresServer::Available() {
    return std::filesystem::exists(kPgBin + "/initdb") && std::filesystem::exists(kPgBin + "/pg_ctl") &&
           std::filesystem::exists("/usr/sbin/runuser") && getpwnam("postgres") != nullptr;
}

bool PostgresServer::start() {
    UsePrivateOdbcDrivers();
    error_.clear();
    const passwd* pw = getpwnam("postgres");
    if (!pw) {
        error_ = "no postgres user";
        return false;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-pg-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        error_ = "mkdtemp failed";
        return false;
    }
    dir_ = templ;
    std::filesystem::create_directory(dir_ / "data");
    std::filesystem::create_directory(dir_ / "run");
    if (!chownTree(dir_, pw->pw_uid, pw->pw_gid)) {
        error_ = "chown failed";
        return false;
    }
    // The server refuses a data directory that other users can write to or that is open to
    // everyone. The directory above it gets 0755 in place of mkdtemp's 0700, so other users can
    // reach what is inside.
    chmod((dir_ / "data").c_str(), 0700);
    chmod(dir_.c_str(), 0755);
    const std::string log = (dir_ / "run" / "setup.log").string();
    int rc = RunProgram({"/usr/sbin/runuser", "-u", "postgres", "--", kPgBin + "/initdb", "-D", (dir_ / "data").string(),
                         "-U", "postgres", "--auth-local=trust", "--auth-host=trust", "-E", "UTF8", "--locale=C.UTF-8"},
                        60, log);
    if (rc != 0) {
        error_ = "initdb failed: " + readAll(log);
        return false;
    }
    // Up to three attempts, each with a new port, in case the last one was taken in the meantime.
    // pg_ctl waits 30 s for the server (-w -t 30) and RunProgram 45 s, so pg_ctl normally reports
    // its own timeout before it would be killed.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        port_ = freePort();
        // One string, because pg_ctl takes all server options as the single argument of -o.
        // fsync=off saves time, and the data needn't outlive a system crash.
        const std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                                    " -c unix_socket_directories=" + (dir_ / "run").string() + " -c fsync=off";
        rc = RunProgram({"/usr/sbin/runuser", "-u", "postgres", "--", kPgBin + "/pg_ctl", "-D",
                         (dir_ / "data").string(), "-l", (dir_ / "run" / "pg.log").string(), "-w", "-t", "30", "-o",
                         options, "start"},
                        45, log);
        if (rc == 0) running_ = true;
    }
    if (!running_) error_ = "pg_ctl start failed: " + readAll(log) + readAll(dir_ / "run" / "pg.log");
    return running_;
}

// Works after a failed start() too: running_ is then false, but dir_ is set and gets removed. A
// second call finds both cleared and does nothing.
void PostgresServer::stop() {
    if (running_) {
        RunProgram({"/usr/sbin/runuser", "-u", "postgres", "--", kPgBin + "/pg_ctl", "-D", (dir_ / "data").string(),
                    "-m", "fast", "-w", "-t", "30", "stop"},
                   45);
        running_ = false;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

// Keeps dir_ and port_ for resume(). When pg_ctl fails, running_ stays true, so a later stop()
// tries the shutdown again.
bool PostgresServer::pause() {
    if (!running_) return false;
    const int rc = RunProgram({"/usr/sbin/runuser", "-u", "postgres", "--", kPgBin + "/pg_ctl", "-D",
                               (dir_ / "data").string(), "-m", "fast", "-w", "-t", "30", "stop"},
                              45);
    if (rc == 0) running_ = false;
    return rc == 0;
}

// Uses the old port_ instead of asking for a new one, so connect strings made before the pause
// stay valid. Returns true at once if the server is running, and false if there is no directory to
// start from.
bool PostgresServer::resume() {
    if (running_ || dir_.empty()) return running_;
    const std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                                " -c unix_socket_directories=" + (dir_ / "run").string() + " -c fsync=off";
    const int rc = RunProgram({"/usr/sbin/runuser", "-u", "postgres", "--", kPgBin + "/pg_ctl", "-D",
                               (dir_ / "data").string(), "-l", (dir_ / "run" / "pg.log").string(), "-w", "-t", "30",
                               "-o", options, "start"},
                              45);
    running_ = rc == 0;
    return running_;
}

PostgresServer::~PostgresServer() { stop(); }

std::string PostgresServer::connectString(const std::string& database, const std::string& password) const {
    return "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(port_) + ";Database=" + database +
           ";Uid=postgres;Pwd=" + password;
}

}  // namespace velmora::vtest
