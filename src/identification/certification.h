// The training certification check between identification and test: the
// advance warning with its per-person countdown, and the access policy for
// expired certificates.
#pragma once

#include <cstdint>

namespace velmora {

// For CurrentEmployeeIndex: 1 when the test may start, 0 when not. Tells the
// employee itself.
int16_t CheckCertificationExpiry();

// Writes the names file and, when that succeeded, reads it back, keeping
// CurrentEmployeeIndex (the reader moves it). True when the write succeeded.
bool SaveAndReloadNamesFile();

}  // namespace velmora
