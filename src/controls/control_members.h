// Members the controls share, each kept once: the hosting form's ambient
// values (all controls), the font members (all controls; the size is a float
// on the label and the button, a double on the boxes), and the members and
// window handling that the list box and the text box have alike.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVariant>

#include <cstdint>

#include "controls/control_events.h"
#include "controls/control_services.h"
#include "controls/hook_table.h"
#include "controls/keyboard_hook.h"

class QEvent;
class QWidget;

namespace velmora::controls {

// What the form that holds a control tells it; set before the properties.
class AmbientMembers {
public:
    void setAmbient(const AmbientProperties& ambient) { ambient_ = ambient; }
    const AmbientProperties& ambient() const { return ambient_; }

protected:
    AmbientProperties ambient_;
};

// The mouse pointer of the label and the button: the cursor is set from
// the value and the icon at every change (0 too).
class MousePointerMembers {
public:
    const QPixmap& MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const QPixmap& icon);
    int MousePointer() const { return mousePointer_; }
    void setMousePointer(int value);

protected:
    explicit MousePointerMembers(QWidget* control) : pointerControl_(control) {}
    // "MouseIcon" and "MousePointer" of a stored set (`iconMissing` and
    // `pointerMissing` where the set lacks them), and into one.
    void readMousePointer(const PropertyBag& bag, const QVariant& iconMissing, int pointerMissing);
    void writeMousePointer(PropertyBag& bag) const;

    QPixmap mouseIcon_;
    int mousePointer_ = 0;

private:
    void applyPointer();
    QWidget* pointerControl_;
};

// The font members. Each change calls fontMemberChanged with the name of
// the font property changed ("Bold", "Italic", "Name", "Size",
// "Strikethrough", "Underline"; empty for the whole font).
template <class SizeType>
class FontMembers {
public:
    const FontSpec& Font() const { return font_; }
    void setFont(const FontSpec& font) {
        font_ = font;
        font_.size = FontSizeStored(font.size);
        fontMemberChanged(QString());
    }
    bool FontBold() const { return font_.bold; }
    void setFontBold(bool value) {
        font_.bold = value;
        fontMemberChanged(QStringLiteral("Bold"));
    }
    bool FontItalic() const { return font_.italic; }
    void setFontItalic(bool value) {
        font_.italic = value;
        fontMemberChanged(QStringLiteral("Italic"));
    }
    QString FontName() const { return font_.name; }
    void setFontName(const QString& value) {
        font_.name = value;
        fontMemberChanged(QStringLiteral("Name"));
    }
    SizeType FontSize() const { return static_cast<SizeType>(font_.size); }
    void setFontSize(SizeType value) {
        font_.size = FontSizeStored(value);
        fontMemberChanged(QStringLiteral("Size"));
    }
    bool FontStrikethru() const { return font_.strikethrough; }
    void setFontStrikethru(bool value) {
        font_.strikethrough = value;
        fontMemberChanged(QStringLiteral("Strikethrough"));
    }
    bool FontUnderline() const { return font_.underline; }
    void setFontUnderline(bool value) {
        font_.underline = value;
        fontMemberChanged(QStringLiteral("Underline"));
    }

protected:
    virtual ~FontMembers() = default;
    virtual void fontMemberChanged(const QString& propertyName) = 0;

    FontSpec font_;
};

// The list box and the text box: a control window with a flat border that
// hosts one inner window. Members and handling the two have alike.
class BoxControlMembers : public AmbientMembers {
public:
    // The form's ambient property `name` changed.
    void AmbientChanged(const QString& name);

    int32_t BackColor() const { return backColor_; }
    void setBackColor(int32_t value);
    bool CaptureEnter() const { return capture_.CaptureEnter; }
    void setCaptureEnter(bool value) { capture_.CaptureEnter = value; }
    bool CaptureEsc() const { return capture_.CaptureEsc; }
    void setCaptureEsc(bool value) { capture_.CaptureEsc = value; }
    bool CaptureTab() const { return capture_.CaptureTab; }
    void setCaptureTab(bool value) { capture_.CaptureTab = value; }
    int32_t ForeColor() const { return foreColor_; }
    void setForeColor(int32_t value);
    const QPixmap& MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const QPixmap& icon);
    bool MouseOver() const { return isMouseOver_; }
    int MousePointer() const { return mousePointer_; }
    // False (nothing changed) for a value outside 16 bits.
    bool setMousePointer(int value);
    bool UseEvents() const { return useEvents_; }
    void setUseEvents(bool value) { useEvents_ = value; }

    // The state behind the members.
    int32_t BackRgb() const { return static_cast<int32_t>(backRgb_); }
    int32_t ForeRgb() const { return static_cast<int32_t>(foreRgb_); }
    int ContainerScaleMode() const { return containerScaleMode_; }
    QRect ClientRect() const { return clientRect_; }

protected:
    BoxControlMembers(QWidget* box, const QString& className, KeyCaptureFlags capture);
    virtual ~BoxControlMembers() = default;

    // Gives the inner window the colours backRgb_ and foreRgb_.
    virtual void applyColors() = 0;
    void resolveColors();
    // Loading the properties: design mode and the scale mode from the
    // ambient values.
    void takeAmbient();
    void applyCursor();
    // Loading the properties: the keyboard hook (user mode only) with the
    // box's key handler, and the control window's own subclassing, which
    // draws the flat border after each paint.
    void startBoxHooks(KeyboardHook::Translator translator);
    // The end of an inner window already out of the box's hands: the focus
    // it held goes back to the control window.
    void deleteInnerWindow(QWidget* inner);
    // The key handler's first step with a key message (not a probe): the
    // focus goes to the inner window when the control itself holds it.
    // False for messages other than key-down, key-up and character.
    bool takeKeyMessage(const KeyMessage& m, QWidget* inner);

    QWidget* box_;
    int appearance_ = 0;
    int32_t backColor_ = SystemColor(COLOR_WINDOW);
    int borderStyle_ = 2;
    KeyCaptureFlags capture_;
    int32_t foreColor_ = SystemColor(COLOR_WINDOWTEXT);
    bool useEvents_ = true;
    QPixmap mouseIcon_;
    int mousePointer_ = 0;
    uint32_t backRgb_ = 0, foreRgb_ = 0;
    QRect clientRect_{0, 0, 0, 0};   // right and bottom as width and height
    bool isMouseOver_ = false;
    bool designFocus_ = false;
    bool inDesignMode_ = false;
    int containerScaleMode_ = kScaleTwips;

    HookTable hooks_;
    KeyboardHook keyboardHook_;
    bool ownSubclassed_ = false;
    SentKeyState sentKey_;

private:
    void controlWindowProc(bool before, QEvent* event);
};

}  // namespace velmora::controls
