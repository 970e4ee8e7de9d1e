// The edition of the standard program. It stands alone in its object so
// that a program linking its own definition of EditionCode never pulls
// this one in.
#include "core/state.h"

namespace velmora {

extern const int EditionCode = 5;

}  // namespace velmora
