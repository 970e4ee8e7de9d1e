// The remote data bases in the rest of the program: the entry points that
// identification, enrolment, start-up, the training report, the log writers
// and the scheduler call, and the menu commands of this subsystem.
#pragma once

namespace velmora {

// Installs the hooks (look-up, single export, certification update, names
// import, scrub, the start-up import; the test record insert, the log upload
// and its drop, the log import) and the commands of Setup "Remote Data Base
// of names" and "Remote Data Base of test results", Tools "Import names from
// remote database", "Export names to remote database" and "Import test data
// from remote database", and Reports "View or Print Update".
void InstallRemoteDbCommands();

// Tools "Import names from remote database" and "Export names to remote
// database": the hourglass from before the question until after the
// transfer (or the answer No).
void ImportNamesCommand();
void ExportNamesCommand();

}  // namespace velmora
