// Rostrel: checks a badge look-up in the remote employee data base.
#include <QApplication>

#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "tools/rostrel/rostrel_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::host::KeepPointDecimals();
    QApplication::setApplicationName(QStringLiteral("Rostrel"));
    velmora::host::QtHost qtHost;
    velmora::host::install(&qtHost);
    int rc = 0;
    {
        velmora::rostrel::Form1 window;
        window.show();
        rc = app.exec();
    }
    velmora::host::install(nullptr);
    return rc;
}
