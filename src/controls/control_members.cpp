/*
 * Carries the pointer, colour, hook and inner-window handling that several controls share. Setters
 * store a value first and then push it to the widget; colours are kept both as given and as
 * resolved RGB, and the derived box's applyColors hands them to the inner window. takeAmbient has
 * to run before startBoxHooks, because the design-mode flag it sets decides whether the keyboard
 * hook is installed.
 */
#include "controls/control_members.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "controls/control_paint.h"

namespace velmora::controls {

void MousePointerMembers::applyPointer() {
    pointerControl_->setCursor(CursorForMousePointer(mousePointer_, mouseIcon_));
}

void MousePointerMembers::setMouseIcon(const QPixmap& icon) {
    mouseIcon_ = icon;
    applyPointer();
}

void MousePointerMembers::setMousePointer(int value) {
    // The value is cut to 16 bits, so 65537 is kept as 1; the box version refuses such a value
    // instead.
    mousePointer_ = static_cast<int16_t>(value);
    applyPointer();
}

void MousePointerMembers::readMousePointer(const PropertyBag& bag, const QVariant& iconMissing, int pointerMissing) {
    const QVariant icon = bag.ReadProperty("MouseIcon", iconMissing);
    mouseIcon_ = icon.canConvert<QPixmap>() ? icon.value<QPixmap>() : QPixmap();
    mousePointer_ = static_cast<int16_t>(bag.ReadProperty("MousePointer", pointerMissing).toInt());
    applyPointer();
}

void MousePointerMembers::writeMousePointer(PropertyBag& bag) const {
    bag.WriteProperty("MouseIcon", QVariant::fromValue(mouseIcon_));
    bag.WriteProperty("MousePointer", QVariant::fromValue(static_cast<int16_t>(mousePointer_)));
}

BoxControlMembers::BoxControlMembers(QWidget* box, const QString& className, KeyCaptureFlags capture)
    : box_(box), capture_(capture), hooks_(className) {
    // This fills the RGB fields alone: applyColors is pure virtual and cannot be called while the
    // base is being constructed.
    resolveColors();
}

void BoxControlMembers::AmbientChanged(const QString& name) {
    if (name == QLatin1String("ScaleUnits")) containerScaleMode_ = ScaleModeFromUnits(ambient_.ScaleUnits);
}

void BoxControlMembers::takeAmbient() {
    inDesignMode_ = !ambient_.UserMode;
    containerScaleMode_ = ScaleModeFromUnits(ambient_.ScaleUnits);
}

void BoxControlMembers::resolveColors() {
    backRgb_ = ResolveColor(backColor_);
    foreRgb_ = ResolveColor(foreColor_);
}

void BoxControlMembers::setBackColor(int32_t value) {
    backColor_ = value;
    backRgb_ = ResolveColor(value);
    box_->update();
    applyColors();
}

void BoxControlMembers::setForeColor(int32_t value) {
    foreColor_ = value;
    foreRgb_ = ResolveColor(value);
    applyColors();
}

void BoxControlMembers::applyCursor() {
    // For 0 the box gives up its own cursor and shows its parent's, whereas the label and the
    // button set an arrow.
    if (mousePointer_ == 0) box_->unsetCursor();
    else box_->setCursor(CursorForMousePointer(mousePointer_, mouseIcon_));
}

void BoxControlMembers::setMouseIcon(const QPixmap& icon) {
    mouseIcon_ = icon;
    applyCursor();
}

bool BoxControlMembers::setMousePointer(int value) {
    if (value < -32768 || value > 32767) return false;
    mousePointer_ = value;
    applyCursor();
    return true;
}

void BoxControlMembers::startBoxHooks(KeyboardHook::Translator translator) {
    if (!inDesignMode_) keyboardHook_.InitKeyboardHook(box_, &capture_, std::move(translator));
    // The flag is kept only on success, so a later call retries a failed subclassing but does not
    // repeat a successful one.
    if (!ownSubclassed_) {
        ownSubclassed_ = hooks_.ssc_Subclass(box_, [this](bool before, bool&, bool&, QObject*, QEvent* e) {
            controlWindowProc(before, e);
        });
        if (ownSubclassed_) hooks_.AddSubclassMessages(box_, MSG_AFTER, {QEvent::Paint});
    }
}

void BoxControlMembers::deleteInnerWindow(QWidget* inner) {
    // The proxy goes first so that the final setFocus reaches the box itself. The focus is noted
    // before hide(), because Qt takes the focus from a widget that is hidden.
    box_->setFocusProxy(nullptr);
    const bool hadFocus = inner->hasFocus();
    inner->hide();
    delete inner;
    if (hadFocus) box_->setFocus(Qt::OtherFocusReason);
}

bool BoxControlMembers::takeKeyMessage(const KeyMessage& m, QWidget* inner) {
    if (QApplication::focusWidget() == box_) inner->setFocus(Qt::OtherFocusReason);
    return m.message >= WM_KEYDOWN && m.message <= WM_CHAR;
}

void BoxControlMembers::controlWindowProc(bool before, QEvent* event) {
    // Drawing after the box's own paint keeps the border on top. Style 1 gives a one-pixel edge,
    // other non-zero styles a two-pixel one.
    if (!before && event->type() == QEvent::Paint && borderStyle_ != 0 && appearance_ == 0) {
        QPainter p(box_);
        DrawEdge(p, QRect(0, 0, clientRect_.width(), clientRect_.height()),
                 borderStyle_ == 1 ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    }
}

}  // namespace velmora::controls
