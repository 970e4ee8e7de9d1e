// The plain passwords of an older names file, hashed for the rewrite across
// the machine's cores.
//
// A hash takes about 9 ms here, most of it the kernel's mapping of the
// hash's 8 MiB of working memory. Threads of one process map and unmap
// through one address space and wait for each other, so the work goes to
// worker processes instead: each hashes every n-th text and sends the
// results back through a pipe. What a worker did not deliver (it could not
// be started, or failed) is hashed here afterwards.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/credentials.h"
#include "core/names_internal.h"
#include "platform/textfile.h"

namespace velmora::detail {

namespace {

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;  // bytes read but not yet a whole result
};

// One result on the pipe: the text's index, the hash's length, the hash.
struct ResultHeader {
    uint32_t index;
    uint32_t length;
};

[[noreturn]] void runWorker(int fd, const std::vector<std::string>& typed, std::size_t first, std::size_t step) {
    for (std::size_t k = first; k < typed.size(); k += step) {
        std::string hashed;
        try {
            hashed = StorePassword(typed[k]);
        } catch (...) {
            hashed.clear();  // the parent hashes it again and reports the failure
        }
        const ResultHeader h{static_cast<uint32_t>(k), static_cast<uint32_t>(hashed.size())};
        if (!WriteAllBytes(fd, std::string_view(reinterpret_cast<const char*>(&h), sizeof h)) ||
            !WriteAllBytes(fd, hashed))
            ::_exit(1);
    }
    ::_exit(0);
}

// Takes the whole results out of the worker's pending bytes.
void takeResults(Worker& w, std::vector<std::string>& hashed, std::size_t& done) {
    std::size_t at = 0;
    for (;;) {
        if (w.pending.size() - at < sizeof(ResultHeader)) break;
        ResultHeader h;
        std::memcpy(&h, w.pending.data() + at, sizeof h);
        if (w.pending.size() - at - sizeof h < h.length) break;
        if (h.index < hashed.size() && hashed[h.index].empty() && h.length > 0) {
            hashed[h.index].assign(w.pending, at + sizeof h, h.length);
            ++done;
        }
        at += sizeof h + h.length;
    }
    w.pending.erase(0, at);
}

}  // namespace

std::vector<std::string> HashPasswords(const std::vector<std::string>& typed,
                                       const std::function<void(std::size_t done)>& waiting) {
    const std::size_t n = typed.size();
    std::vector<std::string> hashed(n);
    if (n == 0) return hashed;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::min<std::size_t>(cores, n);
    std::size_t done = 0;

    std::vector<Worker> workers;
    if (count > 1) {
        for (std::size_t w = 0; w < count; ++w) {
            int p[2];
            if (::pipe2(p, O_CLOEXEC) != 0) break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(p[0]);
                runWorker(p[1], typed, w, count);
            }
            ::close(p[1]);
            if (pid < 0) {
                ::close(p[0]);
                break;
            }
            workers.push_back({pid, p[0], {}});
        }
        // Workers that could not be started leave their share to be hashed here.
        for (;;) {
            std::vector<pollfd> fds;
            for (const Worker& w : workers)
                if (w.fd >= 0) fds.push_back({w.fd, POLLIN, 0});
            if (fds.empty()) break;
            const int ready = ::poll(fds.data(), fds.size(), 100);
            if (ready < 0 && errno != EINTR) break;
            for (Worker& w : workers) {
                if (w.fd < 0) continue;
                const auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd& f) { return f.fd == w.fd; });
                if (it == fds.end() || it->revents == 0) continue;
                char buf[1 << 15];
                const ssize_t got = ::read(w.fd, buf, sizeof buf);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (got <= 0) {
                    ::close(w.fd);
                    w.fd = -1;
                    continue;
                }
                w.pending.append(buf, static_cast<std::size_t>(got));
                takeResults(w, hashed, done);
            }
            if (waiting) waiting(done);
        }
        for (Worker& w : workers) {
            if (w.fd >= 0) ::close(w.fd);
            int status = 0;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // Whatever no worker delivered.
    for (std::size_t k = 0; k < n; ++k) {
        if (!hashed[k].empty()) continue;
        hashed[k] = StorePassword(typed[k]);
        ++done;
        if (waiting) waiting(done);
    }
    return hashed;
}

}  // namespace velmora::detail
