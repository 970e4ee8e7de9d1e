/*
 * Plays a serial device on the master side of a pseudo-terminal while the program holds the slave.
 * The master is non-blocking, so sending and reading loop over a try, a deadline check and a short
 * poll instead of hanging. An optional sender thread writes beside the caller; it uses master_, so
 * the destructor and closeMaster() join it before closing that descriptor. A master_ of -1 ends
 * the loops, and a hang-up can be seen only after releaseSlave() has dropped the pair's own slave
 * descriptor.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace velmora::vtest {

using Clock = std::chrono::steady_clock;

PtyPair::PtyPair() { open(); }

PtyPair::PtyPair(const std::filesystem::path& dir, int port) {
    open();
    link_ = dir / ("COM" + std::to_string(port));
    std::error_code ec;
    // create_symlink fails on a name that exists, so a link left there goes first; having none to
    // remove is no error. Port 3 gives dir/COM3.
    std::filesystem::remove(link_, ec);
    std::filesystem::create_symlink(slavePath_, link_);
}

void PtyPair::open() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = name;
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode switches off echo, line editing and CR/LF translation, so binary bytes pass
    // unchanged both ways.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    slaveHold_ = slave;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Programs the test starts must not inherit either end: a copy of the slave would hold off the
    // hang-up after releaseSlave().
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slaveHold_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    waitSent();
    if (!link_.empty()) {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
    }
    if (master_ >= 0) ::close(master_);
    if (slaveHold_ >= 0) ::close(slaveHold_);
}

void PtyPair::send(std::string_view bytes) {
    // The 2 s cover the whole call, however many partial writes it takes.
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!bytes.empty() && master_ >= 0) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("write to the pty failed");
        if (Clock::now() > deadline) throw std::runtime_error("the pty stayed full");
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

void PtyPair::sendChunks(const std::vector<std::string>& chunks, std::chrono::milliseconds pause,
                         const std::function<void(int)>& wait) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Pauses fall between chunks only: three chunks have two.
        if (i) {
            if (wait)
                wait(static_cast<int>(pause.count()));
            else
                std::this_thread::sleep_for(pause);
        }
        send(chunks[i]);
    }
}

void PtyPair::startSending(std::vector<std::string> chunks, std::chrono::milliseconds pause) {
    // Assigning to a std::thread that is still joinable terminates the process, so an earlier send
    // is finished first and this call may block for it.
    waitSent();
    sender_ = std::thread([this, chunks = std::move(chunks), pause] { sendChunks(chunks, pause); });
}

void PtyPair::waitSent() {
    if (sender_.joinable()) sender_.join();
}

std::string PtyPair::read(std::size_t count, std::chrono::milliseconds limit, const std::function<void()>& pump) {
    std::string out;
    auto deadline = Clock::now() + limit;
    char buf[512];
    while (out.size() < count && master_ >= 0) {
        // Asks for no more than is missing, so later bytes stay queued for the next call: a count
        // of 600 reads at most 512, then 88.
        ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // EAGAIN: nothing yet; EIO: the program has the port closed just now.
        if (Clock::now() >= deadline) break;
        if (pump) pump();
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 5);
        // After a hang-up poll returns at once, so without a pump the loop would spin.
        if (!pump && (p.revents & POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

std::string PtyPair::readQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                               const std::function<void()>& pump) {
    std::string out;
    auto deadline = Clock::now() + limit;
    // Silence counts from the call itself: with quiet 50 ms and limit 1 s, a program that sends
    // nothing gives an empty string after about 50 ms.
    auto lastByte = Clock::now();
    char buf[512];
    while (master_ >= 0) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        auto now = Clock::now();
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            lastByte = now;
            continue;
        }
        if (now >= deadline || now - lastByte >= quiet) break;
        if (pump) pump();
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 5);
        if (!pump && (p.revents & POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

termios PtyPair::settings() const {
    // After closeMaster() the result stays all zero.
    termios tio{};
    if (master_ >= 0) tcgetattr(master_, &tio);
    return tio;
}

void PtyPair::closeMaster() {
    waitSent();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPair::releaseSlave() {
    if (slaveHold_ >= 0) ::close(slaveHold_);
    slaveHold_ = -1;
}

// While slaveHold_ is open the pair does not hang up and this runs to its limit; with the master
// closed it answers false at once.
bool PtyPair::waitHangUp(std::chrono::milliseconds limit, const std::function<void()>& pump) {
    auto deadline = Clock::now() + limit;
    while (master_ >= 0) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0 && (p.revents & POLLHUP)) return true;
        if (Clock::now() >= deadline) return false;
        if (pump) pump();
    }
    return false;
}

bool PollUntil(const std::function<bool()>& done, int limitMs, const std::function<void()>& pump) {
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        // One last look, for a condition that came true during the final pump or sleep.
        if (Clock::now() >= deadline) return done();
        if (pump)
            pump();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace velmora::vtest
