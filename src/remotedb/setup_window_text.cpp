#include "remotedb/setup_window_text.h"

#include <QFontMetrics>
#include <QStringList>

#include <climits>

namespace velmora {

QFont SetupWindowFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

QString WrappedCaption(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines.join(QLatin1Char('\n'));
}

QLabel* SetupLabel(QWidget* parent, const char* text, int x, int y, int width) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setFont(SetupWindowFont());
    l->setGeometry(x, y, width, 21);
    return l;
}

QLineEdit* SetupTextBox(QWidget* parent, const char* caption, int x, int y, int labelWidth, int boxWidth) {
    QLabel* l = SetupLabel(parent, caption, x, y, labelWidth);
    auto* e = new QLineEdit(parent);
    e->setFont(SetupWindowFont());
    e->setMaxLength(INT_MAX);
    e->setGeometry(x + labelWidth + 4, y, boxWidth, 21);
    e->setAccessibleName(l->text());
    l->setBuddy(e);
    return e;
}

QPushButton* SetupButton(QWidget* parent, const char* caption, int x, int y, int width, int height) {
    auto* b = new QPushButton(parent);
    // No button is the window's default: Return in a text box only ends
    // the edit, it never starts an import or an export.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setText(WrappedCaption(QString::fromUtf8(caption), b->font(), width - 16));
    b->setAccessibleName(QString::fromUtf8(caption));
    b->setGeometry(x, y, width, height);
    return b;
}

void AddUsageOptions(QGroupBox* frame, const char* const (&captions)[4], int captionWidth, int gap,
                     const std::array<QRadioButton**, 4>& options) {
    int y = 24;
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* r = new QRadioButton(frame);
        const QString caption = QString::fromUtf8(captions[i]);
        r->setText(WrappedCaption(caption, r->font(), captionWidth));
        r->setAccessibleName(caption);
        r->setGeometry(12, y, frame->width() - 20, r->sizeHint().height());
        y += r->sizeHint().height() + gap;
        *options[i] = r;
    }
    frame->resize(frame->width(), y + 4);
}

}  // namespace velmora
