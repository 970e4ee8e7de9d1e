/*
 * Pushes Qt's wait cursor only when a QApplication exists, with set_ remembering the push so that
 * Release undoes it just once.
 */
#include "platform/qt/hourglass.h"

#include <QApplication>

namespace velmora::qtwin {

Hourglass::Hourglass() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        set_ = true;
    }
}

Hourglass::~Hourglass() { Release(); }

void Hourglass::Release() {
    if (set_ && QCoreApplication::instance()) QApplication::restoreOverrideCursor();
    set_ = false;
}

}  // namespace velmora::qtwin
