// Typed identification, the identification tail, the name list's keys, the
// certification check and the enrolment of unknown badges, on a real names
// file in a temporary program directory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/certification.h"
#include "identification/enrolment.h"
#include "identification/identify.h"
#include "identification/namelist_keys.h"
#include "identification/password.h"
#include "core/credentials.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using host::Answer;

namespace {

// Today in these tests: 26 December 2026, day 360 of the year.
constexpr int kToday = 360;

// An entry box in memory. The handlers change it through SetText, and the tests read text
// afterwards to see whether the box was emptied or left alone.
struct TextBox : EntryBoxControl {
    std::string text;
    std::string Text() const override { return text; }
    void SetText(const std::string& t) override { text = t; }
};

// A list selection without range checks: -1 is no selection, and a test may set an index past the
// last employee to see how the handlers bring it back.
struct ListBox : NameListSelection {
    int index = -1;
    int ListIndex() const override { return index; }
    void SetListIndex(int i) override { index = i; }
};

// Built by position as last name, first name, ID, badge. The four are strings alike, so a swapped
// pair compiles and shows up as a wrong match.
struct Person {
    std::string last, first, id, badge;
};

// Common ground of the identification tests. SetUp fixes the clock and the settings and hooks the
// test starter and the remote data base, names() loads people, and enter() plays one Enter in the
// box. The outcome is then read from started, exported, the scripted host and the global state,
// which the tests share and which SetUp therefore sets again for each of them.
class Identification : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    std::vector<int32_t> started;  // CurrentEmployeeIndex at each test start
    int remoteLookUps = 0;
    // What the look-up hook returns. A test sets it to one of the two remote codes or to a record
    // index, as RemoteLookUpOrderByUsage does with 2.
    int32_t remoteAnswer = RemoteEmployeeNotUsable;
    std::vector<int32_t> exported;

    // The usage and the selection type are assigned after the defaults call, so they hold whatever
    // that call sets. Usage 4 keeps the remote data base out of tests that do not ask for it.
    void SetUp() override {
        h.setClock(2026, 12, 26, 9, 30, 0);
        SetSettingsDefaults();
        G().RemoteDbUsage = 4;
        selectionType(4);
        SetTestStarter([this] { started.push_back(G().CurrentEmployeeIndex); });
        RemoteDb().LookUpRemoteEmployee = [this](const std::string&, int16_t&) {
            ++remoteLookUps;
            return remoteAnswer;
        };
        RemoteDb().ExportEmployeeToRemoteDb = [this](int32_t i) { exported.push_back(i); };
    }
    // The starter and the hooks capture this, and the global state outlives the fixture. Left in
    // place they would point to a destroyed object when the next test runs.
    void TearDown() override {
        SetTestStarter(nullptr);
        ResetRemoteDbHooks();
    }

    // Sets the stored type and the selection flags together. Assigning EmployeeSelectionType alone
    // would leave the flags as they were for the type before.
    void selectionType(int16_t type) {
        G().EmployeeSelectionType = type;
        SetSelectionFlags(type);
    }

    // The table and NAMES.TXT holding these people.
    void names(const std::vector<Person>& people) {
        // Comes before the first Modify so that the table has room for the records written below.
        EnsureEmployeeCapacity();
        for (std::size_t i = 0; i < people.size(); ++i) {
            const auto& p = people[i];
            G().Employees.Modify(static_cast<int32_t>(i), [&](EmployeeRecord& r) {
                // Starts from an empty record, so that nothing of an earlier table survives in
                // fields that Person does not carry.
                r = EmployeeRecord{};
                r.LastName = p.last;
                r.FirstName = p.first;
                r.EmployeeId = p.id;
                r.Badge = p.badge;
            });
            SetNewEmployeeDefaults(static_cast<int32_t>(i));
        }
        G().EmployeeCount = static_cast<int32_t>(people.size());
        if (!std::filesystem::exists(dir.file("NAMES.TXT"))) dir.write("NAMES.TXT", "");
        // Written and read back so that the tests work on the table as the file gives it. An
        // ASSERT in a helper leaves only the helper: the calling test goes on after a failure
        // here.
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        ASSERT_TRUE(ReadNamesFile());
        // Drops what loading may have shown, so that message counts start at zero. Queued answers
        // go too, so a test queues its own after this call.
        h.answers.clear();
        h.messages.clear();
        h.questions.clear();
    }
    // Four records, so the next one enrolled gets index 4, a number many tests expect. The odd
    // entries have a purpose: badge 0042 has leading zeros, Anna Lee is a first name of two words,
    // and -3003 is an ID with nothing before the dash whose number equals the badge.
    void standardNames() {
        names({{"Doe", "Jane", "QA-1001", "55501"},
               {"Varrow", "Tobin", "QA-1002", "ABCDEF"},
               {"Marrow", "Ilse", "PK-77", "0042"},
               {"Smith", "Anna Lee", "-3003", "3003"}});
    }

    // Plays a whole Enter, which reaches the box as a key down and then as a key press, and
    // returns the current employee index, negative when nobody was identified. Tests that compare
    // started with a single entry thereby check that the two events start one test and not two.
    int32_t enter(const std::string& typed) {
        TextBox box;
        box.text = typed;
        int16_t down = 13, press = 13;
        NameOrIDTextN_KeyDown(box, down, 0);
        NameOrIDTextN_KeyPress(box, press);  // the same Enter as a key press
        EXPECT_EQ(box.text, "") << "the entry box is emptied";
        EXPECT_EQ(G().EntryBoxBusy, 0);
        return G().CurrentEmployeeIndex;
    }
    // Keeps the texts and drops the display times; a test that cares about the time reads
    // h.messages itself.
    std::vector<std::string> shown() const {
        std::vector<std::string> t;
        for (const auto& m : h.messages) t.push_back(m.text);
        return t;
    }
    // Attendance has one letter per day and counts from 0, so day 360 is position 359. The change
    // is made in memory and is lost when the names file is read again.
    void setLeaveToday(int32_t i, char letter) {
        G().Employees.Modify(i, [&](EmployeeRecord& r) { r.Attendance[kToday - 1] = letter; });
    }
    std::string namesFile() const { return dir.read("NAMES.TXT"); }
};

}  // namespace

// --- the key cut and the badge shape -----------------------------------------

TEST(BarcodeKey, CutByLastAndSkipCharacters) {
    // With last 4 and skip 2 the cut passes over AB and takes CDEF. Skip 0 takes the last four,
    // GHJK. Skip -2 first drops JK from the end and then takes the last four of the rest, EFGH. A
    // negative last counts from the front, so -3 gives ABC. Flags 2 and 4, a last of 0 and a
    // length beyond the entry leave it whole.
    struct Case {
        int flag, last, skip;
        const char* entry;
        const char* key;
    } cases[] = {
        {0, 4, 2, "ABCDEFGHJK", "CDEF"},  {0, 4, 0, "ABCDEFGHJK", "GHJK"},   {0, 4, -2, "ABCDEFGHJK", "EFGH"},
        {0, -3, 0, "ABCDEFGHJK", "ABC"},  {0, 12, 0, "ABCDEFGHJK", "ABCDEFGHJK"},
        {1, 4, 7, "ABCDEFGHJK", "GHJK"},  // L + S beyond the entry: the last L
        {6, 4, -9, "ABCDEFGHJK", "ABCD"}, // a start before the first character: from the first
        {0, 0, 3, "ABCDEFGHJK", "ABCDEFGHJK"}, {0, -12, 0, "ABCDEFGHJK", "ABCDEFGHJK"},
        {4, 4, 2, "ABCDEFGHJK", "ABCDEFGHJK"}, {2, -3, 0, "ABCDEFGHJK", "ABCDEFGHJK"},
        {0, 2, 1, "ÄÖÜß", "ÖÜ"},  // characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " flag " + std::to_string(c.flag) + " L " + std::to_string(c.last) +
                     " S " + std::to_string(c.skip));
        EXPECT_EQ(CutBarcodeKey(c.entry, c.flag, c.last, c.skip), c.key);
    }
}

// A mask of one or two characters is read as the required length, and a longer mask gives the
// length by its own size: 6 wants six characters, eight x characters want eight. An empty mask and
// 0 accept the entry here. The pair ## is taken as a number too, so it does not pass a
// two-character entry.
TEST(BarcodeKey, MaskRuleAndNumbers) {
    EXPECT_TRUE(BadgeMaskPasses("", 5));
    EXPECT_TRUE(BadgeMaskPasses("0", 5));
    EXPECT_TRUE(BadgeMaskPasses("6", 6));
    EXPECT_FALSE(BadgeMaskPasses("6", 5));
    EXPECT_TRUE(BadgeMaskPasses("12", 12));
    EXPECT_TRUE(BadgeMaskPasses("xxxxxxxx", 8));
    EXPECT_FALSE(BadgeMaskPasses("xxxxxxxx", 7));
    EXPECT_FALSE(BadgeMaskPasses("##", 2)) << "a two-character mask is a number";

    // Blanks around the number, a sign, an exponent and a missing digit on one side of the point
    // are accepted. The refused list below has a comma, an inner blank, an exponent without digits
    // and a hex form.
    for (const char* n : {"47", " 47 ", "-3.5", "+0.25", "1e5", ".5", "12."}) EXPECT_TRUE(ParsesAsNumber(n)) << n;
    for (const char* n : {"", "1,5", "1 5", "abc", "1e", "-", ".", "0x1F", "12a"}) EXPECT_FALSE(ParsesAsNumber(n)) << n;
}

// --- typed identification --------------------------------------------------

TEST_F(Identification, NameIdAndBadgeEachStartOneTest) {
    standardNames();
    // The digits 1002 and 77 find the number part of QA-1002 and PK-77, while 0042, 55501 and
    // abcdef find badges, the last without regard to case. Record 3 answers to 3003 by ID and by
    // badge and must still start one test.
    struct Case {
        const char* typed;
        int32_t index;
    } cases[] = {
        {"Doe, Jane", 0},      {"  doe, jane  ", 0}, {"Tobin Varrow", 1},  // the comma form of first-name-first
        {"1002", 1},           {"0042", 2},          {"77", 2},            {"55501", 0},
        {"abcdef", 1},         {"3003", 3},          {"Anna Lee Smith", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied on each pass; otherwise the comparison with a single entry would fail from the
        // second case on.
        started.clear();
        EXPECT_EQ(enter(c.typed), c.index);
        EXPECT_EQ(started, std::vector<int32_t>{c.index}) << "one test for one Enter";
    }
    EXPECT_TRUE(h.messages.empty());
}

TEST_F(Identification, CutKeyPicksTheBadge) {
    standardNames();
    G().BarCodeFlag = 1;
    G().BarcodeLastChars = 5;
    G().BarcodeSkipChars = 2;  // a wedge reader sends 2 prefix and 3 trailing characters
    // A positive skip counts from the front: %B is passed over and the next five characters are
    // 55501.
    EXPECT_EQ(enter("%B55501123"), 0);
    // A negative skip counts from the end: END is dropped and the last five of XY55501 are the
    // badge.
    G().BarcodeSkipChars = -3;
    EXPECT_EQ(enter("XY55501END"), 0);
    G().BarCodeFlag = 4;  // a serial reader's badges are never cut
    started.clear();
    // The whole text is compared now, and no badge is XY55501END.
    EXPECT_EQ(enter("XY55501END"), -1);
    EXPECT_TRUE(started.empty());
}

// Type 2 compares badges, type 3 takes an ID but no name, type 1 a name but no ID, and type 4
// takes names in both orders. The same entries are repeated under different types, so a result
// that changes comes from the type and not from the table.
TEST_F(Identification, SelectionTypesLimitWhatIdentifies) {
    standardNames();
    selectionType(2);  // badge only
    EXPECT_EQ(enter("55501"), 0);
    EXPECT_EQ(enter("1001"), -1) << "no ID look-up for type 2";
    EXPECT_EQ(enter("Doe, Jane"), -1);
    selectionType(3);
    EXPECT_EQ(enter("1001"), 0);
    EXPECT_EQ(enter("Doe, Jane"), -1);
    selectionType(1);
    EXPECT_EQ(enter("1001"), -1);
    EXPECT_EQ(enter("doe, jane"), 0);
    selectionType(4);
    EXPECT_EQ(enter("tobin varrow"), 1);
    EXPECT_EQ(enter("varrow, tobin"), 1);
    // Without a comma the words are taken as first name, then last name, so this looks for a
    // Tobin, Varrow who is not in the table.
    EXPECT_EQ(enter("varrow tobin"), -1);
}

TEST_F(Identification, ScanOrderPrefersTheLowestRecord) {
    // Record 1's badge equals record 0's ID number and record 2's name.
    names({{"A", "One", "G-777", "1"}, {"B", "Two", "G-2", "777"}, {"777", "", "G-3", "3"}});
    // The scan goes record by record and tries the kinds of match on each. A pass over all badges
    // first would give 1, and a pass over all names first would give 2.
    EXPECT_EQ(enter("777"), 0) << "record 0 matches by ID before record 1 by badge";
    selectionType(2);
    EXPECT_EQ(enter("777"), 1);
}

// The caption depends on the shape of the entry and on the type. Under type 3 two words look like
// a name and are refused as such, while the single word Varrow passes for a badge that was not
// found. Captions are compared letter by letter: types 2 and 3 write "not found", type 4 writes
// "Not Found".
TEST_F(Identification, NotFoundMessagesByShapeAndType) {
    standardNames();
    struct Case {
        int16_t type;
        const char* typed;
        const char* caption;
        bool refusal;
    } cases[] = {
        {3, "Varrow Tobin", "Incorrect entry", true}, {3, "Varrow", "Badge# not found", false},
        {2, "99999", "Badge# not found", false},      {4, "99999", "Badge# Not Found", false},
        {4, "Nobody Here", "Name Not Found", false},  {1, "Nobody, Here", "Name Not Found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        selectionType(c.type);
        h.messages.clear();
        EXPECT_EQ(enter(c.typed), -1);
        ASSERT_EQ(h.messages.size(), 1u);
        const std::string text =
            c.refusal ? "Sorry, names are not accepted, please enter your badge#" : NotFoundText();
        EXPECT_EQ(h.messages[0].text, std::string(c.caption) + ". " + text);
        EXPECT_EQ(h.messages[0].seconds, -16) << "16 ticks";
    }
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(NotFoundText(), "Sorry your ID was not found.  Please contact your supervisor.");
    // Set after the loop because the cases above compare with the standard text. A supervisor's
    // own text replaces it from the next call on.
    G().IdNotFoundMessage = "Ask at the gate.";
    EXPECT_EQ(NotFoundText(), "Ask at the gate.");
}

TEST_F(Identification, MaskDecidesBadgeComparisonAndShape) {
    names({{"A", "One", "G-1", "12345"}});
    // Six characters are required, so 12345 is not compared although it is exactly the badge of
    // record 0.
    G().BadgeCharacterMask = "6";
    G().AddUnknownIdMode = 1;
    // Without a keyboard enrolment asks nothing, so this test queues no answers and an unwanted
    // enrolment would show directly in EmployeeCount.
    G().NoKeyboardFlag = -1;
    selectionType(2);
    EXPECT_EQ(enter("12345"), -1) << "a 5-character entry is no badge under mask 6";
    EXPECT_EQ(h.lastMessage(), "Incorrect entry. Sorry, names are not accepted, please enter your badge#");
    EXPECT_EQ(G().EmployeeCount, 1) << "nothing enrolled";
    G().BadgeCharacterMask = "ABCDEFGH";
    EXPECT_EQ(enter("ABCDEFGH"), 1) << "an 8-character entry passes an 8-character mask and is enrolled";
}

TEST_F(Identification, BlanksOnlyAndTheBusyGuard) {
    standardNames();
    TextBox box;
    // Blanks alone count as no entry: the box is emptied, and no not-found message appears.
    box.text = "    ";
    int16_t key = 13;
    NameOrIDTextN_KeyPress(box, key);
    EXPECT_EQ(box.text, "");
    EXPECT_TRUE(h.messages.empty());

    // An Enter that arrives while the test start is still busy does nothing.
    int nested = 0;
    // Replaces the starter of SetUp with one that presses Enter again from inside the test start.
    // 55501 would identify record 0, so without the busy guard the starter would call itself over
    // and over. It refers to local variables and must not run after the test body; TearDown
    // removes it.
    SetTestStarter([&] {
        started.push_back(G().CurrentEmployeeIndex);
        TextBox again;
        again.text = "55501";
        int16_t k = 13;
        NameOrIDTextN_KeyPress(again, k);
        ++nested;
        EXPECT_EQ(again.text, "55501") << "the busy handler leaves the other box alone";
    });
    EXPECT_EQ(enter("Doe, Jane"), 0);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(started, std::vector<int32_t>{0});

    // Other keys are left to the box.
    box.text = "abc";
    // A key other than Enter must come back with its code and the text unchanged, so that the box
    // can handle it itself.
    int16_t other = 'x';
    NameOrIDTextN_KeyPress(box, other);
    EXPECT_EQ(other, 'x');
    EXPECT_EQ(box.text, "abc");
}

// Usage 1 searches the names file and asks the remote data base after a miss. Usage 2 asks the
// remote data base and never turns to the file. Usage 3 asks remotely and falls back on local
// badges when the answer is not usable. Usage 4 does not ask. The counter remoteLookUps shows
// whether a question was put.
TEST_F(Identification, RemoteLookUpOrderByUsage) {
    standardNames();
    G().RemoteDbUsage = 4;
    enter("nobody");
    EXPECT_EQ(remoteLookUps, 0) << "usage 4 never asks";

    G().RemoteDbUsage = 1;
    remoteAnswer = RemoteEmployeeNotFound;
    EXPECT_EQ(enter("55501"), 0);
    EXPECT_EQ(remoteLookUps, 0) << "found locally first";
    EXPECT_EQ(enter("nobody"), -1);
    EXPECT_EQ(remoteLookUps, 1) << "asked after the local search";

    remoteLookUps = 0;
    G().RemoteDbUsage = 2;
    // A plain record index: the look-up names record 2, and the test starts for it although the
    // typed text matches nothing in the table.
    remoteAnswer = 2;
    started.clear();
    EXPECT_EQ(enter("anything"), 2);
    EXPECT_EQ(started, std::vector<int32_t>{2});
    remoteAnswer = RemoteEmployeeNotUsable;
    EXPECT_LT(enter("55501"), 0) << "usage 2 never searches the names file";

    // Usage 3 off line: the names file by badge only.
    G().RemoteDbUsage = 3;
    EXPECT_EQ(enter("55501"), 0);
    EXPECT_LT(enter("1001"), 0);
    EXPECT_LT(enter("Doe, Jane"), 0);
    // Not found is an answer, not usable is the lack of one. Under usage 3 just the second opens
    // the local search, so the badge that was found above is now refused.
    remoteAnswer = RemoteEmployeeNotFound;
    EXPECT_LT(enter("55501"), 0) << "the remote data base answered: no local search";
}

TEST_F(Identification, CatchAllRecord) {
    names({{"Visitor", "Any", "QA-???", "0"}, {"Doe", "Jane", "QA-1001", "55501"}});
    EXPECT_TRUE(IsCatchAllRecord0());
    started.clear();
    EXPECT_EQ(enter("nobody at all"), 0);
    EXPECT_EQ(started, std::vector<int32_t>{0});
    EXPECT_TRUE(h.messages.empty());

    for (const char* id : {"QA-??", "QA-????", "???x"}) {
        G().Employees.Modify(0, [&](EmployeeRecord& r) { r.EmployeeId = id; });
        EXPECT_FALSE(IsCatchAllRecord0()) << id;
        EXPECT_EQ(enter("nobody at all"), -1) << id;
    }
    G().Employees.Modify(0, [&](EmployeeRecord& r) { r.EmployeeId = "???"; });
    EXPECT_TRUE(IsCatchAllRecord0());

    // An enrolment attempt that is refused is not followed by the catch-all.
    G().AddUnknownIdMode = 1;
    h.answers.push_back(Answer::No);  // "Add it to the list?"
    // The catch-all is in force again at this point, so without the refused enrolment this entry
    // would give 0.
    EXPECT_EQ(enter("4711"), -1);
    EXPECT_EQ(h.lastMessage(), "Badge# Not Found. " + NotFoundText());
}

// --- the tail ----------------------------------------------------------------

TEST_F(Identification, LeaveLetterXStopsTheTest) {
    standardNames();
    setLeaveToday(0, 'X');
    // The employee is identified and the index says so; the letter stops just the test start.
    EXPECT_EQ(enter("55501"), 0);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, LeaveStatusXMessage);
    EXPECT_EQ(h.messages[0].seconds, 6);

    setLeaveToday(0, 'x');
    EXPECT_EQ(enter("55501"), 0);
    EXPECT_EQ(started, std::vector<int32_t>{0}) << "lower-case x does not stop";

    // The other entry points' styles.
    setLeaveToday(0, 'X');
    // CompleteIdentification takes the person from this global index and not from an argument, so
    // a direct call needs it set first.
    G().CurrentEmployeeIndex = 0;
    h.messages.clear();
    CompleteIdentification(LeaveMessageStyle::MessageBox);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, LeaveStatusXMessage);
    // These three styles report through h.messages in the order of the calls, while the message
    // box style above went to h.questions. The checks on messages 0, 1 and 2 below rely on that
    // order.
    CompleteIdentification(LeaveMessageStyle::CardStream);
    CompleteIdentification(LeaveMessageStyle::SerialReader);
    CompleteIdentification(LeaveMessageStyle::ProximityReader);
    ASSERT_EQ(h.messages.size(), 3u);
    EXPECT_EQ(h.messages[0].text, std::string("Error. ") + LeaveStatusXMessage);
    EXPECT_EQ(h.messages[0].seconds, -20);
    EXPECT_EQ(h.messages[1].seconds, 2);
    EXPECT_EQ(h.messages[2].seconds, -16);
    EXPECT_EQ(started.size(), 1u);

    // Another day of the year is not stopped.
    h.setClock(2026, 12, 27, 9, 0, 0);
    CompleteIdentification(LeaveMessageStyle::MessageBox);
    EXPECT_EQ(started.size(), 2u);
    // No record: nothing at all.
    G().CurrentEmployeeIndex = 4;
    // With four records index 4 is the first one past the end.
    CompleteIdentification(LeaveMessageStyle::MessageBox);
    EXPECT_EQ(started.size(), 2u);
}

// --- certification -----------------------------------------------------------

namespace {
// Certification tests on record 0 of the standard names. The base SetUp runs first because it
// resets the settings and sets the clock. Within a test day() comes before expires(), which counts
// from the scripted today, and warned() is asked once after each check.
class Certification : public Identification {
protected:
    void SetUp() override {
        Identification::SetUp();
        standardNames();
        G().CurrentEmployeeIndex = 0;
    }
    // Stores an expiry date relative to the scripted day and sends it through NAMES.TXT. The date
    // stays fixed when day() moves the clock later, which is how the days left run down. The
    // current index is set again after the read and old messages are dropped.
    void expires(int daysFromToday) {
        G().Employees.Modify(0, [&](EmployeeRecord& r) { r.CertExpiration = DateOnly(TodayValue()) + daysFromToday; });
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        ASSERT_TRUE(ReadNamesFile());
        G().CurrentEmployeeIndex = 0;
        h.messages.clear();
    }
    void day(int d) { h.setClock(2026, 12, d, 8, 0, 0); }
    // The countdown of record 0 as NAMES.TXT holds it now.
    int16_t countdownOnDisk() {
        const int32_t keep = G().CurrentEmployeeIndex;
        // Taken before the read, which replaces the table. If the two values differ, the check
        // changed the countdown in memory without saving it.
        const int16_t inMemory = G().Employees[0].CertWarning;
        EXPECT_TRUE(ReadNamesFile());
        const int16_t onDisk = G().Employees[0].CertWarning;
        G().CurrentEmployeeIndex = keep;
        EXPECT_EQ(onDisk, inMemory);
        return onDisk;
    }
    // Looks for a message that begins with the warning caption and then clears the list, so each
    // call covers what was shown since the last one. A second call in a row gives false.
    bool warned() {
        bool w = false;
        for (const auto& m : h.messages)
            if (m.text.rfind("Certificate Will Expire Soon!. ", 0) == 0) w = true;
        h.messages.clear();
        return w;
    }
};
}  // namespace

// With 30 warning days and an interval of 7, the warning at 29 days left stores 30 - 7 = 23. At 28
// days left the countdown is still below, so nothing is shown; at 22 it warns and stores 16. A
// late visit lowers the countdown by one interval and not to the days left, which is why the last
// day leaves 9.
TEST_F(Certification, CountdownWarnsOnTheRightDays) {
    G().CertWarningDays = 30;
    G().CertWarningIntervalDays = 7;
    day(1);
    expires(29);  // 30 December 2026 + ... : 29 days from 1 December
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text,
              "Certificate Will Expire Soon!. Your training certification will expire in  29 days.  Please see your "
              "supervisor for recertification.");
    EXPECT_EQ(h.messages[0].seconds, -20);
    h.messages.clear();
    EXPECT_TRUE(G().Employees[0].UpdateFlag);
    EXPECT_EQ(countdownOnDisk(), 23);

    day(2);  // 28 days left
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    EXPECT_FALSE(warned());
    day(8);  // 22 days left
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    EXPECT_TRUE(warned());
    EXPECT_EQ(countdownOnDisk(), 16);
    day(30);  // today + 0: expires today, not expired; threshold 16 - 7 = 9
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    EXPECT_TRUE(warned());
    EXPECT_EQ(countdownOnDisk(), 9);

    // The warning days switched off: the running countdown is reset and saved.
    G().CertWarningDays = -1;
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    EXPECT_FALSE(warned());
    EXPECT_EQ(countdownOnDisk(), 0);
}

TEST_F(Certification, IntervalZeroWarnsEveryTimeWithoutSaving) {
    G().CertWarningDays = 30;
    G().CertWarningIntervalDays = 0;
    day(10);
    expires(12);
    // Taken after expires(), which writes the file itself. Any later difference comes from the
    // checks.
    const std::string before = namesFile();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(CheckCertificationExpiry(), 1);
        EXPECT_TRUE(warned()) << k;
    }
    EXPECT_EQ(namesFile(), before) << "not saved for an interval of 0";
    // The limit is strict: 12 days left warns, 30 of 30 does not.
    expires(30);
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    EXPECT_FALSE(warned()) << "30 days left is outside 30 warning days";
}

// Policies 0 and 7 let an expired employee through without a message, 1 refuses with one, and 2
// asks for a password. The result of the check is 1 for go on and 0 for refused. The warning days
// stay at 30 to show that an expired certificate brings no expiry warning either.
TEST_F(Certification, ExpiredByAccessPolicy) {
    day(20);
    expires(-1);
    G().CertWarningDays = 30;
    for (int16_t policy : {0, 7}) {
        G().CertExpiredAccess = policy;
        EXPECT_EQ(CheckCertificationExpiry(), 1) << policy;
    }
    EXPECT_TRUE(h.messages.empty());

    G().CertExpiredAccess = 1;
    EXPECT_EQ(CheckCertificationExpiry(), 0);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text,
              "Certificate Expired!. Sorry, your training certification has expired.  Please see your supervisor.");
    EXPECT_EQ(h.messages[0].seconds, -20);
    h.messages.clear();

    G().CertExpiredAccess = 2;
    G().CertExpiredPassword = StorePassword("Sup3r");
    // One input for each of the five checks that follow, in this order; the missing value is
    // Cancel. Adding a check in between shifts the rest.
    h.inputs = {std::nullopt, std::string(""), std::string("wrong"), std::string("sup3r"), std::string("Sup3r")};
    EXPECT_EQ(CheckCertificationExpiry(), 0) << "Cancel";
    EXPECT_EQ(CheckCertificationExpiry(), 0) << "empty";
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(CheckCertificationExpiry(), 0);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "Incorrect password");
    EXPECT_EQ(h.messages[0].seconds, 2);
    EXPECT_EQ(CheckCertificationExpiry(), 0) << "letter case counts";
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    // Five prompts for five checks: a wrong password ends the check and is not asked for again
    // within it.
    ASSERT_EQ(h.prompts.size(), 5u);
    EXPECT_EQ(h.prompts[0],
              "Sorry, your training certification has expired.  Please see your supervisor for a password.");

    // Through the tail: no test when refused.
    G().CertExpiredAccess = 1;
    // The index is still 0 although the policy refuses, so started is what tells that no test ran.
    EXPECT_EQ(enter("55501"), 0);
    EXPECT_TRUE(started.empty());
}

// --- enrolment -----------------------------------------------------------------

TEST_F(Identification, EnrolmentWithoutNameQuestions) {
    standardNames();
    G().AddUnknownIdMode = 1;
    G().WorkGroupDefaultId = "NEW";
    G().NoKeyboardFlag = -1;
    selectionType(2);
    // The first free index after the four standard names. With type 2 the entry is a badge, and as
    // no name can be asked, the record is named Employee, 47.
    EXPECT_EQ(enter("47"), 4);
    EXPECT_EQ(started, std::vector<int32_t>{4});
    EXPECT_TRUE(h.questions.empty()) << "no keyboard: nothing asked";
    EXPECT_EQ(shown(), std::vector<std::string>{"The badge was not found so Employee, 47 was added to the list."});
    const EmployeeRecord& r = G().Employees[4];
    EXPECT_EQ(r.LastName, "Employee");
    EXPECT_EQ(r.FirstName, "47");
    EXPECT_EQ(r.FullName, "Employee, 47");
    // The default work group, a dash and the badge.
    EXPECT_EQ(r.EmployeeId, "NEW-47");
    EXPECT_EQ(r.Badge, "47");
    EXPECT_EQ(r.Attendance, std::string(372, 'A'));
    EXPECT_EQ(r.Status, "A");
    EXPECT_EQ(r.CertType, "1");
    // Thirty days from the scripted 26 December 2026 is 25 January 2027.
    EXPECT_EQ(DateOnly(r.CertExpiration), DateOnly(TodayValue()) + 30);
    EXPECT_NE(namesFile().find("Employee"), std::string::npos) << "NAMES.TXT rewritten";
    EXPECT_EQ(G().EmployeeCount, 5);

    // The same badge again identifies the new record.
    started.clear();
    EXPECT_EQ(enter("47"), 4);
    // The second entry finds the badge before enrolment is tried, so the count does not grow.
    EXPECT_EQ(G().EmployeeCount, 5);
}

TEST_F(Identification, EnrolmentAskingTheFullName) {
    standardNames();
    G().AddUnknownIdMode = 3;
    G().WorkGroupDefaultId = "QA";
    // One Yes adds the badge, the other confirms the name. The refusal comes after both, since the
    // name is known to be in use only once it has been settled.
    h.answers = {Answer::Yes, Answer::Yes};
    h.inputs = {std::string("marrow, ilse")};
    std::string badge = " 88 12";
    // "Marrow, Ilse" is in use (record 2) without bit 8: refused.
    EXPECT_EQ(AddUnknownIdAskFullName(badge), -1);
    EXPECT_EQ(badge, "8812") << "blanks removed from the caller's badge";
    ASSERT_GE(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[0].text, "The badge number 8812 was not found.\r\nAdd it to the list?");
    EXPECT_EQ(h.questions[0].title, "Velmora Names");
    EXPECT_EQ(h.questions[1].text, "Is Marrow, Ilse correct?");
    EXPECT_EQ(h.questions[2].text, "The name Marrow, Ilse is already in use.");

    // First name, middle name, last name; first pass letter rule; then a
    // second pass keeps the letters as typed.
    h.questions.clear();
    // Yes to adding, No to the first spelling, Yes to the second. Of the three words the last
    // becomes the last name and the others the first name; the first pass lowers the d of Dagny,
    // the second leaves it as typed.
    h.answers = {Answer::Yes, Answer::No, Answer::Yes};
    h.inputs = {std::string("Ilse Dagny Parrow"), std::string("Ilse Dagny Parrow")};
    EXPECT_EQ(AddUnknownIdAskFullName(badge), 4);
    EXPECT_EQ(h.questions[1].text, "Is Parrow, Ilse dagny correct?");
    EXPECT_EQ(h.questions[2].text, "Is Parrow, Ilse Dagny correct?");
    EXPECT_EQ(G().Employees[4].FullName, "Parrow, Ilse Dagny");
    // The earlier call removed the blanks from the caller's string, so this one already works with
    // 8812.
    EXPECT_EQ(G().Employees[4].EmployeeId, "QA-8812");

    // A single word: "No first name found." and the question again; an empty
    // answer ends it.
    h.questions.clear();
    h.answers = {Answer::Yes};
    // Marrow alone has no first name, so the name is asked for again, and the empty answer ends
    // the enrolment without a record.
    h.inputs = {std::string("Marrow"), std::string("")};
    std::string other = "99";
    EXPECT_EQ(AddUnknownIdAskFullName(other), -1);
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[1].text, "No first name found.");
    EXPECT_EQ(h.questions[2].text, "No name was entered.");
    EXPECT_EQ(G().EmployeeCount, 5);

    // No to "Add it to the list?".
    h.answers = {Answer::No};
    EXPECT_EQ(AddUnknownIdAskFullName(other), -1);
    EXPECT_EQ(exported.size(), 0u) << "only the first-and-last procedure exports";
}

TEST_F(Identification, EnrolmentMovesTheBadgeToANameInUse) {
    standardNames();
    // Mode 3 with bit 8 added. That bit lets a name in use take over the new badge where the test
    // before was refused.
    G().AddUnknownIdMode = 11;
    // Yes to adding the badge, to the name as put together, and to moving the badge to the
    // existing record.
    h.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
    h.inputs = {std::string("Ilse"), std::string("Marrow")};
    std::string badge = "7777";
    EXPECT_EQ(AddUnknownIdAskFirstLast(badge), 2);
    EXPECT_EQ(h.questions[0].title, "Velmora Db");
    EXPECT_EQ(h.questions.back().text,
              "The name Marrow, Ilse is already in use.\r\nDo you want to change the ID number to this new badge# of "
              "7777");
    EXPECT_EQ(G().Employees[2].Badge, "7777");
    EXPECT_EQ(G().Employees[2].EmployeeId, "PK-77") << "the ID stays";
    EXPECT_EQ(G().EmployeeCount, 4);
    // Reads the table anew from disk, so the look-up below can succeed only if the move was
    // written.
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(FindEmployeeByBadge("7777"), 2) << "saved";
    EXPECT_TRUE(exported.empty());

    // First-name answer of blanks only: asked again, no failure.
    h.questions.clear();
    h.answers = {Answer::Yes, Answer::Ok, Answer::Yes};
    // The blank first name is noticed after the last name has been given, so both are asked again:
    // blanks and Kell, then Ann and Kell. The Ok among the answers closes the box that reports the
    // missing first name.
    h.inputs = {std::string("   "), std::string("Kell"), std::string("Ann"), std::string("Kell")};
    std::string fresh = "5150";
    EXPECT_EQ(AddUnknownIdAskFirstLast(fresh), 4);
    EXPECT_EQ(h.questions[1].text, "No first name found.");
    EXPECT_EQ(G().Employees[4].FullName, "Kell, Ann");
    EXPECT_EQ(exported, std::vector<int32_t>{4});
}

// Under usage 2 the full-name procedure refuses, while the first-and-last procedure adds the
// record to the table and exports it. The names file must stay as it was, which is checked by
// comparing its whole text.
TEST_F(Identification, EnrolmentWithTheRemoteDataBaseAlways) {
    standardNames();
    G().AddUnknownIdMode = 1;
    G().RemoteDbUsage = 2;
    G().NoKeyboardFlag = -1;
    std::string badge = "606";
    EXPECT_EQ(AddUnknownIdAskFullName(badge), -1);
    const std::string before = namesFile();
    EXPECT_EQ(AddUnknownIdAskFirstLast(badge), 4);
    EXPECT_EQ(exported, std::vector<int32_t>{4});
    EXPECT_EQ(namesFile(), before) << "the names file is not written";
    EXPECT_EQ(h.lastMessage(), "Employee, 606 was added to the database.");

    G().AddUnknownIdMode = 0;
    EXPECT_EQ(AddUnknownIdAskFirstLast(badge), -1);
}

TEST_F(Identification, SilentEnrolmentAndAFullTable) {
    standardNames();
    G().AddUnknownIdMode = 1;
    std::string badge = "12 34";
    EXPECT_EQ(AddUnknownIdSilently(badge), 4);
    EXPECT_EQ(G().Employees[4].Badge, "12 34") << "used unchanged";
    EXPECT_EQ(h.lastMessage(),
              "Badge 12 34 was not found so a new user Employee, 12 34 has been added to the user list.");
    // The badge makes up the name, so the same badge again gives a name already in use and is
    // refused without a second record.
    EXPECT_EQ(AddUnknownIdSilently(badge), -1);
    EXPECT_EQ(h.lastMessage(), "The name Employee, 12 34 is already in use.");

    // A copy and not a reference, as a reference would follow an overwrite and the comparison
    // below would pass regardless. Indexes run from 0 to MaxUsersCapacity, so a count of
    // MaxUsersCapacity + 1 is a full table.
    const EmployeeRecord last = G().Employees[MaxUsersCapacity];
    G().EmployeeCount = MaxUsersCapacity + 1;
    std::string more = "999";
    EXPECT_EQ(AddUnknownIdSilently(more), -1);
    EXPECT_NE(h.lastMessage().find("full"), std::string::npos) << h.lastMessage();
    EXPECT_EQ(G().EmployeeCount, MaxUsersCapacity + 1);
    EXPECT_EQ(G().Employees[MaxUsersCapacity].FullName, last.FullName) << "no record overwritten";
    EXPECT_EQ(G().Employees[MaxUsersCapacity].Badge, last.Badge);
}

// The first character goes to upper case and all others to lower case, also after a blank, so a
// second first name loses its capital. The accented case needs the rule to work on characters and
// not on bytes.
TEST(EnrolmentNames, FirstPassLetterRule) {
    EXPECT_EQ(CapitaliseName("marrow"), "Marrow");
    EXPECT_EQ(CapitaliseName("ILSE DAGNY"), "Ilse dagny");
    EXPECT_EQ(CapitaliseName("élodie"), "Élodie");
    EXPECT_EQ(CapitaliseName(""), "");
}

// --- the name list -------------------------------------------------------------

namespace {
// List tests on top of the identification fixture. keys() types text and checks that the handler
// leaves the codes alone; key() sends one control code, 8 for backspace or 13 for Enter.
class NameList : public Identification {
protected:
    ListBox list;
    // Names, IDs and badges count from 1, like the numbers typed in the list, while the table
    // counts from 0: person 250 is record 249.
    void people(int n) {
        std::vector<Person> p;
        for (int i = 0; i < n; ++i)
            p.push_back({"Name" + std::to_string(i + 1), "F", "G-" + std::to_string(i + 1), std::to_string(i + 1)});
        names(p);
    }
    void keys(const std::string& typed) {
        for (char c : typed) {
            // Through unsigned char, so that a byte above 127 becomes a positive key code.
            int16_t k = static_cast<unsigned char>(c);
            List1N_KeyPress(list, k);
            EXPECT_EQ(k, static_cast<unsigned char>(c)) << "the key code is never changed";
        }
    }
    void key(int16_t code) { List1N_KeyPress(list, code); }
};
}  // namespace

// Typed digits form a number that counts from 1, so 250 selects index 249. Three digits are the
// limit, and three backspaces empty the number again. Then 15, a backspace and 3 give 13, which
// selects index 12.
TEST_F(NameList, TypedListNumbers) {
    people(250);
    const int32_t current = G().CurrentEmployeeIndex;
    keys("250");
    EXPECT_EQ(list.index, 249);
    keys("1");
    EXPECT_EQ(G().ListTypedNumber, 250) << "a fourth digit is ignored";
    EXPECT_EQ(list.index, 249);
    key(8);
    key(8);
    key(8);
    keys("15");
    key(8);
    keys("3");
    EXPECT_EQ(G().ListTypedNumber, 13);
    EXPECT_EQ(list.index, 12);
    EXPECT_TRUE(started.empty()) << "typing only moves the selection";
    EXPECT_EQ(G().CurrentEmployeeIndex, current) << "taken over only when the selection is read";
    // The click handler is what copies the selection into CurrentEmployeeIndex.
    List1N_Click(list);
    EXPECT_EQ(G().CurrentEmployeeIndex, 12);
}

TEST_F(NameList, NineEmployeesAndAZero) {
    people(9);
    list.index = 3;
    // There is no item 0, so the selection stays. The zero does not spoil the next digit either: 5
    // selects index 4.
    keys("0");
    EXPECT_EQ(list.index, 3);
    keys("5");
    EXPECT_EQ(list.index, 4);
}

TEST_F(NameList, TypedNamePrefix) {
    names({{"Tobin", "Ann", "G-1", "1"}, {"Varrow", "Tobin", "G-2", "2"}, {"VALE", "Ron", "G-3", "3"},
           {"vance", "Ed", "G-4", "4"}});
    keys("v");
    EXPECT_EQ(list.index, 1);
    keys("a");
    EXPECT_EQ(list.index, 1) << "Va, VA or va: the first in table order";
    keys("l");
    EXPECT_EQ(list.index, 2);
    keys("q");
    EXPECT_EQ(list.index, 2) << "no match: the selection stays";
    // The q that matched nothing is still part of the typed text, so it takes two backspaces to
    // get from valq to va.
    key(8);
    key(8);
    keys("n");
    EXPECT_EQ(G().ListTypedText, "van");
    EXPECT_EQ(list.index, 3);
}

TEST_F(NameList, MouseAndEnterRunTheTail) {
    people(60);
    G().BarCodeFlag = 0;
    G().EntryReadyFlag = -1;
    // Sixty employees fill indexes 0 to 59; the click must pull the selection back to the last of
    // them.
    list.index = 60;  // the blank item after the last employee
    List1N_Click(list);
    EXPECT_EQ(list.index, 59);
    EXPECT_EQ(G().CurrentEmployeeIndex, 59);
    EXPECT_TRUE(started.empty());

    // The click took the employee over without a test; releasing the button starts it.
    List1N_MouseUp(list);
    EXPECT_EQ(started, std::vector<int32_t>{59});
    list.index = 7;
    // Leftover typing, which the double-click has to clear so that the next key begins a new
    // prefix.
    G().ListTypedText = "na";
    List1N_DblClick(list);
    EXPECT_EQ(started.back(), 7);
    EXPECT_TRUE(G().ListTypedText.empty());

    list.index = 2;
    h.setClock(2026, 12, 26, 9, 30, 1);  // a second after the start-up closing time
    key(13);
    EXPECT_EQ(started.back(), 2) << "BarCodeFlag 0: the first Enter after a test counts";

    // Leave "X": Enter and mouse-up tell in a message box, double-click by ShowMessage.
    setLeaveToday(2, 'X');
    const auto before = started.size();
    key(13);
    List1N_DblClick(list);
    EXPECT_EQ(started.size(), before);
    // One entry in each list: the Enter was told in a message box, the double-click by a shown
    // message.
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, LeaveStatusXMessage);
    EXPECT_EQ(shown(), std::vector<std::string>{LeaveStatusXMessage});
}

// Three things hold back an Enter in the list: a running test, the clock second in which the test
// window closed, and the first Enter after a test when a reader is configured. Each is set up
// alone, and the size of started shows whether the Enter counted.
TEST_F(NameList, EnterGuards) {
    people(5);
    list.index = 1;
    // During a test.
    G().TestInProgress = -1;
    key(13);
    EXPECT_TRUE(started.empty());
    G().TestInProgress = 0;
    // In the clock second the test window closed; one second later it counts.
    G().TestWindowClosedAt = MakeDate(2026, 12, 26) + MakeTime(9, 30, 0);
    key(13);
    EXPECT_TRUE(started.empty());
    h.setClock(2026, 12, 26, 9, 30, 1);
    key(13);
    EXPECT_EQ(started.size(), 1u);

    // A reader configured, a test just finished: the first Enter with no key
    // before it is ignored; its own key release lets the second one count.
    G().BarCodeFlag = 1;
    G().EntryReadyFlag = -1;
    key(13);
    EXPECT_EQ(started.size(), 1u);
    int16_t code = 13;
    // The key release clears EntryReadyFlag, although the Enter it belongs to was ignored.
    List1N_KeyUp(list, code, 0);
    key(13);
    EXPECT_EQ(started.size(), 2u);
    // A typed character clears the flag too.
    G().EntryReadyFlag = -1;
    // Selects item 2, the index 1 that was selected already, so the last check still expects 1.
    keys("2");
    key(13);
    EXPECT_EQ(started.size(), 3u);
    EXPECT_EQ(started.back(), 1);
}

TEST_F(NameList, EmptyListUsesNoRecord) {
    // Sets the count alone, without loading names. Index -1 must pass through every handler
    // without becoming a record number.
    G().EmployeeCount = 0;
    list.index = -1;
    List1N_Click(list);
    List1N_MouseUp(list);
    List1N_DblClick(list);
    key(13);
    EXPECT_EQ(G().CurrentEmployeeIndex, -1);
    EXPECT_TRUE(started.empty());
    keys("1a");
    EXPECT_EQ(list.index, -1);
}

// Record 0 has an empty badge on purpose: a scan reduced to nothing would match it. Mode 1 without
// a keyboard enrols without asking, so a scan that got past the check would also show as a third
// employee.
TEST_F(Identification, AWedgeScanWithoutBadgeCharactersIsDropped) {
    names({{"Doe", "Jane", "QA-1001", ""}, {"Varrow", "Tobin", "QA-1002", "55501"}});
    G().AddUnknownIdMode = 1;
    G().NoKeyboardFlag = -1;
    for (int16_t type : {int16_t{1}, int16_t{6}}) {
        SCOPED_TRACE(type);
        G().BarCodeFlag = type;
        h.messages.clear();
        enter("****");
        enter(" -- * ");
        EXPECT_TRUE(started.empty()) << "nobody identified, not the record with the empty badge";
        EXPECT_EQ(G().EmployeeCount, 2) << "nobody enrolled";
        EXPECT_EQ(shown(), (std::vector<std::string>{NoBadgeCharactersMessage, NoBadgeCharactersMessage}));
        EXPECT_EQ(h.messages[0].seconds, 2);
        EXPECT_EQ(enter("55501"), 1) << "a badge still identifies";
        // The next reader type expects started to be empty again.
        started.clear();
    }
    // Typed at the keyboard it is an entry like any other.
    G().BarCodeFlag = 0;
    h.messages.clear();
    // With BarCodeFlag 0 the text goes the normal way. Other messages may appear; just the one
    // about missing badge characters must not.
    enter("****");
    for (const auto& m : shown()) EXPECT_NE(m, NoBadgeCharactersMessage);
}
