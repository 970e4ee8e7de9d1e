// The judgement of a reading without windows: limits in force, items
// judged, low/good/high per item, exemption, labels, codes and messages;
// the test window's own labels; the result screens' animation and blink.
#include "testing/evaluation.h"

#include <gtest/gtest.h>

#include "core/screen_texts.h"
#include "core/state.h"
#include "testing/meter_reply.h"

using namespace velmora;

namespace {

// A reading line in the 100-megohm form (or the 1000-megohm form) with the
// given fields.
std::string Line100(const std::string& w, const std::string& ws, const std::string& l, const std::string& fs,
                    const std::string& r, const std::string& wlo = "00.75", const std::string& whi = "10.00",
                    const std::string& flo = "00.75", const std::string& fhi = "99.98") {
    // With w "01.23", l and r "05.00", both statuses "M=OK" and the default limits this gives
    // "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M". The right foot's
    // status is fixed, so a caller can vary only those of the wrist and the left foot.
    return "W=" + w + ws + ", L=" + l + fs + ", R=" + r + "M=OK  " + wlo + "M<W<" + whi + "   " + flo + "M<F<" +
           fhi + "M";
}
std::string Line1000(const std::string& w, const std::string& l, const std::string& r,
                     const std::string& wlo = "000.7", const std::string& whi = "010.0",
                     const std::string& flo = "000.7", const std::string& fhi = "999.8") {
    // Here all three statuses are fixed at M=OK. The numbers have three digits before the point
    // and one after it, against two and two in Line100.
    return "W=" + w + "M=OK, L=" + l + "M=OK, R=" + r + "M=OK  " + wlo + "M<W<" + whi + "   " + flo + "M<F<" + fhi +
           "M";
}

// The defaults describe an employee who needs both straps (-1 is the "required" flag) and has no
// limits of their own: a limit of -1 leaves the one from the meter line in force.
EmployeeRecord Employee(int16_t wrist = -1, int16_t foot = -1, float wmin = -1, float wmax = -1, float fmin = -1,
                        float fmax = -1, const std::string& id = "A-17") {
    EmployeeRecord e;
    e.FullName = "Doe, Jane";
    e.EmployeeId = id;
    e.WristEnable = wrist;
    e.FootEnable = foot;
    e.WristMin = wmin;
    e.WristMax = wmax;
    e.FootMin = fmin;
    e.FootMax = fmax;
    return e;
}

class Evaluate : public ::testing::Test {
protected:
    // The reading, the limits and the codes live in the shared block behind G(), so without this
    // reset one test would start with the codes of the one before. Within a test nothing is reset
    // between two calls of run().
    void SetUp() override { ResetSharedState(); }
    // The line goes into the shared block, ParseMeterReply reads it from there, and
    // EvaluateReading judges the parsed block. The order matters: without the parse the judgement
    // would use the previous reading. Status codes, fail code and problem bits are then read from
    // G(), labels and message from the returned Evaluation.
    Evaluation run(const EmployeeRecord& e, const std::string& line, int16_t showNonRequired = 0) {
        G().MeterReplyText = line;
        ParseMeterReply();
        return EvaluateReading(e, G(), showNonRequired, 0);
    }
};

}  // namespace

TEST(Judgement, PerItemRulesAndThresholdsInSinglePrecision) {
    struct Case {
        Item item;
        float x, lo, hi;
        bool r100, judged;
        const char* code;
        // The fail code names one failure, 1 to 3 for low and 5 to 7 for high in the order wrist,
        // left, right. The bits are separate powers of two, 1, 2, 4 for low and 8, 16, 32 for
        // high, so several failures can be held in one number.
        int fail, bit;
        float resistance;
        const char* label;
    } cases[] = {
        {Item::Wrist, 1.23f, 0.75f, 10.0f, true, true, "Wok", 0, 0, 1.23f, "  OK     = 1.23 Meg"},
        {Item::Wrist, 0.5f, 0.75f, 10.0f, true, true, "Wlo", 1, 1, 0.5f, "**LOW** = .5 Meg"},
        {Item::LeftFoot, 0.5f, 0.75f, 10.0f, true, true, "Llo", 2, 2, 0.5f, "**LOW** = .5 Meg"},
        {Item::RightFoot, 0.5f, 0.75f, 10.0f, true, true, "Rlo", 3, 4, 0.5f, "**LOW** = .5 Meg"},
        {Item::Wrist, 12.0f, 0.75f, 10.0f, true, true, "Whi", 5, 8, 12.0f, "**HIGH** = 12 Meg"},
        {Item::LeftFoot, 12.0f, 0.75f, 10.0f, true, true, "Lhi", 6, 16, 12.0f, "**HIGH** = 12 Meg"},
        {Item::RightFoot, 12.0f, 0.75f, 10.0f, true, true, "Rhi", 7, 32, 12.0f, "**HIGH** = 12 Meg"},
        // Equal to the high limit is good.
        {Item::Wrist, 10.0f, 0.75f, 10.0f, true, true, "Wok", 0, 0, 10.0f, "  OK     = 10 Meg"},
        // Over range: 99.99 in the 100-megohm form, 999.9 in the other.
        {Item::Wrist, 99.99f, 0.75f, 99.98f, true, true, "Whi", 5, 8, 100.0f, "**HIGH** > 100 Meg"},
        {Item::Wrist, 99.99f, 0.7f, 999.8f, false, true, "Wok", 0, 0, 99.99f, "  OK     = 99.99 Meg"},
        {Item::RightFoot, 999.9f, 0.7f, 999.8f, false, true, "Rhi", 7, 32, 1000.0f, "**HIGH** > 1000 Meg"},
        // The 100-megohm form ignores a low limit under 0.005; the other does not.
        {Item::Wrist, 0.0005f, 0.001f, 10.0f, true, true, "Wok", 0, 0, 0.0005f, "  OK     = .0005 Meg"},
        {Item::Wrist, 0.0005f, 0.001f, 10.0f, false, true, "Wlo", 1, 1, 0.0005f, "**LOW** = .0005 Meg"},
        // Low beats over range.
        {Item::LeftFoot, 99.99f, 200.0f, 300.0f, true, true, "Llo", 2, 2, 99.99f, "**LOW** = 99.99 Meg"},
        // Not judged: the wrist keeps its value, a foot over range becomes C.
        {Item::Wrist, 99.99f, 0.75f, 10.0f, true, false, "W- ", 0, 0, 99.99f, "not used > 100 Meg"},
        {Item::LeftFoot, 99.99f, 0.75f, 10.0f, true, false, "L- ", 0, 0, 100.0f, "not used > 100 Meg"},
        {Item::RightFoot, 999.9f, 0.75f, 10.0f, false, false, "R- ", 0, 0, 1000.0f, "not used > 1000 Meg"},
        {Item::RightFoot, 5.0f, 0.75f, 10.0f, true, false, "R- ", 0, 0, 5.0f, "not used = 5 Meg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A wrist at 99.99 with a high limit of 99.98 shows what r100 changes: when true, the
        // value comes back as 100 and the label has ">" in place of "=". When false, the same
        // 99.99 is an ordinary good value below 999.8.
        ItemResult r = JudgeItem(c.item, c.x, c.lo, c.hi, c.r100, c.judged);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.failCode, c.fail);
        EXPECT_EQ(r.bit, c.bit);
        // Compared without a tolerance: the measured value must come back unchanged, or as exactly
        // 100 or 1000 where it was replaced.
        EXPECT_EQ(r.resistance, c.resistance);
        EXPECT_EQ(r.label, c.label);
    }
}

TEST(Judgement, ItemsJudgedByTheExactStrapFlagsAndTheSelectorSwitch) {
    struct Case {
        // The measured flags decide only when both strap flags are 0: {0, 0, -1, 0} judges the
        // wrist alone. In the row {0, -1, -1, -1} the wrist was measured too, yet it is not
        // judged, because the employee's flags settle it.
        int16_t wrist, foot, wMeasured, fMeasured;
        bool wristJudged, feetJudged;
    } cases[] = {
        {-1, -1, -1, -1, true, true},  {0, -1, -1, -1, false, true}, {-1, 0, -1, -1, true, false},
        {0, 0, -1, 0, true, false},    {0, 0, 0, -1, false, true},   {0, 0, -1, -1, true, true},
        {1, -1, -1, -1, true, true},  // a flag of another value matches neither pattern
        {-1, 1, -1, -1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wrist) + "/" + std::to_string(c.foot));
        CurrentTestBlock t;
        t.WristMeasured = c.wMeasured;
        t.FootMeasured = c.fMeasured;
        ItemsJudged j = JudgedItems(Employee(c.wrist, c.foot), t);
        EXPECT_EQ(j.wrist, c.wristJudged);
        EXPECT_EQ(j.feet, c.feetJudged);
    }
}

TEST_F(Evaluate, GoodReadingWithTheMeterLimits) {
    Evaluation ev = run(Employee(), Line100("01.23", "M=OK", "05.00", "M=OK", "05.00"));
    EXPECT_FALSE(ev.commFailure);
    // Each code is three characters long, so one joined string checks all three items. A code for
    // an item not judged keeps that length with a trailing space, as in "W- ".
    EXPECT_EQ(G().WristStatus + G().LeftFootStatus + G().RightFootStatus, "WokLokRok");
    EXPECT_EQ(G().TestFailCode, 0);
    EXPECT_EQ(G().TestProblemBits, 0);
    EXPECT_EQ(ev.wristLabel, "  OK     = 1.23 Meg");
    // The meter's limits are in force and shown.
    EXPECT_EQ(ev.limits.wristLo, " .75 Meg");
    // The labels are built from the limits at the end of the line: 10.00 loses its zeros and gets
    // a leading space, while 99.98, the top of this form, is shown as "100 Meg" without one.
    EXPECT_EQ(ev.limits.wristHi, " 10 Meg");
    EXPECT_EQ(ev.limits.footHi, "100 Meg");
    EXPECT_EQ(ev.result.title, "OK");
    EXPECT_EQ(ev.result.message, "Readings OK thank you.  Please press the Enter key or click on Cancel.");
    EXPECT_EQ(ev.result.colour, ColourGreen);
    EXPECT_FALSE(ev.result.failed);
    EXPECT_FALSE(ev.otherStrapNote);  // only when asked for
}

TEST_F(Evaluate, EmployeeLimitsReplaceTheMetersAndKeepTheirLabels) {
    // Only the wrist's low limit (0.5) and the feet's high limit (2.0) come from the employee. The
    // wrist's 0.60 is good although the meter's own limit is 0.75, the left foot's 5.00 is high
    // although the meter allows 99.98, and the right foot's 1.00 lies between the meter's 0.75 and
    // the employee's 2.0.
    Evaluation ev = run(Employee(-1, -1, 0.5f, -1, -1, 2.0f), Line100("00.60", "M=OK", "05.00", "M=OK", "01.00"));
    EXPECT_FLOAT_EQ(G().WristLowLimit, 0.5f);
    EXPECT_FLOAT_EQ(G().FootHighLimit, 2.0f);
    EXPECT_EQ(G().WristStatus, "Wok");
    EXPECT_EQ(G().LeftFootStatus, "Lhi");
    EXPECT_EQ(G().RightFootStatus, "Rok");
    EXPECT_FALSE(ev.limits.wristLo);  // the employee's value stays as the window showed it
    EXPECT_FALSE(ev.limits.footHi);
    // The employee has no high limit for the wrist, so the meter's 10.00 stays in force and its
    // label is filled in.
    EXPECT_EQ(ev.limits.wristHi, " 10 Meg");
    EXPECT_EQ(ev.result.title, "Left foot high");
    EXPECT_EQ(ev.result.message, "Left heel is high.  Make sure it is connected and try again.");
    EXPECT_EQ(ev.result.colour, ColourRed);
    EXPECT_TRUE(ev.result.failed);
    EXPECT_EQ(ev.result.fontSize, 12);
}

TEST_F(Evaluate, MeterLimitLabelsInTheTwoForms) {
    // 99.98 reads "100 Meg" only in the 100-megohm form.
    Evaluation a = run(Employee(), Line100("01.23", "M=OK", "05.00", "M=OK", "05.00", "00.75", "99.98"));
    EXPECT_EQ(a.limits.wristHi, "100 Meg");
    Evaluation b = run(Employee(), Line1000("001.2", "005.0", "005.0"));
    EXPECT_EQ(b.limits.footHi, "1000 Meg");
    EXPECT_EQ(b.limits.wristHi, " 10 Meg");
    // The same limit values the other way round.
    CurrentTestBlock t;
    t.WristHighLimit = 99.98f;
    t.FootHighLimit = 999.8f;
    t.WristResistance = t.LeftFootResistance = t.RightFootResistance = 1;
    // Range100Meg is 0 for the 1000-megohm form and -1 for the other. The block is filled by hand
    // here, without a meter line, to pair each top value with the wrong form: 99.98 and 999.8 are
    // then printed as they are instead of as "100 Meg" and "1000 Meg".
    t.Range100Meg = 0;
    EXPECT_EQ(EvaluateReading(Employee(), t, 0, 0).limits.wristHi, " 99.98 Meg");
    t.Range100Meg = -1;
    EXPECT_EQ(EvaluateReading(Employee(), t, 0, 0).limits.footHi, " 999.8 Meg");
}

TEST_F(Evaluate, SeveralFailuresAndTheLastFailCode) {
    struct Case {
        std::string line;
        // The fail code ends as that of the last failing item, while the bits add up. In the
        // second row the wrist gives code 1 and bit 1, then the right foot gives code 7 and bit
        // 32, so the result is 7 and 33.
        int fail, bits;
        std::string message;
    } cases[] = {
        {Line100("00.50", "M=OK", "00.50", "M=OK", "05.00"), 2, 3, " Wrist is Low. Left foot is low."},
        {Line100("00.50", "M=OK", "05.00", "M=OK", "50.00"), 7, 33, " Wrist is Low. Right foot is high."},
        {Line100("12.00", "M=HI", "00.10", "M=OK", "99.99"), 7, 8 | 2 | 32,
         " Wrist is high. Left foot is low. Right foot is high."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The employee's high limit of 10 for the feet is what makes the right foot's 50.00 high,
        // since the meter line alone would allow up to 99.98.
        EmployeeRecord e = Employee(-1, -1, -1, -1, -1, 10.0f);
        Evaluation ev = run(e, c.line);
        EXPECT_EQ(G().TestFailCode, c.fail);
        EXPECT_EQ(G().TestProblemBits, c.bits);
        EXPECT_EQ(ev.result.title, "Multiple problems");
        // With several failures the message is joined from short phrases in the order wrist, left,
        // right, each with its own leading space, which is why the text begins with one.
        EXPECT_EQ(ev.result.message, c.message);
    }
}

TEST_F(Evaluate, WristOnlyEmployeeWithBothFeetOverRange) {
    Evaluation ev = run(Employee(-1, 0), Line100("01.23", "M=OK", "99.99", "M=HI", "99.99"));
    EXPECT_EQ(G().WristStatus + G().LeftFootStatus + G().RightFootStatus, "WokL- R- ");
    // A foot that is not judged still has its over-range 99.99 stored as 100, but it sets no fail
    // code, so the reading as a whole stays good.
    EXPECT_EQ(G().LeftFootResistance, 100.0f);
    EXPECT_EQ(G().RightFootResistance, 100.0f);
    EXPECT_EQ(ev.leftLabel, "not used > 100 Meg");
    EXPECT_EQ(G().TestFailCode, 0);
}

TEST_F(Evaluate, NoteOnStrapsNotRequired) {
    struct Case {
        EmployeeRecord e;
        std::string line;
        std::optional<std::string> note;
    } cases[] = {
        {Employee(-1, 0), Line100("01.23", "M=OK", "05.00", "M=OK", "05.00"), "Foot Straps are good also."},
        {Employee(0, -1), Line100("01.23", "M=OK", "05.00", "M=OK", "05.00"), "Wrist Strap is good also."},
        // A reading equal to its high limit is good but not "in range".
        {Employee(-1, 0), Line100("10.00", "M=OK", "05.00", "M=OK", "05.00"), std::nullopt},
        // A foot not judged but over range (set to 100) is not in range.
        {Employee(-1, 0), Line100("01.23", "M=OK", "99.99", "M=OK", "05.00"), std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The note depends on the required strap as well: in the third row the wrist, at its limit
        // of 10.00, holds back the note about the feet. In the fourth the left foot's 99.99 has
        // become 100, which is above 99.98.
        Evaluation ev = run(c.e, c.line, -1);
        EXPECT_EQ(ev.otherStrapNote, c.note);
    }
    // Shown only for the exact value -1.
    EXPECT_FALSE(run(Employee(-1, 0), Line100("01.23", "M=OK", "05.00", "M=OK", "05.00"), 1).otherStrapNote);
}

// Two things make an employee exempt: an id whose part before the "-" is "eXe" in exactly this
// case, or a high limit for wrist or feet above 1000. A limit of exactly 1000 is not enough.
TEST_F(Evaluate, Exemption) {
    struct Case {
        EmployeeRecord e;
        bool exempt;
    } cases[] = {
        {Employee(-1, -1, -1, -1, -1, -1, "eXe-12"), true},
        {Employee(-1, -1, -1, -1, -1, -1, "EXE-12"), false},
        {Employee(-1, -1, -1, -1, -1, -1, "eXe"), false},  // no "-": empty group
        {Employee(-1, -1, -1, 1000.0f), false},
        {Employee(-1, -1, -1, 1000.5f), true},
        {Employee(-1, -1, -1, -1, -1, 1000.5f), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.e.EmployeeId + " " + std::to_string(c.e.WristMax) + " " + std::to_string(c.e.FootMax));
        Evaluation ev = run(c.e, Line100("12.00", "M=HI", "05.00", "M=OK", "05.00"));
        EXPECT_EQ(ev.exempt, c.exempt);
        // Rows with a wrist limit of their own are left out, because 12.00 is good against 1000 or
        // 1000.5 and the label is not a high one. In the other rows it exceeds the meter's 10.00;
        // rfind from position 0 tests for the prefix.
        if (c.e.WristMax <= 0) {
            EXPECT_EQ(ev.wristLabel.rfind("**HIGH** =", 0), 0u) << ev.wristLabel;  // the label stays
        }
        if (c.exempt) {
            // The exemption replaces the codes and clears the failure, but not the label checked
            // above, so an exempt employee can have a "**HIGH**" label beside a good result.
            EXPECT_EQ(G().WristStatus + G().LeftFootStatus + G().RightFootStatus, "W- L- R- ");
            EXPECT_EQ(G().TestFailCode, 0);
            EXPECT_EQ(G().TestProblemBits, 0);
            EXPECT_EQ(ev.result.message,
                      "Readings OK thank you.  Please press the Enter key or click on Cancel. (Exempt)");
        } else {
            // Without an exemption the wrist is judged as usual: the row with a limit of 1000
            // gives "Wok", the two rows whose ids do not match give "Whi".
            EXPECT_EQ(G().WristStatus, c.e.WristMax <= 0 ? "Whi" : "Wok");
        }
    }
}

TEST_F(Evaluate, CommunicationsFailureKeepsTheEarlierCodes) {
    run(Employee(), Line100("12.00", "M=HI", "05.00", "M=OK", "05.00"));
    // Stops the test here if the first run left no "Whi", since the later check that the code
    // survives would then prove nothing.
    ASSERT_EQ(G().WristStatus, "Whi");
    // The line breaks off inside the right foot's value, before its status and the limits. That
    // fails the whole reading, although the fields for the wrist and left foot are complete.
    Evaluation ev = run(Employee(), "W=01.23M=OK, L=05.00M=OK, R=05.0");
    EXPECT_TRUE(ev.commFailure);
    EXPECT_EQ(G().TestFailCode, 16);
    EXPECT_EQ(G().TestProblemBits, 128);
    // This code still belongs to the first run: a failed line sets only the fail code and the
    // bits, so the status codes must not be taken for the current reading unless commFailure is
    // false.
    EXPECT_EQ(G().WristStatus, "Whi");
    EXPECT_EQ(ev.wristLabel, "    -    ");
    EXPECT_EQ(ev.rightLabel, "    -    ");
    EXPECT_FALSE(ev.limits.wristLo);
    EXPECT_EQ(ev.result.title, "Communications failure");
    EXPECT_EQ(ev.result.message, "Communications failure.  Try pressing the switch longer.");
    // An exempt employee's failed line is still a failure.
    Evaluation ex = run(Employee(-1, -1, -1, -1, -1, -1, "eXe-1"), "W=garbage");
    EXPECT_TRUE(ex.commFailure);
    EXPECT_EQ(G().TestFailCode, 16);
}

TEST(ResultMessages, SingleFailureTextsAndFontSize) {
    struct Case {
        int fail, bits;
        const char *title, *message;
    } cases[] = {
        {1, 1, "Wrist Low", "Wrist strap is low. Check and try again."},
        {2, 2, "Left Foot Low", "Left heel is low.  Check and try again."},
        {3, 4, "Right Foot Low", "Right heel is low.  Check and try again."},
        {5, 8, "Wrist high", "Wrist strap is high.  Make sure it is connected and try again."},
        {6, 16, "Left foot high", "Left heel is high.  Make sure it is connected and try again."},
        {7, 32, "Right foot high", "Right heel is high. Make sure it is connected and try again."},
    };
    for (const auto& c : cases) {
        CurrentTestBlock t;
        // Code and bits are set as a matching pair because both count: code 2 with bit 2 alone
        // gives "Left Foot Low", while code 2 with bits 3 came out as "Multiple problems" in the
        // Evaluate tests.
        t.TestFailCode = static_cast<int16_t>(c.fail);
        t.TestProblemBits = static_cast<int16_t>(c.bits);
        ResultMessage m = ResultMessageFor(t, false, 0);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.message, c.message);
        EXPECT_TRUE(m.failed);
    }
    // The boundary lies between 99 and 100 characters: a failed message gets size 12 up to 99 and
    // size 10 from 100.
    EXPECT_EQ(FailedMessageFontSize(std::string(99, 'x')), 12);
    EXPECT_EQ(FailedMessageFontSize(std::string(100, 'x')), 10);
    // Counted in characters, not bytes: 99 two-byte letters still fit.
    std::string wide;
    // Each round adds one letter of two bytes in UTF-8, so the string ends with 198 bytes and 99
    // characters. A count of bytes would give size 10.
    for (int i = 0; i < 99; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(FailedMessageFontSize(wide), 12);
}

TEST(TestWindowLabels, LimitsAndRequiredStraps) {
    // The second argument asks for rounding to two decimals: 0.754 goes down and 0.746 goes up,
    // both to .75, while false keeps .754.
    EXPECT_EQ(LoadedLimitLabel(0.754f, true), " .75 Meg");
    EXPECT_EQ(LoadedLimitLabel(0.746f, true), " .75 Meg");
    EXPECT_EQ(LoadedLimitLabel(0.754f, false), " .754 Meg");
    EXPECT_EQ(LoadedLimitLabel(10.0f, false), " 10 Meg");
    // A limit of zero or below counts as not set, so the label reads "DipSw" instead of a number.
    EXPECT_EQ(LoadedLimitLabel(0.0f, true), "DipSw");
    EXPECT_EQ(LoadedLimitLabel(-1.0f, false), "DipSw");
    EXPECT_TRUE(HighLabelsExempt(Employee(-1, -1, -1, 1500.0f)));
    // The bound differs from the one in EvaluateReading: 1001 is not exempt for these labels,
    // while 1000.5 already is in the judgement. The id rule accepts "eXe-" in both.
    EXPECT_FALSE(HighLabelsExempt(Employee(-1, -1, -1, 1001.0f)));
    EXPECT_TRUE(HighLabelsExempt(Employee(-1, -1, -1, -1, -1, -1, "eXe-3")));

    struct Case {
        int16_t wrist, foot;
        const char *wristUsed, *footUsed, *instructions;
        // A strap is greyed only when the other one is required. With both flags 0 the selector
        // switch decides, so neither is greyed and the instructions name both straps.
        bool wristGrey, footGrey;
    } cases[] = {
        {-1, -1, "Required", "Required", "Please plug in wrist strap, Step on foot plate, Press and hold the button.",
         false, false},
        {0, -1, "not used", "Required", "Step on foot plate, Press and hold the button.", true, false},
        {-1, 0, "Required", "not used", "Please plug in wrist strap, Press and hold the button.", false, true},
        {0, 0, "if switch", "if switch",
         "Please plug in wrist strap, Step on foot plate, Press and hold the button.", false, false},
    };
    for (const auto& c : cases) {
        StrapLabels s = StrapLabelsFor(c.wrist, c.foot, 0);
        EXPECT_EQ(s.wristUsed, c.wristUsed);
        EXPECT_EQ(s.footUsed, c.footUsed);
        EXPECT_EQ(s.instructions, c.instructions);
        EXPECT_EQ(s.wristGreyed, c.wristGrey);
        EXPECT_EQ(s.footGreyed, c.footGrey);
        if (c.wristGrey) {
            EXPECT_EQ(s.wristColour, SystemActiveBorderColour);
        }
    }
    // Another language's block.
    EXPECT_EQ(StrapLabelsFor(-1, -1, 100).wristUsed, ScreenText(213));
}

TEST(ResultScreens, PressAnimationRunsATwentyTickCycle) {
    PressAnimation a;
    std::vector<int> frames;
    // 41 ticks cover two full cycles and the first step of a third. The frame climbs to 4 by tick
    // 4, stays there through tick 14, falls to 0 by tick 18 and rests until tick 20.
    for (int i = 0; i < 41; ++i) frames.push_back(a.Tick());
    const std::vector<int> cycle = {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0};
    for (int i = 0; i < 40; ++i) EXPECT_EQ(frames[static_cast<std::size_t>(i)], cycle[static_cast<std::size_t>(i % 20)]) << "tick " << i + 1;
    EXPECT_EQ(frames[40], 1);
    // A step of another value starts over upwards.
    PressAnimation b;
    b.FrameStep = 3;
    EXPECT_EQ(b.Tick(), 1);
    EXPECT_EQ(b.FrameStep, 1);

    PressLines both = PressLinesFor(-1, -1), wrist = PressLinesFor(-1, 0), foot = PressLinesFor(0, -1),
               none = PressLinesFor(0, 0);
    EXPECT_TRUE(both.wrist && both.foot && !both.selector);
    EXPECT_TRUE(wrist.wrist && !wrist.foot && !wrist.selector);
    EXPECT_TRUE(!foot.wrist && foot.foot && !foot.selector);
    // The selector line appears only when neither strap is required, and then it stands alone.
    EXPECT_TRUE(!none.wrist && !none.foot && none.selector);
}

TEST(ResultScreens, CartoonBlinksTheFailedGroupsTogether) {
    // CartoonBlinkStep advances this counter itself, and the counter sets the phase: on an odd
    // value every picture is OK, on an even one the failed items show theirs. Four calls from 1
    // therefore give off, on, off, on and leave 5.
    int32_t count = 1;
    CartoonPictures p;
    std::vector<CartoonPictures> seen;
    for (int i = 0; i < 4; ++i) {
        p = CartoonBlinkStep(count, p, "Wlo", "Lok", "Rhi");
        seen.push_back(p);
    }
    // 0.5 s: all OK; 1.0 s: wrist LO and right HI; 1.5 s: OK again; 2.0 s: on.
    EXPECT_EQ(seen[0].wrist + seen[0].left + seen[0].right, 0);
    // The pictures are numbered 0 for OK, 1 for low and 2 for high. None is negative, so a sum of
    // 0 in the other checks means that each one is OK.
    EXPECT_EQ(seen[1].wrist, 1);
    EXPECT_EQ(seen[1].left, 0);
    EXPECT_EQ(seen[1].right, 2);
    EXPECT_EQ(seen[2].wrist + seen[2].right, 0);
    EXPECT_EQ(seen[3].wrist, 1);
    EXPECT_EQ(count, 5);
    // Untested or exempt codes keep the OK picture.
    count = 2;
    CartoonPictures q = CartoonBlinkStep(count, {}, "W- ", "L- ", "W--");
    EXPECT_EQ(q.wrist + q.left + q.right, 0);
}
