// The combo meter's reading line: fixed columns holding the three
// resistances, the wrist and foot status words and the meter's four limits,
// in the 100-megohm form "dd.dd" or the 1000-megohm form "ddd.d".
#pragma once

#include <string>

namespace velmora {

// Least length of a complete reading line.
inline constexpr std::size_t MeterReplyLength = 71;

// Reads MeterReplyText into the current test's resistances, the meter's
// limits, Range100Meg, WristMeasured and FootMeasured; ReplyFormatError
// alone tells afterwards whether the line may be judged.
void ParseMeterReply();

}  // namespace velmora
