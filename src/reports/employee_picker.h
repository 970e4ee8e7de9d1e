// The employee picker of the reports: one employee or all of them.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <string>

#include "controls/unilist.h"
#include "platform/qt/window.h"

namespace velmora {

// The picker's answers into ReportEmployeeName and ReportEmployeeIndex.
// OK: the selected text and its list position, which is the employee's
// table index; nothing selected gives " " (all employees).
void PickerOk(const std::string& selectedText, int32_t listIndex);
void PickerAll();     // " ", -1
void PickerCancel();  // empty, -1

class IndividualEmployeeSelectionForm : public qtwin::Form<IndividualEmployeeSelectionForm> {
public:
    IndividualEmployeeSelectionForm();
    void Form_Load();
    void OKBut_Click();
    void AllBut_Click();
    void CancelBut_Click();
    // A character typed into the list (a UTF-16 unit): letters add to the
    // typed start of a name and select the first employee whose name begins
    // with it; Backspace takes the last one back. A click starts afresh.
    void EmployeeSelectionCombo_KeyPress(int16_t& keyAscii);
    const std::u16string& TypedText() const { return typed_; }

    controls::UniList* EmployeeSelectionCombo;
    QPushButton* OKBut;
    QPushButton* AllBut;
    QPushButton* CancelBut;
    QLabel* HelpLab;

private:
    std::u16string typed_;
};

// The picker's help texts: choosing one employee or all, and (for the
// attendance report) one employee only.
inline constexpr const char* PickerHelpText =
    "If a report is desired for a single employee then click the employee's name in the list (or type the first "
    "letters of the name to find it), and press the OK button.  If all employees are desired, then either click the "
    "All button or do not select any employee and click the OK button.  To cancel the report press the Cancel "
    "button.";
inline constexpr const char* PickerOneEmployeeHelpText =
    "Click an employee's name in the list (or type the first letters of the name to find it), and press the OK "
    "button.";

// NameForm.GetIndividualName: shows the picker modally; the answer is in
// the report parameters. Closing it without a button is Cancel.
void GetIndividualName();

}  // namespace velmora
