/*
 * Implements a push button that lays out and paints its own caption, edge and focus rectangle.
 * Setters that affect the text go through LayoutCaption, which stores the rectangle and format
 * that paintEvent later draws with; the others only ask for a repaint. Mouse, Space and focus
 * events switch currentBorder_ between borderUp_ and borderDown_, and painting derives the pressed
 * look from that one field. The character after a single "&" in the caption becomes an Alt
 * shortcut, which event() turns into Click. The QFont has to be rebuilt from font_ before any
 * layout, because the layout measures with it.
 */
#include "controls/unicommand.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/control_paint.h"

namespace velmora::controls {

UniCommand::UniCommand(QWidget* parent) : QWidget(parent), MousePointerMembers(this) {
    // Wide text drawing is always there, so the caption is drawn from its
    // UTF-16 text; the forms' scale unit is twips.
    isNtSystem_ = true;
    containerScaleMode_ = kScaleTwips;
    // Without tracking, Qt would send moves only while a button is held, and MouseMove would not
    // be emitted for plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background first; paintEvent keeps its side by filling the whole
    // widget before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    qfont_ = BuildControlFont(font_, LogicalDpiY(this));
    setOffsets();
    clientRect_ = RectLTRB(0, 0, width(), height());
    frameRect_ = RectLTRB(1, 1, width() - 1, height() - 1);
    focusRect_ = RectLTRB(3, 3, width() - 3, height() - 3);
}

UniCommand::~UniCommand() {
    // An id of 0 means that no shortcut is grabbed.
    if (shortcutId_) releaseShortcut(shortcutId_);
}

// --- stored properties ---------------------------------------------------------

void UniCommand::InitProperties() {
    alignment_ = 2;
    autoRedraw_ = false;
    autoSize_ = false;
    backColor_ = ambient_.BackColor;
    borderDown_ = 10;
    borderUp_ = 5;
    // A new button shows its display name, or its object name when the ambient has none.
    caption_ = ambient_.DisplayName.isEmpty() ? objectName() : ambient_.DisplayName;
    clickDepth_ = 3;
    setOffsets();
    fillColor_ = ambient_.FillColor;
    foreColor_ = ambient_.ForeColor;
    font_ = ambient_.Font;
    fontChanged();
    showFocus_ = false;
    wordWrap_ = false;
    currentBorder_ = borderUp_;
    captionRect_ = RectLTRB(0, 0, width(), height());
    clientRect_ = RectLTRB(0, 0, width(), height());
    UpdateAccessKey();
    update();
}

void UniCommand::ReadProperties(const PropertyBag& bag) {
    alignment_ = bag.ReadProperty("Alignment", 2).toInt();
    autoRedraw_ = bag.ReadProperty("AutoRedraw", false).toBool();
    autoSize_ = bag.ReadProperty("AutoSize", false).toBool();
    // Colours may be stored as unsigned values above the int32 range, so they are read as 64 bits
    // and cut to the low 32: 2147483653 (0x80000005) becomes -2147483643, the same bit pattern.
    backColor_ = static_cast<int32_t>(bag.ReadProperty("BackColor", ambient_.BackColor).toLongLong());
    borderDown_ = bag.ReadProperty("BorderDown", 10).toInt();
    borderUp_ = bag.ReadProperty("BorderUp", 5).toInt();
    const QString display = ambient_.DisplayName.isEmpty() ? objectName() : ambient_.DisplayName;
    caption_ = FromUtf16LeBytes(bag.ReadProperty("CaptionB", Utf16LeBytes(display)).toByteArray());
    // A missing CaptionLen defaults to the length just read, which leaves the caption alone.
    // Otherwise the stored length wins: with the caption "Exit", 2 cuts it to "Ex" and 6 adds two
    // null characters. The clamp turns negative lengths into 0.
    const long long len =
        std::clamp<long long>(bag.ReadProperty("CaptionLen", static_cast<int>(caption_.size())).toLongLong(), 0,
                              0x3FFFFFFF);
    if (len != caption_.size()) caption_.resize(static_cast<qsizetype>(len), QChar(0));
    clickDepth_ = bag.ReadProperty("ClickDepth", 3).toInt();
    // The fallback is the window text colour, not the ambient fill colour that InitProperties
    // uses.
    fillColor_ = static_cast<int32_t>(bag.ReadProperty("FillColor", SystemColor(COLOR_WINDOWTEXT)).toLongLong());
    font_ = FontFromVariant(bag.ReadProperty("Font"), ambient_.Font);
    foreColor_ = static_cast<int32_t>(bag.ReadProperty("ForeColor", ambient_.ForeColor).toLongLong());
    readMousePointer(bag, QVariant(), 0);
    showFocus_ = bag.ReadProperty("ShowFocus", false).toBool();
    wordWrap_ = bag.ReadProperty("WordWrap", false).toBool();
    // Must precede LayoutCaption, which would otherwise measure with the previous font.
    // LayoutCaption is called directly rather than through captionChanged, so loading does not
    // emit Change.
    qfont_ = BuildControlFont(font_, LogicalDpiY(this));
    currentBorder_ = borderUp_;
    setOffsets();
    LayoutCaption();
    UpdateAccessKey();
}

PropertyBag UniCommand::WriteProperties() const {
    PropertyBag bag;
    bag.WriteProperty("Alignment", alignment_);
    bag.WriteProperty("AutoRedraw", autoRedraw_);
    bag.WriteProperty("AutoSize", autoSize_);
    bag.WriteProperty("BackColor", backColor_);
    bag.WriteProperty("BorderDown", borderDown_);
    bag.WriteProperty("BorderUp", borderUp_);
    // The caption is stored as UTF-16 bytes together with its length in units, not bytes;
    // ReadProperties fits the text to that length.
    bag.WriteProperty("CaptionB", Utf16LeBytes(caption_));
    bag.WriteProperty("CaptionLen", static_cast<int>(caption_.size()));
    bag.WriteProperty("ClickDepth", clickDepth_);
    bag.WriteProperty("FillColor", fillColor_);
    bag.WriteProperty("Font", FontToVariant(font_));
    bag.WriteProperty("ForeColor", foreColor_);
    writeMousePointer(bag);
    bag.WriteProperty("ShowFocus", showFocus_);
    bag.WriteProperty("WordWrap", wordWrap_);
    return bag;
}

void UniCommand::AmbientChanged(const QString& name) {
    // Other ambient names are ignored here. setDisplayAsDefault comes through this path as well,
    // after storing its value.
    if (name == QLatin1String("DisplayAsDefault")) repaintButton();
}

void UniCommand::setDisplayAsDefault(bool value) {
    displayAsDefault_ = value;
    AmbientChanged(QStringLiteral("DisplayAsDefault"));
}

// --- members -------------------------------------------------------------------

void UniCommand::repaintButton() { update(); }

void UniCommand::setOffsets() {
    static const int offsets[7][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}};
    // Depths 1 to 6 pick a row of the table; 0, negative values and anything above 6 use row 0,
    // which means no shift. The default depth 3 moves the pressed caption by (1, 1), depth 6 by
    // (2, 2).
    const int i = (clickDepth_ >= 1 && clickDepth_ <= 6) ? clickDepth_ : 0;
    clickOffsetX_ = offsets[i][0];
    clickOffsetY_ = offsets[i][1];
}

void UniCommand::setBorder(int border) {
    currentBorder_ = border;
    repaintButton();
}

void UniCommand::captionChanged() {
    // Layout runs before the signal, so a Change handler sees the button at its new size when
    // AutoSize is on.
    LayoutCaption();
    emit Change();
}

void UniCommand::setAlignment(int value) {
    alignment_ = value;
    // LayoutCaption ends in a repaint, so setters that call it need no repaint of their own.
    LayoutCaption();
}

void UniCommand::setAutoRedraw(bool value) {
    // Qt keeps every widget's picture, so the surface has nothing to clear.
    autoRedraw_ = value;
    LayoutCaption();
}

void UniCommand::setAutoSize(bool value) {
    autoSize_ = value;
    LayoutCaption();
}

void UniCommand::setBackColor(int32_t value) {
    backColor_ = value;
    repaintButton();
}

void UniCommand::setBorderDown(int value) {
    if (value == borderDown_) return;
    borderDown_ = value;
    repaintButton();
}

void UniCommand::setBorderUp(int value) {
    if (value == borderUp_) return;
    borderUp_ = value;
    repaintButton();
}

void UniCommand::setCaption(const QString& value) {
    caption_ = value;
    // The access key is updated before captionChanged, so that the new shortcut is in place when
    // Change is emitted.
    UpdateAccessKey();
    captionChanged();
}

void UniCommand::SetCaptionB(const QByteArray& bytes) {
    caption_ = FromUtf16LeBytes(bytes);
    UpdateAccessKey();
    captionChanged();
}

void UniCommand::setCaptionLen(long long value) {
    // Negative lengths count as 0. An unchanged length returns without emitting Change; a longer
    // one pads the caption with null characters.
    const long long len = std::clamp<long long>(value, 0, 0x3FFFFFFF);
    if (len == caption_.size()) return;
    if (len > 0)
        caption_.resize(static_cast<qsizetype>(len), QChar(0));
    else
        caption_.clear();
    captionChanged();
}

int UniCommand::CaptionAscB(int index) const {
    // The index counts UTF-16 units from 0, and only the low byte of the unit is returned: U+20AC
    // gives 0xAC, or 172.
    if (index < 0 || index >= caption_.size()) throw std::out_of_range("Subscript out of range");
    return caption_.at(index).unicode() & 0xFF;
}

void UniCommand::setCaptionAscB(int index, int value) {
    if (index < 0 || index >= caption_.size()) throw std::out_of_range("Subscript out of range");
    const char16_t u = caption_.at(index).unicode();
    // Replaces the low byte and keeps the high one: writing 0x41 into U+20AC gives U+2041. Bits of
    // `value` above the lowest eight are dropped.
    caption_[index] = QChar(static_cast<char16_t>((u & 0xFF00) | (value & 0xFF)));
    captionChanged();
}

int16_t UniCommand::CaptionAscW(int index) const {
    // Unlike CaptionAscB, an index outside the caption gives 0 instead of an exception, and the
    // setter below ignores it. The result is signed, so units from 0x8000 up come back negative.
    if (index < 0 || index >= caption_.size()) return 0;
    return UnitToInt16(caption_.at(index).unicode());
}

void UniCommand::setCaptionAscW(int index, int value) {
    if (index < 0 || index >= caption_.size()) return;
    caption_[index] = QChar(Int16ToUnit(value));
    captionChanged();
}

void UniCommand::setClickDepth(int value) {
    if (value == clickDepth_) return;
    clickDepth_ = value;
    setOffsets();
    repaintButton();
}

void UniCommand::setFillColor(int32_t value) {
    fillColor_ = value;
    repaintButton();
}

void UniCommand::fontChanged() {
    // Rebuilds the drawing font before the layout measures with it. Changing font_ alone has no
    // visible effect until this has run.
    qfont_ = BuildControlFont(font_, LogicalDpiY(this));
    LayoutCaption();
}

void UniCommand::m_Font_FontChanged(const QString&) { fontChanged(); }

void UniCommand::setForeColor(int32_t value) {
    foreColor_ = value;
    repaintButton();
}

void UniCommand::setShowFocus(bool value) {
    if (value == showFocus_) return;
    showFocus_ = value;
    // paintEvent draws the focus rectangle only while hasFocus_ is set, so without it there is
    // nothing to repaint.
    if (hasFocus_) repaintButton();
}

void UniCommand::setWordWrap(bool value) {
    wordWrap_ = value;
    LayoutCaption();
}

// --- layout and painting -----------------------------------------------------------

void UniCommand::UpdateAccessKey() {
    accessKey_ = QChar();
    // The old grab has to go first; once shortcutId_ is overwritten, nothing could release it any
    // more.
    if (shortcutId_) {
        releaseShortcut(shortcutId_);
        shortcutId_ = 0;
    }
    // Finds the first "&" that is not doubled. In "A&&B &Go" the pair at index 1 is skipped whole,
    // and the "&" at index 5 makes "G" the access key. The loop bound leaves a trailing "&"
    // without effect, since no character follows it.
    for (qsizetype i = 0; i + 1 < caption_.size(); ++i) {
        if (caption_.at(i) != QLatin1Char('&')) continue;
        if (caption_.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        accessKey_ = caption_.at(i + 1);
        break;
    }
    // Qt's key codes for letters equal the upper-case characters, so "x" and "X" both give Alt+X.
    // The shortcut works while the button's window is active.
    if (!accessKey_.isNull())
        shortcutId_ = grabShortcut(
            QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(accessKey_.toUpper().unicode()))),
            Qt::WindowShortcut);
}

void UniCommand::LayoutCaption() {
    // The AutoSize branches call resize(), whose resizeEvent calls this method again; the flag
    // makes that inner call return at once instead of measuring and resizing over again.
    if (layoutBusy_) return;
    layoutBusy_ = true;
    // 1 aligns right and 2 centres; any other value aligns left.
    int format = alignment_ == 1 ? DT_RIGHT : alignment_ == 2 ? DT_CENTER : DT_LEFT;
    const int w = width(), h = height();
    if (!autoSize_) {
        captionRect_ = RectLTRB(3, 3, w - 3, h - 3);
        int measureWidth = 0;
        if (wordWrap_) {
            format |= DT_WORDBREAK;
            measureWidth = w;
        }
        if (!caption_.isEmpty()) {
            const QSize extent = MeasureText(qfont_, caption_, format, measureWidth);
            // Rounding down keeps the rectangle at least as tall as the text, even when the text
            // is taller than the button. With height 10 and text 13 high, -1.5 becomes -2 and the
            // rectangle runs from -2 to 12, 14 high; rounding towards zero would leave only 12.
            const int top = static_cast<int>(std::floor((h - extent.height()) / 2.0));
            captionRect_ = RectLTRB(3, top, w - 3, h - top);
        }
    } else if (!caption_.isEmpty()) {
        // With no caption there is nothing to measure: the size stays.
        if (wordWrap_) {
            format |= DT_WORDBREAK;
            // The width stays and only the height follows the text, which wraps within the 3-pixel
            // margins. A 100-pixel-wide button wraps at 94; text 26 high then gives bottom 29 and
            // a height of 35.
            const QSize extent = MeasureText(qfont_, caption_, format, w - 6);
            const int bottom = 3 + extent.height();
            resize(w, bottom + 6);
            // width() is read again because the widget's minimum or maximum size may have altered
            // the requested one.
            captionRect_ = RectLTRB(3, 3, width() - 3, bottom);
        } else {
            format |= DT_NOCLIP;
            const QSize extent = MeasureText(qfont_, caption_, format, 0);
            const int right = 3 + extent.width(), bottom = 3 + extent.height();
            // Without wrapping both dimensions follow the text: an extent of 50 by 13 gives a
            // button of 59 by 22.
            resize(right + 6, bottom + 6);
            captionRect_ = RectLTRB(5, 4, right, bottom);
        }
    } else {
        captionRect_ = RectLTRB(3, 3, w - 3, 3);
    }
    // paintEvent draws with these flags, so the text is aligned and wrapped as it was measured.
    captionFormat_ = format;
    layoutBusy_ = false;
    repaintButton();
}

void UniCommand::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    clientRect_ = RectLTRB(0, 0, width(), height());
    // One pixel inside the client area, which leaves room for the outline that paintEvent draws
    // around a default button.
    frameRect_ = RectLTRB(1, 1, width() - 1, height() - 1);
    focusRect_ = RectLTRB(3, 3, width() - 3, height() - 3);
    LayoutCaption();
}

void UniCommand::paintEvent(QPaintEvent*) {
    if (paintBusy_) return;
    paintBusy_ = true;
    QPainter p(this);
    p.fillRect(rect(), ToQColor(ResolveColor(backColor_)));
    // Equal back and fore colours hide the caption. The stored values are compared, not the
    // resolved ones, so two different codes for one colour still draw it.
    if (!caption_.isEmpty() && backColor_ != foreColor_) {
        QRect r = captionRect_;
        // The caption shifts only while the pressed border shows, by the offsets that setOffsets
        // took from the click depth.
        if (currentBorder_ == borderDown_) r.translate(clickOffsetX_, clickOffsetY_);
        p.setPen(ToQColor(ResolveColor(foreColor_)));
        p.setFont(qfont_);
        p.setBackgroundMode(Qt::TransparentMode);
        p.drawText(r, QtTextFlags(captionFormat_), caption_);
    }
    // A border of 0 leaves out the edge and also the outline of a default button.
    if (currentBorder_ != 0) {
        if (displayAsDefault_) {
            DrawEdge(p, frameRect_, currentBorder_, BF_RECT);
            const QColor fill = ToQColor(ResolveColor(fillColor_));
            const int w = width(), h = height();
            // The four one-pixel strips meet at the corners without overlapping: the left one
            // takes the full height, and the others start or stop one pixel short.
            p.fillRect(RectLTRB(0, 0, 1, h), fill);
            p.fillRect(RectLTRB(1, 0, w, 1), fill);
            p.fillRect(RectLTRB(w - 1, 1, w, h), fill);
            p.fillRect(RectLTRB(1, h - 1, w - 1, h), fill);
        } else {
            DrawEdge(p, clientRect_, currentBorder_, BF_RECT);
        }
    }
    if (showFocus_ && hasFocus_) DrawFocusRect(p, focusRect_);
    paintBusy_ = false;
}

// --- mouse, keys and focus -------------------------------------------------------------

void UniCommand::mousePressEvent(QMouseEvent* e) {
    // The border changes before MouseDown is emitted, so a handler finds the button already in its
    // pressed state.
    if (e->button() == Qt::LeftButton) setBorder(borderDown_);
    const QPointF pos = e->position();
    emit MouseDown(ButtonCode(e->button()), ShiftStateOf(e->modifiers()), static_cast<float>(pos.x()),
                   static_cast<float>(pos.y()));
}

void UniCommand::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    // Applies only while the left button alone is held. Qt keeps sending moves to the pressed
    // widget outside its area, so dragging out raises the button and dragging back presses it
    // again.
    if (e->buttons() == Qt::LeftButton) {
        const bool inside = pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() < height();
        if (inside && currentBorder_ == borderUp_)
            setBorder(borderDown_);
        else if (!inside && currentBorder_ == borderDown_)
            setBorder(borderUp_);
    }
    emit MouseMove(ButtonMask(e->buttons()), ShiftStateOf(e->modifiers()), static_cast<float>(pos.x()),
                   static_cast<float>(pos.y()));
}

void UniCommand::mouseReleaseEvent(QMouseEvent* e) {
    const bool left = e->button() == Qt::LeftButton;
    if (left) setBorder(borderUp_);
    const QPointF pos = e->position();
    emit MouseUp(ButtonCode(e->button()), ShiftStateOf(e->modifiers()), static_cast<float>(pos.x()),
                 static_cast<float>(pos.y()));
    const bool inside = pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() < height();
    // Click follows MouseUp and needs the release inside the button; pressing, dragging out and
    // releasing gives MouseUp alone.
    if (left && inside) emit Click();
}

void UniCommand::mouseDoubleClickEvent(QMouseEvent*) {
    // Qt sends this in place of the second press, so a left double click emits MouseDown, MouseUp,
    // Click, DblClick, MouseUp and Click, with no second MouseDown.
    setBorder(borderDown_);
    emit DblClick();
}

void UniCommand::keyPressEvent(QKeyEvent* e) {
    const int vk = VirtualKeyFromQt(e->key(), e->modifiers());
    if (vk == VK_SPACE) setBorder(borderDown_);
    int16_t code = static_cast<int16_t>(vk);
    emit KeyDown(code, ShiftStateOf(e->modifiers()));
    // One KeyPress is emitted for each UTF-16 unit of the text; keys without text emit only
    // KeyDown.
    for (QChar c : e->text()) {
        int16_t ascii = UnitToInt16(c.unicode());
        emit KeyPress(ascii);
    }
    // Other keys go on to the form (its default and cancel handling).
    if (vk != VK_SPACE) QWidget::keyPressEvent(e);
}

void UniCommand::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat sends releases while the key is still down; ignoring them keeps the button
    // pressed as long as Space is held and KeyUp to one per real release.
    if (e->isAutoRepeat()) return;
    const int vk = VirtualKeyFromQt(e->key(), e->modifiers());
    if (vk == VK_SPACE) setBorder(borderUp_);
    int16_t code = static_cast<int16_t>(vk);
    emit KeyUp(code, ShiftStateOf(e->modifiers()));
    if (vk != VK_SPACE) QWidget::keyReleaseEvent(e);
}

void UniCommand::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (showFocus_) {
        hasFocus_ = true;
        repaintButton();
    }
}

void UniCommand::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (showFocus_) {
        hasFocus_ = false;
        repaintButton();
    }
    // If the focus leaves while Space is held, the key release goes to another widget, so the
    // button has to be raised here.
    if (currentBorder_ == borderDown_) setBorder(borderUp_);
}

bool UniCommand::event(QEvent* e) {
    // The id is compared so that only the button's own access key counts. Click is emitted
    // directly, without the pressed look or any mouse signals; all other events take the normal
    // path.
    if (e->type() == QEvent::Shortcut && shortcutId_ &&
        static_cast<QShortcutEvent*>(e)->shortcutId() == shortcutId_) {
        emit Click();
        return true;
    }
    return QWidget::event(e);
}

}  // namespace velmora::controls
