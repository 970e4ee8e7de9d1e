// The training certification check between identification and test: the
// advance warning with its per-person countdown, and the access policy for
// expired certificates.
#pragma once

#include <cstdint>
#include <string>

#include "core/names.h"

namespace velmora {

// For CurrentEmployeeIndex: 1 when the test may start, 0 when not. Tells the
// employee itself.
int16_t CheckCertificationExpiry();

// Writes the names file and, when that succeeded, reads it back, keeping
// CurrentEmployeeIndex (the reader moves it). When the change was lost to
// another station (`change` names it in the message), the employee is found
// again by name in the file's records, -1 when he is not there.
NamesWriteResult SaveAndReloadNamesFile(const std::string& change = "The change of the employee's record");

}  // namespace velmora
