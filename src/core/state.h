// The shared block of global state: the settings, the employee table, the
// test under way, the station table, the language offset and the edition.
// One object, reset between test cases; reloading the settings assigns into
// it and never rebuilds it.
#pragma once

#include <string>

#include "core/blocks.h"
#include "core/report_params.h"
#include "core/settings_block.h"
#include "core/settings_state.h"

namespace velmora {

// Edition of the program: each executable links the object that defines
// it (core/edition.cpp gives 5; the external-controller program links its
// own, which gives 7).
extern const int EditionCode;

// Each area of the program adds its block as a base, so every member is
// reached by its own name: G().ComboComport, G().EmployeeCount ...
struct SharedState : SettingsBlock, SettingsStateBlock, EmployeeBlock, MessageBlock, CurrentTestBlock, StationBlock,
                     MainWindowBlock, ReportParametersBlock {
    // The program directory, ending in "/".
    std::string AppDirectory;
};

SharedState& G();
// Puts every member back to its state at program start.
void ResetSharedState();

}  // namespace velmora
