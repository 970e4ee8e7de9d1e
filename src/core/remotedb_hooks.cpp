#include "core/remotedb_hooks.h"

namespace velmora {

namespace {
RemoteDbHooks defaults() {
    RemoteDbHooks h;
    h.WriteTestRecordToRemoteDb = [](const RemoteTestRecord&) { return RemoteDbNotAvailable; };
    h.UploadLogToRemoteDb = [] { return 0; };
    h.DropUploadedLogLines = [](int) {};
    return h;
}
}  // namespace

RemoteDbHooks& RemoteDb() {
    static RemoteDbHooks hooks = defaults();
    return hooks;
}

void ResetRemoteDbHooks() { RemoteDb() = defaults(); }

}  // namespace velmora
