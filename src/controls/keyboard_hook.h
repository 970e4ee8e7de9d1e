// The key capture of the list and text boxes. The control's key handler sees
// every key of its widget first, before Qt's Tab focus step and before a
// dialog's default and cancel buttons or a shortcut can take it: the widget's
// event() calls KeyboardHook::Filter first thing.
//
// A Qt key press carries both the key and its text; the handler is offered
// the key-down (WM_KEYDOWN, or WM_SYSKEYDOWN with Alt held) and, when that
// was not taken, each UTF-16 unit of the text as WM_CHAR (WM_SYSCHAR). A key
// release is offered as WM_KEYUP (WM_SYSKEYUP); releases of auto-repeat are
// not offered. What the handler takes is accepted and goes no further.
#pragma once

#include <functional>

class QEvent;
class QKeyEvent;
class QWidget;

namespace velmora::controls {

// The three capture properties of a control.
struct KeyCaptureFlags {
    bool CaptureTab = false;
    bool CaptureEnter = false;
    bool CaptureEsc = false;
};

struct KeyMessage {
    int message = 0;      // WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYS...
    int wParam = 0;       // the virtual key, or the UTF-16 unit of WM_CHAR
    int shift = 0;        // Shift 1 + Ctrl 2 + Alt 4 at the event
    QKeyEvent* event = nullptr;
    // True while Qt only asks whether the key may go to a shortcut or to the
    // dialog (ShortcutOverride): answer without acting.
    bool probe = false;
};

class KeyboardHook {
public:
    // The control's key handler: true when it took the message.
    using Translator = std::function<bool(const KeyMessage&)>;

    // Installs the hook for `owner` (user mode only; a designer keeps its own
    // key handling). `flags` is read at each key and must outlive the hook.
    void InitKeyboardHook(QWidget* owner, const KeyCaptureFlags* flags, Translator translator);
    void ClearKeyboardHook();
    bool Installed() const { return static_cast<bool>(translator_); }

    // First thing in the owner's event(); true when the event was taken.
    bool Filter(QEvent* event);

    // Whether the capture flags keep a key-down in the control whatever the
    // handler does with it: Tab, Enter and Esc by their flags, 33 to 40 always.
    static bool FlagsKeep(const KeyCaptureFlags& flags, int vk, int shift);

    // The form's own Tab step for a control: to the previous control when
    // `shift`, else to the next one.
    static void PassTabToForm(QWidget* control, bool shift);

private:
    QWidget* owner_ = nullptr;
    const KeyCaptureFlags* flags_ = nullptr;
    Translator translator_;
};

}  // namespace velmora::controls
