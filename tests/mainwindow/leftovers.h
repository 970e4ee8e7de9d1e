// What a main-window test leaves behind goes when the case ends: every window
// of this subsystem unloaded, the command table emptied, the main window's
// hooks and the table's check and listener reset. So the whole test binary
// runs in one process as each case runs alone.
#pragma once

#include <QCoreApplication>

#include "core/menu_commands.h"
#include "mainwindow/configform.h"
#include "mainwindow/dialogform.h"
#include "mainwindow/dirform.h"
#include "mainwindow/dispform.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"

namespace velmora::vtest {

inline void UnloadMainWindowLeftovers() {
    if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
    qtwin::Unload<TitleTarnic>();
    qtwin::Unload<TitleOmbrella>();
    qtwin::Unload<TitleForm>();
    qtwin::Unload<TitleOther>();
    qtwin::Unload<ErrMsgFrm>();
    qtwin::Unload<DispForm>();
    qtwin::Unload<HelpForm>();
    qtwin::Unload<Configform>();
    qtwin::Unload<DirForm>();
    qtwin::Unload<DialogForm>();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ClearMenuCommands();
    SetMenuPasswordCheck(nullptr);
    SetMenuInstallListener(nullptr);
    MainWindowHooks() = NameFormHooks{};
    NameForm::ResetProgramEnded();
}

}  // namespace velmora::vtest
