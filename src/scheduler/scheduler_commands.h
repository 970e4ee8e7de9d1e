// The main window's commands of the scheduler and e-mail: Setup "Email
// methods", Reports "Auto Generate Email", and the start-up display of the
// scheduler window when automatic e-mail is on.
#pragma once

namespace velmora {

void InstallSchedulerCommands();

}  // namespace velmora
