// The main window's commands of the limits and of the Tools menu's names
// and log upkeep: Setup "Change All Limits"; Tools "Backup Names file
// through 7 rotations", "Sort user information Names.txt file", "Send user
// information to test stations", "Repair log file", "Reset Log File" and
// "Reset the Operation messages file". The menu table asks the
// administrator password before each; the commands take the check as well,
// so a command started another way asks it too.
#pragma once

#include <functional>

namespace velmora {

// Installs the commands.
void InstallSetupToolsCommands();

inline constexpr const char* RepairLogQuestion =
    "This will repair the log.txt file.  It will place the entries in correct chronological order and remove "
    "duplicat entries.  You should back it up first.  Procede?";
inline constexpr const char* SendNamesQuestion =
    "Are you sure you want to send the user information in the server Names.txt file to all all the test "
    "stations?";

// NameForm.mnuChangeAllLimits_Click: the password, then the limits window,
// not modal.
void ChangeAllLimitsCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuFixLog_Click: the password and the question, then the repair
// with the hourglass.
void RepairLogCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuBackupNames_Click: the password, then the seven backup
// rotations with the hourglass.
void BackupNamesCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuSortNamesFile_Click: the password, the sort (which asks its
// own question), then NAMES.TXT read anew when the sort rewrote it.
void SortNamesCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuSendNames_Click: the password and the question, then
// NAMES.TXT copied to every station of NetList.txt.
void SendNamesCommand(const std::function<bool()>& checkPassWord);
// NameForm.mnuResetLog_Click and NameForm.mnuResetErrorFile_Click.
void ResetLogCommand(const std::function<bool()>& checkPassWord);
void ResetErrorFileCommand(const std::function<bool()>& checkPassWord);

}  // namespace velmora
