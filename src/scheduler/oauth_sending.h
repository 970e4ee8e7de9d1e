// Mail sent with an OAuth 2.0 access token instead of a password (the six
// token methods, EmailMethod 4 to 9): DoOath makes sure a valid token is at
// hand (from the cache, refreshed, or by a new sign-in in the browser), the
// sender hands the message to the TLS mail client with that token (SMTP with
// XOAUTH2 for the Gmail, Live and Office 365 SMTP methods; the Gmail API and
// Microsoft Graph for their methods), and the provider presets fill the
// e-mail settings dialog.
#pragma once

#include <string>

#include "scheduler/mail_transports.h"
#include "scheduler/oauth_wrapper.h"

namespace velmora {

struct OAuthSendingOptions {
    OAuthProviderHosts hosts;     // the providers' endpoints (tests: their own servers)
    std::string caFile;           // certificates for the token requests; empty: SSL_CERT_FILE or the system's
    long tokenRequestSeconds = 60;  // limit of one token request
    // The SMTP port of a token send; 0: 465 with TLS from the first byte for
    // Gmail (EmailMethod 4), 587 with STARTTLS for Live and Office 365 (5, 8).
    int smtpPort = 0;
    // A sign-in that the scheduler starts (not the dialog's Test sending)
    // ends after this long without a code.
    int unattendedSignInSeconds = 300;
};

class OAuthTokenSender : public OAuthProviderSetup {
public:
    explicit OAuthTokenSender(MailTransports& mail, OAuthSendingOptions options = {});

    // The one OAuth client of the run.
    OauthWrapper Oauth;

    // True when Oauth holds a usable access token and the user's address.
    bool DoOath();
    // As MailTransports::SendEmailWithSslViaSmtpTo, with the token.
    void SendEmailWithSslViaOAuthTokenAndSmtpTo(const MailAddresses& addresses, const std::string& subject,
                                                const std::string& body, const std::string& attachment1,
                                                const std::string& attachment2);

    std::string InitProvider() override;
    OAuthProviderValues ProviderValues() const override;
    void ClearToken() override;

    // The server suggested for a token method (4 to 9); "" for the others.
    std::string SuggestedServer(int emailMethod) const;

private:
    void status(const std::string& text);

    MailTransports& mail_;
    OAuthSendingOptions options_;
};

// Puts a token sender in place in `mail` (owned by it, reached through
// mail.Oauth and mail.SendEmailWithSslViaOAuthTokenAndSmtpTo) and returns it.
OAuthTokenSender& InstallOAuthSending(MailTransports& mail, OAuthSendingOptions options = {});

}  // namespace velmora
