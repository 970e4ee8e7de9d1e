// The test window's commands: its keys, the F1 rename, the employee's own
// test password, and the leave window behind the employee password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

#include "controls/unicommand.h"
#include "core/credentials.h"
#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/password.h"
#include "maintenance/modform.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "testing/rs232_commands.h"
#include "testing/rs232form.h"

using namespace velmora;
using namespace std::chrono_literals;
using host::Answer;

namespace {

// The limits, enable flags, status, attendance and certificate type differ from what a rename is
// expected to set, so a field that was not reset shows up.
EmployeeRecord worker(const std::string& last, const std::string& first, const std::string& id) {
    EmployeeRecord e;
    e.LastName = last;
    e.FirstName = first;
    e.FullName = last + ", " + first;
    e.EmployeeId = id;
    e.Badge = "B" + id;
    e.WristEnable = 0;
    e.FootEnable = 0;
    e.WristMin = 0.5f;
    e.WristMax = 20;
    e.FootMin = 0.7f;
    e.FootMax = 70;
    e.Status = "V";
    e.StatusStart = e.StatusStop = MakeDate(2026, 3, 1);
    e.Attendance = std::string(AttendanceLength, 'S');
    e.CertType = "3";
    e.CertExpiration = MakeDate(2027, 5, 1);
    e.CertWarning = 7;
    e.Password = "old";
    return e;
}

class TestWindowCommands : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    void SetUp() override {
        SetSettingsDefaults();
        SharedState& g = G();
        g.AppDirectory = dir.str();
        // 26 December is day 360 of 2026, which the leave window test relies on when it looks at
        // attendance index 359.
        h.setClock(2026, 12, 26, 10, 0, 0);
        h.onDoEvents = [](int) { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
        dir.write("VELMORA.INI", "settings\r\n");
        g.WristRMinDefault = 1;
        g.WristRMaxDefault = 35;
        g.FootRMinDefault = -1;
        g.FootRMaxDefault = 100;
        g.WristRequiredDefault = -1;
        g.FootRequiredDefault = -1;
        EnsureEmployeeCapacity();
        g.Employees.SetRecord(0, worker("Marrow", "Tobin", "G1-17"));
        g.Employees.SetRecord(1, worker("Birch", "Ben", "G1-18"));
        g.EmployeeCount = 2;
        h.answers = {Answer::Yes};  // create NAMES.TXT
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        // Reading the file back makes the records in memory the ones a test gets after any later
        // write and read.
        ASSERT_TRUE(ReadNamesFile());
        g.CurrentEmployeeIndex = 0;
        // The answer and question used to create the file are cleared, so that questions.at(0) in
        // a test is the first one the test itself caused.
        h.answers.clear();
        h.questions.clear();
    }
    const EmployeeRecord& rec(int i) const { return G().Employees[i]; }
};

// A stand-in window with the three buttons, keys routed as the test window routes them.
struct KeyWindow {
    // Must stay the first member: the buttons are created as its children, and it deletes them
    // when it is destroyed.
    QDialog window;
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    QPushButton* password = new QPushButton(QStringLiteral("Modify &Password"), &window);
    QPushButton* vacation = new QPushButton(QStringLiteral("Modify &Sick time"), &window);
    int cancelClicks = 0;
    int unloads = 0;
    KeyWindow() {
        InstallTestWindowKeys({&window, cancel, password, vacation, [this] { ++cancelClicks; }, [this] { ++unloads; }});
    }
    // sendEvent delivers before it returns, so the counters can be checked at once. A key the
    // button does not accept is passed on by Qt to its parent window, which could then count an
    // unload of its own.
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &e);
    }
};

}  // namespace

// Letters end at 90, so 91 does nothing anywhere. With a shift state the buttons ignore a letter,
// yet the window still unloads on it: 65 with 2 gives Nothing, Nothing, Unload.
TEST_F(TestWindowCommands, KeyTable) {
    struct Case {
        int key, shift;
        TestWindowKeyAction cancel, button, window;
    } cases[] = {
        {13, 0, TestWindowKeyAction::CancelClick, TestWindowKeyAction::Unload, TestWindowKeyAction::Unload},
        {27, 0, TestWindowKeyAction::CancelClick, TestWindowKeyAction::Unload, TestWindowKeyAction::Unload},
        {32, 0, TestWindowKeyAction::CancelClick, TestWindowKeyAction::Unload, TestWindowKeyAction::Unload},
        {48, 0, TestWindowKeyAction::CancelClick, TestWindowKeyAction::Unload, TestWindowKeyAction::Unload},
        {65, 0, TestWindowKeyAction::CancelClick, TestWindowKeyAction::Unload, TestWindowKeyAction::Unload},
        {65, 2, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing, TestWindowKeyAction::Unload},
        {90, 1, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing, TestWindowKeyAction::Unload},
        {9, 0, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing},
        {91, 0, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing},
        {112, 0, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing, TestWindowKeyAction::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CancelButtonKeyAction(c.key, c.shift), c.cancel) << c.key << "/" << c.shift;
        EXPECT_EQ(CommandButtonKeyAction(c.key, c.shift), c.button) << c.key << "/" << c.shift;
        EXPECT_EQ(WindowKeyAction(c.key, c.shift), c.window) << c.key << "/" << c.shift;
    }
    // Key 112 renames only in mode 4, and there a shift state does not stop it, unlike with the
    // letters.
    G().AddUnknownIdMode = 4;
    EXPECT_EQ(CancelButtonKeyAction(112, 0), TestWindowKeyAction::Rename);
    EXPECT_EQ(CancelButtonKeyAction(112, 2), TestWindowKeyAction::Rename);
    G().AddUnknownIdMode = 3;
    EXPECT_EQ(CancelButtonKeyAction(112, 0), TestWindowKeyAction::Nothing);
}

TEST_F(TestWindowCommands, KeysOnTheButtonsAndTheWindow) {
    KeyWindow w;
    w.press(w.cancel, Qt::Key_Return);
    w.press(w.cancel, Qt::Key_Escape);
    w.press(w.cancel, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    w.press(w.cancel, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(w.cancelClicks, 4);
    w.press(w.cancel, Qt::Key_A, Qt::ControlModifier);  // not even the window sees it
    // The mode is not 4 here, so F1 neither asks for a name nor counts as a cancel.
    w.press(w.cancel, Qt::Key_F1);
    EXPECT_EQ(w.cancelClicks, 4);
    EXPECT_EQ(w.unloads, 0);
    EXPECT_TRUE(h.questions.empty());
    w.press(w.password, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    w.press(w.vacation, Qt::Key_Return, Qt::ShiftModifier);
    // Just the 5 is counted. Return with Shift does nothing on a button and must not reach the
    // window either, which would have made this 2.
    EXPECT_EQ(w.unloads, 1);
    // Sent to the window itself, where a modifier does not hold the key back.
    w.press(&w.window, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(w.unloads, 2);
}

TEST_F(TestWindowCommands, RenameGivesAFreshRecordUnderTheNewName) {
    G().AddUnknownIdMode = 4;
    KeyWindow w;
    h.answers = {Answer::Yes};
    // Outer blanks are trimmed, the last word becomes the last name and all words before it the
    // first name, so a middle name ends up in FirstName.
    h.inputs = {std::string("  Ilse Marie Marrow ")};
    w.press(w.cancel, Qt::Key_F1);
    // The rename closes the test window by way of unload, without going through the Cancel
    // command.
    EXPECT_EQ(w.unloads, 1);
    EXPECT_EQ(w.cancelClicks, 0);
    ASSERT_EQ(h.prompts.size(), 1u);
    EXPECT_EQ(h.prompts[0], "Please enter your name (Ilse Marrow).\r\nThen press the enter key.");
    EXPECT_EQ(h.questions.at(0).text, "Do you want to change this name?");
    const EmployeeRecord& r = rec(0);  // read back from NAMES.TXT
    EXPECT_EQ(r.LastName, "Marrow");
    EXPECT_EQ(r.FirstName, "Ilse Marie");
    EXPECT_EQ(r.FullName, "Marrow, Ilse Marie");
    // Limits and enable flags now come from the program defaults given in SetUp, not from the old
    // record, which had 0.5 and 20 for the wrist.
    EXPECT_EQ(r.WristMin, 1.0f);
    EXPECT_EQ(r.WristMax, 35.0f);
    EXPECT_EQ(r.FootMin, -1.0f);
    EXPECT_EQ(r.FootMax, 100.0f);
    EXPECT_EQ(r.WristEnable, -1);
    EXPECT_EQ(r.FootEnable, -1);
    EXPECT_EQ(r.Status, "A");
    EXPECT_EQ(r.StatusStart, TodayValue());
    EXPECT_EQ(r.Attendance, std::string(AttendanceLength, 'A'));
    EXPECT_EQ(r.CertType, "1");
    EXPECT_EQ(r.CertExpiration, TodayValue());
    EXPECT_TRUE(r.UpdateFlag);
    // Identity outlives the rename: the number, badge, certificate warning and test password are
    // still those of the old record.
    EXPECT_EQ(r.EmployeeId, "G1-17");
    EXPECT_EQ(r.Badge, "BG1-17");
    EXPECT_EQ(r.CertWarning, 7);
    EXPECT_TRUE(PasswordMatches("old", r.Password));
    EXPECT_EQ(rec(1).FullName, "Birch, Ben");
    const std::string ops = dir.read("OPERATION.TXT");
    // The operation log has to name both sides of the change, the old full name and the new one.
    EXPECT_NE(ops.find("Marrow, Tobin"), std::string::npos) << ops;
    EXPECT_NE(ops.find("Marrow, Ilse Marie"), std::string::npos) << ops;
}

TEST_F(TestWindowCommands, RenameRefusals) {
    struct Case {
        std::vector<Answer> answers;
        // No value stands for a cancelled input box, which gets the same answer as an empty entry.
        // In the first row it is never asked for, because the question before it is answered with
        // No.
        std::optional<std::string> typed;
        const char* message;  // ShowMessage text, or "" when a message box tells it
        const char* box;
    } cases[] = {
        {{Answer::No}, std::nullopt, "", ""},
        {{Answer::Yes}, std::string(""), "", "No name was entered."},
        {{Answer::Yes}, std::nullopt, "", "No name was entered."},
        {{Answer::Yes}, std::string("Tobin"), "No first name found in Tobin", ""},
        {{Answer::Yes}, std::string("   "), "No first name found in ", ""},
        {{Answer::Yes}, std::string("Ben Birch"), "The name Birch, Ben is already in use.", ""},
        {{Answer::Yes}, std::string("Tobin Marrow"), "The name Marrow, Tobin is already in use.", ""},
        // Last names the names file would read as a comment, dropping the employee.
        {{Answer::Yes}, std::string("Ilse ;Marrow"), "The last name can not be empty or begin with #, /, ; or '.", ""},
        {{Answer::Yes}, std::string("Ilse #Marrow"), "The last name can not be empty or begin with #, /, ; or '.", ""},
        {{Answer::Yes}, std::string("Ilse /Marrow"), "The last name can not be empty or begin with #, /, ; or '.", ""},
        {{Answer::Yes}, std::string("Ilse 'Marrow"), "The last name can not be empty or begin with #, /, ; or '.", ""},
    };
    const std::string before = dir.read("NAMES.TXT");
    for (const Case& c : cases) {
        h.answers.assign(c.answers.begin(), c.answers.end());
        h.inputs = {c.typed};
        h.messages.clear();
        h.questions.clear();
        // Called directly, without mode 4 being set: the mode is checked where the key is handled,
        // not in the rename itself.
        RenameCurrentEmployee();
        if (*c.message) {
            ASSERT_FALSE(h.messages.empty()) << c.message;
            EXPECT_EQ(h.messages.back().text, c.message);
            EXPECT_EQ(h.messages.back().seconds, 2);
        }
        if (*c.box) { EXPECT_EQ(h.questions.back().text, c.box); }
        // Every refusal has to leave the names file exactly as it was, whatever was told to the
        // user.
        EXPECT_EQ(dir.read("NAMES.TXT"), before) << c.message;
        EXPECT_EQ(rec(0).FullName, "Marrow, Tobin");
    }
    // A comma typed into the answer never reaches the file.
    h.answers = {Answer::Yes};
    // The comma is turned into a blank, so the first name becomes "Ilse Marie". The count of two
    // afterwards shows that the file still reads back as the same number of employees.
    h.inputs = {std::string("Ilse,Marie Marrow")};
    RenameCurrentEmployee();
    EXPECT_EQ(rec(0).FirstName, "Ilse Marie");
    EXPECT_EQ(G().EmployeeCount, 2);
}

TEST_F(TestWindowCommands, NewTestPasswordIsStoredHashedAndAcceptedAtTheNextTest) {
    qtwin::Timer leave;
    leave.setInterval(30000);
    // Starts disabled, so finding it enabled later proves that the password change switched it on.
    leave.setEnabled(false);
    // This field holds what was typed to sign in. The new employee password passes through the
    // same kind of prompt and must not replace it.
    G().EnteredPassword = "admin-typed";
    // A mismatch starts over; then the two prompts agree.
    h.inputs = {std::string("lily"), std::string("lilly"), std::string("tulip7"), std::string("tulip7")};
    ChangeEmployeeTestPassword(leave);
    EXPECT_EQ(h.prompts, (std::vector<std::string>{"Enter the new Employee test password.",
                                                   "Confirm the new Employee test password.",
                                                   "Enter the new Employee test password.",
                                                   "Confirm the new Employee test password."}));
    EXPECT_EQ(G().EnteredPassword, "admin-typed");
    EXPECT_TRUE(leave.enabled());
    const std::string file = dir.read("NAMES.TXT");
    EXPECT_EQ(file.find("tulip7"), std::string::npos) << "never in clear";
    EXPECT_TRUE(IsHashedPassword(rec(0).Password));
    EXPECT_TRUE(PasswordMatches("tulip7", rec(0).Password));
    EXPECT_TRUE(rec(0).UpdateFlag);

    // The next test asks for it and accepts it.
    G().AskPasswordBeforeTest = -1;
    G().ComboComport = 0;
    h.inputs = {std::string("tulip7")};
    h.prompts.clear();
    StartTestSession();
    EXPECT_EQ(h.prompts, std::vector<std::string>{"Please enter your employee password."});
    ASSERT_TRUE(qtwin::IsLoaded<RS232Form>());
    // Its Cancel button: Ctrl+A leaves the window open, Esc closes it.
    QWidget* cancel = qtwin::Instance<RS232Form>().CancelButton;
    // On the real window, Ctrl+A must be swallowed by the button. If it went on to the window,
    // which unloads on letters whatever the modifier, the form would be gone before Esc is tried.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(cancel, &ctrlA);
    EXPECT_TRUE(qtwin::IsLoaded<RS232Form>());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(cancel, &esc);
    EXPECT_FALSE(qtwin::IsLoaded<RS232Form>());
    QCoreApplication::processEvents();

    // Cancelling the confirmation stores nothing and asks nothing more.
    const std::string stored = dir.read("NAMES.TXT");
    // "never" should stay unused: a cancelled confirmation ends the change, while a mismatch would
    // ask for both entries again. That is why exactly two prompts are expected.
    h.inputs = {std::string("rose"), std::nullopt, std::string("never")};
    h.prompts.clear();
    ChangeEmployeeTestPassword(leave);
    EXPECT_EQ(h.prompts.size(), 2u);
    EXPECT_EQ(dir.read("NAMES.TXT"), stored);
    EXPECT_TRUE(PasswordMatches("tulip7", rec(0).Password));
}

TEST_F(TestWindowCommands, EmployeePasswordNeverSignsTheAdministratorIn) {
    SharedState& g = G();
    // No shared employee password: no prompt.
    EXPECT_TRUE(AskEmployeePassword());
    EXPECT_TRUE(h.prompts.empty());

    // Both stored passwords are made from the same text, the one case in which keeping the
    // employee's entry would also match the administrator's. EnteredPassword therefore has to stay
    // empty even after a correct answer.
    g.VacationPassword = StorePassword("same");
    g.AdminPassword = StorePassword("same");
    g.EnteredPassword = "";
    h.inputs = {std::string("wrong"), std::string("same")};
    // Ok on the message leads back to the prompt, where the second input is right; Cancel, further
    // down, gives up and returns false.
    h.answers = {Answer::Ok};
    EXPECT_TRUE(AskEmployeePassword());
    EXPECT_EQ(h.questions.at(0).text, "The password is incorrect.  Please try again.");
    EXPECT_EQ(h.questions.at(0).buttons, host::Buttons::OkCancel);
    EXPECT_EQ(g.EnteredPassword, "");
    EXPECT_FALSE(PasswordMatches(g.EnteredPassword, g.AdminPassword));

    h.inputs = {std::string("wrong")};
    h.answers = {Answer::Cancel};
    EXPECT_FALSE(AskEmployeePassword());
    // A cancelled prompt returns false at once, without the message about a wrong password.
    h.inputs = {std::nullopt};
    EXPECT_FALSE(AskEmployeePassword());
    EXPECT_EQ(g.EnteredPassword, "");
}

TEST_F(TestWindowCommands, VacationButtonOpensTheLeaveWindowBehindThePassword) {
    SharedState& g = G();
    g.VacationPassword = StorePassword("sun");
    qtwin::Timer leave;
    leave.setInterval(30000);
    leave.setEnabled(true);
    int opened = 0;
    // Starts as true, so the false expected later can only come from show having run while the
    // timer was stopped.
    bool timerWhileOpen = true;
    auto show = [&] {
        ++opened;
        timerWhileOpen = leave.enabled();
    };
    // Cancelling the password prompt must keep the leave window from opening.
    h.inputs = {std::nullopt};
    VacationButtonCommand(leave, show);
    EXPECT_EQ(opened, 0);
    h.inputs = {std::string("sun")};
    VacationButtonCommand(leave, show);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(timerWhileOpen);
    // The timer was running before the command, and it has to run again once the leave window is
    // closed.
    EXPECT_TRUE(leave.enabled());

    // The program's own leave window for the current employee; OK stores.
    g.CurrentEmployeeIndex = 1;
    h.inputs = {std::string("sun")};
    // Queued before the command, because the call below does not return until the leave window
    // closes. The clicks run from the event loop while that window is open.
    QTimer::singleShot(0, [] {
        SickForm& f = qtwin::Instance<SickForm>();
        f.LetterButtons[0]->click();  // A OK today
        f.UseBut->click();
        f.OKBut->click();
    });
    VacationButtonCommand(leave);
    EXPECT_FALSE(qtwin::IsLoaded<SickForm>());
    EXPECT_EQ(rec(1).Status, "A");
    // Index 359 is day 360, the scripted today, and takes the new letter. The day before keeps the
    // S that worker filled in, so exactly the chosen day was changed.
    EXPECT_EQ(rec(1).Attendance[359], 'A');
    EXPECT_EQ(rec(1).Attendance[358], 'S');
    EXPECT_TRUE(rec(1).UpdateFlag);
}
