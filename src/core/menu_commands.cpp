#include "core/menu_commands.h"

#include <map>
#include <stdexcept>

#include "core/state.h"

namespace velmora {

namespace {

using R = PasswordRule;

const std::vector<MenuRow> kMenus = {
    {"mnuFile", "&File"}, {"mnuReports", "&Reports"}, {"mnuSetup", "Setu&p"}, {"mnuTools", "&Tools"},
    {"mnuHelp", "&Help"},
};

const std::vector<MenuItemRow> kItems = {
    {"mnuFile", "mnuMinimizw", "Minimize", R::UnlessAllowMinimize},
    {"mnuFile", "mnuExit", "E&xit", R::Asked},

    {"mnuReports", "mnuPrintReport", "&Print Monthly", R::Asked},
    {"mnuReports", "mnuDisplayReport", "View or Print &Monthly", R::Asked},
    {"mnuReports", "mnuViewLog", "View or Print Entire &Log", R::Asked},
    {"mnuReports", "mnuDaily", "View or Print &Daily Log", R::Asked},
    {"mnuReports", "mnuIndividualLog", "View or Print &Individual Log", R::Asked},
    {"mnuReports", "mnuExceptions", "View or Print &Exceptions", R::Asked},
    {"mnuReports", "mnuExceptions2", "View or Print ExceptionsNotTestedTwice", R::Asked},
    {"mnuReports", "mnuCertification", "View or Print &Certification Expiratation", R::Asked},
    {"mnuReports", "mnuAttendance", "View or Print Individual &Attendance", R::Asked},
    {"mnuReports", "mnuVacation", "View or Print Monthly &Vacation", R::Asked},
    {"mnuReports", "mnuTraining", "View or Print Training (certification test pass dates)", R::Asked},
    {"mnuReports", "mnuScrub", "View or Print Update (modify/remove employees using remote database)", R::Asked},
    {"mnuReports", "mnuOccupancy", "View or Print &Occupancy", R::Asked},
    {"mnuReports", "mnuErrorLog", "View or Print Operation messages", R::Asked},
    {"mnuReports", "mnuSep3", "-", R::None},
    {"mnuReports", "mnuAutoGen", "Auto &Generate Email", R::Asked},
    {"mnuReports", "mnuRunLogSort", "Run Log&Sort", R::Asked},
    {"mnuReports", "mnuRunViaExternalControllers", "Run Via E&xternal controllers", R::Asked},

    {"mnuSetup", "mnuName", "All &User Information", R::Asked},
    {"mnuSetup", "mnuCertExp", "Certification Configuration", R::Asked},
    {"mnuSetup", "mnuChangeAllLimits", "Change All Limits", R::Asked},
    {"mnuSetup", "mnuChangeEmployeePassword", "Change employee Password", R::InCommand},
    {"mnuSetup", "mnuChangePassWord", "Change main administrator Password", R::InCommand},
    {"mnuSetup", "mnuDirectories", "Directories", R::Asked},
    {"mnuSetup", "mnuConfig", "General Configuration", R::Asked},
    {"mnuSetup", "mnuSelConfig", "Employee selection Configuration", R::Asked},
    {"mnuSetup", "mnuRemoteDataBase", "Remote Data Base of names", R::Asked},
    {"mnuSetup", "mnuDbLog", "Remote Data Base of test results", R::Asked},
    {"mnuSetup", "mnuUnknownID", "Unknown ID Configuration", R::Asked},
    {"mnuSetup", "mnuMultipleReaders", "Multiple reader configuration", R::Asked},
    {"mnuSetup", "mnuEmailMethods", "Email methods", R::Asked},
    {"mnuSetup", "mnuSetupExternalControllers", "E&xternal Controllers", R::Asked},

    {"mnuTools", "mnuBackupNames", "Backup Names file through 7 rotations", R::Asked},
    {"mnuTools", "mnuGetNames", "Add new names entered from test stations", R::Asked},
    {"mnuTools", "mnuSortNamesFile", "Sort user information Names.txt file", R::Asked},
    {"mnuTools", "mnuSendNames", "Send user information to test stations", R::Asked},
    {"mnuTools", "mnuFixLog", "Repair log file", R::Asked},
    {"mnuTools", "mnuSep4", "-", R::None},
    {"mnuTools", "mnuResetLog", "Reset Log File", R::Asked},
    {"mnuTools", "mnuResetSickTime", "Reset Vacation/Sick time", R::Asked},
    {"mnuTools", "mnuResetErrorFile", "Reset the Operation messages file", R::Asked},
    {"mnuTools", "mnuRunLogSort2", "Run logsort to combine test station readings", R::Asked},
    {"mnuTools", "mnuUsePassWord", "Use main administrator Password", R::InCommand},
    {"mnuTools", "mnuSep5", "-", R::None},
    {"mnuTools", "mnuImportNamesFromRemoteDatabase", "Import names from remote database", R::Asked},
    {"mnuTools", "mnuExportNamesToRemoteDatabase", "Export names to remote database", R::Asked},
    {"mnuTools", "mnuSep6", "-", R::None},
    {"mnuTools", "mnuImportLog", "Import test data from remote database", R::Asked},

    {"mnuHelp", "mnuSimpleHelp", "Simple operation &Help", R::None},
    {"mnuHelp", "mnuUserManual", "User manual help", R::Asked},
    {"mnuHelp", "mnuCheckUpdates", "Check for software updates", R::Asked},
    {"mnuHelp", "mnuNewProducts", "Check for new products", R::Asked},
    {"mnuHelp", "mnuAbout", "&About", R::None},
};

struct Table {
    std::map<std::string, MenuCommand> commands;
    std::function<bool()> check;
    std::function<void(const std::string&)> listener;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

const std::vector<MenuRow>& MenuBarTable() { return kMenus; }
const std::vector<MenuItemRow>& MenuItemTable() { return kItems; }

const MenuItemRow* FindMenuItem(const std::string& name) {
    for (const MenuItemRow& row : kItems)
        if (name == row.name) return &row;
    return nullptr;
}

void InstallMenuCommand(const std::string& item, MenuCommand command) {
    const MenuItemRow* row = FindMenuItem(item);
    if (!row || std::string(row->caption) == "-") throw std::logic_error("no menu item " + item);
    table().commands[item] = std::move(command);
    if (table().listener) table().listener(item);
}

bool MenuCommandInstalled(const std::string& item) {
    auto it = table().commands.find(item);
    return it != table().commands.end() && it->second;
}

void ClearMenuCommands() {
    table().commands.clear();
}

void SetMenuPasswordCheck(std::function<bool()> check) { table().check = std::move(check); }

void SetMenuInstallListener(std::function<void(const std::string&)> listener) {
    table().listener = std::move(listener);
}

bool RunMenuCommand(const std::string& item) {
    const MenuItemRow* row = FindMenuItem(item);
    if (!row || !MenuCommandInstalled(item)) return false;
    // The command is copied: it may install another command while it runs.
    MenuCommand command = table().commands[item];
    bool ask = row->rule == PasswordRule::Asked ||
               (row->rule == PasswordRule::UnlessAllowMinimize && G().AllowMinimize == 0);
    if (ask) {
        // Without a check installed nobody can be asked, so nothing runs.
        if (!table().check || !table().check()) return false;
    }
    command();
    return true;
}

bool MenuPasswordCheck() { return table().check && table().check(); }

}  // namespace velmora
