#include "controls/unilabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include "controls/control_paint.h"

namespace velmora::controls {

UniLabel::UniLabel(QWidget* parent) : HookedWidget<QWidget>(parent), MousePointerMembers(this) {
    // The platform probes of a new control: wide drawing and mouse-leave
    // notification are always there, so every path here draws UTF-16 text.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

UniLabel::~UniLabel() {
    table_.EndAllSubclasses();
    if (shortcutId_) releaseShortcut(shortcutId_);
}

// --- stored properties ---------------------------------------------------------

void UniLabel::loadCommon() {
    inDesignMode_ = !ambient_.UserMode;
    bool toTwips = false;
    containerScaleMode_ = ScaleModeFromUnits(ambient_.ScaleUnits, &toTwips);
    if (toTwips) ambient_.ScaleUnits = QStringLiteral("Twip");
}

void UniLabel::InitProperties() {
    loadCommon();
    backColor_ = ambient_.BackColor;
    foreColor_ = ambient_.ForeColor;
    resolveColors();
    alignment_ = 0;
    autoSize_ = false;
    backStyle_ = 1;
    applyTransparency();
    caption_ = ambient_.DisplayName.isEmpty() ? objectName() : ambient_.DisplayName;
    designTimeSafe_ = false;
    font_ = ambient_.Font;
    wordWrap_ = false;
    useEvents_ = true;
    useMnemonic_ = true;
    StartLabelSubclassing();
    CreateLabelFont();
    BuildTextFlags();
    AutoSizeLabel();
}

void UniLabel::ReadProperties(const PropertyBag& bag) {
    loadCommon();
    alignment_ = bag.ReadProperty("Alignment", 0).toInt();
    autoSize_ = bag.ReadProperty("AutoSize", false).toBool();
    backColor_ = static_cast<int32_t>(bag.ReadProperty("BackColor", ambient_.BackColor).toLongLong());
    backStyle_ = bag.ReadProperty("BackStyle", 1).toInt();
    applyTransparency();
    const QString display = ambient_.DisplayName.isEmpty() ? objectName() : ambient_.DisplayName;
    caption_ = FromUtf16LeBytes(bag.ReadProperty("Caption", Utf16LeBytes(display)).toByteArray());
    designTimeSafe_ = inDesignMode_ ? bag.ReadProperty("DesignTimeSafe", false).toBool() : true;
    font_ = FontFromVariant(bag.ReadProperty("Font"), ambient_.Font);
    foreColor_ = static_cast<int32_t>(bag.ReadProperty("ForeColor", ambient_.ForeColor).toLongLong());
    readMousePointer(bag, QVariant::fromValue(mouseIcon_), mousePointer_);
    padBottom_ = bag.ReadProperty("PaddingBottom", 0).toInt() & 0xFF;
    padLeft_ = bag.ReadProperty("PaddingLeft", 0).toInt() & 0xFF;
    padRight_ = bag.ReadProperty("PaddingRight", 0).toInt() & 0xFF;
    padTop_ = bag.ReadProperty("PaddingTop", 0).toInt() & 0xFF;
    rightToLeft_ = bag.ReadProperty("RightToLeft", false).toBool();
    useEvents_ = bag.ReadProperty("UseEvents", true).toBool();
    useMnemonic_ = bag.ReadProperty("UseMnemonic", true).toBool();
    wordWrap_ = bag.ReadProperty("WordWrap", false).toBool();
    resolveColors();
    SetAccessKey();
    StartLabelSubclassing();
    CreateLabelFont();
    BuildTextFlags();
    AutoSizeLabel();
}

PropertyBag UniLabel::WriteProperties() const {
    PropertyBag bag;
    bag.WriteProperty("Alignment", alignment_);
    bag.WriteProperty("AutoSize", autoSize_);
    bag.WriteProperty("BackColor", backColor_);
    bag.WriteProperty("BackStyle", backStyle_);
    bag.WriteProperty("Caption", Utf16LeBytes(caption_));
    bag.WriteProperty("DesignTimeSafe", designTimeSafe_);
    bag.WriteProperty("Font", FontToVariant(font_));
    bag.WriteProperty("ForeColor", foreColor_);
    writeMousePointer(bag);
    bag.WriteProperty("PaddingBottom", QVariant::fromValue(static_cast<uchar>(padBottom_)));
    bag.WriteProperty("PaddingLeft", QVariant::fromValue(static_cast<uchar>(padLeft_)));
    bag.WriteProperty("PaddingRight", QVariant::fromValue(static_cast<uchar>(padRight_)));
    bag.WriteProperty("PaddingTop", QVariant::fromValue(static_cast<uchar>(padTop_)));
    bag.WriteProperty("RightToLeft", rightToLeft_);
    bag.WriteProperty("UseEvents", useEvents_);
    bag.WriteProperty("UseMnemonic", useMnemonic_);
    bag.WriteProperty("WordWrap", wordWrap_);
    return bag;
}

void UniLabel::AmbientChanged(const QString& name) {
    if (name == QLatin1String("ScaleUnits")) {
        bool toTwips = false;
        containerScaleMode_ = ScaleModeFromUnits(ambient_.ScaleUnits, &toTwips);
        if (toTwips) ambient_.ScaleUnits = QStringLiteral("Twip");
    }
}

// --- members -------------------------------------------------------------------

void UniLabel::refit() {
    if (autoSize_)
        AutoSizeLabel();
    else
        RedrawLabel(true);
}

void UniLabel::resolveColors() {
    backRgb_ = ResolveColor(backColor_);
    foreRgb_ = ResolveColor(foreColor_);
}

void UniLabel::applyTransparency() {
    // Opaque: the label fills its rectangle itself. See-through: nothing is
    // filled, so the containing window's pixels show.
    setAttribute(Qt::WA_OpaquePaintEvent, backStyle_ == 1);
    update();
}

void UniLabel::setAlignment(int value) {
    alignment_ = value;
    BuildTextFlags();
    RedrawLabel(true);
}

void UniLabel::setAutoSize(bool value) {
    autoSize_ = value;
    BuildTextFlags();
    refit();
}

void UniLabel::setBackColor(int32_t value) {
    backColor_ = value;
    backRgb_ = ResolveColor(value);
    if (backStyle_ == 1) RedrawLabel(false);
}

void UniLabel::setBackStyle(int value) {
    backStyle_ = value;
    if (value == 0 && parentWidget()) containerRect_ = parentWidget()->rect();
    applyTransparency();
}

void UniLabel::setCaption(const QString& value) {
    caption_ = value;
    SetAccessKey();
    refit();
    if (useEvents_ && !inDesignMode_) emit Change();
}

void UniLabel::setDesignTimeSafe(bool value) {
    // Only a form designer changes it; while the program runs it stays True.
    if (inDesignMode_) designTimeSafe_ = value;
}

void UniLabel::setForeColor(int32_t value) {
    foreColor_ = value;
    foreRgb_ = ResolveColor(value);
    RedrawLabel(true);
}

void UniLabel::setPaddingBottom(int value) {
    padBottom_ = value & 0xFF;
    refit();
}

void UniLabel::setPaddingLeft(int value) {
    padLeft_ = value & 0xFF;
    refit();
}

void UniLabel::setPaddingRight(int value) {
    padRight_ = value & 0xFF;
    refit();
}

void UniLabel::setPaddingTop(int value) {
    padTop_ = value & 0xFF;
    refit();
}

void UniLabel::setRightToLeft(bool value) {
    rightToLeft_ = value;
    RedrawLabel(true);
}

void UniLabel::SetColor(int32_t backColor, int32_t foreColor) {
    backColor_ = backColor;
    foreColor_ = foreColor;
    resolveColors();
    RedrawLabel(true);
}

void UniLabel::SetPadding(int left, int top, int right, int bottom) {
    padLeft_ = left & 0xFF;
    padTop_ = top & 0xFF;
    padRight_ = right & 0xFF;
    padBottom_ = bottom & 0xFF;
    refit();
}

void UniLabel::setUseMnemonic(bool value) {
    useMnemonic_ = value;
    SetAccessKey();
    BuildTextFlags();
    refit();
}

void UniLabel::setWordWrap(bool value) {
    wordWrap_ = value;
    BuildTextFlags();
    refit();
}

void UniLabel::FontObjectChanged() { RedrawLabel(true); }

void UniLabel::SetAccessKey() {
    accessKey_ = QChar();
    if (shortcutId_) {
        releaseShortcut(shortcutId_);
        shortcutId_ = 0;
    }
    if (caption_.size() < 2 || !useMnemonic_) return;
    qsizetype pos = caption_.indexOf(QLatin1Char('&'));
    while (pos >= 0 && pos < caption_.size() - 1) {
        QChar next = caption_.at(pos + 1);
        if (next == QLatin1Char('&')) {
            pos = caption_.indexOf(QLatin1Char('&'), pos + 2);
            continue;
        }
        accessKey_ = next.toUpper();
        break;
    }
    if (!accessKey_.isNull())
        shortcutId_ = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(accessKey_.unicode()))),
                                   Qt::WindowShortcut);
}

// --- measuring and painting ------------------------------------------------------

void UniLabel::CreateLabelFont() { labelFont_ = BuildControlFont(font_, LogicalDpiY(this)); }

void UniLabel::BuildTextFlags() {
    int f = alignment_ == 0 ? DT_LEFT : alignment_ == 2 ? DT_CENTER : DT_RIGHT;
    if (!useMnemonic_) f |= DT_NOPREFIX;
    if (wordWrap_)
        f |= DT_WORDBREAK;
    else
        f |= autoSize_ ? (DT_SINGLELINE | DT_NOCLIP) : DT_SINGLELINE;
    textFlags_ = f;
}

void UniLabel::AutoSizeLabel() {
    if (!autoSize_) {
        labelHeight_ = height();
        labelWidth_ = width();
        RedrawLabel(true);
        return;
    }
    const int available = width() - padLeft_ - padRight_;
    const QSize extent = MeasureText(labelFont_, caption_, textFlags_, available);
    if (wordWrap_) {
        labelHeight_ = extent.height() + padTop_ + padBottom_;
        labelWidth_ = width();
        if (height() != labelHeight_) {
            resize(width(), labelHeight_);
            RedrawLabel(true);
        }
        return;
    }
    labelWidth_ = extent.width() + padLeft_ + padRight_;
    labelHeight_ = extent.height() + padTop_ + padBottom_;
    if (width() == labelWidth_ && height() == labelHeight_) return;
    resize(labelWidth_, labelHeight_);
    if (backStyle_ == 0) RedrawLabel(true);
}

void UniLabel::RedrawLabel(bool erase) {
    // A see-through label's area is repainted with the containing window's
    // pixels beneath it; an opaque one only over its own rectangle.
    (void)erase;
    if (backStyle_ != 1)
        update();
    else
        update(QRect(0, 0, labelWidth_, labelHeight_));
}

void UniLabel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (height() != labelHeight_ || width() != labelWidth_) {
        labelHeight_ = height();
        labelWidth_ = width();
        if (autoSize_) AutoSizeLabel();
    }
}

void UniLabel::drawCaption(QPainter& p, const QRect& rect) {
    if (caption_.isEmpty()) return;
    p.setPen(ToQColor(foreRgb_));
    p.setFont(labelFont_);
    p.setBackgroundMode(Qt::TransparentMode);
    int flags = QtTextFlags(textFlags_);
    if (rightToLeft_) {
        p.setLayoutDirection(Qt::RightToLeft);
        flags |= Qt::AlignAbsolute;
    } else {
        p.setLayoutDirection(Qt::LeftToRight);
    }
    p.drawText(rect, flags, caption_);
}

void UniLabel::paintLabel() {
    QPainter p(this);
    if (backStyle_ == 1) p.fillRect(QRect(0, 0, labelWidth_, labelHeight_), ToQColor(backRgb_));
    drawCaption(p, RectLTRB(padLeft_, padTop_, labelWidth_ - padRight_, labelHeight_ - padBottom_));
}

// --- window messages ---------------------------------------------------------------

void UniLabel::StartLabelSubclassing() {
    // A second load finds the label's own window subclassed already: that is
    // refused (event log only) and the first subclass goes on working.
    if (!table_.ssc_Subclass(this, [this](bool before, bool& handled, bool& result, QObject* w, QEvent* e) {
            LabelWindowProc(before, handled, result, w, e);
        }))
        return;
    subclassed_ = true;
    table_.AddSubclassMessages(this, MSG_BEFORE, {QEvent::MouseButtonPress});
    table_.AddSubclassMessages(this, MSG_AFTER,
                               {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease, QEvent::MouseMove});
    table_.AddSubclassMessages(this, MSG_AFTER, {QEvent::Leave});
    table_.AddSubclassMessages(this, MSG_BEFORE, {QEvent::Paint});
    table_.AddSubclassMessages(this, MSG_AFTER,
                               {QEvent::Show, QEvent::Hide, QEvent::StyleChange, QEvent::PaletteChange,
                                QEvent::ThemeChange});
}

float UniLabel::toFormX(int px) const {
    return static_cast<float>(ConvertScale(px, kScalePixels, containerScaleMode_, true, LogicalDpiX(this)));
}

float UniLabel::toFormY(int py) const {
    return static_cast<float>(ConvertScale(py, kScalePixels, containerScaleMode_, false, LogicalDpiY(this)));
}

void UniLabel::raiseMouse(int which, QEvent* event) {
    auto* me = static_cast<QMouseEvent*>(event);
    const Qt::MouseButtons b = me->buttons();
    int button = ((b & Qt::LeftButton) ? 1 : 0) + ((b & Qt::MiddleButton) ? 4 : 0) + ((b & Qt::RightButton) ? 2 : 0);
    int shift = ((me->modifiers() & Qt::ShiftModifier) ? 1 : 0) + ((me->modifiers() & Qt::ControlModifier) ? 2 : 0);
    const QPoint pos = me->position().toPoint();
    // Positions arrive as signed 16-bit values.
    float x = toFormX(static_cast<int16_t>(pos.x()));
    float y = toFormY(static_cast<int16_t>(pos.y()));
    switch (which) {
    case 0: emit MouseDown(button, shift, x, y); break;
    case 1: emit MouseMove(button, shift, x, y); break;
    default: emit MouseUp(button, shift, x, y); break;
    }
}

void UniLabel::LabelWindowProc(bool before, bool& handled, bool& result, QObject*, QEvent* event) {
    const auto type = event->type();
    if (before) {
        if (type == QEvent::Paint) {
            paintLabel();
            handled = true;
            result = true;
        } else if (type == QEvent::MouseButtonPress) {
            if (useEvents_) raiseMouse(0, event);
        }
        return;
    }
    switch (type) {
    case QEvent::MouseMove:
        if (!isMouseOver_) {
            isMouseOver_ = true;
            if (useEvents_ && !inDesignMode_) emit MouseEnter();
        }
        if (useEvents_) raiseMouse(1, event);
        break;
    case QEvent::Leave:
        isMouseOver_ = false;
        if (useEvents_ && !inDesignMode_) emit MouseLeave();
        break;
    case QEvent::MouseButtonRelease:
        if (useEvents_) {
            raiseMouse(2, event);
            int button = ButtonCode(static_cast<QMouseEvent*>(event)->button());
            emit Click(button);
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (useEvents_) {
            int button = ButtonCode(static_cast<QMouseEvent*>(event)->button());
            emit DblClick(button);
        }
        break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ThemeChange:
        if (IsSystemColor(backColor_) || IsSystemColor(foreColor_)) {
            resolveColors();
            RedrawLabel(true);
        }
        break;
    case QEvent::Show: {
        if (parentWindow_) table_.EndSubclass(parentWindow_);
        parentWindow_ = parentWidget();
        if (!parentWindow_) break;
        if (!table_.ssc_Subclass(parentWindow_, [this](bool b, bool& h, bool& r, QObject* w, QEvent* e) {
                ParentWindowProc(b, h, r, w, e);
            })) {
            parentWindow_ = nullptr;
            break;
        }
        // The containing window's paint and size messages need no handling
        // here (the label paints its own caption), so its filters stay empty.
        parentIsForm_ = parentWindow_ == window();
        break;
    }
    case QEvent::Hide:
        if (parentWindow_ && !(parentIsForm_ && !inDesignMode_)) table_.EndSubclass(parentWindow_);
        parentWindow_ = nullptr;
        break;
    default: break;
    }
}

void UniLabel::ParentWindowProc(bool, bool&, bool&, QObject*, QEvent*) {}

bool UniLabel::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && shortcutId_ &&
        static_cast<QShortcutEvent*>(e)->shortcutId() == shortcutId_) {
        // The access key raises Click whatever UseEvents says.
        int button = -1;
        emit Click(button);
        return true;
    }
    return HookedWidget<QWidget>::event(e);
}

}  // namespace velmora::controls
