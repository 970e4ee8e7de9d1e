#pragma once

#include <string>

namespace velmora {

// The program directory, ending in "/": $VELMORA_HOME when set, otherwise
// the directory of the running executable.
std::string ProgramDirectoryFromEnvironment();

}  // namespace velmora
