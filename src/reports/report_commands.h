// The Reports-menu commands of the main window: the password, the names
// file, the prompts, the builder and the viewer, in that order.
#pragma once

#include <functional>
#include <string>

namespace velmora {

using PasswordCheck = std::function<bool()>;

// Installs every Reports-menu command of this subsystem.
void InstallReportCommands();
// Installs one menu item's command that takes the password check.
void InstallReportItem(const std::string& item, const std::function<void(const PasswordCheck&)>& command);

// NameForm.mnuDaily_Click: day and work groups, the daily log report.
void DailyLogCommand(const PasswordCheck& checkPassWord);
// NameForm.mnuViewLog_Click: the whole test log.
void ViewLogCommand(const PasswordCheck& checkPassWord);
// NameForm.mnuErrorLog_Click: OPERATION.TXT.
void OperationMessagesCommand(const PasswordCheck& checkPassWord);

// The log view's file: LOG.TXT itself, or FormattedLog.TXT rewritten with
// the display form of every line when a strap column is switched off. False
// (with the message shown) when the display copy cannot be written.
bool PrepareLogViewFile(std::string& shownPath);

}  // namespace velmora
