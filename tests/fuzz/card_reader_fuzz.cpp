// What the serial card readers send: General RS232 and HID5352 lines, the
// Casi bit stream, HID RW-400 frames and the hex text of proximity cards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "identification/readers.h"

// Reads four number bytes and a mask from the front of the input and treats what remains as one
// reader line. That line runs through the cleaner, the key cut, both hex conversions and the plain
// bit extraction, so a single input exercises them together. Results are thrown away; a run counts
// as good when nothing crashes or throws.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::Input in(data, size);
    // The offsets let the counts go negative: characters run from -128 to 127, bits from -64 to
    // 191.
    const int lastChars = in.byte() - 128;
    const int skipChars = in.byte() - 128;
    const int skipBits = in.byte() - 64;
    const int middleBits = in.byte() - 64;
    const std::string mask(in.text());
    const std::string_view line = in.rest();

    const CleanedLine cleaned = CleanReaderLine(line, mask);
    if (cleaned.outcome == LineOutcome::Cleaned) (void)SerialReaderKey(cleaned.cleaned, lastChars, skipChars);
    (void)SerialReaderKey(line, lastChars, skipChars);

    const std::string hex = ConvertCasiBitsToHex(line);
    const BadgeBits bits = ExtractBadgeBits(hex, skipBits, middleBits);
    (void)CommunicationsErrorText(hex, bits, false);
    if (auto frame = ConvertRw400FrameToHex(line)) {
        const BadgeBits rw = ExtractBadgeBits(*frame, skipBits, middleBits);
        (void)CommunicationsErrorText(*frame, rw, true);
    }
    const BadgeBits raw = ExtractBadgeBits(line, skipBits, middleBits);
    (void)CommunicationsErrorText(line, raw, false);
    (void)BadgeNumberText(DecodeCardStreamBadge(line));
    (void)ReaderBytesText(line);
    return 0;
}
