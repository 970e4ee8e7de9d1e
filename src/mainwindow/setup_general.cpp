#include "mainwindow/setup_general.h"

#include <QAction>

#include "core/menu_commands.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/configform.h"
#include "mainwindow/dirform.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "mainwindow/screensaver.h"

namespace velmora {

void GeneralConfigurationCommand(NameForm& form) {
    if (!form.CheckPassWord()) return;
    SharedState& g = G();
    const std::string password = g.EnteredPassword;
    qtwin::ShowModal(qtwin::Instance<Configform>());
    WriteSettingsFile();
    LoadSettings();
    g.EnteredPassword = password;
    g.Simulation = 0;
    ReadNamesFile();
    form.SetUpMainScreen();
    if (g.BarCodeFlag >= 2 && g.BarCodeFlag <= 5) form.OpenProxComPort();
}

void DirectoriesCommand(NameForm& form) {
    if (!form.CheckPassWord()) return;
    qtwin::ShowModal(qtwin::Instance<DirForm>());
}

void SimpleHelpCommand() { qtwin::Show(qtwin::Instance<HelpForm>()); }

void InstallMainWindowCommands() {
    auto on = [](const char* item, void (NameForm::*handler)()) {
        InstallMenuCommand(item, [handler] { (qtwin::Instance<NameForm>().*handler)(); });
    };
    on("mnuMinimizw", &NameForm::mnuMinimizw_Click);
    on("mnuExit", &NameForm::mnuExit_Click);
    on("mnuAbout", &NameForm::mnuAbout_Click);
    on("mnuSimpleHelp", &NameForm::mnuSimpleHelp_Click);
    on("mnuUserManual", &NameForm::mnuUserManual_Click);
    on("mnuCheckUpdates", &NameForm::mnuCheckUpdates_Click);
    on("mnuNewProducts", &NameForm::mnuNewProducts_Click);
    on("mnuUsePassWord", &NameForm::mnuUsePassWord_Click);
    on("mnuChangePassWord", &NameForm::mnuChangePassWord_Click);
    on("mnuChangeEmployeePassword", &NameForm::mnuChangeEmployeePassword_Click);
    on("mnuCertExp", &NameForm::mnuCertExp_Click);
    on("mnuSelConfig", &NameForm::mnuSelConfig_Click);
    InstallMenuCommand("mnuConfig", [] { GeneralConfigurationCommand(qtwin::Instance<NameForm>()); });
    InstallMenuCommand("mnuDirectories", [] { DirectoriesCommand(qtwin::Instance<NameForm>()); });
}

void ConnectSetupGeneral(NameForm& form) {
    MainWindowHooks().ShowHelpForm = [] { SimpleHelpCommand(); };

    ConfigOkEffects& fx = Configform::MainWindowEffects();
    fx.meterPortOpen = [] { return qtwin::IsLoaded<NameForm>() && qtwin::Instance<NameForm>().Comm1.portOpen(); };
    fx.setMeterDtr = [](bool on) {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().Comm1.setDTREnable(on);
    };
    fx.screenSaverOff = [] {
        unsigned long long id = qtwin::IsLoaded<NameForm>() ? qtwin::Instance<NameForm>().winId() : 0;
        SetScreenSaverActive(false, id);
    };
    fx.applyColors = [] {
        if (!qtwin::IsLoaded<NameForm>()) return;
        NameForm& n = qtwin::Instance<NameForm>();
        n.SetTextBoxColors();
        n.update();
    };
}

}  // namespace velmora
