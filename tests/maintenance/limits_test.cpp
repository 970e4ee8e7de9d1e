// The limits of all employees on a real NAMES.TXT: what the window opens
// with, only the ticked values applied, update flags, the rewrite and
// reread, and the window opened from the Setup menu.
#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "maintenance/limits.h"
#include "maintenance/limits_form.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "maintenance_fixture.h"

using namespace velmora;
using namespace velmora::vtest::maintenance;
using host::Answer;

namespace {

// The limit fields of one employee, used both to build records and to state expected results. The
// tests fill it by position, so the order is part of its use: wrist minimum and maximum, foot
// minimum and maximum, the two strap switches, then the update flag. A new or moved field silently
// shifts the meaning of every brace list below. For the switches, -1 is on and 0 is off.
struct Limits {
    float wristMin, wristMax, footMin, footMax;
    int16_t wrist, foot;
    bool update;
};

// Everything but the last name, the ID and the limits is fixed, so employees in these tests differ
// only in what the limits window can change.
EmployeeRecord person(const std::string& last, const std::string& id, const Limits& l) {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = "Ann";
    r.FullName = last + ", Ann";
    r.EmployeeId = id;
    r.Badge = GetIdPart(id);
    r.WristMin = l.wristMin;
    r.WristMax = l.wristMax;
    r.FootMin = l.footMin;
    r.FootMax = l.footMax;
    r.WristEnable = l.wrist;
    r.FootEnable = l.foot;
    r.UpdateFlag = l.update;
    r.Status = "A";
    r.StatusStart = r.StatusStop = MakeDate(2026, 12, 1);
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = "1";
    r.CertExpiration = MakeDate(2027, 1, 15);
    return r;
}

Limits limitsOf(int32_t i) {
    const EmployeeRecord& r = G().Employees[i];
    // The order has to match the struct's fields. The four floats, and likewise the two switches,
    // would be swapped without any compiler error.
    return {r.WristMin, r.WristMax, r.FootMin, r.FootMax, r.WristEnable, r.FootEnable, r.UpdateFlag};
}

// Uses checks that don't stop the test, so one run reports every wrong field, with the employee's
// index in the trace. The limits pass through decimal text in the file, so they are compared as
// floats with a small tolerance.
void expectLimits(int32_t i, const Limits& l) {
    SCOPED_TRACE("employee " + std::to_string(i));
    Limits got = limitsOf(i);
    EXPECT_FLOAT_EQ(got.wristMin, l.wristMin);
    EXPECT_FLOAT_EQ(got.wristMax, l.wristMax);
    EXPECT_FLOAT_EQ(got.footMin, l.footMin);
    EXPECT_FLOAT_EQ(got.footMax, l.footMax);
    EXPECT_EQ(got.wrist, l.wrist);
    EXPECT_EQ(got.foot, l.foot);
    EXPECT_EQ(got.update, l.update);
}

// Three employees: the first with an exempt wrist strap and DIP-switch foot
// limits, the second already at the values the tests choose, the third
// different in every value.
const Limits kFirst{0.75f, 9999, -1, 0, -1, 0, false};
// These limits equal the box values that the apply test starts from (1, 50, 0.5, 100), and the
// update flag is off. Ticking a box therefore changes nothing for this employee, which proves that
// a value written over itself does not raise the flag.
const Limits kSecond{1.0f, 50, 0.5f, 100, 0, -1, false};
// The flag is already set, so it must still be set after a save that changes nothing: applying
// limits raises flags but does not clear them.
const Limits kThird{2.0f, 35, 0.1f, 20, -1, -1, true};

// Writes only the file. The table in memory stays as it was until ReadNamesFile is called or the
// main window starts.
void writeNames(vtest::TempProgramDir& dir) {
    writeTable(dir, {person("Alder", "G1-101", kFirst), person("Birch", "G1-102", kSecond),
                     person("Cedar", "G2-103", kThird)});
}

class LimitsTest : public vtest::maintenance::MaintenanceTest {
protected:
    void SetUp() override {
        useProgramDir();
        writeNames(dir);
        ASSERT_TRUE(ReadNamesFile());
    }
};

}  // namespace

TEST_F(LimitsTest, OpensWithTheFirstEmployeesValues) {
    // The first employee's values show each form: 0.75 appears as a number, 9999 in the wrist
    // maximum as "Exempt", and both -1 and 0 in the foot limits as "DipSw". The strap boxes follow
    // the switches, while the boxes that choose what to change all start cleared.
    LimitsBoxes b = FirstEmployeeLimits();
    EXPECT_EQ(b.WristLoText, "0.75");
    EXPECT_EQ(b.WristHiText, "Exempt");
    EXPECT_EQ(b.FootLoText, "DipSw");
    EXPECT_EQ(b.FootHiText, "DipSw");
    EXPECT_TRUE(b.WristCheck1);
    EXPECT_FALSE(b.FootCheck1);
    EXPECT_FALSE(b.ChangeWristLoCheck1 || b.ChangeWristHiCheck1 || b.ChangeFootLoCheck1 || b.ChangeFootHiCheck1 ||
                 b.ChangeWristStrapCheck1 || b.ChangeFootStrapCheck1);

    // A foot maximum above 1001 is shown as its number: only the wrist text
    // carries the exempt marker here.
    G().Employees.Modify(0, [](EmployeeRecord& r) {
        r.WristMax = 35;
        r.FootMax = 9999;
        r.FootEnable = -1;
    });
    b = FirstEmployeeLimits();
    EXPECT_EQ(b.WristHiText, "35");
    EXPECT_EQ(b.FootHiText, "9999");
    EXPECT_TRUE(b.FootCheck1);

    // Replaces the four texts and ticks both strap boxes, but leaves the change boxes alone. The
    // defaults have no effect on employees until a change box is ticked.
    SetDipSwitchLimits(b);
    EXPECT_EQ(b.WristLoText + b.WristHiText + b.FootLoText + b.FootHiText, "DipSwDipSwDipSwDipSw");
    EXPECT_TRUE(b.WristCheck1 && b.FootCheck1);
    EXPECT_FALSE(b.ChangeWristLoCheck1 || b.ChangeWristHiCheck1 || b.ChangeFootLoCheck1 || b.ChangeFootHiCheck1 ||
                 b.ChangeWristStrapCheck1 || b.ChangeFootStrapCheck1);
}

TEST_F(LimitsTest, OnlyTickedValuesChangeAndChangedEmployeesAreFlagged) {
    struct Case {
        std::string name;
        LimitsBoxes boxes;
        Limits first, second, third;
    };
    // Starts each case with the second employee's limits in the texts and no change box ticked;
    // the case then sets only what it is about. The strap boxes keep their cleared default, which
    // is why the strap case ticks FootCheck1 but not WristCheck1.
    auto boxes = [](auto set) {
        LimitsBoxes b;
        b.WristLoText = "1", b.WristHiText = "50", b.FootLoText = "0.5", b.FootHiText = "100";
        set(b);
        return b;
    };
    // In the first case only the wrist maximum is applied: Alder goes from 9999 to 50 and is
    // flagged, Birch already has 50 and stays unflagged, and Cedar goes from 35 to 50. The other
    // box texts are ignored because their change boxes are clear.
    const Case cases[] = {
        {"wrist high only", boxes([](LimitsBoxes& b) { b.ChangeWristHiCheck1 = true; }),
         {0.75f, 50, -1, 0, -1, 0, true}, kSecond, {2.0f, 50, 0.1f, 20, -1, -1, true}},
        {"all four limits", boxes([](LimitsBoxes& b) {
             b.ChangeWristLoCheck1 = b.ChangeWristHiCheck1 = b.ChangeFootLoCheck1 = b.ChangeFootHiCheck1 = true;
         }),
         {1, 50, 0.5f, 100, -1, 0, true}, kSecond, {1, 50, 0.5f, 100, -1, -1, true}},
        {"wrist strap off, foot strap on", boxes([](LimitsBoxes& b) {
             b.ChangeWristStrapCheck1 = b.ChangeFootStrapCheck1 = true;
             b.FootCheck1 = true;
         }),
         {0.75f, 9999, -1, 0, 0, -1, true}, kSecond, {2.0f, 35, 0.1f, 20, 0, -1, true}},
        {"texts that are no number read 0", boxes([](LimitsBoxes& b) {
             // Neither text begins with a number, so both are applied as 0. Here even Birch
             // changes, from 50 to 0 and from 0.5 to 0, and is flagged.
             b.WristHiText = "Exempt";
             b.FootLoText = "DipSw";
             b.ChangeWristHiCheck1 = b.ChangeFootLoCheck1 = true;
         }),
         {0.75f, 0, 0, 0, -1, 0, true}, {1.0f, 0, 0, 100, 0, -1, true}, {2.0f, 0, 0, 20, -1, -1, true}},
        {"nothing ticked", boxes([](LimitsBoxes&) {}), kFirst, kSecond, kThird},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has saved its changes, so the file is written anew and read back
        // before each one.
        writeNames(dir);
        ASSERT_TRUE(ReadNamesFile());
        const std::string before = NamesFileStamp(NamesFilePathNow());
        ASSERT_TRUE(ApplyLimitsAndSave(c.boxes));
        EXPECT_NE(NamesFileStamp(NamesFilePathNow()), before);  // rewritten in every case
        // What is checked is the table read back from NAMES.TXT.
        G().Employees.Modify(0, [](EmployeeRecord& r) { r.WristMin = 123; });
        ASSERT_TRUE(ReadNamesFile());
        ASSERT_EQ(G().EmployeeCount, 3);
        expectLimits(0, c.first);
        expectLimits(1, c.second);
        expectLimits(2, c.third);
    }
}

TEST_F(LimitsTest, DipSwitchDefaultsWithTheFourBoxesTickedLetTheMeterDecide) {
    LimitsBoxes b = FirstEmployeeLimits();
    SetDipSwitchLimits(b);
    b.ChangeWristLoCheck1 = b.ChangeWristHiCheck1 = b.ChangeFootLoCheck1 = b.ChangeFootHiCheck1 = true;
    // Changes the table in memory without saving. Each of the three has at least one limit other
    // than 0, so all of them change and are flagged.
    EXPECT_EQ(ApplyLimitsToAll(b), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const EmployeeRecord& r = G().Employees[i];
        EXPECT_EQ(r.WristMin, 0);
        EXPECT_EQ(r.WristMax, 0);
        EXPECT_EQ(r.FootMin, 0);
        EXPECT_EQ(r.FootMax, 0);
        EXPECT_TRUE(r.UpdateFlag);
    }
    EXPECT_EQ(G().Employees[1].WristEnable, 0);  // strap boxes not ticked for use
}

// Limits that the names file would write otherwise (0.0004 as 000.000, which
// reads back as "the meter decides") are refused before anything changes;
// the forms it holds, and the texts that mean "the meter decides", pass.
TEST_F(LimitsTest, LimitsTheNamesFileCannotKeepAreRefused) {
    // Whether the value is a maximum decides both the box it is typed into and the precision
    // allowed: a minimum holds three decimals and a maximum two. So 0.001 passes as a minimum,
    // while 0.004 and 10.125 are refused as maxima.
    struct Case {
        const char* typed;
        bool maximum;
        bool refused;
    };
    const Case cases[] = {
        {"0.0004", false, true}, {"1.2345", false, true}, {"0.001", false, false}, {"0.75", false, false},
        {"10.125", true, true},  {"0.004", true, true},   {"10.12", true, false},  {"1234.5", true, false},
        {"DipSw", false, false}, {"-1", true, false},     {"0", false, false},     {"Exempt", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string refusal = LimitRefusedText(c.typed, c.maximum);
        EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
        // Only one limit is ticked, so the check over all boxes has to return exactly the text
        // that the check of the single value gave, empty or not.
        LimitsBoxes b = FirstEmployeeLimits();
        (c.maximum ? b.FootHiText : b.FootLoText) = c.typed;
        (c.maximum ? b.ChangeFootHiCheck1 : b.ChangeFootLoCheck1) = true;
        EXPECT_EQ(LimitsRefusedText(b), refusal);
        // A refused value must not reach the save. Passing cases share one file without a rewrite
        // between them, which works because each one overwrites the field it checks.
        if (c.refused) continue;
        // What is kept reads back from NAMES.TXT as typed.
        ASSERT_TRUE(ApplyLimitsAndSave(b));
        ASSERT_TRUE(ReadNamesFile());
        const float kept = c.maximum ? G().Employees[2].FootMax : G().Employees[2].FootMin;
        // "DipSw" and "Exempt" have no leading number and are expected back as 0, and "-1" as -1.
        // The cast brings the typed value to the precision of the stored field.
        EXPECT_FLOAT_EQ(kept, static_cast<float>(LeadingNumberValue(c.typed)));
    }
    EXPECT_EQ(LimitRefusedText("0.0004", false),
              "The limit 0.0004 can not be kept: the names file holds a minimum to three decimals and would keep it "
              "as 000.000. Please enter a limit it can hold.");
}

namespace {

class LimitsFromSetupMenu : public vtest::maintenance::MainWindowTest {
protected:
    // The limits window is not modal, so a test that stops early can leave it open. It is unloaded
    // here, before the base fixture is torn down.
    ~LimitsFromSetupMenu() override {
        if (qtwin::IsLoaded<LimitsForm>()) qtwin::Unload<LimitsForm>();
    }
    // The order matters: settings and names file must exist and the shared state must be empty
    // before the main window is made, because it starts from them. The timer is cut to one
    // millisecond so that the start doesn't wait for its normal interval.
    NameForm& start() {
        saveFreshSettings(h);
        writeNames(dir);
        ResetSharedState();
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        return qtwin::Instance<NameForm>();
    }
};

}  // namespace

TEST_F(LimitsFromSetupMenu, OpenedNotModalAndOkOnlyAfterATickAndTheQuestion) {
    NameForm& w = start();
    QAction* item = w.Item("mnuChangeAllLimits");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(G().EmployeeCount, 3);

    // The scripted input answers the password prompt. A wrong password must not even create the
    // window.
    h.inputs = {std::string("wrong")};
    item->trigger();
    EXPECT_FALSE(qtwin::IsLoaded<LimitsForm>());

    h.inputs = {std::string("boss")};
    item->trigger();  // returns at once: the window is not modal
    ASSERT_TRUE(qtwin::IsLoaded<LimitsForm>());
    LimitsForm& f = qtwin::Instance<LimitsForm>();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Change all limits"));
    EXPECT_EQ(f.WristHiText->text(), QStringLiteral("Exempt"));
    EXPECT_EQ(f.FootLoText->text(), QStringLiteral("DipSw"));
    EXPECT_TRUE(f.WristCheck1->isChecked());
    EXPECT_FALSE(f.OKBut->isEnabled());

    // Ticking and clearing a box again leaves OK enabled.
    f.ChangeFootStrapCheck1->click();
    f.ChangeFootStrapCheck1->click();
    EXPECT_TRUE(f.OKBut->isEnabled());

    // The DIP-switch defaults, with their note; no box ticked for use.
    h.questions.clear();
    f.SetDefaultsBut->click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, DipSwitchLimitsNote);
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::Ok);
    EXPECT_EQ(f.WristHiText->text(), QStringLiteral("DipSw"));
    EXPECT_TRUE(f.FootCheck1->isChecked());
    EXPECT_FALSE(f.ChangeWristHiCheck1->isChecked());

    // Cancel at the question: the window stays, nothing changes.
    f.ChangeWristHiCheck1->click();
    h.questions.clear();
    h.answers = {Answer::Cancel};
    f.OKBut->click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, ChangeLimitsQuestion);
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::OkCancel);
    EXPECT_TRUE(qtwin::IsLoaded<LimitsForm>());
    EXPECT_FLOAT_EQ(G().Employees[0].WristMax, 9999);

    // OK: the wrist maxima become 0, NAMES.TXT holds them, the window goes.
    h.answers = {Answer::Ok};
    f.OKBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<LimitsForm>());
    EXPECT_NE(dir.read("NAMES.TXT").find("Alder"), std::string::npos);
    // A value put into memory alone; the reread must replace it with the saved 0, which shows that
    // the result comes from the file.
    G().Employees.Modify(1, [](EmployeeRecord& r) { r.WristMax = 7; });
    ASSERT_TRUE(ReadNamesFile());
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(G().Employees[i].WristMax, 0) << i;
        // All three are flagged because each wrist maximum really changed: from 9999, 50 and 35 to
        // 0.
        EXPECT_TRUE(G().Employees[i].UpdateFlag) << i;
    }
    EXPECT_FLOAT_EQ(G().Employees[2].FootMax, 20);

    // Cancel reads NAMES.TXT again: edits only in memory are gone.
    h.inputs = {std::string("boss")};
    item->trigger();
    // Changed in memory while the window is open. Cancel has to bring back the 20 that the file
    // holds, so it discards more than what was typed into the boxes.
    G().Employees.Modify(2, [](EmployeeRecord& r) { r.FootMax = 555; });
    qtwin::Instance<LimitsForm>().CancelBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<LimitsForm>());
    EXPECT_FLOAT_EQ(G().Employees[2].FootMax, 20);
}
