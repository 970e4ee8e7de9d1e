// The OAuth client, the sign-in window and mail sent with a token, against
// loopback stand-ins of a provider (an HTTPS authorization and token server
// with a test CA, the Gmail API and Graph) and a real SMTP server that takes
// XOAUTH2.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <QTimer>

#include "core/credentials.h"
#include "core/state.h"
#include "oauth_fakes.h"
#include "platform/mail/browser_opener.h"
#include "platform/mail/oauth_response.h"
#include "platform/qt/window.h"
#include "scheduler/mail_transports.h"
#include "scheduler/oauth_sending.h"
#include "scheduler/oauth_wrapper.h"
#include "scheduler/smtp_oauth_form.h"
#include "scheduler/smtpform.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using vtest::EnvVar;

// Substring search, with npos as the sign of no match. An empty part is found in every string, so
// the texts passed here have to be non-empty to prove anything.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// QUrl splits off the query and QUrlQuery decodes the value fully, so "4%2F0Ab" comes back as
// "4/0Ab". A key that is absent gives an empty string, the same as a key with no value.
std::string queryValue(const std::string& url, const char* key) {
    return QUrlQuery(QUrl(QString::fromStdString(url)).query())
        .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded)
        .toStdString();
}

// A cache file as a finished sign-in leaves it.
void writeCache(const std::string& path, const std::string& access, const std::string& refresh,
                const std::string& email, int expiresIn, std::chrono::system_clock::time_point issued) {
    // The file is written by the parser's own SaveCache, so the tests depend on its format only
    // through that class. The ASSERT returns from this helper alone: after a failed save the
    // calling test goes on, with the failure recorded.
    mail::OAuthResponseParser p;
    p.AccessToken = access;
    p.RefreshToken = refresh;
    p.UserEmail = email;
    p.ExpiresIn = expiresIn;
    p.IssueTime = issued;
    std::string error;
    ASSERT_TRUE(p.SaveCache(path, error)) << error;
}

// --- the client on its own ------------------------------------------------------------

TEST(OauthClient, PresetsCacheFilesAndTheSignInAddress) {
    vtest::TempProgramDir home;
    G().AppDirectory = home.str();
    OauthWrapper o;
    struct Preset {
        // A pointer to member, so that one loop can run every preset on the same object. For the
        // Microsoft rows auth and redirect stay empty and are not compared; their expected values
        // are built from the common base address.
        void (OauthWrapper::*init)();
        int type;
        const char* auth;
        const char* redirect;
        const char* scope;
        bool secret;
        const char* cache;
    };
    const std::string ms = "https://login.microsoftonline.com/common/";
    const std::vector<Preset> presets = {
        {&OauthWrapper::InitGoogleSmtpProvider, 0, "https://accounts.google.com/o/oauth2/v2/auth",
         "urn:ietf:wg:oauth:2.0:oob", "email%20profile%20https://mail.google.com/", true, "google.smtp.token.txt"},
        {&OauthWrapper::InitMsLiveProvider, 1, "", "",
         "https://outlook.office.com/SMTP.Send%20offline_access%20email%20openid", false, "ms.live.smtp.token.txt"},
        {&OauthWrapper::InitMsOffice365Provider, 2, "", "",
         "https://outlook.office.com/EWS.AccessAsUser.All%20offline_access%20email%20openid", false,
         "ms.office365.ews.token.txt"},
        {&OauthWrapper::InitGoogleGmailApiProvider, 3, "https://accounts.google.com/o/oauth2/v2/auth",
         "urn:ietf:wg:oauth:2.0:oob", "email%20profile%20https://www.googleapis.com/auth/gmail.send", true,
         "google.gmailapi.token.txt"},
        {&OauthWrapper::InitMsOffice365SmtpProvider, 4, "", "",
         "https://outlook.office.com/SMTP.Send%20offline_access%20email%20openid", false,
         "ms.office365.smtp.token.txt"},
        {&OauthWrapper::InitMsGraphApiProvider, 5, "", "", "Mail.Send%20offline_access%20email%20openid", false,
         "ms.graphapi.token.txt"},
    };
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.type);
        // Leftovers of an earlier provider. The init has to wipe both, or a token of one provider
        // could be used with the next one.
        o.clientId = "old";
        o.AccessToken = "old token";
        (o.*p.init)();
        EXPECT_EQ(o.ProviderType, p.type);
        EXPECT_EQ(o.clientId, "");
        EXPECT_EQ(o.AccessToken, "");
        EXPECT_EQ(o.prompt, "login");
        // Types 0 and 3 are the Google rows. They have fixed addresses, send a client secret and
        // read the code from the page, while the other four share the Microsoft base and do
        // neither, which is why the secret column also serves as the expected value of
        // ParseAuthorizationCodeInHtml.
        const bool google = p.type == 0 || p.type == 3;
        EXPECT_EQ(o.authUri, google ? std::string(p.auth) : ms + "oauth2/v2.0/authorize");
        EXPECT_EQ(o.tokenUri, google ? "https://www.googleapis.com/oauth2/v4/token" : ms + "oauth2/v2.0/token");
        EXPECT_EQ(o.RedirectUri, google ? std::string(p.redirect) : ms + "oauth2/nativeclient");
        EXPECT_EQ(o.scope, p.scope);
        EXPECT_EQ(o.useClientSecretInRequest, p.secret);
        EXPECT_EQ(o.ParseAuthorizationCodeInHtml, p.secret);
        // This test has written no cache file, so there is nothing to load. The path must still
        // name the provider's own file below the program directory.
        o.LoadTokenCache();
        EXPECT_EQ(o.CachePath(), home.file(p.cache).string());
        // The redirect has not been changed since the init, so the reset must arrive at the
        // preset's own value again.
        o.ResetLocalRedirectUri();
        EXPECT_EQ(o.RedirectUri, google ? std::string("urn:ietf:wg:oauth:2.0:oob") : ms + "oauth2/nativeclient");
    }

    // The sign-in address: the values in their order, each encoded once (the
    // scope's "%20" are its blanks), then a fresh state and the PKCE
    // challenge of a fresh verifier.
    o.InitGoogleSmtpProvider();
    // An id with reserved characters: "+" has to become %2B and "&" has to become %26, otherwise
    // the server would read a blank and the start of a new parameter.
    o.clientId = "id+1&x";
    o.RedirectUri = "http://127.0.0.1:4711";
    const std::string url = o.GetFullAuthUri();
    const std::string expected =
        "https://accounts.google.com/o/oauth2/v2/auth?client_id=id%2B1%26x&scope=email%20profile%20https%3A%2F%2Fmail."
        "google.com%2F&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711&response_type=code&prompt=login&state=";
    // Only the fixed start is compared, because the state and the challenge after it are random.
    // The scope shows the single encoding: its "%20" stays "%20" and does not become "%2520",
    // while ":" and "/" turn into %3A and %2F.
    ASSERT_EQ(url.substr(0, expected.size()), expected);
    const std::string state = queryValue(url, "state");
    // Compared before the next GetFullAuthUri call, which makes a new state. A redirect can only
    // be matched against the state of the latest address.
    EXPECT_EQ(state, o.State());
    // A base64 character carries 6 bits, so 22 of them hold 132 bits, while 21 would hold 126 and
    // fall short of 128.
    EXPECT_GE(state.size(), 22u);  // 128 bits in base64
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");
    // An S256 challenge is a SHA-256 digest of 32 bytes in base64url without padding: 256 bits at
    // 6 bits a character need 43 characters.
    EXPECT_EQ(queryValue(url, "code_challenge").size(), 43u);
    EXPECT_EQ(queryValue(url, "scope"), "email profile https://mail.google.com/");
    const std::string again = o.GetFullAuthUri();
    EXPECT_NE(queryValue(again, "state"), state);
    EXPECT_NE(queryValue(again, "code_challenge"), queryValue(url, "code_challenge"));
    o.clientId.clear();
    // An empty client id keeps its parameter with no value, so the order and number of parameters
    // do not depend on the settings.
    EXPECT_TRUE(contains(o.GetFullAuthUri(), "?client_id=&scope="));

    // Step by step: %2F, %2B and %26 give "/", "+" and "&"; "%25e" gives "%" followed by a plain
    // "e" and is not decoded a second time; "+" gives a blank; "%zz" is not hexadecimal and the
    // final "%4" is cut short, so both stay as they are.
    EXPECT_EQ(PercentDecode("4%2F0Ab%2Bc%26d%25e+f%zz%4"), "4/0Ab+c&d%e f%zz%4");
    // The encoder writes a blank as %20, not as "+", and leaves the unreserved characters "~-._"
    // alone, while "/" and "+" are encoded.
    EXPECT_EQ(PercentEncode("a b~-._/+"), "a%20b~-._%2F%2B");
}

TEST(OauthClient, ExpiryAndClearingTheCacheFile) {
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    G().AppDirectory = home.str();
    // The expiry reads the host's clock, so the test sets it and moves it by hand instead of
    // waiting.
    host.setClock(2026, 3, 2, 8, 0, 0);
    const auto issued = host.now();
    writeCache(home.file("ms.office365.ews.token.txt").string(), "at", "rt", "u@plant.test", 3600, issued);
    home.write("ms.graphapi.token.txt", "{}");
    OauthWrapper o;
    o.InitMsOffice365Provider();
    o.LoadTokenCache();
    EXPECT_EQ(o.AccessToken, "at");
    EXPECT_EQ(o.UserEmail, "u@plant.test");
    *host.clock = issued + std::chrono::seconds(3569);
    // The lifetime is 3600 seconds, but the token counts as expired about 30 seconds early, so
    // that it does not run out during a send. 3569 and 3571 lie on either side of that limit.
    EXPECT_FALSE(o.AccessTokenIsExpired());
    *host.clock = issued + std::chrono::seconds(3571);
    EXPECT_TRUE(o.AccessTokenIsExpired());
    // The cleared state holds 570 seconds.
    o.Clear();
    *host.clock += std::chrono::seconds(570);
    // The 570 seconds run from the Clear and not from the old issue time, by which the token would
    // be expired already. At exactly 570 it still holds; one second more and it does not.
    EXPECT_FALSE(o.AccessTokenIsExpired());
    *host.clock += std::chrono::seconds(1);
    EXPECT_TRUE(o.AccessTokenIsExpired());

    // A refresh without a refresh token asks nobody.
    EXPECT_FALSE(o.RefreshAccessToken());
    // Clear has dropped the refresh token, so the call must fail with its own text before any
    // request is made. No provider runs in this test.
    EXPECT_EQ(o.GetLastError(), "Refresh token is non-existed.");

    // Only this provider's file goes, read-only or not.
    o.LoadTokenCache();
    // The cache was loaded again just before, since Clear had emptied the object and there would
    // be no token to forget. On POSIX systems removing a file depends on the rights to its
    // directory, so the read-only mode must not keep it alive.
    fs::permissions(home.file("ms.office365.ews.token.txt"), fs::perms::owner_read);
    o.ClearTokenAndFile();
    EXPECT_EQ(o.AccessToken, "");
    EXPECT_FALSE(fs::exists(home.file("ms.office365.ews.token.txt")));
    // The Graph cache belongs to another provider's sign-in and has to survive, or clearing one
    // account would sign out the others.
    EXPECT_TRUE(fs::exists(home.file("ms.graphapi.token.txt")));
}

// --- against the fake provider ---------------------------------------------------------------

class OAuthProvider : public vtest::QtTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works against a server
    // that did not start. The DoEvents hook runs Qt's event loop whenever the program yields to
    // the host.
    void SetUp() override {
        ASSERT_TRUE(provider.started()) << provider.error();
        host.onDoEvents = [](int) { QCoreApplication::processEvents(); };
        G().AppDirectory = home.str();
    }
    // A client as a finished sign-in leaves it: the provider's endpoints,
    // a redirect, and the code the authorization endpoint handed out for
    // the sign-in address.
    void signIn(OauthWrapper& o) {
        // The endpoints are set after the preset's init, which would overwrite them.
        // GetFullAuthUri makes the verifier and state that belong to the code fetched here, so
        // this has to run again before every exchange, and nothing may ask for another address
        // between the two.
        o.authUri = provider.base() + "/o/oauth2/v2/auth";
        o.tokenUri = provider.base() + "/oauth2/v4/token";
        o.RedirectUri = "http://127.0.0.1:4711";
        const std::string location = vtest::RedirectOf(o.GetFullAuthUri(), provider.caFile());
        o.AuthorizationCode = queryValue(location, "code");
    }

    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    vtest::OAuthFakeServer provider;
};

TEST_F(OAuthProvider, CodeExchangeRefreshAndTheirFailures) {
    // This client is handed the test CA directly; the one named plain at the end of the test gets
    // none and depends on SSL_CERT_FILE.
    OauthWrapper o({}, provider.caFile(), 2);
    o.InitGoogleSmtpProvider();
    o.LoadTokenCache();
    const std::string cache = home.file("google.smtp.token.txt").string();
    // The blank and the reserved characters are there to show the encoding in the form body: the
    // blank must arrive as %20, and the "+", "&", "/" and "%" of the secret as %2B, %26, %2F and
    // %25.
    o.clientId = "station 1";
    o.clientSecret = "s3cr+t&/%";

    // The exchange: every value encoded once, the PKCE verifier along; the
    // tokens and the address; the cache for the user alone.
    signIn(o);
    // The code is held decoded. Kept in its encoded form, it would be encoded twice in the token
    // request, "%2F" becoming "%252F", and the server would not know it.
    ASSERT_EQ(o.AuthorizationCode, "4/0Ab+c&d%e");
    ASSERT_TRUE(o.RequestAccessTokenAndUserEmail()) << o.GetLastError();
    EXPECT_EQ(o.AccessToken, "at-1");
    EXPECT_EQ(o.RefreshToken, "rt-1");
    EXPECT_EQ(o.UserEmail, "station@plant.test");
    const std::string body = provider.tokenBodies().back();
    // rfind with position 0 tests only the start of the body. The verifier at its end is random,
    // so the comparison stops right after its name.
    EXPECT_EQ(body.rfind("code=4%2F0Ab%2Bc%26d%25e&client_id=station%201&client_secret=s3cr%2Bt%26%2F%25&redirect_uri="
                         "http%3A%2F%2F127.0.0.1%3A4711&grant_type=authorization_code&code_verifier=",
                         0),
              0u)
        << body;
    struct stat st {};
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    // The mask leaves only the permission bits: the owner may read and write, group and others
    // have nothing, because the file holds a refresh token.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    mail::OAuthResponseParser onDisk;
    // Read back through the parser, so the check covers what a later program start would find and
    // not just the client's memory.
    ASSERT_TRUE(onDisk.LoadCache(cache));
    EXPECT_EQ(onDisk.AccessToken, "at-1");
    EXPECT_EQ(onDisk.ExpiresIn, 3599);

    // A refresh whose answer has no refresh token (and no lifetime) keeps
    // the old ones; without the secret option no secret is sent.
    provider.setControl({{"token", "norefresh"}});
    o.useClientSecretInRequest = false;
    ASSERT_TRUE(o.RefreshAccessToken()) << o.GetLastError();
    EXPECT_EQ(o.AccessToken, "at-2");
    EXPECT_EQ(o.RefreshToken, "rt-1");
    // The whole body is compared, so an extra field would show as well, such as a client_secret
    // sent although the option is off.
    EXPECT_EQ(provider.tokenBodies().back(), "client_id=station%201&refresh_token=rt-1&grant_type=refresh_token");
    ASSERT_TRUE(onDisk.LoadCache(cache));
    EXPECT_EQ(onDisk.AccessToken, "at-2");
    // Had the refresh saved the answer as it came, the file would have lost its refresh token, and
    // the next expiry would need a new sign-in in the browser.
    EXPECT_EQ(onDisk.RefreshToken, "rt-1");
    EXPECT_EQ(onDisk.UserEmail, "station@plant.test");
    EXPECT_EQ(onDisk.ExpiresIn, 3599);

    // Status 400: the text and the server's body, the tokens gone.
    const std::string refused = R"({"error":"invalid_grant","error_description":"Bad <b>code</b>"})";
    provider.setControl({{"token", "400"}});
    signIn(o);
    EXPECT_FALSE(o.RequestAccessTokenAndUserEmail());
    // The server's body is appended unchanged, markup included, so whoever displays this text has
    // to treat it as plain text.
    EXPECT_EQ(o.GetLastError(), "Failed to get access token from server." + refused);
    EXPECT_EQ(o.AccessToken, "");
    // Set by hand so that the refresh gets as far as the server. With an empty refresh token it
    // would end earlier, with the text about a non-existing one.
    o.RefreshToken = "rt-1";
    EXPECT_FALSE(o.RefreshAccessToken());
    EXPECT_EQ(o.GetLastError(), "Failed to refresh access token from server." + refused);
    EXPECT_EQ(o.RefreshToken, "");

    // An answer without the user's address writes no cache.
    fs::remove(cache);
    provider.setControl({{"token", "noemail"}});
    signIn(o);
    EXPECT_FALSE(o.RequestAccessTokenAndUserEmail());
    EXPECT_EQ(o.GetLastError(), "Failed to parse user email from server response.");
    // The earlier exchange had left a cache file. It was removed before this step, so its absence
    // shows that the incomplete answer wrote nothing.
    EXPECT_FALSE(fs::exists(cache));

    // A server that never answers: the time-out texts, within the limit.
    provider.setControl({{"token", "hang"}});
    signIn(o);
    // A steady clock, so neither the host's clock nor a change of the system time can distort the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(o.RequestAccessTokenAndUserEmail());
    EXPECT_EQ(o.GetLastError(), "Server timeout (access token).");
    o.RefreshToken = "rt-1";
    EXPECT_FALSE(o.RefreshAccessToken());
    EXPECT_EQ(o.GetLastError(), "Server timeout (refresh token).");
    // The bound covers both hanging requests together and is generous, so that a slow machine does
    // not fail the test while an endless wait still does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // The provider's certificate: refused unless trusted, and SSL_CERT_FILE
    // trusts it.
    provider.setControl({});
    OauthWrapper plain;
    plain.InitGoogleSmtpProvider();
    // The authorization step uses the provider's CA file inside the helper and succeeds in any
    // case, so only the token request depends on what the client itself trusts.
    signIn(plain);
    plain.tokenUri = provider.base() + "/oauth2/v4/token";
    {
        // The system's bundle does not hold the test CA. The variable has this value only inside
        // the block, and the error text has to name the certificate so that the user can tell this
        // from a refused sign-in.
        EnvVar none("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
        EXPECT_FALSE(plain.RequestAccessTokenAndUserEmail());
        EXPECT_TRUE(contains(plain.GetLastError(), "certificate")) << plain.GetLastError();
    }
    signIn(plain);
    // The same object now succeeds, although it was built, and had already failed, before the
    // variable was set. The client therefore must not settle its trust once and for all at
    // construction.
    EnvVar trusted("SSL_CERT_FILE", provider.caFile());
    EXPECT_TRUE(plain.RequestAccessTokenAndUserEmail()) << plain.GetLastError();
}

// --- mail sent with the token --------------------------------------------------------------------

class OAuthSend : public vtest::QtTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(provider.started()) << provider.error();
        ASSERT_TRUE(smtp.started()) << smtp.error();
        host.onDoEvents = [](int) { QCoreApplication::processEvents(); };
        // Both servers' certificates are trusted through SSL_CERT_FILE only.
        {
            // SSL_CERT_FILE names a single file, so both PEM files are joined into one. The block
            // closes the output stream, and with it flushes the file, before anything reads it.
            std::ifstream a(provider.caFile()), b(smtp.certFile());
            std::ofstream out(bundle);
            out << a.rdbuf() << b.rdbuf();
        }
        certs.emplace("SSL_CERT_FILE", bundle);
        SharedState& g = G();
        g.AppDirectory = home.str();
        g.UseSmtp = -1;
        g.SmtpSsl = 1;
        g.SmtpPort = 25;  // no meaning for a token send
        // The method picks the provider and with it the cache file: 4 goes with
        // google.smtp.token.txt here, and the later tests use 6 for the Exchange web service, 7
        // for the Gmail API, 8 for Office 365 SMTP and 9 for Graph.
        g.EmailMethod = 4;
        g.SmtpServer = "127.0.0.1";
        g.EmailAttachments = 7;
        g.UseDefaultBrowser = -1;
        g.UseHttpListener = -1;
        g.OauthAuthorizationUrl = provider.base() + "/o/oauth2/v2/auth";
        g.OauthTokenUrl = provider.base() + "/oauth2/v4/token";
        // With the listener on, as set above, the sign-in address carries a loopback redirect with
        // a port instead of this value. It is sent as it stands only when the listener is off.
        g.OauthRedirectUrl = "urn:ietf:wg:oauth:2.0:oob";
        g.OauthClientId = "velmora-station";
        // The brackets are not part of what the server gets: the token request is expected to
        // carry only the text between them, encoded.
        g.OauthClientSecret = "(s3cr+t&/%)";
        g.OauthScope = "email%20profile%20https://mail.google.com/";
        g.OauthPrompt = "login";
        g.OauthUseClientSecretInRequest = 1;
        g.OauthParseCodeInHtml = 1;
        g.ShowEmailStatusFlag = -1;  // as the dialog's Test sending
        // The provider hands out the SMTP server's own password as the access token and its user
        // as the address, so the login can only succeed if the token passes unchanged from the
        // answer through the cache to XOAUTH2.
        provider.setControl({{"access_token", QString::fromStdString(smtp.password())},
                             {"email", QString::fromStdString(smtp.user())}});
        // Both status outputs write into one list, which keeps the order of the texts across the
        // two.
        auto record = [this](const std::string& s) { statuses.push_back(s); };
        transports.SmtpStatusLabel = record;
        transports.lblStatusOfEmailTest = record;
        install(smtp.tlsPort);
        // The sign-in address goes to the scripted browser instead of the desktop's. The opener is
        // a bare pointer to a member, so TearDown has to take it back before the fixture is
        // destroyed.
        mail::SetBrowserOpener(&browser);
    }
    void TearDown() override {
        // The opener goes first so that no new browser run can start, then the running one is
        // joined, and only then is a window that a failed test left open unloaded. The event
        // rounds let work queued by the unload finish before the next test.
        mail::SetBrowserOpener(nullptr);
        browser.join();
        if (qtwin::IsLoaded<SmtpOauthForm>()) qtwin::Unload<SmtpOauthForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // G() outlives the fixture, so the flag would otherwise carry over into the next test.
        G().ShowEmailStatusFlag = 0;
    }
    // Tests call this again to switch the SMTP port or to shorten the limit for a sign-in with
    // nobody present; the transports then work with the newer options.
    void install(int smtpPort, int unattendedSeconds = 300) {
        OAuthSendingOptions o;
        o.smtpPort = smtpPort;
        o.unattendedSignInSeconds = unattendedSeconds;
        InstallOAuthSending(transports, o);
    }
    // Returns only when the mail threads and the browser have finished, so a test can read the
    // statuses and requests without racing them. The dump takes the whole status list after each
    // send, so texts a test has not cleared appear in it again.
    void send() {
        transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
        transports.WaitForEmailThreadsToFinish();
        browser.join();
        for (const auto& s : statuses) dump += s + "\n";
    }
    std::string dump;
    // The statuses, in this order, are among those shown.
    bool shownInOrder(const std::vector<std::string>& wanted) const {
        // Other texts may stand between the wanted ones: with A, B, C shown, A then C is accepted
        // and C then A is not. Each search starts at the previous match itself, so the same text
        // listed twice is satisfied by a single status.
        auto at = statuses.begin();
        for (const auto& w : wanted) {
            at = std::find(at, statuses.end(), w);
            if (at == statuses.end()) return false;
        }
        return true;
    }
    std::string cache(const char* name) const { return home.file(name).string(); }
    // Questions wait for an answer and messages do not, but both are read by the user, so the
    // search for leaked values covers the two together.
    std::string questionsText() const {
        std::string all;
        for (const auto& q : host.questions) all += q.text + "\n";
        for (const auto& m : host.messages) all += m.text + "\n";
        return all;
    }

    vtest::TempProgramDir home;
    vtest::TempDir scratch;
    // The order of the members matters: the bundle's path needs the scratch directory, and the
    // browser needs the provider's CA file. The environment guard is optional because its file
    // exists only once SetUp has written it.
    std::string bundle = (scratch.path() / "trusted.pem").string();
    std::optional<EnvVar> certs;
    vtest::ScriptedHost host;
    vtest::OAuthFakeServer provider;
    vtest::SmtpServer smtp{"station@plant.test", "ya29.a0-Token/with+chars="};
    vtest::TestBrowser browser{provider.caFile()};
    MailTransports transports{"/bin/false"};
    std::vector<std::string> statuses;
};

TEST_F(OAuthSend, FirstSendSignsInInTheBrowserLaterOnesUseTheCacheOrRefreshIt) {
    // Before the sign-in, requests the window must not take: the browser's
    // icon, a redirect with another state, one far too long.
    browser.beforeSignIn = {"/favicon.ico", "/?code=abc&state=wrong", "/?code=" + std::string(9000, 'a') + "&state=x",
                            "/"};
    send();
    ASSERT_EQ(browser.opened.size(), 1u);
    // The comparison ends before the port number, because the listener's port is not known in
    // advance.
    const std::string prefix = provider.base() +
                               "/o/oauth2/v2/auth?client_id=velmora-station&scope=email%20profile%20https%3A%2F%2Fmail."
                               "google.com%2F&redirect_uri=http%3A%2F%2F127.0.0.1%3A";
    EXPECT_EQ(browser.opened[0].rfind(prefix, 0), 0u) << browser.opened[0];
    // The four early requests in their order: the icon gets 404, the wrong state 400 with its own
    // text, the 9000-character code 431, and the bare path without a code 400. None of them may
    // end the wait, since the real redirect follows and still has to be taken.
    ASSERT_EQ(browser.earlyAnswers.size(), 4u);
    EXPECT_EQ(browser.earlyAnswers[0].status, 404);
    EXPECT_EQ(browser.earlyAnswers[1].status, 400);
    EXPECT_EQ(browser.earlyAnswers[1].body, OauthStateMismatchText);
    EXPECT_EQ(browser.earlyAnswers[2].status, 431);
    EXPECT_EQ(browser.earlyAnswers[3].status, 400);
    // The window waited with its text, took the real redirect and closed.
    EXPECT_EQ(browser.caption, OauthWaitingCaption);
    EXPECT_EQ(browser.pageText, OauthWaitingText);
    EXPECT_EQ(browser.signIn.status, 200);
    EXPECT_EQ(browser.signIn.body, OauthCompletedPage);
    EXPECT_EQ(browser.signInUrl.rfind("http://127.0.0.1:", 0), 0u) << browser.signInUrl;
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    // The list fixes the order of the work: the token is checked, fetched through the window and
    // exchanged before the program connects to the mail server.
    EXPECT_TRUE(shownInOrder({"Checking if oath access token has expired ...", "Getting new access token via web signin...",
                              "Opening web page to get new access token via web signin...",
                              "Requesting access token from server ...", "Received access token from server.",
                              "Oauth is completed.", "Connecting to 127.0.0.1 ...", "Sent email"}))
        << dump;
    // The code went to the token endpoint decoded, with the verifier.
    const std::string exchange = provider.tokenBodies().at(0);
    // The "&" at the end belongs to the check: it shows that the value stops there and nothing was
    // added to it.
    EXPECT_TRUE(contains(exchange, "code=4%2F0Ab%2Bc%26d%25e&"));
    EXPECT_TRUE(contains(exchange, "&client_secret=s3cr%2Bt%26%2F%25&"));
    EXPECT_TRUE(contains(exchange, "&code_verifier="));

    // The mail went over TLS from the first byte, logged in by XOAUTH2 as
    // the user with the token.
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(smtp.messages()[0].port, "tls");
    EXPECT_EQ(smtp.messages()[0].mailFrom, "station@plant.test");
    EXPECT_EQ(smtp.messages()[0].rcptTos, std::vector<std::string>{"ops@plant.test"});
    EXPECT_EQ(smtp.xoauth2Logins(), std::vector<std::string>{"station@plant.test"});
    struct stat st {};
    ASSERT_EQ(stat(cache("google.smtp.token.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second send uses the cache: no window, no token request.
    statuses.clear();
    send();
    EXPECT_EQ(browser.opened.size(), 1u);
    // The guard keeps begin() + 4 within the list. With fewer than four statuses the whole list is
    // compared instead, which fails and prints what was shown.
    EXPECT_EQ(statuses.size() >= 4 ? std::vector<std::string>(statuses.begin(), statuses.begin() + 4)
                                   : statuses,
              (std::vector<std::string>{"Checking if oath access token has expired ...",
                                        "Oath access token has not expired.", "Oauth is completed.",
                                        "Connecting to 127.0.0.1 ..."}));
    // Still the one request of the first sign-in, so the cached token alone was enough.
    EXPECT_EQ(provider.tokenBodies().size(), 1u);
    ASSERT_TRUE(smtp.waitForMessages(2));

    // Once the clock has passed its lifetime, the token is refreshed.
    mail::OAuthResponseParser cached;
    // The clock is left alone; instead the same tokens are saved again with an issue time two
    // hours back. Access token, refresh token and address have to be carried over, or the send
    // would need a new sign-in instead of a refresh.
    ASSERT_TRUE(cached.LoadCache(cache("google.smtp.token.txt")));
    writeCache(cache("google.smtp.token.txt"), cached.AccessToken, cached.RefreshToken, cached.UserEmail,
               cached.ExpiresIn, std::chrono::system_clock::now() - std::chrono::hours(2));
    statuses.clear();
    send();
    EXPECT_TRUE(shownInOrder({"Refreshing expired access token from server ...",
                              "Refreshed expired access token from server.", "Oauth is completed."}));
    // Unlike the refresh in the client's own test, the secret is sent here, because the settings
    // switch it on. Neither a redirect nor a verifier belongs to a refresh.
    EXPECT_EQ(provider.tokenBodies().back(),
              "client_id=velmora-station&client_secret=s3cr%2Bt%26%2F%25&refresh_token=rt-1&grant_type=refresh_token");
    ASSERT_TRUE(smtp.waitForMessages(3)) << dump;
    EXPECT_EQ(browser.opened.size(), 1u);

    // No token, secret or code in the mail log or in anything shown.
    const std::string log = home.read("SmtpLog.txt");
    // This comes before the search for secrets: it proves that the log was written and covers the
    // login, since an empty log would pass the checks below without meaning anything.
    EXPECT_TRUE(contains(log, ">> AUTH XOAUTH2")) << log;
    // The secret and the code are searched by their opening characters, so a value that was cut
    // short in a log line or message is found too.
    for (const std::string& secret : {smtp.password(), Base64Encode(smtp.password()), std::string("s3cr+t"),
                                      std::string("4/0Ab"), std::string("rt-1")}) {
        EXPECT_FALSE(contains(log, secret)) << secret;
        EXPECT_FALSE(contains(questionsText(), secret)) << secret;
        for (const auto& s : statuses) EXPECT_FALSE(contains(s, secret)) << s;
    }
}

TEST_F(OAuthSend, AnErrorRedirectAClosedWindowOrNobodyEndsWithoutMail) {
    // The provider sends the browser back with an error.
    provider.setControl({{"authorize", "error"}});
    send();
    EXPECT_EQ(browser.signIn.body, OauthNoCodePage);
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.questions[0].text, "Error with request url x");
    EXPECT_EQ(host.questions[1].text, "Failed to login user and get authorization code");
    EXPECT_TRUE(shownInOrder({"Failed to login user and get authorization code", "Failed to request/refresh access token."}));
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    // Without a code there is nothing to exchange, so the token endpoint must not have been asked,
    // and no cache may be left that a later send would take for a sign-in.
    EXPECT_TRUE(provider.tokenBodies().empty());
    EXPECT_FALSE(fs::exists(cache("google.smtp.token.txt")));

    // The user closes the window.
    host.questions.clear();
    browser.followSignIn = false;
    // Armed before the send, because the send does not return while the window waits; the timer
    // fires in the event loop that runs meanwhile. The IsLoaded check keeps Instance from being
    // called for a window that is not there.
    QTimer::singleShot(300, [] {
        if (qtwin::IsLoaded<SmtpOauthForm>()) qtwin::Instance<SmtpOauthForm>().close();
    });
    send();
    // One question only: closing the window is not an error of the provider, so the text about the
    // request address must not appear.
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "Failed to login user and get authorization code");

    // A sign-in the scheduler started, with nobody there: the window closes
    // after the limit and nothing waits for a person.
    host.questions.clear();
    G().ShowEmailStatusFlag = 0;
    // The limit drops to one second, since the test browser still does not follow the sign-in and
    // only this limit can end the wait. The failure is then expected as a message, which needs no
    // answer.
    install(smtp.tlsPort, 1);
    send();
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.lastMessage(), "Failed to login user and get authorization code");

    // Neither browser box ticked, in a build without the embedded browser:
    // the window says what is needed.
    if (SmtpOauthForm::HasEmbeddedBrowser()) return;
    G().UseDefaultBrowser = 0;
    G().UseHttpListener = 0;
    // Counted beforehand, because the earlier sends have already opened the browser; only a new
    // opening would be wrong here.
    const size_t opened = browser.opened.size();
    send();
    EXPECT_EQ(browser.opened.size(), opened);
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.questions[0].text, OauthNeedsDefaultBrowserText);
    EXPECT_EQ(host.questions[1].text, "Failed to login user and get authorization code");
    EXPECT_EQ(smtp.messages().size(), 0u);
}

TEST_F(OAuthSend, TheEmbeddedBrowserSignsInOnTheProvidersPages) {
    if (!SmtpOauthForm::HasEmbeddedBrowser()) GTEST_SKIP() << "built without the embedded browser";
    SharedState& g = G();
    g.UseDefaultBrowser = 0;
    g.UseHttpListener = 0;
    // A provider whose certificate SSL_CERT_FILE does not vouch for is not
    // visited (a scheduled sign-in, so the window gives up by itself).
    certs.reset();
    // This file vouches for the SMTP server alone, so the TLS handshake with the provider has to
    // fail in the embedded browser. Not a single request may then reach the provider, not even for
    // the first page.
    certs.emplace("SSL_CERT_FILE", smtp.certFile());
    g.ShowEmailStatusFlag = 0;
    install(smtp.tlsPort, 3);
    send();
    EXPECT_TRUE(provider.requests().empty());
    EXPECT_EQ(host.lastMessage(), "Failed to login user and get authorization code");
    certs.reset();
    certs.emplace("SSL_CERT_FILE", bundle);
    g.ShowEmailStatusFlag = -1;
    install(smtp.tlsPort);

    // Google's out-of-band page: the code in the page title.
    send();
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    ASSERT_EQ(provider.tokenBodies().size(), 1u) << dump;
    EXPECT_TRUE(contains(provider.tokenBodies()[0], "code=4%2F0Ab%2Bc%26d%25e&"));
    // With the listener off, the configured out-of-band redirect is sent in the token request,
    // encoded once. It has to be the same redirect as in the sign-in address, or a provider
    // refuses the code.
    EXPECT_TRUE(contains(provider.tokenBodies()[0], "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&"));
    ASSERT_TRUE(smtp.waitForMessages(1));

    // Microsoft's redirect for native programs: the code in the address.
    OAuthSendingOptions o;
    // Puts the loopback provider in place of Microsoft's login host. The native-client redirect
    // checked below is built from this base, which is why the options are filled in here and not
    // through install().
    o.hosts.microsoftLogin = provider.base();
    o.smtpPort = smtp.startTlsPort;
    InstallOAuthSending(transports, o);
    g.EmailMethod = 8;
    g.OauthAuthorizationUrl = provider.base() + "/common/oauth2/v2.0/authorize";
    g.OauthTokenUrl = provider.base() + "/common/oauth2/v2.0/token";
    // The code now comes in the address of the redirect, so the page title is not searched for it.
    g.OauthParseCodeInHtml = 0;
    send();
    ASSERT_EQ(provider.tokenBodies().size(), 2u) << dump;
    EXPECT_TRUE(contains(provider.tokenBodies()[1],
                         "&redirect_uri=" + PercentEncode(provider.base() + "/common/oauth2/nativeclient") + "&"));
    ASSERT_TRUE(smtp.waitForMessages(2));
    EXPECT_EQ(smtp.messages()[1].port, "starttls");

    // The listener with the embedded browser: the redirect comes to the
    // program, and the window closes.
    fs::remove(cache("ms.office365.smtp.token.txt"));
    // The cache of the previous send has just been removed; with it in place the token would be
    // reused and no window would open. The default browser stays off, so the embedded one signs in
    // while the loopback listener takes the redirect.
    g.UseHttpListener = -1;
    send();
    ASSERT_EQ(provider.tokenBodies().size(), 3u) << dump;
    EXPECT_TRUE(contains(provider.tokenBodies()[2], "&redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
    ASSERT_TRUE(smtp.waitForMessages(3));
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(OAuthSend, StartTlsTheGmailApiAndGraphSendAndExchangeIsNotSupported) {
    // Every method in this test gets a cache file with a fresh issue time, so each send passes the
    // token step without a sign-in and the test is about the transport alone.
    const auto now = std::chrono::system_clock::now();
    // Office 365 through SMTP: STARTTLS.
    writeCache(cache("ms.office365.smtp.token.txt"), smtp.password(), "rt", smtp.user(), 3600, now);
    install(smtp.startTlsPort);
    G().EmailMethod = 8;
    send();
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(smtp.messages()[0].port, "starttls");
    EXPECT_EQ(smtp.xoauth2Logins(), std::vector<std::string>{"station@plant.test"});
    // After the token step: no address, or a file that cannot be attached.
    transports.SendEmailWithSslViaSmtpTo("", "s", "b", "", "");
    // The empty address is noticed only after the token step and shows as a status, while the
    // missing attachment raises a question and stops the scheduler.
    EXPECT_EQ(statuses.back(), "ErrorSmtpOath - There is no To text");
    const std::string missing = home.file("gone.txt").string();
    transports.SendEmailWithSslViaSmtpTo("ops@plant.test", "s", "b", missing, "");
    ASSERT_FALSE(host.questions.empty());
    // Only the beginning and the path are compared; what stands between them is left open.
    EXPECT_EQ(host.questions.back().text.rfind("ErrorSmtpOath adding attachment1 ", 0), 0u) << host.questions.back().text;
    EXPECT_TRUE(contains(host.questions.back().text, ":" + missing));
    EXPECT_TRUE(transports.SchedulerStopFlag);
    host.questions.clear();

    // The Gmail API: the message as it is, with the bearer token.
    home.write("DAILY.TXT", "Daily report\r\n");
    home.write("DAILY.CSV", "a,b\r\n");
    writeCache(cache("google.gmailapi.token.txt"), "at-7", "rt", "station@plant.test", 3600, now);
    G().EmailMethod = 7;
    // For the Gmail API the server setting holds the complete upload address, path and query
    // included, and it is used as it is.
    G().SmtpServer = provider.base() + "/upload/gmail/v1/users/me/messages/send?uploadType=media";
    statuses.clear();
    transports.SendEmailTo("ops@plant.test", home.file("DAILY.TXT").string(), home.file("DAILY.CSV").string());
    transports.WaitForEmailThreadsToFinish();
    EXPECT_EQ(statuses.back(), "Sent email");
    // A copy of the latest request, which later sends do not change. The message is readable in
    // its body, because this API takes the raw text.
    vtest::FakeRequest gmail = provider.requests().back();
    EXPECT_EQ(gmail.path, "/upload/gmail/v1/users/me/messages/send");
    EXPECT_EQ(gmail.query, "uploadType=media");
    EXPECT_EQ(gmail.header("Authorization"), "Bearer at-7");
    EXPECT_EQ(gmail.header("Content-Type"), "message/rfc822");
    EXPECT_TRUE(contains(gmail.body, "From: <station@plant.test>")) << gmail.body;
    EXPECT_TRUE(contains(gmail.body, "To: <ops@plant.test>"));
    EXPECT_TRUE(contains(gmail.body, "DAILY.CSV"));

    // Graph: the message in Base64 to sendMail on the server's host.
    writeCache(cache("ms.graphapi.token.txt"), "at-9", "rt", "station@plant.test", 3600, now);
    G().EmailMethod = 9;
    // For Graph the setting holds only the host, and the program adds the path of sendMail itself.
    G().SmtpServer = provider.base();
    statuses.clear();
    send();
    EXPECT_EQ(statuses.back(), "Sent email");
    vtest::FakeRequest graph = provider.requests().back();
    EXPECT_EQ(graph.path, "/v1.0/me/sendMail");
    EXPECT_EQ(graph.header("Authorization"), "Bearer at-9");
    EXPECT_EQ(graph.header("Content-Type"), "text/plain");
    // The body is Base64 text, hence the text/plain type, so it has to be decoded before the
    // headers can be found in it.
    const std::string mime = QByteArray::fromBase64(QByteArray::fromStdString(graph.body)).toStdString();
    EXPECT_TRUE(contains(mime, "To: <ops@plant.test>")) << mime;
    EXPECT_TRUE(contains(mime, "Subject: LogSort was run on "));

    // The Exchange web service with a token: signed in from the cache, then
    // the protocol is not carried here.
    writeCache(cache("ms.office365.ews.token.txt"), "at-6", "rt", "station@plant.test", 3600, now);
    G().EmailMethod = 6;
    host.questions.clear();
    send();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text.rfind(std::string("Ea- failed to send email with error: ") + UnsupportedProtocolText, 0),
              0u)
        << host.questions[0].text;
    EXPECT_TRUE(transports.SchedulerStopFlag);
    // Only the very first send reached the SMTP server. The failed attachment, the two web
    // interfaces and the unsupported protocol must not have fallen back to it.
    EXPECT_EQ(smtp.messages().size(), 1u);
}

// --- the sign-in window's parts, and the e-mail settings dialog with the client ---------------------

TEST(SignInWindow, UrlParametersAndTheEmbeddedBrowsersEvents) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // The key includes its "=" and matches in any case, so "Code=4/xy" is found with "code=". It
    // has to be the whole name: in "/?codex=1&code=2" the result is "2", and "codex=1" alone gives
    // nothing. A value after "#" does not count as a query.
    for (const Case& c : {Case{"http://x/?scope=a&Code=4/xy&z=1", "code=", "4/xy"},
                          Case{"scope=a&Code=4/xy&z=1", "code=", "4/xy"}, Case{"/?codex=1&code=2", "code=", "2"},
                          Case{"/?codex=1", "code=", ""}, Case{"https://x/nativeclient#code=abc", "code=", ""},
                          Case{"/?error=access_denied&state=s", "error=", "access_denied"}})
        EXPECT_EQ(SmtpOauthForm::GetUrlParameter(c.text, c.key), c.value) << c.text;

    vtest::QtApp();
    vtest::ScriptedHost host;
    OauthWrapper o;
    o.InitMsOffice365SmtpProvider();
    // A blank page, so that opening the window loads nothing from the network. The browser's
    // events are then raised by calling the handlers directly.
    o.authUri = "about:blank";
    o.UseHttpListener = false;
    // Set before the first Instance call, because the window works on this client. It points to a
    // local variable, so it has to be taken back before the test ends.
    SmtpOauthForm::Oauth = &o;
    // Code in the navigated address (the provider's own redirect).
    SmtpOauthForm& f = qtwin::Instance<SmtpOauthForm>();
    if (SmtpOauthForm::HasEmbeddedBrowser())
        EXPECT_NE(f.EmbeddedBrowser(), nullptr);
    else
        EXPECT_EQ(f.OauthBrowser->text().toStdString(), OauthNeedsDefaultBrowserText);
    // The code stands in the fragment here, which is not a query parameter, so the window has to
    // stay open and go on waiting.
    f.OauthBrowser_NavigateComplete2("https://login.example/common/oauth2/nativeclient#code=abc");
    EXPECT_TRUE(qtwin::IsLoaded<SmtpOauthForm>());
    f.OauthBrowser_TitleChange("Sign in to your account");
    EXPECT_EQ(f.windowTitle().toStdString(), "Sign in to your account");
    // The code is taken from the query and decoded, "%2F" becoming "/". Taking it also closes the
    // window, so f must not be used after this call.
    f.OauthBrowser_NavigateComplete2("https://login.example/common/oauth2/nativeclient?code=M.C5%2Fx&state=s");
    EXPECT_EQ(o.AuthorizationCode, "M.C5/x");
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    // Code in the page title.
    o.InitGoogleSmtpProvider();
    // The init has just put the provider's real address back, so the blank page has to be set
    // again before a new window is made.
    o.authUri = "about:blank";
    o.UseHttpListener = false;
    SmtpOauthForm& g = qtwin::Instance<SmtpOauthForm>();
    // A code in the title is not enough: without the word that marks success the text is ignored
    // and the window stays open.
    g.OauthBrowser_DocumentComplete("https://accounts.example/approval", "Denied code=1");
    EXPECT_TRUE(qtwin::IsLoaded<SmtpOauthForm>());
    // The value ends at the "&", so the scope after it does not become part of the code, while the
    // slashes inside it are kept.
    g.OauthBrowser_DocumentComplete("https://accounts.example/approval", "Success code=4/0Ab/cd&scope=email");
    EXPECT_EQ(o.AuthorizationCode, "4/0Ab/cd");
    EXPECT_FALSE(qtwin::IsLoaded<SmtpOauthForm>());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    SmtpOauthForm::Oauth = nullptr;
    EXPECT_TRUE(host.questions.empty());
}

TEST(OAuthSetup, TheDialogTakesThePresetsAndClearTokenForgetsTheCache) {
    vtest::QtApp();
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    host.onDoEvents = [](int) { QCoreApplication::processEvents(); };
    SharedState& g = G();
    g.AppDirectory = home.str();
    g.UseSmtp = -1;
    g.EmailMethod = 1;
    g.OauthEnabled = 1;
    SmtpForm& f = qtwin::Instance<SmtpForm>();
    // Choosing a protocol fills the server, address and scope fields from that provider's preset.
    // No token is requested by this.
    f.cboProtocol->setCurrentIndex(8);
    EXPECT_EQ(f.txtServer->text().toStdString(), "outlook.office365.com");
    EXPECT_EQ(f.txtAuthUrl->text().toStdString(), "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(f.txtScope->text().toStdString(), "https://outlook.office.com/SMTP.Send%20offline_access%20email%20openid");
    EXPECT_FALSE(f.ckUseClientSecretInRequest->isChecked());
    f.cboProtocol->setCurrentIndex(7);
    EXPECT_EQ(f.txtServer->text().toStdString(),
              "https://www.googleapis.com/upload/gmail/v1/users/me/messages/send?uploadType=media");
    // Back to 8 before the button is pressed, because the chosen protocol decides which cache file
    // is removed.
    f.cboProtocol->setCurrentIndex(8);
    // The content does not matter here, only whether the files exist. The second file belongs to
    // another provider and shows that the button clears one account and not all of them.
    home.write("ms.office365.smtp.token.txt", "{}");
    home.write("google.smtp.token.txt", "{}");
    f.cmdClearToken->click();
    EXPECT_FALSE(fs::exists(home.file("ms.office365.smtp.token.txt")));
    EXPECT_TRUE(fs::exists(home.file("google.smtp.token.txt")));
    EXPECT_EQ(f.lblStatusOfEmailTest->text().toStdString(), "Cleared Oauth token.");
    // The outcome is shown in the dialog's own status label, so no message box may appear that the
    // user would have to dismiss.
    EXPECT_TRUE(host.messages.empty());
    qtwin::Unload<SmtpForm>();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EndSchedulerMail();
}

}  // namespace
}  // namespace velmora
