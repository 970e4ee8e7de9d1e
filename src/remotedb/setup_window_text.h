// What the two remote data base setup windows share in their looks: the
// font of their labels and boxes, captions broken to fit a width, and the
// pieces both are built of (a labelled text box, a button, the four usage
// options).
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include <array>

namespace velmora {

// Arial 8.25 point bold, which Linux draws in the metric-compatible
// Liberation Sans.
QFont SetupWindowFont();

// `text` broken at blanks into lines no wider than `width` pixels in `font`.
QString WrappedCaption(const QString& text, const QFont& font, int width);

// A label in the setup font, one line high, at (x, y) and `width` wide.
QLabel* SetupLabel(QWidget* parent, const char* text, int x, int y, int width);

// A label `labelWidth` wide and beside it a text box `boxWidth` wide without
// a length limit, both in the setup font; the box is the label's buddy and
// has the caption as its accessible name.
QLineEdit* SetupTextBox(QWidget* parent, const char* caption, int x, int y, int labelWidth, int boxWidth);

// A button whose caption is broken to fit its width; never a default button.
QPushButton* SetupButton(QWidget* parent, const char* caption, int x, int y, int width, int height);

// The four usage options in `frame`, one under the other with `gap` between,
// each as wide as the frame allows and its caption broken to `captionWidth`;
// the frame is then made as high as they need.
void AddUsageOptions(QGroupBox* frame, const char* const (&captions)[4], int captionWidth, int gap,
                     const std::array<QRadioButton**, 4>& options);

}  // namespace velmora
