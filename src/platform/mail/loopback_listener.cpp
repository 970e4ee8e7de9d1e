#include "platform/mail/loopback_listener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velmora::mail {

namespace {

constexpr int kRequestLimit = 16 * 1024;  // request line and headers
constexpr int kRequestTimeoutMs = 10000;

std::string reasonPhrase(const std::string& status) {
    if (status == "200") return "OK";
    if (status == "400") return "Bad Request";
    if (status == "404") return "Not Found";
    if (status == "500") return "Internal Server Error";
    return "Status";
}

}  // namespace

LoopbackListener::LoopbackListener() = default;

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
        if (current_) {  // one request at a time: a second one waits its turn by being refused
            s->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            continue;
        }
        current_ = s;
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, s, [s] { s->abort(); });
        if (s->bytesAvailable() > 0) readFrom(s);
    }
}

void LoopbackListener::readFrom(QTcpSocket* s) {
    if (s != current_ || s->property("velmoraTaken").toBool()) return;
    QByteArray buffered = s->property("velmoraRequest").toByteArray() + s->readAll();
    if (buffered.size() > kRequestLimit) {
        s->write("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        current_ = nullptr;
        if (OnError) OnError(*this, "The request to the listener was too long");
        return;
    }
    s->setProperty("velmoraRequest", buffered);
    if (buffered.indexOf("\r\n\r\n") < 0 && buffered.indexOf("\n\n") < 0) return;  // headers not complete yet
    s->setProperty("velmoraTaken", true);
    const QByteArray line = buffered.left(buffered.indexOf('\n')).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3 || !parts[2].startsWith("HTTP/")) {
        s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        current_ = nullptr;
        if (OnError) OnError(*this, "The listener received a request it could not read");
        return;
    }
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
