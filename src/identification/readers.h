// Serial card readers: the reader types and the shapes in which each one
// delivers a card, turned into the text and number the identification looks
// up. Everything here works on the received bytes alone; the handlers that
// identify the holder are in readers_identify.h, the port and its
// end-of-stream timer in readers_port.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// --- reader types (BarCodeFlag) ---------------------------------------------

inline constexpr int16_t ReaderKeyboard = 0;
inline constexpr int16_t ReaderBarcodeWedge = 1;
inline constexpr int16_t ReaderHid5352 = 2;
inline constexpr int16_t ReaderCasi = 3;
inline constexpr int16_t ReaderGeneralRS232 = 4;
inline constexpr int16_t ReaderHidRw400 = 5;
inline constexpr int16_t ReaderUsb = 6;

struct ReaderType {
    int16_t flag;
    const char* caption;      // as the identification dialog offers it
    const char* settings;     // line settings of the reader port; nullptr: no port
    int endOfStreamMs;        // a timed reading ends this long after its first chunk; 0: by its line end or Enter
    bool keepsNul;            // NUL bytes of the stream are kept
};

extern const std::array<ReaderType, 7> ReaderTypeTable;

// The row of a reader type; nullptr outside 0 to 6.
const ReaderType* ReaderTypeOf(int flag);
// The types whose cards arrive on the card-reader port: 2, 3, 4 and 5.
bool UsesReaderPort(int flag);

// --- the line of a General RS232 or HID5352 reader ---------------------------

enum class LineOutcome { Incomplete, Refused, Cleaned };

struct CleanedLine {
    LineOutcome outcome = LineOutcome::Incomplete;
    // What the entry box shows last (UTF-8); nullopt while nothing was shown.
    std::optional<std::string> shown;
    std::string cleaned;  // the cleaned text when Cleaned
    std::string message;  // the refusal's message when Refused
};

// Waits for at least 4 characters ending in CR or LF, trims the blanks and
// the characters outside "0" to "z" at both ends, keeps the letters and
// digits after the last line end inside, refuses control characters and
// codes above 122, refuses a line left without any letter or digit
// (NoBadgeCharactersMessage), then applies the length rule of `mask`
// (BadgeLengthMessage, lookup.h).
CleanedLine CleanReaderLine(std::string_view input, std::string_view mask);

// The key of a cleaned reading: the bar-code cut of BarcodeLastChars and
// BarcodeSkipChars, whatever the reader type.
std::string SerialReaderKey(std::string_view cleaned, int lastChars, int skipChars);

// --- proximity cards ------------------------------------------------------------

// One character per bit (a code of 248 or more is a one), four to a hex
// digit, most significant first; a short last group is padded with zeros.
std::string ConvertCasiBitsToHex(std::string_view bits);

// The HID RW-400 frame as hex: nullopt for the reader's read error "????".
// A frame of more than 15 characters loses its first two; leading NULs are
// dropped; up to four bytes form the value, whose leading marker bit is
// cleared.
std::optional<std::string> ConvertRw400FrameToHex(std::string_view frame);

struct BadgeBits {
    bool ok = true;
    uint64_t badge = 0;
    std::size_t refusedPosition = 0;  // counted from 1 when !ok
    unsigned char refusedCode = 0;
};

// The `middleBits` bits of the card after its first `skipBits`, most
// significant first. Only "0" to "9" and "A" to "F" are digits; any other
// character met on the way refuses the text.
BadgeBits ExtractBadgeBits(std::string_view hex, int skipBits, int middleBits);

// The text of the communications-error window for a refused hex text: the
// request to scan again and, unless hidden, the text received, the refused
// character and the codes of all characters.
std::string CommunicationsErrorText(std::string_view text, const BadgeBits& refusal, bool hideNumbers);

// --- the raw card stream of a Casi 44-character frame ----------------------------

// The badge number of the stream: after its first character, 19 bits of the
// high half and 19 of the low half; high * 1,000,000 + low.
uint64_t DecodeCardStreamBadge(std::string_view bits);

// Whole numbers as the look-ups and enrolment write them.
std::string BadgeNumberText(uint64_t badge);

// The stream's bytes as the entry box shows them (Windows-1252 to UTF-8).
std::string ReaderBytesText(std::string_view bytes);

}  // namespace velmora
