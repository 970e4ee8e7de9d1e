// ModForm, "Modify Names": the administrator's editor of the employee table,
// and SickForm, "Modify sick and vacation time": the employee's own leave
// window. Both are thin: the work is PersonnelEditor's and LeaveEditor's.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <functional>
#include <string>
#include <vector>

#include "controls/unitext.h"
#include "maintenance/leave_editor.h"
#include "maintenance/personnel_editor.h"
#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"

namespace velmora {

class ModForm : public qtwin::Form<ModForm> {
public:
    ModForm();
    void Form_Load();

    void UserNumScroll_Change();
    void AppendBut_Click();
    void InsertBut_Click();
    void DeleteBut_Click();
    void ModifyBut_Click();
    void CancelBut_Click();
    void UseBut_Click();
    void SummaryBut_Click();
    void SetLeaveDatesToday();

    PersonnelEditor Editor;

    QGroupBox* UserFrame;
    controls::UniText* LastNameText;
    controls::UniText* FirstNameText;
    controls::UniText* GroupText;
    controls::UniText* IDText;
    controls::UniText* BadgeText;
    QLineEdit* UserNumText;
    QScrollBar* UserNumScroll;
    QGroupBox* StrapFrame;
    QCheckBox* WristCheck1;
    QCheckBox* FootCheck1;
    QLineEdit* WristLoText;
    QLineEdit* WristHiText;
    QLineEdit* FootLoText;
    QLineEdit* FootHiText;
    QGroupBox* CertFrame;
    controls::UniText* CertificationTypeText;
    QLineEdit* CertificationDateText;
    QGroupBox* LeaveFrame;
    controls::UniText* StatusText;
    QLineEdit* StatusStartDateText;
    QLineEdit* StatusStopDateText;
    std::vector<QPushButton*> LetterButtons;  // in the order of LeaveLetters
    QPushButton* UseBut;
    QPushButton* SummaryBut;
    QPushButton* AppendBut;
    QPushButton* InsertBut;
    QPushButton* DeleteBut;
    QPushButton* ModifyBut;
    QPushButton* CancelBut;

    // The fields into the editor, and the editor's fields onto the window;
    // the scroll bar's range follows the table, its position moves only
    // when asked.
    void PullFields();
    void PushFields(bool moveScroll = true);

private:
    void finish(PersonnelEditor::After after);
    void setScroll(bool movePosition);
    bool settingScroll_ = false;
};

class SickForm : public qtwin::Form<SickForm> {
public:
    SickForm();
    void Form_Load();

    void UseBut_Click();
    void SummaryBut_Click();
    void OKBut_Click();
    void CancelBut_Click();
    void HelpBut_Click();
    void SetLeaveDatesToday();

    LeaveEditor Editor;

    QGroupBox* LeaveFrame;
    QLineEdit* StatusText;
    QLineEdit* StatusStartDateText;
    QLineEdit* StatusStopDateText;
    std::vector<QPushButton*> LetterButtons;  // the last one is Command1, "e&Xpired"
    QPushButton* UseBut;
    QPushButton* SummaryBut;
    QPushButton* HelpBut;
    QPushButton* CancelBut;
    QPushButton* OKBut;

    void PullBoxes();
    void PushBoxes();
};

// The yearly summary in the text viewer, shown modally.
void ShowLeaveSummary(const std::string& text);

// The leave window for the current employee, shown modally.
void ShowSickForm();

// Setup "All &User Information": after the administrator password, the
// editor modally with the clock timer paused; refused on a read-only
// NAMES.TXT.
void AllUserInformationCommand(const std::function<bool()>& checkPassWord, qtwin::Timer& clockTimer);

// Tools "Reset Vacation/Sick time": after the administrator password and two
// questions, everybody's leave days after today become "A".
void ResetSickTimeCommand(const std::function<bool()>& checkPassWord);

}  // namespace velmora
