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

    controls::UniList* EmployeeSelectionCombo;
    QPushButton* OKBut;
    QPushButton* AllBut;
    QPushButton* CancelBut;
    QLabel* HelpLab;
};

// NameForm.GetIndividualName: shows the picker modally; the answer is in
// the report parameters. Closing it without a button is Cancel.
void GetIndividualName();

}  // namespace velmora
