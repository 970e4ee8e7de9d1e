/*
 * Offers a control's key events to its handler before the widget deals with them. Once a handler
 * is installed, Qt's shortcut question is answered from the capture flags or by the handler, and
 * key presses and releases are translated into key-down, character and key-up messages. A taken
 * message accepts the Qt event and ends its handling. A separate static step moves the focus from
 * a control along the focus chain of its window.
 */
#include "controls/keyboard_hook.h"

#include <QKeyEvent>
#include <QWidget>

#include "controls/control_services.h"

namespace velmora::controls {

void KeyboardHook::InitKeyboardHook(QWidget* owner, const KeyCaptureFlags* flags, Translator translator) {
    owner_ = owner;
    flags_ = flags;
    translator_ = std::move(translator);
}

void KeyboardHook::ClearKeyboardHook() {
    owner_ = nullptr;
    flags_ = nullptr;
    translator_ = nullptr;
}

bool KeyboardHook::FlagsKeep(const KeyCaptureFlags& flags, int vk, int shift) {
    if (shift & 4) return false;   // with Alt it is a system key, never taken
    switch (vk) {
    case VK_TAB: return flags.CaptureTab;
    case VK_RETURN: return flags.CaptureEnter;
    case VK_ESCAPE: return flags.CaptureEsc;
    default: return vk >= VK_PRIOR && vk <= VK_DOWN;
    }
}

bool KeyboardHook::Filter(QEvent* event) {
    if (!translator_) return false;
    const auto type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    const int vk = VirtualKeyFromQt(ke->key(), ke->modifiers());
    const int shift = ShiftStateOf(ke->modifiers());
    const bool sys = (shift & 4) != 0;

    if (type == QEvent::ShortcutOverride) {
        KeyMessage probe{sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, shift, ke, true};
        // The handler is asked only when the flags do not already keep the key. The flags play no
        // part in the key press itself, where the handler alone decides.
        bool keep = (flags_ && FlagsKeep(*flags_, vk, shift)) || translator_(probe);
        if (keep) {
            // Accepting the override keeps the key from shortcuts; the key
            // press that follows comes to us.
            ke->accept();
            return true;
        }
        return false;
    }

    if (type == QEvent::KeyRelease) {
        if (ke->isAutoRepeat()) return false;
        KeyMessage up{sys ? WM_SYSKEYUP : WM_KEYUP, vk, shift, ke, false};
        if (translator_(up)) {
            ke->accept();
            return true;
        }
        return false;
    }

    KeyMessage down{sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, shift, ke, false};
    if (translator_(down)) {
        ke->accept();
        return true;
    }
    const QString text = ke->text();
    // The first unit taken ends the loop, so later units of the same text are not offered. A
    // surrogate pair arrives as two messages.
    for (QChar c : text) {
        KeyMessage ch{sys ? WM_SYSCHAR : WM_CHAR, c.unicode(), shift, ke, false};
        if (translator_(ch)) {
            ke->accept();
            return true;
        }
    }
    return false;
}

void KeyboardHook::PassTabToForm(QWidget* control, bool shift) {
    if (!control) return;
    QWidget* w = control;
    // Walk the focus chain past the control and its children.
    for (int guard = 0; guard < 10000; ++guard) {
        w = shift ? w->previousInFocusChain() : w->nextInFocusChain();
        // The focus chain is a ring, so coming back to `control` means no other widget qualified;
        // the focus then stays where it is.
        if (!w || w == control) return;
        if (control->isAncestorOf(w)) continue;
        if (w->window() != control->window()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(shift ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}

}  // namespace velmora::controls
