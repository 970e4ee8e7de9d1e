// Pieces the text box and the list box share: reading typed values from a
// stored property set, the mouse pointer numbers, the characters of a key
// and the sunken edge of the flat border.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>

#include "controls/control_services.h"

class QKeyEvent;
class QPainter;

namespace velmora::controls {

// A stored value converted to the field's type; `missing` when absent.
int32_t ReadInt32(const PropertyBag& bag, const char* name, int32_t missing);
bool ReadBool(const PropertyBag& bag, const char* name, bool missing);

// The cursor of a mouse pointer number (0 the default, 99 the mouse icon).
QCursor CursorForMousePointer(int pointer, const QPixmap& icon);

// The character units that a key press types (what the platform would hand
// on as character messages): Backspace 8, Tab 9, Enter 13, Esc 27, nothing
// for Delete and for keys held with Alt alone.
QString CharacterText(const QKeyEvent* event);

// Edges of the flat border.
constexpr int BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8;
constexpr int EDGE_RAISED = 5, EDGE_SUNKEN = 10, BF_RECT = 15;
// Draws the edge kinds of `edge` around `rect`, outer ring first.
void DrawControlEdge(QPainter& painter, const QRect& rect, int edge, int flags);

}  // namespace velmora::controls
