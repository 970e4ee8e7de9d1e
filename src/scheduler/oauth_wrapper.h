// OauthWrapper: the OAuth 2.0 authorization-code client of the six token
// mail methods. It holds the provider's endpoints, client credentials and
// options, builds the sign-in address (with a random state and a PKCE
// challenge), exchanges the code the sign-in window captured for the access
// token, the refresh token and the user's address, refreshes an expired
// access token, and keeps the tokens in one cache file per provider in the
// program folder. Every method reports through its result and GetLastError;
// none shows a message. Tokens, secrets and codes never reach a message or a
// log through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora {

// Where the providers' sign-in and token endpoints live (scheme and host,
// optionally a port): the published ones, or a test's own servers.
struct OAuthProviderHosts {
    std::string googleAccounts = "https://accounts.google.com";
    std::string googleApis = "https://www.googleapis.com";
    std::string microsoftLogin = "https://login.microsoftonline.com";
    // The servers the token methods suggest for sending through the web
    // interfaces: the upload address of the Gmail API lives on googleApis.
    std::string microsoftGraph = "graph.microsoft.com";
};

// The cache file of a provider type (0 to 5); "" for any other.
std::string TokenCacheFileName(int providerType);

// Percent-encoding of one query or form value (RFC 3986: letters, digits and
// "-._~" stay, everything else is %XX) and its reverse ("+" is a blank, as
// in a form-encoded query).
std::string PercentEncode(const std::string& value);
std::string PercentDecode(const std::string& value);

class OauthWrapper {
public:
    // `caFile`: certificates to trust for the token requests in place of
    // SSL_CERT_FILE and the system's store (empty: those).
    // `requestTimeoutSeconds`: the limit of one token request as a whole.
    explicit OauthWrapper(OAuthProviderHosts hosts = {}, std::string caFile = {}, long requestTimeoutSeconds = 60);

    std::string AccessToken;
    std::string RefreshToken;
    std::string UserEmail;
    std::string AuthorizationCode;
    bool ParseAuthorizationCodeInHtml = false;
    int16_t ProviderType = 0;  // 0 Google SMTP, 1 Live SMTP, 2 Office 365 EWS, 3 Gmail API, 4 Office 365 SMTP, 5 Graph
    std::string RedirectUri;
    bool UseHttpListener = false;
    bool UseDefaultBrowser = false;
    std::string clientId;
    std::string clientSecret;  // plain
    std::string authUri;
    std::string tokenUri;
    std::string scope;  // words joined by "%20"
    std::string prompt;
    bool useClientSecretInRequest = false;

    void LoadTokenCache();
    void InitGoogleSmtpProvider();
    void InitGoogleGmailApiProvider();
    void InitMsOffice365Provider();
    void InitMsGraphApiProvider();
    void InitMsOffice365SmtpProvider();
    void InitMsLiveProvider();
    // The sign-in address; each call draws a new state and PKCE verifier.
    std::string GetFullAuthUri();
    void ResetLocalRedirectUri();
    bool RequestAccessTokenAndUserEmail();
    bool AccessTokenIsExpired() const;
    bool RefreshAccessToken();
    void ClearError() { LastError.clear(); }
    void Clear();
    void ClearTokenAndFile();
    std::string GetLastError() const { return LastError; }

    // The state of the last sign-in address; a redirect must bring it back.
    const std::string& State() const { return state_; }
    // The cache file of the current provider type ("" for an unknown one).
    std::string CachePath() const { return TokenCachePath; }

    // Microsoft's redirect for native programs, on the login host.
    std::string NativeClientRedirectUri() const;
    const OAuthProviderHosts& Hosts() const { return hosts_; }

private:
    void SetTokenCachePath();
    void ClearTokens();
    void preset(int16_t type, const std::string& auth, const std::string& token, const std::string& redirect,
                const std::string& scopes, bool secretInRequest, bool codeInHtml);
    bool microsoftAccount() const;

    std::string LastError;
    int ExpiresIn = 600;
    std::chrono::system_clock::time_point IssueTime{};
    std::string TokenCachePath;

    OAuthProviderHosts hosts_;
    std::string caFile_;
    long requestTimeoutSeconds_;
    std::string state_, codeVerifier_;
};

}  // namespace velmora
