// The main window's records commands: Setup "All &User Information" and
// Tools "Reset Vacation/Sick time".
#pragma once

namespace velmora {

class NameForm;

// Installs the two menu commands.
void InstallRecordsMaintenanceCommands();

// NameForm.mnuName_Click: the password, then the record editor with the
// clock paused (refused on a read-only NAMES.TXT).
void AllUserInformationCommand(NameForm& form);
// NameForm.mnuResetSickTime_Click.
void ResetSickTimeCommand(NameForm& form);

}  // namespace velmora
