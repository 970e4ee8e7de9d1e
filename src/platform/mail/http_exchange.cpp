#include "platform/mail/http_exchange.h"

#include <curl/curl.h>

#include "platform/host.h"
#include "platform/mail/curl_transfer.h"
#include "platform/mail/mail_text_check.h"
#include "platform/mail/tls_trust.h"

namespace velmora::mail {

struct HttpExchange::Impl {
    HttpJob job;
    std::function<void(const HttpResult&)> finished;
    CurlTransfer curl;
    std::string received;
    bool running = false;
    bool inStep = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    StepTimer timer{[this] { step(0); }};

    ~Impl() { *alive = false; }

    static size_t writeCb(char* data, size_t size, size_t n, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->received.append(data, size * n);
        // A token or send answer is small; anything far larger is not one.
        return self->received.size() > 4 * 1024 * 1024 ? 0 : size * n;
    }

    bool begin(std::string& error) {
        received.clear();
        if (!curl.Open()) {
            error = "The network library could not be started";
            return false;
        }
        CURL* easy = curl.Easy();
        curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, job.timeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, job.timeoutSeconds < 30 ? job.timeoutSeconds : 30L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, job.method.c_str());
        if (job.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.data());
        }
        for (const auto& h : job.headers) curl.AddListItem(h);
        // No "Expect: 100-continue" pause before the body.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, curl.AddListItem("Expect:"));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::writeCb);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        ApplyTlsTrust(easy, job.caFile);
        if (!curl.Add()) {
            error = "The network library could not be started";
            return false;
        }
        running = true;
        return true;
    }

    // The result once the transfer is over; false while it runs.
    bool collect(HttpResult& result) {
        CURLcode code;
        if (!curl.Finished(code)) return false;
        if (code == CURLE_OK) {
            result.answered = true;
            curl_easy_getinfo(curl.Easy(), CURLINFO_RESPONSE_CODE, &result.status);
            result.body = received;
        } else {
            result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
            result.error = curl.ErrorText(code);
        }
        return true;
    }

    void step(int waitMs) {
        if (!running || inStep) return;
        inStep = true;
        HttpResult result;
        curl.Perform();
        bool done = collect(result);
        if (!done && waitMs > 0) {
            curl.WaitAndPerform(waitMs);
            done = collect(result);
        }
        inStep = false;
        if (!done) return;
        curl.Reset();
        running = false;
        timer.Stop();
        if (finished) {
            auto f = finished;  // the handler may end or restart this exchange
            f(result);
        }
    }
};

HttpExchange::HttpExchange() : d_(std::make_unique<Impl>()) {}
HttpExchange::~HttpExchange() = default;

bool HttpExchange::Start(const HttpJob& job, std::function<void(const HttpResult&)> finished, std::string& error) {
    if (d_->running) {
        error = "A request is already under way";
        return false;
    }
    // A header line goes out as it stands: one that holds a line break
    // would add headers of its own (a token from a server is such text).
    for (const auto& h : job.headers) {
        const std::string fault = HeaderValueFault(h);
        if (!fault.empty()) {
            const std::string name = h.substr(0, h.find(':'));
            error = "The request header " + Printable(name) + " " + fault + "; nothing was sent";
            return false;
        }
    }
    d_->job = job;
    d_->finished = std::move(finished);
    return d_->begin(error);
}

void HttpExchange::StartTimed() {
    if (d_->running) d_->timer.Start();
}

void HttpExchange::RunWithEvents() {
    std::shared_ptr<bool> token = d_->alive;
    while (*token && d_->running) {
        if (d_->inStep) return;
        d_->step(100);
        if (*token && d_->running) host::DoEvents(0);
    }
}

void HttpExchange::Terminate() {
    d_->curl.Abort();
    d_->running = false;
    d_->timer.Stop();
}

bool HttpExchange::Running() const { return d_->running; }

bool HttpExchange::InHandler() const { return d_->inStep; }

HttpResult PerformHttpExchange(const HttpJob& job) {
    HttpResult result;
    HttpExchange exchange;
    std::string error;
    if (!exchange.Start(job, [&result](const HttpResult& r) { result = r; }, error)) {
        result.error = error;
        return result;
    }
    exchange.RunWithEvents();
    return result;
}

}  // namespace velmora::mail
