#include "support/qt_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <clocale>

namespace velmora::vtest {

QApplication& QtApp() {
    // Made once and never destroyed, so no widget outlives it at exit.
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "velmora-test";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");  // as the programs do (KeepPointDecimals)
        return made;
    }();
    return *app;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace velmora::vtest
