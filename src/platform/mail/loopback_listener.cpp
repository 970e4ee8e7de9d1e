#include "platform/mail/loopback_listener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velmora::mail {

namespace {

constexpr int kRequestLimit = 8 * 1024;  // request line and headers
constexpr int kConnectionLimit = 8;

std::string reasonPhrase(const std::string& status) {
    if (status == "200") return "OK";
    if (status == "400") return "Bad Request";
    if (status == "404") return "Not Found";
    if (status == "405") return "Method Not Allowed";
    if (status == "500") return "Internal Server Error";
    return "Status";
}

}  // namespace

LoopbackListener::LoopbackListener(int idleTimeoutMs) : idleTimeoutMs_(idleTimeoutMs) {}

LoopbackListener::~LoopbackListener() { Close(); }

bool LoopbackListener::Create(const std::string& address, int port) {
    Close();
    lastError_.clear();
    if (address != "127.0.0.1") {
        lastError_ = "The listener binds 127.0.0.1 only, not " + address;
        return false;
    }
    if (port < 0 || port > 65535) {
        lastError_ = "The port " + std::to_string(port) + " is not valid";
        return false;
    }
    server_ = std::make_unique<QTcpServer>();
    server_->setMaxPendingConnections(4);
    if (!server_->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        lastError_ = "Could not listen on 127.0.0.1:" + std::to_string(port) + ": " +
                     server_->errorString().toStdString();
        server_.reset();
        return false;
    }
    server_->pauseAccepting();
    QObject::connect(server_.get(), &QTcpServer::newConnection, this, [this] { take(); });
    QObject::connect(server_.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        const std::string why = server_ ? server_->errorString().toStdString() : std::string("accept failed");
        if (OnError) OnError(*this, "The listener could not take a connection: " + why);
    });
    return true;
}

bool LoopbackListener::StartListen() {
    if (!server_) {
        if (lastError_.empty()) lastError_ = "The listener has not been created";
        return false;
    }
    server_->resumeAccepting();
    return true;
}

int LoopbackListener::ListenPort() const { return server_ ? server_->serverPort() : 0; }

void LoopbackListener::take() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* s = server_->nextPendingConnection();
        if (!s) break;
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // Browsers open spare connections that may never carry a request: a
        // few may wait side by side; beyond that a new one is turned away.
        if (findChildren<QTcpSocket*>().size() > kConnectionLimit) {
            refuse(s, "503 Service Unavailable");
            continue;
        }
        auto* idle = new QTimer(s);
        idle->setSingleShot(true);
        idle->setInterval(idleTimeoutMs_);
        QObject::connect(idle, &QTimer::timeout, s, [s] { s->abort(); });
        idle->start();
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, idle] {
            idle->start();
            readFrom(s);
        });
        if (s->bytesAvailable() > 0) readFrom(s);
    }
}

void LoopbackListener::refuse(QTcpSocket* s, const char* status) {
    s->setProperty("velmoraTaken", true);
    const std::string text = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    s->write(text.data(), static_cast<qint64>(text.size()));
    s->disconnectFromHost();
}

void LoopbackListener::readFrom(QTcpSocket* s) {
    if (s->property("velmoraTaken").toBool()) {
        s->readAll();
        return;
    }
    QByteArray buffered = s->property("velmoraRequest").toByteArray() + s->readAll();
    if (buffered.size() > kRequestLimit) return refuse(s, "431 Request Header Fields Too Large");
    s->setProperty("velmoraRequest", buffered);
    if (buffered.indexOf("\r\n\r\n") < 0 && buffered.indexOf("\n\n") < 0) return;  // headers not complete yet
    const QByteArray line = buffered.left(buffered.indexOf('\n')).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/") || !parts[1].startsWith('/'))
        return refuse(s, "400 Bad Request");
    if (parts[0] != "GET") return refuse(s, "405 Method Not Allowed");
    // One request is answered at a time: the one before must have had its
    // answer first.
    if (current_) return refuse(s, "503 Service Unavailable");
    s->setProperty("velmoraTaken", true);
    current_ = s;
    if (OnRequest) OnRequest(*this, parts[1].toStdString());
}

void LoopbackListener::ReplyRequest(const std::string& status, const std::string& contentType,
                                    const std::string& body) {
    QTcpSocket* s = current_;
    current_ = nullptr;
    if (!s) return;
    std::string head = "HTTP/1.1 " + status + " " + reasonPhrase(status) + "\r\nContent-Type: " + contentType +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    s->write(head.data(), static_cast<qint64>(head.size()));
    s->write(body.data(), static_cast<qint64>(body.size()));
    // The answer is small and the peer is on this machine: it is out before
    // a Close that may follow at once.
    while (s->bytesToWrite() > 0 && s->waitForBytesWritten(1000)) {
    }
    s->disconnectFromHost();
}

void LoopbackListener::Close() {
    if (server_) {
        // Close may come from inside one of the server's own signals.
        server_->close();
        server_->disconnect(this);
        server_.release()->deleteLater();
    }
    for (QTcpSocket* s : findChildren<QTcpSocket*>()) {
        s->abort();
        s->deleteLater();
    }
    current_ = nullptr;
}

}  // namespace velmora::mail
