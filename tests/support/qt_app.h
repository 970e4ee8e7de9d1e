// The one Qt application object of a test executable (widgets need it; run
// with QT_QPA_PLATFORM=offscreen). Safe to call from every test.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace velmora::vtest {

inline QApplication& EnsureQtApp() {
    static int argc = 1;
    static char name[] = "velmora-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs pending events for a moment, deferred deletes among them (a test
// pumps outside any event loop, where Qt would keep them back).
inline void PumpQt() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

// Runs events until `done` holds or `limitMs` has passed; the result of `done`.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= limitMs) return done();
        PumpQt();
    }
    return true;
}

}  // namespace velmora::vtest
