#include "core/bridge_hooks.h"

#include "core/state.h"

namespace velmora {

namespace {
ControllerBridgeHooks defaults() {
    ControllerBridgeHooks h;
    h.TakeSettingsFromWindow = [] {};
    h.GiveSettingsToWindow = [] {};
    h.AddTextToLog = [](const std::string&) {};
    h.TestState = [] { return int32_t{0}; };
    h.SetTestState = [](int32_t) {};
    return h;
}
}  // namespace

ControllerBridgeHooks& ControllerBridge() {
    static ControllerBridgeHooks hooks = defaults();
    return hooks;
}

void ResetControllerBridgeHooks() { ControllerBridge() = defaults(); }

void TellBridgeReadingEvaluated(bool communicationsFailure) {
    ControllerBridgeHooks& bridge = ControllerBridge();
    if (bridge.TestState() < 4) return;
    const SharedState& g = G();
    int32_t state = 10;
    if (communicationsFailure) {
        state = 8;
        if (g.MeterReplyText.empty() && g.ReadingTimeUp) state = 9;
    }
    bridge.SetTestState(state);
}

}  // namespace velmora
