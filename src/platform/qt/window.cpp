#include "platform/qt/window.h"

#include <QEvent>
#include <QEventLoop>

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
    window.show();
    window.raise();
    window.activateWindow();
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
