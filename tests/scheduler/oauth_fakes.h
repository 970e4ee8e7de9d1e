// Loopback stand-ins for a mail provider's OAuth side, for the token tests:
// one HTTPS server on 127.0.0.1 (Python's standard http.server with ssl) with
// a certificate signed by a throw-away test CA. It plays the authorization
// endpoint (answers 302 to the redirect URI with a code and the state, and
// keeps the PKCE challenge), the token endpoint (code and refresh grants,
// an unsigned id_token holding "email"), the Gmail API upload and the Graph
// sendMail. What it does is steered by a control file; every request is
// recorded. And a test "browser" that follows the sign-in address on a
// thread of its own, as the user's browser would.
#pragma once

#include <QJsonObject>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "platform/mail/browser_opener.h"
#include "support/temp_dir.h"

namespace velmora::vtest {

struct FakeRequest {
    std::string method, path, query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string header(const std::string& name) const;
};

class OAuthFakeServer {
public:
    OAuthFakeServer();
    ~OAuthFakeServer();
    OAuthFakeServer(const OAuthFakeServer&) = delete;
    OAuthFakeServer& operator=(const OAuthFakeServer&) = delete;

    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    // "https://127.0.0.1:PORT"
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The test CA's certificate.
    std::string caFile() const;

    // Steering, as JSON keys:
    //   authorize: "code" (default), "error" (302 to "/?error=x"), "wrongstate"
    //   code: the code handed out (default "4/0Ab+c&d%e")
    //   token: "ok" (default), "400", "noemail", "hang", "norefresh"
    //   access_token, refresh_token, email, expires_in
    void setControl(const QJsonObject& control);
    std::vector<FakeRequest> requests() const;
    // The token requests' form bodies, in order.
    std::vector<std::string> tokenBodies() const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool started_ = false;
    std::string error_;
};

// Where the server at `url` sends a browser (its Location), "" when nowhere.
std::string RedirectOf(const std::string& url, const std::string& caFile);

// The user's browser: opens the sign-in address on its own thread and
// follows the redirects to the program's listener. Before that it may send
// the listener requests of its own (each a path and query), keeping their
// answers.
class TestBrowser : public mail::BrowserOpener {
public:
    explicit TestBrowser(std::string caFile);
    ~TestBrowser() override;

    std::vector<std::string> beforeSignIn;
    bool followSignIn = true;

    bool OpenUrl(const std::string& url) override;
    void join();

    struct Answer {
        long status = 0;
        std::string body;
    };
    std::vector<std::string> opened;      // every address it was asked to open
    std::vector<Answer> earlyAnswers;     // answers to beforeSignIn, in order
    Answer signIn;                        // the last page of the sign-in
    std::string signInUrl;                // the address that page came from
    // What the main thread saw of the sign-in window while it waited.
    std::string caption, pageText;

private:
    std::string caFile_;
    std::thread thread_;
};

}  // namespace velmora::vtest
