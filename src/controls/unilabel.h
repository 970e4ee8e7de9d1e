// UniLabel: the program's label. It draws one UTF-16 caption itself, with
// alignment, word wrap, automatic sizing, padding, an access key and an
// opaque or see-through background, and raises mouse events including
// entering and leaving. Its own window's messages reach it through the
// subclassing service (LabelWindowProc); it also follows the window that
// contains it while it is shown (ParentWindowProc). A see-through label needs
// no drawing on that window: Qt paints a child after its parent, so the
// caption drawn by the label itself lies on the parent's pixels.
//
// A form places a label as `auto* l = new UniLabel(form); l->InitProperties();`
// (or ReadProperties with its stored set), then sets Caption, colours, font.
// The label paints and raises events only once its properties are loaded.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "controls/control_members.h"
#include "controls/control_services.h"
#include "controls/hook_table.h"

namespace velmora::controls {

class UniLabel : public HookedWidget<QWidget>, public AmbientMembers, public FontMembers<float>,
                 public MousePointerMembers {
    Q_OBJECT
public:
    // Shared members: Font and FontBold .. FontUnderline (FontMembers),
    // setAmbient and ambient (AmbientMembers), MouseIcon and MousePointer
    // (MousePointerMembers).
    using FontMembers<float>::setFont;

    explicit UniLabel(QWidget* parent = nullptr);
    ~UniLabel() override;

    // --- container -------------------------------------------------------------
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;
    void AmbientChanged(const QString& name);

    // --- members -----------------------------------------------------------------
    int Alignment() const { return alignment_; }
    void setAlignment(int value);
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool value);
    int32_t BackColor() const { return backColor_; }
    void setBackColor(int32_t value);
    int BackStyle() const { return backStyle_; }
    void setBackStyle(int value);
    QString Caption() const { return caption_; }
    void setCaption(const QString& value);
    bool DesignTimeSafe() const { return designTimeSafe_; }
    void setDesignTimeSafe(bool value);
    int32_t ForeColor() const { return foreColor_; }
    void setForeColor(int32_t value);
    bool MouseOver() const { return isMouseOver_; }
    int PaddingBottom() const { return padBottom_; }
    void setPaddingBottom(int value);
    int PaddingLeft() const { return padLeft_; }
    void setPaddingLeft(int value);
    int PaddingRight() const { return padRight_; }
    void setPaddingRight(int value);
    int PaddingTop() const { return padTop_; }
    void setPaddingTop(int value);
    bool RightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool value);
    void SetColor(int32_t backColor, int32_t foreColor);
    void SetPadding(int left, int top, int right, int bottom);
    bool UseEvents() const { return useEvents_; }
    void setUseEvents(bool value) { useEvents_ = value; }
    bool UseMnemonic() const { return useMnemonic_; }
    void setUseMnemonic(bool value);
    bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool value);
    // A change made on the font directly (not through the members above).
    void FontObjectChanged();

    // --- measuring and painting ----------------------------------------------------
    void BuildTextFlags();
    void AutoSizeLabel();
    void RedrawLabel(bool erase);
    void CreateLabelFont();

    // The state behind the members.
    QChar AccessKey() const { return accessKey_; }
    int TextFlags() const { return textFlags_; }
    int LabelWidth() const { return labelWidth_; }
    int LabelHeight() const { return labelHeight_; }
    uint32_t BackRgb() const { return backRgb_; }
    uint32_t ForeRgb() const { return foreRgb_; }
    const QFont& LabelFont() const { return labelFont_; }
    QWidget* ParentWindow() const { return parentWindow_; }
    bool ParentIsForm() const { return parentIsForm_; }
    bool InDesignMode() const { return inDesignMode_; }
    int ContainerScaleMode() const { return containerScaleMode_; }
    bool Subclassed() const { return subclassed_; }

signals:
    void Change();
    void Click(int& Button);
    void DblClick(int& Button);
    void MouseDown(int& Button, int& Shift, float& X, float& Y);
    void MouseEnter();
    void MouseLeave();
    void MouseMove(int& Button, int& Shift, float& X, float& Y);
    void MouseUp(int& Button, int& Shift, float& X, float& Y);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fontMemberChanged(const QString&) override {
        CreateLabelFont();
        refit();
    }
    void SetAccessKey();
    void StartLabelSubclassing();
    void LabelWindowProc(bool before, bool& handled, bool& result, QObject* window, QEvent* event);
    void ParentWindowProc(bool before, bool& handled, bool& result, QObject* window, QEvent* event);
    void paintLabel();
    void drawCaption(QPainter& p, const QRect& rect);
    void refit();
    void resolveColors();
    void applyTransparency();
    void loadCommon();
    void raiseMouse(int which, QEvent* event);
    float toFormX(int px) const;
    float toFormY(int py) const;

    HookTable table_{QStringLiteral("UniLabel")};

    int alignment_ = 0;
    bool autoSize_ = false;
    int32_t backColor_ = 0;
    int32_t foreColor_ = 0;
    uint32_t backRgb_ = 0;
    uint32_t foreRgb_ = 0;
    int backStyle_ = 1;
    QString caption_;
    bool designTimeSafe_ = false;
    int padLeft_ = 0, padTop_ = 0, padRight_ = 0, padBottom_ = 0;
    bool rightToLeft_ = false;
    bool useEvents_ = true;
    bool useMnemonic_ = true;
    bool wordWrap_ = false;

    bool isMouseOver_ = false;
    int textFlags_ = 0;
    QFont labelFont_;
    int labelWidth_ = 0, labelHeight_ = 0;
    QRect containerRect_;
    QRect parentRect_;
    QPointer<QWidget> parentWindow_;
    bool parentIsForm_ = false;
    bool inDesignMode_ = false;
    int containerScaleMode_ = 0;
    bool subclassed_ = false;
    QChar accessKey_;
    int shortcutId_ = 0;
};

}  // namespace velmora::controls
