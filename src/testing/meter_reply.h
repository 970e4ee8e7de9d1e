// The combo meter's reading line: fixed columns holding the three
// resistances, the wrist and foot status words and the meter's four limits,
// in the 100-megohm form "dd.dd" or the 1000-megohm form "ddd.d".
#pragma once

#include <functional>
#include <string>

#include "core/blocks.h"

namespace velmora {

namespace serial {
class SerialPort;
}

// Least length of a complete reading line.
inline constexpr std::size_t MeterReplyLength = 71;

// Reads MeterReplyText into the current test's resistances, the meter's
// limits, Range100Meg, WristMeasured and FootMeasured; ReplyFormatError
// alone tells afterwards whether the line may be judged.
void ParseMeterReply();
// The same for the reading held in `t` (a station's own test).
void ParseMeterReply(CurrentTestBlock& t);

// Short-reply completion of the single station, before ParseMeterReply: a
// MeterReplyText of fewer than 70 characters gets everything still waiting
// in the meter port, each byte reduced to 7 bits. Port errors are ignored.
// When characters were added and `bridgeLog` is given (the external-
// controller edition passes its bridge's comm log), it gets the warning of
// MeterPortWarningText. Returns the added characters.
std::string CompleteShortMeterReply(serial::SerialPort& meterPort,
                                    const std::function<void(const std::string&)>& bridgeLog = {});
// "Warning - Meter com port still has characters in it.  Received: 0x" and,
// for each character, a blank and its code in upper-case hexadecimal.
std::string MeterPortWarningText(const std::string& added);

}  // namespace velmora
