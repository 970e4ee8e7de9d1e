/*
 * Drives a terminal device without blocking the Qt event loop. setPortOpen finds and locks the
 * device, applies the line settings and creates two socket notifiers; from then on arriving bytes
 * collect in inQueue_ until input() takes them, and written bytes wait in outQueue_ until the
 * device accepts them. OnComm runs after commEvent_ is set, and its handler may close, reopen or
 * destroy the port. Settings and line states given while the port is closed are kept for the next
 * opening.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora::serial {

namespace {

constexpr std::size_t MaxTraceEntries = 4096;
constexpr std::size_t MaxTracedBytes = 64;

// Paths this process holds open. flock already keeps a second open
// description out, but a registry says so before touching the device.
std::set<std::string>& openPaths() {
    static std::set<std::string> paths;
    return paths;
}

// ParseLineSettings refuses a rate without an entry here, so applySettings can dereference the
// result for any rate that came through setSettings.
std::optional<speed_t> speedFor(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return std::nullopt;
    }
}

std::string hexBytes(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    std::size_t n = std::min(bytes.size(), MaxTracedBytes);
    for (std::size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside the
        // digits. 0xA5 gives 10 and 5, written "A5".
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (bytes.size() > n) out += " ...";
    return out;
}

std::string errnoText(int err) { return std::strerror(err); }

}  // namespace

// Splits at the commas, trims the parts and stops at the first bad one. "9600, n,8,1" gives 9600
// baud, parity 'N', 8 data bits and stop bits "1"; "9600,N,8" has three parts and is refused. The
// error pointer may be null.
std::optional<LineSettings> ParseLineSettings(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<LineSettings> {
        if (error) *error = "Invalid line settings \"" + std::string(text) + "\": " + why;
        return std::nullopt;
    };
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == ',') {
            parts.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last value has no comma after it, so it is added here. Empty text becomes one empty part
    // and fails the count.
    parts.push_back(Trim(cur));
    if (parts.size() != 4) return fail("four values separated by commas are needed");
    LineSettings s;
    auto allDigits = [](const std::string& v) {
        return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
    };
    // Eight digits give at most 99999999, which fits a 32-bit int, so stoi cannot throw.
    if (!allDigits(parts[0]) || parts[0].size() > 8) return fail("baud rate");
    s.baud = std::stoi(parts[0]);
    if (!speedFor(s.baud)) return fail("baud rate " + parts[0] + " is not supported");
    if (parts[1].size() != 1) return fail("parity");
    s.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
    if (std::string_view("NEOMS").find(s.parity) == std::string_view::npos) return fail("parity");
    if (parts[2].size() != 1 || parts[2][0] < '5' || parts[2][0] > '8') return fail("data bits");
    s.dataBits = parts[2][0] - '0';
    if (parts[3] != "1" && parts[3] != "1.5" && parts[3] != "2") return fail("stop bits");
    s.stopBits = parts[3];
    return s;
}

std::string DevicePathForPort(int port, const std::string& appDirectory) {
    std::string name = "COM" + std::to_string(port);
    std::error_code ec;
    auto link = FindFileNoCase(appDirectory, name);
    // symlink_status looks at the link itself, so a COM link whose target is gone is still chosen,
    // and setPortOpen then reports it as missing instead of opening a /dev/ttyS device in its
    // place.
    if (std::filesystem::symlink_status(link, ec).type() != std::filesystem::file_type::not_found && !ec)
        return link.string();
    // COM numbers count from 1 and ttyS numbers from 0: port 1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

SerialPort::SerialPort() : alive_(std::make_shared<bool>(true)) {}

// An onReadable further up the stack, whose OnComm handler destroyed the port, learns from alive_
// that it must return without touching a member.
SerialPort::~SerialPort() {
    *alive_ = false;
    if (portOpen()) closePort("close");
}

std::string SerialPort::portName() const { return "COM" + std::to_string(port_); }

void SerialPort::note(std::string text) {
    if (trace_.size() >= MaxTraceEntries) trace_.pop_front();
    trace_.push_back({std::chrono::steady_clock::now(), std::move(text)});
}

// Messages build the port's name from port_, so a change while open would make them name a port
// other than the one held.
bool SerialPort::setCommPort(int16_t port) {
    if (portOpen()) {
        lastError_ = "The port number cannot change while " + portName() + " is open";
        return false;
    }
    port_ = port;
    return true;
}

std::string SerialPort::devicePath() const { return DevicePathForPort(port_, host::ProgramDirectory()); }

// The text is parsed before anything is stored, so a refused one leaves the former settings in
// place. On a closed port, true means only that the text is valid.
bool SerialPort::setSettings(const std::string& text) {
    std::string why;
    auto parsed = ParseLineSettings(text, &why);
    if (!parsed) {
        lastError_ = why;
        return false;
    }
    settingsText_ = text;
    line_ = *parsed;
    if (portOpen()) return applySettings();
    return true;
}

bool SerialPort::applySettings() {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) {
        lastError_ = portName() + ": cannot read the line settings: " + errnoText(errno);
        return false;
    }
    cfmakeraw(&tio);
    // CLOCAL ignores the carrier line, and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // The flags below are only added with |=, so bits left by an earlier user of the device, such
    // as PARODD or CSTOPB, must be cleared first.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (line_.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    // CMSPAR makes the parity bit constant: 1 (mark) together with PARODD, 0 (space) without it.
    switch (line_.parity) {
    case 'E': tio.c_cflag |= PARENB; break;
    case 'O': tio.c_cflag |= PARENB | PARODD; break;
    case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // termios has a single flag for more than one stop bit, so "1.5" and "2" set the same one.
    if (line_.stopBits != "1") tio.c_cflag |= CSTOPB;
    // Software flow control would take the bytes 0x11 and 0x13 out of binary data as start and
    // stop signs.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // One byte completes a read; O_NONBLOCK turns "none yet" into EAGAIN, so
    // a read of 0 bytes only ever means the line hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    speed_t sp = *speedFor(line_.baud);
    cfsetispeed(&tio, sp);
    cfsetospeed(&tio, sp);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        // Kept at once, because the tcgetattr below may overwrite errno and the message needs the
        // first failure.
        const int err = errno;
        // A pseudo-terminal (a networked device behind socat) keeps 8 data
        // bits and no parity whatever is asked; the C library reports that
        // as EINVAL once the line had been set before. Everything else taken
        // is the line as asked.
        termios now{};
        const tcflag_t frame = CSIZE | PARENB | PARODD | CMSPAR;
        // Asked for 7 data bits and even parity, such a terminal still shows CS8 without PARENB.
        // With the frame bits masked out both sides agree, and the settings count as applied; a
        // difference in speed, stop bits or input flags still fails.
        const bool onlyFrameKept = err == EINVAL && tcgetattr(fd_, &now) == 0 &&
                                   (now.c_cflag & ~frame) == (tio.c_cflag & ~frame) &&
                                   cfgetospeed(&now) == sp && now.c_iflag == tio.c_iflag &&
                                   now.c_lflag == tio.c_lflag;
        if (!onlyFrameKept) {
            lastError_ = portName() + ": cannot apply the line settings " + settingsText_ + ": " + errnoText(err);
            return false;
        }
    }
    note("settings " + settingsText_ + " baud " + std::to_string(line_.baud) + " parity " +
         std::string(1, line_.parity) + " data " + std::to_string(line_.dataBits) + " stop " + line_.stopBits);
    return true;
}

// Opening an open port or closing a closed one succeeds without doing anything. Until fd_ is set,
// each failing step closes the local descriptor itself; after that closePort does the cleaning up.
bool SerialPort::setPortOpen(bool open) {
    if (!open) {
        if (portOpen()) closePort("close");
        return true;
    }
    if (portOpen()) return true;
    lastError_.clear();
    if (port_ < 1) {
        lastError_ = "Invalid port number " + std::to_string(port_);
        return false;
    }
    const std::string path = devicePath();
    std::error_code ec;
    // Links are resolved, so two COM names that lead to one device give the same key in openPaths.
    auto canonical = std::filesystem::canonical(path, ec);
    if (ec) {
        lastError_ = portName() + " is not available: " + path + " does not exist";
        return false;
    }
    const std::string key = canonical.string();
    if (openPaths().count(key)) {
        lastError_ = portName() + " is already open (" + key + ")";
        return false;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier and later reads from blocking, and O_CLOEXEC keeps the descriptor
    // out of programs started from here.
    int fd = ::open(key.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == EBUSY)
            lastError_ = portName() + " is already open by another program (" + key + ")";
        else if (err == ENOENT || err == ENXIO || err == ENODEV)
            lastError_ = portName() + " is not available: " + key + ": " + errnoText(err);
        else
            lastError_ = portName() + " cannot be opened: " + key + ": " + errnoText(err);
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        lastError_ = portName() + " is not a serial port: " + key;
        return false;
    }
    // The lock belongs to this open descriptor and goes when it is closed. It keeps out only
    // programs that ask for the same lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        lastError_ = err == EWOULDBLOCK ? portName() + " is already open by another program (" + key + ")"
                                        : portName() + " cannot be locked: " + key + ": " + errnoText(err);
        return false;
    }
    // Makes further opens by unprivileged programs fail with EBUSY, including those that never ask
    // for the flock.
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    hungUp_ = false;
    // Gives each opening its own number, by which onReadable notices that a handler closed and
    // reopened the port.
    ++generation_;
    openPath_ = key;
    note("open " + portName() + " " + key);
    if (!applySettings()) {
        std::string why = lastError_;
        closePort("close");
        lastError_ = why;
        return false;
    }
    openPaths().insert(key);
    // Drops what the device held from before this opening, so old bytes are not taken for answers
    // to new output.
    tcflush(fd_, TCIOFLUSH);
    inQueue_.clear();
    outQueue_.clear();
    commEvent_ = 0;
    // The lines switched while the port was closed: applied now, as the
    // opening's own steps (a refusal shows at the next switch).
    setDTREnable(dtr_);
    setRTSEnable(rts_);
    if (break_) setBreak(true);
    lastError_.clear();
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, readNotifier_, [this] { onReadable(); });
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
    // A device with room is writable all the time, so this notifier would fire without pause.
    // flushOutput turns it on only while bytes are left over.
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, writeNotifier_, [this] { onWritable(); });
    return true;
}

// inQueue_ is left alone, so input() can still hand out bytes that arrived before the close or
// hang-up.
void SerialPort::closePort(const char* why) {
    if (fd_ < 0) return;
    // The notifiers must stop before the descriptor is closed, as its number may be reused. They
    // are deleted later because this can run inside the activated signal of one of them.
    for (QSocketNotifier** n : {&readNotifier_, &writeNotifier_}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->disconnect();
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
    // Ends the break on the line only; break_ stays true, and the next opening switches it on
    // again.
    if (break_) ioctl(fd_, TIOCCBRK);
    ::close(fd_);
    fd_ = -1;
    openPaths().erase(openPath_);
    openPath_.clear();
    outQueue_.clear();
    note(why);
}

std::string SerialPort::input() {
    readWaiting();  // what the device holds counts as waiting too
    std::string out;
    out.swap(inQueue_);
    return out;
}

// True means the bytes were queued, not that they were sent; outBufferCount tells how many are
// still waiting.
bool SerialPort::output(std::string_view bytes) {
    if (!portOpen()) {
        lastError_ = portName() + " is not open";
        return false;
    }
    note("write " + std::to_string(bytes.size()) + ": " + hexBytes(bytes));
    outQueue_.append(bytes.data(), bytes.size());
    flushOutput();
    return true;
}

void SerialPort::flushOutput() {
    // A write may take only a part: if 60 of 100 bytes go, the first 60 are erased and the other
    // 40 offered again. On EAGAIN the rest stays queued, and the write notifier brings control
    // back here.
    while (fd_ >= 0 && !outQueue_.empty()) {
        ssize_t n = ::write(fd_, outQueue_.data(), outQueue_.size());
        if (n > 0) {
            outQueue_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The line is gone; the read side reports the hang-up.
        outQueue_.clear();
        break;
    }
    if (writeNotifier_) writeNotifier_->setEnabled(!outQueue_.empty());
}

void SerialPort::onWritable() { flushOutput(); }

// Adds both stages: 10 bytes in outQueue_ and 20 not yet sent by the driver give 30. A failed
// query counts as 0.
int SerialPort::outBufferCount() const {
    int pending = 0;
    if (fd_ >= 0 && ioctl(fd_, TIOCOUTQ, &pending) != 0) pending = 0;
    return static_cast<int>(outQueue_.size()) + pending;
}

// Only 0 has an effect, emptying the queue here and the driver's buffer; another count is ignored.
void SerialPort::setOutBufferCount(int count) {
    if (count != 0) return;
    outQueue_.clear();
    if (fd_ >= 0) {
        tcflush(fd_, TCOFLUSH);
        if (writeNotifier_) writeNotifier_->setEnabled(false);
        note("output cleared");
    }
}

int SerialPort::inBufferCount() const {
    int waiting = 0;
    if (fd_ >= 0 && ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
    return static_cast<int>(inQueue_.size()) + waiting;
}

void SerialPort::setInBufferCount(int count) {
    if (count != 0) return;
    inQueue_.clear();
    if (fd_ >= 0) {
        tcflush(fd_, TCIFLUSH);
        note("input cleared");
    }
}

bool SerialPort::switchLine(unsigned long request, void* arg, const char* what) {
    // The callers have already stored the wanted state, and setPortOpen applies it, so a closed
    // port is no failure.
    if (fd_ < 0) return true;
    if (::ioctl(fd_, request, arg) == 0) return true;
    const int err = errno;
    // A pseudo-terminal has no modem lines: the trace still shows the change.
    if (err == ENOTTY || err == EINVAL) return true;
    lastError_ = portName() + ": the " + what + " line could not be switched: " + errnoText(err);
    return false;
}

bool SerialPort::setDTREnable(bool on) {
    dtr_ = on;
    if (fd_ < 0) return true;
    int bit = TIOCM_DTR;
    const bool ok = switchLine(on ? TIOCMBIS : TIOCMBIC, &bit, "DTR");
    note(on ? "DTR on" : "DTR off");
    return ok;
}

bool SerialPort::setRTSEnable(bool on) {
    rts_ = on;
    if (fd_ < 0) return true;
    int bit = TIOCM_RTS;
    const bool ok = switchLine(on ? TIOCMBIS : TIOCMBIC, &bit, "RTS");
    note(on ? "RTS on" : "RTS off");
    return ok;
}

bool SerialPort::setBreak(bool on) {
    break_ = on;
    if (fd_ < 0) return true;
    const bool ok = switchLine(on ? TIOCSBRK : TIOCCBRK, nullptr, "break");
    note(on ? "break on" : "break off");
    return ok;
}

// False stands for a line that is off, a closed port and a failed query alike.
bool SerialPort::DSRHolding() const {
    int bits = 0;
    return fd_ >= 0 && ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_DSR);
}

bool SerialPort::CTSHolding() const {
    int bits = 0;
    return fd_ >= 0 && ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CTS);
}

// Reads until the device has nothing more. The result tells whether a byte was kept, so a batch of
// nulls alone gives false under nullDiscard_. A hang-up is only recorded, since input() calls this
// too; closing and reporting it is left to onReadable.
bool SerialPort::readWaiting() {
    bool received = false;
    char buf[4096];
    while (fd_ >= 0) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (nullDiscard_ && buf[i] == '\0') continue;
                inQueue_ += buf[i];
                received = true;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        hungUp_ = true;  // 0 bytes, EIO or another failure: the line is gone
        break;
    }
    return received;
}

void SerialPort::onReadable() {
    const bool received = readWaiting();
    // Both copies live on the stack, so they can be checked after OnComm even when the port itself
    // is gone.
    std::weak_ptr<bool> alive = alive_;
    const unsigned opening = generation_;
    if (received) {
        commEvent_ = ComEvReceive;
        if (OnComm) OnComm();
        // The handler may have closed, reopened or destroyed the port.
        if (alive.expired() || !*alive.lock()) return;
    }
    // Received data is reported before the hang-up. If the handler reopened the port, generation_
    // has moved on, say from 3 to 4, and the new opening is left alone.
    if (hungUp_ && fd_ >= 0 && generation_ == opening) {
        // Closed before OnComm runs, so the handler finds the port closed and may open it again.
        // Nothing is touched after that call, as the handler may destroy the port.
        closePort("hang-up");
        commEvent_ = ComEvCD;
        if (OnComm) OnComm();
    }
}

}  // namespace velmora::serial
