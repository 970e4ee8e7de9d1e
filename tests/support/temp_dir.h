// A temporary program directory: VELMORA_HOME points at it and the shared
// state is reset to it for the life of the fixture.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::vtest {

class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir&) = delete;
    TempProgramDir& operator=(const TempProgramDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // dir + "/", as AppDirectory holds it.
    std::string str() const { return dir_.string() + "/"; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path dir_;
    std::string oldHome_;
    bool hadHome_ = false;
};

// A fresh temporary directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace velmora::vtest
