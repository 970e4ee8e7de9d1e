// UniCommand: the program's push button. It paints itself (3-D edge, caption,
// focus rectangle), keeps its caption as UTF-16 text in which "&" marks the
// access key, and raises Click on a left-button release over it and on its
// access key (Alt + the key).
//
// A form places it as `auto* b = new UniCommand(form); b->InitProperties();`
// (or ReadProperties with its stored set), then sets Caption and geometry.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "controls/control_members.h"
#include "controls/control_services.h"

namespace velmora::controls {

class UniCommand : public QWidget, public AmbientMembers, public FontMembers<float>,
                   public MousePointerMembers {
    Q_OBJECT
public:
    // Shared members: Font and FontBold .. FontUnderline (FontMembers),
    // setAmbient and ambient (AmbientMembers), MouseIcon and MousePointer
    // (MousePointerMembers).
    using FontMembers<float>::setFont;

    explicit UniCommand(QWidget* parent = nullptr);
    ~UniCommand() override;

    // --- container -------------------------------------------------------------
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;
    // The form's ambient property `name` changed ("DisplayAsDefault" repaints).
    void AmbientChanged(const QString& name);
    // Whether the form shows the button as its default one.
    bool DisplayAsDefault() const { return displayAsDefault_; }
    void setDisplayAsDefault(bool value);

    // --- members -------------------------------------------------------------------
    int Alignment() const { return alignment_; }
    void setAlignment(int value);
    bool AutoRedraw() const { return autoRedraw_; }
    void setAutoRedraw(bool value);
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool value);
    int32_t BackColor() const { return backColor_; }
    void setBackColor(int32_t value);
    int BorderDown() const { return borderDown_; }
    void setBorderDown(int value);
    int BorderUp() const { return borderUp_; }
    void setBorderUp(int value);
    QString Caption() const { return caption_; }
    void setCaption(const QString& value);
    int CaptionLen() const { return static_cast<int>(caption_.size()); }
    void setCaptionLen(long long value);
    // The low byte of a character; throws std::out_of_range outside the caption.
    int CaptionAscB(int index) const;
    void setCaptionAscB(int index, int value);
    // The UTF-16 code of a character (negative from 0x8000), 0 outside.
    int16_t CaptionAscW(int index) const;
    void setCaptionAscW(int index, int value);
    int ClickDepth() const { return clickDepth_; }
    void setClickDepth(int value);
    int32_t FillColor() const { return fillColor_; }
    void setFillColor(int32_t value);
    int32_t ForeColor() const { return foreColor_; }
    void setForeColor(int32_t value);
    bool ShowFocus() const { return showFocus_; }
    void setShowFocus(bool value);
    bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool value);
    QByteArray GetCaptionB() const { return Utf16LeBytes(caption_); }
    void SetCaptionB(const QByteArray& bytes);
    void m_Font_FontChanged(const QString& propertyName);

    // The state behind the members.
    QChar AccessKey() const { return accessKey_; }
    int CurrentBorder() const { return currentBorder_; }
    bool Pressed() const { return currentBorder_ == borderDown_; }
    QPoint ClickOffset() const { return QPoint(clickOffsetX_, clickOffsetY_); }
    QRect CaptionRect() const { return captionRect_; }
    int CaptionFormat() const { return captionFormat_; }
    bool HasFocus() const { return hasFocus_; }
    bool IsNtSystem() const { return isNtSystem_; }

signals:
    void Click();
    void Change();
    void DblClick();
    void KeyDown(int16_t& KeyCode, int Shift);
    void KeyPress(int16_t& KeyAscii);
    void KeyUp(int16_t& KeyCode, int Shift);
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void fontMemberChanged(const QString&) override { fontChanged(); }
    void UpdateAccessKey();
    void LayoutCaption();
    void repaintButton();
    void setOffsets();
    void fontChanged();
    void setBorder(int border);
    void captionChanged();

    bool displayAsDefault_ = false;

    int alignment_ = 2;
    bool autoRedraw_ = false;
    bool autoSize_ = false;
    int32_t backColor_ = SystemColor(COLOR_BTNFACE);
    int borderDown_ = 10;
    int borderUp_ = 5;
    QString caption_;
    int clickDepth_ = 3;
    int32_t fillColor_ = SystemColor(COLOR_WINDOWTEXT);
    int32_t foreColor_ = SystemColor(COLOR_BTNTEXT);
    QFont qfont_;
    bool showFocus_ = false;
    bool wordWrap_ = false;

    int currentBorder_ = 5;
    int clickOffsetX_ = 1, clickOffsetY_ = 1;
    QRect frameRect_, focusRect_, clientRect_, captionRect_;
    int captionFormat_ = 1;
    int containerScaleMode_ = 1;
    bool hasFocus_ = false;
    bool isNtSystem_ = true;
    bool layoutBusy_ = false;
    bool paintBusy_ = false;
    QChar accessKey_;
    int shortcutId_ = 0;
};

}  // namespace velmora::controls
