// The remote employee data base at identification and after a passed
// training: the look-up that finds, updates or adds an employee's record
// from his row, and the update that moves his certification expiry forward.
#pragma once

#include <cstdint>
#include <string>

#include "core/datetime.h"

namespace velmora {

// Looks `text` (a badge, an ID, or "Last, First") up in the remote employee
// table and brings the employee table in line with the row found. Returns
// the employee's index; RemoteEmployeeNotFound (-1) when the table has no
// such row or the row cannot be used (the user has been told);
// RemoteEmployeeNotUsable (-2) when the data base is not used or cannot be
// read. `retry` is 0 from every caller; the look-up repeats itself once with
// the badge alternative added when an ID look-up found nothing.
int32_t LookUpRemoteEmployee(const std::string& text, int16_t& retry);

// Sets the certification expiry of the rows whose ID field is `id` to
// `newExpiry` where the stored date is earlier (or missing); where the data
// base cannot compare the dates, sets it regardless. True when the
// connection and the update ran, whether or not a row changed.
bool UpdateRemoteCertExpiration(const std::string& id, DateValue newExpiry);

}  // namespace velmora
