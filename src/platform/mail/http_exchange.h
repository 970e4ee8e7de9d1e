// One HTTP(S) request through libcurl on the window thread: the token
// requests of the OAuth sign-in and the mail sends through the providers'
// web interfaces. The server's certificate is always checked (tls_trust.h)
// and the whole exchange has a time limit, so a server that never answers
// cannot hold the program.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::mail {

struct HttpJob {
    std::string method = "POST";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    // Certificates to trust in place of SSL_CERT_FILE and the system's store;
    // empty: those.
    std::string caFile;
    long timeoutSeconds = 60;  // the whole exchange, connection included
};

struct HttpResult {
    bool answered = false;  // an HTTP answer arrived (any status)
    bool timedOut = false;  // the time limit ended it
    long status = 0;
    std::string body;
    std::string error;  // why no answer arrived
};

class HttpExchange {
public:
    HttpExchange();
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Begins the request; `finished` is called once, from the window thread,
    // when it is over. False (with the reason in `error`) when it could not
    // start; `finished` is not called then.
    bool Start(const HttpJob& job, std::function<void(const HttpResult&)> finished, std::string& error);
    // Lets a 10 ms timer of the event loop drive the request to its end.
    void StartTimed();
    // Drives the request to its end here, letting window events run between
    // waits on the network.
    void RunWithEvents();
    // Ends a request in progress without reporting it.
    void Terminate();
    bool Running() const;
    // One of its own handlers is running: it cannot move on until that returns.
    bool InHandler() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Start and RunWithEvents in one: the result of the whole exchange.
HttpResult PerformHttpExchange(const HttpJob& job);

}  // namespace velmora::mail
