// Every subsystem's menu commands, installed into the main window's command
// table before the main window loads.
#pragma once

namespace velmora {

void InstallProgramCommands();

}  // namespace velmora
