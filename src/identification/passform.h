// PassForm: the modal password prompt window.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "identification/password.h"
#include "platform/qt/window.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class PassForm : public qtwin::Form<PassForm> {
public:
    PassForm();

    QLabel* PassFormLabel;
    QLineEdit* PassEdit;
    QPushButton* PassOKBut;
    QPushButton* PassCancelBut;

    // The caller's title; the window widens when the title needs it.
    void setTitle(const QString& title);
    // Room of the title bar besides the title: icon, buttons, margins.
    static constexpr int TitleBarAllowance = 150;

    // The load: the cancel sentinel into EnteredPassword.
    void Form_Load();
    // Closing by the title bar or Cancel leaves the sentinel.
    void Form_Unload();
    void PassOKBut_Click();
    void PassCancelBut_Click();

private:
    bool accepted_ = false;
};

// The prompt as the program shows it (installed with SetPassFormShower):
// loads PassForm, sets its title and the prompt, waits until it is gone and
// returns the accepted text, or nothing for Cancel and closing.
std::optional<std::string> ShowPassFormWindow(const std::string& prompt, const std::string& title = PasswordPromptTitle);

}  // namespace velmora
