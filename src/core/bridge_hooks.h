// The entry points of the external-controller bridge that the settings
// loader, the evaluation of a single-station reading and the meter-line
// completion call in the external-controller edition. The bridge installs
// them when its program starts; until then each does nothing (and the
// passage state reads 0, idle).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

struct ControllerBridgeHooks {
    // Settings loading, before the file is read: the bridge settings take
    // the contents of the bridge window's fields.
    std::function<void()> TakeSettingsFromWindow;
    // Settings loading, after the file is read: the fields get the settings
    // back, and the bridge starts when the stored mode says so.
    std::function<void()> GiveSettingsToWindow;
    // One time-stamped line in the bridge's comm log (when logging is on).
    std::function<void(const std::string& text)> AddTextToLog;
    // The passage state of the bridge.
    std::function<int32_t()> TestState;
    std::function<void(int32_t state)> SetTestState;
};

ControllerBridgeHooks& ControllerBridge();
// Puts every hook back to its "no bridge" default.
void ResetControllerBridgeHooks();

// The end of an evaluated single-station reading, told to the bridge: while
// a test of the bridge is under way (state 4 or above) a communications
// failure gives 8, or 9 when nothing was received and the reading time is
// up; any other result gives 10 (results available).
void TellBridgeReadingEvaluated(bool communicationsFailure);

}  // namespace velmora
