// A real SMTP server on 127.0.0.1 for mail tests, started from Debian's
// python3 with aiosmtpd: a plain port, a STARTTLS port and a port with TLS
// from the first byte, the last two requiring a login (PLAIN, LOGIN or
// XOAUTH2), and a small POP3 server for the login before sending. It
// refuses (550) every recipient whose local part begins with "refused", and
// keeps every line a client sent. Its certificate is a fresh self-signed one
// for 127.0.0.1 and localhost; a second, unrelated certificate stands for
// one the client must not trust.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "support/temp_dir.h"

namespace velmora::vtest {

struct ReceivedMail {
    std::string port;  // "plain", "starttls" or "tls"
    std::string mailFrom;
    std::vector<std::string> rcptTos;
    std::string login;  // the user name that logged in, or ""
    bool tls = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // the first text part, decoded
    std::vector<std::pair<std::string, std::string>> attachments;  // file name, bytes
    std::string raw;   // the message as received
    std::vector<std::string> defects;  // what the standard parser found wrong in it (header defects "Name: kind")
    std::string header(const std::string& name) const;
};

class SmtpServer {
public:
    SmtpServer(std::string user = "station", std::string password = "s3cret-Pass");
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // False when it could not be started; error() says why.
    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    int plainPort = 0, startTlsPort = 0, tlsPort = 0;
    int popPort = 0;  // a POP3 server that knows the same user
    // The user names that logged in to the POP3 server, in order.
    std::vector<std::string> popLogins() const;
    // The user names that logged in by XOAUTH2 (the password serving as the
    // bearer token), in order.
    std::vector<std::string> xoauth2Logins() const;
    // Every line any client sent, in order (message text included), without
    // its line end.
    std::vector<std::string> commands() const;
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    std::string certFile() const;       // the server's certificate
    std::string untrustedCertFile() const;  // some other certificate

    // Messages received so far, in order of arrival.
    std::vector<ReceivedMail> messages() const;
    // Waits (bounded) until at least `count` messages have arrived.
    bool waitForMessages(size_t count, int ms = 10000) const;

private:
    std::vector<std::string> lines(const char* name) const;
    TempDir dir_;
    std::string user_, password_;
    pid_t pid_ = -1;
    bool started_ = false;
    std::string error_;
};

}  // namespace velmora::vtest
