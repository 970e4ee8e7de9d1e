/*
 * Creates uniquely named directories under the system's temporary path and deletes them with their
 * contents on destruction, one of the two classes also swapping VELMORA_HOME for its lifetime.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/state.h"

namespace velmora::vtest {

namespace {
std::filesystem::path makeTemp(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl, which
    // afterwards holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}
}  // namespace

TempProgramDir::TempProgramDir() : dir_(makeTemp("velmora-")) {
    if (const char* h = std::getenv("VELMORA_HOME")) {
        hadHome_ = true;
        oldHome_ = h;
    }
    setenv("VELMORA_HOME", dir_.c_str(), 1);
    // Must follow setenv, so that the reset runs with the new directory in force.
    ResetSharedState();
}

TempProgramDir::~TempProgramDir() {
    if (hadHome_)
        setenv("VELMORA_HOME", oldHome_.c_str(), 1);
    else
        unsetenv("VELMORA_HOME");
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void TempProgramDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempProgramDir::read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() : dir_(makeTemp("velmora-t-")) {}
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace velmora::vtest
