#include "testing/result_code.h"

#include <chrono>

#include "core/state.h"
#include "platform/host.h"
#include "platform/serial/serial_port.h"

namespace velmora {

namespace {

constexpr int kGapMs = 40;

// The flag bits of one item: both for OK, the lower one and bit 0 for LO,
// the upper one and bit 0 for HI, none when the item was not tested.
uint8_t itemFlags(const std::string& status, const char* ok, const char* lo, const char* hi, uint8_t upper,
                  uint8_t lower) {
    if (status == ok) return upper | lower;
    if (status == lo) return lower | 1;
    if (status == hi) return upper | 1;
    return 0;
}

}  // namespace

MeterResultCode ResultCodeFor(const std::string& wristStatus, const std::string& leftFootStatus,
                              const std::string& rightFootStatus) {
    MeterResultCode r;
    // Position in the order wrist low (1) ... right high (6); 0 is a pass.
    int position = 0;
    if (rightFootStatus == "Rlo") position = 5;
    else if (rightFootStatus == "Rhi") position = 6;
    else if (leftFootStatus == "Llo") position = 3;
    else if (leftFootStatus == "Lhi") position = 4;
    else if (wristStatus == "Wlo") position = 1;
    else if (wristStatus == "Whi") position = 2;

    r.code = static_cast<uint8_t>(0xFF << position);
    r.flags = itemFlags(leftFootStatus, "Lok", "Llo", "Lhi", 0x40, 0x20) |
              itemFlags(wristStatus, "Wok", "Wlo", "Whi", 0x10, 0x08) |
              itemFlags(rightFootStatus, "Rok", "Rlo", "Rhi", 0x04, 0x02);
    r.pulseMs = 55 * (position + 1);
    int t = r.pulseMs < 65 ? r.pulseMs - 12 : r.pulseMs;
    r.dtrOffMs = t - 2;
    return r;
}

MeterResultSender::MeterResultSender(serial::SerialPort& meterPort) : port_(meterPort) {
    SendResultsTimer.setEnabled(false);
    SendResultsTimer.OnTimer = [this] { SendResultsTimer_Timer(); };
}

void MeterResultSender::SendResultsTimer_Timer() {
    port_.setDTREnable(true);
    port_.setInBufferCount(0);
    (void)port_.input();
    SendResultsTimer.setEnabled(false);
}

void MeterResultSender::waitForTimer() {
    // The tick comes from the event loop that the waits run. Should nothing
    // run it, the tick is taken here once its time is well past, so the
    // caller is never held for good.
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(SendResultsTimer.interval() + 2000);
    while (SendResultsTimer.enabled()) {
        if (std::chrono::steady_clock::now() > limit) {
            SendResultsTimer_Timer();
            break;
        }
        host::DoEvents(1);
    }
}

void MeterResultSender::SendResultsBackToMeter() {
    if (SendResultBytes()) FinishResultPulse();
}

bool MeterResultSender::SendResultBytes() {
    SendResultsTimer.setEnabled(false);
    if (!port_.portOpen()) return false;
    const SharedState& g = G();
    const MeterResultCode r = ResultCodeFor(g.WristStatus, g.LeftFootStatus, g.RightFootStatus);

    const char bytes[2] = {static_cast<char>(r.code), static_cast<char>(r.flags)};
    port_.output(std::string_view(bytes, 2));

    dtrOffMs_ = r.dtrOffMs;
    SendResultsTimer.setInterval(kGapMs);
    SendResultsTimer.setEnabled(true);
    return true;
}

void MeterResultSender::FinishResultPulse() {
    waitForTimer();
    SendResultsTimer.setInterval(dtrOffMs_);
    SendResultsTimer.setEnabled(true);
    port_.setDTREnable(false);
    waitForTimer();
}

}  // namespace velmora
