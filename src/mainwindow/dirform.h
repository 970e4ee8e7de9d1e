// DirForm, "Directories": where the names file, the test log and the report
// files are kept, and the two file-lock switches. OK stores, writes and
// reloads the settings and reads the names file again.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "mainwindow/dirform_steps.h"
#include "platform/qt/window.h"

namespace velmora {

class DirForm : public qtwin::Form<DirForm> {
public:
    DirForm();
    void Form_Load();
    void OKBut_Click();
    void CancelBut_Click();

    QLineEdit* NamesText;
    QLineEdit* LogText;
    QLineEdit* ReportTxtText;
    QLineEdit* ReportCSVText;
    QCheckBox* LockLogCheck;
    QCheckBox* LockNamesCheck;
    QPushButton* OKBut;
    QPushButton* CancelBut;
};

}  // namespace velmora
