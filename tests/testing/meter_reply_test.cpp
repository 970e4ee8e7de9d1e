// The meter's reading line, column by column.
#include "testing/meter_reply.h"

#include <gtest/gtest.h>

#include "core/state.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Seventy-one characters with points at columns 5, 18, 31, 42, 51, 59 and 68, which leaves two
// decimals for each value.
const std::string k100 = "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";
// Each point sits one column further right, at 6, 19, 32, 43, 52, 60 and 69, while units and words
// keep their columns. The place of the points is what tells the two forms apart.
const std::string k1000 = "W=001.2M=OK, L=005.0M=OK, R=005.0M=OK  000.7M<W<010.0   000.7M<F<999.8M";

std::string with(std::string line, std::size_t column, const std::string& text) {
    return line.replace(column - 1, text.size(), text);
}

constexpr int16_t kUnset = 5;  // neither flag value: shows an untouched flag

struct Expect {
    int16_t formatError, range100, wristMeasured, footMeasured;
    float wrist, left, right, wristLow, wristHigh, footLow, footHigh;
};

struct Case {
    const char* what;
    std::string line;
    Expect e;
};

}  // namespace

TEST(MeterReply, EveryRuleOfTheLine) {
    vtest::TempProgramDir dir;
    const Expect ok100{0, -1, -1, -1, 1.23f, 5.0f, 5.0f, 0.75f, 10.0f, 0.75f, 99.98f};
    const Expect ok1000{0, 0, -1, -1, 1.2f, 5.0f, 5.0f, 0.7f, 10.0f, 0.7f, 999.8f};
    // A failed line keeps the readings that could be made, so just the two flags change.
    // Range100Meg ends at -1 even for a line built from k1000, whose good form gives 0.
    auto fail100 = [&](Expect e) {
        e.formatError = -1;
        e.range100 = -1;
        return e;
    };
    // Scratch for the comma expressions below: each assigns e afresh, changes a field and yields
    // e, which is copied into its row before the next row reuses it.
    Expect e;
    const Case cases[] = {
        {"71 characters, 100-megohm form", k100, ok100},
        {"73 characters with CR LF", k100 + "\r\n", ok100},
        {"71 characters, 1000-megohm form", k1000, ok1000},
        {"1000-megohm form with CR LF", k1000 + "\r\n", ok1000},
        {"foot high limit point at 69 instead of 68", with(k100, 66, "999.8"),
         (e = fail100(ok100), e.footHigh = 999.8f, e)},
        {"point at 5 but not at 18: tried in the 1000 form only", with(k100, 16, "005.0"), fail100(ok100)},
        {"1000 form with one point missing", with(k1000, 57, "00007"),
         (e = fail100(ok1000), e.footLow = 7.0f, e)},
        {"lower-case wrist word", with(k100, 8, "m=ok"), (e = fail100(ok100), e.wristMeasured = kUnset, e)},
        {"unknown wrist word", with(k100, 8, "M=XX"), (e = fail100(ok100), e.wristMeasured = kUnset, e)},
        {"unknown foot word", with(k100, 21, "M=ok"), (e = fail100(ok100), e.footMeasured = kUnset, e)},
        {"wrist not measured", with(k100, 8, "M=--"), (e = ok100, e.wristMeasured = 0, e)},
        {"feet not measured", with(k1000, 21, "M=--"), (e = ok1000, e.footMeasured = 0, e)},
        {"LO and HI words count as measured", with(with(k100, 8, "M=LO"), 21, "M=HI"), ok100},
        {"right-foot word and unused columns not examined", with(with(k100, 34, "????"), 54, "xyz"), ok100},
        {"70 characters", k100.substr(0, 70), fail100(ok100)},
        {"69 characters", k100.substr(0, 69), (e = fail100(ok100), e.footHigh = 99.9f, e)},
        {"letters around a point read as 0", with(with(k100, 3, "ab.cd"), 49, "xx.yy"),
         (e = ok100, e.wrist = 0, e.wristHigh = 0, e)},
        {"a blank in place of the leading zero", with(k100, 16, " 5.25"), (e = ok100, e.left = 5.25f, e)},
        {"wrong literal in the 1000 form keeps Range100Meg on", with(k1000, 45, "M<w<"), fail100(ok1000)},
        {"empty line", "", {-1, -1, kUnset, kUnset, 0, 0, 0, 0, 0, 0, 0}},
        {"garbage", "\x01\x7f W=. M=O", {-1, -1, kUnset, kUnset, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedState& g = G();
        g.MeterReplyText = c.line;
        g.WristMeasured = g.FootMeasured = kUnset;
        // No row expects 7, so the parser has to write both of these flags for every line, unlike
        // the measured flags, which may stay at kUnset.
        g.ReplyFormatError = 7;
        g.Range100Meg = 7;
        ParseMeterReply();
        EXPECT_EQ(g.ReplyFormatError, c.e.formatError);
        EXPECT_EQ(g.Range100Meg, c.e.range100);
        EXPECT_EQ(g.WristMeasured, c.e.wristMeasured);
        EXPECT_EQ(g.FootMeasured, c.e.footMeasured);
        // The floats are not reset between cases. The empty line comes after a row that left 1.2
        // and 5.0 here, so its zeros prove that they are written even when there is nothing to
        // read.
        EXPECT_FLOAT_EQ(g.WristResistance, c.e.wrist);
        EXPECT_FLOAT_EQ(g.LeftFootResistance, c.e.left);
        EXPECT_FLOAT_EQ(g.RightFootResistance, c.e.right);
        EXPECT_FLOAT_EQ(g.WristLowLimit, c.e.wristLow);
        EXPECT_FLOAT_EQ(g.WristHighLimit, c.e.wristHigh);
        EXPECT_FLOAT_EQ(g.FootLowLimit, c.e.footLow);
        EXPECT_FLOAT_EQ(g.FootHighLimit, c.e.footHigh);
        EXPECT_EQ(g.MeterReplyText, c.line);  // the line itself is left as it was
    }
}
