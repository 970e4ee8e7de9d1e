// The scheduler window's SMTP mail senders and what they share: the stop
// flag, the last send error, the two mail clients, the state of the TLS
// client's current send and the status display. The scheduler window holds
// one of these for the whole run and puts its status labels in place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scheduler/mail_components.h"

namespace velmora {

class MailTransports {
public:
    MailTransports();
    ~MailTransports();

    bool SchedulerStopFlag = false;
    std::string m_LastSendError;

    std::unique_ptr<SendMailComponent> poSendMail;
    std::unique_ptr<TlsMailComponent> oSmtp;
    bool m_bEASendMailError = false;
    bool m_bEASendMailFinished = false;
    bool m_bEAIdle = false;
    std::string m_EASendMailStatus;

    // The captions ShowEmailStatus writes: the scheduler window's
    // SmtpStatusLabel, and the e-mail settings dialog's lblStatusOfEmailTest
    // while its test send runs (ShowEmailStatusFlag).
    std::function<void(const std::string&)> SmtpStatusLabel;
    std::function<void(const std::string&)> lblStatusOfEmailTest;

    // Certificates the mail clients trust in place of the system's store;
    // empty: the system's.
    std::string CaFile;

    // The sender for the token methods (EmailMethod 4 and above); until it
    // is in place such a send fails with a message.
    std::function<void(const std::string& addresses, const std::string& subject, const std::string& body,
                       const std::string& attachment1, const std::string& attachment2)>
        SendEmailWithSslViaOAuthTokenAndSmtpTo;

    // --- SMTP without TLS ---------------------------------------------------
    void SendEmailMsgWithoutSslViaSmtpTo(const std::string& Eadr, const std::string& Msg);
    void SendEmailViaSmtpWithoutSslTo(const std::string& Eadr, const std::string& FName, const std::string& FcsvName);
    void poSendMail_Progress(int lPercentCompete);
    void poSendMail_SendFailed(const std::string& Explanation);
    void poSendMail_SendSuccesful();
    void poSendMail_Status(const std::string& Status);

    // --- SMTP with TLS ------------------------------------------------------
    void SendEmailViaSmtpWithSslTo(const std::string& addresses, const std::string& txtPath,
                                   const std::string& csvPath);
    void SendEmailMsgWithSslViaSmtpTo(const std::string& addresses, const std::string& message);
    void SendEmailWithSslViaSmtpTo(const std::string& addresses, const std::string& subject, const std::string& body,
                                   const std::string& attachment1, const std::string& attachment2);
    void ShowEmailStatus(const std::string& text);
    void WaitForEmailThreadsToFinish();
    void DeleteBigFile(const std::string& path);
    void SmtpTerminate();
    void oSmtp_OnAuthenticated();
    void oSmtp_OnConnected();
    void oSmtp_OnSending(long long sent, long long total);
    void oSmtp_OnClosed();
    void oSmtp_OnError(int code, const std::string& description);

private:
    void createSendMail();
    void createSmtp();
    void sendWithoutSsl(const std::string& Eadr, const std::string& subject, const std::string& text,
                        const std::string& attachments);
};

}  // namespace velmora
