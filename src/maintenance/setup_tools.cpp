/*
 * Puts a password check, and for some commands a question, in front of the limits window and the
 * names and log upkeep routines. A refused password or an answer other than Yes returns before any
 * work starts. The check is a parameter, so the commands do not depend on the menu; the menu
 * entries pass MenuPasswordCheck.
 */
#include "maintenance/setup_tools.h"

#include "core/menu_commands.h"
#include "core/names.h"
#include "maintenance/limits_form.h"
#include "maintenance/log_repair.h"
#include "maintenance/log_reset.h"
#include "platform/qt/hourglass.h"
#include "platform/host.h"

namespace velmora {

using qtwin::Hourglass;

void ChangeAllLimitsCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    // Uses the window's shared instance; raising and activating it brings it to the front if it
    // was already open behind another.
    LimitsForm& w = qtwin::Instance<LimitsForm>();
    qtwin::Show(w);
    w.raise();
    w.activateWindow();
}

void RepairLogCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    if (host::Ask(RepairLogQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    // Created after the question, so the hourglass covers the repair and not the wait for an
    // answer.
    Hourglass busy;
    RepairLogFile();
}

void BackupNamesCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    Hourglass busy;
    RotateNameBakBackups();
}

void SortNamesCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    // A false result skips the reload, so the table in memory stays as it is.
    if (SortNamesFile()) ReadNamesFile();
}

void SendNamesCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    if (host::Ask(SendNamesQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    SendNamesToStations();
}

void ResetLogCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    ResetLogFile();
}

void ResetErrorFileCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    ResetOperationFile();
}

void InstallSetupToolsCommands() {
    InstallMenuCommand("mnuChangeAllLimits", [] { ChangeAllLimitsCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuFixLog", [] { RepairLogCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuBackupNames", [] { BackupNamesCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuSortNamesFile", [] { SortNamesCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuSendNames", [] { SendNamesCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuResetLog", [] { ResetLogCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuResetErrorFile", [] { ResetErrorFileCommand(MenuPasswordCheck); });
}

}  // namespace velmora
