#include "platform/mail/curl_transfer.h"

#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <mutex>

namespace velmora::mail {

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool CurlTransfer::Open() {
    CurlGlobalInit();
    Reset();
    errbuf_[0] = 0;
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) {
        Reset();
        return false;
    }
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    // The sockets are known, so a transfer cut short can be shut at once.
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::openSocket);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransfer::closeSocket);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
    return true;
}

curl_socket_t CurlTransfer::openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD) static_cast<CurlTransfer*>(self)->sockets_.push_back(s);
    return s;
}

int CurlTransfer::closeSocket(void* self, curl_socket_t socket) {
    auto& open = static_cast<CurlTransfer*>(self)->sockets_;
    open.erase(std::remove(open.begin(), open.end(), socket), open.end());
    return ::close(socket);
}

bool CurlTransfer::Add() {
    if (curl_multi_add_handle(multi_, easy_) == CURLM_OK) return true;
    Reset();
    return false;
}

void CurlTransfer::Reset() {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (list_) curl_slist_free_all(list_);
    easy_ = nullptr;
    multi_ = nullptr;
    list_ = nullptr;
}

void CurlTransfer::Abort() {
    // The sockets stay libcurl's to close; shut, they answer at once.
    for (curl_socket_t s : sockets_) ::shutdown(s, SHUT_RDWR);
    Reset();
}

curl_slist* CurlTransfer::AddListItem(const std::string& item) {
    list_ = curl_slist_append(list_, item.c_str());
    return list_;
}

void CurlTransfer::Perform() {
    int still = 0;
    curl_multi_perform(multi_, &still);
}

void CurlTransfer::WaitAndPerform(int ms) {
    curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
    Perform();
}

bool CurlTransfer::Finished(CURLcode& code) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        code = msg->data.result;
        return true;
    }
    return false;
}

std::string CurlTransfer::ErrorText(CURLcode code) const {
    std::string text = curl_easy_strerror(code);
    if (errbuf_[0] && text != errbuf_) text += ": " + std::string(errbuf_);
    return text;
}

StepTimer::StepTimer(std::function<void()> tick) : tick_(std::move(tick)) {}

StepTimer::~StepTimer() {
    if (!timer_) return;
    // The owner may be ending inside this timer's own timeout.
    timer_->disconnect();
    timer_->stop();
    timer_.release()->deleteLater();
}

void StepTimer::Start() {
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick_(); });
    }
    timer_->start();
}

void StepTimer::Stop() {
    if (timer_) timer_->stop();
}

}  // namespace velmora::mail
