// The serial layer against real pseudo-terminals linked as COM ports in a
// temporary program directory.
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <filesystem>

#include "core/state.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

using namespace velmora;
using namespace std::chrono_literals;
using serial::SerialPort;

namespace {

// Runs pending events for a moment, deferred deletes among them (a test
// pumps outside any event loop, where Qt would keep them back).
void pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

[[maybe_unused]] bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= limitMs) return done();
        pumpEvents();
    }
    return true;
}

void pump() { pumpEvents(); }

void pumpFor(int ms) { vtest::PollUntil([] { return false; }, ms, pump); }

std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

bool hasTrace(const SerialPort& p, const std::string& text) {
    return std::any_of(p.trace().begin(), p.trace().end(), [&](const auto& e) { return e.text == text; });
}

class Serial : public ::testing::Test {
protected:
    void SetUp() override { vtest::QtApp(); }
    vtest::TempProgramDir dir;
};

// A port on COM3 of the temporary program directory, with its events counted
// and their input collected.
struct OpenPort {
    explicit OpenPort(const vtest::TempProgramDir& dir, const std::string& settings = "9600,N,8,1",
                      bool nullDiscard = false)
        : pty(dir.path(), 3) {
        port.setCommPort(3);
        port.setNullDiscard(nullDiscard);
        EXPECT_TRUE(port.setSettings(settings)) << port.lastError();
        port.OnComm = [this] {
            events.push_back(port.commEvent());
            if (port.commEvent() == serial::ComEvReceive) {
                chunks.push_back(port.input());
                received += chunks.back();
            }
        };
        EXPECT_TRUE(port.setPortOpen(true)) << port.lastError();
    }
    vtest::PtyPair pty;
    SerialPort port;
    std::vector<int> events;
    std::vector<std::string> chunks;
    std::string received;
};

}  // namespace

TEST_F(Serial, BytesZeroTo255PassUnchangedBothWays) {
    OpenPort p(dir);
    ASSERT_TRUE(p.port.portOpen());
    EXPECT_EQ(p.port.devicePath(), (dir.path() / "COM3").string());

    ASSERT_TRUE(p.port.output(allBytes()));
    EXPECT_EQ(p.pty.read(256, 2000ms, pump), allBytes());
    EXPECT_TRUE(vtest::PollUntil([&] { return p.port.outBufferCount() == 0; }, 2000, pump));

    p.pty.send(allBytes());
    ASSERT_TRUE(vtest::PollUntil([&] { return p.received.size() >= 256; }, 2000, pump));
    EXPECT_EQ(p.received, allBytes());
    EXPECT_EQ(p.port.input(), "");  // the handler took everything
}

TEST_F(Serial, LineSettingsReachTheDeviceAndTheTrace) {
    OpenPort p(dir, "19200,n,8,1");
    termios tio = p.pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
    EXPECT_TRUE(hasTrace(p.port, "settings 19200,n,8,1 baud 19200 parity N data 8 stop 1"));

    // A change while open applies at once. The pty driver forces 8 data bits
    // and no parity, so the 7-bit even line is checked in the trace.
    ASSERT_TRUE(p.port.setSettings("9600,E,7,2")) << p.port.lastError();
    tio = p.pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_TRUE(hasTrace(p.port, "settings 9600,E,7,2 baud 9600 parity E data 7 stop 2"));

    // Malformed texts are refused with a reason and leave the line as it was.
    for (const char* bad : {"", "9600", "9600,N,8", "96OO,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3",
                            "12345,N,8,1", "9600,N,8,1,1"}) {
        EXPECT_FALSE(p.port.setSettings(bad)) << bad;
        EXPECT_NE(p.port.lastError().find("Invalid line settings"), std::string::npos) << bad;
        EXPECT_EQ(p.port.settings(), "9600,E,7,2");
    }
    tio = p.pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B9600);

    // A 7-bit line opened again and again (a station meter behind socat,
    // reopened by every set-up): the pty keeps its 8 bits, which is no
    // failure of the port.
    for (int i = 0; i < 3; ++i) {
        p.port.setPortOpen(false);
        ASSERT_TRUE(p.port.setSettings("9600,N,7,1"));
        EXPECT_TRUE(p.port.setPortOpen(true)) << i << ": " << p.port.lastError();
    }
}

TEST_F(Serial, ALineInThreeChunksRaisesEventsThatAddUpToTheLine) {
    OpenPort p(dir);
    const std::string line = "W 000.91 L 001.20 R 000.85\r";
    p.pty.sendChunks({line.substr(0, 9), line.substr(9, 9), line.substr(18)}, 60ms, pumpFor);
    ASSERT_TRUE(vtest::PollUntil([&] { return p.received.size() >= line.size(); }, 2000, pump));
    EXPECT_EQ(p.received, line);
    EXPECT_GE(p.chunks.size(), 3u);  // one event per readable chunk, not one per line
    for (int e : p.events) EXPECT_EQ(e, serial::ComEvReceive);

    // The same from a device thread while the event loop runs.
    p.received.clear();
    p.pty.startSending({"ab", "cd", "ef\r"}, 30ms);
    ASSERT_TRUE(vtest::PollUntil([&] { return p.received.size() >= 7; }, 2000, pump));
    EXPECT_EQ(p.received, "abcdef\r");
}

TEST_F(Serial, NulBytesAreDroppedOnlyWhereDiscardingIsOn) {
    struct Case {
        bool discard;
        std::string expected;
    };
    const std::string sent("\0A\0\0B\x01\0", 7);
    for (const Case& c : {Case{true, "AB\x01"}, Case{false, sent}}) {
        OpenPort p(dir, "9600,N,8,1", c.discard);
        p.pty.send(sent);
        p.pty.send("Z");
        ASSERT_TRUE(vtest::PollUntil([&] { return !p.received.empty() && p.received.back() == 'Z'; }, 2000, pump));
        EXPECT_EQ(p.received, c.expected + "Z") << "discard " << c.discard;
    }

    // A chunk of NULs alone raises no event where they are dropped.
    OpenPort p(dir, "9600,N,8,1", true);
    p.pty.send(std::string(5, '\0'));
    pumpFor(150);
    EXPECT_TRUE(p.events.empty());
    EXPECT_EQ(p.port.input(), "");
}

TEST_F(Serial, ClearingTheInputBufferDropsWaitingBytes) {
    OpenPort p(dir);
    p.port.OnComm = nullptr;  // bytes stay in the layer's queue

    // Bytes taken in by the layer but not yet read.
    p.pty.send("stale");
    ASSERT_TRUE(vtest::PollUntil([&] { return p.port.inBufferCount() == 5; }, 2000, pump));
    p.port.setInBufferCount(0);
    EXPECT_EQ(p.port.inBufferCount(), 0);
    EXPECT_EQ(p.port.input(), "");

    // Bytes still waiting in the device, before any event ran.
    p.pty.send("older");
    ASSERT_TRUE(vtest::PollUntil([&] { return p.port.inBufferCount() == 5; }, 2000, [] { QThread::msleep(2); }));
    p.port.setInBufferCount(0);
    pumpFor(100);
    EXPECT_EQ(p.port.input(), "");
    EXPECT_TRUE(hasTrace(p.port, "input cleared"));

    p.pty.send("new");
    ASSERT_TRUE(vtest::PollUntil([&] { return p.port.inBufferCount() == 3; }, 2000, pump));
    EXPECT_EQ(p.port.input(), "new");

    // Clearing the output side empties the send queue.
    p.port.setOutBufferCount(0);
    EXPECT_EQ(p.port.outBufferCount(), 0);
}

TEST_F(Serial, LineChangesAppearInTheTraceWithTheirTimes) {
    OpenPort p(dir);
    p.port.clearTrace();
    p.port.setDTREnable(true);
    pumpFor(80);
    p.port.setDTREnable(false);
    p.port.setRTSEnable(true);
    p.port.setBreak(true);
    p.port.setBreak(false);
    ASSERT_TRUE(p.port.output(std::string("\x05\x80", 2)));

    const auto& t = p.port.trace();
    std::vector<std::string> texts;
    for (const auto& e : t) texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"DTR on", "DTR off", "RTS on", "break on", "break off",
                                                 "write 2: 05 80"}));
    auto pulse = std::chrono::duration_cast<std::chrono::milliseconds>(t[1].at - t[0].at);
    EXPECT_GE(pulse.count(), 80);
    // The line states are kept even where the device cannot show them.
    EXPECT_FALSE(p.port.DTREnable());
    EXPECT_TRUE(p.port.RTSEnable());
    EXPECT_FALSE(p.port.DSRHolding());
    EXPECT_FALSE(p.port.CTSHolding());
    EXPECT_EQ(p.pty.read(2, 2000ms, pump), std::string("\x05\x80", 2));
}

TEST_F(Serial, MissingAndBusyPortsFailWithAnErrorText) {
    SerialPort missing;
    missing.setCommPort(200);  // no link: /dev/ttyS199
    EXPECT_EQ(missing.devicePath(), "/dev/ttyS199");
    EXPECT_FALSE(missing.setPortOpen(true));
    EXPECT_FALSE(missing.portOpen());
    EXPECT_NE(missing.lastError().find("COM200"), std::string::npos) << missing.lastError();

    std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "COM9");  // a link to nothing
    SerialPort dangling;
    dangling.setCommPort(9);
    EXPECT_FALSE(dangling.setPortOpen(true));
    EXPECT_NE(dangling.lastError().find("COM9"), std::string::npos) << dangling.lastError();

    SerialPort zero;
    zero.setCommPort(0);
    EXPECT_FALSE(zero.setPortOpen(true));
    EXPECT_FALSE(zero.lastError().empty());
    EXPECT_FALSE(zero.output("x"));

    OpenPort first(dir);
    ASSERT_TRUE(first.port.portOpen());
    EXPECT_FALSE(first.port.setCommPort(4));
    SerialPort second;
    second.setCommPort(3);
    EXPECT_FALSE(second.setPortOpen(true));
    EXPECT_NE(second.lastError().find("already open"), std::string::npos) << second.lastError();
    // The same device under another name is the same port.
    std::filesystem::create_symlink(first.pty.slavePath(), dir.path() / "com5");
    second.setCommPort(5);
    EXPECT_FALSE(second.setPortOpen(true));

    first.port.setPortOpen(false);
    second.setCommPort(3);
    EXPECT_TRUE(second.setPortOpen(true)) << second.lastError();
    second.setPortOpen(false);

    // Another program holding the device locked keeps it busy too.
    int other = ::open(first.pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(second.setPortOpen(true));
    EXPECT_NE(second.lastError().find("another program"), std::string::npos) << second.lastError();
    ::close(other);
    EXPECT_TRUE(second.setPortOpen(true)) << second.lastError();
}

// A device that refuses a line switch is reported to the caller; a device
// without modem lines (a pseudo-terminal answers ENOTTY) is not, and a
// switch on a closed port is kept for the next opening without a word.
TEST_F(Serial, RefusedLineSwitchesAreReportedToTheCaller) {
    SerialPort closed;
    closed.setCommPort(3);
    EXPECT_TRUE(closed.setDTREnable(true));
    EXPECT_TRUE(closed.setRTSEnable(true));
    EXPECT_TRUE(closed.setBreak(true));
    EXPECT_TRUE(closed.lastError().empty());
    {
        vtest::PtyPair pty(dir.path(), 3);
        ASSERT_TRUE(closed.setPortOpen(true)) << closed.lastError();
        EXPECT_TRUE(hasTrace(closed, "DTR on"));
        EXPECT_TRUE(hasTrace(closed, "RTS on"));
        EXPECT_TRUE(hasTrace(closed, "break on"));
        EXPECT_TRUE(closed.lastError().empty()) << closed.lastError();
        closed.setPortOpen(false);
    }

    OpenPort p(dir);
    EXPECT_TRUE(p.port.setDTREnable(true));   // ENOTTY on a pseudo-terminal
    EXPECT_TRUE(p.port.setRTSEnable(false));
    EXPECT_TRUE(p.port.setBreak(true));
    EXPECT_TRUE(p.port.setBreak(false));
    EXPECT_TRUE(p.port.lastError().empty()) << p.port.lastError();
    // The far side goes away; before the hang-up is noticed the device
    // refuses every switch.
    p.pty.closeMaster();
    EXPECT_FALSE(p.port.setBreak(true));
    EXPECT_NE(p.port.lastError().find("COM3: the break line could not be switched: "), std::string::npos)
        << p.port.lastError();
    EXPECT_FALSE(p.port.setDTREnable(false));
    EXPECT_NE(p.port.lastError().find("the DTR line could not be switched"), std::string::npos) << p.port.lastError();
    EXPECT_FALSE(p.port.setRTSEnable(true));
    EXPECT_NE(p.port.lastError().find("the RTS line could not be switched"), std::string::npos) << p.port.lastError();
    EXPECT_TRUE(p.port.RTSEnable());  // kept as asked
}

TEST_F(Serial, AHangUpReportsThePortClosed) {
    OpenPort p(dir);
    p.pty.send("last");
    ASSERT_TRUE(vtest::PollUntil([&] { return p.received == "last"; }, 2000, pump));
    p.pty.closeMaster();
    ASSERT_TRUE(vtest::PollUntil([&] { return !p.port.portOpen(); }, 2000, pump));
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back(), serial::ComEvCD);
    EXPECT_TRUE(hasTrace(p.port, "hang-up"));
    EXPECT_FALSE(p.port.output("x"));
    // A hung-up port is free again for a new device.
    vtest::PtyPair again(dir.path(), 3);
    EXPECT_TRUE(p.port.setPortOpen(true)) << p.port.lastError();
}

TEST(SerialPaths, ComPortNMapsToTheProgramDirectoryLinkElseTtyS) {
    vtest::TempDir d;
    std::string app = d.path().string() + "/";
    EXPECT_EQ(serial::DevicePathForPort(1, app), "/dev/ttyS0");
    EXPECT_EQ(serial::DevicePathForPort(12, app), "/dev/ttyS11");
    std::filesystem::create_symlink("/dev/null", d.path() / "Com12");
    EXPECT_EQ(serial::DevicePathForPort(12, app), (d.path() / "Com12").string());
    EXPECT_EQ(serial::DevicePathForPort(1, app), "/dev/ttyS0");
}
