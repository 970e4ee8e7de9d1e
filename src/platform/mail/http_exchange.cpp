#include "platform/mail/http_exchange.h"

#include <curl/curl.h>

#include <QTimer>
#include <mutex>

#include "platform/host.h"
#include "platform/mail/smtp_session.h"
#include "platform/mail/tls_trust.h"

namespace velmora::mail {

struct HttpExchange::Impl {
    HttpJob job;
    std::function<void(const HttpResult&)> finished;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE]{};
    std::string received;
    bool running = false;
    bool inStep = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<QTimer> timer;

    ~Impl() {
        *alive = false;
        cleanup();
        if (timer) {
            timer->disconnect();
            timer->stop();
            timer.release()->deleteLater();
        }
    }

    void cleanup() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
        easy = nullptr;
        multi = nullptr;
        headers = nullptr;
    }

    static size_t writeCb(char* data, size_t size, size_t n, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->received.append(data, size * n);
        // A token or send answer is small; anything far larger is not one.
        return self->received.size() > 4 * 1024 * 1024 ? 0 : size * n;
    }

    bool begin(std::string& error) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        cleanup();
        received.clear();
        errbuf[0] = 0;
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy) {
            cleanup();
            error = "The network library could not be started";
            return false;
        }
        curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, job.timeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, job.timeoutSeconds < 30 ? job.timeoutSeconds : 30L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, job.method.c_str());
        if (job.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.data());
        }
        for (const auto& h : job.headers) headers = curl_slist_append(headers, h.c_str());
        // No "Expect: 100-continue" pause before the body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::writeCb);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        ApplyTlsTrust(easy, job.caFile);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            cleanup();
            error = "The network library could not be started";
            return false;
        }
        running = true;
        return true;
    }

    // The result once the transfer is over; false while it runs.
    bool collect(HttpResult& result) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURLcode code = msg->data.result;
            if (code == CURLE_OK) {
                result.answered = true;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
                result.body = received;
            } else {
                result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
                result.error = CurlErrorText(code);
                if (errbuf[0] && result.error != errbuf) result.error += ": " + std::string(errbuf);
            }
            return true;
        }
        return false;
    }

    void step(int waitMs) {
        if (!running || inStep) return;
        inStep = true;
        HttpResult result;
        int still = 0;
        curl_multi_perform(multi, &still);
        bool done = collect(result);
        if (!done && waitMs > 0) {
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
            curl_multi_perform(multi, &still);
            done = collect(result);
        }
        inStep = false;
        if (!done) return;
        cleanup();
        running = false;
        if (timer) timer->stop();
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
    d_->job = job;
    d_->finished = std::move(finished);
    return d_->begin(error);
}

void HttpExchange::StartTimed() {
    if (!d_->timer) {
        d_->timer = std::make_unique<QTimer>();
        d_->timer->setInterval(10);
        Impl* impl = d_.get();
        QObject::connect(d_->timer.get(), &QTimer::timeout, [impl] { impl->step(0); });
    }
    if (d_->running) d_->timer->start();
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
    d_->cleanup();
    d_->running = false;
    if (d_->timer) d_->timer->stop();
}

bool HttpExchange::Running() const { return d_->running; }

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
