#include "core/appdir.h"

#include <cstdlib>
#include <filesystem>

namespace velmora {

std::string ProgramDirectoryFromEnvironment() {
    std::string dir;
    if (const char* home = std::getenv("VELMORA_HOME"); home && *home) {
        dir = home;
    } else {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        dir = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace velmora
