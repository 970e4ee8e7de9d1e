// One SMTP delivery through libcurl: plain SMTP, SMTP upgraded by STARTTLS,
// or SMTP inside TLS from the first byte. The session runs on the window
// thread: Step() lets the transfer move on and then hands what happened to
// the caller's handlers, never from inside a libcurl callback, so a handler
// may let window events run. RunToEnd() drives a session until it is over;
// StartTimed() lets a timer of the event loop drive it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace velmora::mail {

enum class Security {
    None,      // plain SMTP; STARTTLS is not attempted
    StartTls,  // STARTTLS is required before anything else is sent
    Implicit,  // TLS from the first byte (smtps)
    Auto,      // TLS from the first byte, or STARTTLS when the server greets in the clear
};

enum class AuthMethod {
    PlainOrLogin,  // whichever of the two the server offers
    Plain,
    Login,
    XOAuth2,  // user name and bearer token
};

struct SmtpJob {
    std::string server;
    int port = 25;
    Security security = Security::None;
    bool login = false;
    AuthMethod auth = AuthMethod::Plain;
    std::string user;
    std::string password;     // for Plain and Login
    std::string bearerToken;  // for XOAuth2
    std::string from;
    std::vector<std::string> recipients;
    std::string message;  // the whole message as sent after DATA, CR LF line ends
    // Certificates to trust in place of SSL_CERT_FILE and the system's store;
    // empty: those (see tls_trust.h).
    std::string caFile;
    long connectTimeoutSeconds = 30;
    long responseTimeoutSeconds = 60;
};

enum class TraceKind { Info, FromServer, ToServer };

struct SmtpHandlers {
    // Every protocol line (without its line end) and libcurl's notes.
    std::function<void(TraceKind, const std::string&)> trace;
    std::function<void()> connected;      // the server greeted
    std::function<void()> authenticated;  // the login was accepted
    std::function<void(long long sent, long long total)> sending;
    // The end: code 0 on success, else the libcurl error code and a description
    // that carries the server's last reply.
    std::function<void(int code, const std::string& description)> finished;
};

class SmtpSession {
public:
    SmtpSession();
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // Begins a delivery. False (with the reason in `error`) when it could not
    // be started; nothing is reported through the handlers then.
    bool Start(const SmtpJob& job, SmtpHandlers handlers, std::string& error);
    // Moves the transfer on, waiting at most `waitMs` for the network, and
    // delivers the events that came of it. Does nothing while not running or
    // when called again from inside one of its own handlers.
    void Step(int waitMs);
    // Steps until the delivery is over.
    void RunToEnd();
    // The same, letting window events run between the waits on the network
    // (so a Stop button can end it: Terminate from an event ends the loop).
    void RunWithEvents();
    // Steps from a 10 ms timer of the event loop until the delivery is over.
    void StartTimed();
    // Ends any delivery in progress without reporting it.
    void Terminate();
    bool Running() const;
    // One of its own handlers is running: it cannot move on until that returns.
    bool InHandler() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Logs in to a POP3 server and out again (the login some servers want
// before they take mail). False with the reason in `error`.
bool PopLogin(const std::string& server, const std::string& user, const std::string& password,
              const std::string& caFile, std::string& error);

// libcurl's text for one of its error codes.
std::string CurlErrorText(int code);

}  // namespace velmora::mail
