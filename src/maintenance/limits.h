// The limits of all employees: the strap limits and strap-required flags set
// for everybody at once. Each of the six values goes in only where its "Use
// this setting" box is ticked; an employee whose value changes gets his
// update flag, so that a names merge at the server takes the new value.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The limits window's boxes, named after its controls.
struct LimitsBoxes {
    std::string WristLoText;
    std::string WristHiText;
    std::string FootLoText;
    std::string FootHiText;
    bool WristCheck1 = false;
    bool FootCheck1 = false;
    bool ChangeWristLoCheck1 = false;
    bool ChangeWristHiCheck1 = false;
    bool ChangeFootLoCheck1 = false;
    bool ChangeFootHiCheck1 = false;
    bool ChangeWristStrapCheck1 = false;
    bool ChangeFootStrapCheck1 = false;
};

inline constexpr const char* ChangeLimitsQuestion = " Are you sure you want to change the limits?";
inline constexpr const char* DipSwitchLimitsNote =
    "Setting the limits to DipSw will automatically use the limits that are set into the combo meter DIP switches.";

// The boxes as the window opens: the first employee's limits ("DipSw" for 0
// or less, "Exempt" for a wrist maximum above 1001) and strap flags; every
// "Use this setting" box clear.
LimitsBoxes FirstEmployeeLimits();

// "Use default combo tester limits": the four limits "DipSw" and both straps
// required; the "Use this setting" boxes stay as they are.
void SetDipSwitchLimits(LimitsBoxes& boxes);

// The ticked values into every employee whose value differs (in memory
// only). A limit text that is no number counts as 0. Returns the number of
// employees changed.
// The refusal of the first limit to be changed that the names file cannot
// carry back as typed (LimitRefusedText), or empty.
std::string LimitsRefusedText(const LimitsBoxes& boxes);
int32_t ApplyLimitsToAll(const LimitsBoxes& boxes);

// ApplyLimitsToAll, then NAMES.TXT written and, when that worked, read
// again. True when NAMES.TXT was written.
bool ApplyLimitsAndSave(const LimitsBoxes& boxes);

}  // namespace velmora
