// The commands of the test window: its keys (almost any key closes it), the
// F1 rename of the employee's record when the settings allow it, the
// employee's own test password, and the leave window behind the employee
// password.
#pragma once

#include <functional>

class QWidget;

namespace velmora {

namespace qtwin {
class Timer;
}

// What a key-down on the test window does. Key codes are virtual-key codes;
// shift is Shift 1 + Ctrl 2 + Alt 4.
enum class TestWindowKeyAction { Nothing, CancelClick, Unload, Rename };
TestWindowKeyAction CancelButtonKeyAction(int keyCode, int shift);
// PasswordBut and VacationBut.
TestWindowKeyAction CommandButtonKeyAction(int keyCode, int shift);
// The window itself.
TestWindowKeyAction WindowKeyAction(int keyCode, int shift);

// The test window's parts the key handling reaches.
struct TestWindowKeyTargets {
    QWidget* window = nullptr;
    QWidget* cancelButton = nullptr;
    QWidget* passwordButton = nullptr;
    QWidget* vacationButton = nullptr;
    std::function<void()> cancelClick;  // CancelButton_Click
    std::function<void()> unload;       // unloads the window
};
// Routes the key presses of the window and its three buttons to their
// actions; the rename ends by unloading the window.
void InstallTestWindowKeys(const TestWindowKeyTargets& targets);

// F1: the current employee's record becomes a fresh record under a new
// name typed by the employee. The caller unloads the window afterwards,
// whatever the outcome.
void RenameCurrentEmployee();

// PasswordBut: the employee sets his own test password (asked twice); the
// leave timer is stopped meanwhile and restarted with a full period.
void ChangeEmployeeTestPassword(qtwin::Timer& leaveTimer);

// True when the shared employee password was given or none is set.
// EnteredPassword is always put back as it was.
bool AskEmployeePassword();

// The program's leave window for the current employee, shown modally; the
// records maintenance offers its own (SickForm) as the program starts.
// Until one is offered the Vacation button opens nothing.
void SetTestWindowLeaveWindow(std::function<void()> show);

// VacationBut: after the employee password, the leave window for the
// current employee with the leave timer paused. `showLeaveWindow` is empty
// for the program's own leave window.
void VacationButtonCommand(qtwin::Timer& leaveTimer, const std::function<void()>& showLeaveWindow = {});

}  // namespace velmora
