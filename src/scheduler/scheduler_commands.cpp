/*
 * Binds two menu names and the main window's start-up hook to scheduler entry points; the windows
 * open only when one is invoked.
 */
#include "scheduler/scheduler_commands.h"

#include "core/menu_commands.h"
#include "mainwindow/nameform.h"
#include "scheduler/autofrm.h"
#include "scheduler/smtpform.h"

namespace velmora {

void InstallSchedulerCommands() {
    InstallMenuCommand("mnuEmailMethods", [] { EmailMethodsCommand(); });
    InstallMenuCommand("mnuAutoGen", [] { ShowSchedulerWindow(); });
    MainWindowHooks().ShowScheduler = [](bool minimized) { StartSchedulerAtStartup(minimized); };
}

}  // namespace velmora
