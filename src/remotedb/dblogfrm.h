// DbLogFrm, "Test Results data base configuration form": the settings of
// the remote test-result data base (connect string, SQL write, read and
// delete prefixes, column names, usage), the upload of LOG.TXT, the import
// that replaces it, the deletion of all remote test data, and a test of the
// connect string and names as typed. The window
// edits the settings in memory at OK only; the Setup command writes and
// reloads them after it.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "platform/qt/window.h"
#include "remotedb/dblogfrm_steps.h"

namespace velmora {

class DbLogFrm : public qtwin::Form<DbLogFrm> {
public:
    DbLogFrm();
    void Form_Load();
    void OKBut_Click();
    void CancelBut_Click();
    void HelpBut_Click();
    void ExportDataBut_Click();
    void ImportDataBut_Click();
    void DeleteRemoteDataBut_Click();
    void TestBut_Click();

    QLineEdit* RemoteDbConnectStringText;
    QLineEdit* SqlWriteText;
    QLineEdit* SqlReadText;
    QLineEdit* SqlDeleteText;
    QLineEdit* DateTimeText;
    QLineEdit* LastNameText;
    QLineEdit* FirstNameText;
    QLineEdit* GroupText;
    QLineEdit* IDText;
    QLineEdit* WristStatText;
    QLineEdit* LeftFootStatText;
    QLineEdit* RightFootStatText;
    QLineEdit* WristResText;
    QLineEdit* LeftFootResText;
    QLineEdit* RightFootResText;
    QLineEdit* StationIdText;
    QLineEdit* GmtDiffText;
    QGroupBox* UsageFrame;
    QRadioButton* UsageRadio1;
    QRadioButton* UsageRadio2;
    QRadioButton* UsageRadio3;
    QRadioButton* UsageRadio4;
    QPushButton* ImportDataBut;
    QPushButton* ExportDataBut;
    QPushButton* DeleteRemoteDataBut;
    QPushButton* OKBut;
    QPushButton* CancelBut;
    QPushButton* HelpBut;
    QPushButton* TestBut;

    // The seventeen text boxes in the order of DbLogFrmTextRows.
    std::array<QLineEdit*, DbLogFrmTextCount> TextBoxes() const;

private:
    DbLogFrmValues values() const;
};

// The usage captions, option 1 to 4.
extern const char* const DbLogFrmUsageCaptions[4];

// Setup "Remote Data Base of test results": the window, then the settings
// written and read back (so an accepted password is no longer remembered),
// then the menus brought in line with them.
void RemoteResultsDataBaseCommand();

// Tools "Import test data from remote database": the two questions, then the
// import under the hourglass.
void ImportLogCommand();

}  // namespace velmora
