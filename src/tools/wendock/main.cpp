// Wendock: a serial-port tester of one window.
#include <QApplication>

#include "core/appdir.h"
#include "core/state.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "tools/wendock/wendock_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::host::KeepPointDecimals();
    QApplication::setApplicationName(QStringLiteral("Wendock"));

    velmora::host::QtHost qtHost;
    velmora::host::install(&qtHost);
    // COM ports are looked up beside the program (or in $VELMORA_HOME).
    velmora::G().AppDirectory = velmora::ProgramDirectoryFromEnvironment();

    int rc = 0;
    {
        velmora::wendock::Wendock window;
        window.Form_Load();
        window.show();
        rc = app.exec();
    }
    velmora::host::install(nullptr);
    return rc;
}
