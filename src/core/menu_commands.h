// The main window's menu tree and the one table that binds each item to its
// command. A subsystem installs the commands it owns at start-up
// (InstallMenuCommand); the main window asks the item's password rule and
// then runs the command. An item without a command stays greyed whatever
// EnableMenues would give it, so no enabled item ever does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// What is asked before a command runs.
enum class PasswordRule {
    None,                 // never asked (About, Simple operation Help)
    Asked,                // CheckPassWord must accept first
    UnlessAllowMinimize,  // asked only when AllowMinimize is off (File Minimize)
    InCommand,            // the command asks its own prompts (the password items)
};

struct MenuItemRow {
    const char* menu;     // "mnuFile" ...
    const char* name;     // "mnuExit" ...; separators are named too
    const char* caption;  // "-" for a separator line
    PasswordRule rule;
};

struct MenuRow {
    const char* name;
    const char* caption;
};

// The five menus in order, and every item in menu order.
const std::vector<MenuRow>& MenuBarTable();
const std::vector<MenuItemRow>& MenuItemTable();
// The row of an item, or nullptr.
const MenuItemRow* FindMenuItem(const std::string& name);

using MenuCommand = std::function<void()>;

// Binds the item to its command; a later install replaces an earlier one.
// Installing an item that is not in the table throws std::logic_error.
void InstallMenuCommand(const std::string& item, MenuCommand command);
bool MenuCommandInstalled(const std::string& item);
// Forgets every command (tests).
void ClearMenuCommands();

// The check that rule Asked uses; the main window sets its CheckPassWord
// here when it loads.
void SetMenuPasswordCheck(std::function<bool()> check);
// Told after every install, so a loaded main window greys or frees the item.
void SetMenuInstallListener(std::function<void(const std::string& item)> listener);

// Runs the item as a click does: its password rule, then its command. False
// when the item has no command or the password was not accepted.
bool RunMenuCommand(const std::string& item);

// The administrator password check of the table, for commands that take a
// check of their own (asked again it accepts at once). False when no main
// window has set one.
bool MenuPasswordCheck();

}  // namespace velmora
