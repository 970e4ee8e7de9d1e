// Configform, "Configuration Window": the general settings dialog. OK takes
// the controls back into the settings through ApplyConfigOk; the command that
// opened the dialog writes and reloads the settings afterwards.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "mainwindow/configform_steps.h"
#include "platform/qt/window.h"

namespace velmora {

class Configform : public qtwin::Form<Configform> {
public:
    Configform();
    void Form_Load();
    void OKBut_Click();
    void CancelBut_Click();
    void ChangeFontNameBut_Click();
    void HelpBut_Click();

    // What the controls hold now.
    ConfigFormValues Values() const;

    // The main window's part in OK: its meter port, the screen saver and the
    // colours. Set by the main window; empty members do nothing.
    static ConfigOkEffects& MainWindowEffects();

    QLineEdit* CompanyNameTextBox;
    QLineEdit* ComPortTextBox;
    QLineEdit* PrinterFontSizeTextBox;
    QPushButton* ChangeFontNameBut;
    QLabel* PrinterFontNameLabel;
    QLineEdit* IgnoreWorkGroupTextBox;
    QLineEdit* TagText;
    QLineEdit* PasswordExpirationTimeText;
    QLineEdit* AltViewerText;
    QLineEdit* RetestTimeText;
    QLineEdit* TestTimeText;
    QLineEdit* GoodReadingStayOnTimeText;
    QLineEdit* WelcomeText;
    QLineEdit* ScanBadgeText;
    QCheckBox* AllowOfflineTestingCheck;
    QCheckBox* ShowFailedExceptionsCheck;
    QCheckBox* DisableScreenSaverCheck;
    QListWidget* LanguageList;
    QCheckBox* MinimizingCheck;
    QCheckBox* ExitCheck;
    QCheckBox* DisableWristInReportsCheck;
    QCheckBox* ReducingCheck;
    QLineEdit* StationIdText;
    QCheckBox* DisableLFootInReportsCheck;
    QCheckBox* HideTitleOnBootCheck;
    QCheckBox* DisableRFootInReportsCheck;
    QLineEdit* BackgroundColorText;
    QCheckBox* Format12HrCheck;
    QLineEdit* ForegroundColorText;
    QLineEdit* ForegroundColorBlinkText;
    QPushButton* OKBut;
    QPushButton* CancelBut;
    QPushButton* HelpBut;

private:
    int16_t portAtLoad_ = 0;
};

}  // namespace velmora
