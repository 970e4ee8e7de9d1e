/*
 * Runs the two merge commands behind a password check passed in by the caller; a refused check
 * ends the command before anything opens or runs. The menu entries pass MenuPasswordCheck.
 */
#include "maintenance/setup_merges.h"

#include "core/menu_commands.h"
#include "core/names.h"
#include "maintenance/merge_forms.h"
#include "platform/host.h"
#include "platform/qt/hourglass.h"

namespace velmora {

void GetNamesCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    {
        // The inner block ends the hourglass object's life before the names file is read.
        qtwin::Hourglass busy;
        ShowNamesMerge();
    }
    ReadNamesFile();
}

void RunLogSortCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    if (host::Ask(RunLogSortQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    RunLogSort();
}

void InstallMergeCommands() {
    InstallMenuCommand("mnuGetNames", [] { GetNamesCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuRunLogSort", [] { RunLogSortCommand(MenuPasswordCheck); });
    InstallMenuCommand("mnuRunLogSort2", [] { RunLogSortCommand(MenuPasswordCheck); });
}

}  // namespace velmora
