/*
 * Turns the bytes of the card readers into badge texts and numbers without touching global state.
 * Line readers go through CleanReaderLine and then SerialReaderKey. Proximity readings are first
 * brought to hex, by ConvertCasiBitsToHex or ConvertRw400FrameToHex, the form from which
 * ExtractBadgeBits cuts the badge number. A refusal there carries what CommunicationsErrorText
 * needs for its message. DecodeCardStreamBadge reads a number straight from a bit stream.
 */
#include "identification/readers.h"

#include <cmath>
#include <cstdio>

#include "core/formatting.h"
#include "platform/textfile.h"
#include "identification/identify.h"
#include "identification/lookup.h"

namespace velmora {

// The row number must equal the flag, because ReaderTypeOf uses the flag as the index. A new type
// needs its row at that place and a larger array size.
const std::array<ReaderType, 7> ReaderTypeTable{{
    {ReaderKeyboard, "Keyboard", nullptr, 0, false},
    {ReaderBarcodeWedge, "Barcode-Mag (non RS232)", nullptr, 0, false},
    {ReaderHid5352, "HID 5352 reader", "9600,n,8,1", 0, false},
    {ReaderCasi, "Casi-Rusco 94x, 97x", "19200,n,8,1", 200, false},
    {ReaderGeneralRS232, "General RS232 reader", "9600,n,8,1", 0, false},
    {ReaderHidRw400, "HID RW-400 reader", "57600,n,8,1", 100, true},
    {ReaderUsb, "USB interface readers (includes HID, Casi-Rusco, Indala, Mifare, etc. proximity cards)", nullptr, 0,
     false},
}};

const ReaderType* ReaderTypeOf(int flag) {
    if (flag < 0 || flag >= static_cast<int>(ReaderTypeTable.size())) return nullptr;
    return &ReaderTypeTable[static_cast<std::size_t>(flag)];
}

// Relies on the port types having consecutive flags.
bool UsesReaderPort(int flag) { return flag >= ReaderHid5352 && flag <= ReaderHidRw400; }

namespace {

// The cast keeps codes above 127 positive where char is signed; the range tests and the codes in
// messages need that.
unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// This range also holds punctuation such as ":" and "_", so it serves for trimming the ends and
// not for picking badge characters.
bool inDigitToZ(unsigned char c) { return c >= 48 && c <= 122; }

bool isLetterOrDigit(unsigned char c) { return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122); }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool isBit(unsigned char c) { return c >= 248; }

}  // namespace

std::string ReaderBytesText(std::string_view bytes) { return Cp1252ToUtf8(bytes); }

// For example, "  A12-34" with CR and LF is trimmed to "A12-34", loses the hyphen in the loop and
// comes out as "A1234", whose length 5 is then held against the mask.
CleanedLine CleanReaderLine(std::string_view input, std::string_view mask) {
    CleanedLine r;
    // Too short to judge: shown stays unset, so the caller can tell this from an empty text.
    if (input.size() < 4) return r;
    const unsigned char last = byteAt(input, input.size() - 1);
    if (last != 10 && last != 13) {
        r.shown = ReaderBytesText(input);
        return r;
    }
    std::string_view t = trimBlanks(input);
    while (!t.empty() && !inDigitToZ(byteAt(t, t.size() - 1))) t.remove_suffix(1);
    while (!t.empty() && !inDigitToZ(byteAt(t, 0))) t.remove_prefix(1);
    r.shown = ReaderBytesText(t);

    std::string c;
    // A single character left after trimming is not collected and ends in the refusal for a line
    // without badge characters.
    if (t.size() >= 2) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            const unsigned char ch = byteAt(t, i);
            if (ch == 10 || ch == 13) {
                // Only the part after the last inner line end counts: "123", CR, "456" gives
                // "456".
                c.clear();
            } else if (isLetterOrDigit(ch)) {
                c += static_cast<char>(ch);
            } else if (ch < 32 || ch > 122) {
                r.outcome = LineOutcome::Refused;
                r.message = "Illegal char " + ReaderBytesText(t.substr(i, 1)) + "(ascii " + std::to_string(ch) +
                            ") found in the badge reading.  Please scan again.";
                return r;
            }
        }
    }
    r.shown = c;
    if (c.empty()) {
        r.outcome = LineOutcome::Refused;
        r.message = NoBadgeCharactersMessage;
        return r;
    }
    // The length rule sees the cleaned text, so dropped punctuation does not count towards it.
    if (auto message = BadgeLengthMessage(mask, c.size())) {
        r.outcome = LineOutcome::Refused;
        r.message = *message;
        return r;
    }
    r.outcome = LineOutcome::Cleaned;
    r.cleaned = std::move(c);
    return r;
}

std::string SerialReaderKey(std::string_view cleaned, int lastChars, int skipChars) {
    return CutBarcodeKey(cleaned, ReaderKeyboard, lastChars, skipChars);
}

// The bits 1, 0, 1, 0, 1 give "A8": the first four make 10, and the lone last bit is read as 1000.
std::string ConvertCasiBitsToHex(std::string_view bits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        int d = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            d <<= 1;
            if (i + j < bits.size() && isBit(byteAt(bits, i + j))) d |= 1;
        }
        hex += digits[d];
    }
    return hex;
}

// The bytes 00 00 06 01 02 give the value 060102 in hex; its highest set bit is cleared, which
// leaves "20102".
std::optional<std::string> ConvertRw400FrameToHex(std::string_view frame) {
    if (frame == "????") return std::nullopt;
    if (frame.size() > 15) frame.remove_prefix(2);
    while (!frame.empty() && frame.front() == '\0') frame.remove_prefix(1);
    uint32_t v = 0;
    // Stopping once the value exceeds 7FFFFF hex keeps it within 31 bits, which is why the search
    // for the marker can start at bit 30.
    for (std::size_t i = 0; i < frame.size() && v <= 0x7FFFFFu; ++i) v = v * 256u + byteAt(frame, i);
    for (int bit = 30; bit >= 0; --bit) {
        if (v & (1u << bit)) {
            v &= ~(1u << bit);
            break;
        }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return std::string(buf);
}

// "2C5" with 3 bits to skip and 6 to use is 0010 1100 0101 in bits; 011000 is taken, which is 24.
// Here k counts the bits still to skip and m those still to take.
BadgeBits ExtractBadgeBits(std::string_view hex, int skipBits, int middleBits) {
    BadgeBits r;
    int k = skipBits, m = middleBits;
    uint64_t v = 0;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const unsigned char ch = byteAt(hex, i);
        // A lower-case "a" gives 97 - 55 = 42 and is refused, so the hex text must be in capitals.
        const int d = ch >= 'A' ? ch - 55 : ch - 48;
        if (d < 0 || d > 15) {
            r.ok = false;
            r.refusedPosition = i + 1;
            r.refusedCode = ch;
            return r;
        }
        if (k > 3) {
            k -= 4;
            v = 0;
        } else if (k >= 1) {
            // The skip ends inside this digit: its upper k bits are masked off and the rest begin
            // the badge.
            const int kept = 4 - k;
            v = static_cast<uint64_t>(d) & ((1u << kept) - 1u);
            m -= kept;
            k = 0;
        } else if (m > 3) {
            v = v * 16u + static_cast<uint64_t>(d);
            m -= 4;
        } else if (m >= 1) {
            // Only the upper m bits of this digit belong to the badge, so the value moves up by m
            // and the lower bits are shifted out.
            v = (v << m) + (static_cast<uint64_t>(d) >> (4 - m));
            m = 0;
            break;
        }
    }
    r.badge = v;
    return r;
}

std::string CommunicationsErrorText(std::string_view text, const BadgeBits& refusal, bool hideNumbers) {
    std::string out = "Please scan your badge again.";
    // Returns before any received data is added, so hidden numbers do not appear in the message.
    if (hideNumbers) return out;
    const std::string next = "\n\r";
    out += next + "The received text string was " + ReaderBytesText(text);
    out += next + "Char  " + std::to_string(refusal.refusedPosition) + " was ascii   " +
           std::to_string(refusal.refusedCode);
    out += next + "The received ascii string was:" + next;
    for (std::size_t i = 0; i < text.size(); ++i) out += " " + std::to_string(byteAt(text, i)) + " ";
    return out;
}

uint64_t DecodeCardStreamBadge(std::string_view bits) {
    auto half = [&](std::size_t from) {
        uint64_t v = 0;
        // Bits beyond the end of a short stream count as zeros.
        for (std::size_t i = from; i < from + 19; ++i) v = v * 2u + ((i < bits.size() && isBit(byteAt(bits, i))) ? 1u : 0u);
        return v;
    };
    // A 19-bit half is at most 524287, below the factor of 1000000, so the halves cannot run into
    // each other: 12 and 345 give 12000345.
    return half(1) * 1000000u + half(20);
}

std::string BadgeNumberText(uint64_t badge) { return std::to_string(badge); }

}  // namespace velmora
