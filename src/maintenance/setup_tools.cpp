#include "maintenance/setup_tools.h"

#include <QAction>
#include <QApplication>

#include "maintenance/limits_form.h"
#include "maintenance/log_repair.h"
#include "mainwindow/menu_commands.h"
#include "platform/host.h"

namespace velmora {

void ChangeAllLimitsCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    LimitsForm& w = qtwin::Instance<LimitsForm>();
    qtwin::Show(w);
    w.raise();
    w.activateWindow();
}

void RepairLogCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    if (host::Ask(RepairLogQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RepairLogFile();
    QApplication::restoreOverrideCursor();
}

void InstallSetupToolsCommands() {
    InstallMenuCommand("mnuChangeAllLimits", [] { ChangeAllLimitsCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuFixLog", [] { RepairLogCommand(MenuPasswordCheck); });
}

}  // namespace velmora
