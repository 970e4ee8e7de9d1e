// The log repair: LOG.TXT cleaned in place. Only lines that look like test
// or exit records with a usable date and time stay; they are put in order of
// universal time, a line repeating the one before it goes, and the log is
// rewritten. What it finds is told through the message window. Every stop
// before the rewrite leaves the log as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.h"

namespace velmora {

// The test of one line (already trimmed): true when it looks like a log
// record, with its universal time (date and time less the GMT difference in
// whole hours) after the first moment of 2000.
bool IsLegitimateLogLine(std::string_view trimmedLine, DateValue& universalTime);

// Puts the indices in `order` into order of `times[order[i]]`; lines with
// equal times keep their order. Returns the number of swaps made (one pass
// for a log already in order).
int64_t SortByUniversalTime(const std::vector<DateValue>& times, std::vector<int32_t>& order);

// The number of lines the repair takes for a log of this many bytes: one
// per 80 bytes, halves to the even neighbour.
int64_t LogRepairCapacity(std::uintmax_t logBytes);

// Name of the complete repaired copy written beside LOG.TXT before the log
// itself is rewritten; it is removed once the log holds the result.
inline constexpr const char* LogRepairCopyFileName = "LogRepair.tmp";

// Repairs LOG.TXT as in force now (the pending records are appended first).
void RepairLogFile();

}  // namespace velmora
