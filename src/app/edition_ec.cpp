// The edition of the external-controller program (velmora-ec): linked as
// an object, ahead of the libraries, so it replaces the standard edition.
#include "core/state.h"

namespace velmora {

extern const int EditionCode = 7;

}  // namespace velmora
