// Sets an environment variable for the life of the object and puts back
// what was there before (or nothing).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::vtest {

class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// How many times longer a test waits for the real program than it would in
// the plain build: VELMORA_TEST_WAIT_SCALE (the sanitizer suite sets it), 1
// when it is not set.
inline int WaitScale() {
    const char* v = std::getenv("VELMORA_TEST_WAIT_SCALE");
    const int n = v ? std::atoi(v) : 1;
    return n >= 1 && n <= 20 ? n : 1;
}

}  // namespace velmora::vtest
