// What the transfers that run on the window thread share (the SMTP session
// and the HTTP exchange): one libcurl easy handle on a multi handle with its
// error buffer and its header or recipient list, made and freed together,
// and the 10 ms timer of the event loop that moves a transfer on.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace velmora::mail {

// Initialises libcurl, once for the process.
void CurlGlobalInit();

class CurlTransfer {
public:
    CurlTransfer() = default;
    ~CurlTransfer() { Abort(); }
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Frees what a transfer before left and makes new handles, the easy one
    // without signals and writing its details to the error buffer. False,
    // with nothing held, when libcurl could not make them.
    bool Open();
    // Hands the easy handle, once set up, to the multi handle. False, with
    // everything freed, when the multi handle refuses it.
    bool Add();
    // Removes and frees the handles and the list.
    void Reset();
    // The same for a transfer cut short: its connection is shut first, so
    // the library does not wait on the server to say goodbye (a silent
    // server would hold it for the whole response time-out).
    void Abort();

    CURL* Easy() const { return easy_; }
    // Adds an item to the list that the easy handle's header or recipient
    // option takes, and returns the list; it is freed with the handles.
    curl_slist* AddListItem(const std::string& item);

    // Lets the transfer move on without waiting.
    void Perform();
    // Waits at most `ms` for the transfer's sockets, then lets it move on.
    void WaitAndPerform(int ms);
    // True once the transfer is over, with its result in `code`.
    bool Finished(CURLcode& code);
    // libcurl's text for the code, with the error buffer's details when they
    // say more.
    std::string ErrorText(CURLcode code) const;

private:
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* list_ = nullptr;
    char errbuf_[CURL_ERROR_SIZE]{};
    std::vector<curl_socket_t> sockets_;  // the sockets libcurl opened and has not closed yet
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);
};

// A 10 ms timer of the event loop that calls `tick` while started, made on
// the first Start. It may be destroyed from inside its own tick.
class StepTimer {
public:
    explicit StepTimer(std::function<void()> tick);
    ~StepTimer();
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

    void Start();
    void Stop();

private:
    std::function<void()> tick_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace velmora::mail
