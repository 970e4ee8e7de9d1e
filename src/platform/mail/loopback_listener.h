// A small HTTP listener on the loopback address for the OAuth sign-in: the
// provider sends the user's browser back to it with the authorization code
// in the query. It binds 127.0.0.1 only, reports each complete GET request's
// target (path and query), one at a time, and answers it with the caller's
// status, content type and body. What is not such a request is answered by
// the listener itself and not reported: a request over 8 KB (431), one it
// cannot read (400), another method (405). A connection that sends nothing
// for 30 s is dropped. Runs on the window thread: its events arrive while
// window events run.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QTcpServer;
class QTcpSocket;

namespace velmora::mail {

class LoopbackListener : public QObject {
public:
    // `idleTimeoutMs`: how long a connection may send nothing.
    explicit LoopbackListener(int idleTimeoutMs = 30000);
    ~LoopbackListener() override;

    // Opens the listening socket on `address` (only "127.0.0.1" is taken)
    // and `port` (0: a free port the system picks). False, with the reason in
    // GetLastError(), when it could not.
    bool Create(const std::string& address, int port);
    // Starts taking requests; false when Create has not succeeded.
    bool StartListen();
    std::string GetLastError() const { return lastError_; }
    // The port bound, 0 before Create.
    int ListenPort() const;

    // Answers the request last reported by OnRequest and closes that
    // connection. `status` is the status code as text ("200").
    void ReplyRequest(const std::string& status, const std::string& contentType, const std::string& body);
    // Stops listening and drops every connection.
    void Close();

    // The request target as the browser sent it ("/?code=...&scope=...").
    std::function<void(LoopbackListener& sender, const std::string& url)> OnRequest;
    // The listening socket failed.
    std::function<void(LoopbackListener& sender, const std::string& description)> OnError;

private:
    void take();
    void readFrom(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const char* status);

    std::unique_ptr<QTcpServer> server_;
    QPointer<QTcpSocket> current_;
    std::string lastError_;
    int idleTimeoutMs_;
};

}  // namespace velmora::mail
