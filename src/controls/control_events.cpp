/*
 * Turns widget events into the arguments and decisions that the boxes share: positions in form
 * units, button masks, and whether a key belongs to the form, the box or its inner window.
 * TabOrMoveKey only decides and leaves delivery to its sendOn callback. SendKeyOn delivers a key
 * through the window's hooks, and its SentKeyState tells the code reached that way that the key
 * was sent on.
 */
#include "controls/control_events.h"

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include "controls/hook_table.h"

namespace velmora::controls {

QPointF ToFormUnits(const QWidget* control, int scaleMode, QPointF px) {
    const double dpiX = LogicalDpiX(control), dpiY = LogicalDpiY(control);
    return {ConvertScale(px.x(), kScalePixels, scaleMode, true, dpiX),
            ConvertScale(px.y(), kScalePixels, scaleMode, false, dpiY)};
}

FormMouse FormMouseOf(const QWidget* control, int scaleMode, const QMouseEvent* event) {
    const QPointF p = ToFormUnits(control, scaleMode, event->position());
    return {ButtonMask(event->buttons()), static_cast<float>(p.x()), static_cast<float>(p.y())};
}

bool FormTakesKey(const QWidget* control, int vk) {
    auto* dialog = qobject_cast<QDialog*>(control->window());
    if (!dialog) return false;
    if (vk == VK_ESCAPE) return true;
    if (vk == VK_RETURN) {
        const auto buttons = dialog->findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            if (b->isDefault() && b->isVisible() && b->isEnabled()) return true;
    }
    return false;
}

void SendKeyOn(SentKeyState& state, QObject* window, QKeyEvent* event, bool withBase,
               const std::function<bool()>& ownEvent) {
    // The previous state is put back rather than cleared, so a send nested in another leaves the
    // outer one's flags intact.
    const SentKeyState old = state;
    state.sending = true;
    state.withBase = withBase;
    DeliverHooked(window, event, [&] { return withBase ? ownEvent() : true; });
    state = old;
}

int KeyMessageVk(const KeyMessage& m) {
    return m.event ? VirtualKeyFromQt(m.event->key(), m.event->modifiers()) : m.wParam;
}

std::optional<bool> TabOrMoveKey(QWidget* control, const KeyCaptureFlags& capture, const KeyMessage& m, int vk,
                                 const std::function<void(bool withBase)>& sendOn) {
    if (vk == VK_TAB) {
        if (!capture.CaptureTab) return false;
        // Bit 1 is Shift and bit 2 is Ctrl. The key-up is answered true as well but moves nothing,
        // so releasing Tab does not move the focus again.
        if (m.shift & 3) {
            if (m.message == WM_KEYDOWN) KeyboardHook::PassTabToForm(control, (m.shift & 1) != 0);
            return true;
        }
        sendOn(false);
        return true;
    }
    if (vk >= VK_PRIOR && vk <= VK_DOWN) {
        sendOn(true);
        return true;
    }
    return std::nullopt;
}

}  // namespace velmora::controls
