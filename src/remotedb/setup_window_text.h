// What the two remote data base setup windows share in their looks: the
// font of their labels and boxes, and captions broken to fit a width.
#pragma once

#include <QFont>
#include <QString>

namespace velmora {

// Arial 8.25 point bold, which Linux draws in the metric-compatible
// Liberation Sans.
QFont SetupWindowFont();

// `text` broken at blanks into lines no wider than `width` pixels in `font`.
QString WrappedCaption(const QString& text, const QFont& font, int width);

}  // namespace velmora
