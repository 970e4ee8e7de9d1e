// The main window's commands of the limits and the log repair: Setup
// "Change All Limits" and Tools "Repair log file".
#pragma once

#include <functional>

namespace velmora {

class NameForm;

// Installs the two menu commands.
void InstallSetupToolsCommands();

inline constexpr const char* RepairLogQuestion =
    "This will repair the log.txt file.  It will place the entries in correct chronological order and remove "
    "duplicat entries.  You should back it up first.  Procede?";

// NameForm.mnuChangeAllLimits_Click: the password, then the limits window,
// not modal.
void ChangeAllLimitsCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuFixLog_Click: the password and the question, then the repair
// with the hourglass.
void RepairLogCommand(const std::function<bool()>& checkPassWord);

}  // namespace velmora
