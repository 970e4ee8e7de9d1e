#include "platform/qt/window.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

namespace velmora::qtwin {

namespace {

// Ends one modal wait when its window is hidden.
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Hide && !window_->isVisible()) loop_->quit();
        return false;
    }

private:
    QWidget* window_;
    QEventLoop* loop_;
};

}  // namespace

void Show(QWidget& window) {
    // A window of its own (no parent) stays above the window it was opened
    // from: the window manager would otherwise let a click on the maximized
    // main window cover a modal dialog, leaving nothing that takes input.
    if (!window.isVisible() && !window.parentWidget() && !qobject_cast<QMainWindow*>(&window)) {
        QWidget* owner = QApplication::activeWindow();
        if (!owner || owner == &window) {
            owner = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &window && w->isVisible() && qobject_cast<QMainWindow*>(w)) owner = w;
        }
        if (owner && owner->windowHandle()) {
            window.winId();  // the native window, so it can name its owner
            if (QWindow* handle = window.windowHandle()) handle->setTransientParent(owner->windowHandle());
        }
    }
    window.show();
    window.raise();
    window.activateWindow();
}

int TitleBarWidth(const QWidget& window) {
    QFont bold = window.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + TitleBarAllowance;
}

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry(), inner = window.geometry();
    if (window.isVisible() && frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    return {4, 28, 4, 8};
}

QRect AvailableScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void ShowModal(QWidget& window) {
    QPointer<QWidget> guard(&window);
    if (!window.isVisible()) {
        window.setWindowModality(Qt::ApplicationModal);
        Show(window);
    }
    if (!guard || !guard->isVisible()) return;
    QEventLoop loop;
    HideWatcher watcher(&window, &loop);
    window.installEventFilter(&watcher);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
    if (guard) guard->removeEventFilter(&watcher);
}

}  // namespace velmora::qtwin
