// The result bytes and the DTR pulse to the meter, and the short-reply
// completion, over a real pseudo-terminal.
#include "testing/result_code.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "core/state.h"
#include "platform/serial/serial_port.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "testing/meter_reply.h"

using namespace velmora;

// Each limb owns two flag bits: wrist 08 and 10, left 20 and 40, right 02 and 04. Ok sets both,
// low the smaller and high the larger, and a failure adds 01. For Whi, Lok, Rlo that is 10 + 60 +
// 02 + 01 = 73 hex.
TEST(ResultCode, CodeFlagsAndPulseForEveryResult) {
    struct Case {
        const char *w, *l, *r;
        // The pulse grows in steps of 55 ms, from 55 with no failure to 385 for a high right foot.
        // DTR is off for 2 ms less than that, except in the shortest pulse, where it is 41 and not
        // 53.
        int code, flags, pulse, dtrOff;
    } cases[] = {
        {"Wok", "Lok", "Rok", 0xFF, 0x7E, 55, 41},
        {"Wlo", "Lok", "Rok", 0xFE, 0x6F, 110, 108},
        {"Whi", "Lok", "Rok", 0xFC, 0x77, 165, 163},
        {"Wok", "Llo", "Rok", 0xF8, 0x3F, 220, 218},
        {"Wok", "Lhi", "Rok", 0xF0, 0x5F, 275, 273},
        {"Wok", "Lok", "Rlo", 0xE0, 0x7B, 330, 328},
        {"Wok", "Lok", "Rhi", 0xC0, 0x7D, 385, 383},
        // The first failure in the order right, left, wrist decides.
        {"Whi", "Lok", "Rlo", 0xE0, 0x73, 330, 328},
        {"Wlo", "Lhi", "Rhi", 0xC0, 0x4D, 385, 383},
        {"Whi", "Llo", "Rok", 0xF8, 0x37, 220, 218},
        // Not tested: no bits; any other text counts as not tested.
        {"W- ", "Lok", "Rok", 0xFF, 0x66, 55, 41},
        {"W- ", "L- ", "R- ", 0xFF, 0x00, 55, 41},
        {"wok", "LOK", "", 0xFF, 0x00, 55, 41},
    };
    for (const auto& c : cases) {
        MeterResultCode r = ResultCodeFor(c.w, c.l, c.r);
        SCOPED_TRACE(std::string(c.w) + "/" + c.l + "/" + c.r);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.pulseMs, c.pulse);
        EXPECT_EQ(r.dtrOffMs, c.dtrOff);
    }
}

namespace {

// Member order matters: the pseudo-terminal is built from dir's path, and the port, declared last,
// is destroyed before the terminal it has open. Number 3 is the same one that setCommPort gets.
class MeterLine : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    vtest::PtyPair meter{dir.path(), 3};
    serial::SerialPort port;

    void SetUp() override {
        // The sender waits by calling the host's DoEvents, so Qt events have to be run from here
        // for its timer and the port to make progress. The short sleep keeps that wait from
        // spinning.
        host.onDoEvents = [](int) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ASSERT_TRUE(port.setCommPort(3));
        ASSERT_TRUE(port.setSettings("9600,N,8,1"));
        ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
        port.setDTREnable(true);
    }
    void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    std::vector<std::string> traceTexts() const {
        std::vector<std::string> out;
        for (const auto& e : port.trace()) out.push_back(e.text);
        return out;
    }
};

}  // namespace

TEST_F(MeterLine, ResultBytesAndTheDtrPulse) {
    struct Case {
        const char *w, *l, *r;
        // The same two bytes in two spellings: raw, as the meter's end reads them, and in hex, as
        // the port's trace shows them. The result code goes first, then the flags.
        std::string bytes, hex;
        int dtrOff;
    } cases[] = {
        {"Wok", "Lok", "Rok", "\xFF\x7E", "FF 7E", 41},
        {"Whi", "Lok", "Rok", "\xFC\x77", "FC 77", 163},
        {"Whi", "Lok", "Rlo", "\xE0\x73", "E0 73", 328},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        G().WristStatus = c.w;
        G().LeftFootStatus = c.l;
        G().RightFootStatus = c.r;
        MeterResultSender sender(port);
        // What the timer is asked for while DTR is off, and meter text that
        // comes during the pulse.
        std::vector<int> intervalsWhileOff;
        bool sentJunk = false;
        // This replaces the handler from SetUp and refers to the current round's sender and
        // locals, so it has to be set again in each round before the sender runs.
        host.onDoEvents = [&](int) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The requested interval is compared and not the elapsed time, so a slow machine can
            // not fail the test.
            if (!port.DTREnable()) intervalsWhileOff.push_back(sender.SendResultsTimer.interval());
            if (!sentJunk) {
                meter.send("W=late text");
                sentJunk = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // Drops the entries of the setup and of the round before, because the whole trace is
        // compared below.
        port.clearTrace();
        sender.SendResultsBackToMeter();

        // Three bytes are asked for so that a surplus one would show up.
        EXPECT_EQ(meter.read(3, std::chrono::milliseconds(300)), c.bytes);  // exactly the two bytes
        EXPECT_TRUE(port.DTREnable());
        EXPECT_FALSE(sender.SendResultsTimer.enabled());
        EXPECT_EQ(traceTexts(), (std::vector<std::string>{"write 2: " + c.hex, "DTR on", "input cleared",
                                                           "DTR off", "DTR on", "input cleared"}));
        // With an empty list the loop below would check nothing and still pass.
        ASSERT_FALSE(intervalsWhileOff.empty());
        for (int asked : intervalsWhileOff) EXPECT_EQ(asked, c.dtrOff);
        // The meter's text that came meanwhile was flushed.
        pump();
        EXPECT_EQ(port.input(), "");
    }
}

TEST_F(MeterLine, AClosedPortGetsNothing) {
    G().WristStatus = "Wok";
    G().LeftFootStatus = "Lok";
    G().RightFootStatus = "Rok";
    port.setPortOpen(false);
    // Cleared after closing, so anything found in the trace would come from the sender. The zero
    // DoEvents calls show that it does not wait out the pulse either.
    port.clearTrace();
    MeterResultSender sender(port);
    sender.SendResultsBackToMeter();
    EXPECT_TRUE(port.trace().empty());
    EXPECT_EQ(host.doEventsCalls, 0);
    EXPECT_EQ(meter.read(1, std::chrono::milliseconds(50)), "");
}

TEST_F(MeterLine, AShortReplyIsToppedUpWithWhatWaitsInThePort) {
    const std::string line = "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";
    std::vector<std::string> logged;
    auto bridge = [&](const std::string& t) { logged.push_back(t); };

    // The last characters came late; the top bit is dropped.
    G().MeterReplyText = line.substr(0, 69);
    // B8 without its top bit is 38, the character 8. The line lacks exactly "8M", so the four
    // bytes make it 73 characters long, CR LF included.
    meter.send("\xB8M\r\n");
    // All four bytes must have arrived before the call, or the line might be topped up with only
    // some of them.
    ASSERT_TRUE(vtest::PollUntil([&] { return port.inBufferCount() >= 4; }, 2000, [&] { pump(); }));
    EXPECT_EQ(CompleteShortMeterReply(port, bridge), "8M\r\n");
    EXPECT_EQ(G().MeterReplyText, line + "\r\n");
    ASSERT_EQ(logged.size(), 1u);
    // The hex values are not padded, so CR and LF appear as D and A.
    EXPECT_EQ(logged[0], "Warning - Meter com port still has characters in it.  Received: 0x 38 4D D A");
    ParseMeterReply();
    EXPECT_EQ(G().ReplyFormatError, 0);

    // 70 characters or more: the port is not read.
    G().MeterReplyText = line.substr(0, 70);
    meter.send("M");
    ASSERT_TRUE(vtest::PollUntil([&] { return port.inBufferCount() >= 1; }, 2000, [&] { pump(); }));
    EXPECT_EQ(CompleteShortMeterReply(port, bridge), "");
    EXPECT_EQ(port.inBufferCount(), 1);
    // Empties the port, since the M left unread would otherwise top up the next short line.
    port.setInBufferCount(0);

    // Nothing waiting, or a closed port: the line stays short and fails.
    G().MeterReplyText = line.substr(0, 40);
    EXPECT_EQ(CompleteShortMeterReply(port, bridge), "");
    port.setPortOpen(false);
    EXPECT_EQ(CompleteShortMeterReply(port), "");
    EXPECT_EQ(G().MeterReplyText, line.substr(0, 40));
    EXPECT_EQ(logged.size(), 1u);
    ParseMeterReply();
    EXPECT_EQ(G().ReplyFormatError, -1);
}
