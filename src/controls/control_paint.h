// Drawing helpers of the controls that paint themselves: text-drawing flags
// in their Windows numbering turned into Qt's, the 3-D edge, the dotted focus
// rectangle, and the cursor of a mouse-pointer value.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QRect>
#include <QString>

class QFont;
class QPainter;

namespace velmora::controls {

// DrawText flags.
constexpr int DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20,
              DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800;

// Edge flags.
constexpr int BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8;
constexpr int EDGE_RAISED = 5, EDGE_SUNKEN = 10;
constexpr int BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_RECT = 15;

// A rectangle as left, top, right, bottom (right and bottom exclusive).
inline QRect RectLTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// Qt text flags of DrawText flags: text at the top, aligned as said; a single
// "&" underlines the next character unless DT_NOPREFIX.
int QtTextFlags(int dtFlags);
// The extent of a text as DrawText with DT_CALCRECT measures it in a
// rectangle `width` wide (0: no wrapping width), right and bottom of the
// result relative to (0, 0).
QSize MeasureText(const QFont& font, const QString& text, int dtFlags, int width);

// Draws the edges `edge` along the sides `sides` of `rect`, the outer border
// on the rectangle's outermost pixels and the inner one a pixel inside.
void DrawEdge(QPainter& p, const QRect& rect, int edge, int sides);
// A dotted one-pixel frame that inverts what is beneath it.
void DrawFocusRect(QPainter& p, const QRect& rect);

// The cursor of a mouse-pointer value (0 default, 1 arrow, 2 cross, 3 I-beam,
// 5 and 15 size all, 6 to 9 the sizing arrows, 10 up arrow, 11 hourglass,
// 12 no drop, 13 arrow and hourglass, 14 arrow and question mark, 99 custom
// from `icon`). Unknown values give the default.
QCursor CursorForMousePointer(int pointer, const QPixmap& icon);

}  // namespace velmora::controls
