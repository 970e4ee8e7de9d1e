#include "core/state.h"

#include "core/appdir.h"
#include "platform/host.h"

namespace velmora {

namespace {
SharedState& instance();

std::string programDirectoryOfState() { return instance().AppDirectory; }

// The stand-ins of the platform look for the program's files where the
// state says, from the start of the run.
[[maybe_unused]] const bool programDirectoryLinked = [] {
    host::SetProgramDirectorySource(&programDirectoryOfState);
    return true;
}();

SharedState& instance() {
    static SharedState s = [] {
        SharedState fresh;
        fresh.AppDirectory = ProgramDirectoryFromEnvironment();
        return fresh;
    }();
    return s;
}
}  // namespace

SharedState& G() { return instance(); }

void ResetSharedState() {
    SharedState fresh;
    fresh.AppDirectory = ProgramDirectoryFromEnvironment();
    instance() = std::move(fresh);
}

}  // namespace velmora
