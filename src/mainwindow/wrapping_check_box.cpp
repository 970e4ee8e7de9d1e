#include "mainwindow/wrapping_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace velmora {

namespace {

QStyleOptionButton optionOf(const QCheckBox& box) {
    QStyleOptionButton opt;
    opt.initFrom(&box);
    opt.text = box.text();
    opt.state |= box.isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    switch (box.checkState()) {
    case Qt::Checked: opt.state |= QStyle::State_On; break;
    case Qt::PartiallyChecked: opt.state |= QStyle::State_NoChange; break;
    case Qt::Unchecked: opt.state |= QStyle::State_Off; break;
    }
    if (box.underMouse()) opt.state |= QStyle::State_MouseOver;
    return opt;
}

int indicatorRoom(const QWidget& w) {
    return w.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &w) +
           w.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &w);
}

}  // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

QRect WrappingCheckBox::captionRect() const {
    QStyleOptionButton opt = optionOf(*this);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
}

QSize WrappingCheckBox::sizeHint() const { return QCheckBox::sizeHint(); }

int WrappingCheckBox::heightForWidth(int width) const {
    const int textWidth = std::max(1, width - indicatorRoom(*this));
    QRect r = fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), CaptionFlags, text());
    return std::max(r.height(), style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this)) + 2;
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt = optionOf(*this);
    QStyleOptionButton indicator = opt;
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
    const QRect text = captionRect();
    p.drawItemText(text, CaptionFlags, palette(), isEnabled(), this->text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(text, CaptionFlags, this->text()).adjusted(-1, 0, 1, 0) & rect();
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace velmora
