// The main window's general setup and help commands: "General
// Configuration", "Directories" and "Simple operation &Help".
#pragma once

namespace velmora {

class NameForm;

// Gives the general settings dialog the main window's meter port, screen
// saver and colours, and the help command its window.
void ConnectSetupGeneral(NameForm& form);
// Installs the commands of the main window's own items: File, Help, the
// password items and the settings dialogs of this subsystem and of the
// identification.
void InstallMainWindowCommands();

// NameForm.mnuConfig_Click: the password, the dialog, then the settings are
// written and reloaded (the accepted password kept), the names file is read
// again, the screen laid out again and a serial card reader reopened.
void GeneralConfigurationCommand(NameForm& form);
// NameForm.mnuDirectories_Click: the password, then the dialog, which writes
// and reloads the settings itself.
void DirectoriesCommand(NameForm& form);
// NameForm.mnuSimpleHelp_Click: the help window, without a password and
// without waiting.
void SimpleHelpCommand();

}  // namespace velmora
