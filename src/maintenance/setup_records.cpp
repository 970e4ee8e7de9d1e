/*
 * Connects two menu entries to the main window, handing its password check to the commands that do
 * the work.
 */
#include "maintenance/setup_records.h"

#include "core/menu_commands.h"
#include "maintenance/modform.h"
#include "mainwindow/nameform.h"

namespace velmora {

void AllUserInformationCommand(NameForm& form) {
    NameForm* f = &form;
    // Calls the overload that takes a check and a timer, not itself; the lambda's pointer needs
    // the form to outlive the call.
    AllUserInformationCommand([f] { return f->CheckPassWord(); }, form.Timer2);
}

void ResetSickTimeCommand(NameForm& form) {
    NameForm* f = &form;
    ResetSickTimeCommand([f] { return f->CheckPassWord(); });
}

void InstallRecordsMaintenanceCommands() {
    InstallMenuCommand("mnuName", [] { AllUserInformationCommand(qtwin::Instance<NameForm>()); });
    InstallMenuCommand("mnuResetSickTime", [] { ResetSickTimeCommand(qtwin::Instance<NameForm>()); });
}

}  // namespace velmora
