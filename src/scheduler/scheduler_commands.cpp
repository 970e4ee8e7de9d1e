#include "scheduler/scheduler_commands.h"

#include "mainwindow/menu_commands.h"
#include "scheduler/smtpform.h"

namespace velmora {

void InstallSchedulerCommands() { InstallMenuCommand("mnuEmailMethods", [] { EmailMethodsCommand(); }); }

}  // namespace velmora
