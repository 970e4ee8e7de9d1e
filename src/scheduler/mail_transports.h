// The scheduler window's mail: the dispatch of reports and short messages
// to the transport the e-mail settings choose, the transports themselves
// (the local mail system in place of the workstation's mail client, SMTP
// without TLS, SMTP with TLS), and what they share: the stop flag, the last
// send error, the two mail clients, the state of the TLS client's current
// send and the status display. One of these lives for the whole run
// (SchedulerMail()); the scheduler window and the e-mail settings dialog put
// their status labels in place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mail/local_mail.h"
#include "scheduler/mail_addresses.h"
#include "scheduler/mail_components.h"

namespace velmora {

// What the OAuth client offers the e-mail settings dialog and the token
// sends: the provider presets and the forgetting of a token. The OAuth part
// of the scheduler puts one in place (MailTransports::Oauth).
struct OAuthProviderValues {
    std::string authUri, tokenUri, RedirectUri, clientId, clientSecret, scope, prompt;
    bool useClientSecretInRequest = false;
    bool ParseAuthorizationCodeInHtml = false;
};

class OAuthProviderSetup {
public:
    virtual ~OAuthProviderSetup() = default;
    // Loads the preset of the current EmailMethod (4 to 9) into the client and
    // returns the server it suggests; any other method changes nothing and
    // returns "". May throw std::exception on a failure.
    virtual std::string InitProvider() = 0;
    // The client's endpoints and options as the last preset left them.
    virtual OAuthProviderValues ProviderValues() const = 0;
    // Forgets the current provider's token, in memory and its cache file.
    virtual void ClearToken() = 0;
};

// The outcomes the settings dialog's test send shows beside those of the
// mail clients.
inline constexpr const char* SendStoppedText = "The send was stopped; the message was not sent";
inline constexpr const char* NothingSentText = "Nothing was sent: there is no address to send to";

class MailTransports {
public:
    // `mailSubmissionProgram` is the local mail system's submission program
    // that carries the mail of e-mail method 0.
    explicit MailTransports(std::string mailSubmissionProgram = mail::DefaultMailSubmissionProgram());
    ~MailTransports();
    MailTransports(const MailTransports&) = delete;
    MailTransports& operator=(const MailTransports&) = delete;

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
    std::function<void(const MailAddresses& addresses, const std::string& subject, const std::string& body,
                       const std::string& attachment1, const std::string& attachment2)>
        SendEmailWithSslViaOAuthTokenAndSmtpTo;

    // The OAuth client's presets (not owned); until one is in place the token
    // methods cannot be set up ("Error in InitProvider()").
    OAuthProviderSetup* Oauth = nullptr;
    // The OAuth part put in place by InstallOAuthSending, owned here.
    std::unique_ptr<OAuthProviderSetup> OauthOwner;
    // The server suggested by the last InitProvider.
    std::string m_EASuggestedServer;

    // --- dispatch -----------------------------------------------------------
    // A report (its TXT file and the CSV file beside it, or "") and a short
    // message, each to an address list (separated by ";" as it is typed,
    // parsed once and handed on to the transport as it is), through the
    // transport of the settings: the local mail system when UseSmtp is off,
    // else SMTP without TLS when SmtpSsl is 0, else SMTP with TLS. A failure
    // has been shown to the user and sets SchedulerStopFlag.
    void SendEmailTo(const MailAddresses& Eadr, const std::string& FName, const std::string& FcsvName);
    void SendEmailMsgTo(const MailAddresses& Eadr, const std::string& Msg);
    // Carries a send still on its way (the TLS client's) to its end, letting
    // window events run while its events arrive, so that its outcome is
    // known: the scheduler calls it before it goes on to its next line. A
    // stop (Stop test, the window's unload) ends it at once. A failure the
    // message window has not shown yet is shown there for 2 seconds, which
    // records it in OPERATION.TXT.
    void FinishSending();

    // --- the local mail system (e-mail method 0) ------------------------------
    // One message per address, and for a report one per case of its content
    // rules; each is handed to the submission program on its own. A failure
    // ends the call; the messages already handed over stay sent. It never
    // clears SchedulerStopFlag. A list of 3 characters or fewer asks nothing
    // of the mail system.
    void SendEmailMsgViaMapiTo(const MailAddresses& Eadr, const std::string& Msg);
    void SendEmailViaMapiTo(const MailAddresses& Eadr, const std::string& FName, const std::string& FcsvName);
    // No prompts to confirm here: both do nothing.
    static void ResumeAutoConfirmUtility() {}
    static void SuspendAutoConfirmUtility() {}

    // --- OAuth presets --------------------------------------------------------
    // Through Oauth: sets m_EASuggestedServer; a failure, or no OAuth client,
    // shows "Error in InitProvider()" for 2 seconds. False then.
    bool InitProvider();
    // InitProvider, then the token forgotten, then the status "Cleared Oauth
    // token.".
    void ClearToken();

    // --- SMTP without TLS ---------------------------------------------------
    void SendEmailMsgWithoutSslViaSmtpTo(const MailAddresses& Eadr, const std::string& Msg);
    void SendEmailViaSmtpWithoutSslTo(const MailAddresses& Eadr, const std::string& FName, const std::string& FcsvName);
    void poSendMail_Progress(int lPercentCompete);
    void poSendMail_SendFailed(const std::string& Explanation);
    void poSendMail_SendSuccesful();
    void poSendMail_Status(const std::string& Status);

    // --- SMTP with TLS ------------------------------------------------------
    void SendEmailViaSmtpWithSslTo(const MailAddresses& addresses, const std::string& txtPath,
                                   const std::string& csvPath);
    void SendEmailMsgWithSslViaSmtpTo(const MailAddresses& addresses, const std::string& message);
    void SendEmailWithSslViaSmtpTo(const MailAddresses& addresses, const std::string& subject,
                                   const std::string& body, const std::string& attachment1,
                                   const std::string& attachment2);
    void ShowEmailStatus(const std::string& text);
    void WaitForEmailThreadsToFinish();
    void DeleteBigFile(const std::string& path);
    void SmtpTerminate();
    void oSmtp_OnAuthenticated();
    void oSmtp_OnConnected();
    void oSmtp_OnSending(long long sent, long long total);
    void oSmtp_OnClosed();
    void oSmtp_OnError(int code, const std::string& description);

    // Releases poSendMail and oSmtp (the e-mail settings dialog's Stop test).
    // A client whose send is still on the way is ended first and freed once
    // that send has returned; the send then counts as stopped, so a wait for
    // it ends at once.
    void ReleaseMailClients();

private:
    friend class OAuthTokenSender;  // the token send shares the TLS client and its state

    mail::LocalMailSubmission localMail_;
    int sending_ = 0;    // depth of the sends under way
    bool terminated_ = false;  // SmtpTerminate or a release ended the current send
    // What became of the current send, for the wait that follows it.
    bool handedOver_ = false;  // a message went to a transport
    std::string failure_;      // why it failed, as shown
    bool errorShown_ = false;  // m_LastSendError went to the message window
    std::vector<std::unique_ptr<SendMailComponent>> retiredSendMail_;
    std::vector<std::unique_ptr<TlsMailComponent>> retiredSmtp_;
    // Marks a send under way, so that clients released during it live on
    // until it has returned.
    struct SendScope {
        explicit SendScope(MailTransports& m) : m(m) { ++m.sending_; }
        ~SendScope() {
            if (--m.sending_ == 0) {
                m.retiredSendMail_.clear();
                m.retiredSmtp_.clear();
            }
        }
        MailTransports& m;
    };

    void createSendMail();
    void createSmtp();
    // A new send begins: nothing is on its way yet and nothing has failed.
    void beginSend();
    // A failure of the current send: the stop flag, the status and, when
    // asked, the message box.
    void failSend(const std::string& text, bool box = true);
    // The address list as it was checked, and the sender's address (when
    // one is given) and name from the settings: a fault is refused through
    // failSend, naming the field, and nothing is sent.
    bool checkMailFields(const MailAddresses& Eadr, const std::string& senderAddress);
    // The TLS client's send still on its way, not stopped.
    bool tlsSendUnderWay() const;
    void sendWithoutSsl(const MailAddresses& Eadr, const std::string& subject, const std::string& text,
                        const std::string& attachments);
};

// Makes the program folder the current directory again, as a send does
// when it ends.
void BackToProgramFolder();

// The scheduler window's mail for the run, made on first use.
MailTransports& SchedulerMail();
// Makes it afresh with the given submission program for e-mail method 0 (a
// stand-in, or one that is not there) in place of the system's.
MailTransports& StartSchedulerMail(std::string mailSubmissionProgram);
// Ends it; the next SchedulerMail() makes a fresh one (the end of the run,
// and between tests).
void EndSchedulerMail();

}  // namespace velmora
