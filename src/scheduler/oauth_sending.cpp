/*
 * Takes a message from the mail transports and sends it with an OAuth access token as the login.
 * InstallOAuthSending hooks the sender into MailTransports; a send then runs DoOath, which copies
 * the shared settings into the Oauth client and tries the cached token, a refresh and a web
 * sign-in, in that order. With a token in hand, the send method fills in the TLS mail component
 * and starts it asynchronously. Results go back through the flags and status text of
 * MailTransports, so the order in which these are reset and read matters. The settings side uses
 * the same Oauth object through InitProvider, ProviderValues and ClearToken.
 */
#include "scheduler/oauth_sending.h"

#include <exception>
#include <utility>

#include "core/credentials.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/qt/window.h"
#include "scheduler/scheduler_box.h"
#include "scheduler/smtp_oauth_form.h"

namespace velmora {

// Members are built in declaration order: Oauth copies its strings out of options before options_
// takes the rest by move. Declaring options_ ahead of Oauth would hand the client moved-from
// values.
OAuthTokenSender::OAuthTokenSender(MailTransports& mail, OAuthSendingOptions options)
    : Oauth(options.hosts, options.caFile, options.tokenRequestSeconds), mail_(mail), options_(std::move(options)) {}

OAuthTokenSender& InstallOAuthSending(MailTransports& mail, OAuthSendingOptions options) {
    auto sender = std::make_unique<OAuthTokenSender>(mail, std::move(options));
    OAuthTokenSender& s = *sender;
    // Moving the unique_ptr leaves the object where it is, so s stays valid for mail.Oauth and for
    // the callback, which captures it by reference. Both depend on OauthOwner keeping the sender
    // alive.
    mail.OauthOwner = std::move(sender);
    mail.Oauth = &s;
    mail.SendEmailWithSslViaOAuthTokenAndSmtpTo = [&s](const MailAddresses& addresses, const std::string& subject,
                                                       const std::string& body, const std::string& attachment1,
                                                       const std::string& attachment2) {
        s.SendEmailWithSslViaOAuthTokenAndSmtpTo(addresses, subject, body, attachment1, attachment2);
    };
    return s;
}

// The text is stored before it is shown; the send method later copies m_EASendMailStatus into
// failure_, so status has to be called first there.
void OAuthTokenSender::status(const std::string& text) {
    mail_.m_EASendMailStatus = text;
    mail_.ShowEmailStatus(mail_.m_EASendMailStatus);
}

std::string OAuthTokenSender::SuggestedServer(int emailMethod) const {
    switch (emailMethod) {
    case 4: return "smtp.gmail.com";
    case 5: return "smtp.office365.com";
    case 6: return "outlook.office365.com";
    case 7: return options_.hosts.googleApis + "/upload/gmail/v1/users/me/messages/send?uploadType=media";
    case 8: return "outlook.office365.com";
    case 9: return options_.hosts.microsoftGraph;
    default: return {};
    }
}

// Each preset also wipes the tokens and client credentials held in memory. A method outside 4 to 9
// leaves Oauth as it was and returns an empty server name.
std::string OAuthTokenSender::InitProvider() {
    const int method = G().EmailMethod;
    switch (method) {
    case 4: Oauth.InitGoogleSmtpProvider(); break;
    case 5: Oauth.InitMsLiveProvider(); break;
    case 6: Oauth.InitMsOffice365Provider(); break;
    case 7: Oauth.InitGoogleGmailApiProvider(); break;
    case 8: Oauth.InitMsOffice365SmtpProvider(); break;
    case 9: Oauth.InitMsGraphApiProvider(); break;
    default: return {};
    }
    return SuggestedServer(method);
}

OAuthProviderValues OAuthTokenSender::ProviderValues() const {
    OAuthProviderValues v;
    v.authUri = Oauth.authUri;
    v.tokenUri = Oauth.tokenUri;
    v.RedirectUri = Oauth.RedirectUri;
    v.clientId = Oauth.clientId;
    v.clientSecret = Oauth.clientSecret;
    v.scope = Oauth.scope;
    v.prompt = Oauth.prompt;
    v.useClientSecretInRequest = Oauth.useClientSecretInRequest;
    v.ParseAuthorizationCodeInHtml = Oauth.ParseAuthorizationCodeInHtml;
    return v;
}

// Loading comes first because it works out TokenCachePath for the current provider type; without
// it, ClearTokenAndFile could find no path, or that of another provider, and leave this token file
// on disk.
void OAuthTokenSender::ClearToken() {
    Oauth.LoadTokenCache();
    Oauth.ClearTokenAndFile();
}

bool OAuthTokenSender::DoOath() {
    try {
        const SharedState& g = G();
        // Provider types count from 0 and methods from 4: method 6 becomes type 2, whose cache is
        // ms.office365.ews.token.txt. This must precede LoadTokenCache, which picks the file by
        // type.
        if (g.EmailMethod >= 4 && g.EmailMethod <= 9) Oauth.ProviderType = static_cast<int16_t>(g.EmailMethod - 4);
        Oauth.UseHttpListener = g.UseHttpListener != 0;
        Oauth.UseDefaultBrowser = g.UseDefaultBrowser != 0;
        Oauth.authUri = g.OauthAuthorizationUrl;
        Oauth.tokenUri = g.OauthTokenUrl;
        Oauth.RedirectUri = g.OauthRedirectUrl;
        Oauth.clientId = g.OauthClientId;
        Oauth.clientSecret = StripPlainMarker(g.OauthClientSecret);
        Oauth.scope = g.OauthScope;
        Oauth.prompt = g.OauthPrompt;
        Oauth.useClientSecretInRequest = g.OauthUseClientSecretInRequest != 0;
        Oauth.ParseAuthorizationCodeInHtml = g.OauthParseCodeInHtml != 0;
        Oauth.LoadTokenCache();
        status("Checking if oath access token has expired ...");
        if (!Oauth.AccessToken.empty()) {
            if (!Oauth.AccessTokenIsExpired()) {
                status("Oath access token has not expired.");
                return true;
            }
            status("Refreshing expired access token from server ...");
            if (Oauth.RefreshAccessToken()) {
                status("Refreshed expired access token from server.");
                return true;
            }
            // The failed refresh has already emptied the tokens; dropping its error text as well
            // keeps it out of the messages of the sign-in that follows.
            Oauth.ClearError();
            status("Failed to refresh expired access token, will request new token again...");
        }
        status("Getting new access token via web signin...");
        if (Oauth.UseDefaultBrowser) Oauth.UseHttpListener = true;
        status("Opening web page to get new access token via web signin...");
        const bool unattended = g.ShowEmailStatusFlag == 0;
        bool timedOut = false;
        if (qtwin::IsLoaded<SmtpOauthForm>()) qtwin::Unload<SmtpOauthForm>();
        // The form reaches the client through this static pointer, so it is set before the
        // instance is made and reset on the way out, also when an exception is caught.
        SmtpOauthForm::Oauth = &Oauth;
        SmtpOauthForm& form = qtwin::Instance<SmtpOauthForm>();
        if (qtwin::IsLoaded<SmtpOauthForm>()) {
            if (Oauth.UseDefaultBrowser) form.SetHeightTwips(3000);
            if (unattended) form.LimitSignInTime(options_.unattendedSignInSeconds, [&timedOut] { timedOut = true; });
            qtwin::ShowModal(form);
        }
        if (qtwin::IsLoaded<SmtpOauthForm>()) qtwin::Unload<SmtpOauthForm>();
        SmtpOauthForm::Oauth = nullptr;
        // The form returns no result of its own. A code can only come from this sign-in, since
        // LoadTokenCache cleared any earlier one.
        if (Oauth.AuthorizationCode.empty()) {
            const std::string text = "Failed to login user and get authorization code";
            status(text);
            // Nobody came: a scheduled run must not wait for a person.
            if (timedOut)
                ShowMessage(text, 10);
            else
                SchedulerBox(text);
            return false;
        }
        status("Requesting access token from server ...");
        if (!Oauth.RequestAccessTokenAndUserEmail()) {
            const std::string text = "Error getting access token from server. " + Oauth.GetLastError();
            status(text);
            SchedulerBox(text);
            return false;
        }
        status("Received access token from server.");
        return true;
    } catch (const std::exception&) {
        SmtpOauthForm::Oauth = nullptr;
        status("Error in DoOath.");
        return false;
    }
}

void OAuthTokenSender::SendEmailWithSslViaOAuthTokenAndSmtpTo(const MailAddresses& addresses,
                                                              const std::string& subject, const std::string& body,
                                                              const std::string& attachment1,
                                                              const std::string& attachment2) {
    MailTransports& m = mail_;
    // Addresses that cannot be sent to never make anyone sign in.
    if (!addresses.NamesNobody() && !m.checkMailFields(addresses, "")) return;
    if (!DoOath()) {
        status("Failed to request/refresh access token.");
        m.failure_ = m.m_EASendMailStatus;
        // Nothing is on its way: a wait for the end of the send ends at once
        // instead of reporting a time-out of the mail server.
        m.m_bEAIdle = m.m_bEASendMailError = true;
        return;
    }
    status("Oauth is completed.");
    if (addresses.Text().empty()) {
        status("ErrorSmtpOath - There is no To text");
        m.failure_ = m.m_EASendMailStatus;
        return;
    }
    // A call that names nobody skips the address check above and gets as far as the token, then
    // stops here without a message. A subject or a body alone is enough to go on.
    if (addresses.NamesNobody() || (subject.empty() && body.empty())) return;
    try {
        const SharedState& g = G();
        if (!m.oSmtp) m.createSmtp();
        {
            // A message still on its way ends (with its events) before this one.
            MailTransports::SendScope scope(m);
            m.oSmtp->FinishPendingSend();
        }
        // Finishing the pending send runs its events, and these may release the component, hence
        // the second check.
        if (!m.oSmtp) m.createSmtp();
        m.beginSend();  // those events belonged to the previous send
        m.SchedulerStopFlag = false;
        m.terminated_ = false;
        const std::string logPath = FindFileNoCase(g.AppDirectory, "SmtpLog.txt").string();
        m.DeleteBigFile(logPath);
        // This reference is good only until events can run. After the status call below, the code
        // goes back to m.oSmtp, and the server name is kept as a copy.
        TlsMailComponent& c = *m.oSmtp;
        c.LogFileName = logPath;
        c.Charset = "utf-8";
        c.ServerAddr = g.SmtpServer;
        switch (g.EmailMethod) {
        case 6: c.Protocol = 1; break;
        case 7: c.Protocol = 3; break;
        case 9: c.Protocol = 4; break;
        default: c.Protocol = 0; break;
        }
        c.ConnectType = 1;
        // A configured port replaces the number but not the TLS mode: method 5 with smtpPort 2525
        // still uses STARTTLS. Methods 6, 7 and 9 ignore smtpPort.
        if (g.EmailMethod == 4) {
            c.ServerPort = options_.smtpPort > 0 ? options_.smtpPort : 465;
            c.TlsMode = mail::Security::Implicit;
        } else if (g.EmailMethod == 5 || g.EmailMethod == 8) {
            c.ServerPort = options_.smtpPort > 0 ? options_.smtpPort : 587;
            c.TlsMode = mail::Security::StartTls;
        } else {
            c.ServerPort = 0;
            c.TlsMode = mail::Security::Auto;
        }
        c.AuthType = 5;
        // Login and sender address both come from the account that signed in, not from the
        // settings; SmtpSenderName changes just the display name.
        c.UserName = Oauth.UserEmail;
        c.Password = Oauth.AccessToken;
        c.FromAddr = Oauth.UserEmail;
        c.FromName = g.SmtpSenderName;
        // The component is reused between sends, so the recipients of the last message have to go
        // first.
        c.ClearRecipient();
        c.AddRecipientEx(addresses, 0);
        c.Priority = g.EmailPriority;
        c.CaFile = m.CaFile;
        // A nonzero result means the file was not attached; the send is given up rather than going
        // out incomplete.
        if (!attachment1.empty() && c.AddAttachment(attachment1) != 0) {
            m.failSend("ErrorSmtpOath adding attachment1 " + c.GetLastErrDescription() + ":" + attachment1);
            return;
        }
        if (!attachment2.empty() && c.AddAttachment(attachment2) != 0) {
            m.failSend("ErrorSmtpOath adding attachment2 " + c.GetLastErrDescription() + ":" + attachment2);
            return;
        }
        c.BodyText = body;
        // Only -1 counts as true here; 1 would give plain text.
        c.BodyFormat = g.SmtpHtml == -1 ? 1 : 0;
        c.Subject = subject;
        c.Asynchronous = 1;
        const std::string server = c.ServerAddr;
        status("Connecting to " + server + " ...");
        // Reset as late as possible, so that whatever is set after SendMail belongs to this
        // message.
        m.m_bEAIdle = m.m_bEASendMailError = m.m_bEASendMailFinished = false;
        m.m_LastSendError.clear();
        m.errorShown_ = false;
        if (!m.oSmtp) return;  // released while the status was shown
        m.handedOver_ = true;
        {
            MailTransports::SendScope scope(m);
            m.oSmtp->SendMail();
            host::DoEvents(0);
        }
        status("Connecting to " + server + " to send email...");
        // SendMail does not wait for delivery. If the message is still under way after DoEvents,
        // no error text and neither flag is set, and nothing is shown here.
        if (!m.m_LastSendError.empty()) {
            m.errorShown_ = true;
            ShowMessage(m.m_LastSendError, 2);
        } else if (!m.m_EASendMailStatus.empty() && (m.m_bEASendMailError || m.m_bEASendMailFinished)) {
            ShowMessage(m.m_EASendMailStatus, 10);
            m.ShowEmailStatus(m.m_EASendMailStatus);
        }
        BackToProgramFolder();
    } catch (const std::exception& e) {
        // Marked idle so that a wait for the end of the send does not go on after an exception.
        m.m_bEAIdle = true;
        m.failSend(std::string("ErrorSmtpOath1 sending message to email address ") + e.what());
    }
}

}  // namespace velmora
