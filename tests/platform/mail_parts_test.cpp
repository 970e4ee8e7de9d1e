// The mail parts the OAuth sign-in builds on: the loopback listener, the
// browser opener, the token answer and its cache file; and the certificate
// authorities that every TLS connection trusts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/mail/browser_opener.h"
#include "platform/mail/http_exchange.h"
#include "platform/mail/mail_text_check.h"
#include "platform/mail/smtp_session.h"
#include "platform/mail/loopback_listener.h"
#include "platform/mail/oauth_response.h"
#include "platform/mail/tls_trust.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using vtest::EnvVar;


// A browser's request to the listener, answered or not within the bound.
std::string request(int port, const std::string& text) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    // The system completes the connection from the listening socket's queue, even before the
    // listener has accepted it. The returned text lets a test tell a closed port from an empty
    // answer.
    if (!s.waitForConnected(3000)) return "no connection";  // a refusal ends it at once
    s.write(text.data(), static_cast<qint64>(text.size()));
    QByteArray answer;
    // Collects until the listener closes the connection, which marks the end of the answer; after
    // 5 seconds it gives back what has come so far.
    vtest::WaitUntil([&] {
        answer += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    // A last read for bytes still buffered when the wait ends.
    answer += s.readAll();
    return answer.toStdString();
}

class LoopbackListenerTest : public vtest::QtTest {};

TEST_F(LoopbackListenerTest, BindsLoopbackOnAFreePortAndAnswersEachRequest) {
    mail::LoopbackListener l;
    std::vector<std::string> urls;
    l.OnRequest = [&](mail::LoopbackListener& sender, const std::string& url) {
        urls.push_back(url);
        // The body is 17 bytes long (6 + 4 + 7), the Content-Length expected below.
        sender.ReplyRequest("200", "text/html; charset=utf8", "<html>done</html>");
    };
    // Port 0 lets the system pick a free port, which ListenPort then tells.
    ASSERT_TRUE(l.Create("127.0.0.1", 0)) << l.GetLastError();
    ASSERT_TRUE(l.StartListen());
    ASSERT_GT(l.ListenPort(), 0);

    // The request arrives in two pieces, as a slow browser may send it.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(l.ListenPort()));
    ASSERT_TRUE(vtest::WaitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    // The blank line that ends the headers is held back, so the request is not yet complete.
    s.write("GET /?code=4/0Ab_x-Y&scope=email HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Sends the first piece now, so that it isn't joined with the second.
    s.flush();
    // The condition can't come true: this is a plain wait of 100 ms that gives the listener time
    // to report too early, so its result is not checked.
    vtest::WaitUntil([&] { return false; }, 100);
    EXPECT_TRUE(urls.empty());
    s.write("User-Agent: test\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(vtest::WaitUntil([&] {
        answer += s.readAll();
        return answer.contains("</html>");
    }, 5000));
    // The handler gets path and query as they were sent: the slash inside the code and the & stay
    // as they are.
    EXPECT_EQ(urls, std::vector<std::string>{"/?code=4/0Ab_x-Y&scope=email"});
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Content-Type: text/html; charset=utf8\r\n"));
    EXPECT_TRUE(answer.contains("Content-Length: 17\r\n"));

    // A second request (the browser's icon) is reported too.
    std::string second = request(l.ListenPort(), "GET /favicon.ico HTTP/1.1\r\n\r\n");
    EXPECT_EQ(urls.back(), "/favicon.ico");
    EXPECT_EQ(second.rfind("HTTP/1.1 200 OK", 0), 0u);

    // What is not a complete GET within the size limit is answered by the
    // listener alone: nothing is reported and the listener keeps listening.
    std::string why;
    // Set to show that a refused request does not count as an error of the listener.
    l.OnError = [&](mail::LoopbackListener&, const std::string& d) { why = d; };
    // The count before the refusals; it must be the same after them.
    const size_t reported = urls.size();
    struct Refused {
        std::string request, status;
    };
    // One request for each refusal: a line that isn't HTTP (400), a method other than GET (405),
    // and a header of more than 8200 bytes (431).
    for (const Refused& r : {Refused{"HELLO\r\n\r\n", "400"},
                             Refused{"POST /?code=x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405"},
                             Refused{"GET /?code=" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n", "431"}}) {
        std::string answer = request(l.ListenPort(), r.request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + r.status, 0), 0u) << answer;
    }
    EXPECT_EQ(urls.size(), reported);
    EXPECT_TRUE(why.empty());

    // A spare connection that sends nothing does not hold up the request
    // that follows on another one.
    QTcpSocket spare;
    spare.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(l.ListenPort()));
    ASSERT_TRUE(vtest::WaitUntil([&] { return spare.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_EQ(request(l.ListenPort(), "GET /?code=late HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(urls.back(), "/?code=late");

    // Once closed, nothing answers at the port any more.
    const int port = l.ListenPort();
    l.Close();
    EXPECT_EQ(l.ListenPort(), 0);
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    // A refused attempt takes the socket back to the unconnected state.
    EXPECT_TRUE(vtest::WaitUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(LoopbackListenerTest, AnswerAndCloseFromInsideTheRequest) {
    // As the sign-in does once it has the code: reply, then close at once.
    mail::LoopbackListener l;
    // The reply is handed over just before Close, in the listener's own handler. Close must still
    // let the whole answer out, and the listener must outlive the return from the handler.
    l.OnRequest = [](mail::LoopbackListener& sender, const std::string&) {
        sender.ReplyRequest("200", "text/html; charset=utf8", "<html>Oauth is completed</html>");
        sender.Close();
    };
    ASSERT_TRUE(l.Create("127.0.0.1", 0));
    ASSERT_TRUE(l.StartListen());
    const int port = l.ListenPort();
    std::string answer = request(port, "GET /?code=abc HTTP/1.1\r\n\r\n");
    EXPECT_NE(answer.find("Oauth is completed"), std::string::npos) << answer;
    EXPECT_EQ(l.ListenPort(), 0);
    // This is what request returns when nothing listens at the port.
    EXPECT_EQ(request(port, "GET /?code=again HTTP/1.1\r\n\r\n"), "no connection");
}

TEST_F(LoopbackListenerTest, DropsAConnectionThatStaysIdle) {
    // The argument shortens the idle limit, so that the drop comes well within the 5-second wait
    // below.
    mail::LoopbackListener l(300);
    ASSERT_TRUE(l.Create("127.0.0.1", 0));
    ASSERT_TRUE(l.StartListen());
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(l.ListenPort()));
    ASSERT_TRUE(vtest::WaitUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    // The first line is whole but the headers are not ended, so a connection that has sent
    // something still counts as idle when no more follows.
    idle.write("GET /?code=x HTTP/1.1\r\n");  // and nothing more
    EXPECT_TRUE(vtest::WaitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST_F(LoopbackListenerTest, RefusesAnyAddressButLoopbackAndABusyPort) {
    mail::LoopbackListener l;
    EXPECT_FALSE(l.Create("0.0.0.0", 0));
    EXPECT_NE(l.GetLastError().find("127.0.0.1"), std::string::npos);
    EXPECT_FALSE(l.StartListen());

    mail::LoopbackListener first, second;
    ASSERT_TRUE(first.Create("127.0.0.1", 0));
    // The first listener has not called StartListen, yet its port is known and taken: Create is
    // what binds it.
    EXPECT_FALSE(second.Create("127.0.0.1", first.ListenPort()));
    EXPECT_FALSE(second.GetLastError().empty());
}

TEST(BrowserOpener, OnlyWebAddressesAndAnOpenerOfTheTestsOwn) {
    // Each of these must be turned down with false: other schemes, a program's path, a text that a
    // command would read as an option, and no address.
    mail::DefaultBrowserOpener desktop;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "-e", "ftp://x", ""})
        EXPECT_FALSE(desktop.OpenUrl(url)) << url;

    // Replaces just the opening; the completion title is kept by the base class.
    struct Recorder : mail::BrowserOpener {
        std::vector<std::string> opened;
        bool OpenUrl(const std::string& url) override {
            opened.push_back(url);
            return true;
        }
    } recorder;
    // The recorder lives on the stack, so it must be taken out again before the test ends, or the
    // opener in use would point to a dead object.
    mail::SetBrowserOpener(&recorder);
    EXPECT_TRUE(mail::CurrentBrowserOpener().OpenUrl("https://accounts.example/o/oauth2/v2/auth?client_id=x"));
    mail::CurrentBrowserOpener().SetCompletionTitle("Oauth is completed");
    mail::SetBrowserOpener(nullptr);
    EXPECT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.CompletionTitle(), "Oauth is completed");
    // Compares addresses: after nullptr another opener is in use.
    EXPECT_NE(&mail::CurrentBrowserOpener(), &recorder);
}

// --- token answers and the cache ---------------------------------------------------

std::string jwt(const std::string& claims) {
    // Base64 in the URL alphabet without the closing = signs, the form the parts of a JWT have.
    auto b64 = [](const std::string& s) {
        return QByteArray::fromStdString(s)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .toStdString();
    };
    // Three parts joined by dots. The last one is a fixed text, as these tests look at the claims.
    return b64(R"({"alg":"RS256"})") + "." + b64(claims) + ".c2lnbmF0dXJl";
}

TEST(OAuthResponse, TokensLifetimeAndTheUsersAddress) {
    const std::string google = R"({"access_token":"ya29.a0","expires_in":3599,"refresh_token":"1//0g",)"
                               R"("scope":"email","token_type":"Bearer","id_token":")" +
                               jwt(R"({"email":"ops@plant.test","email_verified":true,"sub":"1"})") + "\"}";
    // One parser takes the answers in turn, so the checks also show that a Load leaves nothing of
    // the answer before.
    mail::OAuthResponseParser p;
    ASSERT_TRUE(p.Load(google, false));
    EXPECT_EQ(p.AccessToken, "ya29.a0");
    EXPECT_EQ(p.RefreshToken, "1//0g");
    EXPECT_EQ(p.ExpiresIn, 3599);
    EXPECT_EQ(p.UserEmail, "ops@plant.test");

    // Microsoft accounts name the user by preferred_username; the lifetime
    // may come as text.
    const std::string microsoft = R"({"access_token":"EwB","expires_in":"3600","id_token":")" +
                                  jwt(R"({"preferred_username":"qa@plant.test","email":"other@x.test"})") + "\"}";
    ASSERT_TRUE(p.Load(microsoft, true));
    EXPECT_EQ(p.UserEmail, "qa@plant.test");
    EXPECT_EQ(p.ExpiresIn, 3600);
    // This answer has no refresh token, so the one from the first answer must not remain.
    EXPECT_EQ(p.RefreshToken, "");
    // The same text with the flag off: now the email claim names the user and preferred_username
    // is passed over.
    ASSERT_TRUE(p.Load(microsoft, false));
    EXPECT_EQ(p.UserEmail, "other@x.test");

    // A refresh answer has no id_token; an error answer no token; a page
    // that is not JSON is no answer at all.
    ASSERT_TRUE(p.Load(R"({"access_token":"new","expires_in":0})", false));
    EXPECT_EQ(p.UserEmail, "");
    EXPECT_EQ(p.ExpiresIn, 0);
    // Load succeeds for JSON that reports an error, so a caller must look at AccessToken as well
    // as at the result.
    ASSERT_TRUE(p.Load(R"({"error":"invalid_grant"})", false));
    EXPECT_EQ(p.AccessToken, "");
    EXPECT_FALSE(p.Load("<html>Bad Request</html>", false));
    // An id_token that can't be read costs the address, not the answer.
    ASSERT_TRUE(p.Load(R"({"access_token":"x","id_token":"not-a-token"})", true));
    EXPECT_EQ(p.UserEmail, "");
    // The middle part is not Base64, so there are no claims to give.
    EXPECT_EQ(mail::JwtClaims("a.%%%.c"), "");
}

TEST(OAuthResponse, CacheIsWrittenWholeForTheUserAloneAndReadBack) {
    vtest::TempDir dir;
    const std::string path = (dir.path() / "google.smtp.token.txt").string();
    mail::OAuthResponseParser p;
    p.AccessToken = "ya29.a0";
    p.RefreshToken = "1//0g";
    p.UserEmail = "ops@plant.test";
    p.ExpiresIn = 3599;
    // A time in whole seconds, so the comparison after reading back doesn't depend on finer parts
    // of a second.
    p.IssueTime = std::chrono::system_clock::time_point(std::chrono::seconds(1767000000));
    std::string error;
    ASSERT_TRUE(p.SaveCache(path, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and leaves out the file type; 0600 is read and write for
    // the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    mail::OAuthResponseParser back;
    ASSERT_TRUE(back.LoadCache(path));
    EXPECT_EQ(back.AccessToken, "ya29.a0");
    EXPECT_EQ(back.RefreshToken, "1//0g");
    EXPECT_EQ(back.UserEmail, "ops@plant.test");
    EXPECT_EQ(back.ExpiresIn, 3599);
    EXPECT_EQ(back.IssueTime, p.IssueTime);

    // A rewrite replaces the file whole and leaves nothing beside it; a
    // readable old file becomes one for the user alone.
    ::chmod(path.c_str(), 0644);
    p.AccessToken = "second";
    ASSERT_TRUE(p.SaveCache(path, error));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Counts the entries in the directory: one means that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ASSERT_TRUE(back.LoadCache(path));
    EXPECT_EQ(back.AccessToken, "second");

    // A failed write keeps the old file; a missing or foreign file reads as
    // nothing and changes nothing.
    EXPECT_FALSE(p.SaveCache((dir.path() / "gone" / "x.txt").string(), error));
    EXPECT_NE(error.find("Could not write the token cache"), std::string::npos);
    std::ofstream(dir.path() / "foreign.txt") << "access_token=abc\n";
    EXPECT_FALSE(back.LoadCache((dir.path() / "foreign.txt").string()));
    EXPECT_FALSE(back.LoadCache((dir.path() / "missing.txt").string()));
    // Both failed loads must leave the token that was read before them.
    EXPECT_EQ(back.AccessToken, "second");
}

TEST(TlsTrust, FollowsSslCertFileAndSslCertDir) {
    {
        // The inner block keeps this pair of settings apart from the pair below. A list of
        // directories comes through as one text, with its colon.
        EnvVar file("SSL_CERT_FILE", "/etc/plant/ca.pem");
        EnvVar dir("SSL_CERT_DIR", "/etc/plant/certs:/etc/ssl/certs");
        mail::TlsTrust t = mail::TlsTrustFromEnvironment();
        EXPECT_EQ(t.caFile, "/etc/plant/ca.pem");
        EXPECT_EQ(t.caDir, "/etc/plant/certs:/etc/ssl/certs");
    }
    EnvVar file("SSL_CERT_FILE", "");
    EnvVar dir("SSL_CERT_DIR", "");
    mail::TlsTrust t = mail::TlsTrustFromEnvironment();
    EXPECT_EQ(t.caFile, "");
    EXPECT_EQ(t.caDir, "");
}

class SmtpSessionTest : public vtest::QtTest {};

// A session ended in the middle of a send while the server keeps silent, by
// Terminate or by its own end: the connection is closed at once, no handler
// runs after, and nothing of what libcurl reports while closing is kept.
TEST_F(SmtpSessionTest, EndedWhileTheServerKeepsSilentItClosesAtOnceAndReportsNothing) {
    // The system completes the connection for the listening socket, but no greeting is sent, so
    // the session stays waiting at the start of the SMTP dialogue.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    mail::SmtpJob job;
    job.server = "127.0.0.1";
    job.port = silent.serverPort();
    job.from = "reports@station.test";
    job.recipients = {"ops@plant.test"};
    job.message = "Subject: x\r\n\r\nx\r\n";
    // The first pass ends the session with Terminate, the second by destroying it.
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "terminated");
        // The three handlers raise the same counter, so one comparison shows whether one of them
        // ran.
        int calls = 0;
        std::vector<std::string> traced;
        mail::SmtpHandlers handlers;
        handlers.trace = [&](mail::TraceKind, const std::string& line) {
            ++calls;
            traced.push_back(line);
        };
        handlers.connected = [&] { ++calls; };
        handlers.finished = [&](int, const std::string&) { ++calls; };
        // Held by pointer so that the test can destroy it at a chosen moment.
        auto session = std::make_unique<mail::SmtpSession>();
        std::string error;
        ASSERT_TRUE(session->Start(job, handlers, error)) << error;
        std::unique_ptr<QTcpSocket> peer;
        ASSERT_TRUE(vtest::WaitUntil([&] {
            // The session moves forward when it is stepped, so each turn of the wait steps it and
            // then looks for the connection at the server.
            session->Step(10);
            peer.reset(silent.nextPendingConnection());
            return peer != nullptr;
        }));
        // Waits for a first trace line, which proves that the handlers are connected; otherwise an
        // unchanged count would say nothing.
        ASSERT_TRUE(vtest::WaitUntil([&] {
            session->Step(10);
            return !traced.empty();
        }));
        ASSERT_TRUE(session->Running());
        const int before = calls;
        if (destroyed) {
            session.reset();
        } else {
            session->Terminate();
            EXPECT_FALSE(session->Running());
            // After Terminate both calls must do nothing, and RunToEnd must return instead of
            // waiting for the silent server.
            session->Step(10);
            session->RunToEnd();
        }
        EXPECT_EQ(calls, before);
        // The wait also gives late calls a chance to arrive, which is why the count is compared
        // once more after it.
        EXPECT_TRUE(vtest::WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(calls, before);
    }
}

TEST(MailTextCheck, WhatCouldEndACommandOrAddALineNeverReachesTheWire) {
    struct Case {
        std::string address;
        std::string fault;  // "" when it may stand
    };
    // The expected fault is a phrase that completes a message, as in "The To address ... holds a
    // line break". The row with the zero byte gives its length, 16, because a string built from
    // the bare literal would end at that byte.
    const std::vector<Case> cases = {
        {"ops@plant.test", ""},
        {"o'brien+night@plant-3.test", ""},
        {"", "is empty"},
        {"victim@plant.test>\r\nRCPT TO:<evil@attacker.test", "holds a line break"},
        {"ops@plant.test\nBcc: evil@attacker.test", "holds a line break"},
        {std::string("nul\0x@plant.test", 16), "holds a control character"},
        {"tab\tx@plant.test", "holds a control character"},
        {"ops@plant.test>", "holds the character \">\""},
        {"<ops@plant.test", "holds the character \"<\""},
        {"ops@plant.test,evil@attacker.test", "holds the character \",\""},
        {"ops@plant.test;evil@attacker.test", "holds the character \";\""},
        {"two words@plant.test", "holds a blank"},
    };
    for (const Case& c : cases) {
        // Printable makes the address fit for one line of the failure message, as some of the
        // cases hold line breaks.
        SCOPED_TRACE(mail::Printable(c.address));
        EXPECT_EQ(mail::AddressFault(c.address), c.fault);
    }
    // A header value may hold tabs, blanks, commas and letters outside ASCII; in an address the
    // tab, the blank and the comma are faults.
    EXPECT_EQ(mail::HeaderValueFault("Reports\tof the night, 3 (no reply) — Prüfstation"), "");
    EXPECT_EQ(mail::HeaderValueFault("Reports\r\nBcc: evil@attacker.test"), "holds a line break");
    // The length 3 keeps the zero byte in the string.
    EXPECT_EQ(mail::HeaderValueFault(std::string("a\0b", 3)), "holds a control character");
    // One question mark for each control character: \r and \n give two, the tab one, so the length
    // stays the same.
    EXPECT_EQ(mail::Printable("a\r\nb\tc"), "a??b?c");

    // The transports themselves refuse such text, whoever hands it over:
    // nothing is connected to, nothing is sent.
    mail::SmtpJob job;
    job.server = "127.0.0.1";
    job.port = 1;
    job.from = "reports@station.test";
    // The first recipient is in order and the second is not, so Start has to check the whole list;
    // one fault stops the job for both.
    job.recipients = {"ops@plant.test", "victim@plant.test>\r\nRCPT TO:<evil@attacker.test"};
    job.message = "Subject: x\r\n\r\nx\r\n";
    mail::SmtpSession session;
    std::string error;
    EXPECT_FALSE(session.Start(job, {}, error));
    EXPECT_EQ(error, "The To address \"victim@plant.test>??RCPT TO:<evil@attacker.test\" holds a line break; "
                     "nothing was sent");
    EXPECT_FALSE(session.Running());
    // The recipients are put right first, so the next refusal can come from the sender alone.
    job.recipients = {"ops@plant.test"};
    job.from = "reports@station.test>\r\nRCPT TO:<evil@attacker.test";
    EXPECT_FALSE(session.Start(job, {}, error));
    EXPECT_EQ(error.rfind("The sender address ", 0), 0u) << error;

    mail::HttpJob request;
    request.url = "https://127.0.0.1:1/send";
    // The part after the line break would be a header line of its own if it were sent.
    request.headers = {"Authorization: Bearer tok\r\nX-Injected: yes"};
    mail::HttpExchange exchange;
    bool finished = false;
    // A refusal comes back as the result of Start and in error; the handler for the finished
    // request is not called, so a caller must deal with both ways.
    EXPECT_FALSE(exchange.Start(request, [&](const mail::HttpResult&) { finished = true; }, error));
    EXPECT_EQ(error, "The request header Authorization holds a line break; nothing was sent");  // not the token
    EXPECT_FALSE(exchange.Running());
    EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace velmora
