// The certification expiration report: the employees whose certification
// has expired by a chosen day (expiration on or before it), from the
// employee table alone. CERTIF.TXT in fixed columns, CERTIF.CSV
// comma-separated.
#pragma once

#include <cstdint>
#include <string>

#include "core/datetime.h"

namespace velmora {

// A date in the locale's long date form (day and month names in English).
std::string ReportLongDate(DateValue date);

// Builds CERTIF.TXT and CERTIF.CSV for `reportDay`, listing the employees of
// `workGroups` (empty: all) or the one at `employeeIndex` (-1: all). Tells its
// failures in message boxes.
void BuildCertificationReport(DateValue reportDay, const std::string& workGroups, int32_t employeeIndex);
// The same from the report parameters.
void BuildCertificationReport();

}  // namespace velmora
