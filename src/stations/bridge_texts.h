// What the parts of the external-controller bridge share: where their texts
// go, and the forms of numbers and byte dumps in those texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The window's status line and comm log, as the protocol parts see them.
struct BridgeTexts {
    std::function<void(const std::string&)> statusAndLog;  // status line, then one log line
    std::function<void(const std::string&)> log;           // one log line only
    std::function<void(const std::string&)> status;        // status line only
};

// A whole number with a blank in front when it is not negative ("5" -> " 5").
std::string BridgeNumber(long long value);
// One byte in upper-case hexadecimal without leading zeros (0x03 -> "3").
std::string HexByte(unsigned char byte);
// For each byte a blank and HexByte: "AA AA" dumps as " AA AA", 00 03 as " 0 3".
std::string HexDump(std::string_view bytes);
// A queue or a read as a comm-log line shows it: HexDump of at most the first
// DumpShownBytes bytes, then " ... and N more bytes" for the rest, so a full
// queue cannot make every line several kilobytes long.
inline constexpr std::size_t DumpShownBytes = 64;
std::string LogDump(std::string_view bytes);

// The heartbeat field: whole milliseconds from 0 to 2147483647, blanks
// around them allowed; nothing else (no sign, no fraction, no text).
std::optional<int> HeartbeatMilliseconds(const std::string& text);

// The serial settings text the Start button checks: shorter than four
// characters, a first comma before position 3 (or none), no comma among the
// last three characters or one before position 5, or a baud rate below 100
// or above 10,000,000.
bool BridgeLineSettingsLookWrong(const std::string& text);

}  // namespace velmora
