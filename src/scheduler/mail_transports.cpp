/*
 * Carries a report or short message to the transport the settings name and tracks what became of
 * it. A send starts with beginSend, passes checkMailFields, goes to the local mail system or to
 * one of two lazily made SMTP clients, and leaves its result in handedOver_, failure_, terminated_
 * and the three m_bEA flags. The local mail system and plain SMTP have finished when their call
 * returns; a TLS send may go on, and FinishSending or WaitForEmailThreadsToFinish sees it to an
 * end. Status updates let window events run, and these may release a client in mid-send, so
 * SendScope counts sends and delays the freeing.
 */
#include "scheduler/mail_transports.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "core/credentials.h"
#include "core/datetime.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/mail/mail_text_check.h"
#include "platform/host.h"
#include "scheduler/mail_message.h"
#include "scheduler/oauth_sending.h"
#include "scheduler/mail_addresses.h"
#include "scheduler/report_mail.h"
#include "scheduler/scheduler_box.h"

namespace velmora {

namespace {

// Gives the local clock as seconds of the day, 0 to 86399: 01:02:03 gives 3600 + 120 + 3 = 3723.
// It falls back to 0 at midnight, which a caller comparing two readings has to allow for.
int secondsSinceMidnight() {
    ClockTime t = TimePart(NowValue());
    return t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

// With no SendScope open both clients are destroyed on the spot. Inside one, some caller up the
// stack is still running code of a client, so the clients are told to end and parked in the
// retired lists, which the outermost SendScope empties.
void MailTransports::ReleaseMailClients() {
    if (sending_ > 0 || tlsSendUnderWay()) {
        // The send on its way ends here: whoever waits for it stops waiting.
        terminated_ = true;
        // Both flags are loop conditions of WaitForEmailThreadsToFinish; setting them lets a wait
        // further up the stack fall through to its terminated_ branch.
        m_bEAIdle = m_bEASendMailFinished = true;
    }
    if (sending_ == 0) {
        poSendMail.reset();
        oSmtp.reset();
        return;
    }
    if (poSendMail) {
        poSendMail->Terminate();
        // The move leaves poSendMail null, so the next send makes a new client while the parked
        // one finishes its call.
        retiredSendMail_.push_back(std::move(poSendMail));
    }
    if (oSmtp) {
        oSmtp->Terminate();
        retiredSmtp_.push_back(std::move(oSmtp));
    }
}

// Does nothing while AppDirectory is empty. A failing chdir is passed over, so the current
// directory then stays as it was and the send's outcome is not affected.
void BackToProgramFolder() {
    if (!G().AppDirectory.empty() && chdir(G().AppDirectory.c_str()) != 0) {
        // The folder is gone; nothing better can be done here.
    }
}

MailTransports::MailTransports(std::string mailSubmissionProgram) : localMail_(std::move(mailSubmissionProgram)) {}
MailTransports::~MailTransports() = default;

namespace {

// The one holder of the run's mail object. The static inside the function is built at first call,
// so it does not depend on the order in which other static objects are set up.
std::unique_ptr<MailTransports>& schedulerMailSlot() {
    static std::unique_ptr<MailTransports> slot;
    return slot;
}

}  // namespace

// The OAuth part is installed only when the object is made; later calls return the same object.
// The reference is good until StartSchedulerMail or EndSchedulerMail replaces or destroys it.
MailTransports& SchedulerMail() {
    auto& slot = schedulerMailSlot();
    if (!slot) {
        slot = std::make_unique<MailTransports>();
        InstallOAuthSending(*slot);
    }
    return *slot;
}

MailTransports& StartSchedulerMail(std::string mailSubmissionProgram) {
    auto& slot = schedulerMailSlot();
    // The assignment destroys the previous object, with its clients, labels and flags; references
    // from earlier calls must not be used after this.
    slot = std::make_unique<MailTransports>(std::move(mailSubmissionProgram));
    InstallOAuthSending(*slot);
    return *slot;
}

void EndSchedulerMail() { schedulerMailSlot().reset(); }

// ---------------------------------------------------------------------------
// Dispatch

void MailTransports::SendEmailTo(const MailAddresses& Eadr, const std::string& FName, const std::string& FcsvName) {
    // UseSmtp is tested first, so SmtpSsl has no effect while UseSmtp is 0. Any SmtpSsl value
    // other than 0 selects TLS. The token methods are not told apart here: they branch off inside
    // SendEmailWithSslViaSmtpTo.
    const SharedState& g = G();
    if (g.UseSmtp == 0)
        SendEmailViaMapiTo(Eadr, FName, FcsvName);
    else if (g.SmtpSsl == 0)
        SendEmailViaSmtpWithoutSslTo(Eadr, FName, FcsvName);
    else
        SendEmailViaSmtpWithSslTo(Eadr, FName, FcsvName);
}

void MailTransports::SendEmailMsgTo(const MailAddresses& Eadr, const std::string& Msg) {
    const SharedState& g = G();
    if (g.UseSmtp == 0)
        SendEmailMsgViaMapiTo(Eadr, Msg);
    else if (g.SmtpSsl == 0)
        SendEmailMsgWithoutSslViaSmtpTo(Eadr, Msg);
    else
        SendEmailMsgWithSslViaSmtpTo(Eadr, Msg);
}

// A stopped client can stay busy for a while as it winds down; the terminated_ test keeps such a
// send from being waited for or stopped a second time.
bool MailTransports::tlsSendUnderWay() const { return oSmtp && oSmtp->Busy() && !terminated_; }

void MailTransports::FinishSending() {
    if (tlsSendUnderWay()) {
        // Released clients live on until this wait is over.
        SendScope scope(*this);
        // The loop keeps a plain pointer because an event may release the client and empty oSmtp.
        // The object itself lives on in the retired list while the scope is open, and terminated_
        // then ends the loop. The InEvent test ends it when the call comes from within one of the
        // client's own events, where waiting for the send would not let it move on.
        TlsMailComponent* client = oSmtp.get();
        while (!terminated_ && client->Busy() && !client->InEvent()) client->FinishPendingSend();
    }
    // errorShown_ keeps an error already shown by the send itself from appearing twice, and a stop
    // asked for by the user is not reported as an error.
    if (!m_LastSendError.empty() && !errorShown_ && !terminated_) {
        errorShown_ = true;
        ShowMessage(m_LastSendError, 2);
    }
}

// Resets the record of the previous send. SchedulerStopFlag is left alone: the SMTP paths clear it
// themselves once their checks have passed, the local mail path does not.
void MailTransports::beginSend() {
    handedOver_ = false;
    failure_.clear();
    terminated_ = false;
    // Until a TLS send is handed over nothing is on its way: a wait that
    // follows a send that never started ends at once.
    m_bEASendMailError = false;
    m_bEASendMailFinished = m_bEAIdle = true;
}

// The text goes to failure_, where the later wait finds it, and not to m_LastSendError, so
// FinishSending does not show it again after the box here. The flag and failure_ are set first
// because ShowEmailStatus lets window events run, and those may look at them.
void MailTransports::failSend(const std::string& text, bool box) {
    SchedulerStopFlag = true;
    failure_ = text;
    BackToProgramFolder();
    ShowEmailStatus(text);
    if (box) SchedulerBox(text);
}

// Checks the address list, then the sender address, then the sender name; the first fault found is
// the one reported. An empty sender address passes. Faulty values go through mail::Printable
// before they reach the status and the box. On false the failure has been reported already, so
// callers just return.
bool MailTransports::checkMailFields(const MailAddresses& Eadr, const std::string& senderAddress) {
    std::string error = Eadr.Fault();
    bool ok = Eadr.Checked();
    std::string fault;
    if (ok && !senderAddress.empty() && !(fault = mail::AddressFault(senderAddress)).empty()) {
        error = "The sender address (Sender Email) \"" + mail::Printable(senderAddress) + "\" " + fault +
                "; nothing was sent";
        ok = false;
    }
    const std::string& name = G().SmtpSenderName;
    if (ok && !(fault = mail::HeaderValueFault(name)).empty()) {
        error = "The sender name (Sender Name) \"" + mail::Printable(name) + "\" " + fault + "; nothing was sent";
        ok = false;
    }
    if (!ok) failSend(" Error sending email to " + mail::Printable(Eadr.Text()) + "  " + error);
    return ok;
}

// ---------------------------------------------------------------------------
// The local mail system

namespace {

constexpr const char* kNoMailClient =
    " Error2b no sendmail program was found, make sure a mail transfer agent is installed, ";

// One message from the sender of the settings to one address, handed to
// the local mail system.
bool submitTo(const mail::LocalMailSubmission& localMail, const std::string& address, const std::string& subject,
              const std::string& body, const std::vector<std::string>& attachments, std::string& error) {
    MailMessage m;
    m.fromAddress = G().SmtpSenderAddress;
    m.fromName = G().SmtpSenderName;
    m.to = {address};
    m.subject = subject;
    m.body = body;
    m.attachments = attachments;
    std::string message;
    // The && keeps Submit from running when the text could not be built; either step leaves its
    // reason in the same error string.
    return BuildMailText(m, host::Now(), message, error) && localMail.Submit(message, error);
}

}  // namespace

// The short text serves as both subject and body, and each address gets a message of its own. With
// three addresses and a failure at the second, the first stays sent and the third is not tried;
// failure_ is then set beside handedOver_, and the wait reports the failure because it looks at
// failure_ first.
void MailTransports::SendEmailMsgViaMapiTo(const MailAddresses& Eadr, const std::string& Msg) {
    beginSend();
    // A line without addresses sends nothing and needs no mail system.
    if (Eadr.NamesNobody() || Msg.empty()) return;
    std::string error;
    // Asked before the fields are checked, so a machine without a mail program reports that first.
    if (!localMail_.Available(error)) {
        failSend(std::string(kNoMailClient) + "  " + error);
        SuspendAutoConfirmUtility();
        return;
    }
    if (!checkMailFields(Eadr, G().SmtpSenderAddress)) return;
    ResumeAutoConfirmUtility();
    const std::string text = ShortMessageText(Msg);
    for (const std::string& address : Eadr.Addresses()) {
        if (!submitTo(localMail_, address, text, text, {}, error)) {
            failSend(" Error2 sending message to email address " + address + "  " + error);
            SuspendAutoConfirmUtility();
            return;
        }
        handedOver_ = true;
    }
    BackToProgramFolder();
    SuspendAutoConfirmUtility();
}

void MailTransports::SendEmailViaMapiTo(const MailAddresses& Eadr, const std::string& FName,
                                        const std::string& FcsvName) {
    beginSend();
    // A line without addresses sends nothing and needs no mail system.
    if (Eadr.NamesNobody() || (FName.empty() && FcsvName.empty())) return;
    std::string error;
    if (!localMail_.Available(error)) {
        failSend(std::string(kNoMailClient) + "  " + error);
        SuspendAutoConfirmUtility();
        return;
    }
    if (!checkMailFields(Eadr, G().SmtpSenderAddress)) return;
    ResumeAutoConfirmUtility();
    std::vector<ReportMailCase> cases;
    // Only a file that cannot be opened ends the call here. If the case list comes back empty, the
    // loops below send nothing and handedOver_ stays false, which the wait reports as nothing
    // sent.
    if (ComposeReportMailCases(Eadr.Text(), FName, FcsvName, G().EmailAttachments, ShortDateToday(), cases, error) ==
        ReportMailOutcome::OpenFailed) {
        failSend(" Error opening (while sending email) the file " + FName + "  " + error);
        SuspendAutoConfirmUtility();
        return;
    }
    // One message for each pair of address and case: two addresses and three cases make six
    // submissions, the first address getting its three before the second starts.
    for (const std::string& address : Eadr.Addresses()) {
        ShowEmailStatus("Sending MAPI email to " + address + " ...");
        for (const ReportMailCase& c : cases) {
            // The mail client's note text: the files stand at its first
            // positions, before a line break.
            const char* lead = c.number == 1 ? "" : (c.number == 2 || c.number == 3) ? "  \r\n" : " \r\n";
            if (!submitTo(localMail_, address, c.mail.subject, lead + c.mail.text, c.mail.attachments, error)) {
                failSend(" Error1 sending email to " + address + "  " + error);
                SuspendAutoConfirmUtility();
                return;
            }
            // Set after the first accepted message and kept, even if a later one fails.
            handedOver_ = true;
        }
    }
    // The progress caption is emptied on success; on a failure the error text stays in it.
    ShowEmailStatus("");
    BackToProgramFolder();
    SuspendAutoConfirmUtility();
}

// ---------------------------------------------------------------------------
// OAuth presets

bool MailTransports::InitProvider() {
    try {
        // Thrown so that a missing client and a failing preset end in the same message and the
        // same false.
        if (!Oauth) throw std::runtime_error("no OAuth client");
        const int method = G().EmailMethod;
        std::string server = Oauth->InitProvider();
        // For a method outside 4 to 9 the suggestion of the last successful preset stays in place.
        if (method >= 4 && method <= 9) m_EASuggestedServer = server;
        return true;
    } catch (const std::exception&) {
        ShowMessage("Error in InitProvider()", 2);
        return false;
    }
}

void MailTransports::ClearToken() {
    // Selects the current method's provider, so that its token is the one forgotten. The result is
    // not looked at: with a client in place the token is cleared even when the preset failed, and
    // without one the message has been shown and the call ends.
    InitProvider();
    if (!Oauth) return;
    Oauth->ClearToken();
    m_EASendMailStatus = "Cleared Oauth token.";
    ShowEmailStatus(m_EASendMailStatus);
}

// ---------------------------------------------------------------------------
// SMTP without TLS

void MailTransports::createSendMail() {
    // The client is kept for later sends until it is released. Its handlers hold a plain this,
    // which holds good because this object owns the client and can be neither copied nor moved.
    poSendMail = std::make_unique<SendMailComponent>();
    // Each event runs as part of a send: a client released by window events
    // run inside it lives on until the event has returned.
    poSendMail->Progress = [this](int p) {
        SendScope scope(*this);
        poSendMail_Progress(p);
    };
    poSendMail->Status = [this](const std::string& s) {
        SendScope scope(*this);
        poSendMail_Status(s);
    };
    poSendMail->SendFailed = [this](const std::string& e) {
        SendScope scope(*this);
        poSendMail_SendFailed(e);
    };
    poSendMail->SendSuccesful = [this] {
        SendScope scope(*this);
        poSendMail_SendSuccesful();
    };
}

void MailTransports::poSendMail_Progress(int) {}

// Runs inside Send. The text is stored twice for two readers: m_LastSendError for the message
// window once Send has returned, failure_ for the status at the end of a wait.
void MailTransports::poSendMail_SendFailed(const std::string& Explanation) {
    m_LastSendError = Explanation;
    failure_ = Explanation;
    ShowEmailStatus(Explanation);
    SchedulerStopFlag = true;
}

// Clearing m_LastSendError is what keeps sendWithoutSsl from showing a message after Send returns.
void MailTransports::poSendMail_SendSuccesful() {
    m_LastSendError.clear();
    ShowEmailStatus("Successfull");
}

void MailTransports::poSendMail_Status(const std::string& Status) { ShowEmailStatus(Status); }

// Writes the settings into the client, sends, and comes back when the attempt is over. The caller
// must have made poSendMail and cleared SchedulerStopFlag, since that flag is read afterwards as
// the sign of failure.
void MailTransports::sendWithoutSsl(const MailAddresses& Eadr, const std::string& subject, const std::string& text,
                                    const std::string& attachments) {
    const SharedState& g = G();
    SendMailComponent& c = *poSendMail;
    c.SmtpHost = g.SmtpServer;
    // Without a positive port in the settings the client keeps the one it has.
    if (g.SmtpPort > 0) c.SmtpPort = g.SmtpPort;
    c.From = g.SmtpSenderAddress;
    c.FromDisplayName = g.SmtpSenderName;
    c.Recipients = Eadr.Addresses();
    c.Subject = subject;
    c.Message = text;
    c.Attachment = attachments;
    c.AsHTML = g.SmtpHtml != 0;
    c.EncodeType = g.SmtpUuencode != 0 ? 1 : 0;
    // Settings value 1 gives 1, value 2 gives 5 and anything else gives 3.
    c.Priority = g.EmailPriority == 1 ? 1 : g.EmailPriority == 2 ? 5 : 3;
    c.Receipt = g.SendReceipt != 0;
    c.UseAuthentication = g.SmtpLoginRequired != 0;
    c.PopLogin = g.PopLoginRequired != 0;
    c.UserName = g.MailLoginName;
    c.Password = StripPlainMarker(g.MailPassword);
    c.POP3Host = g.PopServer;
    c.CaFile = CaFile;

    m_LastSendError.clear();
    errorShown_ = false;
    // The attempt is over when Send returns: a wait for the end of the send
    // that follows ends at once.
    m_bEASendMailError = m_bEASendMailFinished = m_bEAIdle = false;
    terminated_ = false;
    handedOver_ = true;
    {
        // An event during Send may release the client; the scope keeps the object behind c alive
        // until Send has returned. It may be freed as the scope closes, so c is not used below.
        SendScope scope(*this);
        c.Send();
    }
    // A failed send shows only through SchedulerStopFlag, set by the failure event or by a window
    // event that ran in between.
    m_bEASendMailError = SchedulerStopFlag;
    m_bEASendMailFinished = m_bEAIdle = true;
    host::DoEvents(0);
    if (!m_LastSendError.empty()) {
        errorShown_ = true;
        ShowMessage(m_LastSendError, 2);
    }
    BackToProgramFolder();
}

void MailTransports::SendEmailMsgWithoutSslViaSmtpTo(const MailAddresses& Eadr, const std::string& Msg) {
    beginSend();
    if (Eadr.NamesNobody() || Msg.empty()) return;
    if (!checkMailFields(Eadr, G().SmtpSenderAddress)) return;
    try {
        // Cleared after the checks, because a refusal must leave the flag set, and before the
        // send, which reads it as its result.
        SchedulerStopFlag = false;
        if (!poSendMail) createSendMail();
        const std::string text = ShortMessageText(Msg);
        sendWithoutSsl(Eadr, text, text, "");
    } catch (const std::exception& e) {
        failSend(" Error3 sending message to email address " + Eadr.Text() + "  " + e.what());
    }
}

void MailTransports::SendEmailViaSmtpWithoutSslTo(const MailAddresses& Eadr, const std::string& FName,
                                                  const std::string& FcsvName) {
    // Needed ahead of the composing step: on Skip nothing else is touched, and a following wait
    // then finds a clean record and reports that nothing was sent.
    beginSend();
    ReportMail mail;
    std::string error;
    switch (ComposeReportMail(Eadr.Text(), FName, FcsvName, G().EmailAttachments, ShortDateToday(), mail, error)) {
    case ReportMailOutcome::Skip:
        return;
    case ReportMailOutcome::OpenFailed:
        failSend(" Error opening (while sending email) the file " + FName + "  " + error);
        return;
    case ReportMailOutcome::Send:
        break;
    }
    if (!checkMailFields(Eadr, G().SmtpSenderAddress)) return;
    try {
        if (!poSendMail) createSendMail();
        SchedulerStopFlag = false;
        std::string files;
        // The client takes one string, so the paths are joined with ";" between them: a.txt and
        // a.csv become "a.txt;a.csv", and no files give an empty string.
        for (const auto& f : mail.attachments) files += (files.empty() ? "" : ";") + f;
        sendWithoutSsl(Eadr, mail.subject, mail.text, files);
    } catch (const std::exception& e) {
        failSend(" Error4 sending email to " + Eadr.Text() + "  " + e.what());
    }
}

// ---------------------------------------------------------------------------
// SMTP with TLS

void MailTransports::createSmtp() {
    // As with the plain client, each handler opens a SendScope, so a release from a window event
    // run by the status display cannot free the client under its own event.
    oSmtp = std::make_unique<TlsMailComponent>();
    oSmtp->OnAuthenticated = [this] {
        SendScope scope(*this);
        oSmtp_OnAuthenticated();
    };
    oSmtp->OnConnected = [this] {
        SendScope scope(*this);
        oSmtp_OnConnected();
    };
    oSmtp->OnSending = [this](long long s, long long t) {
        SendScope scope(*this);
        oSmtp_OnSending(s, t);
    };
    oSmtp->OnClosed = [this] {
        SendScope scope(*this);
        oSmtp_OnClosed();
    };
    oSmtp->OnError = [this](int code, const std::string& d) {
        SendScope scope(*this);
        oSmtp_OnError(code, d);
    };
}

void MailTransports::SendEmailViaSmtpWithSslTo(const MailAddresses& addresses, const std::string& txtPath,
                                               const std::string& csvPath) {
    // SendEmailWithSslViaSmtpTo starts the record afresh too, but the Skip and OpenFailed returns
    // below do not get that far.
    beginSend();
    ReportMail mail;
    std::string error;
    switch (ComposeReportMail(addresses.Text(), txtPath, csvPath, G().EmailAttachments, ShortDateToday(), mail, error)) {
    case ReportMailOutcome::Skip:
        return;
    case ReportMailOutcome::OpenFailed:
        failSend(" Error opening (while sending email) the file " + txtPath + "  " + error);
        return;
    case ReportMailOutcome::Send:
        break;
    }
    // The shared send takes two attachment paths; the size tests leave a slot empty when the
    // report has fewer files, and an empty slot is not attached.
    std::string a1 = mail.attachments.size() > 0 ? mail.attachments[0] : std::string();
    std::string a2 = mail.attachments.size() > 1 ? mail.attachments[1] : std::string();
    SendEmailWithSslViaSmtpTo(addresses, mail.subject, mail.text, a1, a2);
}

void MailTransports::SendEmailMsgWithSslViaSmtpTo(const MailAddresses& addresses, const std::string& message) {
    const std::string text = ShortMessageText(message);
    SendEmailWithSslViaSmtpTo(addresses, text, text, "", "");
}

// The common end of the report and short-message paths. It lets a previous TLS send finish, loads
// the client from the settings and starts an asynchronous send, so returning does not mean the
// mail has gone out: the outcome arrives through the oSmtp_ events.
void MailTransports::SendEmailWithSslViaSmtpTo(const MailAddresses& addresses, const std::string& subject,
                                               const std::string& body, const std::string& attachment1,
                                               const std::string& attachment2) {
    beginSend();
    const SharedState& g = G();
    if (g.EmailMethod >= 4) {
        // An empty std::function tests false, and calling one would throw std::bad_function_call;
        // this line turns that case into an ordinary reported failure.
        if (SendEmailWithSslViaOAuthTokenAndSmtpTo)
            SendEmailWithSslViaOAuthTokenAndSmtpTo(addresses, subject, body, attachment1, attachment2);
        else
            failSend(" Error3 sending message to email address the token methods are not available");
        return;
    }
    if (addresses.NamesNobody() || (subject.empty() && body.empty())) return;
    if (!checkMailFields(addresses, g.SmtpSenderAddress)) return;
    try {
        if (!oSmtp) createSmtp();
        {
            // The previous message may still be on its way: it ends (with its
            // events) before this one starts, so neither is lost.
            SendScope scope(*this);
            oSmtp->FinishPendingSend();
        }
        if (!oSmtp) createSmtp();  // released by one of those events
        // An error event of the previous message may have set failure_, the error flags and
        // SchedulerStopFlag; without this reset and the lines after it, that failure would be
        // taken for one of the new message.
        beginSend();               // those events belonged to the previous send
        // From here a wait really waits. beginSend left the finished and idle flags true, which
        // would end the wait at once.
        m_bEASendMailError = m_bEASendMailFinished = m_bEAIdle = false;
        terminated_ = false;
        SchedulerStopFlag = false;
        const std::string logPath = FindFileNoCase(g.AppDirectory, "SmtpLog.txt").string();
        // Done before the send starts, so an oversized log is dropped and a new one can begin.
        DeleteBigFile(logPath);
        TlsMailComponent& c = *oSmtp;
        c.LogFileName = logPath;
        c.ServerAddr = g.SmtpServer;
        switch (g.EmailMethod) {
        case 2: c.Protocol = 1; break;
        case 3: c.Protocol = 2; break;
        default: c.Protocol = 0; break;
        }
        // A port of -1 or 0 counts as not set: ServerPort is then not written and only ConnectType
        // changes.
        if (g.SmtpPort == -1 || g.SmtpPort == 0) {
            c.ConnectType = 4;
        } else {
            c.ConnectType = 1;
            c.ServerPort = g.SmtpPort;
        }
        c.AuthType = 0;
        // The client is reused, so the login of an earlier send is wiped first; otherwise it would
        // still be there after the settings stopped asking for one.
        c.UserName.clear();
        c.Password.clear();
        if (!g.SmtpServer.empty() && g.SmtpLoginRequired == -1) {
            c.UserName = g.MailLoginName;
            c.Password = StripPlainMarker(g.MailPassword);
        }
        c.FromAddr = g.SmtpSenderAddress;
        c.FromName = g.SmtpSenderName;
        // Recipients would pile up from one send to the next on the reused client.
        c.ClearRecipient();
        c.AddRecipientEx(addresses, 0);
        c.Priority = g.EmailPriority;
        c.CaFile = CaFile;
        if (!attachment1.empty() && c.AddAttachment(attachment1) != 0) {
            // A return here leaves the finished flags false, but failSend has set
            // SchedulerStopFlag, and that alone ends a following wait.
            failSend("Error adding attachment1 " + c.GetLastErrDescription() + ":" + attachment1);
            return;
        }
        if (!attachment2.empty() && c.AddAttachment(attachment2) != 0) {
            failSend("Error adding attachment2 " + c.GetLastErrDescription() + ":" + attachment2);
            return;
        }
        c.Subject = subject;
        c.BodyText = body;
        c.BodyFormat = g.SmtpHtml == -1 ? 1 : 0;
        c.Asynchronous = 1;
        m_EASendMailStatus = "Ea- starting to send email ...";
        ShowEmailStatus(m_EASendMailStatus);
        m_LastSendError.clear();
        errorShown_ = false;
        // ShowEmailStatus runs window events, and with no scope open a release there destroys the
        // client at once. From this point oSmtp is tested and used instead of the reference c,
        // which may refer to a freed object.
        if (!oSmtp) return;  // released while the status was shown
        handedOver_ = true;
        {
            SendScope scope(*this);
            oSmtp->SendMail();
            host::DoEvents(0);
        }
        // Covers an error that arrived during SendMail or the round of events after it. A later
        // one is picked up by FinishSending, as errorShown_ is still false then. The other branch
        // shows the status only if the send has already ended.
        if (!m_LastSendError.empty()) {
            errorShown_ = true;
            ShowMessage(m_LastSendError, 2);
        } else if (!m_EASendMailStatus.empty() && (m_bEASendMailError || m_bEASendMailFinished)) {
            ShowMessage(m_EASendMailStatus, 10);
        }
        BackToProgramFolder();
    } catch (const std::exception& e) {
        failSend(std::string(" Error3 sending message to email address ") + e.what());
    }
}

// Writes the caption to one of two labels, skipping one that is not set, then runs ten rounds of
// window events so that it gets painted. Those events can start a stop or release clients, so a
// caller must not assume that oSmtp or poSendMail outlives this call unless it holds a SendScope.
void MailTransports::ShowEmailStatus(const std::string& text) {
    if (G().ShowEmailStatusFlag) {
        if (lblStatusOfEmailTest) lblStatusOfEmailTest(text);
    } else {
        if (SmtpStatusLabel) SmtpStatusLabel(text);
    }
    for (int i = 0; i < 10; ++i) host::DoEvents(0);
}

void MailTransports::oSmtp_OnAuthenticated() {
    m_EASendMailStatus = "Ea- Authenticated";
    ShowEmailStatus(m_EASendMailStatus);
}

void MailTransports::oSmtp_OnConnected() {
    m_EASendMailStatus = "Ea- Connected";
    ShowEmailStatus(m_EASendMailStatus);
}

void MailTransports::oSmtp_OnSending(long long sent, long long total) {
    m_EASendMailStatus = "Ea- Sending " + std::to_string(sent) + "/" + std::to_string(total);
    ShowEmailStatus(m_EASendMailStatus);
}

void MailTransports::oSmtp_OnClosed() {
    // The connection may close after an error too; the error text then stays as the status, and
    // only the two flags are set.
    if (!m_bEASendMailError) {
        m_EASendMailStatus = "Ea- email was sent successfully!";
        ShowEmailStatus(m_EASendMailStatus);
    }
    m_bEASendMailFinished = true;
    m_bEAIdle = true;
}

// Builds the text with hints drawn from the settings: port 25 with SmtpLoginRequired 0 adds both,
// port 587 with a login adds neither. The flags, m_LastSendError and failure_ are in place before
// the box opens, so whatever looks at the send meanwhile sees it as failed.
void MailTransports::oSmtp_OnError(int, const std::string& description) {
    const SharedState& g = G();
    m_EASendMailStatus = "Ea- failed to send email with error: " + description;
    if (g.SmtpPort != 465 && g.SmtpPort != 587) m_EASendMailStatus += "\r\nCould try setting smtp port value to 465 or 587.";
    if (g.SmtpLoginRequired == 0) m_EASendMailStatus += "\r\nCould try requesting Smtp user login authentication.";
    ShowEmailStatus(m_EASendMailStatus);
    m_bEASendMailError = m_bEASendMailFinished = m_bEAIdle = true;
    m_LastSendError = m_EASendMailStatus;
    failure_ = m_EASendMailStatus;
    SchedulerStopFlag = true;
    SchedulerBox(m_EASendMailStatus);
}

// Runs window events until the send is over or about 30 seconds have passed, writes one closing
// status and releases both clients, so the next SMTP send makes a new one.
void MailTransports::WaitForEmailThreadsToFinish() {
    const int start = secondsSinceMidnight();
    const int deadline = start + 30;
    bool timedOut = false;
    auto over = [this] { return SchedulerStopFlag || m_bEAIdle || m_bEASendMailFinished || m_bEASendMailError; };
    // A send that is over already (plain SMTP, the local mail system, one
    // refused before it started) keeps the status it ended with.
    if (!over()) {
        m_EASendMailStatus = "Waiting for smtp server response...";
        ShowEmailStatus(m_EASendMailStatus);
    }
    while (!timedOut && !over()) {
        host::DoEvents(10);
        int now = secondsSinceMidnight();
        // Started at 43200, the wait times out at a reading of 43231. Started at 86390, the
        // deadline 86420 is never reached, because the clock goes from 86399 to 0; the test for a
        // reading below start ends that wait at midnight.
        if (now < start || now > deadline) timedOut = true;
    }
    // The status ends on the outcome, whatever it was.
    if (timedOut) {
        // Must come before the release at the end, which takes oSmtp away; if the client has gone
        // already, the server name comes from the settings.
        m_EASendMailStatus = "Timeout connecting to " + (oSmtp ? oSmtp->ServerAddr : G().SmtpServer);
        ShowEmailStatus(m_EASendMailStatus);
        ShowMessage(m_EASendMailStatus, 2);
    } else if (terminated_) {
        // The order of the branches matters: a stop also sets the finished flag, and a failure can
        // follow messages already handed over, so both are tested before the branch that reports
        // success.
        m_EASendMailStatus = SendStoppedText;
        ShowEmailStatus(m_EASendMailStatus);
    } else if (!failure_.empty()) {
        m_EASendMailStatus = failure_;
        ShowEmailStatus(m_EASendMailStatus);
    } else if (!handedOver_) {
        m_EASendMailStatus = NothingSentText;
        ShowEmailStatus(m_EASendMailStatus);
    } else if (m_bEASendMailFinished && !m_bEASendMailError && !SchedulerStopFlag) {
        m_EASendMailStatus = "Sent email";
        ShowEmailStatus(m_EASendMailStatus);
    }
    ReleaseMailClients();
}

// The error_code forms do not throw for file errors: a log that does not exist yet sets ec and is
// skipped. A file of exactly 1000000 bytes stays, one of 1000001 is removed.
void MailTransports::DeleteBigFile(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 1000000) std::filesystem::remove(path, ec);
}

// The flags are set before the events run, so a waiting loop sees the stop. The clients are tested
// only afterwards, because those events may have released them.
void MailTransports::SmtpTerminate() {
    m_bEAIdle = true;
    m_bEASendMailFinished = true;
    terminated_ = true;
    host::DoEvents(0);
    if (oSmtp) oSmtp->Terminate();
    if (poSendMail) poSendMail->Terminate();
    ReleaseMailClients();
}

}  // namespace velmora
