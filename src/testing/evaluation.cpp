/*
 * Judges a meter reading against an employee's limits and produces the labels, status codes and
 * message that go with it. EvaluateReading is the centre: it settles the limits and which straps
 * count, runs JudgeItem for the wrist and both feet, and builds the message from the collected
 * failures. The CurrentTestBlock is input and output at once, so limits, resistances, statuses and
 * failure bits written by one step are read by the next. EvaluateStationReading adds parsing
 * before it, and publishing and logging after it. The remaining functions supply texts, colours
 * and picture numbers for the screen.
 */
#include "testing/evaluation.h"

#include <cmath>

#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "testing/meter_reply.h"

namespace velmora {

namespace {

// A reading at or above these values counts as over range on the 100 and 1000 Meg ranges, and is
// then shown as "> 100 Meg" or "> 1000 Meg".
constexpr float OverRange100 = 99.99f;
constexpr float OverRange1000 = 999.9f;

// What one item can yield. The bits differ between all items and directions, so several failures
// fit into one number: 1, 2 and 4 for low, 8, 16 and 32 for high.
struct ItemCodes {
    const char *good, *low, *high, *notJudged;
    int16_t lowFail, highFail, lowBit, highBit;
    int lowText, highText;            // the several-failures texts
    int lowTitle, lowMessage;         // the one-failure texts
    int highTitle, highMessage;
};

// The enum value is the index, so the rows must stay in the order of Item: wrist, left foot, right
// foot.
const ItemCodes& CodesOf(Item item) {
    static const ItemCodes codes[] = {
        {"Wok", "Wlo", "Whi", "W- ", 1, 5, 1, 8, 171, 174, 126, 131, 123, 134},
        {"Lok", "Llo", "Lhi", "L- ", 2, 6, 2, 16, 172, 175, 128, 132, 125, 135},
        {"Rok", "Rlo", "Rhi", "R- ", 3, 7, 4, 32, 173, 176, 127, 133, 124, 136},
    };
    return codes[static_cast<int>(item)];
}

std::string Meg(float x) { return ShortNumberText(static_cast<double>(x)) + " Meg"; }

// The characters of a UTF-8 text as the screen counts them (UTF-16 units).
std::size_t Utf16Length(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes of the form 10xxxxxx continue a character already counted at its first byte.
        if ((c & 0xC0) == 0x80) continue;
        // A first byte of F0 or more opens a four-byte character, which needs two UTF-16 units; a
        // two-byte "é" counts 1, an emoji 2.
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The value just below the range's end is shown as the full range: 99.98 reads "100 Meg" on the
// 100 Meg range, but as its own number on the other. The comparison is exact, so the limit must
// come from the same float value.
std::string MeterLimitLabel(float limit, bool range100Meg) {
    if (range100Meg && limit == 99.98f) return "100 Meg";
    if (!range100Meg && limit == 999.8f) return "1000 Meg";
    return Meg(limit);
}

}  // namespace

// "eXe-12" gives "eXe"; an id without a dash, or one that begins with it, gives an empty group.
std::string WorkGroupOf(const std::string& employeeId) {
    auto dash = employeeId.find('-');
    return dash == std::string::npos ? std::string() : employeeId.substr(0, dash);
}

// The comparisons are strict, so a maximum of exactly 1000 does not exempt, and the group name
// must match in upper and lower case.
bool IsExemptEmployee(const EmployeeRecord& e) {
    return e.WristMax > 1000.0f || e.FootMax > 1000.0f || WorkGroupOf(e.EmployeeId) == "eXe";
}

std::string ChosenText(int id, int16_t languageOffset) { return ScreenText(id + languageOffset); }

// A positive limit in the employee's record replaces the one in the test block; zero or less
// leaves the block's limit standing. It has to run before anything is judged.
void ApplyLimitsInForce(const EmployeeRecord& e, CurrentTestBlock& t) {
    if (e.WristMin > 0) t.WristLowLimit = e.WristMin;
    if (e.WristMax > 0) t.WristHighLimit = e.WristMax;
    if (e.FootMin > 0) t.FootLowLimit = e.FootMin;
    if (e.FootMax > 0) t.FootHighLimit = e.FootMax;
}

// An enable value of -1 means required and 0 not required. If neither is required, the part that
// was measured alone is the one judged. The two conditions exclude each other, so wrist and feet
// are never both switched off here.
ItemsJudged JudgedItems(const EmployeeRecord& e, const CurrentTestBlock& t) {
    ItemsJudged j;
    const bool bothOff = e.WristEnable == 0 && e.FootEnable == 0;
    if ((e.FootEnable == -1 && e.WristEnable == 0) || (bothOff && !t.WristMeasured && t.FootMeasured))
        j.wrist = false;
    if ((e.FootEnable == 0 && e.WristEnable == -1) || (bothOff && t.WristMeasured && !t.FootMeasured))
        j.feet = false;
    return j;
}

// Judges one reading without touching the test block; the caller stores the result. failCode and
// bit are set just for a judged item that fails.
ItemResult JudgeItem(Item item, float x, float lo, float hi, bool range100Meg, bool judged) {
    const ItemCodes& c = CodesOf(item);
    const float T = range100Meg ? OverRange100 : OverRange1000;
    const float C = range100Meg ? 100.0f : 1000.0f;
    const char* overText = range100Meg ? "> 100 Meg" : "> 1000 Meg";
    ItemResult r;
    r.resistance = x;
    if (!judged) {
        r.code = c.notJudged;
        if (x >= T) {
            r.label = std::string("not used ") + overText;
            // An over-range foot is recorded as the full range, 100 or 1000, while an unused wrist
            // keeps the value it was measured with.
            if (item != Item::Wrist) r.resistance = C;
        } else {
            r.label = "not used =" + Meg(x);
        }
        return r;
    }
    // On the 100 Meg range a low limit under 0.005 counts as no limit, so with 0.004 a reading of
    // 0.003 is not low.
    const bool low = range100Meg ? (lo >= 0.005f && x < lo) : (x < lo);
    // Low is tested first and both limits are inclusive: with limits 0.75 and 10, readings of 0.75
    // and 10 pass, 0.74 is low and 10.01 is high.
    if (low) {
        r.code = c.low;
        r.failCode = c.lowFail;
        r.bit = c.lowBit;
        r.label = "**LOW** =" + Meg(x);
    } else if (x < T && x <= hi) {
        r.code = c.good;
        r.label = "  OK     =" + Meg(x);
    } else if (x < T && x > hi) {
        r.code = c.high;
        r.failCode = c.highFail;
        r.bit = c.highBit;
        r.label = "**HIGH** =" + Meg(x);
    } else {
        // Over range; a value that compares with nothing counts here too.
        r.code = c.high;
        r.failCode = c.highFail;
        r.bit = c.highBit;
        // Over range fails even under a higher limit: on the 100 Meg range, 99.99 with a high
        // limit of 120 ends here and is recorded as 100.
        r.resistance = C;
        r.label = std::string("**HIGH** ") + overText;
    }
    return r;
}

float FailedMessageFontSize(const std::string& message) { return Utf16Length(message) < 100 ? 12.0f : 10.0f; }

// Chooses between three forms: no bits is a pass, one bit gets its own title and message, and
// several bits share a title over a list of short texts.
ResultMessage ResultMessageFor(const CurrentTestBlock& t, bool exempt, int16_t languageOffset) {
    ResultMessage m;
    const int bits = t.TestProblemBits;
    if (bits == 0) {
        m.title = ChosenText(137, languageOffset);
        m.message = ChosenText(130, languageOffset) + (exempt ? " (Exempt)" : "");
        m.colour = ColourGreen;
        m.fontSize = 12;
        return m;
    }
    m.failed = true;
    m.colour = ColourRed;
    // With a single bit set, TestFailCode belongs to that same failure, so the code can pick the
    // texts: bit 8 with code 5 gives title 123 and message 134.
    const bool single = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
    if (single) {
        int title = 0, message = 0;
        for (Item item : {Item::Wrist, Item::LeftFoot, Item::RightFoot}) {
            const ItemCodes& c = CodesOf(item);
            if (t.TestFailCode == c.lowFail) title = c.lowTitle, message = c.lowMessage;
            if (t.TestFailCode == c.highFail) title = c.highTitle, message = c.highMessage;
        }
        if (t.TestFailCode == 16) title = 129, message = 138;
        m.title = title ? ChosenText(title, languageOffset) : std::string();
        m.message = message ? ChosenText(message, languageOffset) : std::string();
    } else {
        // The bits are used here because the fail code names just one of the failures. Bits 17,
        // that is 1 and 16, give text 171 for the wrist and then 175 for the left foot.
        for (Item item : {Item::Wrist, Item::LeftFoot, Item::RightFoot}) {
            const ItemCodes& c = CodesOf(item);
            if (bits & c.lowBit)
                m.message += " " + ChosenText(c.lowText, languageOffset);
            else if (bits & c.highBit)
                m.message += " " + ChosenText(c.highText, languageOffset);
        }
        m.title = ChosenText(170, languageOffset);
    }
    m.fontSize = FailedMessageFontSize(m.message);
    return m;
}

// The order matters: limits first, then the judging, then the exemption, and the message last,
// since it reads the bits the earlier steps leave behind.
Evaluation EvaluateReading(const EmployeeRecord& e, CurrentTestBlock& t, int16_t showNonRequiredStrapResults,
                           int16_t languageOffset) {
    Evaluation ev;
    ApplyLimitsInForce(e, t);
    t.TestProblemBits = 0;
    // An unreadable reply ends here with code 16 and bit 128. No resistance is judged and the
    // exemption below is not reached, so an exempt employee gets the failure message too.
    if (t.ReplyFormatError) {
        ev.commFailure = true;
        t.TestFailCode = 16;
        t.TestProblemBits = static_cast<int16_t>(t.TestProblemBits | 128);
        ev.wristLabel = ev.leftLabel = ev.rightLabel = NoResultLabelText;
        ev.result.failed = true;
        ev.result.colour = ColourRed;
        ev.result.title = ChosenText(129, languageOffset);
        ev.result.message = ChosenText(138, languageOffset);
        ev.result.fontSize = FailedMessageFontSize(ev.result.message);
        return ev;
    }
    t.TestFailCode = 0;
    const bool r100 = t.Range100Meg != 0;
    // Labels are made just for limits the employee's record leaves open, which are the ones still
    // taken from the test block.
    if (e.WristMin <= 0) ev.limits.wristLo = MeterLimitLabel(t.WristLowLimit, r100);
    if (e.WristMax <= 0) ev.limits.wristHi = MeterLimitLabel(t.WristHighLimit, r100);
    if (e.FootMin <= 0) ev.limits.footLo = MeterLimitLabel(t.FootLowLimit, r100);
    if (e.FootMax <= 0) ev.limits.footHi = MeterLimitLabel(t.FootHighLimit, r100);

    const ItemsJudged judged = JudgedItems(e, t);
    // The references let the loop write straight into the test block and the evaluation. Both feet
    // share one pair of limits and one judged flag.
    struct Slot {
        Item item;
        float& x;
        float lo, hi;
        bool judged;
        std::string& status;
        std::string& label;
    } slots[] = {
        {Item::Wrist, t.WristResistance, t.WristLowLimit, t.WristHighLimit, judged.wrist, t.WristStatus, ev.wristLabel},
        {Item::LeftFoot, t.LeftFootResistance, t.FootLowLimit, t.FootHighLimit, judged.feet, t.LeftFootStatus,
         ev.leftLabel},
        {Item::RightFoot, t.RightFootResistance, t.FootLowLimit, t.FootHighLimit, judged.feet, t.RightFootStatus,
         ev.rightLabel},
    };
    for (Slot& s : slots) {
        ItemResult r = JudgeItem(s.item, s.x, s.lo, s.hi, r100, s.judged);
        // The stored resistance is replaced as well, so an over-range value is published and
        // logged as 100 or 1000.
        s.x = r.resistance;
        s.status = r.code;
        s.label = r.label;
        if (r.failCode) {
            // The last failing item sets the code while the bits add up: a low wrist and a high
            // right foot leave code 7 and bits 33.
            t.TestFailCode = r.failCode;
            t.TestProblemBits = static_cast<int16_t>(t.TestProblemBits | r.bit);
        }
    }

    if (showNonRequiredStrapResults == -1) {
        // The fail code says nothing about items that were not judged, so all three resistances
        // are compared again. The high limits are exclusive here: a reading equal to one passes
        // JudgeItem but gets no note.
        const bool allInRange = t.TestFailCode <= 0 && t.WristLowLimit <= t.WristResistance &&
                                t.WristResistance < t.WristHighLimit && t.FootLowLimit <= t.LeftFootResistance &&
                                t.LeftFootResistance < t.FootHighLimit && t.FootLowLimit <= t.RightFootResistance &&
                                t.RightFootResistance < t.FootHighLimit;
        if (allInRange)
            ev.otherStrapNote = (e.FootEnable == -1 && e.WristEnable == 0) ? "Wrist Strap is good also."
                                                                           : "Foot Straps are good also.";
    }

    ev.exempt = IsExemptEmployee(e);
    // The exemption wipes failures already found, so the message below becomes a pass with "
    // (Exempt)". The labels in ev keep what was judged, so "**LOW**" can still stand beside it.
    if (ev.exempt) {
        t.ReplyFormatError = 0;
        t.TestFailCode = 0;
        t.TestProblemBits = 0;
        t.WristStatus = "W- ";
        t.LeftFootStatus = "L- ";
        t.RightFootStatus = "R- ";
    }
    ev.result = ResultMessageFor(t, ev.exempt, languageOffset);
    return ev;
}

// Copies a finished test into the shared state, where it replaces the values of the test before
// it. Call it after the evaluation, since statuses, bits and corrected resistances are settled
// there.
void PublishTestValues(const TestContext& ctx) {
    SharedState& g = G();
    const CurrentTestBlock& t = ctx.test;
    g.CurrentEmployeeIndex = ctx.employee;
    g.MeterReplyText = t.MeterReplyText;
    g.WristResistance = t.WristResistance;
    g.LeftFootResistance = t.LeftFootResistance;
    g.RightFootResistance = t.RightFootResistance;
    g.Range100Meg = t.Range100Meg;
    g.ReplyFormatError = t.ReplyFormatError;
    g.WristMeasured = t.WristMeasured;
    g.FootMeasured = t.FootMeasured;
    g.WristLowLimit = t.WristLowLimit;
    g.WristHighLimit = t.WristHighLimit;
    g.FootLowLimit = t.FootLowLimit;
    g.FootHighLimit = t.FootHighLimit;
    g.WristStatus = t.WristStatus;
    g.LeftFootStatus = t.LeftFootStatus;
    g.RightFootStatus = t.RightFootStatus;
    g.TestFailCode = t.TestFailCode;
    g.TestProblemBits = t.TestProblemBits;
}

// True means a readable reply with no failure bits, which includes exempt employees. A failed test
// or an unreadable reply is still published and logged; an employee index out of range returns
// false before any of that.
bool EvaluateStationReading(TestContext& ctx, const std::string& stationId) {
    const SharedState& g = G();
    if (ctx.employee < 0 || ctx.employee >= g.Employees.Slots()) return false;
    CurrentTestBlock& t = ctx.test;
    ParseMeterReply(t);
    // No short-reply completion: the text is judged as the station collected it.
    const Evaluation ev = EvaluateReading(g.Employees[ctx.employee], t, 0, g.LanguageOffset);
    PublishTestValues(ctx);
    WriteTestRecord(stationId, ctx.employee, t);
    return !ev.commFailure && t.TestProblemBits == 0;
}

std::string LoadedLimitLabel(float limit, bool lowLimit) {
    if (limit <= 0) return "DipSw";
    double v = static_cast<double>(limit);
    // Rounds a low limit to hundredths, which also drops float noise: 0.746 becomes 0.751, then 75
    // after the floor, and shows as 0.75. High limits are shown unrounded.
    if (lowLimit) v = std::floor((v + 0.005) * 100.0) / 100.0;
    return ShortNumberText(v) + " Meg";
}

bool HighLabelsExempt(const EmployeeRecord& e) {
    return e.WristMax > 1001.0f || WorkGroupOf(e.EmployeeId) == "eXe";
}

// Any nonzero enable value counts as required. Text 166 joins the instructions when the wrist is
// used, 167 when the feet are, and 169 closes them in each case; with neither required, the full
// instructions are shown.
StrapLabels StrapLabelsFor(int16_t wristEnable, int16_t footEnable, int16_t languageOffset) {
    StrapLabels s;
    const std::string required = ChosenText(113, languageOffset);
    const std::string all = ChosenText(166, languageOffset) + ", " + ChosenText(167, languageOffset) + ", " +
                            ChosenText(169, languageOffset) + ".";
    const bool wrist = wristEnable != 0, foot = footEnable != 0;
    if (wrist && foot) {
        s.wristUsed = s.footUsed = required;
        s.wristColour = s.footColour = SystemWindowTextColour;
        s.instructions = all;
    } else if (!wrist && foot) {
        s.wristUsed = ChosenText(115, languageOffset);
        s.wristColour = SystemActiveBorderColour;
        s.wristGreyed = true;
        s.footUsed = required;
        s.instructions = ChosenText(167, languageOffset) + ", " + ChosenText(169, languageOffset) + ".";
    } else if (wrist && !foot) {
        s.wristUsed = required;
        s.footUsed = ChosenText(115, languageOffset);
        s.footColour = SystemActiveBorderColour;
        s.footGreyed = true;
        s.instructions = ChosenText(166, languageOffset) + ", " + ChosenText(169, languageOffset) + ".";
    } else {
        s.wristUsed = s.footUsed = ChosenText(114, languageOffset);
        s.wristColour = s.footColour = SystemWindowTextColour;
        s.instructions = all;
    }
    return s;
}

// The index swings between -1 and 9 while the returned frame is held to 0 to 4. The picture
// therefore runs up to 4, rests there for 11 ticks, runs back and starts again, 20 ticks for a
// full round.
int PressAnimation::Tick() {
    // A step of 0 would leave the index standing still, so anything but 1 or -1 is set to
    // forwards.
    if (FrameStep != 1 && FrameStep != -1) FrameStep = 1;
    if (FrameIndex > 8) {
        FrameIndex = 8;
        FrameStep = -1;
    } else if (FrameIndex < 0) {
        FrameIndex = 0;
        FrameStep = 1;
    } else {
        FrameIndex = static_cast<int16_t>(FrameIndex + FrameStep);
    }
    int frame = FrameIndex < 4 ? FrameIndex : 4;
    return frame < 0 ? 0 : frame;
}

PressLines PressLinesFor(int16_t wristEnable, int16_t footEnable) {
    return {wristEnable != 0, footEnable != 0, wristEnable == 0 && footEnable == 0};
}

// Odd counts return cleared pictures and even counts the failure pictures, which makes them blink.
// The count is advanced through the reference, so the caller must keep it between calls.
CartoonPictures CartoonBlinkStep(int32_t& blinkCount, const CartoonPictures& current, const std::string& wristStatus,
                                 const std::string& leftStatus, const std::string& rightStatus) {
    CartoonPictures p = current;
    if (blinkCount % 2 != 0) {
        p = CartoonPictures{};
    } else {
        // "Wlo" selects picture 1 and "Whi" picture 2; with any other code the picture passed in
        // through current stays.
        auto pick = [](const std::string& code, char letter, int& picture) {
            if (code == std::string(1, letter) + "lo") picture = 1;
            if (code == std::string(1, letter) + "hi") picture = 2;
        };
        pick(wristStatus, 'W', p.wrist);
        pick(leftStatus, 'L', p.left);
        pick(rightStatus, 'R', p.right);
    }
    ++blinkCount;
    return p;
}

}  // namespace velmora
