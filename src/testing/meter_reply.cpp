/*
 * Splits the meter's fixed-column line into numbers and status flags, and decides whether its
 * layout can be trusted for judgement. The numbers are stored first, even from a malformed line,
 * so ReplyFormatError has to be checked before they are used. That flag starts as an error, is
 * cleared only by a full match of separators and decimal points, and can be set again by the
 * closing checks.
 */
#include "testing/meter_reply.h"

#include "core/formatting.h"
#include "core/state.h"

namespace velmora {

namespace {

// Columns are counted from 1; columns past the end read as empty.
std::string columns(const std::string& text, std::size_t first, std::size_t count) {
    // substr throws when its start lies past the end, so short lines are caught here and yield
    // empty fields.
    if (first < 1 || first > text.size()) return std::string();
    return text.substr(first - 1, count);
}

bool pointAt(const std::string& text, std::size_t column) { return columns(text, column, 1) == "."; }

bool pointsAt(const std::string& text, std::initializer_list<std::size_t> cols) {
    for (std::size_t c : cols)
        if (!pointAt(text, c)) return false;
    return true;
}

float numberField(const std::string& text, std::size_t first) {
    return static_cast<float>(LeadingNumberValue(columns(text, first, 5)));
}

// Sets `measured` from a status word; false when the word is none of the four.
bool readStatusWord(const std::string& word, int16_t& measured) {
    // An unknown word leaves `measured` at its earlier value.
    if (word == "M=--") {
        measured = 0;
        return true;
    }
    if (word == "M=OK" || word == "M=LO" || word == "M=HI") {
        measured = -1;
        return true;
    }
    return false;
}

}  // namespace

void ParseMeterReply() { ParseMeterReply(G()); }

void ParseMeterReply(CurrentTestBlock& g) {
    const std::string& t = g.MeterReplyText;

    g.ReplyFormatError = -1;
    g.Range100Meg = -1;

    g.WristResistance = numberField(t, 3);
    g.LeftFootResistance = numberField(t, 16);
    g.RightFootResistance = numberField(t, 29);
    g.WristLowLimit = numberField(t, 40);
    g.WristHighLimit = numberField(t, 49);
    g.FootLowLimit = numberField(t, 57);
    g.FootHighLimit = numberField(t, 66);

    bool layout = columns(t, 1, 2) == "W=" && columns(t, 12, 4) == ", L=" && columns(t, 25, 4) == ", R=" &&
                  columns(t, 45, 4) == "M<W<" && columns(t, 62, 4) == "M<F<" && columns(t, 71, 1) == "M";
    // The decimal points tell the two forms apart: with the wrist field starting at column 3,
    // 12.34 has its point in column 5 and 123.4 in column 6.
    if (layout) {
        if (pointsAt(t, {18, 5})) {
            if (pointsAt(t, {42, 31, 59, 51, 68})) {
                g.ReplyFormatError = 0;
                g.Range100Meg = -1;
            }
        } else if (pointsAt(t, {19, 6, 43, 32, 60, 52, 69})) {
            g.ReplyFormatError = 0;
            g.Range100Meg = 0;
        }
    }

    // These checks come last because they may only set the error again, never clear it.
    if (!readStatusWord(columns(t, 8, 4), g.WristMeasured)) g.ReplyFormatError = -1;
    if (!readStatusWord(columns(t, 21, 4), g.FootMeasured)) g.ReplyFormatError = -1;
    if (t.size() < 70) g.ReplyFormatError = -1;
}

}  // namespace velmora
