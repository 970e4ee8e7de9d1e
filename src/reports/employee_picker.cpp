/*
 * Runs the modal dialog that chooses whose records a report covers and leaves the answer in the
 * shared state as a name and a list index. GetIndividualName stores the cancelled answer first and
 * then shows the form, and a button handler overwrites that answer before it unloads the form.
 * Typing in the list builds up a name prefix that moves the selection, so OK reads the same
 * selection whether it was clicked or typed.
 */
#include "reports/employee_picker.h"

#include "controls/instances.h"
#include "core/employee.h"
#include "platform/textfile.h"
#include "core/state.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;

void PickerOk(const std::string& selectedText, int32_t listIndex) {
    SharedState& g = G();
    g.ReportEmployeeName.clear();
    g.ReportEmployeeIndex = -1;
    if (!selectedText.empty()) {
        g.ReportEmployeeName = selectedText;
        g.ReportEmployeeIndex = listIndex;
    } else {
        // A single space means all employees, while an empty name means cancelled, so the two must
        // stay distinct. With nothing selected, PickerOk("", -1) leaves " " and -1, the same as
        // PickerAll.
        g.ReportEmployeeName = " ";
    }
}

void PickerAll() {
    G().ReportEmployeeName = " ";
    G().ReportEmployeeIndex = -1;
}

void PickerCancel() {
    G().ReportEmployeeName.clear();
    G().ReportEmployeeIndex = -1;
}

IndividualEmployeeSelectionForm::IndividualEmployeeSelectionForm() {
    setWindowTitle(QStringLiteral("Individual Employee Selection Window"));
    EmployeeSelectionCombo = new controls::UniList(this);
    EmployeeSelectionCombo->setGeometry(8, 8, 449, 169);
    controls::SetUpUniList(*EmployeeSelectionCombo,
                           QStringLiteral("IndividualEmployeeSelectionForm.EmployeeSelectionCombo"));
    OKBut = new QPushButton(QStringLiteral("OK"), this);
    OKBut->setGeometry(8, 184, 97, 25);
    AllBut = new QPushButton(QStringLiteral("All"), this);
    AllBut->setGeometry(184, 184, 97, 25);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setGeometry(360, 184, 97, 25);
    HelpLab = new QLabel(this);
    HelpLab->setWordWrap(true);
    HelpLab->setGeometry(8, 216, 449, 81);
    HelpLab->setText(QString::fromUtf8(PickerHelpText));
    resize(465, 305);  // wide enough for the whole caption in the title bar
    setCancelButton(CancelBut);
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    connect(AllBut, &QPushButton::clicked, this, [this] { AllBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(EmployeeSelectionCombo, &controls::UniList::KeyPress, this,
            [this](int16_t& code) { EmployeeSelectionCombo_KeyPress(code); });
    connect(EmployeeSelectionCombo, &controls::UniList::Click, this, [this](int&) { typed_.clear(); });
}

void IndividualEmployeeSelectionForm::EmployeeSelectionCombo_KeyPress(int16_t& keyAscii) {
    // Units above 0x7FFF arrive negative in the signed parameter: 0xD83D comes in as -10179. The
    // cast restores the value, without which the test against 32 would drop them.
    const char16_t unit = static_cast<char16_t>(keyAscii);
    if (unit == 8) {
        if (!typed_.empty()) typed_.pop_back();
        // If the unit just removed was the second half of a surrogate pair, its first half goes
        // too, so one Backspace takes back a whole character.
        if (!typed_.empty() && typed_.back() >= 0xD800 && typed_.back() <= 0xDBFF) typed_.pop_back();
    } else if (unit >= 32) {
        typed_ += unit;
    } else {
        return;
    }
    // The first half of a pair waits for its second.
    if (typed_.empty() || (typed_.back() >= 0xD800 && typed_.back() <= 0xDBFF)) return;
    const int32_t i = FindEmployeeByNamePrefix(Utf16ToUtf8(typed_));
    // Without a match the selection stays where it was and the typed text is kept. The upper bound
    // guards against a table index that has no row in the list.
    if (i >= 0 && i < EmployeeSelectionCombo->ListCount()) EmployeeSelectionCombo->setListIndex(i);
}

void IndividualEmployeeSelectionForm::Form_Load() {
    const SharedState& g = G();
    EmployeeSelectionCombo->Clear();
    // Rows are added in table order with none skipped, because the row number is later stored as
    // the employee's index.
    for (int32_t i = 0; i < g.EmployeeCount && i < g.Employees.Slots(); ++i)
        EmployeeSelectionCombo->AddItem(toQ(g.Employees[i].FullName));
}

void IndividualEmployeeSelectionForm::OKBut_Click() {
    // The list's text is that of its caret item; only a selected item counts.
    const int index = EmployeeSelectionCombo->ListIndex();
    const std::string text = index < 0 ? std::string() : fromQ(EmployeeSelectionCombo->Text());
    PickerOk(text, index);
    qtwin::Unload<IndividualEmployeeSelectionForm>();
}

void IndividualEmployeeSelectionForm::AllBut_Click() {
    PickerAll();
    qtwin::Unload<IndividualEmployeeSelectionForm>();
}

void IndividualEmployeeSelectionForm::CancelBut_Click() {
    PickerCancel();
    qtwin::Unload<IndividualEmployeeSelectionForm>();
}

void GetIndividualName() {
    IndividualEmployeeSelectionForm& w = qtwin::Instance<IndividualEmployeeSelectionForm>();
    // Closed by its close box, the picker answers as Cancel does: only its
    // buttons set another answer.
    PickerCancel();
    qtwin::ShowModal(w);
    // The button handlers have already unloaded the form, so this applies when it was closed
    // another way.
    if (qtwin::IsLoaded<IndividualEmployeeSelectionForm>()) qtwin::Unload<IndividualEmployeeSelectionForm>();
}

}  // namespace velmora
