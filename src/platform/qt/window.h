// The program's windows: each is a single instance, loaded when first
// touched and living until unloaded.
//
//   ErrMsgFrm& w = qtwin::Instance<ErrMsgFrm>();  // loads it: Form_Load runs, nothing is shown
//   qtwin::ShowModal(w);                            // returns once the window is gone
//   qtwin::Unload<ErrMsgFrm>();                     // Form_Unload runs, the window goes
//
// A window class derives from qtwin::Form<Self, QDialog or QMainWindow ...>
// and may have `void Form_Load()` and `void Form_Unload()`; both are found
// without registration. Touching a control or a timer goes through
// Instance<>(), so it loads the window as well.
//
// Unloading takes the window out of its slot, stops its timers and hides it
// (which ends every modal wait on it), then runs Form_Unload, then deletes
// it later. So
// inside Form_Unload the window reads its own controls through `this`; going
// through Instance<>() there loads a fresh window. After unloading, the next
// touch loads a fresh window with its designed look.
#pragma once

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <type_traits>

#include "platform/qt/window_timer.h"

namespace velmora::qtwin {

// Shows the window modally and returns once it has been hidden, unloaded or
// destroyed. The wait runs a local event loop: timers and serial events go
// on, and may show other windows or unload this one. Waits may nest, on
// other windows or on this one; each returns when its window goes.
void ShowModal(QWidget& window);
// Shows the window without waiting.
void Show(QWidget& window);

// Room a window manager's title bar takes beside the title, which it draws in
// the bold window font: the window's icon, its three buttons and margins.
inline constexpr int TitleBarAllowance = 120;
// The frame width a window needs to show its whole title in its title bar.
int TitleBarWidth(const QWidget& window);
// The window's frame (title bar and borders): the real one while the window
// is on the screen, otherwise a generous guess, so that windows placed side
// by side with it never overlap.
QMargins FrameMargins(const QWidget& window);
// The part of the primary screen that windows may take (without panels).
QRect AvailableScreen();

namespace detail {
template <class T>
QPointer<T>& slot() {
    static QPointer<T> instance;
    return instance;
}
}  // namespace detail

template <class T>
bool IsLoaded() {
    return !detail::slot<T>().isNull();
}

// The window, loaded on first touch: made, put in its slot, then its
// Form_Load runs (a touch from inside Form_Load finds the same window).
template <class T>
T& Instance() {
    auto& s = detail::slot<T>();
    if (!s) {
        T* w = new T();
        s = w;
        if constexpr (requires { w->Form_Load(); }) w->Form_Load();
        // Form_Load may unload the window again; hand out a fresh one then.
        if (!s) return Instance<T>();
    }
    return *s;
}

template <class T>
void Unload() {
    auto& s = detail::slot<T>();
    if (!s) return;
    T* w = s.data();
    s = nullptr;
    // An unloaded window's timers stop at once, not when it is deleted.
    for (Timer* t : w->template findChildren<Timer*>()) t->setEnabled(false);
    w->hide();
    if constexpr (requires { w->Form_Unload(); }) w->Form_Unload();
    w->deleteLater();
}

// Base of the program's windows. Closing the window from its title bar
// unloads it. Esc does nothing unless the window names a cancel button,
// which Esc then clicks.
template <class Derived, class Base = QDialog>
class Form : public Base {
public:
    using Base::Base;

    void setCancelButton(QAbstractButton* button) { cancelButton_ = button; }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (detail::slot<Derived>().data() == static_cast<Derived*>(this))
            Unload<Derived>();
        else
            this->hide();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            if (cancelButton_ && cancelButton_->isEnabled() && cancelButton_->isVisible()) cancelButton_->click();
            event->accept();
            return;
        }
        Base::keyPressEvent(event);
    }

private:
    QPointer<QAbstractButton> cancelButton_;
};

}  // namespace velmora::qtwin
