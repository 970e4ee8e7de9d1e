// Event handling the list and text boxes share. Each box hosts an inner
// window (its list or edit window) whose mouse and key events it raises as
// its own: positions in the form's scale unit, button masks, the key-down,
// character and key-up split, MouseEnter on the first move and MouseLeave.
// The helpers raise the box's signals (`Control` is the box class), so each
// box keeps its signals and one piece of code computes their arguments.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QString>
#include <QWheelEvent>

#include <cstdint>
#include <functional>
#include <optional>

#include "controls/control_services.h"
#include "controls/keyboard_hook.h"
#include "controls/unitext_common.h"

class QObject;
class QWidget;

namespace velmora::controls {

// A pixel position of `control` in the form's scale mode `scaleMode`.
QPointF ToFormUnits(const QWidget* control, int scaleMode, QPointF px);

// The arguments of a mouse event: buttons held (after a release, without the
// released one) and the position in the form's unit.
struct FormMouse {
    int button = 0;
    float x = 0;
    float y = 0;
};
FormMouse FormMouseOf(const QWidget* control, int scaleMode, const QMouseEvent* event);

// Whether the form takes a key itself: a dialog takes Enter for its default
// button and Esc for closing; other windows leave them to the control.
bool FormTakesKey(const QWidget* control, int vk);

// A key that the key handler sends on to the inner window: while it runs,
// the inner window raises its key-down only, and runs its own key-down
// handling only `withBase`.
struct SentKeyState {
    bool sending = false;
    bool withBase = false;
};
void SendKeyOn(SentKeyState& state, QObject* window, QKeyEvent* event, bool withBase,
               const std::function<bool()>& ownEvent);

// The virtual key of a key message.
int KeyMessageVk(const KeyMessage& m);

// Tab and the keys 33 to 40 in the key handler of a box (key-down and
// key-up): Tab stays in the box only with CaptureTab, where Shift+Tab and
// Ctrl+Tab move the form's focus (on the key-down) and a plain Tab goes on
// to the inner window without its own handling; 33 to 40 go on to the inner
// window with its own handling (`sendOn(withBase)`). The handler's answer,
// or nothing for the other keys.
std::optional<bool> TabOrMoveKey(QWidget* control, const KeyCaptureFlags& capture, const KeyMessage& m, int vk,
                                 const std::function<void(bool withBase)>& sendOn);

// Raises KeyDown, KeyUp or KeyPress of a key message; true when the handler
// zeroed the key.
template <class Control>
bool RaiseKeyEvent(Control& control, int message, int wParam, int shift) {
    int16_t value = static_cast<int16_t>(wParam & 0xFFFF);
    switch (message) {
    case WM_KEYDOWN: emit control.KeyDown(value, shift); break;
    case WM_KEYUP: emit control.KeyUp(value, shift); break;
    case WM_CHAR: emit control.KeyPress(value); break;
    default: return false;
    }
    return value == 0;
}

// A key press in the inner window as far as the boxes treat it alike.
struct InnerKeyPress {
    int vk = 0;
    int shift = 0;
    bool isTab = false, isEnter = false, isEsc = false;
    bool downZeroed = false;   // the handler zeroed KeyDown
    QString units;             // the characters the key types
};

// Raises the key-down of a key press in the inner window. A key sent on by
// the key handler ends here (taken when zeroed or sent without the window's
// own handling), and so do the keys the form takes (not taken): false then.
// Otherwise `key` holds the key and its characters, still to be raised.
template <class Control>
bool BeginInnerKeyPress(Control& control, const SentKeyState& sent, const KeyCaptureFlags& capture,
                        QKeyEvent* event, bool& handled, InnerKeyPress& key) {
    key.vk = VirtualKeyFromQt(event->key(), event->modifiers());
    key.shift = ShiftStateOf(event->modifiers());
    if (sent.sending) {
        // Sent on by the key handler: the key-down only, no character.
        if (RaiseKeyEvent(control, WM_KEYDOWN, key.vk, key.shift) || !sent.withBase) handled = true;
        return false;
    }
    key.isTab = key.vk == VK_TAB;
    key.isEnter = key.vk == VK_RETURN;
    key.isEsc = key.vk == VK_ESCAPE;
    // Keys the form takes never reach the inner window.
    if ((key.isTab && !capture.CaptureTab) || ((key.isEnter || key.isEsc) && FormTakesKey(&control, key.vk)))
        return false;
    key.downZeroed = RaiseKeyEvent(control, WM_KEYDOWN, key.vk, key.shift);
    key.units = CharacterText(event);
    return true;
}

// The before phase of the inner window's key and button presses (events
// on): `keyPress(event, handled)` handles a key press, and what it takes
// goes no further; a button press raises MouseDown.
template <class Control, class KeyPressHandler>
void RaiseInnerWindowBefore(Control& control, QEvent* event, bool& handled, bool& result, bool useEvents,
                            int scaleMode, KeyPressHandler keyPress) {
    if (!useEvents) return;
    if (event->type() == QEvent::KeyPress) {
        keyPress(static_cast<QKeyEvent*>(event), handled);
        if (handled) result = true;
    } else if (event->type() == QEvent::MouseButtonPress) {
        FormMouse m = FormMouseOf(&control, scaleMode, static_cast<QMouseEvent*>(event));
        emit control.MouseDown(m.button, GetShiftState(), m.x, m.y);
    }
}

// The after phase of the inner window's messages: double-click, key-up,
// mouse move (MouseEnter first while the mouse was not over the box), button
// release with Click while over the box, wheel and leaving.
template <class Control>
void RaiseInnerWindowAfter(Control& control, QEvent* event, bool& isMouseOver, bool useEvents, bool inDesignMode,
                           int scaleMode) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (useEvents) {
            int button = ButtonCode(static_cast<QMouseEvent*>(event)->button());
            emit control.DblClick(button);
        }
        break;
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->isAutoRepeat()) break;
        RaiseKeyEvent(control, WM_KEYUP, VirtualKeyFromQt(ke->key(), ke->modifiers()), ShiftStateOf(ke->modifiers()));
        break;
    }
    case QEvent::MouseMove: {
        if (!isMouseOver) {
            isMouseOver = true;
            if (useEvents && !inDesignMode) emit control.MouseEnter();
        }
        if (useEvents) {
            FormMouse m = FormMouseOf(&control, scaleMode, static_cast<QMouseEvent*>(event));
            emit control.MouseMove(m.button, GetShiftState(), m.x, m.y);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (useEvents) {
            auto* me = static_cast<QMouseEvent*>(event);
            FormMouse m = FormMouseOf(&control, scaleMode, me);
            emit control.MouseUp(m.button, GetShiftState(), m.x, m.y);
            if (isMouseOver) {
                int code = ButtonCode(me->button());
                emit control.Click(code);
            }
        }
        break;
    case QEvent::Wheel:
        if (useEvents && !inDesignMode) {
            emit control.MouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? 1 : 0, GetShiftState());
        }
        break;
    case QEvent::Leave:
        isMouseOver = false;
        if (useEvents && !inDesignMode) emit control.MouseLeave();
        break;
    default: break;
    }
}

}  // namespace velmora::controls
