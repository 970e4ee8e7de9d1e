// LimitsForm, "Change all limits": the strap limits and strap requirements of
// every employee at once. Thin: the work is in maintenance/limits.h.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "maintenance/limits.h"
#include "platform/qt/window.h"

namespace velmora {

class LimitsForm : public qtwin::Form<LimitsForm> {
public:
    LimitsForm();
    void Form_Load();

    void SetDefaultsBut_Click();
    void OKBut_Click();
    void CancelBut_Click();

    QLineEdit* WristLoText;
    QLineEdit* WristHiText;
    QLineEdit* FootLoText;
    QLineEdit* FootHiText;
    QCheckBox* WristCheck1;
    QCheckBox* FootCheck1;
    QCheckBox* ChangeWristLoCheck1;
    QCheckBox* ChangeWristHiCheck1;
    QCheckBox* ChangeFootLoCheck1;
    QCheckBox* ChangeFootHiCheck1;
    QCheckBox* ChangeWristStrapCheck1;
    QCheckBox* ChangeFootStrapCheck1;
    QPushButton* SetDefaultsBut;
    QPushButton* OKBut;
    QPushButton* CancelBut;

    LimitsBoxes PullBoxes() const;
    void PushBoxes(const LimitsBoxes& boxes);
};

}  // namespace velmora
