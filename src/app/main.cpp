// Velmora: the program starts by loading its main window.
#include <QApplication>

#include "app/program_commands.h"
#include "identification/passform.h"
#include "identification/identify.h"
#include "identification/password.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "platform/qt/window.h"
#include "testing/rs232form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::host::KeepPointDecimals();
    velmora::host::SurviveBrokenPipes();
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);  // the main window's unload ends the run

    velmora::host::QtHost qtHost;
    velmora::host::install(&qtHost);
    velmora::InstallMessageWindow(qtHost);
    velmora::SetPassFormShower(velmora::ShowPassFormWindow);
    velmora::SetTestStarter(velmora::StartTestSession);
    velmora::InstallProgramCommands();

    velmora::qtwin::Instance<velmora::NameForm>();  // the whole start-up
    if (velmora::NameForm::ProgramEnded()) return 0;
    // From here the main window's unload ends the application loop.
    velmora::NameForm::SetProgramEndAction([] { QCoreApplication::exit(0); });
    int rc = app.exec();
    velmora::host::install(nullptr);
    return rc;
}
