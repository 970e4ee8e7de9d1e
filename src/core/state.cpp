#include "core/state.h"

#include "core/appdir.h"

namespace velmora {

namespace {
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
