#include "app/program_commands.h"

#include "identification/unknowfo.h"
#include "maintenance/setup_merges.h"
#include "maintenance/setup_records.h"
#include "maintenance/setup_tools.h"
#include "mainwindow/setup_general.h"
#include "remotedb/remotedb_commands.h"
#include "reports/report_commands.h"
#include "scheduler/scheduler_commands.h"
#include "stations/bridge_form.h"
#include "stations/station_window.h"

namespace velmora {

void InstallProgramCommands() {
    InstallMainWindowCommands();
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
