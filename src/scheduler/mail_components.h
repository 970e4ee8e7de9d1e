// The two mail clients of the scheduler window, each with the properties,
// the send operation and the events its sender relies on:
//  - SendMailComponent: plain SMTP (no TLS), with login and POP login when
//    asked; its send returns when the attempt is over.
//  - TlsMailComponent: SMTP secured with TLS, synchronous or asynchronous;
//    asynchronous events arrive on the window thread while events run. It
//    keeps its connection log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mail/http_exchange.h"
#include "platform/mail/smtp_session.h"
#include "scheduler/mail_addresses.h"
#include "scheduler/smtp_log.h"

namespace velmora {

class SendMailComponent {
public:
    int SmtpPort = 25;  // kept from one send to the next
    std::string SmtpHost;
    std::string From, FromDisplayName;
    std::vector<std::string> Recipients;  // the checked addresses
    std::string Subject, Message, Attachment;  // attachment paths separated by ";"
    bool AsHTML = false;
    int EncodeType = 0;  // 0 MIME, 1 UU-encoding
    int Priority = 3;    // 1 high, 3 normal, 5 low
    bool Receipt = false;
    bool UseAuthentication = false;
    bool PopLogin = false;
    std::string UserName, Password, POP3Host;
    std::string CaFile;  // certificates to trust for the POP login; empty: the system's

    std::function<void(int percent)> Progress;
    std::function<void(const std::string&)> Status;
    std::function<void(const std::string& explanation)> SendFailed;
    std::function<void()> SendSuccesful;

    // Sends one message; raises Status, then exactly one of SendSuccesful and
    // SendFailed, before it returns. Window events run while it waits on the
    // server (the caller keeps the object alive meanwhile).
    void Send();
    // Ends a send in progress (from a handler of it or from window events
    // run during it): it ends with SendFailed.
    void Terminate() {
        stopped_ = true;
        session_.Terminate();
    }

private:
    mail::SmtpSession session_;
    bool stopped_ = false;
};

class TlsMailComponent {
public:
    TlsMailComponent() = default;
    ~TlsMailComponent();
    TlsMailComponent(const TlsMailComponent&) = delete;
    TlsMailComponent& operator=(const TlsMailComponent&) = delete;

    std::string LogFileName;
    std::string Charset = "utf-8";
    std::string ServerAddr;
    // 0 SMTP; 3 the Gmail API and 4 Microsoft Graph, both with an access
    // token (AuthType 5); 1 and 2 (the Exchange web services) are not
    // supported here.
    int Protocol = 0;
    int ConnectType = 4;  // 4: no port given (465); 1: the port in ServerPort
    int ServerPort = 0;
    // How an SMTP connection is secured: TLS from the first byte, falling
    // back to STARTTLS when the server greets in the clear; or only one of
    // the two.
    mail::Security TlsMode = mail::Security::Auto;
    int AuthType = 0;     // 5: user name and access token
    std::string UserName, Password;
    std::string FromAddr;
    std::string FromName;  // the sender's display name, as every transport shows it
    int Priority = 0;  // 0 normal, 1 high, 2 low
    std::string Subject, BodyText;
    int BodyFormat = 0;  // 1 HTML
    int Asynchronous = 0;
    std::string CaFile;  // certificates to trust in place of the system's

    void ClearRecipient() { recipients_.clear(); }
    // The list's checked addresses (none of a list that was refused).
    void AddRecipientEx(const MailAddresses& list, int kind);
    // 0 when the file can be read; otherwise GetLastErrDescription says why.
    int AddAttachment(const std::string& path);
    std::string GetLastErrDescription() const { return lastError_; }
    // Starts the send: asynchronously it returns at once and the events
    // follow while window events run; otherwise they are raised before it
    // returns. Every send ends in exactly one of OnClosed and OnError, unless
    // Terminate or the end of the object comes first.
    int SendMail();
    void Terminate();
    // A send still on its way is carried to its end, its events raised;
    // window events run meanwhile (the caller keeps the object alive).
    void FinishPendingSend();
    // A send is on its way, or an event of one is still to come.
    bool Busy() const { return session_.Running() || http_.Running() || queuedEvents_ > 0; }
    // One of its events is being handled: the send moves on once it returns.
    bool InEvent() const { return session_.InHandler() || http_.InHandler(); }

    std::function<void()> OnAuthenticated, OnConnected, OnClosed;
    std::function<void(long long sent, long long total)> OnSending;
    std::function<void(int code, const std::string& description)> OnError;

private:
    void raiseError(int code, const std::string& description);
    int sendThroughWebInterface(const std::string& message);

    std::vector<std::string> recipients_;
    std::vector<std::string> attachments_;
    int queuedEvents_ = 0;  // error events posted to the event loop, not yet run
    std::string lastError_;
    SmtpLog log_;
    mail::SmtpSession session_;
    mail::HttpExchange http_;
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);  // moves on with Terminate and the end
};

// The error event of a TLS send that asks for a protocol this system does
// not carry.
inline constexpr const char* UnsupportedProtocolText = "This e-mail protocol is not supported on this system.";

}  // namespace velmora
