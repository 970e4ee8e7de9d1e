// The occupancy report: who is still in the area, that is each ID whose last
// record in a period of the test log is a test and not an exit. Needs exit
// logging. OCCUPANCY.TXT with a title and column line, OCCUPANCY.CSV with the
// same record lines without their padding.
#pragma once

#include <string>

#include "core/datetime.h"

namespace velmora {

// Builds OCCUPANCY.TXT and OCCUPANCY.CSV from the records of LOG.TXT dated
// from `start` to one day after `stop`, of `workGroups` (empty: all) and, when
// `employeeName` is not empty, of that "last, first" only. With exit logging
// off it only tells so. Tells its failures in message boxes.
void BuildOccupancyReport(DateValue start, DateValue stop, const std::string& workGroups,
                          const std::string& employeeName);
// The same from the report parameters.
void BuildOccupancyReport();

}  // namespace velmora
