#include "scheduler/smtpform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <cmath>
#include <exception>
#include <regex>
#include <stdexcept>

#include "core/messages.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "platform/qt/outside_programs.h"
#include "scheduler/mail_transports.h"

namespace velmora {

namespace {

using host::fromQ;
using host::toQ;

constexpr int px(int twips) { return twips / SmtpFormTwipsPerPixel; }
QRect tw(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

void box(const std::string& text) { host::Ask(text); }

bool ticked(const QCheckBox* c) { return c->isChecked(); }
int16_t flag(const QCheckBox* c) { return c->isChecked() ? -1 : 0; }
int16_t one(const QCheckBox* c) { return c->isChecked() ? 1 : 0; }

constexpr int kSpacing = 120;  // twips between the test controls and the base line

}  // namespace

// --- rules ---------------------------------------------------------------------

const std::vector<std::string>& SmtpProtocolEntries() {
    static const std::vector<std::string> entries = {
        "MAPI - not Recommended",
        "SMTP Protocol - Recommended",
        "Exchange Web Service - 2007-2019/Office365",
        "Exchange Web Dav - 2000/2003",
        "Use Token - Gmail OAUTH + SMTP",
        "Use Token - Live OAUTH + SMTP (Hotmail)",
        "Use Token - EWS OAUTH (Office365)",
        "Use Token - Gmail API + OAUTH",
        "Use Token - SMTP OAUTH (Office365)",
        "Use Token - MsGraph API + OAUTH (Office365)",
    };
    return entries;
}

int SmtpProtocolCount(int oauthEnabled, int edition) {
    int count = 10;
    if (edition != 1 && edition != 5) count = 2;
    if (oauthEnabled == 0 && count > 4) count = 4;
    return count;
}

int ClampEmailMethodAtLoad(int method, int oauthEnabled, int edition) {
    if (method < 0) method = 0;
    if (edition != 1 && edition != 5 && method > 1) method = 1;
    if (oauthEnabled == 0 && method > 3) method = 3;
    const int last = SmtpProtocolCount(oauthEnabled, edition) - 1;
    if (method > last) method = last;
    return method;
}

bool ParseSmtpPort(const std::string& text, int16_t& port) {
    static const std::regex number(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)");
    if (!std::regex_match(text, number)) return false;
    double value = std::floor(std::strtod(text.c_str(), nullptr));
    if (!std::isfinite(value) || value < 0 || value > 32767) return false;
    port = static_cast<int16_t>(value);
    return true;
}

std::string ReplaceCommasInSetting(const std::string& text, const std::string& shownAs) {
    if (text.find(',') == std::string::npos) return text;
    box(" the text " + (shownAs.empty() ? text : "of the " + shownAs) +
        " must not contain a comma, so have replaced commas with *");
    std::string out = text;
    for (char& c : out)
        if (c == ',') c = '*';
    return out;
}

std::string TestSendFilePath(const std::string& name) {
    const std::string dir = ReportTxtDirectoryPath();
    return FindFileNoCase(dir, name).string();
}

// --- the wrapping button ---------------------------------------------------------

namespace {

constexpr int kWrapFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

}  // namespace

QSize WrappingButton::sizeHint() const { return QPushButton::sizeHint(); }

bool WrappingButton::CaptionFits() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    QRect need = fontMetrics().boundingRect(r, kWrapFlags, text());
    return need.width() <= r.width() && need.height() <= r.height();
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    style()->drawItemText(&p, r, kWrapFlags, palette(), isEnabled(), caption, QPalette::ButtonText);
}

QRect WrappingRadioButton::captionRect() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect indicator = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, this);
    const int gap = style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &opt, this);
    return QRect(indicator.right() + 1 + gap, 0, width() - indicator.right() - 1 - gap, height());
}

bool WrappingRadioButton::CaptionFits() const {
    const QRect r = captionRect();
    const QRect need =
        fontMetrics().boundingRect(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text());
    return need.width() <= r.width() && need.height() <= r.height();
}

void WrappingRadioButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QStyleOptionButton indicator = opt;
    indicator.rect = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, this);
    indicator.rect.moveTop((height() - indicator.rect.height()) / 2);
    p.drawPrimitive(QStyle::PE_IndicatorRadioButton, indicator);
    const QRect r = captionRect();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    style()->drawItemText(&p, r, flags, palette(), isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(r, flags, text()).adjusted(-1, 0, 1, 0);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// --- the window ----------------------------------------------------------------------

namespace {

QLabel* label(QWidget* parent, const char* text, QRect r) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(r);
    return l;
}

QLineEdit* edit(QWidget* parent, QRect r, const char* tip = nullptr) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(r);
    e->setMaxLength(32767);
    if (tip) e->setToolTip(QString::fromUtf8(tip));
    return e;
}

QCheckBox* check(QWidget* parent, const char* text, QRect r, const char* tip = nullptr) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setGeometry(r);
    if (tip) c->setToolTip(QString::fromUtf8(tip));
    return c;
}

void secret(QLineEdit* e) {
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

// Rows inside the frames, in pixels: a label column and the boxes beside it.
constexpr int kRow = 24, kFirstRow = 20, kLabelX = 8, kLabelW = 92, kBoxX = 104, kBoxW = 288, kBoxH = 20;

QRect rowLabel(int row) { return {kLabelX, kFirstRow + row * kRow + 2, kLabelW, 16}; }
QRect rowBox(int row, int width = kBoxW) { return {kBoxX, kFirstRow + row * kRow, width, kBoxH}; }

}  // namespace

SmtpForm::SmtpForm() {
    setWindowTitle(QStringLiteral("Setup Email Window"));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(px(7185), px(9615));

    ckStartMinimized = check(this, "Allow startup in minimized window", tw(120, 240, 4215, 255));
    // The first option's caption takes two lines; the second option sits
    // below it, clear of the first one's second line.
    OptionMethod[0] = new WrappingRadioButton(
        QStringLiteral("MAPI (Send email via Outlook Express or othe MAPI compliant program)"), this);
    OptionMethod[0]->setGeometry(tw(120, 720, 5415, 480));
    OptionMethod[1] = new WrappingRadioButton(QStringLiteral("SMTP (Send email via an SMTP email server)"), this);
    OptionMethod[1]->setGeometry(tw(120, 1200, 5415, 360));

    fraOptions = new QGroupBox(QStringLiteral("SMTP options"), this);
    fraOptions->setGeometry(tw(120, 1560, 6015, 3615));
    lblProtocol = label(fraOptions, "Protocol", rowLabel(0));
    cboProtocol = new QComboBox(fraOptions);
    cboProtocol->setGeometry(rowBox(0).adjusted(0, -1, 0, 1));
    cboProtocol->setEditable(true);
    cboProtocol->setInsertPolicy(QComboBox::NoInsert);
    cboProtocol->setCompleter(nullptr);
    cboProtocol->setToolTip(QStringLiteral("SMTP Protocol"));
    cboProtocol->setEditText(QStringLiteral("SMTP Protocol - Recommended"));
    lblServer = label(fraOptions, "SMTP Server", rowLabel(1));
    txtServer = edit(fraOptions, rowBox(1), "SMTP Server name");
    lblFromName = label(fraOptions, "Sender Name", rowLabel(2));
    txtFromName = edit(fraOptions, rowBox(2), "From sender name");
    lblFromEmail = label(fraOptions, "Sender Email", rowLabel(3));
    txtFromEmail = edit(fraOptions, rowBox(3), "From sender email address");
    lblPort = label(fraOptions, "Port: (0=default)", rowLabel(4));
    txtPort = edit(fraOptions, rowBox(4, 56), "SMTP port - usually 25, 465, 587");
    txtPort->setText(QStringLiteral("0"));
    lblPortHint = label(fraOptions, "(usually 587, 465, or 25)", {kBoxX + 64, kFirstRow + 4 * kRow + 2, 180, 16});
    const int checks = kFirstRow + 5 * kRow;
    ckLogin = check(fraOptions, "Requires authentication", {kLabelX, checks, 170, kBoxH},
                    "Server requires Use Login Authorization When Connecting to a Host");
    ckRequiresSSL = check(fraOptions, "Requires SSL/TLS", {kBoxX + 112, checks, 150, kBoxH},
                          "Requires SSL-TLS when conncetion");
    lblUserName = label(fraOptions, "Username:", rowLabel(6));
    txtUserName = edit(fraOptions, rowBox(6), "User login name");
    lblPassword = label(fraOptions, "Password:", rowLabel(7));
    txtPassword = edit(fraOptions, rowBox(7), "User login password");
    secret(txtPassword);
    const int options = kFirstRow + 8 * kRow;
    ckHighPriority = check(fraOptions, "High priority", {kLabelX, options, 100, kBoxH}, "Set the high prioriy flag");
    ckReceipt = check(fraOptions, "Request return receipt", {kLabelX + 108, options, 150, kBoxH},
                      "Request a Return Receipt");
    ckHtml = check(fraOptions, "Msg body as HTML", {kLabelX + 264, options, 124, kBoxH},
                   "Send the message body as HTML");

    fraOptionsOauth = new QGroupBox(QStringLiteral("Oauth options"), this);
    fraOptionsOauth->setGeometry(tw(120, 5280, 6015, 3495));
    lblAuthUrl = label(fraOptionsOauth, "Authorize Url", rowLabel(0));
    txtAuthUrl = edit(fraOptionsOauth, rowBox(0));
    lblTokenUrl = label(fraOptionsOauth, "TokenUrl", rowLabel(1));
    txtTokenUrl = edit(fraOptionsOauth, rowBox(1));
    lblRedirectUrl = label(fraOptionsOauth, "RedirectUrl", rowLabel(2));
    txtRedirectUrl = edit(fraOptionsOauth, rowBox(2));
    lblClientId = label(fraOptionsOauth, "Client ID", rowLabel(3));
    txtClientId = edit(fraOptionsOauth, rowBox(3));
    lblClientSecret = label(fraOptionsOauth, "Client secret", rowLabel(4));
    txtClientSecret = edit(fraOptionsOauth, rowBox(4));
    secret(txtClientSecret);
    lblScope = label(fraOptionsOauth, "Scope", rowLabel(5));
    txtScope = edit(fraOptionsOauth, rowBox(5));
    lblPrompt = label(fraOptionsOauth, "Prompt", rowLabel(6));
    txtPrompt = edit(fraOptionsOauth, rowBox(6));
    const int oauthChecks = kFirstRow + 7 * kRow;
    ckUseClientSecretInRequest = check(fraOptionsOauth, "UseClientSecret", {kLabelX, oauthChecks, 180, kBoxH});
    ckParseAuthorizationCodeInHtml =
        check(fraOptionsOauth, "ParseAuthCodeInHtml", {kBoxX + 100, oauthChecks, 180, kBoxH});
    ckUseDefaultBrowser = check(fraOptionsOauth, "Use default browser", {kLabelX, oauthChecks + 22, 180, kBoxH});
    ckUseHttpListener = check(fraOptionsOauth, "Use Http Listener", {kBoxX + 100, oauthChecks + 22, 180, kBoxH});

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(tw(5760, 120, 1335, 375));
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setGeometry(tw(5760, 600, 1335, 375));
    cmdShowSmtpLog = new WrappingButton(QStringLiteral("Show SmtpLog"), this);
    cmdShowSmtpLog->setGeometry(tw(5760, 1080, 1335, 435));
    cmdHelp = new WrappingButton(QStringLiteral("Help?"), this);
    cmdHelp->setGeometry(tw(6240, 1680, 855, 375));
    cmdHelp->hide();
    cmdClearToken = new WrappingButton(QStringLiteral("Clear token"), this);
    cmdClearToken->setGeometry(tw(6240, 7200, 855, 495));
    cmdTestSendEmail = new WrappingButton(QStringLiteral("Test sending"), this);
    cmdTestSendEmail->setGeometry(tw(6240, 7800, 855, 615));
    cmdStopTestSendEmail = new WrappingButton(QStringLiteral("Stop test"), this);
    cmdStopTestSendEmail->setGeometry(tw(6240, 8520, 855, 615));
    cmdStopTestSendEmail->setEnabled(false);
    lblToEmailAdr = label(this, "To Email for test", tw(120, 8880, 1320, 195));
    txtTestEmailTo = edit(this, tw(1440, 8880, 4560, 285));
    lblStatusOfTest = label(this, "Status of test", tw(120, 9240, 1320, 195));
    lblStatusOfEmailTest = label(this, "Status of test", tw(1440, 9240, 5535, 255));
    // A server's reply is shown as it came, never as markup.
    lblStatusOfEmailTest->setTextFormat(Qt::PlainText);

    // No button is the default one: Enter in a box presses nothing.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    for (int i = 0; i < 2; ++i)
        connect(OptionMethod[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) OptionMethod_Click(i);
        });
    connect(cboProtocol, &QComboBox::currentIndexChanged, this, [this] { cboProtocol_Click(); });
    connect(cboProtocol->lineEdit(), &QLineEdit::textEdited, this, [this] { cboProtocol_Change(); });
    connect(ckLogin, &QCheckBox::clicked, this, [this] { ckLogin_Click(); });
    connect(ckReceipt, &QCheckBox::clicked, this, [this] { ckReceipt_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdTestSendEmail, &QPushButton::clicked, this, [this] { cmdTestSendEmail_Click(); });
    connect(cmdStopTestSendEmail, &QPushButton::clicked, this, [this] { cmdStopTestSendEmail_Click(); });
    connect(cmdShowSmtpLog, &QPushButton::clicked, this, [this] { cmdShowSmtpLog_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(cmdClearToken, &QPushButton::clicked, this, [this] { cmdClearToken_Click(); });
}

MailTransports& SmtpForm::mail() const { return SchedulerMail(); }

int SmtpForm::TopTwips(const QWidget* w) { return w->y() * SmtpFormTwipsPerPixel; }

int SmtpForm::ListIndex() const {
    return cboProtocol->findText(cboProtocol->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

void SmtpForm::SetListIndex(int index) {
    if (index >= cboProtocol->count()) index = cboProtocol->count() - 1;
    if (cboProtocol->currentIndex() == index) {
        // The box shows typed text over the same entry: the entry comes back.
        if (index >= 0) cboProtocol->setEditText(cboProtocol->itemText(index));
        cboProtocol_Click();
        return;
    }
    cboProtocol->setCurrentIndex(index);  // runs cboProtocol_Click
}

void SmtpForm::Form_Load() {
    SharedState& g = G();
    QPointer<QLabel> status(lblStatusOfEmailTest);
    mail().lblStatusOfEmailTest = [status](const std::string& text) {
        if (!status) return;
        status->setText(toQ(text));
        status->setToolTip(toQ(text));
    };
    g.ShowEmailStatusFlag = 0;
    m_bFormLoading = true;
    if (g.EmailMethod < 0) g.EmailMethod = 0;
    txtServer->setText(toQ(g.SmtpServer));
    txtFromName->setText(toQ(g.SmtpSenderName));
    txtFromEmail->setText(toQ(g.SmtpSenderAddress));
    txtTestEmailTo->setText(toQ(g.SmtpSenderAddress));
    txtPort->setText(QString::number(g.SmtpPort));
    txtUserName->setText(toQ(g.MailLoginName));
    txtPassword->setText(toQ(g.MailPassword));
    ckLogin->setChecked(g.SmtpLoginRequired & 1);
    ckReceipt->setChecked(g.SendReceipt & 1);
    ckHighPriority->setChecked(g.EmailPriority & 1);
    ckHtml->setChecked(g.SmtpHtml & 1);
    ckRequiresSSL->setChecked(g.SmtpSsl & 1);
    ckStartMinimized->setChecked(g.AllowMinimizedStartup & 1);
    ckUseDefaultBrowser->setChecked(g.UseDefaultBrowser & 1);
    ckUseHttpListener->setChecked(g.UseHttpListener & 1);
    txtAuthUrl->setText(toQ(g.OauthAuthorizationUrl));
    txtTokenUrl->setText(toQ(g.OauthTokenUrl));
    txtRedirectUrl->setText(toQ(g.OauthRedirectUrl));
    txtClientId->setText(toQ(g.OauthClientId));
    txtClientSecret->setText(toQ(g.OauthClientSecret));
    txtScope->setText(toQ(g.OauthScope));
    txtPrompt->setText(toQ(g.OauthPrompt));
    ckUseClientSecretInRequest->setChecked(g.OauthUseClientSecretInRequest & 1);
    ckParseAuthorizationCodeInHtml->setChecked(g.OauthParseCodeInHtml & 1);
    {
        QSignalBlocker quiet(cboProtocol);
        cboProtocol->clear();
        const int count = SmtpProtocolCount(g.OauthEnabled, EditionCode);
        for (int i = 0; i < count; ++i) cboProtocol->addItem(toQ(SmtpProtocolEntries()[i]));
        cboProtocol->setCurrentIndex(-1);
    }
    if (EditionCode != 1 && EditionCode != 5) {
        cboProtocol->setEnabled(false);
        g.SmtpSsl = 0;
        ckRequiresSSL->setChecked(false);
        ckRequiresSSL->setEnabled(false);
    }
    g.EmailMethod = ClampEmailMethodAtLoad(g.EmailMethod, g.OauthEnabled, EditionCode);
    SetListIndex(g.EmailMethod);
    ckRequiresSSL->setChecked(g.SmtpSsl & 1);
    host::DoEvents(0);
    const int option = g.UseSmtp & 1;
    OptionMethod[option]->setChecked(true);  // runs the option handling
    OptionMethod_Click(option);
    m_bFormLoading = false;
    storedEmailMethod_ = g.EmailMethod;
}

void SmtpForm::Form_Unload() {
    SharedState& g = G();
    if (g.ShowEmailStatusFlag) mail().SmtpTerminate();
    g.ShowEmailStatusFlag = 0;
    // Exit and the close box store nothing: a protocol picked in the list
    // and not saved does not stay.
    g.EmailMethod = storedEmailMethod_;
    setWaitCursor(false);
    mail().lblStatusOfEmailTest = nullptr;
}

void SmtpForm::selectOption(int index) {
    if (OptionMethod[index]->isChecked())
        OptionMethod_Click(index);
    else
        OptionMethod[index]->setChecked(true);  // runs the option handling
}

void SmtpForm::OptionMethod_Click(int) {
    SharedState& g = G();
    if (OptionMethod[0]->isChecked()) {
        g.EmailMethod = 0;
        if (ListIndex() != 0) SetListIndex(0);
        EnableSmtpControls(false);
    } else if (OptionMethod[1]->isChecked()) {
        if (g.EmailMethod == 0) g.EmailMethod = 1;
        if (ListIndex() != g.EmailMethod) SetListIndex(g.EmailMethod);
        EnableSmtpControls(true);
    }
}

void SmtpForm::cboProtocol_Click() {
    ApplyProtocolChoice();
    EnableSmtpControls(OptionMethod[1]->isChecked());
}

void SmtpForm::cboProtocol_Change() { ApplyProtocolChoice(); }

void SmtpForm::ApplyProtocolChoice() {
    if (m_bFormLoading) return;
    SharedState& g = G();
    g.EmailMethod = ListIndex();
    if (g.EmailMethod == 0) {
        selectOption(0);
        return;
    }
    if (EditionCode == 1 && g.EmailMethod > 0) ckRequiresSSL->setChecked(true);
    const bool tokenEntry = cboProtocol->isEnabled() && g.EmailMethod >= 4 && g.EmailMethod <= 9;
    ckUseHttpListener->setEnabled(tokenEntry);
    ckUseDefaultBrowser->setEnabled(tokenEntry);
    if (g.EmailMethod >= 4) {
        fraOptionsOauth->show();
        cmdClearToken->show();
        MailTransports& m = mail();
        if (m.InitProvider() && m.Oauth) {
            const OAuthProviderValues v = m.Oauth->ProviderValues();
            txtServer->setText(toQ(m.m_EASuggestedServer));
            txtAuthUrl->setText(toQ(v.authUri));
            txtTokenUrl->setText(toQ(v.tokenUri));
            txtRedirectUrl->setText(toQ(v.RedirectUri));
            txtClientId->setText(toQ(v.clientId));
            txtClientSecret->setText(toQ(v.clientSecret));
            txtScope->setText(toQ(v.scope));
            txtPrompt->setText(toQ(v.prompt));
            ckUseClientSecretInRequest->setChecked(v.useClientSecretInRequest);
            ckParseAuthorizationCodeInHtml->setChecked(v.ParseAuthorizationCodeInHtml);
        }
        ckUseDefaultBrowser->setChecked(true);
        ckUseHttpListener->setChecked(true);
        host::DoEvents(0);
    } else {
        fraOptionsOauth->hide();
        cmdClearToken->hide();
    }
}

void SmtpForm::EnableSmtpControls(bool bEnable) {
    fraOptions->setVisible(bEnable);
    int base;
    if (G().EmailMethod >= 4 && bEnable) {
        fraOptionsOauth->show();
        cmdClearToken->show();
        cmdHelp->show();
        base = 5280 + 3495;
    } else {
        fraOptionsOauth->hide();
        cmdClearToken->hide();
        cmdHelp->hide();
        base = 1560 + 3615;
    }
    auto top = [](QWidget* w, int twips) { w->move(w->x(), px(twips)); };
    top(lblToEmailAdr, base + kSpacing);
    top(txtTestEmailTo, base + kSpacing);
    top(lblStatusOfTest, base + 4 * kSpacing);
    top(lblStatusOfEmailTest, base + 4 * kSpacing);
    top(cmdStopTestSendEmail, base - 2 * kSpacing);
    top(cmdTestSendEmail, base - 8 * kSpacing);
    top(cmdClearToken, base - 13 * kSpacing);
    host::DoEvents(0);
}

void SmtpForm::SaveSettings() {
    SharedState& g = G();
    g.ShowEmailStatusFlag = 0;
    if (Trim(fromQ(txtFromName->text())).empty()) return box("Please fill the Sender Name box!");
    if (Trim(fromQ(txtFromEmail->text())).empty()) return box("Please fill the Sender Email box!");
    if (ticked(ckLogin) && Trim(fromQ(txtUserName->text())).empty()) return box("Please add user for authentication!");
    if (ticked(ckLogin) && Trim(fromQ(txtPassword->text())).empty())
        return box("Please add password for authentication!");
    g.UseSmtp = OptionMethod[1]->isChecked() ? -1 : 0;
    g.SmtpUuencode = 0;
    g.SmtpServer = ReplaceCommasInSetting(fromQ(txtServer->text()));
    g.SmtpSenderName = ReplaceCommasInSetting(fromQ(txtFromName->text()));
    g.SmtpSenderAddress = ReplaceCommasInSetting(fromQ(txtFromEmail->text()));
    g.MailLoginName = ReplaceCommasInSetting(fromQ(txtUserName->text()));
    g.MailPassword = ReplaceCommasInSetting(fromQ(txtPassword->text()), "password");
    g.PopServer.clear();
    g.SmtpHtml = flag(ckHtml);
    g.SendReceipt = flag(ckReceipt);
    g.SmtpLoginRequired = flag(ckLogin);
    g.PopLoginRequired = 0;
    g.EmailPriority = one(ckHighPriority);
    g.AllowMinimizedStartup = one(ckStartMinimized);
    g.UseDefaultBrowser = flag(ckUseDefaultBrowser);
    g.UseHttpListener = flag(ckUseHttpListener);
    g.OauthAuthorizationUrl = ReplaceCommasInSetting(fromQ(txtAuthUrl->text()));
    g.OauthTokenUrl = ReplaceCommasInSetting(fromQ(txtTokenUrl->text()));
    g.OauthRedirectUrl = ReplaceCommasInSetting(fromQ(txtRedirectUrl->text()));
    g.OauthClientId = ReplaceCommasInSetting(fromQ(txtClientId->text()));
    g.OauthClientSecret = ReplaceCommasInSetting(fromQ(txtClientSecret->text()), "client secret");
    g.OauthScope = ReplaceCommasInSetting(fromQ(txtScope->text()));
    g.OauthPrompt = ReplaceCommasInSetting(fromQ(txtPrompt->text()));
    g.OauthUseClientSecretInRequest = one(ckUseClientSecretInRequest);
    g.OauthParseCodeInHtml = one(ckParseAuthorizationCodeInHtml);
    int16_t port = 0;
    if (ParseSmtpPort(fromQ(txtPort->text()), port))
        g.SmtpPort = port;
    else
        box("The SmtpPort number must be numeric");
    g.SmtpSsl = one(ckRequiresSSL);
    // A login without SSL/TLS sends the password as it is.
    if (g.UseSmtp && g.SmtpLoginRequired && g.SmtpSsl == 0)
        box("The password will be sent unencrypted because SSL/TLS is off.");
    if (OptionMethod[0]->isChecked() && ListIndex() != 0) SetListIndex(0);
    g.EmailMethod = ListIndex();
    if (ListIndex() == 0) g.UseSmtp = 0;
    storedEmailMethod_ = g.EmailMethod;
    // With no employees yet there is nothing to write (and no message
    // about names belongs in the e-mail settings).
    if (g.EmployeeCount > 0 && WriteNamesFile() == NamesWriteResult::Written) ReadNamesFile();
}

void SmtpForm::setWaitCursor(bool on) {
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void SmtpForm::endTest() {
    setWaitCursor(false);
    G().ShowEmailStatusFlag = 0;
    cmdTestSendEmail->setEnabled(true);
    cmdStopTestSendEmail->setEnabled(false);
}

void SmtpForm::cmdTestSendEmail_Click() {
    QPointer<SmtpForm> self(this);
    SharedState& g = G();
    SaveSettings();
    cmdTestSendEmail->setEnabled(false);
    cmdStopTestSendEmail->setEnabled(true);
    g.ShowEmailStatusFlag = -1;
    setWaitCursor(true);
    lblStatusOfEmailTest->clear();
    lblStatusOfEmailTest->setToolTip(QString());
    try {
        const std::string test1 = TestSendFilePath("Test1.txt");
        const std::string test2 = TestSendFilePath("Test2.txt");
        std::string error;
        if (!RewriteFileAtomic(test1, "This is Test1.txt\r\n", &error) ||
            !RewriteFileAtomic(test2, "This is Test2.txt\r\n", &error))
            throw std::runtime_error(error);
        g.EmailAttachments = 7;
        const std::string to = fromQ(txtTestEmailTo->text());
        mail().SendEmailTo(to, test1, test2);
        if (g.UseSmtp) mail().WaitForEmailThreadsToFinish();
    } catch (const std::exception& e) {
        if (self) endTest();
        box(std::string("Error in smtp test trying to generate test files to attach - ") + e.what());
        return;
    }
    if (self) endTest();
}

void SmtpForm::cmdStopTestSendEmail_Click() {
    mail().ReleaseMailClients();
    cmdTestSendEmail->setEnabled(true);
    cmdStopTestSendEmail->setEnabled(false);
    setWaitCursor(false);
}

namespace {

void openTextFile(const std::string& name) {
    const std::string path = FindFileNoCase(G().AppDirectory, name).string();
    if (!OpenTextFileOutside(G().TextViewerPath, path)) box("Error - Could not open " + path);
}

}  // namespace

void SmtpForm::cmdShowSmtpLog_Click() { openTextFile("SmtpLog.txt"); }

void SmtpForm::cmdHelp_Click() { openTextFile("HelpSmtp.txt"); }

void SmtpForm::cmdClearToken_Click() {
    SharedState& g = G();
    g.ShowEmailStatusFlag = -1;
    mail().ClearToken();
    g.ShowEmailStatusFlag = 0;
}

void SmtpForm::cmdOK_Click() {
    SaveSettings();
    qtwin::Unload<SmtpForm>();
}

void SmtpForm::cmdExit_Click() { qtwin::Unload<SmtpForm>(); }

void EmailMethodsCommand() {
    qtwin::ShowModal(qtwin::Instance<SmtpForm>());
    if (qtwin::IsLoaded<SmtpForm>()) qtwin::Unload<SmtpForm>();
    WriteSettingsFile();
}

}  // namespace velmora
