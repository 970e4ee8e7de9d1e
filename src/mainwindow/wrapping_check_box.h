// A check box whose caption wraps at word boundaries when the box is
// narrower than its text, as a designed two-line check box does, instead of
// running under the control beside it.
#pragma once

#include <QCheckBox>

namespace velmora {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    // Where the caption goes, in the box's coordinates, and the flags it is
    // drawn with.
    QRect captionRect() const;
    static constexpr int CaptionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora
