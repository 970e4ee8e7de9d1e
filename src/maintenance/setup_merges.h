// The main window's commands that start the two merges: Tools "Add new names
// entered from test stations" and "Run logsort to combine test station
// readings", and Reports "Run Log&Sort".
#pragma once

#include <functional>

namespace velmora {

// Installs the three menu commands.
void InstallMergeCommands();

inline constexpr const char* RunLogSortQuestion = "Run LogSort to combine and sort all the log.txt files?";

// NameForm.mnuGetNames_Click: the password, then the names merge window with
// the hourglass, then NAMES.TXT read anew.
void GetNamesCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuRunLogSort2_Click: the password, then what the Reports command
// NameForm.mnuRunLogSort_Click does (both ask the password):
// the question, then the log merge.
void RunLogSortCommand(const std::function<bool()>& checkPassWord);

}  // namespace velmora
