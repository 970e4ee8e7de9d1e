// The SMTP mail senders against a real mail server on 127.0.0.1: plain
// SMTP, STARTTLS and TLS from the first byte, with a self-signed
// certificate trusted through a certificate file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <fstream>

#include "core/credentials.h"
#include "core/state.h"
#include "scheduler/mail_message.h"
#include "scheduler/mail_transports.h"
#include "scheduler/report_mail.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using vtest::ReceivedMail;
using vtest::SmtpServer;

// An empty part is found at position 0 and so counts as contained, which means an expected text
// passed here must not be empty or the check proves nothing.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// --- what a report mail carries --------------------------------------------

TEST(ReportMailContent, ChoosesSubjectTextAndFilesByAttachmentValueAndSize) {
    // The path of this directory is part of the expected texts, because a subject begins with the
    // full path of a file and not with its bare name.
    vtest::TempDir dir;
    auto make = [&](const std::string& name, size_t bytes) {
        std::string path = (dir.path() / name).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned. Opening it again truncates the file, which lets each
        // case reuse R.TXT at its own size.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    };
    // R.CSV is only named and never written. Composing has to return Send with its path in the
    // attachment list all the same, so the missing CSV file is no error at this stage.
    const std::string csv = (dir.path() / "R.CSV").string();
    // One row is a setting with a report size and what must come of it. The files are given as
    // short words because the real paths are known only at run time; the loop turns "csv" and
    // "txt" into them, in the order in which they must be attached.
    struct Case {
        int attachments;
        size_t size;
        bool withCsv;
        std::string subjectEnd;  // after the file name and " for D"
        std::string text;        // "R" for the report text
        std::vector<std::string> files;  // "csv" / "txt"
        bool subjectFromCsv;
    };
    // The rows read as a sum: 1 puts the text in the body, 2 attaches the CSV and 4 attaches the
    // TXT. So 5 gives text and TXT, while 6 gives both files and a pointer to them. Size cuts this
    // down: 6 keeps both files at 1000000 bytes and only the TXT at 1000001, and 7 falls back to
    // the TXT alone from 330001.
    const std::vector<Case> cases = {
        {0, 10, true, "", OmitBodyText, {}, false},
        {1, 10, true, "", "R", {}, false},
        {2, 10, true, " is attached", "See attached .csv file", {"csv"}, true},
        {3, 10, true, " is attached", "R", {"csv"}, true},
        {3, 10, false, " is attached", "R", {"txt"}, false},  // no CSV file: body and TXT file
        {2, 10, false, " is attached", "See attached .txt file", {"txt"}, false},
        {3, 1000001, true, " is attached", "See attached .csv file", {"csv"}, true},
        {6, 1000000, true, "", "See attached files", {"csv", "txt"}, false},
        {6, 1000001, true, " is attached", "See attached .txt file", {"txt"}, false},
        {7, 330000, true, "", "R", {"csv", "txt"}, false},
        {7, 330001, true, " is attached", "See attached .txt file", {"txt"}, false},
        {5, 100, true, " is attached", "R", {"txt"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("A=" + std::to_string(c.attachments) + " size=" + std::to_string(c.size));
        std::string txt = make("R.TXT", c.size);
        // An empty CSV path stands for a report without a table. Setting 3 then takes the TXT in
        // its place: the row with size 10 expects the text in the body and R.TXT attached.
        std::string csvArg = c.withCsv ? csv : "";
        ReportMail mail;
        std::string error;
        ASSERT_EQ(ComposeReportMail("a@b.c", txt, csvArg, c.attachments, "1/2/2026", mail, error),
                  ReportMailOutcome::Send);
        // With setting 3 and a CSV the expected subject is the path of R.CSV, then " for
        // 1/2/2026", then " is attached". The ending is left out in the rows where two files go,
        // or none.
        EXPECT_EQ(mail.subject, (c.subjectFromCsv ? csvArg : txt) + " for 1/2/2026" + c.subjectEnd);
        EXPECT_EQ(mail.text, c.text == "R" ? std::string(c.size, 'x') : c.text);
        std::vector<std::string> expected;
        for (const auto& f : c.files) expected.push_back(f == "csv" ? csv : txt);
        EXPECT_EQ(mail.attachments, expected);
    }
}

// Skip and OpenFailed are different outcomes: Skip means there is nothing to do, OpenFailed means
// a report was wanted but could not be read.
TEST(ReportMailContent, GuardsCutAndUnreadableFile) {
    vtest::TempDir dir;
    std::string txt = (dir.path() / "BIG.TXT").string();
    // One character more than the 2000000 that a body may hold, so the cut has exactly one
    // character to drop.
    std::ofstream(txt, std::ios::binary) << std::string(2000001, 'y');
    ReportMail mail;
    std::string error;
    EXPECT_EQ(ComposeReportMail("no ", txt, "", 1, "d", mail, error), ReportMailOutcome::Skip);
    // With both paths empty there is no report and the mail is skipped. The next call differs only
    // in having a CSV path and setting 2, and there the empty report path counts as a file that
    // cannot be opened.
    EXPECT_EQ(ComposeReportMail("a@b.c", "", "", 1, "d", mail, error), ReportMailOutcome::Skip);
    EXPECT_EQ(ComposeReportMail("a@b.c", "", "x.csv", 2, "d", mail, error), ReportMailOutcome::OpenFailed);
    EXPECT_EQ(ComposeReportMail("a@b.c", (dir.path() / "none.txt").string(), "", 1, "d", mail, error),
              ReportMailOutcome::OpenFailed);
    // The error is the system's own text for a missing file, left by the call just above. A call
    // added between the two could replace it.
    EXPECT_EQ(error, "No such file or directory");

    ASSERT_EQ(ComposeReportMail("a@b.c", txt, "", 1, "d", mail, error), ReportMailOutcome::Send);
    const std::string note =
        " Remainder of report was too long to send.  This is the first 2000000 characters.  Please see attachment.";
    // The body is 2000000 times 'y' with the note joined directly to it; the note brings its own
    // leading blank.
    EXPECT_EQ(mail.text, std::string(2000000, 'y') + note);
}

TEST(MailText, UuEncodingAndAddressLists) {
    // "Cat" is three bytes, so the line starts with '#', which is 32 + 3. Its 24 bits split into
    // 16, 54, 5 and 52, and adding 32 to each gives "0V%T". The lone backquote is the line of
    // length zero that ends the data.
    EXPECT_EQ(UuEncode("c.txt", "Cat"), "begin 644 c.txt\r\n#0V%T\r\n`\r\nend\r\n");
    // Blanks around an address are trimmed and the empty piece after the last semicolon is
    // dropped, so two addresses remain of three pieces.
    EXPECT_EQ(SplitAddressList(" a@b.c ; d@e.f;"), (std::vector<std::string>{"a@b.c", "d@e.f"}));
    std::vector<std::string> checked;
    std::string error;
    EXPECT_TRUE(ParseAddressList(" a@b.c ; d@e.f;", checked, error));
    EXPECT_EQ(checked, (std::vector<std::string>{"a@b.c", "d@e.f"}));
    // The list still holds two addresses from the call before. One bad entry refuses the whole
    // list and empties it, so a caller that overlooks the result has no half list to send to.
    EXPECT_FALSE(ParseAddressList("a@b.c;d@e.f>\r\nRCPT TO:<x@y.z", checked, error));
    EXPECT_EQ(error, "The To address \"d@e.f>??RCPT TO:<x@y.z\" holds a line break; nothing was sent");
    EXPECT_TRUE(checked.empty());
    // Semicolons and blanks alone give no address. This is an error of its own with its own text,
    // not an empty list reported as success.
    EXPECT_FALSE(ParseAddressList(" ; ;", checked, error));
    EXPECT_EQ(error, "The To address list \" ; ;\" names no address; nothing was sent");
}

TEST(MailText, HeadersThatCannotStandAreRefusedNamingTheirField) {
    // Whoever builds a mail (the local mail system takes its recipients from
    // the To header): nothing is built from such text.
    struct Case {
        // The text the error must begin with, which ties the refusal to the field that was spoilt.
        const char* field;
        MailMessage message;
    };
    // A mail that builds without complaint, as the end of the test confirms. Each case spoils one
    // field of a fresh copy, so a refusal can come from that field only.
    auto base = [] {
        MailMessage m;
        m.fromAddress = "reports@station.test";
        m.fromName = "Reports";
        m.to = {"ops@plant.test"};
        m.subject = "Daily";
        m.body = "text";
        return m;
    };
    std::vector<Case> cases;
    cases.push_back({"The sender address", base()});
    cases.back().message.fromAddress = "reports@station.test>\r\nBcc: x@y.z";
    cases.push_back({"The sender name", base()});
    cases.back().message.fromName = "Reports\r\nBcc: x@y.z";
    cases.push_back({"The To address", base()});
    // The first recipient is fine and the second has a bare line feed without a carriage return.
    // So every entry has to be looked at, and either character alone is enough for a refusal.
    cases.back().message.to = {"ops@plant.test", "x@y.z\nBcc: spy@y.z"};
    cases.push_back({"The subject", base()});
    cases.back().message.subject = "Daily\r\nBcc: x@y.z";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string text, error;
        EXPECT_FALSE(BuildMailText(c.message, std::chrono::system_clock::now(), text, error));
        // rfind with start position 0 can match only at the very beginning, so this asks whether
        // the error starts with the field. The same idiom is used for the other "starts with"
        // checks.
        EXPECT_EQ(error.rfind(c.field, 0), 0u) << error;
        EXPECT_TRUE(text.empty());
    }
    std::string text, error;
    ASSERT_TRUE(BuildMailText(base(), std::chrono::system_clock::now(), text, error)) << error;
    EXPECT_TRUE(contains(text, "\r\nMessage-ID: <")) << text;
    // Date has to be the first header, with nothing before it. Message-ID is looked for after a
    // line break instead, so its place among the later headers is free.
    EXPECT_EQ(text.rfind("Date: ", 0), 0u) << text;
}

// --- sending ---------------------------------------------------------------

class MailSend : public vtest::QtTest {
protected:
    // A server that did not start is a fatal failure here, and GoogleTest then skips the test
    // body. The settings are global state, so a test built on this fixture changes only what it
    // needs and gets the rest from here.
    void SetUp() override {
        ASSERT_TRUE(server.started()) << server.error();
        // Whenever the code under test lets the host handle events, the real Qt events run.
        // Asynchronous TLS sends report their end through window events, so a wait that never ran
        // them would not see a send finish.
        host.onDoEvents = [](int) { QCoreApplication::processEvents(); };
        SharedState& g = G();
        g.AppDirectory = home.str();
        g.SmtpServer = "127.0.0.1";
        g.SmtpSenderAddress = "reports@station.test";
        g.SmtpSenderName = "Velmora report generator (no reply)";
        g.MailLoginName = server.user();
        // The login that the server sees must be made with the password inside the parentheses. A
        // test that sets a bare password shows that the parentheses are optional.
        g.MailPassword = "(" + server.password() + ")";  // written in parentheses by the user
        g.SmtpLoginRequired = -1;
        // Setting 7 asks for the text and both files. The report below is 24 bytes long, far under
        // the 330000 at which this setting starts to leave parts out.
        g.EmailAttachments = 7;
        g.UseSmtp = -1;
        g.EmailMethod = 1;
        home.write("DAILY.TXT", "Daily report\r\nline two\r\n");
        home.write("DAILY.CSV", "a,b\r\n1,2\r\n");
        // Every status is kept in the order it arrives, so a test can ask for the last one as well
        // as for one that passed by on the way.
        transports.SmtpStatusLabel = [this](const std::string& s) { statuses.push_back(s); };
        // The server's certificate is self-signed, so no public authority vouches for it. Without
        // this file the TLS sends of the fixture would be refused.
        transports.CaFile = server.certFile();
    }
    std::string txt() const { return home.file("DAILY.TXT").string(); }
    std::string csv() const { return home.file("DAILY.CSV").string(); }
    // Looks for the whole text anywhere in the list. Order and repetition do not count, and a
    // status from an earlier send still matches unless the test cleared the list.
    bool sawStatus(const std::string& s) const {
        return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
    }
    // Checks a mail sent with setting 7 to both recipients. The CSV must come before the TXT.
    void expectReportDelivered(const ReceivedMail& m, const std::string& port) {
        EXPECT_EQ(m.port, port);
        EXPECT_EQ(m.mailFrom, "reports@station.test");
        EXPECT_EQ(m.rcptTos, (std::vector<std::string>{"ops@plant.test", "qa@plant.test"}));
        EXPECT_EQ(m.header("Subject"), txt() + " for " + ShortDateToday());
        EXPECT_EQ(m.body, "Daily report\r\nline two\r\n");
        // A wrong count leaves this helper before the elements are read, but the calling test goes
        // on after it.
        ASSERT_EQ(m.attachments.size(), 2u);
        EXPECT_EQ(m.attachments[0], (std::pair<std::string, std::string>{"DAILY.CSV", "a,b\r\n1,2\r\n"}));
        EXPECT_EQ(m.attachments[1].first, "DAILY.TXT");
        EXPECT_EQ(m.attachments[1].second, "Daily report\r\nline two\r\n");
    }

    // Members are destroyed in reverse order, so transports goes before the host, the program
    // directory and the server that its sends make use of.
    SmtpServer server;
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    MailTransports transports;
    std::vector<std::string> statuses;
};

TEST_F(MailSend, PlainReportWithAttachmentsAndLogin) {
    // The setting is a signed 16-bit number, so a port above 32767 is stored as a negative one:
    // 40000 becomes -25536. The sending side has to read it back as unsigned to reach the server.
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    transports.SendEmailViaSmtpWithoutSslTo("ops@plant.test; qa@plant.test", txt(), csv());
    // The number is the total since the server started, not the mails of this send. That is why
    // the later sends wait for 2 and 3 and read the entries at 1 and 2.
    ASSERT_TRUE(server.waitForMessages(1));
    ReceivedMail m = server.messages()[0];
    expectReportDelivered(m, "plain");
    EXPECT_EQ(m.login, server.user());  // the password went without its parentheses
    EXPECT_FALSE(m.tls);
    EXPECT_FALSE(transports.SchedulerStopFlag);
    EXPECT_TRUE(transports.m_LastSendError.empty());
    EXPECT_TRUE(sawStatus("Successfull"));
    EXPECT_TRUE(host.questions.empty());

    // Port 0 keeps the port of the last send on the same client; a short
    // message carries its text as subject and body, and no file.
    G().SmtpPort = 0;
    // With the login switched off the server must see no user name at all, although the name and
    // password are still set.
    G().SmtpLoginRequired = 0;
    // The setting is not the header value: 2 is low priority and goes out as X-Priority 5, while 1
    // is high and goes out as 1.
    G().EmailPriority = 2;
    transports.SendEmailMsgWithoutSslViaSmtpTo("ops@plant.test", "LogSort was run");
    ASSERT_TRUE(server.waitForMessages(2));
    m = server.messages()[1];
    EXPECT_EQ(m.header("Subject"), "LogSort was run on " + ShortDateToday());
    EXPECT_EQ(m.body, "LogSort was run on " + ShortDateToday());
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_EQ(m.login, "");
    EXPECT_EQ(m.header("X-Priority"), "5");

    // HTML text, a receipt request, high priority and the file UU-encoded
    // after the text in place of a MIME part.
    G().SmtpHtml = -1;
    G().SendReceipt = -1;
    G().SmtpUuencode = -1;
    G().EmailPriority = 1;
    // Setting 5 is the text and the TXT. The file still counts as attached for the subject, but it
    // goes into the body and leaves no MIME part, so the list of attachments has to be empty.
    G().EmailAttachments = 5;
    transports.SendEmailViaSmtpWithoutSslTo("ops@plant.test", txt(), csv());
    ASSERT_TRUE(server.waitForMessages(3));
    m = server.messages()[2];
    EXPECT_EQ(m.header("Subject"), txt() + " for " + ShortDateToday() + " is attached");
    EXPECT_TRUE(contains(m.header("Content-Type"), "text/html"));
    EXPECT_EQ(m.header("Disposition-Notification-To"), "<reports@station.test>");
    EXPECT_EQ(m.header("X-Priority"), "1");
    EXPECT_TRUE(m.attachments.empty());
    // As HTML the text stands in a preformatted block, so a report's columns
    // keep their places; markup characters of the text are escaped.
    EXPECT_EQ(m.body.rfind("<html><body><pre>Daily report\r\nline two\r\n", 0), 0u) << m.body;
    // The closing tags are 6 + 7 + 7 = 20 characters long. They must be the very last text, so the
    // encoded file lies inside the preformatted block as well.
    EXPECT_EQ(m.body.substr(m.body.size() - 20), "</pre></body></html>");
    EXPECT_TRUE(contains(m.body, "\r\nbegin 644 DAILY.TXT\r\n")) << m.body;
    std::string uu;
    // UU characters run from 32 up to 96 and so include '&', '<' and '>', which stand for the
    // values 6, 28 and 30. They are escaped in the HTML body, so the expected text needs the same
    // replacement before it is compared.
    for (char c : UuEncode("DAILY.TXT", "Daily report\r\nline two\r\n"))
        uu += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    EXPECT_TRUE(contains(m.body, uu));
}

TEST_F(MailSend, PlainWrongPasswordStopsTheSchedulerWithTheServersAnswer) {
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    G().MailPassword = "wrong";
    transports.SendEmailMsgWithoutSslViaSmtpTo("ops@plant.test", "Names were merged");
    // A failed plain send has already finished when the call returns, so the flag, the error and
    // the message window can be checked without a wait.
    EXPECT_TRUE(transports.SchedulerStopFlag);
    EXPECT_TRUE(contains(transports.m_LastSendError, "535")) << transports.m_LastSendError;
    EXPECT_TRUE(sawStatus(transports.m_LastSendError));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, transports.m_LastSendError);
    EXPECT_EQ(host.messages.back().seconds, 2);
    EXPECT_TRUE(host.questions.empty());  // no message box
    EXPECT_TRUE(server.messages().empty());

    // Nothing is sent for a short address list; the flag stays as it was.
    transports.SendEmailMsgWithoutSslViaSmtpTo("a@b", "x");
    // The flag is still the one set by the refused login. The call with "a@b" returns without
    // clearing it, unlike a send that goes through.
    EXPECT_TRUE(transports.SchedulerStopFlag);
}

TEST_F(MailSend, PopLoginBeforeSending) {
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    G().PopLoginRequired = -1;
    // The POP server setting takes its port after a colon, in the same text as the host name. The
    // SMTP port has a setting of its own.
    G().PopServer = "127.0.0.1:" + std::to_string(server.popPort);
    transports.SendEmailMsgWithoutSslViaSmtpTo("ops@plant.test", "Names were merged");
    ASSERT_TRUE(server.waitForMessages(1));
    // Exactly one POP login comes before the first mail. The list is compared as a whole, so a
    // second login would fail here too.
    EXPECT_EQ(server.popLogins(), std::vector<std::string>{server.user()});
    EXPECT_FALSE(transports.SchedulerStopFlag);

    // A refused POP login sends nothing and stops the scheduler.
    G().MailPassword = "wrong";
    transports.SendEmailMsgWithoutSslViaSmtpTo("ops@plant.test", "Names were merged");
    EXPECT_TRUE(transports.SchedulerStopFlag);
    EXPECT_TRUE(contains(transports.m_LastSendError, "POP login")) << transports.m_LastSendError;
    // The first mail is still the only one, which shows that the SMTP part is not tried after a
    // refused POP login.
    EXPECT_EQ(server.messages().size(), 1u);
}

TEST_F(MailSend, ReportFileThatCannotBeOpenedIsReported) {
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    // The report path is empty but a CSV is given, which composing answers with OpenFailed and not
    // with Skip. That is the difference between a message box and silence.
    transports.SendEmailViaSmtpWithoutSslTo("ops@plant.test", "", csv());
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_TRUE(contains(host.questions[0].text, " Error opening (while sending email) the file   "));
    EXPECT_TRUE(transports.SchedulerStopFlag);
    // Cleared by hand so that the check after the TLS call proves that this path sets the flag
    // itself. The boxes are not cleared, hence the count of 2 there.
    transports.SchedulerStopFlag = false;
    transports.SendEmailViaSmtpWithSslTo("ops@plant.test", "", csv());
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_TRUE(transports.SchedulerStopFlag);
    EXPECT_TRUE(server.messages().empty());
}

TEST_F(MailSend, TlsReportOverStartTlsAndImplicitTls) {
    G().SmtpSsl = 1;
    home.write("SmtpLog.txt", std::string(1000001, 'z'));  // too big: deleted before the send
    // Both ports go through the same call with the same settings. Only the port differs, and the
    // sender has to find out whether TLS starts at once or after STARTTLS.
    for (int port : {server.startTlsPort, server.tlsPort}) {
        SCOPED_TRACE(port);
        statuses.clear();
        // Remembers how many mails were there, so the new one is found at this index in either
        // round.
        size_t before = server.messages().size();
        G().SmtpPort = static_cast<int16_t>(port);
        transports.SendEmailViaSmtpWithSslTo("ops@plant.test;qa@plant.test", txt(), csv());
        // The TLS send runs on after the call returns. Only after this wait are the statuses, the
        // stop flag and the released mail object in their final state.
        transports.WaitForEmailThreadsToFinish();
        ASSERT_TRUE(server.waitForMessages(before + 1));
        ReceivedMail m = server.messages()[before];
        expectReportDelivered(m, port == server.tlsPort ? "tls" : "starttls");
        EXPECT_TRUE(m.tls);
        EXPECT_EQ(m.login, server.user());
        EXPECT_FALSE(transports.SchedulerStopFlag);
        EXPECT_TRUE(sawStatus("Ea- starting to send email ..."));
        EXPECT_TRUE(sawStatus("Ea- Connected"));
        EXPECT_TRUE(sawStatus("Ea- Authenticated"));
        EXPECT_TRUE(sawStatus("Ea- email was sent successfully!"));
        EXPECT_EQ(statuses.back(), "Sent email");
        // The mail object does not outlive its send; the next round has to start with a new one.
        EXPECT_FALSE(transports.oSmtp);
        EXPECT_TRUE(host.questions.empty());
    }
    // The log holds the dialogue but the password in no form.
    std::string log = home.read("SmtpLog.txt");
    EXPECT_TRUE(contains(log, "AUTH ")) << log;
    EXPECT_TRUE(contains(log, "STARTTLS"));
    // The old log was filled with this letter only, so any trace of it would mean that the new
    // dialogue was appended to the big file.
    EXPECT_FALSE(contains(log, "zzz"));
    const std::string pw = server.password();
    EXPECT_FALSE(contains(log, pw));
    EXPECT_FALSE(contains(log, Base64Encode(pw)));
    // A login can carry the password in Base64 alone, or joined with the user name between zero
    // bytes, so both forms are looked for. The leading zero byte is built with a count because the
    // literal "\0" would convert to an empty string.
    EXPECT_FALSE(contains(log, Base64Encode(std::string(1, '\0') + server.user() + '\0' + pw)));
}

TEST_F(MailSend, TlsSendsInARowAreAllDelivered) {
    G().SmtpSsl = 1;
    G().SmtpPort = static_cast<int16_t>(server.tlsPort);
    // Nothing waits between the three calls, so each send has to let the one before it finish and
    // not replace it. The subjects below must arrive complete and in the order of the calls.
    for (const char* m : {"first", "second", "third"}) transports.SendEmailMsgWithSslViaSmtpTo("ops@plant.test", m);
    transports.WaitForEmailThreadsToFinish();
    ASSERT_TRUE(server.waitForMessages(3));
    std::vector<std::string> subjects;
    for (const auto& m : server.messages()) subjects.push_back(m.header("Subject"));
    const std::string on = " on " + ShortDateToday();
    EXPECT_EQ(subjects, (std::vector<std::string>{"first" + on, "second" + on, "third" + on}));
    EXPECT_FALSE(transports.SchedulerStopFlag);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(MailSend, TlsWrongPasswordAndUntrustedCertificateFail) {
    G().SmtpSsl = 1;
    // This port is neither 465 nor 587, so the error carries the hint about the port. The login is
    // already required, so the hint about the login must be absent.
    G().SmtpPort = static_cast<int16_t>(server.startTlsPort);
    G().MailPassword = "not-the-password";
    transports.SendEmailMsgWithSslViaSmtpTo("ops@plant.test", "LogSort was run");
    transports.WaitForEmailThreadsToFinish();
    EXPECT_TRUE(transports.SchedulerStopFlag);
    ASSERT_EQ(host.questions.size(), 1u);
    // This refers to text inside host.questions and is no copy, so it must not be used after that
    // list is cleared further down.
    const std::string& box = host.questions[0].text;
    EXPECT_EQ(box.rfind("Ea- failed to send email with error: ", 0), 0u) << box;
    EXPECT_TRUE(contains(box, "535")) << box;
    EXPECT_TRUE(contains(box, "\r\nCould try setting smtp port value to 465 or 587."));
    EXPECT_FALSE(contains(box, "Could try requesting Smtp user login authentication."));
    EXPECT_EQ(transports.m_LastSendError, box);
    EXPECT_FALSE(contains(home.read("SmtpLog.txt"), "not-the-password"));

    // An attachment that cannot be read stops the send before it starts.
    host.questions.clear();
    G().MailPassword = server.password();
    // This call takes a finished subject and body and up to two files. The first file does not
    // exist, and an empty path means that there is no second one.
    transports.SendEmailWithSslViaSmtpTo("ops@plant.test", "s", "b", home.file("gone.csv").string(), "");
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "Error adding attachment1 The file cannot be read: No such file or directory:" +
                                          home.file("gone.csv").string());
    EXPECT_TRUE(transports.SchedulerStopFlag);

    // A certificate the station does not trust is refused (libcurl error 60).
    TlsMailComponent c;
    int code = 0;
    std::string description;
    bool closed = false;
    // The mail object is used directly here, so its own numeric code can be checked. Through
    // MailTransports a test sees only the text made from it.
    c.OnError = [&](int e, const std::string& d) { code = e, description = d; };
    c.OnClosed = [&] { closed = true; };
    c.ServerAddr = "127.0.0.1";
    c.ConnectType = 1;
    c.ServerPort = server.tlsPort;
    c.UserName = server.user();
    c.Password = server.password();
    c.FromAddr = "reports@station.test";
    c.AddRecipientEx("ops@plant.test", 0);
    c.Subject = "s";
    c.BodyText = "b";
    c.CaFile = server.untrustedCertFile();
    // Asynchronous is not set, so the event has already come when this returns and the code can be
    // read in the next line.
    c.SendMail();
    EXPECT_EQ(code, 60) << description;
    EXPECT_FALSE(closed);
    // Covers all three attempts of the test: the wrong password, the missing file and the refused
    // certificate.
    EXPECT_TRUE(server.messages().empty());
}

TEST_F(MailSend, ARefusedRecipientIsReportedWithTheServersWholeReply) {
    // The server's reason, not only its code, and not the answer to the QUIT
    // that follows; nothing is delivered.
    struct Case {
        const char* what;
        int port;
        int16_t ssl;
    };
    for (const Case& c : {Case{"plain", server.plainPort, 0}, Case{"STARTTLS", server.startTlsPort, 1},
                          Case{"TLS from the first byte", server.tlsPort, 1}}) {
        SCOPED_TRACE(c.what);
        host.questions.clear();
        host.messages.clear();
        G().SmtpPort = static_cast<int16_t>(c.port);
        G().SmtpSsl = c.ssl;
        // The recipient's name makes the test server refuse it. SendEmailMsgTo chooses plain or
        // TLS by SmtpSsl, so one call serves all three rows.
        transports.SendEmailMsgTo("refused@plant.test", "M1Task was run");
        // Completes a TLS send that is still under way, so the checks below see its result; the
        // plain row passes through the same call.
        transports.FinishSending();
        EXPECT_TRUE(transports.SchedulerStopFlag);
        for (const char* part : {"550", "Recipient address rejected: User unknown"})
            EXPECT_TRUE(contains(transports.m_LastSendError, part)) << transports.m_LastSendError;
        EXPECT_FALSE(contains(transports.m_LastSendError, "221")) << transports.m_LastSendError;
        // Shown in the message window for 2 seconds, which records it.
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.back().text, transports.m_LastSendError);
        EXPECT_EQ(host.messages.back().seconds, 2);
        // Over TLS the failure is a message box as well, shown once.
        EXPECT_EQ(host.questions.size(), c.ssl ? 1u : 0u);
    }
    EXPECT_TRUE(server.messages().empty());
}

TEST_F(MailSend, TextThatWouldAddCommandsOrHeadersIsRefusedInEveryField) {
    // Typed or pasted into the test address, a schedule line, the sender's
    // address or name: refused with a message naming the field, before the
    // server hears a word, on every transport.
    struct Field {
        // The first text is only for the trace. The next three are the values to send with, and
        // the last is the field name that the message must contain.
        const char* name;
        std::string to, sender, senderName;
        const char* named;
    };
    const std::string ok = "reports@station.test", name = "Velmora reports";
    // Each row spoils one value and leaves the others valid. Only a semicolon separates addresses,
    // so the row with a comma is one malformed address and not two good ones.
    const std::vector<Field> fields = {
        {"To", "victim@plant.test>\r\nRCPT TO:<evil@attacker.test", ok, name, "The To address"},
        {"To with headers", "ops@plant.test\r\nBcc: evil@attacker.test\r\nX-Injected: yes", ok, name, "The To address"},
        {"To, second of two", "ops@plant.test;victim@plant.test>\nRCPT TO:<evil@attacker.test", ok, name,
         "The To address"},
        {"To with a comma", "ops@plant.test, evil@attacker.test", ok, name, "The To address"},
        {"To with brackets", "ops@plant.test><evil@attacker.test", ok, name, "The To address"},
        {"sender", "ops@plant.test", "reports@station.test>\r\nRCPT TO:<evil@attacker.test", name,
         "The sender address (Sender Email)"},
        {"sender name", "ops@plant.test", ok, "Reports\r\nBcc: evil@attacker.test", "The sender name (Sender Name)"},
    };
    struct Transport {
        const char* name;
        int port;
        int16_t ssl;
    };
    for (const Transport& t : {Transport{"plain", server.plainPort, 0}, Transport{"STARTTLS", server.startTlsPort, 1},
                               Transport{"TLS", server.tlsPort, 1}}) {
        // Three transports with seven rows make 21 refused sends. All settings are written anew in
        // each round, so a bad sender of one row cannot spoil the next.
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(t.name) + ", " + f.name);
            host.questions.clear();
            // Cleared each time, because a flag left from the row before would make the check
            // below pass without a refusal.
            transports.SchedulerStopFlag = false;
            G().SmtpPort = static_cast<int16_t>(t.port);
            G().SmtpSsl = t.ssl;
            G().SmtpSenderAddress = f.sender;
            G().SmtpSenderName = f.senderName;
            transports.SendEmailTo(f.to, txt(), csv());
            transports.WaitForEmailThreadsToFinish();
            EXPECT_TRUE(transports.SchedulerStopFlag);
            ASSERT_EQ(host.questions.size(), 1u);
            const std::string& box = host.questions[0].text;
            EXPECT_NE(box.find(f.named), std::string::npos) << box;
            EXPECT_NE(box.find("; nothing was sent"), std::string::npos) << box;
            // The refused text may hold line breaks, but the message that quotes it must not. It
            // has to stay a single line in the box and in the status.
            EXPECT_EQ(box.find_first_of("\r\n"), std::string::npos) << box;
            EXPECT_EQ(statuses.back(), box);
        }
    }
    // Looked at once after all rounds, since a single command from any of them would still be in
    // the list.
    EXPECT_TRUE(server.commands().empty());  // not even a greeting was asked for
    EXPECT_TRUE(server.messages().empty());
}

TEST_F(MailSend, EveryMailIsWellFormedWithItsIdDateAndTheSameSenderOnEveryTransport) {
    // Names beyond ASCII, long enough to need several encoded words, in the
    // sender's name, the subject (the report's path) and the file names.
    G().SmtpSenderName = "Berichtgenerator der Prüfstation Nord-Ost, Halle 3 (keine Antwort) — Qualitätssicherung";
    const std::string report = "Tägliche Übersicht der Prüfungen für die Nachtschicht.TXT";
    const std::string table = "Tägliche Übersicht der Prüfungen für die Nachtschicht.CSV";
    home.write(report, "Name        Wrist   Left\r\nÖdön, Zsófi   1.25   0.90\r\n");
    home.write(table, "Name,Wrist\r\nÖdön,1.25\r\n");
    // The full paths go into the subject and the bare names into the attachments, so both have to
    // be encoded and must come back unchanged.
    const std::string txtPath = home.file(report).string(), csvPath = home.file(table).string();
    struct Transport {
        const char* name;
        int port;
        int16_t ssl;
    };
    std::vector<ReceivedMail> got;
    for (const Transport& t : {Transport{"plain", server.plainPort, 0}, Transport{"starttls", server.startTlsPort, 1},
                               Transport{"tls", server.tlsPort, 1}}) {
        SCOPED_TRACE(t.name);
        G().SmtpPort = static_cast<int16_t>(t.port);
        G().SmtpSsl = t.ssl;
        transports.SendEmailTo("ops@plant.test", txtPath, csvPath);
        transports.WaitForEmailThreadsToFinish();
        // got holds one mail for each send so far, so its size is both the index of the next mail
        // and, plus one, the total to wait for.
        ASSERT_TRUE(server.waitForMessages(got.size() + 1));
        ReceivedMail m = server.messages()[got.size()];
        EXPECT_EQ(m.port, t.name);
        // GoogleTest evaluates the streamed text only when the check fails, so front() is reached
        // only when there is at least one defect.
        EXPECT_TRUE(m.defects.empty()) << m.defects.front() << "\n" << m.raw;
        EXPECT_FALSE(m.header("Date").empty());
        const std::string id = m.header("Message-ID");
        EXPECT_EQ(id.front(), '<') << id;
        EXPECT_TRUE(contains(id, "@station.test>")) << id;
        EXPECT_EQ(m.header("Subject"), txtPath + " for " + ShortDateToday());
        // The test's parser keeps the fold between two encoded words of an
        // address header as a blank (the standard drops it); the words come
        // back whole.
        std::string from = m.header("From");
        // Takes out one blank at a time until no two stand together, so three blanks become two
        // and then one. The sender name has only single blanks and is not changed by this.
        for (size_t pos; (pos = from.find("  ")) != std::string::npos;) from.erase(pos, 1);
        EXPECT_TRUE(contains(from, G().SmtpSenderName)) << from;
        EXPECT_TRUE(contains(m.header("From"), "<reports@station.test>")) << m.header("From");
        ASSERT_EQ(m.attachments.size(), 2u);
        EXPECT_EQ(m.attachments[0].first, table);
        EXPECT_EQ(m.attachments[1].first, report);
        EXPECT_EQ(m.body, "Name        Wrist   Left\r\nÖdön, Zsófi   1.25   0.90\r\n");
        // No header line of the message is longer than the mail standard's
        // recommended 78 characters, except the subject's path when it is
        // plain ASCII (not the case here).
        std::string headers = m.raw.substr(0, m.raw.find("\r\n\r\n"));
        // Walks line by line, with end at the line break, so the two characters of the break are
        // not counted. The block was cut before its last break, so the last line finds none and
        // ends at the size of the text; start then lies beyond it and the loop stops.
        for (size_t start = 0, end; start < headers.size(); start = end + 2) {
            end = headers.find("\r\n", start);
            if (end == std::string::npos) end = headers.size();
            EXPECT_LE(end - start, 78u) << headers.substr(start, end - start);
        }
        got.push_back(m);
    }
    ASSERT_EQ(got.size(), 3u);
    // The name and its encoding must be identical, character for character, on all three
    // transports, while the ids have to differ from one mail to the next.
    EXPECT_EQ(got[0].header("From"), got[1].header("From"));
    EXPECT_EQ(got[1].header("From"), got[2].header("From"));
    EXPECT_NE(got[0].header("Message-ID"), got[1].header("Message-ID"));
    EXPECT_NE(got[1].header("Message-ID"), got[2].header("Message-ID"));
}

TEST_F(MailSend, TheLogMasksThePasswordInTheLoginOnly) {
    // A password that is also an everyday word: what the server and the TLS
    // library say stands as they said it.
    G().SmtpSsl = 1;
    // The password is also the first word of the TLS library's "wrong version number". Masking
    // every occurrence of the password in the log would destroy that message, and the check below
    // would fail.
    G().MailPassword = "wrong";
    G().SmtpPort = static_cast<int16_t>(server.plainPort);  // no TLS there
    transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    transports.WaitForEmailThreadsToFinish();
    EXPECT_TRUE(transports.SchedulerStopFlag);
    std::string log = home.read("SmtpLog.txt");
    EXPECT_TRUE(contains(log, "wrong version number")) << log;

    // The login itself is masked, whichever way it goes.
    G().MailPassword = server.password();
    G().SmtpPort = static_cast<int16_t>(server.startTlsPort);
    transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    transports.WaitForEmailThreadsToFinish();
    ASSERT_TRUE(server.waitForMessages(1));
    log = home.read("SmtpLog.txt");
    // The command itself stays visible in the log, so a reader can see that a login took place.
    // Only what would reveal the password has to be gone.
    EXPECT_TRUE(contains(log, ">> AUTH ")) << log;
    EXPECT_FALSE(contains(log, server.password()));
    EXPECT_FALSE(contains(log, Base64Encode(std::string(1, '\0') + server.user() + '\0' + server.password())));
    EXPECT_FALSE(contains(log, Base64Encode(server.password())));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Needs no mail server. The tests call the event handlers and the wait of MailTransports directly,
// with a host whose clock they can set.
class MailStatus : public vtest::QtTest {
protected:
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    MailTransports transports;
};

TEST_F(MailStatus, ErrorHintsFollowPortAndLogin) {
    struct Case {
        int16_t port, login;
        bool portHint, loginHint;
    };
    // Port 25 without a login brings both hints, 587 with a login brings none, and 465 without a
    // login brings only the one about the login. So the two hints are decided independently.
    for (const Case c : {Case{25, 0, true, true}, Case{587, -1, false, false}, Case{465, 0, false, true}}) {
        G().SmtpPort = c.port;
        G().SmtpLoginRequired = c.login;
        transports.oSmtp_OnError(1, "refused");
        const std::string& s = transports.m_LastSendError;
        EXPECT_EQ(s.rfind("Ea- failed to send email with error: refused", 0), 0u);
        EXPECT_EQ(contains(s, "\r\nCould try setting smtp port value to 465 or 587."), c.portHint) << c.port;
        EXPECT_EQ(contains(s, "\r\nCould try requesting Smtp user login authentication."), c.loginHint) << c.port;
        // An error has to mark the send as idle and finished as well as failed, or a wait for its
        // end would run until the timeout.
        EXPECT_TRUE(transports.SchedulerStopFlag && transports.m_bEAIdle && transports.m_bEASendMailFinished);
        // A close after the error keeps the failure status.
        transports.oSmtp_OnClosed();
        // The object may still report that it closed after an error. That must not turn the
        // failure into a success, so the status keeps the whole error text with its hints.
        EXPECT_EQ(transports.m_EASendMailStatus, s);
    }
}

TEST_F(MailStatus, WaitEndsAsTimedOutWhenMidnightPasses) {
    std::vector<std::string> statuses;
    G().SmtpServer = "mail.plant.test";
    transports.SmtpStatusLabel = [&](const std::string& s) { statuses.push_back(s); };
    // Ten seconds before midnight. The normal limit of 30 seconds would be reached at 00:00:20, so
    // a wait of less than 11 seconds shows that the change of day ended it.
    host.setClock(2026, 3, 4, 23, 59, 50);
    transports.WaitForEmailThreadsToFinish();
    EXPECT_EQ(statuses.front(), "Waiting for smtp server response...");
    EXPECT_EQ(statuses.back(), "Timeout connecting to mail.plant.test");
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "Timeout connecting to mail.plant.test");
    EXPECT_LT(host.waitedMs, 11000);  // ended right after midnight, not 30 s later

    // During the settings dialog's test send the status goes to its label.
    std::vector<std::string> dialog;
    transports.lblStatusOfEmailTest = [&](const std::string& s) { dialog.push_back(s); };
    // With this flag set the status goes to the label of the dialog, which must then hold exactly
    // this one entry.
    G().ShowEmailStatusFlag = -1;
    transports.ShowEmailStatus("Ea- Connected");
    EXPECT_EQ(dialog, std::vector<std::string>{"Ea- Connected"});
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

using vtest::ReceivedMail;
using vtest::SmtpServer;

using vtest::EnvVar;


// The dispatch as the scheduler and the settings dialog use it: the
// transport chosen by the settings, the certificate authority given the way
// a plant gives it (SSL_CERT_FILE).
class MailDispatch : public MailSend {
protected:
    void SetUp() override {
        MailSend::SetUp();
        // With the certificate file set directly the server would be trusted whatever the
        // environment says. Cleared, the result depends on SSL_CERT_FILE.
        transports.CaFile.clear();
        G().MailPassword = server.password();
    }
};

TEST_F(MailDispatch, PlainSmtpWithLoginCarriesThePriorityOfTheSetting) {
    G().SmtpSsl = 0;
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    struct Case {
        int16_t priority;
        std::string xPriority, importance;
    };
    // Priority 0 must leave both headers out, not send a neutral value; header() gives an empty
    // text for a header that is absent.
    const std::vector<Case> cases = {{0, "", ""}, {1, "1", "High"}, {2, "5", "Low"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        G().EmailPriority = cases[i].priority;
        transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
        ASSERT_TRUE(server.waitForMessages(i + 1));
        ReceivedMail m = server.messages()[i];
        EXPECT_EQ(m.port, "plain");
        EXPECT_EQ(m.login, server.user());
        EXPECT_EQ(m.header("Subject"), "LogSort was run on " + ShortDateToday());
        EXPECT_EQ(m.body, "LogSort was run on " + ShortDateToday());
        EXPECT_EQ(m.header("X-Priority"), cases[i].xPriority);
        EXPECT_EQ(m.header("Importance"), cases[i].importance);
    }
    // The attempt is over when the send returns: the wait that follows a
    // test send ends at once with "Sent email".
    transports.SendEmailTo("ops@plant.test", txt(), csv());
    transports.WaitForEmailThreadsToFinish();
    EXPECT_EQ(statuses.back(), "Sent email");
    // Had the wait not recognised the finished plain send, it would have run on towards its
    // timeout of 30 seconds.
    EXPECT_LT(host.waitedMs, 5000);

    // A refused login: the explanation in the message window for 2 s, no box.
    G().MailPassword = "wrong";
    host.messages.clear();
    transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    EXPECT_TRUE(transports.SchedulerStopFlag);
    // The list was cleared before the send, so this shows that the explanation appears exactly
    // once. The server's code 535 has to be part of it.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(contains(host.messages[0].text, "535")) << host.messages[0].text;
    EXPECT_EQ(host.messages[0].seconds, 2);
    EXPECT_TRUE(host.questions.empty());
    // Removes the "Sent email" of the wait before, so that the last status can only come from the
    // wait after the refused login.
    statuses.clear();
    transports.WaitForEmailThreadsToFinish();
    EXPECT_NE(statuses.back(), "Sent email");
}

TEST_F(MailDispatch, TlsPeersTrustedThroughSslCertFileReceiveTheReport) {
    // Set before the loop so that it covers both ports and the short message after them.
    EnvVar ca("SSL_CERT_FILE", server.certFile());
    G().SmtpSsl = 1;
    for (int port : {server.startTlsPort, server.tlsPort}) {
        SCOPED_TRACE(port);
        const size_t before = server.messages().size();
        G().SmtpPort = static_cast<int16_t>(port);
        transports.SendEmailTo("ops@plant.test", txt(), csv());
        transports.WaitForEmailThreadsToFinish();
        ASSERT_TRUE(server.waitForMessages(before + 1));
        ReceivedMail m = server.messages()[before];
        EXPECT_TRUE(m.tls);
        EXPECT_EQ(m.header("Subject"), txt() + " for " + ShortDateToday());
        EXPECT_EQ(m.body, "Daily report\r\nline two\r\n");
        ASSERT_EQ(m.attachments.size(), 2u);
        EXPECT_EQ(m.attachments[0].first, "DAILY.CSV");
        EXPECT_EQ(m.attachments[1].first, "DAILY.TXT");
        EXPECT_EQ(statuses.back(), "Sent email");
        EXPECT_FALSE(transports.SchedulerStopFlag);
    }
    // Short messages take the same road.
    transports.SendEmailMsgTo("ops@plant.test", "Names were merged");
    transports.WaitForEmailThreadsToFinish();
    // Two reports from the loop and this short message make three, so its entry is the one at
    // index 2.
    ASSERT_TRUE(server.waitForMessages(3));
    EXPECT_EQ(server.messages()[2].header("Subject"), "Names were merged on " + ShortDateToday());
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(MailDispatch, UnknownCertificateAuthorityIsRefusedUntilSslCertFileNamesIt) {
    G().SmtpSsl = 1;
    G().SmtpPort = static_cast<int16_t>(server.tlsPort);
    {
        // The block limits this setting to the first attempt. The certificate named here is a
        // valid file but not the one that vouches for the server.
        EnvVar other("SSL_CERT_FILE", server.untrustedCertFile());
        transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
        transports.WaitForEmailThreadsToFinish();
        EXPECT_TRUE(transports.SchedulerStopFlag);
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_TRUE(contains(host.questions[0].text, "Ea- failed to send email with error: ")) << host.questions[0].text;
        EXPECT_TRUE(contains(host.questions[0].text, "certificate")) << host.questions[0].text;
        EXPECT_TRUE(server.messages().empty());
    }
    {
        // Without it the system's store is used, which does not hold the
        // peer's authority either.
        EnvVar none("SSL_CERT_FILE", "");
        transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
        transports.WaitForEmailThreadsToFinish();
        EXPECT_TRUE(transports.SchedulerStopFlag);
        EXPECT_TRUE(server.messages().empty());
    }
    // From here on the right certificate is named, and the same call as before succeeds with no
    // other setting changed.
    EnvVar ca("SSL_CERT_FILE", server.certFile());
    transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    transports.WaitForEmailThreadsToFinish();
    ASSERT_TRUE(server.waitForMessages(1));
    // The flag was still set from the refusals above and the test does not clear it, so a new send
    // has to reset it.
    EXPECT_FALSE(transports.SchedulerStopFlag);
}

TEST_F(MailDispatch, ExchangeMethodsGoPlainWithoutSslAndAreNotSupportedWithIt) {
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    G().SmtpSsl = 0;
    // Without SSL the values 2 and 3 make no difference, and both mails go out over plain SMTP.
    // With SSL the same values end in an error further down.
    for (int method : {2, 3}) {
        G().EmailMethod = method;
        transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    }
    ASSERT_TRUE(server.waitForMessages(2));
    EXPECT_EQ(server.messages()[1].port, "plain");

    EnvVar ca("SSL_CERT_FILE", server.certFile());
    G().SmtpSsl = 1;
    G().SmtpPort = static_cast<int16_t>(server.tlsPort);
    for (int method : {2, 3}) {
        SCOPED_TRACE(method);
        host.questions.clear();
        G().EmailMethod = method;
        transports.SendEmailTo("ops@plant.test", txt(), csv());
        transports.WaitForEmailThreadsToFinish();
        ASSERT_EQ(host.questions.size(), 1u);
        // The message must begin with the usual failure text followed directly by the one for an
        // unsupported protocol.
        EXPECT_EQ(host.questions[0].text.rfind(std::string("Ea- failed to send email with error: ") +
                                                   UnsupportedProtocolText,
                                               0),
                  0u)
            << host.questions[0].text;
        EXPECT_TRUE(transports.SchedulerStopFlag);
    }
    // Only the two plain mails are there, so neither of the attempts with SSL delivered anything.
    EXPECT_EQ(server.messages().size(), 2u);
}

TEST_F(MailDispatch, EverySendOfTheMailObjectEndsInExactlyOneEvent) {
    EnvVar ca("SSL_CERT_FILE", server.certFile());
    struct Case {
        const char* what;
        int port, protocol;
        std::string password;
        bool closed;
    };
    // Each row ends a send at a different point: after delivery, at the login, by the choice of
    // protocol and at the connection. The last value says whether OnClosed must come; otherwise it
    // must be OnError.
    const std::vector<Case> cases = {
        {"delivered", server.tlsPort, 0, server.password(), true},
        {"refused login", server.startTlsPort, 0, "wrong", false},
        {"unsupported protocol", server.tlsPort, 4, server.password(), false},
        {"nobody listening", 1, 0, server.password(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsMailComponent m;
        int closed = 0, errors = 0;
        m.OnClosed = [&] { ++closed; };
        m.OnError = [&](int, const std::string&) { ++errors; };
        m.ServerAddr = "127.0.0.1";
        m.ConnectType = 1;
        m.ServerPort = c.port;
        m.Protocol = c.protocol;
        m.UserName = server.user();
        m.Password = c.password;
        m.FromAddr = "reports@station.test";
        m.AddRecipientEx("ops@plant.test", 0);
        m.Subject = "s";
        m.BodyText = "b";
        // In this mode SendMail returns before either event. The handlers run only while window
        // events are processed, which is why the counters must still be 0 after the call.
        m.Asynchronous = 1;
        m.SendMail();
        EXPECT_EQ(closed + errors, 0);  // nothing before window events run
        ASSERT_TRUE(vtest::WaitUntil([&] { return closed + errors > 0; }, 20000));
        // The condition is never true, so this runs for its full time and gives a second, unwanted
        // event the chance to arrive before the counters are compared.
        vtest::WaitUntil([] { return false; }, 200);  // nothing more follows
        EXPECT_EQ(closed, c.closed ? 1 : 0);
        EXPECT_EQ(errors, c.closed ? 0 : 1);
    }
    // A send that is terminated reports nothing.
    TlsMailComponent m;
    int events = 0;
    m.OnClosed = [&] { ++events; };
    m.OnError = [&](int, const std::string&) { ++events; };
    m.Protocol = 3;
    m.Asynchronous = 1;
    m.SendMail();
    // Comes before any window event has run, so the result of the send has not been reported yet.
    // Terminate has to make sure that it never is.
    m.Terminate();
    vtest::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST_F(MailDispatch, StoppedSendsEndWithoutCrashAndWithoutASuccess) {
    // Stop pressed while a plain send runs (window events run inside its
    // status events): the client is ended, and freed once the send is back.
    G().SmtpSsl = 0;
    G().SmtpPort = static_cast<int16_t>(server.plainPort);
    bool released = false;
    // Releases the clients from inside the first status of the running send, so the call lands in
    // the middle of that send's own work. The flag is set before the release, so a status that
    // comes during or after it does not release again.
    transports.SmtpStatusLabel = [&](const std::string& s) {
        statuses.push_back(s);
        if (!released) {
            released = true;
            transports.ReleaseMailClients();
        }
    };
    transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    EXPECT_TRUE(released);
    // The send has returned by now, so the client must be gone, and the stopped send has to count
    // as a failure with nothing delivered.
    EXPECT_FALSE(transports.poSendMail);
    EXPECT_TRUE(transports.SchedulerStopFlag);
    EXPECT_TRUE(server.messages().empty());

    // A TLS send ended by SmtpTerminate is not reported as sent.
    EnvVar ca("SSL_CERT_FILE", server.certFile());
    // Replaces the callback that releases the clients, so that the TLS send below is ended by
    // SmtpTerminate alone.
    transports.SmtpStatusLabel = [&](const std::string& s) { statuses.push_back(s); };
    G().SmtpSsl = 1;
    G().SmtpPort = static_cast<int16_t>(server.tlsPort);
    transports.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    transports.SmtpTerminate();
    // Leaves only what the following wait reports. It may end with another status, but not with
    // "Sent email".
    statuses.clear();
    transports.WaitForEmailThreadsToFinish();
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Sent email"), statuses.end());
}

}  // namespace
}  // namespace velmora
