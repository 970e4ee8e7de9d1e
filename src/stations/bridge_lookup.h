// The look-ups of the external-controller bridge: the employee behind the ID
// that the host controller sent, and how long ago that employee last passed
// a test according to the remote results data base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/datetime.h"
#include "stations/bridge_texts.h"

namespace velmora {

// The employee-table index for the ID (also left in CurrentEmployeeIndex),
// or below 0 for nobody: the remote employee data base and the badge column
// by RemoteDbUsage, then enrolment when AddUnknownIdMode allows it, else the
// catch-all record 0.
int32_t FindEmployeeByScannedId(const std::string& id);

// The seconds since the employee's latest test in the remote results data
// base when that test passed ("Pass" or "NotUsed" for all three items);
// 32000 when it did not pass, when there is no record, or when the seconds
// do not fit in 16 bits; -1 when the query cannot be run (unusable settings
// say nothing; connection and query errors go to `texts`). The ID is bound
// as a parameter of the statement, never written into it.
int16_t SecondsSinceLastPassInRemoteDb(const std::string& id, const BridgeTexts& texts);

// A column name as a statement may hold it: a letter or "_", then letters,
// digits and "_".
bool IsSqlIdentifier(std::string_view name);

}  // namespace velmora
