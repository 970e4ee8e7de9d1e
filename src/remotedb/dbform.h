// DbForm, "Names Data Base Setup Window": the settings of the remote employee
// data base (connect string, SQL prefixes, column names, login time-out,
// usage), and the whole-table import and export. The window edits the
// settings in memory; the Setup command writes and reloads them after it.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "platform/qt/window.h"
#include "remotedb/dbform_steps.h"

namespace velmora {

class DbForm : public qtwin::Form<DbForm> {
public:
    DbForm();
    void Form_Load();
    void OKBut_Click();
    void CancelBut_Click();
    void HelpBut_Click();
    void ExportNamesBut_Click();
    void ImportNamesBut_Click();

    QLineEdit* RemoteDbConnectStringText;
    QLineEdit* SqlReadText;
    QLineEdit* SqlWriteText;
    QLineEdit* SqlDeleteText;
    QLineEdit* LastNameText;
    QLineEdit* FirstNameText;
    QLineEdit* BadgeText;
    QLineEdit* GroupText;
    QLineEdit* IDText;
    QLineEdit* WristUsedText;
    QLineEdit* FootUsedText;
    QLineEdit* CertificationExpirationText;
    QLineEdit* TimeoutText;
    QGroupBox* UsageFrame;
    QRadioButton* UsageRadio1;
    QRadioButton* UsageRadio2;
    QRadioButton* UsageRadio3;
    QRadioButton* UsageRadio4;
    QPushButton* ImportNamesBut;
    QPushButton* ExportNamesBut;
    QPushButton* OKBut;
    QPushButton* CancelBut;
    QPushButton* HelpBut;

    // The twelve text boxes in the order of DbFormTextRows.
    std::array<QLineEdit*, DbFormTextCount> TextBoxes() const;

private:
    DbFormValues values() const;
};

// The usage captions, option 1 to 4.
extern const char* const DbFormUsageCaptions[4];

// Setup "Remote Data Base of names": the window, then the settings written
// and read back (so an accepted password is no longer remembered), then the
// menus brought in line with them.
void RemoteNamesDataBaseCommand();

}  // namespace velmora
