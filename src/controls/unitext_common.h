// Pieces the text box and the list box share: reading typed values from a
// stored property set and the characters of a key.
#pragma once

#include <QString>

#include <cstdint>

#include "controls/control_services.h"

class QKeyEvent;

namespace velmora::controls {

// A stored value converted to the field's type; `missing` when absent.
int32_t ReadInt32(const PropertyBag& bag, const char* name, int32_t missing);
bool ReadBool(const PropertyBag& bag, const char* name, bool missing);

// The character units that a key press types (what the platform would hand
// on as character messages): Backspace 8, Tab 9, Enter 13, Esc 27, nothing
// for Delete and for keys held with Alt alone.
QString CharacterText(const QKeyEvent* event);

}  // namespace velmora::controls
