#include "platform/mail/smtp_session.h"

#include "platform/host.h"
#include "platform/mail/curl_transfer.h"
#include "platform/mail/mail_text_check.h"
#include "platform/mail/tls_trust.h"

#include <curl/curl.h>

#include <cstring>

namespace velmora::mail {

namespace {

std::string trimLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string CurlErrorText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }

bool PopLogin(const std::string& server, const std::string& user, const std::string& password,
              const std::string& caFile, std::string& error) {
    CurlGlobalInit();
    CURL* easy = curl_easy_init();
    if (!easy) {
        error = "The mail library could not be started";
        return false;
    }
    char errbuf[CURL_ERROR_SIZE]{};
    std::string url = "pop3://" + server + "/";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    ApplyTlsTrust(easy, caFile);
    CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (code == CURLE_OK) return true;
    error = "POP login to " + server + " failed: " + curl_easy_strerror(code);
    if (errbuf[0]) error += ": " + std::string(errbuf);
    return false;
}

struct SmtpSession::Impl {
    SmtpJob job;
    SmtpHandlers handlers;
    CurlTransfer curl;
    size_t readPos = 0;
    bool running = false;
    bool inStep = false;
    bool greeted = false;
    bool triedStartTlsFallback = false;
    unsigned generation = 0;  // moves on with every Start and Terminate
    Security attempt = Security::None;
    std::string partialIn;           // server bytes not yet ending in a line end
    std::vector<std::string> reply;  // lines of the server's last complete reply
    std::vector<std::function<void()>> pending;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    StepTimer timer{[this] { step(0); }};

    // A session ended while its transfer runs: libcurl still reports its
    // closing ("Closing connection ...") through debugCb. That must happen
    // here, while every member is whole, and go nowhere. Left to the member
    // destructors, `curl` would end after `pending` and queue onto it.
    ~Impl() {
        *alive = false;
        handlers = {};
        curl.Abort();
    }

    void queueTrace(TraceKind kind, std::string line) {
        if (!handlers.trace) return;
        pending.push_back([h = handlers.trace, kind, line = std::move(line)] { h(kind, line); });
    }

    void fromServer(const char* data, size_t size) {
        partialIn.append(data, size);
        size_t pos;
        while ((pos = partialIn.find('\n')) != std::string::npos) {
            std::string line = trimLineEnd(partialIn.substr(0, pos));
            partialIn.erase(0, pos + 1);
            queueTrace(TraceKind::FromServer, line);
            reply.push_back(line);
            // "250-..." continues a reply, "250 ..." ends it.
            bool last = line.size() < 4 || line[3] != '-';
            if (!last) continue;
            if (!greeted && startsWith(line, "220")) {
                greeted = true;
                if (handlers.connected) pending.push_back(handlers.connected);
            } else if (startsWith(line, "235") && handlers.authenticated) {
                pending.push_back(handlers.authenticated);
            }
            // The reply to the command that failed is kept: libcurl goes on
            // with QUIT, whose answer (221) must not take its place. A later
            // acceptance means the refusal was got over.
            if (line[0] == '4' || line[0] == '5')
                failedReply = reply;
            else if (!startsWith(line, "221"))
                failedReply.clear();
            reply.clear();
        }
    }
    std::vector<std::string> failedReply;  // the server's last refusal, whole

    static int debugCb(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* self = static_cast<Impl*>(user);
        switch (type) {
        case CURLINFO_TEXT:
            self->queueTrace(TraceKind::Info, trimLineEnd(std::string(data, size)));
            break;
        case CURLINFO_HEADER_IN:
            self->fromServer(data, size);
            break;
        case CURLINFO_HEADER_OUT: {
            std::string s(data, size);
            size_t start = 0, pos;
            while ((pos = s.find('\n', start)) != std::string::npos) {
                self->queueTrace(TraceKind::ToServer, trimLineEnd(s.substr(start, pos - start)));
                start = pos + 1;
            }
            if (start < s.size()) self->queueTrace(TraceKind::ToServer, trimLineEnd(s.substr(start)));
            break;
        }
        default:  // message data and TLS records are not traced
            break;
        }
        return 0;
    }

    static size_t readCb(char* buffer, size_t size, size_t nitems, void* user) {
        auto* self = static_cast<Impl*>(user);
        size_t room = size * nitems;
        size_t left = self->job.message.size() - self->readPos;
        size_t n = left < room ? left : room;
        std::memcpy(buffer, self->job.message.data() + self->readPos, n);
        self->readPos += n;
        return n;
    }

    static int progressCb(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
        auto* self = static_cast<Impl*>(user);
        if (self->handlers.sending && ultotal > 0) {
            long long sent = ulnow, total = ultotal;
            self->pending.push_back([h = self->handlers.sending, sent, total] { h(sent, total); });
        }
        return 0;
    }

    bool begin(Security security, std::string& error) {
        attempt = security;
        readPos = 0;
        greeted = false;
        partialIn.clear();
        reply.clear();
        failedReply.clear();
        if (!curl.Open()) {
            error = "The mail library could not be started";
            return false;
        }
        CURL* easy = curl.Easy();
        bool tlsFirst = security == Security::Implicit;
        std::string url = std::string(tlsFirst ? "smtps://" : "smtp://") + job.server;
        if (job.port > 0) url += ":" + std::to_string(job.port);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Impl::debugCb);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::progressCb);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, job.connectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, job.responseTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_USE_SSL, security == Security::StartTls ? long(CURLUSESSL_ALL)
                                                                                 : long(CURLUSESSL_NONE));
        ApplyTlsTrust(easy, job.caFile);
        if (job.login) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, job.user.c_str());
            switch (job.auth) {
            case AuthMethod::PlainOrLogin:
                curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
                curl_easy_setopt(easy, CURLOPT_PASSWORD, job.password.c_str());
                break;
            case AuthMethod::Plain:
                curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
                curl_easy_setopt(easy, CURLOPT_PASSWORD, job.password.c_str());
                break;
            case AuthMethod::Login:
                curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
                curl_easy_setopt(easy, CURLOPT_PASSWORD, job.password.c_str());
                break;
            case AuthMethod::XOAuth2:
                curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
                curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, job.bearerToken.c_str());
                break;
            }
        }
        std::string from = "<" + job.from + ">";
        curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str());  // copied by libcurl
        curl_slist* rcpt = nullptr;
        for (const auto& r : job.recipients) rcpt = curl.AddListItem("<" + r + ">");
        curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::readCb);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(job.message.size()));
        if (!curl.Add()) {
            error = "The mail library could not be started";
            return false;
        }
        running = true;
        return true;
    }

    // Looks for the end of the transfer; queues `finished` or a second attempt.
    void collect() {
        CURLcode code;
        if (!curl.Finished(code)) return;
        if (code == CURLE_SSL_CONNECT_ERROR && job.security == Security::Auto && attempt == Security::Implicit &&
            !triedStartTlsFallback) {
            // The server did not answer TLS from the first byte: it greets
            // in the clear and is asked for STARTTLS.
            triedStartTlsFallback = true;
            queueTrace(TraceKind::Info, "TLS from the first byte refused; trying STARTTLS");
            std::string error;
            if (begin(Security::StartTls, error)) return;
            finish(int(CURLE_FAILED_INIT), error);
            return;
        }
        std::string description;
        if (code != CURLE_OK) {
            description = curl.ErrorText(code);
            if (!failedReply.empty()) {
                std::string text;
                for (const auto& l : failedReply) text += (text.empty() ? "" : " ") + l;
                description += " (" + text + ")";
            }
        }
        finish(int(code), description);
    }

    void finish(int code, const std::string& description) {
        curl.Reset();
        running = false;
        timer.Stop();
        if (handlers.finished) pending.push_back([h = handlers.finished, code, description] { h(code, description); });
    }

    void step(int waitMs) {
        if (!running || inStep) return;
        inStep = true;
        curl.Perform();
        collect();
        if (running && waitMs > 0) {
            curl.WaitAndPerform(waitMs);
            collect();
        }
        deliver();
    }

    // Runs the queued handlers; `this` may be gone once one has returned.
    void deliver() {
        std::shared_ptr<bool> token = alive;
        const unsigned gen = generation;
        while (!pending.empty()) {
            std::vector<std::function<void()>> batch;
            batch.swap(pending);
            for (auto& f : batch) {
                f();
                if (!*token) return;
                if (generation != gen) break;  // ended or restarted by a handler
            }
            if (generation != gen) break;
        }
        inStep = false;
    }
};

SmtpSession::SmtpSession() : d_(std::make_unique<Impl>()) {}
SmtpSession::~SmtpSession() = default;

bool SmtpSession::Start(const SmtpJob& job, SmtpHandlers handlers, std::string& error) {
    if (d_->running) {
        error = "A message is already being sent";
        return false;
    }
    // An address goes into MAIL FROM and RCPT TO as it stands: one that
    // could end the command early or add a line is never sent.
    std::string fault = job.from.empty() ? std::string() : AddressFault(job.from);
    if (!fault.empty()) {
        error = "The sender address \"" + Printable(job.from) + "\" " + fault + "; nothing was sent";
        return false;
    }
    for (const auto& r : job.recipients) {
        if (!(fault = AddressFault(r)).empty()) {
            error = "The To address \"" + Printable(r) + "\" " + fault + "; nothing was sent";
            return false;
        }
    }
    d_->job = job;
    d_->handlers = std::move(handlers);
    d_->triedStartTlsFallback = false;
    d_->pending.clear();
    ++d_->generation;
    Security first = job.security == Security::Auto ? Security::Implicit : job.security;
    return d_->begin(first, error);
}

void SmtpSession::Step(int waitMs) { d_->step(waitMs); }

void SmtpSession::RunToEnd() {
    std::shared_ptr<bool> token = d_->alive;
    while (*token && d_->running) {
        if (d_->inStep) return;  // called from a handler of this session
        d_->step(50);
    }
}

void SmtpSession::RunWithEvents() {
    std::shared_ptr<bool> token = d_->alive;
    while (*token && d_->running) {
        if (d_->inStep) return;  // called from a handler of this session
        d_->step(50);
        if (*token && d_->running) host::DoEvents(0);
    }
}

void SmtpSession::StartTimed() {
    if (d_->running) d_->timer.Start();
}

void SmtpSession::Terminate() {
    d_->curl.Abort();
    d_->running = false;
    d_->pending.clear();
    ++d_->generation;
    d_->timer.Stop();
}

bool SmtpSession::Running() const { return d_->running; }

bool SmtpSession::InHandler() const { return d_->inStep; }

}  // namespace velmora::mail
