/*
 * Carries a mail from a component's properties to a server and reports the outcome through its
 * event handlers. Both components have BuildMailText turn the properties into one message text
 * before the mail connection starts, then fill a job and hand it to a session with handlers. The
 * plain client waits until the attempt is over; the TLS client may return earlier, so its handlers
 * capture the object and values but no reference to a local. A generation counter lets queued
 * errors of the TLS client notice that the send was terminated or the object is gone.
 */
#include "scheduler/mail_components.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <QTimer>

#include "core/credentials.h"
#include "platform/host.h"
#include "scheduler/mail_message.h"

namespace velmora {

namespace {

// Attachment paths separated by ";", blanks trimmed, empty ones dropped.
std::vector<std::string> splitPaths(const std::string& list) { return SplitAddressList(list); }

}  // namespace

void SendMailComponent::Send() {
    auto failed = [this](const std::string& why) {
        if (SendFailed) SendFailed(why);
    };
    // Only a Terminate that comes after this point counts; one made before Send has no effect on
    // it.
    stopped_ = false;
    if (Status) Status("Connecting to " + SmtpHost);
    // The Status handler just called may have used Terminate, so the flag is read before anything
    // goes to a server.
    if (stopped_) return failed("The message was not sent: the send was stopped");
    if (PopLogin) {
        std::string error;
        if (!mail::PopLogin(POP3Host, UserName, Password, CaFile, error)) {
            failed(error);
            return;
        }
    }
    MailMessage m;
    m.fromAddress = From;
    m.fromName = FromDisplayName;
    m.to = Recipients;
    m.subject = Subject;
    m.body = Message;
    m.html = AsHTML;
    m.priority = Priority;
    m.receipt = Receipt;
    m.uuencode = EncodeType == 1;
    m.attachments = splitPaths(Attachment);
    mail::SmtpJob job;
    std::string error;
    if (!BuildMailText(m, host::Now(), job.message, error)) {
        failed(error);
        return;
    }
    job.server = SmtpHost;
    job.port = SmtpPort;
    job.security = mail::Security::None;
    job.login = UseAuthentication;
    job.auth = mail::AuthMethod::PlainOrLogin;
    job.user = UserName;
    job.password = Password;
    job.from = From;
    job.recipients = m.to;
    bool done = false;
    mail::SmtpHandlers h;
    h.connected = [this] {
        if (Status) Status("Connected to " + SmtpHost);
    };
    h.authenticated = [this] {
        if (Status) Status("Authenticated");
    };
    h.sending = [this](long long sent, long long total) {
        // Multiplying before dividing keeps the percentage from falling to 0: 512 of 2048 gives
        // 51200 / 2048 = 25.
        if (Progress) Progress(static_cast<int>(sent * 100 / total));
    };
    // Taking done by reference works because Send stays in RunWithEvents below while the session
    // runs.
    h.finished = [this, &done, failed](int code, const std::string& description) {
        done = true;
        if (code == 0) {
            if (SendSuccesful) SendSuccesful();
        } else {
            failed(description);
        }
    };
    // Catches a Terminate that came since the first check, before the session is started.
    if (stopped_) return failed("The message was not sent: the send was stopped");
    if (!session_.Start(job, std::move(h), error)) {
        failed(error);
        return;
    }
    session_.RunWithEvents();
    // If the session ended without calling finished, as a terminated one can, the failure is
    // raised here, so the caller still gets an outcome.
    if (!done) failed(stopped_ ? "The message was not sent: the send was stopped" : "The message was not sent");
}

// The second argument is ignored. Recipients add up over calls and from one send to the next until
// ClearRecipient.
void TlsMailComponent::AddRecipientEx(const MailAddresses& list, int) {
    for (const std::string& a : list.Addresses()) recipients_.push_back(a);
}

// The file is opened only to see that it can be read. Just the path is kept and SendMail reads the
// contents, so the file must still be there then.
int TlsMailComponent::AddAttachment(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lastError_ = std::string("The file cannot be read: ") + std::strerror(errno);
        return -1;
    }
    attachments_.push_back(path);
    return 0;
}

// A failure before the connection: asynchronously it arrives as the other
// events do, once window events run.
void TlsMailComponent::raiseError(int code, const std::string& description) {
    if (Asynchronous != 1) {
        if (OnError) OnError(code, description);
        return;
    }
    // The timer may fire after the object has ended, so the callback holds a weak pointer and must
    // lock it before touching any member. The number copied beside it marks the send: an error
    // queued at generation 4 is dropped once Terminate has made it 5.
    std::weak_ptr<unsigned> alive = generation_;
    const unsigned gen = *generation_;
    ++queuedEvents_;
    QTimer::singleShot(0, [this, alive, gen, code, description] {
        auto g = alive.lock();
        if (!g) return;  // gone
        // Counted down before the generation check, so a dropped event also leaves the count;
        // otherwise Busy would stay true and FinishPendingSend would wait without end.
        --queuedEvents_;
        if (*g != gen) return;  // terminated
        if (OnError) OnError(code, description);
    });
}

void TlsMailComponent::FinishPendingSend() {
    session_.RunWithEvents();
    http_.RunWithEvents();
    // A handler run by DoEvents could end the object, so the loop tests the weak pointer before it
    // reads queuedEvents_.
    std::weak_ptr<unsigned> alive = generation_;
    while (!alive.expired() && queuedEvents_ > 0) host::DoEvents(0);
}

TlsMailComponent::~TlsMailComponent() { ++*generation_; }

// Returns -1 when the send could not be started, with the error raised or queued through
// raiseError. A 0 does not mean delivered: a refusal by the server comes through OnError even when
// the call is synchronous.
int TlsMailComponent::SendMail() {
    auto fail = [this](int code, const std::string& why) {
        attachments_.clear();
        raiseError(code, why);
    };
    if (Protocol != 0 && Protocol != 3 && Protocol != 4) {
        fail(-1, UnsupportedProtocolText);
        return -1;
    }
    MailMessage m;
    m.fromAddress = FromAddr;
    m.fromName = FromName;
    m.to = recipients_;
    m.subject = Subject;
    m.body = BodyText;
    m.html = BodyFormat == 1;
    // Maps 0 normal, 1 high, 2 low to the message's scale of 1 high, 3 normal, 5 low, so 2 becomes
    // 5 and an unknown value becomes 3.
    m.priority = Priority == 1 ? 1 : Priority == 2 ? 5 : 3;
    m.attachments = attachments_;
    // Attachments belong to one send and are dropped even if it fails, while recipients_ stays for
    // the next.
    attachments_.clear();
    mail::SmtpJob job;
    std::string error;
    if (!BuildMailText(m, host::Now(), job.message, error)) {
        fail(-1, error);
        return -1;
    }
    if (Protocol == 3 || Protocol == 4) return sendThroughWebInterface(job.message);
    job.server = ServerAddr;
    // ServerPort counts only with ConnectType 1: 587 is then used as given, but 0 or another
    // ConnectType gives 465.
    job.port = ConnectType == 1 && ServerPort > 0 ? ServerPort : 465;
    job.security = TlsMode;
    job.login = !UserName.empty() || !Password.empty();
    job.user = UserName;
    // With AuthType 5 the Password property holds the access token, and job.password is left
    // unset.
    if (AuthType == 5) {
        job.auth = mail::AuthMethod::XOAuth2;
        job.bearerToken = Password;
    } else {
        job.auth = mail::AuthMethod::PlainOrLogin;
        job.password = Password;
    }
    job.from = FromAddr;
    job.recipients = recipients_;
    job.caFile = CaFile;
    if (!LogFileName.empty()) log_.Open(LogFileName);

    mail::SmtpHandlers h;
    h.trace = [this](mail::TraceKind kind, const std::string& line) { log_.Write(kind, line); };
    h.connected = [this] {
        if (OnConnected) OnConnected();
    };
    h.authenticated = [this] {
        if (OnAuthenticated) OnAuthenticated();
    };
    h.sending = [this](long long sent, long long total) {
        if (OnSending) OnSending(sent, total);
    };
    h.finished = [this](int code, const std::string& description) {
        log_.Write(mail::TraceKind::Info, code == 0 ? "Message sent" : "Failed: " + description);
        // The log is closed before OnClosed or OnError runs, so the handler finds the connection
        // log already finished.
        log_.Close();
        if (code == 0) {
            if (OnClosed) OnClosed();
        } else {
            if (OnError) OnError(code, description);
        }
    };
    if (!session_.Start(job, std::move(h), error)) {
        log_.Close();
        fail(-1, error);
        return -1;
    }
    if (Asynchronous == 1)
        session_.StartTimed();
    else
        session_.RunToEnd();
    return 0;
}

namespace {

// The address of a web-interface send: the server as given when it names a
// path, else the interface's own path on that host.
std::string webInterfaceUrl(const std::string& server, const char* path) {
    std::string url = server.find("://") == std::string::npos ? "https://" + server : server;
    if (url.find('/', url.find("://") + 3) == std::string::npos) url += path;
    return url;
}

}  // namespace

// The Gmail API takes the message as it is; Microsoft Graph takes it in
// Base64. Both want the access token as a bearer token.
int TlsMailComponent::sendThroughWebInterface(const std::string& message) {
    // The job built below has no recipient list; the addresses travel only in the message's own To
    // header.
    if (AuthType != 5 || Password.empty()) {
        raiseError(-1, "Sending through the provider's web interface needs an access token");
        return -1;
    }
    mail::HttpJob job;
    job.caFile = CaFile;
    job.headers.push_back("Authorization: Bearer " + Password);
    if (Protocol == 3) {
        job.url = webInterfaceUrl(ServerAddr, "/upload/gmail/v1/users/me/messages/send?uploadType=media");
        job.headers.push_back("Content-Type: message/rfc822");
        job.body = message;
    } else {
        job.url = webInterfaceUrl(ServerAddr, "/v1.0/me/sendMail");
        job.headers.push_back("Content-Type: text/plain");
        job.body = Base64Encode(message);
    }
    if (!LogFileName.empty()) log_.Open(LogFileName);
    log_.Write(mail::TraceKind::ToServer, "POST " + job.url + " (" + std::to_string(job.body.size()) + " bytes)");
    const long long total = static_cast<long long>(job.body.size());
    std::string error;
    auto finished = [this, total](const mail::HttpResult& r) {
        // Any status from 200 to 299 counts as sent, so 202 succeeds; a redirect such as 302 is
        // reported as a failure.
        if (r.answered && r.status >= 200 && r.status < 300) {
            log_.Write(mail::TraceKind::FromServer, "HTTP " + std::to_string(r.status));
            log_.Write(mail::TraceKind::Info, "Message sent");
            log_.Close();
            // Progress is raised once, as complete, just before OnClosed.
            if (OnSending) OnSending(total, total);
            if (OnClosed) OnClosed();
            return;
        }
        const std::string why = r.answered ? "The server answered " + std::to_string(r.status) + ": " + r.body
                                            : r.error;
        log_.Write(mail::TraceKind::Info, "Failed: " + why);
        log_.Close();
        // The error code is the HTTP status when the server answered, such as 401, and -1 when no
        // answer came.
        if (OnError) OnError(r.answered ? static_cast<int>(r.status) : -1, why);
    };
    if (!http_.Start(job, finished, error)) {
        log_.Close();
        raiseError(-1, error);
        return -1;
    }
    if (Asynchronous == 1)
        http_.StartTimed();
    else
        http_.RunWithEvents();
    return 0;
}

void TlsMailComponent::Terminate() {
    // Moving the generation on silences errors already queued. Their timers still fire and count
    // down queuedEvents_, so Busy can stay true until window events have run.
    ++*generation_;
    session_.Terminate();
    http_.Terminate();
    log_.Close();
}

}  // namespace velmora
