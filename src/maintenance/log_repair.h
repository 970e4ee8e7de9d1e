// The log repair: LOG.TXT cleaned. Only lines that look like test
// or exit records with a usable date and time stay; they are put in order of
// universal time, a line repeating the one before it goes, and the log is
// replaced (core/log_replace.h). What it finds is told through the message
// window. Every stop before the replacement leaves the log as it was.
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
// equal times keep their order. Returns the number of swaps that exchanging
// neighbours would make: the pairs found out of order. O(n log n); a log
// already in order takes one pass.
int64_t SortByUniversalTime(const std::vector<DateValue>& times, std::vector<int32_t>& order);

// The number of lines the repair takes for a log of this many bytes: one
// per 80 bytes, halves to the even neighbour.
int64_t LogRepairCapacity(std::uintmax_t logBytes);

// Name of the repaired log while it is written beside LOG.TXT, before it is
// renamed over it. One left by an interrupted repair stops the next repair,
// whose message names it; it is not read or removed.
inline constexpr const char* LogRepairCopyFileName = "LogRepair.tmp";

// Repairs LOG.TXT as in force now (the pending records are appended first).
void RepairLogFile();

}  // namespace velmora
