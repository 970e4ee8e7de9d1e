/*
 * Keeps one table of remote data base hooks, filled with "not available" answers on the first call
 * of RemoteDb and refilled in place by ResetRemoteDbHooks.
 */
#include "core/remotedb_hooks.h"

namespace velmora {

namespace {
RemoteDbHooks defaults() {
    RemoteDbHooks h;
    h.WriteTestRecordToRemoteDb = [](const RemoteTestRecord&) { return RemoteDbNotAvailable; };
    h.UploadLogToRemoteDb = [] { return UploadedLogLines{}; };
    h.DropUploadedLogLines = [](const UploadedLogLines&) {};
    h.ImportLogFromRemoteDb = [] { return false; };
    h.LookUpRemoteEmployee = [](const std::string&, int16_t&) { return RemoteEmployeeNotUsable; };
    h.ExportEmployeeToRemoteDb = [](int32_t) {};
    h.UpdateRemoteCertExpiration = [](const std::string&, DateValue) { return false; };
    h.ImportNamesFromRemoteDb = [] {};
    h.ScrubNamesWithRemoteDb = [] {};
    return h;
}
}  // namespace

RemoteDbHooks& RemoteDb() {
    static RemoteDbHooks hooks = defaults();
    return hooks;
}

// Assigns into the same object, so references callers hold stay valid and see the defaults.
void ResetRemoteDbHooks() { RemoteDb() = defaults(); }

}  // namespace velmora
