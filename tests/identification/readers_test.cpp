// The byte streams of the serial card readers as tables: the General RS232
// and HID5352 lines, the Casi bit streams, the HID RW-400 frames, the bit
// window of the badge number and the raw 44-character frame. Then the
// handlers on the shared state, with the entry box recorded: look-up order,
// enrolment, refusals and what stays in ReaderInputText.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "employees_fixture.h"
#include "identification/identify.h"
#include "identification/readers.h"
#include "identification/readers_identify.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Built from numbers so that zero bytes stay in the string.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// 19 characters for `value`, most significant first: 255 for a one, `zero` for a zero.
std::string bits19(unsigned value, char zero = '\x7F') {
    // Only the low 19 bits are taken, so 524287 is the largest value that fits. bits19(2) gives
    // seventeen zeros, a one and a zero.
    std::string s;
    for (int b = 18; b >= 0; --b) s += (value >> b) & 1u ? '\xFF' : zero;
    return s;
}

}  // namespace

TEST(ReaderTypes, TableRowsAndPortTypes) {
    EXPECT_STREQ(ReaderTypeOf(3)->settings, "19200,n,8,1");
    // The Casi and RW-400 streams have no line end. This is the pause after which a burst counts
    // as complete.
    EXPECT_EQ(ReaderTypeOf(3)->endOfStreamMs, 200);
    EXPECT_EQ(ReaderTypeOf(5)->endOfStreamMs, 100);
    EXPECT_TRUE(ReaderTypeOf(5)->keepsNul);
    EXPECT_STREQ(ReaderTypeOf(5)->settings, "57600,n,8,1");
    EXPECT_STREQ(ReaderTypeOf(2)->settings, "9600,n,8,1");
    EXPECT_STREQ(ReaderTypeOf(4)->caption, "General RS232 reader");
    // Type 0 has a row but no line settings, while a number outside the table has no row at all.
    // Callers have to tell a null row from null settings.
    EXPECT_EQ(ReaderTypeOf(0)->settings, nullptr);
    EXPECT_EQ(ReaderTypeOf(7), nullptr);
    EXPECT_EQ(ReaderTypeOf(-1), nullptr);
    // Goes one past each end of the serial types, so that only 2 to 5 may answer yes.
    for (int f = 0; f <= 6; ++f) EXPECT_EQ(UsesReaderPort(f), f >= 2 && f <= 5) << f;
}

TEST(CleanReaderLine, LinesAsTheyArrive) {
    // `shown` is what goes into the entry box. No value means the box is left as it is, while an
    // empty string means that it is cleared.
    struct Case {
        std::string input, mask;
        LineOutcome outcome;
        std::optional<std::string> shown;
        std::string cleaned, message;
    };
    // Up to three characters without a line end show nothing, and from four on the unfinished text
    // is shown. Of two complete lines the last one counts. Blanks, stars and hyphens go, but
    // leading zeros stay: " *0012345* " gives 0012345. The mask is a length when it is a number,
    // otherwise its own length counts, so "8" and "XXXXXXXX" both ask for eight characters; "0"
    // and an empty mask ask for nothing.
    const std::vector<Case> cases{
        {"123", "0", LineOutcome::Incomplete, std::nullopt, "", ""},
        {"1234", "0", LineOutcome::Incomplete, "1234", "", ""},
        {"12345", "", LineOutcome::Incomplete, "12345", "", ""},
        {"12345\r\n", "0", LineOutcome::Cleaned, "12345", "12345", ""},
        {" *0012345* \r\n", "0", LineOutcome::Cleaned, "0012345", "0012345", ""},
        {"12-34-56\r", "0", LineOutcome::Cleaned, "123456", "123456", ""},
        {"111\r\n222\r\n", "0", LineOutcome::Cleaned, "222", "222", ""},
        {"abc123\n", "0", LineOutcome::Cleaned, "abc123", "abc123", ""},
        // Nothing of a badge left after trimming: the reading is refused,
        // whatever the length rule says.
        {"  5 \r\n", "0", LineOutcome::Refused, "", "", NoBadgeCharactersMessage},
        {"****\r\n", "0", LineOutcome::Refused, "", "", NoBadgeCharactersMessage},
        {"----\r\n", "4", LineOutcome::Refused, "", "", NoBadgeCharactersMessage},
        {"  \r\n", "0", LineOutcome::Refused, "", "", NoBadgeCharactersMessage},
        {"1234{5\r\n", "0", LineOutcome::Refused, "1234{5", "",
         "Illegal char {(ascii 123) found in the badge reading.  Please scan again."},
        {"12\x01" "34\r", "0", LineOutcome::Refused, "12\x01" "34", "",
         "Illegal char \x01(ascii 1) found in the badge reading.  Please scan again."},
        {"1234567\r\n", "8", LineOutcome::Refused, "1234567", "",
         "Expected 8 characters but received 7.  Please scan again."},
        {"1234567\r\n", "XXXXXXXX", LineOutcome::Refused, "1234567", "",
         "Expected 8 characters but received 7.  Please scan again."},
        {"12345678\r\n", "8", LineOutcome::Cleaned, "12345678", "12345678", ""},
        {"12345678\r\n", "XXXXXXXX", LineOutcome::Cleaned, "12345678", "12345678", ""},
    };
    for (const Case& c : cases) {
        // Names the input in a failure, since all the cases share the same checks.
        SCOPED_TRACE(c.input);
        const CleanedLine r = CleanReaderLine(c.input, c.mask);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.shown, c.shown);
        EXPECT_EQ(r.cleaned, c.cleaned);
        EXPECT_EQ(r.message, c.message);
    }
    // A byte above 122 is named by its Windows-1252 character and its code.
    EXPECT_EQ(CleanReaderLine("12\xE9" "34\r", "0").message,
              "Illegal char \xC3\xA9(ascii 233) found in the badge reading.  Please scan again.");
}

// The first number is how many characters to keep, the second how many to skip. With 4 and 2 the
// key starts behind AB and is CDEF. With no skip the last four are kept, GHJK. A negative skip
// leaves characters off the end first: without JK the last four are EFGH. A negative count keeps
// the first characters, ABC. A count of 0, or one beyond the length, keeps the whole text.
TEST(CleanReaderLine, SerialKeyIsCutWhateverTheReader) {
    EXPECT_EQ(SerialReaderKey("ABCDEFGHJK", 4, 2), "CDEF");
    EXPECT_EQ(SerialReaderKey("ABCDEFGHJK", 4, 0), "GHJK");
    EXPECT_EQ(SerialReaderKey("ABCDEFGHJK", 4, -2), "EFGH");
    EXPECT_EQ(SerialReaderKey("ABCDEFGHJK", -3, 0), "ABC");
    EXPECT_EQ(SerialReaderKey("ABCDEFGHJK", 12, 0), "ABCDEFGHJK");
    EXPECT_EQ(SerialReaderKey("ABCDEFGHJK", 0, 3), "ABCDEFGHJK");
}

TEST(ProximityStreams, CasiBitsAndRw400Frames) {
    // Each character is one bit, and codes from 248 up are ones. 255 32 248 16 reads 1010, hex A;
    // 255 255 0 1 reads 1100, hex C.
    EXPECT_EQ(ConvertCasiBitsToHex(bytes({255, 32, 248, 16, 255, 255, 0, 1})), "AC");
    // 247 is just below the limit and counts as zero. The bits 011 are filled up on the right to
    // 0110, which is 6.
    EXPECT_EQ(ConvertCasiBitsToHex(bytes({247, 255, 255})), "6") << "a short group is padded with zero bits";
    EXPECT_EQ(ConvertCasiBitsToHex(""), "");

    // No value stands for a read error, which differs from a frame whose number is 0.
    struct Frame {
        std::string frame;
        std::optional<std::string> hex;
    };
    // Two characters in front of fourteen make sixteen, the shortest length at which the leading
    // pair is cut off.
    std::string sixteen = bytes({0x55, 0x66}) + bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 79, 163});
    // The highest one bit is a marker and does not belong to the number. 0 0 2 79 163 is 24FA3,
    // and without 20000 it is 4FA3. 129 34 51 is 812233, and without 800000 it is 12233, so the 68
    // and 85 behind it do not enter the result. A single 1 is only the marker and gives 0.
    const std::vector<Frame> frames{
        {bytes({0, 0, 2, 79, 163}), "4FA3"},
        {bytes({129, 34, 51, 68, 85}), "12233"},
        {sixteen, "4FA3"},  // the first two characters go before decoding
        {bytes({0x55, 0x66, 0, 2, 79, 163}), "15660002"},  // 15 or fewer keep them; bit 30 is the marker
        {"????", std::nullopt},
        {"???", "1F3F3F"},
        {bytes({0, 0, 0}), "0"},
        {bytes({1}), "0"},
        {bytes({0x7F, 0xFF, 0xFF, 0xFF, 0x12}), "3FFFFFFF"},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.frame.size());
        EXPECT_EQ(ConvertRw400FrameToHex(f.frame), f.hex);
    }
}

TEST(ProximityStreams, BadgeBitWindow) {
    // `badge` counts only when `ok` is true; `position`, counted from 1, and `code` count only
    // when it is false.
    struct Case {
        std::string hex;
        int skip, middle;
        bool ok;
        uint64_t badge;
        std::size_t position;
        int code;
    };
    // 0A1B2C is 0000 1010 0001 1011 0010 1100 in bits. Skipping 4 and taking 8 gives 1010 0001,
    // which is 161. Skipping 6 and taking 10 gives 10 0001 1011, which is 539. Negative widths
    // behave like zero and give badge 0. An empty window does not excuse a bad digit: 0a1b is
    // refused at position 2 even with 0 and 0. The slash and the G lie just outside the accepted
    // ranges 0 to 9 and A to F.
    const std::vector<Case> cases{
        {"0A1B2C", 4, 8, true, 161, 0, 0},
        {"0A1B2C", 6, 10, true, 539, 0, 0},
        {"0A1B", 0, 7, true, 5, 0, 0},
        {"2004A1", 7, 16, true, 592, 0, 0},
        {"0A1B2C", 1, 2, true, 0, 0, 0},  // the partial digit over-fills the window
        {"0A1B2C", 0, 0, true, 0, 0, 0},
        {"FFFF", -3, -1, true, 0, 0, 0},
        {"0A1B2C", 0, 24, true, 0x0A1B2C, 0, 0},
        {"0a1b", 0, 0, false, 0, 2, 'a'},
        {"0A1G", 0, 16, false, 0, 4, 'G'},
        {"0A/1", 0, 16, false, 0, 3, '/'},
        // Digits after a window that ends inside a digit are not read.
        {"0A1z", 0, 7, true, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex + " " + std::to_string(c.skip) + " " + std::to_string(c.middle));
        const BadgeBits b = ExtractBadgeBits(c.hex, c.skip, c.middle);
        EXPECT_EQ(b.ok, c.ok);
        if (c.ok) EXPECT_EQ(b.badge, c.badge);
        else {
            EXPECT_EQ(b.refusedPosition, c.position);
            EXPECT_EQ(b.refusedCode, c.code);
        }
    }
    // A window of more than 31 bits keeps its whole value.
    EXPECT_EQ(ExtractBadgeBits("FFFFFFFFF", 0, 36).badge, 0xFFFFFFFFFull);
}

TEST(ProximityStreams, CommunicationsErrorTexts) {
    // The refusal comes from the real extraction, position 2 and code 97, so the text is checked
    // together with the values it is normally given.
    const BadgeBits refusal = ExtractBadgeBits("0a1b", 0, 8);
    EXPECT_EQ(CommunicationsErrorText("0a1b", refusal, false),
              "Please scan your badge again.\n\rThe received text string was 0a1b\n\rChar  2 was ascii   97\n\r"
              "The received ascii string was:\n\r 48  97  49  98 ");
    // With the card numbers hidden, everything that would reveal the reading is left out.
    EXPECT_EQ(CommunicationsErrorText("0a1b", refusal, true), "Please scan your badge again.");
}

TEST(ProximityStreams, RawFrameBadgeNumber) {
    // One leading character and two halves of 19 bits, here with NUL for the zeros. The NULs must
    // survive in the string, so the halves come from bits19 and not from a literal.
    const std::string stream = std::string("\x01") + bits19(1, '\0') + bits19(2, '\0');
    ASSERT_EQ(stream.size(), 39u);
    // The first half counts millions, the second units: 1 * 1000000 + 2. The leading character and
    // the one behind the halves add nothing.
    EXPECT_EQ(DecodeCardStreamBadge(stream + '\xFF'), 1000002u);
    // Forty bits make ten hex digits, four bits to a digit.
    EXPECT_EQ(ConvertCasiBitsToHex(stream + '\xFF').size(), 10u);
    // Both halves at their maximum give 524287524287, which does not fit in 32 bits. The leading
    // FF shows that the first character is ignored even when it is a one.
    EXPECT_EQ(DecodeCardStreamBadge(std::string("\xFF") + bits19(524287) + bits19(524287) + "\xFF\xFF"),
              524287ull * 1000000ull + 524287ull);
    EXPECT_EQ(DecodeCardStreamBadge(std::string(45, '\xF7')), 0u) << "codes below 248 are zeros";
    EXPECT_EQ(BadgeNumberText(1000002), "1000002");
}

// A numeric mask is the length itself, so "12" asks for twelve characters and not for two. Any
// other text asks for its own length, so "abc" asks for three. "0" and an empty mask switch the
// rule off.
TEST(ProximityStreams, BadgeLengthRule) {
    EXPECT_EQ(BadgeLengthMessage("0", 3), std::nullopt);
    EXPECT_EQ(BadgeLengthMessage("", 3), std::nullopt);
    EXPECT_EQ(BadgeLengthMessage("6", 6), std::nullopt);
    EXPECT_EQ(BadgeLengthMessage("12", 12), std::nullopt);
    EXPECT_EQ(BadgeLengthMessage("6", 4), "Expected 6 characters but received 4.  Please scan again.");
    EXPECT_EQ(BadgeLengthMessage("abc", 4), "Expected 3 characters but received 4.  Please scan again.");
}

// --- the handlers on the shared state ------------------------------------------------

namespace {

// Stands in for the entry box and keeps each text it is given, so a test can check what was shown
// in between as well as what is there at the end.
class RecordingBox : public EntryBoxControl {
public:
    std::vector<std::string> shown;
    std::string Text() const override { return shown.empty() ? std::string() : shown.back(); }
    void SetText(const std::string& text) override { shown.push_back(text); }
};

// Runs the handlers without windows or ports. Chunks go into the shared ReaderInputText, and what
// the handlers would do to the windows, the test start and the remote data base is counted or
// recorded here.
class ReaderHandlers : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    RecordingBox box;
    std::vector<int32_t> started;
    std::vector<std::string> remoteKeys;
    int closedTests = 0, closedMessages = 0, okOn = 0;
    int32_t remoteAnswer = RemoteEmployeeNotUsable;

    ReaderHandlers() {
        h.setClock(2026, 3, 10);
        // Notes the index at the moment of the start, so `started` lists which records were
        // identified and in what order.
        SetTestStarter([this] { started.push_back(G().CurrentEmployeeIndex); });
        // Closing a test also clears TestInProgress, so the next reading finds none under way and
        // does not close it a second time.
        SetReaderWindowLinks({&box, [this] { ++closedMessages; }, [this] {
                                  ++closedTests;
                                  G().TestInProgress = 0;
                              },
                              [this] { ++okOn; }});
        // Records the key and gives the answer that the test has chosen. The second argument is
        // left unchanged.
        RemoteDb().LookUpRemoteEmployee = [this](const std::string& key, int16_t&) {
            remoteKeys.push_back(key);
            return remoteAnswer;
        };
        // The defaults come first, because they would overwrite the settings below. Usage 4 keeps
        // the remote data base out, and mask "0" switches the length rule off, until a test
        // changes them.
        SetSettingsDefaults();
        auto& g = G();
        g.RemoteDbUsage = 4;
        g.BadgeCharacterMask = "0";
    }
    // The hooks are global and their lambdas hold `this`, and the links also point to `box`.
    // Without the reset they would outlast the fixture and dangle in the next test.
    ~ReaderHandlers() override {
        SetTestStarter(nullptr);
        SetReaderWindowLinks({});
        ResetRemoteDbHooks();
    }
    // The table and NAMES.TXT holding these IDs and badges.
    void employees(const std::vector<std::pair<std::string, std::string>>& idAndBadge) {
        // Answers and messages left over from filling the table are dropped. A test must therefore
        // queue its own answers after this call.
        vtest::identification::FillEmployees(dir, idAndBadge);
        h.answers.clear();
        h.messages.clear();
    }
    void feed(const std::string& chunk) {
        // Adds to the buffer as the port would, then calls the handler once for each chunk. What
        // the handler leaves in the buffer is in front of the next chunk.
        G().ReaderInputText += chunk;
        if (G().BarCodeFlag == ReaderGeneralRS232) HandleGeneralRS232Reading();
        else HandleProxReading();
    }
};

}  // namespace

TEST_F(ReaderHandlers, GeneralLineInChunksIdentifiesOnce) {
    // The records are numbered from 0, so 12345 is record 2 and ABC123 is record 1.
    employees({{"QA-1", "777"}, {"QA-2", "ABC123"}, {"QA-3", "12345"}});
    G().BarCodeFlag = ReaderGeneralRS232;
    feed("123");
    EXPECT_TRUE(box.shown.empty()) << "fewer than 4 characters show nothing";
    feed("4");
    EXPECT_EQ(box.Text(), "1234");
    feed("5");
    EXPECT_EQ(box.Text(), "12345");
    EXPECT_TRUE(started.empty());
    // Only the line end starts the identification. Afterwards box and buffer are both empty, ready
    // for the next card.
    feed("\r\n");
    EXPECT_EQ(started, std::vector<int32_t>{2});
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(G().ReaderInputText, "");

    feed("abc123\r");
    EXPECT_EQ(started, (std::vector<int32_t>{2, 1})) << "letter case is ignored";
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(remoteKeys.empty()) << "usage 4 never asks the remote data base";
}

TEST_F(ReaderHandlers, GeneralLineRefusalsAndNotFound) {
    employees({{"QA-1", "777"}});
    auto& g = G();
    g.BarCodeFlag = ReaderGeneralRS232;
    feed("1234{5\r\n");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "Illegal char {(ascii 123) found in the badge reading.  Please scan again.");
    EXPECT_EQ(h.messages[0].seconds, 2);
    EXPECT_EQ(g.ReaderInputText, "");
    EXPECT_EQ(box.Text(), "1234{5") << "a refused reading leaves its text in the box";

    // The illegal character came first in this test; here the characters are fine and only the
    // length is wrong.
    g.BadgeCharacterMask = "8";
    feed("1234567\r\n");
    EXPECT_EQ(h.lastMessage(), "Expected 8 characters but received 7.  Please scan again.");
    EXPECT_EQ(g.ReaderInputText, "");

    g.BadgeCharacterMask = "0";
    // Switched off beforehand, so that the -1 found below must come from the not-found message.
    g.MessageBeep = 0;
    h.messages.clear();
    // Three characters are a valid key once the line end is there. The minimum of four applies
    // only to showing an unfinished line.
    feed("999\r\n");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "ID not found. Sorry your ID was not found.  Please contact your supervisor.");
    EXPECT_EQ(h.messages[0].seconds, -16);
    EXPECT_EQ(g.MessageBeep, -1) << "the not-found message beeps";
    EXPECT_TRUE(started.empty());
}

TEST_F(ReaderHandlers, GeneralLineCutCatchAllAndTestUnderWay) {
    // Record 0 has question marks in its ID and no badge, which makes it the catch-all. Record 1
    // holds the key that the cut below produces.
    employees({{"QA-???", ""}, {"QA-2", "CDEF"}});
    auto& g = G();
    g.BarCodeFlag = ReaderGeneralRS232;
    // Keeping 4 characters after skipping 2 turns ABCDEFGHJK into CDEF.
    g.BarcodeLastChars = 4;
    g.BarcodeSkipChars = 2;
    g.TestInProgress = 1;
    feed("ABCDEFGHJK\r\n");
    EXPECT_EQ(closedTests, 1);
    EXPECT_EQ(started, std::vector<int32_t>{1});
    feed("XYZ\r\n");
    EXPECT_EQ(started, (std::vector<int32_t>{1, 0})) << "the catch-all record takes an unknown badge";
    // Still one: closing the first test cleared TestInProgress, so the second reading had nothing
    // to close.
    EXPECT_EQ(closedTests, 1);
}

TEST_F(ReaderHandlers, GeneralLineRemoteOrder) {
    employees({{"QA-1", "12345"}});
    auto& g = G();
    g.BarCodeFlag = ReaderGeneralRS232;
    // The badge is in the local table, so the empty `started` proves that the table was not
    // consulted after the remote refusal.
    g.RemoteDbUsage = 2;
    remoteAnswer = RemoteEmployeeNotFound;
    feed("12345\r\n");
    EXPECT_EQ(remoteKeys, std::vector<std::string>{"12345"});
    EXPECT_TRUE(started.empty()) << "usage 2 does not search the employee table";

    // The same card is now found locally, because an answer of not usable lets the search go on in
    // the table.
    g.RemoteDbUsage = 3;
    remoteAnswer = RemoteEmployeeNotUsable;
    feed("12345\r\n");
    EXPECT_EQ(started, std::vector<int32_t>{0}) << "off line: the table is searched";

    g.RemoteDbUsage = 1;
    // Cleared so that only the key of this last reading is compared.
    remoteKeys.clear();
    remoteAnswer = RemoteEmployeeNotFound;
    feed("55555\r\n");
    EXPECT_EQ(remoteKeys, std::vector<std::string>{"55555"}) << "asked after the local search failed";
}

TEST_F(ReaderHandlers, GeneralLineEnrolsTheKey) {
    employees({{"QA-1", "777"}});
    auto& g = G();
    g.BarCodeFlag = ReaderGeneralRS232;
    g.AddUnknownIdMode = 1;
    // Queued before the card is fed, since the question is asked while the handler runs.
    h.answers.push_back(host::Answer::Yes);  // add it to the list
    feed("4711\r\n");
    ASSERT_EQ(g.EmployeeCount, 2);
    // The new record gets the key as read and goes to the end of the table, and the test then
    // starts for it at once.
    EXPECT_EQ(g.Employees[1].Badge, "4711");
    EXPECT_EQ(started, std::vector<int32_t>{1});
}

TEST_F(ReaderHandlers, Hid5352LineAndBitWindow) {
    employees({{"QA-1", "00161"}, {"QA-2", "abc"}});
    auto& g = G();
    g.BarCodeFlag = ReaderHid5352;
    // Skips the digit 0 and takes A1, which is 161. Leading zeros do not matter, because badges
    // are compared as numbers here.
    g.SkipProxBits = 4;
    g.UseProxMiddleBits = 8;
    // As with the general reader, three characters show nothing. The full hex text appears with
    // the next chunk, before the line end.
    feed("0A1");
    EXPECT_TRUE(box.shown.empty());
    feed("B2C");
    EXPECT_EQ(box.Text(), "0A1B2C");
    feed("\r");
    EXPECT_EQ(started, std::vector<int32_t>{0}) << "00161 is the number 161";
    EXPECT_EQ(g.ReaderInputText, "");
    EXPECT_EQ(box.Text(), "");

    // The remote look-up gets 0A1B2C, the whole hex text, while the local search used the number
    // cut from it.
    g.RemoteDbUsage = 2;
    remoteAnswer = RemoteEmployeeNotFound;
    feed("0A1B2C\n");
    EXPECT_EQ(remoteKeys, std::vector<std::string>{"0A1B2C"}) << "the remote data base gets the hex text";
    EXPECT_EQ(h.lastMessage(), "Badge Not Found. Sorry your ID was not found.  Please contact your supervisor.");
    EXPECT_EQ(h.messages.back().seconds, -16);
    EXPECT_EQ(closedMessages, 1);
}

TEST_F(ReaderHandlers, Hid5352CommunicationsError) {
    employees({{"QA-1", "1"}});
    auto& g = G();
    g.BarCodeFlag = ReaderHid5352;
    feed("0a1b\r\n");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text,
              "Communications error. Please scan your badge again.\n\rThe received text string was 0a1b\n\r"
              "Char  2 was ascii   97\n\rThe received ascii string was:\n\r 48  97  49  98 ");
    EXPECT_EQ(h.messages[0].seconds, -16);
    // The OK button is enabled once, so the user can dismiss this message without waiting for it
    // to run out.
    EXPECT_EQ(okOn, 1);
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(g.ReaderInputText, "");
    EXPECT_TRUE(started.empty());

    // Hiding the card numbers shortens the text and also halves the display time, from -16 to -8.
    g.HideCardEntryNumbers = 1;
    feed("0a1b\r\n");
    EXPECT_EQ(h.lastMessage(), "Communications error. Please scan your badge again.");
    EXPECT_EQ(h.messages.back().seconds, -8);
}

TEST_F(ReaderHandlers, CasiAndRw400Readings) {
    employees({{"QA-1", "172"}, {"QA-2", "20387"}});
    auto& g = G();
    // Eight bits for the Casi card, AC being 172. The RW-400 part below raises this to sixteen,
    // since 4FA3 is 20387.
    g.UseProxMiddleBits = 8;
    g.BarCodeFlag = ReaderCasi;
    feed(bytes({255, 32, 248}));
    EXPECT_EQ(g.ReaderInputText.size(), 3u) << "too short: kept for the next reading";
    feed(bytes({16, 255, 255, 0, 1}));
    EXPECT_EQ(started, std::vector<int32_t>{0});
    // The whole history of the box: the hex text appeared and was cleared again after the
    // identification.
    EXPECT_EQ(box.shown, (std::vector<std::string>{"", "AC", ""}));

    g.BarCodeFlag = ReaderHidRw400;
    g.UseProxMiddleBits = 16;
    // Two bytes are too few for a frame and are kept. The next three complete it to 0 0 2 79 163.
    feed(bytes({0, 0}));
    EXPECT_EQ(g.ReaderInputText.size(), 2u);
    feed(bytes({2, 79, 163}));
    EXPECT_EQ(started, (std::vector<int32_t>{0, 1}));

    feed("????");
    EXPECT_EQ(g.ReaderInputText, "");
    EXPECT_TRUE(h.messages.empty()) << "the reader's read error is dropped silently";

    // The length rule looks at the hex text and not at the bytes received: five bytes give 4FA3,
    // four characters.
    g.BadgeCharacterMask = "6";
    feed(bytes({0, 0, 2, 79, 163}));
    EXPECT_EQ(h.lastMessage(), "Expected 6 characters but received 4.  Please scan again.");
    EXPECT_EQ(g.ReaderInputText, "");
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(ReaderHandlers, CasiRawFrameWaitsForFortyCharacters) {
    // The badge 0001000002 is the number 1000002 with leading zeros, and abc is no number at all,
    // so only record 1 can match.
    employees({{"QA-1", "abc"}, {"QA-2", "0001000002"}});
    auto& g = G();
    g.BarCodeFlag = ReaderCasi;
    // A window of 32 bits selects the raw 44-character frame for this reader.
    g.UseProxMiddleBits = 32;
    g.MessageBeep = 0;
    // 39 characters, one fewer than the handler needs, although both halves are already complete.
    const std::string first = std::string("\x01") + bits19(1) + bits19(2);
    feed(first);
    EXPECT_EQ(h.lastMessage(), "Please scan again. Did not receive all 44 characters, please scan again");
    EXPECT_EQ(h.messages.back().seconds, -16);
    EXPECT_EQ(g.MessageBeep, -1);
    EXPECT_EQ(g.ReaderInputText, first) << "the characters wait for the rest of the frame";
    EXPECT_TRUE(started.empty());

    // 39 + 10 = 49 characters. The ten ones lie behind the halves, so the number stays 1000002.
    feed(std::string(10, '\xFF'));
    EXPECT_EQ(started, std::vector<int32_t>{1}) << "badge one million and two; letters never match";
    EXPECT_EQ(g.ReaderInputText, "");
    // Guards the index below, which reads the last text but one: the hex text shown before the box
    // was cleared. 49 bits make twelve full digits and one filled up with zeros.
    ASSERT_GE(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[box.shown.size() - 2].size(), 13u) << "49 characters give 13 hex digits";
    EXPECT_EQ(box.Text(), "");
}

TEST_F(ReaderHandlers, RawFrameUnknownAndEnrolment) {
    employees({{"QA-1", "5"}});
    auto& g = G();
    g.TestInProgress = 1;
    // Forty characters, enough for the raw frame. The buffer is filled directly because
    // IdentifyByBadgeNumber is called here without the reader handler in front of it.
    g.ReaderInputText = std::string("\x01") + bits19(1) + bits19(2) + "\x7F";
    IdentifyByBadgeNumber();
    EXPECT_EQ(closedTests, 1);
    EXPECT_EQ(h.lastMessage(), "Badge Not Found. Sorry your ID was not found.  Please contact your supervisor.");
    EXPECT_EQ(h.messages.back().seconds, -20);

    // Now the remote data base is asked and does not know the badge, and enrolment is on. The
    // answer is queued before the call that asks the question.
    g.RemoteDbUsage = 2;
    remoteAnswer = RemoteEmployeeNotFound;
    g.AddUnknownIdMode = 1;
    h.answers.push_back(host::Answer::Yes);
    g.ReaderInputText = std::string("\x01") + bits19(1) + bits19(2) + "\x7F";
    IdentifyByBadgeNumber();
    // The remote key here is the decimal number, unlike the HID5352 line, which sends its hex
    // text.
    EXPECT_EQ(remoteKeys.front(), "1000002");
    ASSERT_EQ(g.EmployeeCount, 2);
    EXPECT_EQ(g.Employees[1].Badge, "1000002");
}

TEST_F(ReaderHandlers, LeaveLetterXClosesAnOpenMessageFirst) {
    employees({{"QA-1", "161"}});
    auto& g = G();
    // 31 + 28 + 10 = 69 in a year without a leap day. Days count from 1 and the attendance letters
    // from 0, hence the - 1 below. The day must agree with the clock set in the fixture's
    // constructor.
    const int day = 69;  // March 10th, 2026
    G().Employees.Modify(0, [&](EmployeeRecord& r) { r.Attendance[day - 1] = 'X'; });
    g.BarCodeFlag = ReaderHid5352;
    g.SkipProxBits = 4;
    g.UseProxMiddleBits = 8;
    // Pretends that a message is still on the screen. The handler has to close it before it shows
    // its own.
    g.MessageWindowOpen = -1;
    feed("0A1B2C\r");
    EXPECT_EQ(closedMessages, 1);
    EXPECT_EQ(h.lastMessage(),
              "Error. Sorry, your ID has expired, please see system administrator (leave status = X).");
    EXPECT_EQ(h.messages.back().seconds, -16);
    // The badge itself matches record 0, so it is only the X for today that keeps the test from
    // starting.
    EXPECT_TRUE(started.empty());
}
