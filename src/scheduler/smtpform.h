// SmtpForm, "Setup Email Window": how reports are mailed (the local mail
// system or a mail server), the server protocol, server, sender, port,
// login, SSL/TLS, message options, the OAuth parameters of the token
// protocols and the minimized start; from here the administrator sends a
// test message, stops it, opens the mail log and the help text and clears a
// cached OAuth token. The dialog keeps no copy of the settings: it loads its
// controls from them and stores them back; the command that opened it
// writes VELMORA.INI.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/window.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace velmora {

class MailTransports;

// --- the rules of the dialog, apart from the window ----------------------------

// The protocol list: the index is the EmailMethod; 0 is the local mail
// system, 4 and above are the token protocols (OAuth provider = index - 4).
const std::vector<std::string>& SmtpProtocolEntries();
// How many entries remain after loading: all ten, four without the token
// protocols (OauthEnabled 0), two in editions other than 1 and 5.
int SmtpProtocolCount(int oauthEnabled, int edition);
// EmailMethod as the dialog's load leaves it: below 0 becomes 0, then within
// the entries that remain.
int ClampEmailMethodAtLoad(int method, int oauthEnabled, int edition);

// The port box: a number (leading and trailing blanks allowed, a decimal
// point and an exponent too) whose integer part is 0 (the default) or 1 to
// 32767. False for anything else.
bool ParseSmtpPort(const std::string& text, int16_t& port);

// A settings value must hold no comma: each is replaced by "*" after a
// message that repeats the text, or, for a password or secret (`shownAs`
// names it), says only which box it was.
std::string ReplaceCommasInSetting(const std::string& text, const std::string& shownAs = {});

// The test files of "Test sending": Test1.txt and Test2.txt in the reports
// directory.
std::string TestSendFilePath(const std::string& name);

inline constexpr int SmtpFormTwipsPerPixel = 15;

// A push button whose caption wraps onto more lines when the button is too
// narrow for one, as the dialog's narrow buttons need.
class WrappingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The caption laid out in the button's text area; true when it fits.
    bool CaptionFits() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An option button whose caption wraps the same way; the whole button takes
// the click.
class WrappingRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;
    bool CaptionFits() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QRect captionRect() const;
};

class SmtpForm : public qtwin::Form<SmtpForm> {
public:
    SmtpForm();
    void Form_Load();
    void Form_Unload();

    void SaveSettings();
    void EnableSmtpControls(bool bEnable);

    void OptionMethod_Click(int Index);
    void cboProtocol_Click();
    void cboProtocol_Change();
    void ckLogin_Click() {}
    void ckReceipt_Click() {}
    void cmdOK_Click();
    void cmdExit_Click();
    void cmdTestSendEmail_Click();
    void cmdStopTestSendEmail_Click();
    void cmdShowSmtpLog_Click();
    void cmdHelp_Click();
    void cmdClearToken_Click();

    // The list index as the old combo box gives it: the entry whose text the
    // box shows, -1 for typed text that matches none.
    int ListIndex() const;
    // Sets the list index as the dialog does: the selection handling runs.
    void SetListIndex(int index);

    // The top of a control in twips.
    static int TopTwips(const QWidget* w);

    QCheckBox* ckStartMinimized;
    std::array<QRadioButton*, 2> OptionMethod;
    QGroupBox* fraOptions;
    QLabel* lblProtocol;
    QComboBox* cboProtocol;
    QLabel* lblServer;
    QLineEdit* txtServer;
    QLabel* lblFromName;
    QLineEdit* txtFromName;
    QLabel* lblFromEmail;
    QLineEdit* txtFromEmail;
    QLabel* lblPort;
    QLineEdit* txtPort;
    QLabel* lblPortHint;
    QCheckBox* ckLogin;
    QLabel* lblUserName;
    QLineEdit* txtUserName;
    QLabel* lblPassword;
    QLineEdit* txtPassword;
    QCheckBox* ckRequiresSSL;
    QCheckBox* ckHighPriority;
    QCheckBox* ckReceipt;
    QCheckBox* ckHtml;

    QGroupBox* fraOptionsOauth;
    QLabel* lblAuthUrl;
    QLineEdit* txtAuthUrl;
    QLabel* lblTokenUrl;
    QLineEdit* txtTokenUrl;
    QLabel* lblRedirectUrl;
    QLineEdit* txtRedirectUrl;
    QLabel* lblClientId;
    QLineEdit* txtClientId;
    QLabel* lblClientSecret;
    QLineEdit* txtClientSecret;
    QLabel* lblScope;
    QLineEdit* txtScope;
    QLabel* lblPrompt;
    QLineEdit* txtPrompt;
    QCheckBox* ckUseClientSecretInRequest;
    QCheckBox* ckParseAuthorizationCodeInHtml;
    QCheckBox* ckUseDefaultBrowser;
    QCheckBox* ckUseHttpListener;

    QPushButton* cmdOK;
    QPushButton* cmdExit;
    WrappingButton* cmdShowSmtpLog;
    WrappingButton* cmdHelp;
    WrappingButton* cmdClearToken;
    WrappingButton* cmdTestSendEmail;
    WrappingButton* cmdStopTestSendEmail;
    QLabel* lblToEmailAdr;
    QLineEdit* txtTestEmailTo;
    QLabel* lblStatusOfTest;
    QLabel* lblStatusOfEmailTest;

    bool m_bFormLoading = false;

private:
    MailTransports& mail() const;
    void ApplyProtocolChoice();
    void selectOption(int index);
    void setWaitCursor(bool on);
    void endTest();

    bool waitCursor_ = false;
    int storedEmailMethod_ = 0;  // EmailMethod as the load or the last save left it
};

// Setup "Email methods": the dialog, modal, then VELMORA.INI written.
void EmailMethodsCommand();

}  // namespace velmora
