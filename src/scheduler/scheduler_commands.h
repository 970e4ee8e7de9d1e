// The main window's commands of the scheduler and e-mail: Setup "Email
// methods".
#pragma once

namespace velmora {

void InstallSchedulerCommands();

}  // namespace velmora
