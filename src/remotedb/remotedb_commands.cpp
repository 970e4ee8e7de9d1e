#include "remotedb/remotedb_commands.h"

#include "core/menu_commands.h"
#include "core/remotedb_hooks.h"
#include "mainwindow/nameform.h"
#include "platform/qt/hourglass.h"
#include "remotedb/dbform.h"
#include "remotedb/dblogfrm.h"
#include "remotedb/names_transfer.h"
#include "remotedb/remote_employees.h"
#include "remotedb/results_import.h"
#include "remotedb/results_record.h"
#include "remotedb/results_upload.h"
#include "remotedb/scrub.h"

namespace velmora {

using qtwin::Hourglass;
void ImportNamesCommand() {
    Hourglass hourglass;
    AskAndImportNames();
}

void ExportNamesCommand() {
    Hourglass hourglass;
    AskAndExportNames();
}

void InstallRemoteDbCommands() {
    RemoteDbHooks& hooks = RemoteDb();
    hooks.LookUpRemoteEmployee = [](const std::string& key, int16_t& retry) { return LookUpRemoteEmployee(key, retry); };
    hooks.ExportEmployeeToRemoteDb = [](int32_t index) { ExportEmployeeToRemoteDb(index); };
    hooks.UpdateRemoteCertExpiration = [](const std::string& id, DateValue expiry) {
        return UpdateRemoteCertExpiration(id, expiry);
    };
    hooks.ImportNamesFromRemoteDb = [] { ImportNamesFromRemoteDb(); };
    hooks.ScrubNamesWithRemoteDb = [] { ScrubNamesWithRemoteDb(); };
    MainWindowHooks().ImportNamesFromRemoteDb = [] { ImportNamesFromRemoteDb(); };
    hooks.WriteTestRecordToRemoteDb = [](const RemoteTestRecord& r) { return WriteTestRecordToRemoteDb(r); };
    hooks.UploadLogToRemoteDb = [] { return UploadLogToRemoteDb(); };
    hooks.DropUploadedLogLines = [](const UploadedLogLines& u) { DropUploadedLogLines(u); };
    hooks.ImportLogFromRemoteDb = [] { return ImportLogFromRemoteDb(); };

    InstallMenuCommand("mnuRemoteDataBase", [] { RemoteNamesDataBaseCommand(); });
    InstallMenuCommand("mnuImportNamesFromRemoteDatabase", [] { ImportNamesCommand(); });
    InstallMenuCommand("mnuExportNamesToRemoteDatabase", [] { ExportNamesCommand(); });
    InstallMenuCommand("mnuScrub", [] { ScrubReportCommand(); });
    InstallMenuCommand("mnuDbLog", [] { RemoteResultsDataBaseCommand(); });
    InstallMenuCommand("mnuImportLog", [] { ImportLogCommand(); });
}

}  // namespace velmora
