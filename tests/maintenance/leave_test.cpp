// Leave status: Update over a range of days, the yearly summary, the reset
// after today, and the employee's own leave window.
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>

#include <fstream>
#include <gtest/gtest.h>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "maintenance/leave_editor.h"
#include "maintenance/leave_status.h"
#include "maintenance/modform.h"
#include "maintenance/personnel_editor.h"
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

// The folder comes from this source file's own path, so the golden files are found beside the
// test. If the compiler was given a relative path, it resolves against the working directory of
// the run.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / "fixtures";

// Reads in binary mode so that line ends are compared byte for byte. A file that can't be opened
// gives an empty string instead of an error, so a missing golden file shows up as a failed text
// comparison.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a record whose attendance has the full length and holds only 'A', so that any day a test
// marks stands out. UpdateFlag is not set here; tests that expect it true rely on the code under
// test to set it.
EmployeeRecord person(const std::string& last, const std::string& first, const std::string& id) {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.Badge = GetIdPart(id);
    r.WristMin = r.WristMax = r.FootMin = r.FootMax = -1;
    r.WristEnable = r.FootEnable = -1;
    r.Status = "A";
    // The leave window test expects this very date back as "1/5/2026" when it loads the record, so
    // changing it here breaks that test.
    r.StatusStart = r.StatusStop = MakeDate(2026, 1, 5);
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = "1";
    r.CertExpiration = MakeDate(2027, 1, 15);
    return r;
}

// Positions (1-based) where two attendance texts differ.
std::vector<int> changedDays(const std::string& before, const std::string& after) {
    // Compares only up to the shorter length, so a text that was cut or extended goes unnoticed
    // here. Index 0 is reported as day 1, which is why tests that index the attendance directly
    // use 359 for day 360.
    std::vector<int> days;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) days.push_back(static_cast<int>(i) + 1);
    return days;
}

// Gives each leave test a program folder but no employees, so a test that needs records seeds them
// first. Unless a test sets the clock, today is 12/26/2026, which is day 360 (334 days through
// November plus 26). Attendance has 372 positions, more than a year has days, so a reset on that
// date clears the last 12.
class LeaveTest : public vtest::maintenance::MaintenanceWindowTest {
protected:
    void SetUp() override {
        useProgramDir();
    }
    // Looks the record up in the shared table on each call, so after a reread or a new seed the
    // same index may give another employee.
    const EmployeeRecord& rec(int i) const { return G().Employees[i]; }
};

}  // namespace

// Drives UpdateLeaveDays alone, with a text buffer in place of a record. The expected numbers are
// days of the year: 3/1/2024 is 31 + 29 + 1 = 61, and 3/1/2026 is 31 + 28 + 1 = 60. The year
// itself is not kept, so 4/2/2025 to 4/2/2026 marks only day 92. From 12/30/2026 to 1/2/2027 the
// numbers run from 364 to 2 and nothing is marked, while a stop date earlier than the start marks
// the start day alone.
TEST_F(LeaveTest, UpdateWritesTheDayNumbersOfTheRange) {
    struct Case {
        const char* what;
        const char* status;
        const char* start;
        const char* stop;
        std::vector<int> days;
    } cases[] = {
        {"1 March of a leap year", "V", "3/1/2024", "3/1/2024", {61}},
        {"1 March of a common year", "V", "3/1/2026", "3/1/2026", {60}},
        {"31 December of a leap year", "h", "12/31/2024", "12/31/2024", {366}},
        {"three days", "S", "1/30/2026", "2/1/2026", {30, 31, 32}},
        {"across New Year", "V", "12/30/2026", "1/2/2027", {}},
        {"stop before start", "T", "5/10/2026", "5/1/2026", {130}},
        {"a year apart", "D", "4/2/2025", "4/2/2026", {92}},
        {"several letters", "Vac", "1/1/2026", "1/1/2026", {1}},
        {"an empty status", "", "1/1/2026", "1/3/2026", {}},
        {"a two-digit year", "M", "1/4/26", "1/4/26", {4}},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, since marks left by an earlier case would count as changed
        // days.
        std::string buffer(AttendanceLength, 'A');
        // Success means that the dates could be read, not that a day was marked: the empty status
        // and the range across New Year both return true with the buffer unchanged.
        EXPECT_TRUE(UpdateLeaveDays({c.status, c.start, c.stop}, buffer)) << c.what;
        EXPECT_EQ(changedDays(std::string(AttendanceLength, 'A'), buffer), c.days) << c.what;
        // Only the first character of the status is written, so "Vac" puts a 'V' on day 1. The
        // check for an empty list must come first, because days[0] does not exist for the cases
        // that mark nothing.
        if (!c.days.empty()) { EXPECT_EQ(buffer[static_cast<std::size_t>(c.days[0] - 1)], c.status[0]) << c.what; }
    }
    EXPECT_TRUE(h.questions.empty());

    std::string buffer(AttendanceLength, 'A');
    // February has no 30th, so the start date is refused although the stop date is valid. The next
    // call has the valid start and an unreadable stop, which shows that each box has its own
    // message.
    EXPECT_FALSE(UpdateLeaveDays({"V", "2/30/2026", "3/1/2026"}, buffer));
    EXPECT_FALSE(UpdateLeaveDays({"V", "3/1/2026", "soon"}, buffer));
    // Both refusals must leave the buffer whole: no day may be marked before both dates have been
    // accepted.
    EXPECT_EQ(buffer, std::string(AttendanceLength, 'A'));
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[0].text, "The Start date is illegal.  Use 12/26/2026  format.");
    EXPECT_EQ(h.questions[1].text, "The Stop date is illegal.  Use 12/26/2026  format.");
}

TEST_F(LeaveTest, LetterButtonThenUpdateMarksTodayOnly) {
    ASSERT_EQ(LeaveLetters.size(), 13u);
    EXPECT_STREQ(LeaveLetters[6].letter, "n");
    EXPECT_STREQ(LeaveLetters[12].caption, "e&Xpired");
    LeaveBoxes boxes;
    // Choosing a letter also sets both dates to today, so an Update straight afterwards covers a
    // single day: 12/26/2026, position 360.
    SetLeaveLetter(boxes, "h");
    EXPECT_EQ(boxes.StatusText, "h");
    EXPECT_EQ(boxes.StatusStartDateText, "12/26/2026");
    EXPECT_EQ(boxes.StatusStopDateText, "12/26/2026");
    std::string buffer(AttendanceLength, 'A');
    ASSERT_TRUE(UpdateLeaveDays(boxes, buffer));
    EXPECT_EQ(changedDays(std::string(AttendanceLength, 'A'), buffer), std::vector<int>{360});
}

// Several updates collect in the editor's buffer, and the summary is made from that buffer before
// anything is stored. The clock is set to 2025, the year of the golden file, and must be set
// before the editor is opened.
TEST_F(LeaveTest, YearlySummaryMatchesTheGoldenFile) {
    h.setClock(2025, 6, 1, 9, 0, 0);
    seed({person("Alder", "Ann", "G1-101")});
    PersonnelEditor e;
    e.Open();
    e.Fields.LastNameText = "Edited";  // the summary names the stored record
    e.Fields.StatusText = "V";
    e.Fields.StatusStartDateText = "3/1/2024";  // position 61: under 2 March of 2025
    e.Fields.StatusStopDateText = "3/1/2024";
    e.Update();
    e.Fields.StatusText = "S";
    e.Fields.StatusStartDateText = e.Fields.StatusStopDateText = "1/1/2025";
    e.Update();
    e.Fields.StatusText = "h";
    e.Fields.StatusStartDateText = e.Fields.StatusStopDateText = "12/25/2025";
    e.Update();
    e.Fields.StatusText = "4";
    // In 2025 this range is days 58, 59 and 60 (31 + 27 up to 31 + 28 + 1), so the summary has to
    // carry a run of marks over the end of February.
    e.Fields.StatusStartDateText = "2/27/2025";
    e.Fields.StatusStopDateText = "3/1/2025";
    e.Update();
    const std::string text = e.SummaryText();
    EXPECT_EQ(text, slurp(kFixtures / "yearly_summary_2025.txt"));
    EXPECT_EQ(rec(0).Attendance, std::string(AttendanceLength, 'A')) << "nothing stored yet";
}

TEST_F(LeaveTest, ResetKeepsTodayAndEarlierDays) {
    // On 31 December today is day 365 in 2026 but 366 in 2024, so the first position to be reset
    // moves from 366 to 367. The positions after the last day of the year are reset as well, up to
    // 372.
    struct Case {
        int year;
        std::vector<int> changed;
    } cases[] = {{2026, {366, 367, 368, 369, 370, 371, 372}}, {2024, {367, 368, 369, 370, 371, 372}}};
    for (const Case& c : cases) {
        h.setClock(c.year, 12, 31, 8, 0, 0);
        EmployeeRecord a = person("Alder", "Ann", "G1-101"), b = person("Birch", "Ben", "G1-102");
        // The two employees get different letters, so a reset that copied one attendance text to
        // the other would be noticed.
        a.Attendance = std::string(AttendanceLength, 'V');
        b.Attendance = std::string(AttendanceLength, 'S');
        seed({a, b});
        ResetLeaveAfterToday();
        for (int i = 0; i < 2; ++i) {
            std::string before(AttendanceLength, i == 0 ? 'V' : 'S');
            EXPECT_EQ(changedDays(before, rec(i).Attendance), c.changed) << c.year;
            EXPECT_TRUE(rec(i).UpdateFlag);
        }
        // Written and read back.
        EXPECT_NE(dir.read("NAMES.TXT").find(std::string(365, 'V') + (c.year == 2024 ? "V" : "A")), std::string::npos);
    }
}

// Another station saved NAMES.TXT after it was read: the reset is applied
// to what that station saved, its new employee kept as it saved him. Only
// when that station changed the same employee is the reset not made, and it
// says so.
TEST_F(LeaveTest, ResetAfterAnotherStationSavedIsAppliedToWhatItSaved) {
    EmployeeRecord a = person("Alder", "Ann", "G1-101");
    a.Attendance = std::string(AttendanceLength, 'V');
    EmployeeRecord b = person("Birch", "Ben", "G1-102");
    b.Attendance = std::string(AttendanceLength, 'S');
    seed({a, b});
    // These seeds only serve to obtain the bytes of NAMES.TXT as another station would have saved
    // them. Each text is put in place later, after a fresh seed of Alder alone, so that the file
    // differs from the table in memory.
    const std::string withBirch = dir.read("NAMES.TXT");
    EmployeeRecord changed = a;
    changed.Attendance = std::string(AttendanceLength, 'T');
    seed({changed});
    const std::string alderChanged = dir.read("NAMES.TXT");
    // Days 1 to 360 keep their letter because 12/26/2026 is day 360; the remaining 12 of the 372
    // positions go back to 'A'.
    const std::string reset = std::string(360, 'V') + std::string(12, 'A');

    seed({a});
    ASSERT_TRUE(RewriteFileAtomic(dir.file("NAMES.TXT"), withBirch));
    // Cleared so that the exact comparison of the messages below sees only what the reset itself
    // reports.
    h.messages.clear();
    EXPECT_EQ(ResetLeaveAfterToday(), NamesWriteResult::Written);
    ASSERT_EQ(G().EmployeeCount, 2);
    EXPECT_EQ(rec(0).Attendance, reset);
    EXPECT_TRUE(rec(0).UpdateFlag);
    EXPECT_EQ(rec(1).FullName, "Birch, Ben");
    EXPECT_EQ(rec(1).Attendance, std::string(AttendanceLength, 'S'));
    EXPECT_FALSE(rec(1).UpdateFlag);
    EXPECT_EQ(messageTexts(h), (std::vector<std::string>{
                                   "The names.txt file has been modified, so will reread it before rewriting it."}));

    seed({a});
    ASSERT_TRUE(RewriteFileAtomic(dir.file("NAMES.TXT"), alderChanged));
    h.messages.clear();
    // Here the other station changed the very employee to be reset. Its version wins: memory takes
    // over the reread record without an update flag, and the file stays byte for byte as that
    // station left it.
    EXPECT_EQ(ResetLeaveAfterToday(), NamesWriteResult::ChangeLost);
    EXPECT_EQ(rec(0).Attendance, std::string(AttendanceLength, 'T'));
    EXPECT_FALSE(rec(0).UpdateFlag);
    EXPECT_EQ(dir.read("NAMES.TXT"), alderChanged);
    EXPECT_EQ(h.lastMessage(), NamesChangeLostText("The reset of the vacation and sick time"));
    // Once read, the reset goes through.
    EXPECT_EQ(ResetLeaveAfterToday(), NamesWriteResult::Written);
    EXPECT_EQ(rec(0).Attendance, std::string(360, 'T') + std::string(12, 'A'));
}

// A comma as the leave letter would split the record's line: after the
// re-read the record would have lost its letters, countdown, update flag
// and password hash. Update refuses it in both leave windows.
TEST_F(LeaveTest, ACommaNeverBecomesALeaveLetter) {
    EmployeeRecord a = person("Alder", "Ann", "G1-101");
    a.Attendance = std::string(AttendanceLength, 'V');
    a.Password = StorePassword("kelp");
    a.CertWarning = 4;
    // The password hash and the countdown are given values so that a shift of the fields in the
    // record's line would show. The table is then read from the file, so each pass compares with
    // what the file really holds.
    seedWritten({a});
    ASSERT_TRUE(ReadNamesFile());
    for (const char* letter : {",", "\t", "\r"}) {
        SCOPED_TRACE(static_cast<int>(letter[0]));
        PersonnelEditor e;
        e.Open();
        e.Fields.StatusText = letter;
        h.questions.clear();
        e.Update();
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_EQ(h.questions[0].text, LeaveLetterRefusedText);
        EXPECT_EQ(e.AttendanceBuffer, std::string(AttendanceLength, 'V'));
        // The refused letter is replaced before Modify, so that the record is saved and read back.
        // Its attendance must still be all 'V', which proves that the refused Update left nothing
        // in the buffer for Modify to store.
        e.Fields.StatusText = "S";
        EXPECT_EQ(e.Modify(), PersonnelEditor::After::Stay);
        ASSERT_TRUE(ReadNamesFile());
        EXPECT_EQ(rec(0).Attendance, std::string(AttendanceLength, 'V'));
        EXPECT_TRUE(PasswordMatches("kelp", rec(0).Password));
        EXPECT_EQ(rec(0).CertWarning, 4);
        EXPECT_TRUE(rec(0).UpdateFlag);

        LeaveEditor own;
        // Load takes its employee from this shared index, so it has to be set first.
        G().CurrentEmployeeIndex = 0;
        own.Load();
        own.Boxes.StatusText = letter;
        h.questions.clear();
        own.Update();
        EXPECT_EQ(h.questions.at(0).text, LeaveLetterRefusedText);
        EXPECT_EQ(own.AttendanceBuffer, std::string(AttendanceLength, 'V'));
    }
    // A letter is judged as a character and not as a byte: "ü" takes two bytes in UTF-8 and "假"
    // three, yet both pass. The emoji, which lies beyond U+FFFF, is refused, as are an empty text
    // and two letters.
    for (const char* fine : {"V", " ", "ü", "假"}) EXPECT_TRUE(IsStorableLeaveLetter(fine)) << fine;
    for (const char* bad : {",", "\n", "\x7f", "😀", "", "ab"}) EXPECT_FALSE(IsStorableLeaveLetter(bad)) << bad;
}

TEST_F(LeaveTest, ResetCommandAsksTwiceAndNoEndsIt) {
    EmployeeRecord a = person("Alder", "Ann", "G1-101");
    a.Attendance = std::string(AttendanceLength, 'V');
    seed({a});
    // The callback stands for the password check. When it returns false the command ends before
    // its first question.
    ResetSickTimeCommand([] { return false; });
    EXPECT_TRUE(h.questions.empty());
    h.answers = {Answer::Yes, Answer::No};
    ResetSickTimeCommand([] { return true; });
    EXPECT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(rec(0).Attendance, std::string(AttendanceLength, 'V'));
    h.answers = {Answer::Yes, Answer::Yes};
    ResetSickTimeCommand([] { return true; });
    // The list of questions is not cleared between runs: entries 0 and 1 belong to the run
    // answered with No, so entry 2 is the first question of this one.
    EXPECT_EQ(h.questions[2].text, "Reset all employees sick and vacation time for the rest of the year?");
    EXPECT_EQ(rec(0).Attendance, std::string(360, 'V') + std::string(12, 'A'));
}

TEST_F(LeaveTest, OwnLeaveWindowStoresIntoTheEmployeesRecord) {
    seed({person("Alder", "Ann", "G1-101"), person("Birch", "Ben", "G1-102")});
    G().CurrentEmployeeIndex = 1;
    LeaveEditor e;
    e.Load();
    EXPECT_EQ(e.RecordIndex, 1);
    EXPECT_EQ(G().CurrentEmployeeIndex, 1);
    EXPECT_EQ(e.Boxes.StatusStartDateText, "1/5/2026");
    // The button sets both dates to today and Update marks day 360 in the buffer. The boxes are
    // then spoiled on purpose: Store still succeeds, leaves the status at "A", takes today for the
    // unreadable stop date and keeps the day already marked.
    e.LetterButton("V");
    e.Update();
    e.Boxes.StatusText = "";
    e.Boxes.StatusStopDateText = "never";
    ASSERT_TRUE(e.Store());
    EXPECT_EQ(rec(1).Status, "A");
    EXPECT_EQ(rec(1).StatusStart, TodayValue());
    EXPECT_EQ(rec(1).StatusStop, TodayValue());
    EXPECT_EQ(rec(1).Attendance[359], 'V');
    EXPECT_TRUE(rec(1).UpdateFlag);
    // Storing must not move the shared index, which other windows use too, nor flag the other
    // employee.
    EXPECT_EQ(G().CurrentEmployeeIndex, 1);
    EXPECT_FALSE(rec(0).UpdateFlag);
}

TEST_F(LeaveTest, OwnLeaveWindowFollowsTheEmployeeWhenTheFileChanged) {
    seed({person("Alder", "Ann", "G1-101"), person("Birch", "Ben", "G1-102"), person("Cedar", "Cal", "G2-103")});
    G().CurrentEmployeeIndex = 1;
    LeaveEditor e;
    e.Load();
    e.Boxes.StatusText = "S";
    // Another station removed Ann meanwhile: Ben is at index 0 now.
    seed({person("Birch", "Ben", "G1-102"), person("Cedar", "Cal", "G2-103")});
    // After the reseed index 1 is Cedar, not Birch. Store has to find the employee it loaded
    // rather than trust this index or its own, and then correct the shared index to 0.
    G().CurrentEmployeeIndex = 1;
    ASSERT_TRUE(e.Store());
    EXPECT_EQ(rec(0).Status, "S");
    EXPECT_EQ(rec(1).Status, "A");
    EXPECT_EQ(G().CurrentEmployeeIndex, 0);

    // And then removed Ben: nothing is stored.
    seed({person("Cedar", "Cal", "G2-103")});
    // Taken after Birch was removed, so the comparison below proves that a failed Store does not
    // write the file at all.
    const std::string before = dir.read("NAMES.TXT");
    e.Boxes.StatusText = "T";
    EXPECT_FALSE(e.Store());
    EXPECT_EQ(h.lastMessage(),
              "The employee Birch, Ben is no longer in the names.txt file, so the leave status was not saved.");
    EXPECT_EQ(dir.read("NAMES.TXT"), before);
}

class SickFormTest : public vtest::maintenance::MaintenanceWindowTest {
protected:
    void SetUp() override {
        useProgramDir();
        seedWritten({person("Alder", "Ann", "G1-101")});
    }
};

TEST_F(SickFormTest, ButtonsUpdateOkCancelAndHelp) {
    // Set before the window is first made, because the window works on the employee this index
    // names.
    G().CurrentEmployeeIndex = 0;
    SickForm& f = qtwin::Instance<SickForm>();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Modify sick and vacation time"));
    EXPECT_EQ(f.LetterButtons.back()->objectName(), QStringLiteral("Command1"));
    f.LetterButtons[3]->click();  // Vacation
    EXPECT_EQ(f.StatusText->text(), QStringLiteral("V"));
    f.UseBut->click();
    f.CancelBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<SickForm>());
    EXPECT_EQ(G().Employees[0].Attendance[359], 'A') << "Cancel stores nothing";

    // Help without its file: the message, no viewer.
    SickForm& g = qtwin::Instance<SickForm>();
    g.HelpBut->click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening " + G().HelpVacationPath);
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());

    // The summary in the viewer, then OK stores.
    g.LetterButtons[1]->click();
    g.UseBut->click();
    QString caption, shown;
    // The callback is queued before the click because it has to read and close the viewer while
    // the click is still being handled: caption and text are checked directly after it. Both
    // variables are captured by reference and so must outlive the callback.
    QTimer::singleShot(0, [&] {
        DispForm& v = qtwin::Instance<DispForm>();
        caption = v.windowTitle();
        shown = v.TextBox->toPlainText();
        qtwin::Unload<DispForm>();
    });
    g.SummaryBut->click();
    EXPECT_EQ(caption, QStringLiteral("Leave Status"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("                            Leave Status in 2026 for Ann Alder ID# G1-101")));
    EXPECT_NE(shown.indexOf(QStringLiteral("\n12  ")), -1);
    g.OKBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<SickForm>());
    // Index 359 is day 360, today. OK stores the mark made by UseBut together with the status
    // letter; the 'V' from the cancelled window must not appear.
    EXPECT_EQ(G().Employees[0].Attendance[359], 'S');
    EXPECT_EQ(G().Employees[0].Status, "S");
}
