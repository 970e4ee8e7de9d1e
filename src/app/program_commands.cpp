#include "app/program_commands.h"

#include "identification/unknowfo.h"
#include "maintenance/setup_merges.h"
#include "maintenance/setup_records.h"
#include "maintenance/setup_tools.h"
#include "remotedb/remotedb_commands.h"
#include "reports/report_commands.h"
#include "scheduler/scheduler_commands.h"
#include "stations/bridge_form.h"
#include "stations/station_window.h"

namespace velmora {

// The main window's own items (File, Help, the password and general settings
// items) are installed by the main window when it builds its menus.
void InstallProgramCommands() {
    InstallIdentificationCommands();
    InstallRecordsMaintenanceCommands();
    InstallSetupToolsCommands();
    InstallMergeCommands();
    InstallStationCommands();
    InstallControllerBridgeCommands();
    InstallReportCommands();
    InstallRemoteDbCommands();
    InstallSchedulerCommands();
}

}  // namespace velmora
