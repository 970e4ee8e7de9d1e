#include "core/formatting.h"

#include "core/display_dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/scripted_host.h"

using namespace velmora;

namespace {

struct FixedCase {
    std::string (*fn)(float);
    float value;
    const char* expected;
};

TEST(FixedFormats, TableOfValues) {
    const FixedCase cases[] = {
        {FormatFixed3d2, 12.5f, "012.50"},   {FormatFixed3d2, 0.35f, "000.35"},
        {FormatFixed3d2, 9.996f, "010.00"},  {FormatFixed3d2, 1234.5f, "1234.50"},
        {FormatFixed3d3, 0.1f, "000.100"},   {FormatFixed3d3, 0.0f, "0.000"},
        {FormatFixed3d3, -0.5f, "-1.000"},   {FormatFixed3d3, -250.0f, "-1.000"},
        {FormatFixed2d2, 150.0f, "150.00"},  {FormatFixed2d2, 1.5f, "01.50"},
        {FormatFixed3d1, 7.25f, "007.2"},    {FormatFixed3d1, 7.35f, "007.3"},
        {FormatFixed3d1, 0.0f, "0.0"},       {FormatFixed3d1, -1.0f, "-1.0"},
        {FormatFixed2d2, 0.0f, "0.00"},      {FormatFixed3d1, 999.96f, "1000.0"},
        {FormatFixed3d2, std::nanf(""), "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.value), c.expected) << c.value;
}

TEST(FixedFormats, MdyDateIsFixedWhateverTheLocale) {
    EXPECT_EQ(FormatMdyDate(MakeDate(2024, 3, 5)), "03/05/2024");
    EXPECT_EQ(FormatMdyDate(MakeDate(1999, 12, 31) + 0.75), "12/31/1999");
}

TEST(ParseDotDecimal, TableOfTexts) {
    struct {
        const char* text;
        float expected;
    } cases[] = {
        {"012.34", 12.34f}, {" 5 . 25 ", 5.25f}, {"-1.00", -1.0f}, {"abc", 0.0f}, {"", 0.0f},
        {"-1.50", -1.5f},   {"-0.50", -0.5f},    {"7", 7.0f},      {".5", 0.5f},  {"x.25", 0.25f},
        {"12.x", 12.0f},    {"3.125", 3.125f},   {"1 2.5", 0.5f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ParseDotDecimal(c.text), c.expected) << c.text;
}

TEST(LeadingNumberValue, SkipsBlanksAndStopsAtOtherText) {
    EXPECT_DOUBLE_EQ(LeadingNumberValue("  12 3.5xyz"), 123.5);
    EXPECT_DOUBLE_EQ(LeadingNumberValue("-\t4.25"), -4.25);
    EXPECT_DOUBLE_EQ(LeadingNumberValue("1.2.3"), 1.2);
    EXPECT_DOUBLE_EQ(LeadingNumberValue("W"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumberValue(""), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumberValue("+"), 0.0);
}

TEST(ShortNumberText, TableOfNumbers) {
    struct {
        double n;
        const char* text;
    } cases[] = {
        {0.5, " .5"}, {-1, "-1"}, {0, " 0"}, {35, " 35"}, {0.75, " .75"}, {-0.25, "-.25"},
        {1.0f / 3.0f, " .3333333"}, {123456789.0, " 1.234568E+08"}, {100, " 100"}, {2.5, " 2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortNumberText(c.n), c.text) << c.n;
}

class MdyDate : public ::testing::Test {
protected:
    vtest::ScriptedHost host;
};

TEST_F(MdyDate, EachSeparatorAndATimeAfterTheYear) {
    host.setClock(2025, 6, 1);
    const DateValue want = MakeDate(2024, 3, 5);
    for (const char* t : {"03/05/2024", "3-5-2024", "03.05.2024", "3\\5\\2024", "03/05/2024 10:22:00",
                          " 3 / 5 / 2024", "03/05/24"})
        EXPECT_EQ(ParseMdyDate(t), want) << t;
}

TEST_F(MdyDate, TextsWithoutADate) {
    host.setClock(2025, 6, 1);
    for (const char* t : {"", "2024", "03/2024", "/05/2024", "03//2024", "03/05/", "abc"})
        EXPECT_EQ(ParseMdyDate(t), 0) << t;
}

TEST_F(MdyDate, CalendarCarry) {
    host.setClock(2025, 6, 1);
    EXPECT_EQ(ParseMdyDate("02/30/2024"), MakeDate(2024, 3, 1));
    EXPECT_EQ(ParseMdyDate("13/01/2024"), MakeDate(2025, 1, 1));
    EXPECT_EQ(ParseMdyDate("03/00/2024"), MakeDate(2024, 2, 29));
}

TEST_F(MdyDate, CenturyOfShortYearsOnly) {
    host.setClock(2025, 6, 1);
    EXPECT_EQ(ParseMdyDate("1/1/25"), MakeDate(2025, 1, 1));
    EXPECT_EQ(ParseMdyDate("1/1/96"), MakeDate(1996, 1, 1));
    EXPECT_EQ(ParseMdyDate("1/1/94"), MakeDate(2094, 1, 1));
    host.setClock(2026, 6, 1);
    // A year written in full stays where it is.
    EXPECT_EQ(ParseMdyDate("01/01/1995"), MakeDate(1995, 1, 1));
    EXPECT_EQ(ParseMdyDate("01/01/1900"), MakeDate(1900, 1, 1));
}

TEST_F(MdyDate, DashOnlyRetry) {
    host.setClock(2025, 6, 1);
    // "/" is found first but leaves no second separator; the dash pass reads it.
    EXPECT_EQ(ParseMdyDate("3-5-2024 x/y"), MakeDate(2024, 3, 5));
}

// Numbers too large for any calendar, and dates before the earliest that
// mm/dd/yyyy carries, are no date; the latter are written as 00/00/0000,
// which reads as no date again.
TEST_F(MdyDate, OutOfRangeFieldsAndTheFormOfNoDate) {
    host.setClock(2025, 6, 1);
    const std::string big(25, '9');
    struct Case {
        std::string text;
        bool noDateForm;  // the written form of no date, as opposed to no date at all
    };
    const Case cases[] = {
        {big + "/01/2024", false},  {"01/" + big + "/2024", false}, {"01/01/" + big + " 10:00", false},
        {big + "-" + big + "-" + big + " x", false}, {std::string(400, '9') + "/1/2024", false},
        {"00/00/0000", true},
        {"0/0/1900", true},         {"1/0/1900", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseMdyDate(c.text), 0);
        EXPECT_EQ(IsNoDateText(c.text), c.noDateForm);
    }
    // 12/31/1899 reads as 3799 (a year below 1900 gains 1900); it was never
    // a no-date form.
    EXPECT_EQ(ParseMdyDate("12/31/1899"), MakeDate(3799, 12, 31));
    EXPECT_EQ(ParseMdyDate("01/01/1900"), EarliestFileDate);
    EXPECT_FALSE(IsNoDateText("01/01/1900"));
    EXPECT_FALSE(IsNoDateText("no date"));
    for (DateValue d : {0.0, -1.0, 1.5, -1e300, std::nan("")}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(FormatMdyDate(d), "00/00/0000");
        EXPECT_EQ(ParseMdyDate(FormatMdyDate(d)), 0);
    }
    EXPECT_EQ(FormatMdyDate(EarliestFileDate), "01/01/1900");
    // Values that came from outside and hold no calendar day stay harmless.
    EXPECT_EQ(DatePart(1e300).year, 1899);
    EXPECT_EQ(TimePart(-1e300).hour, 0);
    EXPECT_GE(Weekday(std::nan("")), 1);
}

class GmtDiff : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved = tz, hadTz = true;
    }
    void TearDown() override {
        if (hadTz)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    vtest::ScriptedHost host;
    std::string saved;
    bool hadTz = false;
};

TEST_F(GmtDiff, ZonesAndDaylightTime) {
    zone("Asia/Kabul");
    host.setClock(2025, 1, 15);
    EXPECT_FLOAT_EQ(GetGmtDiff(), 4.5f);
    EXPECT_FLOAT_EQ(GetTimeZoneBiasHours(), -4.5f);
    zone("America/New_York");
    host.setClock(2025, 1, 15);
    EXPECT_FLOAT_EQ(GetGmtDiff(), -5.0f);
    host.setClock(2025, 7, 15);
    EXPECT_FLOAT_EQ(GetGmtDiff(), -4.0f);
    zone("UTC");
    EXPECT_FLOAT_EQ(GetGmtDiff(), 0.0f);
}

// The short date is kept by day for the reports; it must stay the pattern's
// text of the day asked for, also for days that share a place in what is
// kept, fractions of days, dates out of range, and after the pattern changed.
TEST(DateValues, TheShortDateOfADayIsItsPatternsText) {
    vtest::ScriptedHost host;
    const double nan = std::nan("");
    std::vector<DateValue> dates = {0, -1, -0.25, 0.999, 1024, -1024, 2048.5, 1e9, -1e12, nan, MakeDate(2026, 12, 29)};
    for (int k = 0; k < 3000; ++k) dates.push_back(MakeDate(2024, 1, 1) + (k * 7919 % 4100) + (k % 5) * 0.2);
    for (const char* pattern : {"M/d/yyyy", "dd.MM.yyyy", "yyyy-MM-dd", "M/d/yyyy"}) {
        host.formats.shortDate = pattern;
        // The day asked last under the pattern before first.
        for (int round = 0; round < 2; ++round)
            for (auto d = dates.rbegin(); d != dates.rend(); ++d)
                ASSERT_EQ(DisplayShortDate(*d), FormatDatePattern(*d, pattern)) << pattern << " " << *d;
        for (DateValue d : dates) ASSERT_EQ(DisplayShortDate(d), FormatDatePattern(d, pattern)) << pattern << " " << d;
    }
}

// The log's dates are kept by their text on each thread: every text must
// still read as ParseMdyDate reads it, also texts that share a place in what
// is kept, asked again in another order, and texts of the written form that
// name no day.
TEST(DateValues, ALogDateReadsAsTheDateText) {
    std::vector<std::string> texts = {"02-30-2024", "00-00-0000", "13-01-2024", "12-31-1899", "01-01-1900",
                                      "1-2-2024",   "01/02/2024", "01-02/2024", "01-02-24",   "", "ab-cd-efgh"};
    char text[16];
    for (int k = 0; k < 12 * 400; ++k) {
        const DateValue day = MakeDate(2015, 1, 1) + k * 3;
        const CivilDate c = DatePart(day);
        std::snprintf(text, sizeof text, k % 2 ? "%02d-%02d-%04d" : "%02d/%02d/%04d", c.month, c.day, c.year);
        texts.push_back(text);
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& t : texts) ASSERT_EQ(ParseLogDate(t), ParseMdyDate(t)) << t;
        std::reverse(texts.begin(), texts.end());
    }
}

TEST(DateValues, CalendarRoutines) {
    EXPECT_EQ(MakeDate(1899, 12, 30), 0);
    EXPECT_EQ(MakeDate(2024, 3, 5), 45356);
    EXPECT_EQ(Weekday(MakeDate(2024, 3, 5)), 3);  // a Tuesday
    EXPECT_EQ(DayOfYear(MakeDate(2024, 12, 31)), 366);
    auto c = DatePart(MakeDate(2000, 2, 29) + MakeTime(23, 59, 59));
    EXPECT_EQ(c.year, 2000);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    auto t = TimePart(MakeDate(2000, 2, 29) + MakeTime(23, 59, 59));
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
    DateValue out;
    EXPECT_FALSE(MakeDate(10000, 1, 1, out));
}

}  // namespace
