/*
 * Runs the client side of the OAuth authorization code flow with PKCE and keeps the tokens in one
 * cache file per provider type. An Init method presets endpoints and scopes, GetFullAuthUri builds
 * the sign-in address with a fresh verifier, and RequestAccessTokenAndUserEmail trades the
 * resulting AuthorizationCode for tokens. On later runs LoadTokenCache brings them back,
 * AccessTokenIsExpired judges their age and RefreshAccessToken renews them. LoadTokenCache has to
 * run before a request or refresh whose result should be saved, because it sets TokenCachePath. A
 * failed request or refresh leaves LastError set and the tokens in memory empty.
 */
#include "scheduler/oauth_wrapper.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cctype>
#include <filesystem>
#include <utility>

#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/mail/http_exchange.h"
#include "platform/mail/oauth_response.h"

namespace velmora {

namespace {

constexpr const char* kOutOfBand = "urn:ietf:wg:oauth:2.0:oob";

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would never end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
    return s;
}

// A scope is kept with its words joined by "%20"; on the wire each word is
// encoded once.
std::string encodedScope(const std::string& scope) { return PercentEncode(replaceAll(scope, "%20", " ")); }

// The buffer is filled as 32-bit words, so bytes must be a multiple of 4. 32 bytes give 43
// characters from A-Z, a-z, 0-9, '-' and '_', which can go into a URL without percent-encoding.
std::string randomUrlSafe(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + bytes));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Hashes the verifier's text, not the random bytes behind it, because the server repeats the same
// calculation on the text it receives.
std::string s256(const std::string& verifier) {
    QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256);
    return hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

}  // namespace

// The numbers are EmailMethod minus 4. Separate files let a user switch methods without losing the
// other token; an empty name turns caching off.
std::string TokenCacheFileName(int providerType) {
    switch (providerType) {
    case 0: return "google.smtp.token.txt";
    case 1: return "ms.live.smtp.token.txt";
    case 2: return "ms.office365.ews.token.txt";
    case 3: return "google.gmailapi.token.txt";
    case 4: return "ms.office365.smtp.token.txt";
    case 5: return "ms.graphapi.token.txt";
    default: return {};
    }
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". The unsigned type keeps isalnum and the
// index c >> 4 within range for bytes above 127. Text that is already encoded gets encoded again:
// "%20" turns into "%2520".
std::string PercentEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Reads form encoding, where '+' is a space. A '%' without two hex digits behind it is kept as it
// is: "%41" gives "A", while "100%" and "%4" stay unchanged.
std::string PercentDecode(const std::string& value) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && digit(value[i + 1]) >= 0 && digit(value[i + 2]) >= 0) {
            out += static_cast<char>(digit(value[i + 1]) * 16 + digit(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

OauthWrapper::OauthWrapper(OAuthProviderHosts hosts, std::string caFile, long requestTimeoutSeconds)
    : hosts_(std::move(hosts)), caFile_(std::move(caFile)), requestTimeoutSeconds_(requestTimeoutSeconds) {
    ClearTokens();
}

void OauthWrapper::SetTokenCachePath() {
    const std::string name = TokenCacheFileName(ProviderType);
    TokenCachePath = name.empty() ? std::string() : FindFileNoCase(G().AppDirectory, name).string();
}

void OauthWrapper::ClearTokens() {
    AccessToken.clear();
    RefreshToken.clear();
    UserEmail.clear();
    AuthorizationCode.clear();
    // The lifetime in seconds assumed when a token response to a new sign-in names none.
    ExpiresIn = 600;
    IssueTime = host::Now();
}

void OauthWrapper::Clear() {
    ClearError();
    ClearTokens();
}

// Starts from an empty state, so a missing or unreadable cache leaves no token of another provider
// behind. This also drops LastError and AuthorizationCode.
void OauthWrapper::LoadTokenCache() {
    Clear();
    SetTokenCachePath();
    if (TokenCachePath.empty()) return;
    mail::OAuthResponseParser cache;
    if (!cache.LoadCache(TokenCachePath)) return;
    AccessToken = cache.AccessToken;
    UserEmail = cache.UserEmail;
    RefreshToken = cache.RefreshToken;
    ExpiresIn = cache.ExpiresIn;
    IssueTime = cache.IssueTime;
}

void OauthWrapper::ClearTokenAndFile() {
    Clear();
    if (TokenCachePath.empty()) return;
    // Errors land in ec instead of being thrown, so a file that cannot be removed goes unreported.
    std::error_code ec;
    // A read-only file goes as well: removing it needs only the folder.
    if (std::filesystem::exists(TokenCachePath, ec)) std::filesystem::remove(TokenCachePath, ec);
}

bool OauthWrapper::microsoftAccount() const {
    return ProviderType == 1 || ProviderType == 2 || ProviderType == 4 || ProviderType == 5;
}

std::string OauthWrapper::NativeClientRedirectUri() const {
    return hosts_.microsoftLogin + "/common/oauth2/nativeclient";
}

// Client id and secret belong to one provider, so they are emptied and must be filled in again
// after a preset. TokenCachePath is left alone until the next LoadTokenCache.
void OauthWrapper::preset(int16_t type, const std::string& auth, const std::string& token,
                          const std::string& redirect, const std::string& scopes, bool secretInRequest,
                          bool codeInHtml) {
    ClearTokens();
    clientId.clear();
    clientSecret.clear();
    prompt = "login";
    ProviderType = type;
    authUri = auth;
    tokenUri = token;
    RedirectUri = redirect;
    scope = scopes;
    useClientSecretInRequest = secretInRequest;
    ParseAuthorizationCodeInHtml = codeInHtml;
}

void OauthWrapper::InitGoogleSmtpProvider() {
    preset(0, hosts_.googleAccounts + "/o/oauth2/v2/auth", hosts_.googleApis + "/oauth2/v4/token", kOutOfBand,
           "email%20profile%20https://mail.google.com/", true, true);
}

void OauthWrapper::InitGoogleGmailApiProvider() {
    preset(3, hosts_.googleAccounts + "/o/oauth2/v2/auth", hosts_.googleApis + "/oauth2/v4/token", kOutOfBand,
           "email%20profile%20https://www.googleapis.com/auth/gmail.send", true, true);
}

// offline_access asks for a refresh token, without which each expiry would mean a new sign-in;
// email and openid ask for the user's address, which the token request insists on.
void OauthWrapper::InitMsOffice365Provider() {
    preset(2, hosts_.microsoftLogin + "/common/oauth2/v2.0/authorize",
           hosts_.microsoftLogin + "/common/oauth2/v2.0/token", NativeClientRedirectUri(),
           "https://outlook.office.com/EWS.AccessAsUser.All%20offline_access%20email%20openid", false, false);
}

void OauthWrapper::InitMsGraphApiProvider() {
    preset(5, hosts_.microsoftLogin + "/common/oauth2/v2.0/authorize",
           hosts_.microsoftLogin + "/common/oauth2/v2.0/token", NativeClientRedirectUri(),
           "Mail.Send%20offline_access%20email%20openid", false, false);
}

void OauthWrapper::InitMsOffice365SmtpProvider() {
    preset(4, hosts_.microsoftLogin + "/common/oauth2/v2.0/authorize",
           hosts_.microsoftLogin + "/common/oauth2/v2.0/token", NativeClientRedirectUri(),
           "https://outlook.office.com/SMTP.Send%20offline_access%20email%20openid", false, false);
}

// Differs from the Office 365 SMTP preset in the type alone, which gives it a cache file of its
// own.
void OauthWrapper::InitMsLiveProvider() {
    preset(1, hosts_.microsoftLogin + "/common/oauth2/v2.0/authorize",
           hosts_.microsoftLogin + "/common/oauth2/v2.0/token", NativeClientRedirectUri(),
           "https://outlook.office.com/SMTP.Send%20offline_access%20email%20openid", false, false);
}

// Each call replaces the state and verifier, so a code obtained through an earlier address no
// longer matches the verifier sent with it. Only the verifier's hash goes out here; the verifier
// itself follows in the token request.
std::string OauthWrapper::GetFullAuthUri() {
    // 256 bits of state; a 43-character verifier (RFC 7636).
    state_ = randomUrlSafe(32);
    codeVerifier_ = randomUrlSafe(32);
    return authUri + "?client_id=" + PercentEncode(clientId) + "&scope=" + encodedScope(scope) +
           "&redirect_uri=" + PercentEncode(RedirectUri) + "&response_type=code&prompt=" + PercentEncode(prompt) +
           "&state=" + state_ + "&code_challenge=" + s256(codeVerifier_) + "&code_challenge_method=S256";
}

void OauthWrapper::ResetLocalRedirectUri() { RedirectUri = microsoftAccount() ? NativeClientRedirectUri() : kOutOfBand; }

namespace {

// The body goes out as given, so callers must percent-encode the values first.
mail::HttpResult postForm(const std::string& url, const std::string& body, const std::string& caFile,
                          long timeoutSeconds) {
    mail::HttpJob job;
    job.url = url;
    job.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
    job.body = body;
    job.caFile = caFile;
    job.timeoutSeconds = timeoutSeconds;
    return mail::PerformHttpExchange(job);
}

bool success(long status) { return status >= 200 && status < 300; }

}  // namespace

// Trades the code for tokens, and takes the new values over only once both a token and an address
// were found. Any failure also clears AuthorizationCode, so another try needs a new sign-in.
bool OauthWrapper::RequestAccessTokenAndUserEmail() {
    std::string body = "code=" + PercentEncode(AuthorizationCode) + "&client_id=" + PercentEncode(clientId);
    if (useClientSecretInRequest) body += "&client_secret=" + PercentEncode(clientSecret);
    // The server compares this with the redirect address of the sign-in request, so RedirectUri
    // must not change between the two.
    body += "&redirect_uri=" + PercentEncode(RedirectUri) + "&grant_type=authorization_code";
    if (!codeVerifier_.empty()) body += "&code_verifier=" + codeVerifier_;
    const mail::HttpResult r = postForm(tokenUri, body, caFile_, requestTimeoutSeconds_);
    if (!r.answered) {
        LastError = r.timedOut || r.error.empty() ? "Server timeout (access token)." : r.error;
        ClearTokens();
        return false;
    }
    if (!success(r.status)) {
        LastError = "Failed to get access token from server." + r.body;
        ClearTokens();
        return false;
    }
    mail::OAuthResponseParser parser;
    parser.Load(r.body, microsoftAccount());
    if (parser.AccessToken.empty()) {
        LastError = "Failed to parse access token from server response.";
        ClearTokens();
        return false;
    }
    // A token without an address is refused, because the address serves as login name and sender.
    if (parser.UserEmail.empty()) {
        LastError = "Failed to parse user email from server response.";
        ClearTokens();
        return false;
    }
    AccessToken = parser.AccessToken;
    RefreshToken = parser.RefreshToken;
    UserEmail = parser.UserEmail;
    if (parser.ExpiresIn != 0) ExpiresIn = parser.ExpiresIn;
    IssueTime = host::Now();
    codeVerifier_.clear();  // a code is exchanged once
    if (!TokenCachePath.empty()) {
        // The parser writes the cache, so it gets the values actually in force: a response without
        // a lifetime is saved with 600 instead of 0. A failed save does not fail the request.
        parser.ExpiresIn = ExpiresIn;
        parser.IssueTime = IssueTime;
        std::string ignored;
        parser.SaveCache(TokenCachePath, ignored);
    }
    return true;
}

bool OauthWrapper::AccessTokenIsExpired() const {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(host::Now() - IssueTime).count();
    // Counts a token as expired 30 seconds early, so that it does not run out during a send. With
    // a lifetime of 3600, an age of 3570 still passes and 3571 does not.
    return age > static_cast<long long>(ExpiresIn) - 30;
}

// Renews the token without the user. On failure the tokens are cleared in memory only; the cache
// file stays as it was.
bool OauthWrapper::RefreshAccessToken() {
    if (RefreshToken.empty()) {
        LastError = "Refresh token is non-existed.";
        ClearTokens();
        return false;
    }
    std::string body = "client_id=" + PercentEncode(clientId);
    if (useClientSecretInRequest) body += "&client_secret=" + PercentEncode(clientSecret);
    body += "&refresh_token=" + PercentEncode(RefreshToken) + "&grant_type=refresh_token";
    const mail::HttpResult r = postForm(tokenUri, body, caFile_, requestTimeoutSeconds_);
    if (!r.answered) {
        LastError = "Server timeout (refresh token).";
        ClearTokens();
        return false;
    }
    if (!success(r.status)) {
        LastError = "Failed to refresh access token from server." + r.body;
        ClearTokens();
        return false;
    }
    mail::OAuthResponseParser parser;
    parser.Load(r.body, microsoftAccount());
    AccessToken = parser.AccessToken;
    if (AccessToken.empty()) {
        LastError = "Failed to parse access token from refresh response.";
        ClearTokens();
        return false;
    }
    // A refresh response may leave out the refresh token or the lifetime; the previous values then
    // stay in force.
    if (!parser.RefreshToken.empty()) RefreshToken = parser.RefreshToken;
    if (parser.ExpiresIn != 0) ExpiresIn = parser.ExpiresIn;
    IssueTime = host::Now();
    if (!TokenCachePath.empty()) {
        // The parser holds just what this response contained. Without these lines, the save could
        // lose the old refresh token and the address, and the next load would come back without
        // them.
        parser.RefreshToken = RefreshToken;
        parser.ExpiresIn = ExpiresIn;
        parser.UserEmail = UserEmail;
        parser.IssueTime = IssueTime;
        std::string ignored;
        parser.SaveCache(TokenCachePath, ignored);
    }
    return true;
}

}  // namespace velmora
