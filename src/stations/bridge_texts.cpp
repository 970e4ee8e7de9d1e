/*
 * Formats numbers and bytes for the bridge's texts and checks two typed settings, keeping no state
 * between calls. LogDump shortens long input and leaves the formatting to HexDump, which builds on
 * HexByte.
 */
#include "stations/bridge_texts.h"

#include "core/formatting.h"
#include "platform/textfile.h"

namespace velmora {

std::string BridgeNumber(long long value) { return (value >= 0 ? " " : "") + std::to_string(value); }

std::string HexByte(unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    if (byte >= 16) s += digits[byte >> 4];
    s += digits[byte & 15];
    return s;
}

std::string HexDump(std::string_view bytes) {
    std::string s;
    s.reserve(bytes.size() * 3);
    for (char c : bytes) s += " " + HexByte(static_cast<unsigned char>(c));
    return s;
}

std::string LogDump(std::string_view bytes) {
    if (bytes.size() <= DumpShownBytes) return HexDump(bytes);
    return HexDump(bytes.substr(0, DumpShownBytes)) + " ... and " + std::to_string(bytes.size() - DumpShownBytes) +
           " more bytes";
}

std::optional<int> HeartbeatMilliseconds(const std::string& text) {
    const std::string t = Trim(text);
    // Ten digits are enough for 2147483647 and keep the sum below far from overflowing before the
    // range check.
    if (t.empty() || t.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

bool BridgeLineSettingsLookWrong(const std::string& text) {
    const std::size_t len = text.size();
    if (len < 4) return true;
    const std::size_t first = text.find(',');
    // No comma gives 0, which the next test rejects; "9600,n,8,1" gives 5.
    const std::size_t firstPos = first == std::string::npos ? 0 : first + 1;  // positions count from 1
    if (firstPos < 3) return true;
    // The length check above keeps len - 3 from wrapping round. For "9600,n,8,1" the search starts
    // at index 7 and finds the comma at 8, which is position 9.
    const std::size_t last = text.find(',', len - 3);  // from position len - 2
    if (last == std::string::npos || last + 1 < 5) return true;
    const double baud = LeadingNumberValue(text);
    return baud > 10000000.0 || baud < 100.0;
}

}  // namespace velmora
