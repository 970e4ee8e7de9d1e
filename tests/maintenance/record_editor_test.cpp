// The personnel record editor: the fields and their conversions, the
// commands on a real NAMES.TXT, and the window opened from the Setup menu.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/unitext.h"
#include "core/credentials.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "maintenance/modform.h"
#include "maintenance/personnel_editor.h"
#include "maintenance/record_fields.h"
#include "platform/qt/qthost.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "maintenance_fixture.h"

using namespace velmora;
using namespace velmora::vtest::maintenance;
using host::Answer;
namespace fs = std::filesystem;

namespace {

// Builds a complete record without going through the editor, so a test can seed known values. The
// badge comes from the ID part: "G1-101" gives "101", the same value a blank badge box falls back
// to when a record is stored.
EmployeeRecord person(const std::string& last, const std::string& first, const std::string& id) {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.Badge = GetIdPart(id);
    // The wrist pair holds plain numbers and the foot pair the two special values, so one record
    // covers both kinds of limit text: 0.75 and 35 show as numbers, -1 shows as "DipSw" and 9999
    // as "Exempt".
    r.WristMin = 0.75f;
    r.WristMax = 35.0f;
    r.FootMin = -1;
    r.FootMax = 9999;
    // An enable flag is -1 for on and 0 for off; ticking FootCheck1 in the window test stores -1.
    r.WristEnable = -1;
    r.FootEnable = 0;
    r.Status = "A";
    r.StatusStart = r.StatusStop = MakeDate(2026, 12, 1);
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = "1";
    r.CertExpiration = MakeDate(2027, 1, 15);
    // The warning is non-zero so that a test can tell a kept countdown from one reset to 0.
    r.CertWarning = 5;
    return r;
}

class EditorTest : public vtest::maintenance::MaintenanceTest {
protected:
    void SetUp() override {
        useProgramDir();
    }

    // Two records share group G1 and the third is in G2. The index order matters, as tests expect
    // Alder at 0, Birch at 1 and Cedar at 2.
    std::vector<EmployeeRecord> three() {
        return {person("Alder", "Ann", "G1-101"), person("Birch", "Ben", "G1-102"), person("Cedar", "Cal", "G2-103")};
    }
    // Reads the shared table at each call, so a check made after a store, a file read or an insert
    // looks at the record now at that index. The index is not checked here and must lie within the
    // table.
    const EmployeeRecord& rec(int i) const { return G().Employees[i]; }
    // The saved file has two header lines and then one line per record, so the expected sizes
    // below are the employee count plus 2, and the record at index i is line i + 2.
    std::vector<std::string> fileLines() const { return DecodeTextBytes(dir.read("NAMES.TXT")).lines; }
    // Searches plain messages and questions alike for the exact text, so a test need not know
    // which of the two the editor used. It says nothing about order or about how often the text
    // came up.
    bool shown(const std::string& text) const {
        for (const auto& m : h.messages)
            if (m.text == text) return true;
        for (const auto& q : h.questions)
            if (q.text == text) return true;
        return false;
    }
};

}  // namespace

// Takes limits through all three steps: record to text, text compared with record, text back to
// record. The comparison has to call a record unchanged even where storing will alter its number,
// as 0 shows as "DipSw" and comes back as -1. Otherwise just looking at such an employee would
// raise the question about unsaved changes.
TEST_F(EditorTest, LimitTextsShowReadBackAndCompareUnchanged) {
    struct Case {
        float value;
        bool maximum;
        const char* shown;
    } cases[] = {
        {-1, false, "DipSw"}, {0, false, "DipSw"},   {0.075f, false, "0.075"}, {12.5f, false, "12.5"},
        {-1, true, "DipSw"},  {9999, true, "Exempt"}, {1002, true, "Exempt"},  {1001, true, "1001"},
        {1000.5f, true, "1000.5"}, {35, true, "35"},
    };
    for (const Case& c : cases) {
        // The conditional below picks the member itself, not a copy, so the assignment lands in
        // either WristMax or WristMin of this fresh record.
        EmployeeRecord r = person("Alder", "Ann", "G1-101");
        (c.maximum ? r.WristMax : r.WristMin) = c.value;
        seed({r});
        PersonnelEditor e;
        e.RecordIndex = 0;
        e.ShowRecord();
        EXPECT_EQ(c.maximum ? e.Fields.WristHiText : e.Fields.WristLoText, c.shown) << c.value;
        // The comparison has to run before StoreRecord, which rewrites the record from the same
        // texts and would hide a difference.
        EXPECT_FALSE(FieldsDifferFromRecord(0, e.Fields, e.AttendanceBuffer)) << c.value;
        e.StoreRecord();
        float stored = c.maximum ? rec(0).WristMax : rec(0).WristMin;
        // Zero and below become -1 for both limits. Above 1001 a maximum becomes 9999, so 1002
        // turns into 9999 while 1001 and 1000.5 stay as they are. No minimum in the table is large
        // enough to reach the second rule.
        float expected = c.value <= 0 ? -1.0f : c.value > 1001 ? 9999.0f : c.value;
        EXPECT_EQ(stored, expected) << c.value;
    }
    // The record of "DipSw" and "Exempt" written and read back holds the same values.
    PersonnelEditor e;
    e.RecordIndex = 0;
    seed({person("Alder", "Ann", "G1-101")});
    e.ShowRecord();
    EXPECT_EQ(e.Fields.FootLoText, "DipSw");
    EXPECT_EQ(e.Fields.FootHiText, "Exempt");
    e.StoreRecord();
    // This time the values also pass through the file's text form. 0.75 is exact as a float and
    // needs three decimals at most, so the plain equality checks after the read hold.
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(rec(0).FootMin, -1.0f);
    EXPECT_EQ(rec(0).FootMax, 9999.0f);
    EXPECT_EQ(rec(0).WristMin, 0.75f);
    e.ShowRecord();
    EXPECT_FALSE(FieldsDifferFromRecord(0, e.Fields, e.AttendanceBuffer));
}

TEST_F(EditorTest, ChangeCheckFindsRealEditsOnly) {
    seed(three());
    struct Case {
        const char* what;
        // An edit gets the attendance buffer besides the field texts, because the leave days are
        // kept in the editor's AttendanceBuffer and not among the fields.
        std::function<void(RecordFieldTexts&, std::string&)> edit;
        bool changed;
    } cases[] = {
        {"nothing", [](RecordFieldTexts&, std::string&) {}, false},
        {"a leave date", [](RecordFieldTexts& f, std::string&) { f.StatusStartDateText = "1/2/2026"; }, false},
        {"same limit written longer", [](RecordFieldTexts& f, std::string&) { f.WristLoText = "0.750"; }, false},
        {"a maximum typed as exempt", [](RecordFieldTexts& f, std::string&) { f.FootHiText = "exempt"; }, false},
        {"last name case", [](RecordFieldTexts& f, std::string&) { f.LastNameText = "alder"; }, true},
        {"the group", [](RecordFieldTexts& f, std::string&) { f.GroupText = "G9"; }, true},
        {"the badge", [](RecordFieldTexts& f, std::string&) { f.BadgeText = "777"; }, true},
        {"a minimum", [](RecordFieldTexts& f, std::string&) { f.WristLoText = "0.8"; }, true},
        {"a minimum to DipSw", [](RecordFieldTexts& f, std::string&) { f.WristLoText = "DipSw"; }, true},
        {"a maximum no longer exempt", [](RecordFieldTexts& f, std::string&) { f.FootHiText = "50"; }, true},
        {"a check box", [](RecordFieldTexts& f, std::string&) { f.FootCheck1 = true; }, true},
        {"the status", [](RecordFieldTexts& f, std::string&) { f.StatusText = "V"; }, true},
        {"a leave day", [](RecordFieldTexts&, std::string& b) { b[10] = 'S'; }, true},
        {"the certification type", [](RecordFieldTexts& f, std::string&) { f.CertificationTypeText = "2"; }, true},
    };
    for (const Case& c : cases) {
        // A new editor for each case drops the previous edit. The table needs no new seed, as
        // nothing in this loop is stored. The cases show the rules: limits compare as values, so
        // "0.750" equals 0.75, names compare letter by letter, so "alder" is a change, and a leave
        // date alone does not count as one.
        PersonnelEditor e;
        e.RecordIndex = 0;
        e.ShowRecord();
        c.edit(e.Fields, e.AttendanceBuffer);
        EXPECT_EQ(FieldsDifferFromRecord(0, e.Fields, e.AttendanceBuffer), c.changed) << c.what;
    }
}

// An ID is split at the dash for display and joined again on storing. "-4711" has an empty group,
// so it comes back as "4711" without the dash; the change check must still report no edit,
// although the stored text will differ.
TEST_F(EditorTest, StoreAppliesTheIdFieldAndFallbackRules) {
    seed({person("Alder", "Ann", "-4711"), person("Birch", "Ben", "G1-102")});
    PersonnelEditor e;
    e.RecordIndex = 0;
    e.ShowRecord();
    EXPECT_EQ(e.Fields.GroupText, "");
    EXPECT_EQ(e.Fields.IDText, "4711");
    EXPECT_FALSE(FieldsDifferFromRecord(0, e.Fields, e.AttendanceBuffer));
    e.StoreRecord();
    EXPECT_EQ(rec(0).EmployeeId, "4711");

    e.Fields.GroupText = "G2";
    e.Fields.IDText = "17";
    // With the badge box blank, the badge is taken from the ID, here "17" from "G2-17".
    e.Fields.BadgeText = "";
    e.StoreRecord();
    EXPECT_EQ(rec(0).EmployeeId, "G2-17");
    EXPECT_EQ(rec(0).Badge, "17");
    EXPECT_TRUE(rec(0).UpdateFlag);

    // Cleared names keep the old ones; an empty record falls back to X, Y, Z.
    e.Fields.LastNameText = e.Fields.FirstNameText = "";
    e.StoreRecord();
    EXPECT_EQ(rec(0).LastName, "Alder");
    EXPECT_EQ(rec(0).FirstName, "Ann");
    // Emptying the stored names and ID removes the values that blank fields would otherwise keep,
    // which leaves the last resort X, Y and Z.
    G().Employees.Modify(1, [](EmployeeRecord& r) { r.LastName = r.FirstName = r.EmployeeId = ""; });
    RecordFieldTexts blank;
    blank.UserNumText = "2";
    int32_t index = 0;
    // The index is both input and output: 0 goes in, the number box "2" selects the second record,
    // and 1 comes back. Blank texts then give "DipSw" limits (-1) and today for the dates. The
    // badge becomes "Z" like the ID, and the old badge "102" is not kept.
    StoreRecordFields(index, blank, std::string(AttendanceLength, 'A'));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(rec(1).LastName, "X");
    EXPECT_EQ(rec(1).FirstName, "Y");
    EXPECT_EQ(rec(1).EmployeeId, "Z");
    EXPECT_EQ(rec(1).Badge, "Z");
    EXPECT_EQ(rec(1).WristMin, -1.0f);
    EXPECT_EQ(rec(1).Status, "A");
    EXPECT_EQ(rec(1).CertType, "1");
    EXPECT_EQ(rec(1).StatusStart, TodayValue());
    EXPECT_EQ(rec(1).CertExpiration, TodayValue());
}

// The group "eXe" counts as exempt in mixed case. The boxes show "Exempt" while the record still
// holds 35 and 50, so the change check finds a difference although nobody typed anything. That is
// why moving on asks, and Yes writes 9999 to both maxima before Birch is shown.
TEST_F(EditorTest, ExemptGroupAsksAndStoresBothMaximaExempt) {
    EmployeeRecord r = person("Alder", "Ann", "eXe-5");
    r.FootMax = 50;
    seed({r, person("Birch", "Ben", "G1-102")});
    PersonnelEditor e;
    e.Open();
    EXPECT_EQ(e.Fields.WristHiText, "Exempt");
    EXPECT_EQ(e.Fields.FootHiText, "Exempt");
    h.answers = {Answer::Yes};
    EXPECT_EQ(e.Browse(1), PersonnelEditor::After::Stay);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "Apply data modifications? (The Modify button has not been clicked.)");
    EXPECT_EQ(rec(0).WristMax, 9999.0f);
    EXPECT_EQ(rec(0).FootMax, 9999.0f);
    EXPECT_EQ(e.Fields.LastNameText, "Birch");
    EXPECT_EQ(e.RecordIndex, 1);
}

TEST_F(EditorTest, NumberBoxChoosesTheTargetRecord) {
    std::vector<EmployeeRecord> six;
    for (int i = 0; i < 6; ++i) six.push_back(person("Name" + std::to_string(i), "F", "G-" + std::to_string(i)));
    seed(six);
    struct Case {
        const char* box;
        // The box counts from 1 and the table from 0. One is subtracted first, then the result is
        // rounded with halves going to the even number: "2.5" gives 1.5 and so 2, "3.5" gives 2.5
        // and so also 2. The outcome is held within 0 to 5, so "99" ends at 5, and "0", "-3" and a
        // blank box end at 0.
        int target;
    } cases[] = {{"5", 4}, {"0", 0}, {"-3", 0}, {"99", 5}, {"2.5", 2}, {"3.5", 2}, {"", 0}};
    for (const Case& c : cases) {
        // The store below overwrites the target record, so each case starts from a fresh table.
        seed(six);
        PersonnelEditor e;
        e.RecordIndex = 1;
        e.ShowRecord();
        e.Fields.UserNumText = c.box;
        e.StoreRecord();
        EXPECT_EQ(e.RecordIndex, c.target) << c.box;
        EXPECT_EQ(e.Fields.UserNumText, std::to_string(c.target + 1));
        EXPECT_EQ(rec(c.target).LastName, "Name1") << c.box;
        // The shown record is copied to the target and not moved: its old place still holds Name1
        // as well.
        if (c.target != 1) { EXPECT_EQ(rec(1).LastName, "Name1"); }
    }
}

// A typed year more than 30 years before the current one is moved up a century. With today in
// 2026, 1995 is 31 years back and becomes 2095, 1996 is exactly 30 back and stays, and 1927
// becomes 2027.
TEST_F(EditorTest, DatesTakeTheTwoDigitYearRuleAndCertificationWarningResets) {
    seed({person("Alder", "Ann", "G1-101")});
    PersonnelEditor e;
    e.RecordIndex = 0;
    e.ShowRecord();
    EXPECT_EQ(e.Fields.CertificationDateText, "1/15/2027");
    e.StoreRecord();
    EXPECT_EQ(rec(0).CertWarning, 5) << "the same date keeps the countdown";

    e.Fields.StatusStartDateText = "3/4/1995";  // more than 30 years back
    e.Fields.StatusStopDateText = "3/4/1996";   // 30 years back
    e.Fields.CertificationDateText = "1/15/1927";  // corrected to the stored date
    e.StoreRecord();
    EXPECT_EQ(rec(0).StatusStart, MakeDate(2095, 3, 4));
    EXPECT_EQ(rec(0).StatusStop, MakeDate(1996, 3, 4));
    EXPECT_EQ(rec(0).CertExpiration, MakeDate(2027, 1, 15));
    // The corrected date equals the one already stored, yet the countdown drops from 5 to 0, so
    // the reset does not go by the final date alone.
    EXPECT_EQ(rec(0).CertWarning, 0);

    // There is no month 13 and no day 40; a text that is no date is stored as today.
    e.Fields.StatusStartDateText = "13/40/2026";
    e.StoreRecord();
    EXPECT_EQ(rec(0).StatusStart, TodayValue());

    // A locale that writes the day first.
    h.formats.shortDate = "dd.MM.yyyy";
    // Showing the record again rewrites the date boxes in the new format. Without it they would
    // still hold month-first texts when the next store reads them.
    e.ShowRecord();
    EXPECT_EQ(e.Fields.CertificationDateText, "15.01.2027");
    // Day first this is 2 March; read month first it would be 3 February, so the check below tells
    // the two orders apart.
    e.Fields.StatusStartDateText = "02.03.2026";
    e.StoreRecord();
    EXPECT_EQ(rec(0).StatusStart, MakeDate(2026, 3, 2));
}

// A line of NAMES.TXT separates its fields with commas, so a comma inside a name would push every
// later field one place along. Each comma is replaced by a blank; "Alder, Jr" already has a blank
// after it and so ends with two.
TEST_F(EditorTest, CommasNeverReachTheNamesFile) {
    seed({person("Alder", "Ann", "G1-101")});
    PersonnelEditor e;
    e.RecordIndex = 0;
    e.ShowRecord();
    e.Fields.LastNameText = "Alder, Jr";
    e.Fields.BadgeText = "1,2";
    e.Fields.StatusText = "V,";
    e.StoreRecord();
    EXPECT_EQ(rec(0).LastName, "Alder  Jr");
    EXPECT_EQ(rec(0).Badge, "1 2");
    EXPECT_EQ(rec(0).Status, "V ");
    EXPECT_TRUE(shown("Sorry, commas will be removed from: Alder, Jr"));
    // Writing and reading back shows that the fields stayed in place: there is still one record,
    // and its first name is still Ann.
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(G().EmployeeCount, 1);
    EXPECT_EQ(rec(0).LastName, "Alder  Jr");
    EXPECT_EQ(rec(0).FirstName, "Ann");
}

TEST_F(EditorTest, OpeningShowsTheCurrentEmployeeWithinTheScrollBarsReach) {
    seed(three());
    PersonnelEditor e;
    // -1 stands for no current employee; the editor then starts at the first record.
    G().CurrentEmployeeIndex = -1;
    e.Open();
    EXPECT_EQ(e.Fields.UserNumText, "1");
    EXPECT_EQ(e.Fields.LastNameText, "Alder");
    G().CurrentEmployeeIndex = 2;
    e.Open();
    EXPECT_EQ(e.Fields.UserNumText, "3");
    EXPECT_EQ(e.Fields.LastNameText, "Cedar");

    // 40000 records: the 16-bit scroll bar ends at index 32767.
    SharedState& g = G();
    // With no names file, the count set by hand below is not replaced by the three saved records.
    fs::remove(dir.file("NAMES.TXT"));
    g.EmployeeCount = 40000;
    g.CurrentEmployeeIndex = 35000;
    // The last valid index would be 39999, but a signed 16-bit value ends at 32767. The current
    // index 35000 lies inside the table and is still pulled back to 32767, which the box shows as
    // 32768.
    EXPECT_EQ(PersonnelEditor::ScrollMaximum(), 32767);
    e.Open();
    EXPECT_EQ(e.RecordIndex, 32767);
    EXPECT_EQ(e.Fields.UserNumText, "32768");
}

TEST_F(EditorTest, AppendOnAnEmptyTableCreatesTheFirstRecord) {
    PersonnelEditor e;
    e.Open();  // no NAMES.TXT yet
    EXPECT_EQ(e.Fields.UserNumText, "1");
    // An empty table shows a blank record. Its maximum reads "DipSw" and not "Exempt", since a
    // limit of zero or less shows that way for maxima too.
    EXPECT_EQ(e.Fields.LastNameText, "");
    EXPECT_EQ(e.Fields.WristLoText, "DipSw");
    EXPECT_EQ(e.Fields.FootHiText, "DipSw");
    e.Fields.LastNameText = "Alder";
    e.Fields.FirstNameText = "Ann";
    e.Fields.IDText = "101";
    // The answers are used up in order, so this line also fixes the order of the questions: the
    // leave days first, the new file second.
    h.answers = {Answer::No, Answer::Yes};  // keep the leave days; create the file
    e.Append();
    ASSERT_EQ(G().EmployeeCount, 1);
    EXPECT_EQ(rec(0).FullName, "Alder, Ann");
    EXPECT_EQ(rec(0).Badge, "101");
    EXPECT_EQ(fileLines().size(), 3u);
}

// NAMES.TXT failed to read (one flag of 40000 among five good lines): the
// table stays empty, and Append must not write its one record over the six.
TEST_F(EditorTest, AppendAfterAFailedReadLeavesTheFileAsItWas) {
    std::vector<EmployeeRecord> five;
    for (int i = 0; i < 5; ++i) five.push_back(person("P" + std::to_string(i), "F", "G1-" + std::to_string(i)));
    writeTable(dir, five);
    // The good lines stay in front of the bad one, so the file still holds five usable employees
    // that a careless write would destroy.
    const std::string bad =
        dir.read("NAMES.TXT") + "Flag, Big, 1-9, 000.750, 010.00, 000.750, 010.00, 40000, -1, A\r\n";
    dir.write("NAMES.TXT", bad);
    // Resetting the shared state drops the table that writing the good file may have left behind.
    // The editor then starts like a newly started program that meets the bad file first, and the
    // program directory has to be set again.
    ResetSharedState();
    useProgramDir();
    PersonnelEditor e;
    e.Open();
    EXPECT_EQ(G().EmployeeCount, 0);
    e.Fields.LastNameText = "Alder";
    e.Fields.FirstNameText = "Ann";
    h.answers = {Answer::No, Answer::Yes};
    // Opening may already have reported the failed read. Clearing the messages makes the check
    // below prove that Append reports it as well.
    h.messages.clear();
    e.Append();
    EXPECT_TRUE(shown(NamesReadFailedText));
    EXPECT_EQ(dir.read("NAMES.TXT"), bad);
}

// The names file reads a line whose last name is blank or begins with #, /,
// ; or ' as a comment, so the employee would vanish at the next rewrite.
TEST_F(EditorTest, LastNamesTheFileWouldDropAreRefused) {
    seed(three());
    const std::string before = dir.read("NAMES.TXT");
    PersonnelEditor e;
    e.Open();
    // " /Marrow" shows that leading blanks do not hide the character the check looks for.
    for (const char* name : {";Marrow", "   ", "#Marrow", " /Marrow", "'Marrow"}) {
        SCOPED_TRACE(name);
        h.questions.clear();
        // Puts the stored record back into the fields, so every name is tried on an otherwise
        // unedited record.
        e.ShowRecord();
        e.Fields.LastNameText = name;
        EXPECT_EQ(e.Modify(), PersonnelEditor::After::Stay);
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_EQ(h.questions[0].text, LastNameRefusedText);
        EXPECT_EQ(h.questions[0].text, "The last name can not be empty or begin with #, /, ; or '.");
        h.questions.clear();
        e.Append();
        e.Insert();
        // Append and Insert each raise the refusal and nothing else. The name is thus checked
        // before the question about the leave days and before any record is added.
        EXPECT_EQ(h.questions.size(), 2u);
        EXPECT_EQ(G().EmployeeCount, 3);
        EXPECT_EQ(rec(0).LastName, "Alder");
        EXPECT_EQ(dir.read("NAMES.TXT"), before);
    }
    // Blanks around a name are not kept.
    e.ShowRecord();
    e.Fields.LastNameText = "  Aspen ";
    h.answers = {Answer::Yes};
    EXPECT_EQ(e.Modify(), PersonnelEditor::After::Stay);
    EXPECT_EQ(rec(0).LastName, "Aspen");
    EXPECT_EQ(rec(0).FullName, "Aspen, Ann");
}

// Another station saves NAMES.TXT while the editor's new record waits to be
// written (it enrolled someone meanwhile): the new record goes into what
// that station saved, after its newcomer, and the editor shows it.
TEST_F(EditorTest, ARecordAddedWhileAnotherStationSavedGoesIntoWhatItSaved) {
    std::vector<EmployeeRecord> four = three();
    four.push_back(person("Elm", "Eva", "G1-105"));
    // Seeding four records first is a way to get the exact bytes the other station would save. The
    // table and file are then put back to three.
    seed(four);
    const std::string theirs = dir.read("NAMES.TXT");
    seed(three());
    PersonnelEditor e;
    e.Open();
    e.Fields.LastNameText = "Dogwood";
    e.Fields.FirstNameText = "Dan, Jr";  // the comma message comes while the record is stored
    e.Fields.IDText = "104";
    // The message about commas appears in the middle of Append, after the editor has begun to
    // store and before it writes. Replacing the file inside this handler therefore hits the gap
    // between the two, which a change made before Append would not.
    h.onMessage = [&](const std::string& text, int) {
        // rfind with position 0 tests whether the text starts with these words, so other messages
        // leave the file alone.
        if (text.rfind("Sorry, commas", 0) == 0) {
            ASSERT_TRUE(RewriteFileAtomic(dir.file("NAMES.TXT"), theirs));
        }
    };
    h.answers = {Answer::No};
    e.Append();
    h.onMessage = nullptr;
    EXPECT_FALSE(shown(NamesChangeLostText("The new record of Dogwood, Dan  Jr")));
    // Three known employees, the other station's Elm and the new record make five. Elm keeps index
    // 3, so the new record moves to index 4 instead of the 3 it would have had.
    ASSERT_EQ(G().EmployeeCount, 5);
    EXPECT_EQ(rec(3).FullName, "Elm, Eva");
    EXPECT_EQ(rec(4).FullName, "Dogwood, Dan  Jr");
    EXPECT_EQ(fileLines().size(), 7u);
    EXPECT_EQ(e.RecordIndex, 4);
    EXPECT_EQ(e.Fields.LastNameText, "Dogwood") << "the editor shows the new record";
}

TEST_F(EditorTest, AppendAddsTheFieldsAtTheEndAndKeepsTheShownRecord) {
    // The departed employee has a password so that anything left in the reused slot can be
    // noticed.
    EmployeeRecord old = person("Gone", "Gus", "G1-999");
    old.Password = "guspass";
    seed({person("Alder", "Ann", "G1-101"), old});
    // Lowering the count does not clear the slot. Append will put the new person at index 1, just
    // where the old record still lies, so it has to wipe fields the editor does not show.
    G().EmployeeCount = 1;  // a stale slot above the table, as after a shorter file
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    PersonnelEditor e;
    e.Open();
    e.Fields.LastNameText = "Birch";
    e.Fields.FirstNameText = "Ben";
    e.Fields.IDText = "102";
    // One leave day differs from 'A', so the check for all 'A' proves that answering Yes cleared
    // the buffer's days.
    e.AttendanceBuffer[0] = 'V';
    h.answers = {Answer::Yes};  // clear the leave days
    e.Append();
    ASSERT_EQ(G().EmployeeCount, 2);
    EXPECT_EQ(rec(0).LastName, "Alder");
    EXPECT_EQ(rec(1).FullName, "Birch, Ben");
    EXPECT_EQ(rec(1).Attendance, std::string(AttendanceLength, 'A'));
    EXPECT_EQ(rec(1).Password, "") << "the new person gets nobody's password";
    EXPECT_EQ(e.Fields.UserNumText, "2");
    EXPECT_EQ(h.questions[0].text, "Do you want to clear the yearly leave status for this person?");
}

TEST_F(EditorTest, InsertShiftsRecordsWithTheirUpdateFlags) {
    std::vector<EmployeeRecord> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back(person("Name" + std::to_string(i), "F", "G-" + std::to_string(i)));
        // Flags on records 2 and 4 alone make a shift visible: if records moved without their
        // flags, or flags without their records, the pattern after the insert would be different.
        five.back().UpdateFlag = i == 2 || i == 4;
    }
    seed(five);
    PersonnelEditor e;
    e.Open();
    e.Fields.LastNameText = "New";
    e.Fields.FirstNameText = "Nina";
    e.Fields.IDText = "50";
    e.Fields.UserNumText = "3";
    h.answers = {Answer::No};
    e.Insert();
    ASSERT_EQ(G().EmployeeCount, 6);
    const char* names[] = {"Name0", "Name1", "New", "Name2", "Name3", "Name4"};
    // The box "3" means index 2. Name2 moves to 3 and Name4 to 5 with their flags, and the new
    // record at 2 carries one because storing sets it.
    const bool flags[] = {false, false, true, true, false, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rec(i).LastName, names[i]) << i;
        EXPECT_EQ(rec(i).UpdateFlag, flags[i]) << i;
    }
    EXPECT_EQ(e.Fields.UserNumText, "3");

    // A number beyond the table inserts before the last record.
    e.Fields.LastNameText = "Late";
    // 60 is held to the last index, 5 of six records, so "Late" takes place 5 and Name4 moves to
    // 6. Insert can't put a record after the last one; that is left to Append.
    e.Fields.UserNumText = "60";
    h.answers = {Answer::No};
    e.Insert();
    ASSERT_EQ(G().EmployeeCount, 7);
    EXPECT_EQ(rec(5).LastName, "Late");
    EXPECT_EQ(rec(6).LastName, "Name4");
}

TEST_F(EditorTest, FullTableRefusesAppendAndInsert) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    g.EmployeeCount = MaxUsersCapacity;
    // Filling the last slot is enough: it is the one an insert would push out of the table and an
    // append would have to overwrite.
    g.Employees.SetRecord(MaxUsersCapacity - 1, person("Last", "Lou", "G-1"));
    PersonnelEditor e;
    e.Fields.LastNameText = "Over";
    e.Fields.UserNumText = "1";
    e.Append();
    e.Insert();
    EXPECT_EQ(g.EmployeeCount, MaxUsersCapacity);
    EXPECT_EQ(rec(MaxUsersCapacity - 1).LastName, "Last");
    // One question for each command, so the full table is noticed before the questions about the
    // name or the leave days.
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[0].text, NamesTableFullText);
    EXPECT_EQ(h.questions[1].text, NamesTableFullText);
}

TEST_F(EditorTest, DeletingTheOnlyEmployeeLeavesTheFileAsItWas) {
    seed({person("Alder", "Ann", "G1-101")});
    const std::string before = dir.read("NAMES.TXT");
    PersonnelEditor e;
    e.Open();
    h.answers = {Answer::Yes};
    e.Delete();
    EXPECT_EQ(h.questions[0].text, "Do you want to delete Ann Alder");
    // The writer will not save an empty table. After this delete the memory holds no employee
    // while the file still has Alder, so the two differ on purpose.
    EXPECT_TRUE(shown("There are no names to write, please enter a user name in the setup user window"));
    EXPECT_EQ(dir.read("NAMES.TXT"), before);
    EXPECT_EQ(G().EmployeeCount, 0);
}

TEST_F(EditorTest, DeletingTheLastRecordShowsTheNewLastOne) {
    seed(three());
    PersonnelEditor e;
    G().CurrentEmployeeIndex = 2;
    e.Open();
    // No comes first to show that refusing keeps all three records; the same editor then deletes
    // with Yes.
    h.answers = {Answer::No};
    e.Delete();
    EXPECT_EQ(G().EmployeeCount, 3);
    h.answers = {Answer::Yes};
    e.Delete();
    EXPECT_EQ(G().EmployeeCount, 2);
    EXPECT_EQ(fileLines().size(), 4u);
    // The deleted record was at index 2, which is now past the end, so the editor steps back to
    // index 1.
    EXPECT_EQ(e.RecordIndex, 1);
    EXPECT_EQ(e.Fields.LastNameText, "Birch");
}

TEST_F(EditorTest, ModifyChecksTheFileAndTheName) {
    seed(three());
    PersonnelEditor e;
    e.Open();
    // Only the badge: stored without a question.
    e.Fields.BadgeText = "5555";
    EXPECT_EQ(e.Modify(), PersonnelEditor::After::Stay);
    EXPECT_TRUE(h.questions.empty());
    EXPECT_EQ(rec(0).Badge, "5555");
    EXPECT_NE(fileLines()[2].find("G1-101:5555"), std::string::npos);

    // A new last name asks with the stored names; No closes without storing.
    e.Fields.LastNameText = "Aspen";
    h.answers = {Answer::No};
    // No does more than skip the store: it asks the caller to close the window. The question names
    // the employee as stored, not as typed.
    EXPECT_EQ(e.Modify(), PersonnelEditor::After::Close);
    EXPECT_EQ(h.questions.back().text, "Do you want to modify Ann Alder");
    EXPECT_EQ(rec(0).LastName, "Alder");

    // Another station rewrote the file: nothing of the stale record is stored.
    std::string other = dir.read("NAMES.TXT");
    // Both names have five letters, so the file keeps its length and a check of the size alone
    // would miss the change.
    other.replace(other.find("Birch"), 5, "Beech");
    dir.write("NAMES.TXT", other);
    // The stored last name goes back into the box, so the question about a changed name does not
    // apply and the last question must be the one about the changed file.
    e.Fields.LastNameText = "Alder";
    e.Fields.BadgeText = "9999";
    EXPECT_EQ(e.Modify(), PersonnelEditor::After::Close);
    EXPECT_EQ(h.questions.back().text,
              "The names.txt file has been modified by someone else while you were editing it.  Please close the "
              "Modify Names window and try again.");
    EXPECT_EQ(dir.read("NAMES.TXT"), other);
    EXPECT_EQ(rec(0).Badge, "5555");
}

TEST_F(EditorTest, ModifyOnAnEmptyTableSaysSoAndWritesNothing) {
    PersonnelEditor e;
    e.Open();
    e.Fields.LastNameText = "Alder";
    h.answers = {Answer::Yes};  // "Do you want to modify" the empty record
    EXPECT_EQ(e.Modify(), PersonnelEditor::After::Stay);
    // The text is built from first name, a blank and last name. With both empty, two blanks remain
    // at the end.
    EXPECT_EQ(h.questions.at(0).text, "Do you want to modify  ");
    EXPECT_TRUE(shown("There are no users entered. Click Append to add users."));
    EXPECT_FALSE(fs::exists(dir.file("NAMES.TXT")));
}

// The question is about the record being left, not the one being opened. No drops the typed badge
// and still moves on; Yes stores it in the old record at index 1 and then shows Cedar.
TEST_F(EditorTest, BrowsingAfterAnEditAsksAndNoDropsIt) {
    seed(three());
    PersonnelEditor e;
    e.Open();
    e.Fields.BadgeText = "4242";
    h.answers = {Answer::No};
    e.Browse(1);
    EXPECT_EQ(rec(0).Badge, "101");
    EXPECT_EQ(e.Fields.LastNameText, "Birch");
    e.Fields.BadgeText = "4343";
    h.answers = {Answer::Yes};
    e.Browse(2);
    EXPECT_EQ(rec(1).Badge, "4343");
    EXPECT_EQ(e.Fields.LastNameText, "Cedar");
}

// --- the window ------------------------------------------------------------------

class ModFormTest : public vtest::maintenance::MaintenanceWindowTest {
protected:
    void SetUp() override {
        useProgramDir();
        seedWritten({person("Alder", "Ann", "G1-101"), person("Birch", "Ben", "G1-102")});
    }
};

TEST_F(ModFormTest, SetupCommandPausesTheClockAndRefusesAReadOnlyFile) {
    qtwin::Timer clock;
    clock.setInterval(1000);
    clock.setEnabled(true);
    bool clockWhileOpen = true;
    QString shownName;
    // The command does not return until the window is closed. The zero timer fires inside the
    // window's own event loop, and the lambda must end with the click on Cancel, or the test would
    // hang.
    QTimer::singleShot(0, [&] {
        ModForm& f = qtwin::Instance<ModForm>();
        clockWhileOpen = clock.enabled();
        shownName = f.LastNameText->Text();
        // Moving the scroll bar browses as a user would. Both names end up in one string, which
        // shows that the window opened on Alder and then changed to Birch.
        f.UserNumScroll->setValue(1);  // browse: nothing edited, nothing asked
        shownName += QStringLiteral("/") + f.LastNameText->Text();
        f.CancelBut->click();
    });
    AllUserInformationCommand([] { return true; }, clock);
    EXPECT_FALSE(clockWhileOpen);
    EXPECT_TRUE(clock.enabled());
    EXPECT_EQ(shownName, QStringLiteral("Alder/Birch"));
    EXPECT_TRUE(h.questions.empty());
    EXPECT_FALSE(qtwin::IsLoaded<ModForm>());

    // The password refused: nothing opens.
    AllUserInformationCommand([] { return false; }, clock);
    EXPECT_FALSE(qtwin::IsLoaded<ModForm>());

    ASSERT_EQ(::chmod(dir.file("NAMES.TXT").c_str(), 0444), 0);
    AllUserInformationCommand([] { return true; }, clock);
    EXPECT_EQ(h.lastMessage(), "The names.txt file is read only, so can not be modified.");
    EXPECT_TRUE(clock.enabled());
    EXPECT_FALSE(qtwin::IsLoaded<ModForm>());
    ::chmod(dir.file("NAMES.TXT").c_str(), 0644);
}

// A file of another user's has its write bits set, but this process may not
// write it: the editor must not open, as the writer would refuse every
// command with "read only".
TEST_F(ModFormTest, SetupCommandRefusesAFileOfAnotherUser) {
    // Only root may switch to another user id, which the child process does below.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to set up";
    // The child runs under another id and needs the right to enter the directory. Mode 0644 then
    // lets it read the file but leaves writing to the owner.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("NAMES.TXT").c_str(), 0644), 0);
    // Giving up root can't be undone, so it happens in a child process and the test process keeps
    // its rights. The child reports through its exit code: 0 for refused with the right message, 1
    // for a window that opened, 2 for another message, 3 if the ids could not be changed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30);
        // The group has to be changed first, as a process that has given up root may no longer
        // change it. _exit leaves without running the exit handlers copied from the test process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        bool opened = false;
        QTimer::singleShot(0, [&] {
            // If the window does open, it must be unloaded here, or the command would wait in it
            // until the alarm ends the child.
            if (!qtwin::IsLoaded<ModForm>()) return;
            opened = true;
            qtwin::Unload<ModForm>();
        });
        qtwin::Timer clock;
        AllUserInformationCommand([] { return true; }, clock);
        if (opened) _exit(1);
        _exit(h.lastMessage() == NamesReadOnlyText ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by the alarm signal has no exit code, so this has to be checked before the
    // code is read.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ModFormTest, TypedFieldsReachTheRecordThroughModify) {
    // The window shows the current employee as it loads, so the index must be set before the first
    // Instance call.
    G().CurrentEmployeeIndex = 1;
    ModForm& f = qtwin::Instance<ModForm>();
    EXPECT_EQ(f.UserNumText->text(), QStringLiteral("2"));
    EXPECT_EQ(f.FootHiText->text(), QStringLiteral("Exempt"));
    EXPECT_EQ(f.FootLoText->text(), QStringLiteral("DipSw"));
    f.BadgeText->setText(QStringLiteral("8080"));
    f.WristHiText->setText(QStringLiteral("40.5"));
    f.FootCheck1->setChecked(true);
    f.ModifyBut->click();
    EXPECT_EQ(G().Employees[1].Badge, "8080");
    EXPECT_EQ(G().Employees[1].WristMax, 40.5f);
    EXPECT_EQ(G().Employees[1].FootEnable, -1);
    EXPECT_TRUE(G().Employees[1].UpdateFlag);
    // A letter button and Update mark today in the buffer; Cancel asks to apply.
    f.LetterButtons[1]->click();
    EXPECT_EQ(f.StatusText->Text(), QStringLiteral("S"));
    EXPECT_EQ(f.StatusStartDateText->text(), QStringLiteral("12/26/2026"));
    // The mark goes into the editor's buffer and not yet into the record. That leaves a difference
    // for Cancel to find, and Yes then stores it.
    f.UseBut->click();
    h.answers = {Answer::Yes};
    f.CancelBut->click();
    EXPECT_EQ(h.questions.at(0).text, "Apply data modifications? (The Modify button has not been clicked.)");
    EXPECT_EQ(G().Employees[1].Status, "S");
    // Day numbers start at 1 and the letters at 0: 26 December 2026 is day 360, so its letter is
    // at index 359.
    EXPECT_EQ(G().Employees[1].Attendance[DayOfYear(TodayValue()) - 1], 'S');
    EXPECT_FALSE(qtwin::IsLoaded<ModForm>());
}

// The seven Unicode boxes take their stored set: bold Arial 9.75 points and a
// single border, like the editor's other captions and fields; the edit
// window inside paints with that face.
TEST_F(ModFormTest, UnicodeBoxesShowTheirStoredFaceAndBorder) {
    ModForm& f = qtwin::Instance<ModForm>();
    const std::pair<const char*, controls::UniText*> boxes[] = {
        {"LastNameText", f.LastNameText}, {"FirstNameText", f.FirstNameText}, {"GroupText", f.GroupText},
        {"IDText", f.IDText},             {"BadgeText", f.BadgeText},         {"StatusText", f.StatusText},
        {"CertificationTypeText", f.CertificationTypeText}};
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(box->Font().name, QStringLiteral("Arial"));
        EXPECT_DOUBLE_EQ(box->Font().size, 9.75);
        EXPECT_TRUE(box->Font().bold);
        EXPECT_EQ(box->BorderStyle(), 1);
        QWidget* edit = nullptr;
        // The box wraps a line edit that does the painting. Checking its font too shows that the
        // face reached the inner widget and is not just recorded on the box.
        for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->inherits("QLineEdit")) edit = child;
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->font().bold());
    }
    qtwin::Unload<ModForm>();
}

// --- from the main window's menus -----------------------------------------------

class FromMainWindow : public vtest::maintenance::MainWindowTest {
protected:
    NameForm& start() {
        saveFreshSettings(h);
        std::string text = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
        // These lines end after the ID, without limits, status or leave days, and the tests below
        // rely on such short lines being read as employees.
        text += "Doe, Jane, G1-123\r\nRoe, Rick, G1-124\r\n";
        dir.write("NAMES.TXT", text);
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        return qtwin::Instance<NameForm>();
    }
};

TEST_F(FromMainWindow, AllUserInformationAndTheLeaveReset) {
    NameForm& w = start();
    ASSERT_TRUE(w.Timer2.enabled());
    bool clockWhileOpen = true;
    QString shown;
    // Set up before the menu command for the same reason as in the window test: the trigger call
    // blocks until Cancel closes the editor.
    QTimer::singleShot(0, [&] {
        clockWhileOpen = w.Timer2.enabled();
        ModForm& f = qtwin::Instance<ModForm>();
        shown = f.LastNameText->Text();
        f.CancelBut->click();
    });
    h.inputs = {std::string("boss")};
    w.Item("mnuName")->trigger();
    EXPECT_EQ(h.prompts.size(), 1u);
    EXPECT_FALSE(clockWhileOpen);
    EXPECT_TRUE(w.Timer2.enabled());
    EXPECT_EQ(shown, QStringLiteral("Doe"));

    ASSERT_EQ(::chmod(dir.file("NAMES.TXT").c_str(), 0444), 0);
    w.Item("mnuName")->trigger();
    EXPECT_EQ(h.lastMessage(), "The names.txt file is read only, so can not be modified.");
    ::chmod(dir.file("NAMES.TXT").c_str(), 0644);

    h.setClock(2026, 12, 30, 9, 0, 0);
    h.answers = {Answer::Yes, Answer::Yes};
    // With every day set to 'V', the place where the reset begins is visible to the exact day.
    G().Employees.Modify(0, [](EmployeeRecord& r) { r.Attendance = std::string(AttendanceLength, 'V'); });
    w.Item("mnuResetSickTime")->trigger();
    // 30 December 2026 is day 364, so indexes 0 to 363 are kept, today included, and the eight
    // letters after it turn to 'A'.
    EXPECT_EQ(G().Employees[0].Attendance, std::string(364, 'V') + std::string(8, 'A'));
    // The same run of letters in the file proves that the reset saved the table and did not just
    // change it in memory.
    EXPECT_NE(dir.read("NAMES.TXT").find(std::string(364, 'V') + "AAAAAAAA"), std::string::npos);
}
