/*
 * Handles the test window's keys and carries out its rename, password and leave commands. An event
 * filter on the window and its three buttons asks small functions without side effects what a key
 * means and then runs the matching action. The commands work on the current employee in the shared
 * state G(); a changed record is written to the names file, which is read back only when the write
 * succeeded. Commands that open further windows stop the leave timer meanwhile, and password
 * prompts put EnteredPassword back, because every prompt answers through that one shared field.
 */
#include "testing/rs232_commands.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "controls/control_services.h"
#include "core/credentials.h"
#include "core/datetime.h"
#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/password.h"
#include "platform/host.h"
#include "platform/qt/window_timer.h"

namespace velmora {

namespace {

constexpr int KeyF1 = 112;

// The range takes in Enter (13), Esc (27), the space bar (32), digits and letters. Tab (9) lies
// below it and can still move the focus, and F1 (112) lies above it.
bool closingKey(int keyCode) { return keyCode >= 10 && keyCode <= 90; }

// Tests one bit, whatever the others are: a mode of 6 allows the rename, 3 does not.
bool renameAllowed() { return (G().AddUnknownIdMode & 4) != 0; }

// The text the vacation prompt starts from, so that a cancelled prompt is
// never taken for the administrator's password.
const char* const kVacationPromptSeed = "TrVtbtthdSMsuvdsf";

// Keeps its own copy of the targets and is a child of the window, so it lives exactly as long as
// the window does.
class KeyFilter : public QObject {
public:
    KeyFilter(TestWindowKeyTargets targets, QObject* parent) : QObject(parent), t_(std::move(targets)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets the event go on to the widget as usual.
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int vk = controls::VirtualKeyFromQt(key->key(), key->modifiers());
        const int shift = controls::ShiftStateOf(key->modifiers());
        TestWindowKeyAction action;
        if (watched == t_.cancelButton) action = CancelButtonKeyAction(vk, shift);
        else if (watched == t_.passwordButton || watched == t_.vacationButton) action = CommandButtonKeyAction(vk, shift);
        else if (watched == t_.window) action = WindowKeyAction(vk, shift);
        else return false;
        // A key a button saw does not go on to the window.
        const bool consumed = closingKey(vk) || action != TestWindowKeyAction::Nothing;
        // A consumed key does not reach the button either: Enter or space on the password button
        // closes the window instead of clicking it. Shift+A on a button does nothing yet is
        // consumed, as otherwise it would go on to the window and close it. Nothing of the filter
        // is read after the action, just the local result.
        switch (action) {
        case TestWindowKeyAction::CancelClick:
            if (t_.cancelClick) t_.cancelClick();
            break;
        case TestWindowKeyAction::Unload:
            if (t_.unload) t_.unload();
            break;
        case TestWindowKeyAction::Rename:
            RenameCurrentEmployee();
            if (t_.unload) t_.unload();
            break;
        case TestWindowKeyAction::Nothing:
            break;
        }
        return consumed;
    }

private:
    TestWindowKeyTargets t_;
};

}  // namespace

// The one place that answers F1, so the rename needs the focus on the Cancel button. Shift, Ctrl
// and Alt do not matter for F1, but they stop the closing keys.
TestWindowKeyAction CancelButtonKeyAction(int keyCode, int shift) {
    if (keyCode == KeyF1 && renameAllowed()) return TestWindowKeyAction::Rename;
    if (closingKey(keyCode) && shift == 0) return TestWindowKeyAction::CancelClick;
    return TestWindowKeyAction::Nothing;
}

TestWindowKeyAction CommandButtonKeyAction(int keyCode, int shift) {
    return closingKey(keyCode) && shift == 0 ? TestWindowKeyAction::Unload : TestWindowKeyAction::Nothing;
}

// Unlike the buttons, the window closes on these keys with Shift, Ctrl or Alt held too.
TestWindowKeyAction WindowKeyAction(int keyCode, int) {
    return closingKey(keyCode) ? TestWindowKeyAction::Unload : TestWindowKeyAction::Nothing;
}

void InstallTestWindowKeys(const TestWindowKeyTargets& targets) {
    // The filter needs the window as its owner; missing buttons are simply passed over.
    if (!targets.window) return;
    auto* filter = new KeyFilter(targets, targets.window);
    for (QWidget* w : {targets.window, targets.cancelButton, targets.passwordButton, targets.vacationButton})
        if (w) w->installEventFilter(filter);
}

// Every check comes before the first change, so a refused or cancelled rename leaves the record as
// it was.
void RenameCurrentEmployee() {
    SharedState& g = G();
    const int32_t i = g.CurrentEmployeeIndex;
    if (i < 0 || i >= g.EmployeeCount) return;
    if (host::Ask("Do you want to change this name?", "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    auto typed = host::current().inputBox("Please enter your name (Ilse Marrow).\r\nThen press the enter key.",
                                          "New Name", "");
    // A cancelled box and an empty entry are treated alike. Blanks alone get past this test and
    // are refused below for the missing first name.
    if (!typed || typed->empty()) {
        host::Ask("No name was entered.", "Velmora", host::Buttons::Ok);
        return;
    }
    // A comma would split the record's line in NAMES.TXT.
    const std::string answer = Trim(RemoveCommas(*typed));
    // The last blank divides the name: "Jo Ann Doe" gives last name "Doe", first name "Jo Ann" and
    // the full name "Doe, Jo Ann". A single word counts as a last name and is refused.
    const auto blank = answer.rfind(' ');
    const std::string lastName = blank == std::string::npos ? answer : Trim(answer.substr(blank + 1));
    const std::string firstName = blank == std::string::npos ? std::string() : Trim(answer.substr(0, blank));
    if (firstName.empty()) {
        ShowMessage("No first name found in " + answer, 2);
        return;
    }
    // The names file would read such a line as a comment and drop him.
    if (!IsStorableLastName(lastName)) {
        ShowMessage(LastNameRefusedText, 2);
        return;
    }
    const std::string fullName = lastName + ", " + firstName;
    // The record still has its old name here, so typing that name again is refused as well.
    if (FindEmployeeByFullNameExact(fullName) >= 0) {
        ShowMessage("The name " + fullName + " is already in use.", 2);
        return;
    }
    // Copied before the record is overwritten, because the log entry needs it afterwards.
    const std::string oldName = g.Employees[i].FullName;
    const DateValue today = TodayValue();
    g.Employees.Modify(i, [&](EmployeeRecord& r) {
        r.FirstName = firstName;
        r.LastName = lastName;
        r.FullName = fullName;
        ApplyStrapDefaults(r);
        r.Status = "A";
        r.StatusStart = today;
        r.StatusStop = today;
        r.Attendance = std::string(AttendanceLength, 'A');
        r.CertType = "1";
        r.CertExpiration = today;
        r.UpdateFlag = true;
    });
    // The log entry and the reading back follow only a successful write. TellNamesChangeNotMade
    // gets the result in either case.
    const NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::Written) {
        AppendOperationMessage("Name changed at the test window from " + oldName + " to " + fullName);
        ReadNamesFile();
    }
    TellNamesChangeNotMade(written, "The name change to " + fullName);
}

void ChangeEmployeeTestPassword(qtwin::Timer& leaveTimer) {
    SharedState& g = G();
    const int32_t i = g.CurrentEmployeeIndex;
    // Returns before the timer is stopped; from there on every way out of the loop must reach the
    // restart at the end.
    if (i < 0) return;
    const std::string remembered = g.EnteredPassword;
    leaveTimer.setEnabled(false);
    // Puts the shared field back after each prompt, so the new password never stays there as an
    // entered one.
    auto ask = [&](const char* prompt) {
        AskPassForm(prompt);
        std::string typed = G().EnteredPassword;
        G().EnteredPassword = remembered;
        return typed;
    };
    for (;;) {
        const std::string first = ask("Enter the new Employee test password.");
        if (first == PasswordCancelSentinel) break;
        const std::string second = ask("Confirm the new Employee test password.");
        // A match cannot be a cancel, because the first entry was already checked for that. Two
        // different entries start both questions again.
        if (second == first) {
            // In memory as typed; the names file keeps only its hashed form.
            g.Employees.Modify(i, [&](EmployeeRecord& r) {
                r.Password = first;
                r.UpdateFlag = true;
            });
            const NamesWriteResult written = WriteNamesFile();
            if (written == NamesWriteResult::Written) ReadNamesFile();
            TellNamesChangeNotMade(written, "The new test password");
            break;
        }
        if (second == PasswordCancelSentinel) break;
    }
    leaveTimer.setEnabled(true);
}

bool AskEmployeePassword() {
    SharedState& g = G();
    if (g.VacationPassword.empty()) return true;
    const std::string remembered = g.EnteredPassword;
    g.EnteredPassword = kVacationPromptSeed;
    bool accepted = false;
    for (;;) {
        AskPassForm("Please enter employee password.");
        const std::string typed = G().EnteredPassword;
        // The cancel mark is tested first, so it is never compared with the password.
        if (typed != PasswordCancelSentinel && PasswordMatches(typed, g.VacationPassword)) {
            accepted = true;
            break;
        }
        // Cancelling the prompt ends at once, while a wrong password offers another try; both ways
        // out pass the restore below.
        if (typed == PasswordCancelSentinel) break;
        if (host::Ask("The password is incorrect.  Please try again.", "Velmora", host::Buttons::OkCancel) ==
            host::Answer::Cancel)
            break;
    }
    // The vacation password never counts as the administrator's.
    G().EnteredPassword = remembered;
    return accepted;
}

namespace {
// A static inside the function exists from its first use, so the window can be offered at any
// point of the program's start.
std::function<void()>& programLeaveWindow() {
    static std::function<void()> f;
    return f;
}
}  // namespace

void SetTestWindowLeaveWindow(std::function<void()> show) { programLeaveWindow() = std::move(show); }

// A refused password leaves the timer untouched. The caller's own window goes before the
// program's; with neither, the timer merely starts over.
void VacationButtonCommand(qtwin::Timer& leaveTimer, const std::function<void()>& showLeaveWindow) {
    if (!AskEmployeePassword()) return;
    leaveTimer.setEnabled(false);
    if (showLeaveWindow) showLeaveWindow();
    else if (programLeaveWindow()) programLeaveWindow()();
    leaveTimer.setEnabled(true);
}

}  // namespace velmora
