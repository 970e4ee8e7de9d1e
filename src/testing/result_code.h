// The result of a single-station test told back to the meter: a code byte
// and an item-flag byte in one write, then a pulse on the DTR line whose
// length encodes the same result.
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/window_timer.h"

namespace velmora {

namespace serial {
class SerialPort;
}

struct MeterResultCode {
    uint8_t code = 255;   // the first failing item, 255 for none
    uint8_t flags = 0;    // a bit pair per item, bit 0 for any failure
    int pulseMs = 55;     // T: 55 ms times the failure's position plus one
    int dtrOffMs = 41;    // the timer interval DTR stays off for
};

// The code, flags and pulse for the three status codes ("Wok", "Llo",
// "Rhi" ...; any other text counts as not tested).
MeterResultCode ResultCodeFor(const std::string& wristStatus, const std::string& leftFootStatus,
                              const std::string& rightFootStatus);

// Sends the current test's result on the meter port. The caller owns the
// port; the sender owns the timer that times both steps of the pulse.
class MeterResultSender {
public:
    explicit MeterResultSender(serial::SerialPort& meterPort);

    // Writes the two bytes, waits the 40 ms gap, holds DTR off for the
    // result's time, and returns when DTR is on again. Both waits let
    // other events run. A closed port gets nothing.
    void SendResultsBackToMeter();
    // The same in two steps, so that the meter has its answer before the
    // screen is brought up to date: the bytes, with the gap's timer started
    // (false on a closed port, which gets nothing) ...
    bool SendResultBytes();
    // ... and, after work of the caller's that lets no events run, the rest
    // of the gap and the pulse.
    void FinishResultPulse();
    // The timer's tick: DTR on, the port's input emptied, the timer stopped.
    void SendResultsTimer_Timer();

    qtwin::Timer SendResultsTimer;

private:
    void waitForTimer();
    serial::SerialPort& port_;
    int dtrOffMs_ = 0;  // of the result whose bytes went last
};

}  // namespace velmora
