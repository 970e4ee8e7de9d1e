// The e-mail settings dialog offscreen: its load, its layout by transport,
// the checks and messages of saving, the test send to a real TLS peer, and
// the Setup command that opens it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/menu_commands.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/qt/qthost.h"
#include "scheduler/mail_transports.h"
#include "scheduler/report_mail.h"
#include "scheduler/scheduler_commands.h"
#include "scheduler/smtpform.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using vtest::EnvVar;


// Message boxes and timed messages in the order they came.
class OrderedHost : public vtest::ScriptedHost {
public:
    // One list takes both kinds of output, so a test can compare the exact sequence of a save.
    // Tests clear it just before the step they check.
    std::vector<std::string> said;
    // Processing Qt events inside onDoEvents lets timers and button clicks run while the code
    // under test is still waiting in a send. The Stop and running-state tests depend on that.
    OrderedHost() {
        onMessage = [this](const std::string& t, int) { said.push_back(t); };
        onDoEvents = [](int) { QCoreApplication::processEvents(); };
    }
    // The text is recorded before the scripted answer is fetched, so a question takes its place
    // among the timed messages in the order it was raised.
    host::Answer ask(const std::string& text, const std::string& title, host::Buttons b, host::Icon i) override {
        said.push_back(text);
        return ScriptedHost::ask(text, title, b, i);
    }
};

// An OAuth client that knows one preset, as the OAuth part fills it in.
struct PresetClient : OAuthProviderSetup {
    int inits = 0, clears = 0;
    // Answers with a server name for methods 4 to 9 and with an empty name otherwise. The dialog
    // puts the name into its server box, where the transport test reads it back.
    std::string InitProvider() override {
        ++inits;
        return G().EmailMethod >= 4 && G().EmailMethod <= 9 ? "smtp.mail.example" : "";
    }
    OAuthProviderValues ProviderValues() const override {
        return {"https://accounts.example/o/oauth2/v2/auth",
                "https://oauth2.example/oauth2/v4/token",
                "urn:ietf:wg:oauth:2.0:oob",
                "",
                "",
                "email%20profile%20https://mail.example/",
                "login",
                true,
                true};
    }
    // Only counted, so a test can tell that the dialog's button really reached the client.
    void ClearToken() override { ++clears; }
};

// Gives each test its own program directory, settings and names file, and a host that records what
// the dialog says. The shared state from G() and the mail state from SchedulerMail() live outside
// the fixture, so SetUp fills in what the tests compare with and TearDown ends the mail part.
class SmtpFormTest : public vtest::QtTest {
protected:
    // The order matters: the Yes must be queued before LoadSettings asks its question, and the
    // names file must exist before it is read. The sender name and address are filled in because a
    // save stops at a blank one.
    void SetUp() override {
        host.answers.push_back(host::Answer::Yes);  // save a new VELMORA.INI
        LoadSettings();
        // Saving rewrites the names file and reads it back.
        home.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\nDoe, Jane, 123\r\n");
        ReadNamesFile();
        // Drops what loading asked and said, so that the tests can count questions from zero.
        host.questions.clear();
        host.said.clear();
        SharedState& g = G();
        g.SmtpSenderName = "Velmora report generator (no reply)";
        g.SmtpSenderAddress = "reports@station.test";
        g.SmtpServer = "mail.plant.test";
    }
    // Unloads the dialog before the mail state ends, because that state holds callbacks into the
    // dialog. The event passes between the two let work already posted to the Qt queue run.
    void TearDown() override {
        if (qtwin::IsLoaded<SmtpForm>()) qtwin::Unload<SmtpForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EndSchedulerMail();
    }
    // Unloading first makes Instance build a new dialog from the current shared state. A reference
    // returned by an earlier call is dead after the next one, so set everything in G() before
    // calling this.
    SmtpForm& load() {
        if (qtwin::IsLoaded<SmtpForm>()) qtwin::Unload<SmtpForm>();
        return qtwin::Instance<SmtpForm>();
    }
    static int top(const QWidget* w) { return SmtpForm::TopTwips(w); }

    vtest::TempProgramDir home;
    OrderedHost host;
};

// Checks the entry count and the clamp as plain functions first, then the same rules through the
// dialog, which is loaded again for each set of stored values.
TEST_F(SmtpFormTest, LoadClampsTheMethodToTheEntriesOffered) {
    EXPECT_EQ(SmtpProtocolCount(1, 5), 10);
    // Ten entries with OAuth, four without. Edition 7 offers two even when OAuth is on.
    EXPECT_EQ(SmtpProtocolCount(0, 5), 4);
    EXPECT_EQ(SmtpProtocolCount(1, 7), 2);
    struct Clamp {
        int method, oauth, edition, expected;
    };
    // The result is an index, so the upper limit is the entry count less one: 7 without OAuth has
    // four entries and becomes 3, 12 with ten entries becomes 9, and 9 in edition 7 becomes 1.
    // Negative values become 0, and 4 with ten entries stays as it is.
    for (const Clamp c : {Clamp{7, 0, 5, 3}, Clamp{-2, 1, 5, 0}, Clamp{9, 1, 7, 1}, Clamp{12, 1, 5, 9},
                          Clamp{4, 1, 1, 4}, Clamp{3, 0, 7, 1}})
        EXPECT_EQ(ClampEmailMethodAtLoad(c.method, c.oauth, c.edition), c.expected) << c.method;

    SharedState& g = G();
    g.OauthEnabled = 0;
    g.EmailMethod = 7;
    g.UseSmtp = -1;
    SmtpForm& f = load();
    EXPECT_EQ(f.cboProtocol->count(), 4);
    EXPECT_EQ(f.cboProtocol->currentText().toStdString(), "Exchange Web Dav - 2000/2003");
    // The clamped value is written back to the shared state at load, without a save.
    EXPECT_EQ(g.EmailMethod, 3);
    EXPECT_TRUE(f.OptionMethod[1]->isChecked());
    EXPECT_FALSE(f.fraOptions->isHidden());
    EXPECT_TRUE(f.fraOptionsOauth->isHidden());

    // A stored -2 opens on the MAPI entry with the MAPI option, or with the
    // SMTP option on entry 1.
    g.OauthEnabled = 1;
    g.EmailMethod = -2;
    g.UseSmtp = 0;
    SmtpForm& mapi = load();
    EXPECT_EQ(mapi.cboProtocol->count(), 10);
    EXPECT_TRUE(mapi.OptionMethod[0]->isChecked());
    EXPECT_EQ(mapi.ListIndex(), 0);
    EXPECT_TRUE(mapi.fraOptions->isHidden());
    // Set again because a load writes the method it settled on into the shared state, as it did
    // above when 7 became 3.
    g.EmailMethod = -2;
    g.UseSmtp = -1;
    SmtpForm& smtp = load();
    EXPECT_TRUE(smtp.OptionMethod[1]->isChecked());
    EXPECT_EQ(smtp.cboProtocol->currentText().toStdString(), "SMTP Protocol - Recommended");
    EXPECT_EQ(g.EmailMethod, 1);

    // Settings into the controls; a low priority (2) shows unticked and is
    // saved as normal.
    g.EmailPriority = 2;
    g.SmtpPort = 587;
    g.SmtpSsl = 1;
    g.MailPassword = "s3cret";
    SmtpForm& shown = load();
    EXPECT_FALSE(shown.ckHighPriority->isChecked());
    EXPECT_EQ(shown.txtPort->text().toStdString(), "587");
    EXPECT_TRUE(shown.ckRequiresSSL->isChecked());
    // The recipient of the test mail starts out as the sender address that SetUp stored.
    EXPECT_EQ(shown.txtTestEmailTo->text().toStdString(), "reports@station.test");
    EXPECT_EQ(shown.txtPassword->echoMode(), QLineEdit::Password);
    // OK saves and unloads the dialog, so the checks after it read the shared state and no longer
    // touch the controls.
    shown.cmdOK->click();
    EXPECT_EQ(g.EmailPriority, 0);
    EXPECT_FALSE(qtwin::IsLoaded<SmtpForm>());
}

// Walks one dialog through the plain, token, unmatched and MAPI choices and checks after each
// which frames show and where the test controls stand.
TEST_F(SmtpFormTest, TestControlsFollowTheFramesOfTheChosenTransport) {
    SharedState& g = G();
    g.UseSmtp = -1;
    g.EmailMethod = 1;
    SmtpForm& f = load();
    // The test controls move as one block. Measured from the test button, Stop is 720 twips lower,
    // the address 1080 and the status 1440; the OAuth frame pushes the block down by 3600, from
    // 4215 to 7815.
    EXPECT_EQ(top(f.cmdTestSendEmail), 4215);
    EXPECT_EQ(top(f.cmdStopTestSendEmail), 4935);
    EXPECT_EQ(top(f.lblToEmailAdr), 5295);
    EXPECT_EQ(top(f.txtTestEmailTo), 5295);
    EXPECT_EQ(top(f.lblStatusOfEmailTest), 5655);
    EXPECT_TRUE(f.cmdClearToken->isHidden());
    EXPECT_TRUE(f.cmdHelp->isHidden());

    // A token protocol without the OAuth client: the frame, but the presets
    // cannot be had.
    SchedulerMail().Oauth = nullptr;
    f.cboProtocol->setCurrentIndex(4);
    EXPECT_EQ(host.lastMessage(), "Error in InitProvider()");
    EXPECT_EQ(host.messages.back().seconds, 2);
    EXPECT_FALSE(f.fraOptionsOauth->isHidden());
    // The layout follows the frame even though the presets failed to load.
    EXPECT_EQ(top(f.cmdTestSendEmail), 7815);

    // With it: the provider's values replace the server and the seven texts.
    PresetClient client;
    SchedulerMail().Oauth = &client;
    // Stale values go in first, so that the checks below can tell replaced fields from untouched
    // ones.
    f.txtClientId->setText("old id");
    f.ckUseDefaultBrowser->setChecked(false);
    // The list already stands on entry 4, and a combo box reports a change only when the index
    // differs. Going to 5 and back makes the dialog load the presets again.
    f.cboProtocol->setCurrentIndex(5);
    f.cboProtocol->setCurrentIndex(4);
    EXPECT_EQ(g.EmailMethod, 4);
    EXPECT_EQ(f.txtServer->text().toStdString(), "smtp.mail.example");
    EXPECT_EQ(f.txtAuthUrl->text().toStdString(), "https://accounts.example/o/oauth2/v2/auth");
    EXPECT_EQ(f.txtClientId->text().toStdString(), "");
    EXPECT_EQ(f.txtPrompt->text().toStdString(), "login");
    EXPECT_TRUE(f.ckUseClientSecretInRequest->isChecked());
    EXPECT_TRUE(f.ckUseDefaultBrowser->isChecked());
    EXPECT_TRUE(f.ckUseHttpListener->isChecked());
    EXPECT_TRUE(f.ckUseHttpListener->isEnabled());
    EXPECT_FALSE(f.cmdHelp->isHidden());
    EXPECT_FALSE(f.cmdClearToken->isHidden());
    EXPECT_EQ(top(f.cmdTestSendEmail), 7815);
    EXPECT_EQ(top(f.cmdStopTestSendEmail), 8535);
    EXPECT_EQ(top(f.cmdClearToken), 7215);
    EXPECT_EQ(top(f.lblToEmailAdr), 8895);
    EXPECT_EQ(top(f.lblStatusOfEmailTest), 9255);

    // Clear token goes to the client and shows its status in the dialog.
    f.cmdClearToken->click();
    EXPECT_EQ(client.clears, 1);
    EXPECT_EQ(f.lblStatusOfEmailTest->text().toStdString(), "Cleared Oauth token.");
    // The flag is down again once the status has been shown, so clearing a token does not look
    // like a running test send.
    EXPECT_EQ(g.ShowEmailStatusFlag, 0);

    // Typed text that matches no entry hides the OAuth frame.
    f.cboProtocol->lineEdit()->setText("Something else");
    // In Qt, setText does not emit textEdited, which is kept for typing by the user, so the signal
    // is raised by hand.
    emit f.cboProtocol->lineEdit()->textEdited("Something else");
    EXPECT_EQ(f.ListIndex(), -1);
    EXPECT_EQ(g.EmailMethod, -1);
    EXPECT_TRUE(f.fraOptionsOauth->isHidden());

    // Choosing MAPI in the list selects the MAPI option and hides the SMTP
    // frame with the list in it.
    f.cboProtocol->setCurrentIndex(0);
    EXPECT_TRUE(f.OptionMethod[0]->isChecked());
    EXPECT_TRUE(f.fraOptions->isHidden());
    EXPECT_EQ(top(f.cmdTestSendEmail), 4215);
    // The client is a local of this test and is destroyed before TearDown runs, so the shared
    // pointer to it must be cleared here.
    SchedulerMail().Oauth = nullptr;

    // Exit stores nothing: the protocol picked in the list does not stay.
    f.cmdExit->click();
    // Each choice above changed the shared method at once, to 4, to -1 and so on. Exit therefore
    // has to put back the value from load, not merely skip the save.
    EXPECT_EQ(g.EmailMethod, 1);
}

// Saves the same dialog several times, and the boxes keep their text in between, so each step
// builds on the edits before it. The port parser and the comma rule are then checked on their own.
TEST_F(SmtpFormTest, SavingChecksInOrderAndStoresWithTheCommaAndPortRules) {
    SharedState& g = G();
    g.UseSmtp = -1;
    g.EmailMethod = 1;
    g.SmtpPort = 25;
    SmtpForm& f = load();

    // The first failing check ends the save; nothing is stored.
    struct Check {
        std::function<void()> edit;
        std::string message;
    };
    // The edits add up: each one mends the field that failed before and leaves the next check to
    // fail. The comma in the sender name passes the blank check and is dealt with only in the full
    // save below.
    const std::vector<Check> checks = {
        {[&] { f.txtFromName->setText("  "); }, "Please fill the Sender Name box!"},
        {[&] {
             f.txtFromName->setText("Reports, daily");
             f.txtFromEmail->setText("");
         },
         "Please fill the Sender Email box!"},
        {[&] {
             f.txtFromEmail->setText("reports@station.test");
             f.ckLogin->setChecked(true);
         },
         "Please add user for authentication!"},
        {[&] { f.txtUserName->setText("station"); }, "Please add password for authentication!"},
    };
    for (const Check& c : checks) {
        host.said.clear();
        c.edit();
        f.SaveSettings();
        // Comparing the whole list proves that a failed check gives one message and that no later
        // check runs.
        EXPECT_EQ(host.said, std::vector<std::string>{c.message});
        EXPECT_EQ(g.SmtpSenderName, "Velmora report generator (no reply)");
    }

    host.said.clear();
    f.txtPassword->setText("pa,ss");
    f.txtServer->setText("127.0.0.1");
    f.txtPort->setText("twenty-five");
    f.txtScope->setText("email,profile");
    f.ckRequiresSSL->setChecked(false);
    f.SaveSettings();
    // The messages come in a fixed order: sender name, password, scope, port, then the warning.
    // The password message names the field instead of quoting its text, unlike the other two comma
    // messages.
    EXPECT_EQ(host.said, (std::vector<std::string>{
                             " the text Reports, daily must not contain a comma, so have replaced commas with *",
                             " the text of the password must not contain a comma, so have replaced commas with *",
                             " the text email,profile must not contain a comma, so have replaced commas with *",
                             "The SmtpPort number must be numeric",
                             "The password will be sent unencrypted because SSL/TLS is off.",
                         }));
    EXPECT_EQ(g.SmtpSenderName, "Reports* daily");
    EXPECT_EQ(g.MailPassword, "pa*ss");
    EXPECT_EQ(g.OauthScope, "email*profile");
    EXPECT_EQ(g.SmtpServer, "127.0.0.1");
    EXPECT_EQ(g.SmtpPort, 25);  // kept
    // The login flag is stored as -1 when on, while SmtpSsl uses 1.
    EXPECT_EQ(g.SmtpLoginRequired, -1);
    EXPECT_EQ(g.SmtpSsl, 0);
    EXPECT_EQ(g.PopServer, "");
    EXPECT_EQ(g.UseSmtp, -1);
    EXPECT_EQ(g.EmailMethod, 1);

    // With SSL/TLS there is no warning; the port takes its integer part.
    host.said.clear();
    f.ckRequiresSSL->setChecked(true);
    f.txtPort->setText("587.9");
    f.SaveSettings();
    // The commas are replaced in the stored values and not in the boxes, so saving again repeats
    // their messages. A numeric port and SSL/TLS leave nothing else to say.
    EXPECT_EQ(host.said.size(), 3u);  // the three comma messages again
    EXPECT_EQ(g.SmtpPort, 587);
    EXPECT_EQ(g.SmtpSsl, 1);

    // MAPI: the list goes to entry 0 and UseSmtp off.
    f.OptionMethod[0]->setChecked(true);
    f.SaveSettings();
    EXPECT_EQ(g.EmailMethod, 0);
    EXPECT_EQ(g.UseSmtp, 0);

    struct Port {
        const char* text;
        bool ok;
        int16_t value;
    };
    // The accepted range is 0 to 32767, what a signed 16-bit setting can hold without a sign.
    // Fractions are cut (587.9 gives 587), exponents count (1e3 gives 1000) and outer blanks are
    // ignored. Hex, infinity, an overflowing exponent and a second number after the first are
    // refused.
    for (const Port p : {Port{"587.9", true, 587}, Port{"1e3", true, 1000}, Port{" 25 ", true, 25}, Port{"0", true, 0},
                         Port{"32767", true, 32767}, Port{"32768", false, 0}, Port{"-1", false, 0},
                         Port{"abc", false, 0}, Port{"", false, 0}, Port{"0x19", false, 0}, Port{"inf", false, 0},
                         Port{"1e400", false, 0}, Port{"25 26", false, 0}}) {
        // No accepted row yields -7, so a success that forgot to write the result would show.
        // After a refusal the value is not checked.
        int16_t v = -7;
        EXPECT_EQ(ParseSmtpPort(p.text, v), p.ok) << p.text;
        if (p.ok) {
            EXPECT_EQ(v, p.value) << p.text;
        }
    }
    host.said.clear();
    EXPECT_EQ(ReplaceCommasInSetting("mail.plant.test"), "mail.plant.test");
    EXPECT_TRUE(host.said.empty());
}

// Runs a whole test send against a local server and checks the mail received, the statuses on the
// way and the state left behind, then repeats it with a folder that does not exist.
TEST_F(SmtpFormTest, TestSendingReachesAStartTlsPeerTrustedThroughSslCertFile) {
    vtest::SmtpServer server;
    ASSERT_TRUE(server.started()) << server.error();
    // The server's certificate must be trusted before the client connects, otherwise the TLS
    // handshake would be refused.
    EnvVar ca("SSL_CERT_FILE", server.certFile());
    SharedState& g = G();
    g.UseSmtp = -1;
    g.EmailMethod = 1;
    g.EmailAttachments = 3;
    fs::create_directory(home.file("reports"));
    g.ReportTxtDirectory = home.file("reports").string();  // no separator at its end
    SmtpForm& f = load();
    std::vector<std::string> statuses;
    // Keeps the dialog's own callback and calls it from the recorder, so every status is collected
    // and the label still changes.
    auto label = SchedulerMail().lblStatusOfEmailTest;
    SchedulerMail().lblStatusOfEmailTest = [&](const std::string& s) {
        statuses.push_back(s);
        label(s);
    };
    f.txtServer->setText("127.0.0.1");
    f.txtPort->setText(QString::number(server.startTlsPort));
    f.ckLogin->setChecked(true);
    f.txtUserName->setText(QString::fromStdString(server.user()));
    f.txtPassword->setText(QString::fromStdString(server.password()));
    f.ckRequiresSSL->setChecked(true);
    f.txtTestEmailTo->setText("ops@plant.test");
    bool runningSeen = false;
    // The click below does not return until the send has ended. This timer fires when the send
    // processes events, which is the moment to see the buttons, flag and cursor in their running
    // state.
    QTimer::singleShot(0, [&] {
        runningSeen = !f.cmdTestSendEmail->isEnabled() && f.cmdStopTestSendEmail->isEnabled() &&
                      G().ShowEmailStatusFlag != 0 && QApplication::overrideCursor() != nullptr;
    });
    f.cmdTestSendEmail->click();

    ASSERT_TRUE(server.waitForMessages(1));
    vtest::ReceivedMail m = server.messages()[0];
    EXPECT_EQ(m.port, "starttls");
    EXPECT_TRUE(m.tls);
    EXPECT_EQ(m.body, "This is Test1.txt\r\n");
    ASSERT_EQ(m.attachments.size(), 2u);
    // The second file comes first in the mail, and the body repeats the text of the first file.
    EXPECT_EQ(m.attachments[0], (std::pair<std::string, std::string>{"Test2.txt", "This is Test2.txt\r\n"}));
    EXPECT_EQ(m.attachments[1], (std::pair<std::string, std::string>{"Test1.txt", "This is Test1.txt\r\n"}));
    EXPECT_TRUE(fs::exists(home.file("reports/Test1.txt")));
    EXPECT_TRUE(runningSeen);
    EXPECT_EQ(f.lblStatusOfEmailTest->text().toStdString(), "Sent email");
    for (const char* s : {"Ea- starting to send email ...", "Ea- Connected", "Ea- Authenticated",
                          "Ea- email was sent successfully!", "Waiting for smtp server response..."})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), s), statuses.end()) << s;
    EXPECT_EQ(g.EmailAttachments, 7);
    EXPECT_TRUE(f.cmdTestSendEmail->isEnabled());
    EXPECT_FALSE(f.cmdStopTestSendEmail->isEnabled());
    EXPECT_EQ(g.ShowEmailStatusFlag, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(host.questions.empty());

    // The test files cannot be written: the failure path.
    f.txtPort->setText(QString::number(server.startTlsPort));
    G().ReportTxtDirectory = home.file("gone").string();
    f.cmdTestSendEmail->click();
    ASSERT_EQ(host.questions.size(), 1u);
    // Only the start of the message is compared, since what follows the dash depends on the error.
    EXPECT_EQ(host.questions[0].text.rfind("Error in smtp test trying to generate test files to attach - ", 0), 0u)
        << host.questions[0].text;
    // The failure path must undo the same things as a finished send: the button, the status flag
    // and the wait cursor.
    EXPECT_TRUE(f.cmdTestSendEmail->isEnabled());
    EXPECT_EQ(G().ShowEmailStatusFlag, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(server.messages().size(), 1u);
}

// Each case runs in a newly loaded dialog, so no status or button state carries over. The shared
// server counts the mail over all cases.
TEST_F(SmtpFormTest, TheStatusEndsOnEveryOutcomeAndStopEndsTheWaitAtOnce) {
    vtest::SmtpServer server;
    ASSERT_TRUE(server.started()) << server.error();
    EnvVar ca("SSL_CERT_FILE", server.certFile());
    // A server that takes the connection and never says a word, on a port
    // the 16-bit port setting can hold.
    QTcpServer silent;
    // The port is searched for instead of left to the system, which could pick one above 32767
    // that the setting cannot hold. The steps of 97 from 21000 stop below 32000.
    for (quint16 port = 21000; !silent.isListening() && port < 32000; port += 97)
        silent.listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(silent.isListening());
    SharedState& g = G();
    g.UseSmtp = -1;
    g.EmailMethod = 1;
    fs::create_directory(home.file("reports"));
    g.ReportTxtDirectory = home.file("reports").string();
    struct Case {
        const char* what;
        int port;
        bool tls;
        std::string password, to;
        bool stop;      // Stop test is pressed 300 ms into the test
        std::string status;  // what the status ends on; "" for the server's refusal
    };
    const std::vector<Case> cases = {
        {"plain, the login refused", server.plainPort, false, "wrong", "ops@plant.test", false, ""},
        {"TLS, the login refused", server.startTlsPort, true, "wrong", "ops@plant.test", false, ""},
        {"an address too short to send to", server.plainPort, false, server.password(), "ab", false, NothingSentText},
        {"plain, Stop while the server keeps silent", silent.serverPort(), false, server.password(), "ops@plant.test",
         true, SendStoppedText},
        {"TLS, Stop while the server keeps silent", silent.serverPort(), true, server.password(), "ops@plant.test",
         true, SendStoppedText},
        {"delivered", server.plainPort, false, server.password(), "ops@plant.test", false, "Sent email"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpForm& f = load();
        f.txtServer->setText("127.0.0.1");
        f.txtPort->setText(QString::number(c.port));
        f.ckLogin->setChecked(true);
        f.txtUserName->setText(QString::fromStdString(server.user()));
        f.txtPassword->setText(QString::fromStdString(c.password));
        f.ckRequiresSSL->setChecked(c.tls);
        f.txtTestEmailTo->setText(QString::fromStdString(c.to));
        // Fires while the click on the test button is still waiting, so Stop is pressed from
        // inside the running send.
        if (c.stop) QTimer::singleShot(300, [&f] { f.cmdStopTestSendEmail->click(); });
        QElapsedTimer t;
        t.start();
        f.cmdTestSendEmail->click();
        EXPECT_LT(t.elapsed(), 10000);  // a stop ends the wait at once, not when the server gives up
        const std::string status = f.lblStatusOfEmailTest->text().toStdString();
        if (c.status.empty()) {
            // The wording of a refusal belongs to the server, so only 535, the SMTP reply code for
            // failed authentication, is looked for.
            EXPECT_NE(status.find("535"), std::string::npos) << status;
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_TRUE(f.cmdTestSendEmail->isEnabled());
        EXPECT_FALSE(f.cmdStopTestSendEmail->isEnabled());
        host.questions.clear();
    }
    ASSERT_TRUE(server.waitForMessages(1));
    // Six cases ran and only the delivered one may leave a mail; the refused, too short and
    // stopped ones must not.
    EXPECT_EQ(server.messages().size(), 1u);
}

TEST_F(SmtpFormTest, StopCloseLogAndHelp) {
    SharedState& g = G();
    g.UseSmtp = -1;
    g.EmailMethod = 1;
    SmtpForm& f = load();

    // Stop releases the mail clients and gives the test button back.
    MailTransports& mail = SchedulerMail();
    // The clients are created by hand with no send running, so the only thing that can release
    // them here is the Stop button.
    mail.oSmtp = std::make_unique<TlsMailComponent>();
    mail.poSendMail = std::make_unique<SendMailComponent>();
    f.cmdTestSendEmail->setEnabled(false);
    f.cmdStopTestSendEmail->setEnabled(true);
    f.cmdStopTestSendEmail->click();
    EXPECT_FALSE(mail.oSmtp);
    EXPECT_FALSE(mail.poSendMail);
    EXPECT_TRUE(f.cmdTestSendEmail->isEnabled());
    EXPECT_FALSE(f.cmdStopTestSendEmail->isEnabled());

    // The log and the help open in the viewer of TextViewerPath.
    const std::string record = home.file("viewed").string();
    home.write("viewer", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
    ::chmod(home.file("viewer").c_str(), 0755);
    g.TextViewerPath = home.file("viewer").string();
    home.write("SmtpLog.txt", "log\r\n");
    f.cmdShowSmtpLog->click();
    f.cmdHelp->click();
    // The viewer is a separate process that may finish later than the click, so the test waits
    // until both lines are there.
    ASSERT_TRUE(vtest::WaitUntil([&] {
        std::ifstream in(record);
        std::string a, b;
        return std::getline(in, a) && std::getline(in, b);
    }));
    std::ifstream in(record);
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_EQ(a, home.str() + "SmtpLog.txt");
    EXPECT_EQ(b, home.str() + "HelpSmtp.txt");
    {
        // Neither the viewer nor the desktop's opener: the message.
        g.TextViewerPath = "/nonexistent/viewer";
        EnvVar path("PATH", home.file("empty").string());
        f.cmdShowSmtpLog->click();
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].text, "Error - Could not open " + home.str() + "SmtpLog.txt");
    }

    // Closed while a test send runs: the send is ended.
    g.ShowEmailStatusFlag = -1;
    // Together with the raised flag this imitates a send in progress, without a server.
    mail.m_bEAIdle = false;
    qtwin::Unload<SmtpForm>();
    EXPECT_TRUE(mail.m_bEAIdle);
    EXPECT_TRUE(mail.m_bEASendMailFinished);
    EXPECT_EQ(g.ShowEmailStatusFlag, 0);
    // The callback writes to a label of the dialog, so it must be emptied when the dialog goes, or
    // a late status would reach a destroyed control.
    EXPECT_FALSE(mail.lblStatusOfEmailTest);
}

TEST_F(SmtpFormTest, EnterPressesNoButtonAndTheNamesAreWrittenOnlyWhenThereAreAny) {
    G().UseSmtp = -1;
    G().EmailMethod = 1;
    SmtpForm& f = load();
    f.show();
    f.txtServer->setFocus();
    // In a Qt dialog these keys usually press a default button, and OK or Exit would unload the
    // form. Return and the keypad's Enter are separate key codes, so both are tried.
    QTest::keyClick(f.txtServer, Qt::Key_Return);
    QTest::keyClick(f.txtServer, Qt::Key_Enter);
    EXPECT_TRUE(qtwin::IsLoaded<SmtpForm>());
    EXPECT_TRUE(f.isVisible());

    // Saving rewrites the names file (the short record of the fixture comes
    // back whole) and reads it back.
    const size_t before = home.read("NAMES.TXT").size();
    f.SaveSettings();
    // The growth of over 300 bytes comes from the single short record being written out in full.
    // The count of 1 below shows that reading back replaces the list and does not add to it.
    EXPECT_GT(home.read("NAMES.TXT").size(), before + 300);
    EXPECT_EQ(G().EmployeeCount, 1);
    // A station without employees yet hears nothing about names from here.
    G().EmployeeCount = 0;
    host.said.clear();
    f.SaveSettings();
    // The streamed front() is evaluated only when the check fails, that is, when the list has an
    // entry.
    EXPECT_TRUE(host.said.empty()) << host.said.front();
}

// Sends a reply with markup in it through both places that show such texts, the status label and a
// real message box, and expects it unchanged in each.
TEST_F(SmtpFormTest, ServerRepliesShowAsPlainText) {
    G().UseSmtp = -1;
    G().EmailMethod = 1;
    SmtpForm& f = load();
    const std::string reply = "Ea- failed to send email with error: 550 <b>rejected</b> <img src=x>";
    G().ShowEmailStatusFlag = -1;
    SchedulerMail().ShowEmailStatus(reply);
    G().ShowEmailStatusFlag = 0;
    EXPECT_EQ(f.lblStatusOfEmailTest->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.lblStatusOfEmailTest->text().toStdString(), reply);

    // The program's message boxes show such a text as it came.
    host::QtHost qt;
    // Starts as the wrong format, so the test fails if the timer never gets to see a box.
    Qt::TextFormat shown = Qt::RichText;
    QString text;
    QTimer poll;
    // ask() blocks in its own event loop until the box is answered. The timer runs inside that
    // loop, waits until a message box is the active modal window, copies what it needs and accepts
    // it; without that, ask() would not return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        shown = box->textFormat();
        text = box->text();
        box->accept();
    });
    poll.start(10);
    qt.ask(reply, "Velmora", host::Buttons::Ok, host::Icon::None);
    EXPECT_EQ(shown, Qt::PlainText);
    EXPECT_EQ(text.toStdString(), reply);
}

// Measures every child widget with the fonts in use, so a longer caption or a moved control shows
// up here. The trace gives class and position, because many of these widgets have no caption to
// name them by.
TEST_F(SmtpFormTest, EveryCaptionFitsItsControl) {
    G().UseSmtp = -1;
    G().EmailMethod = 4;
    SmtpForm& f = load();
    f.show();
    const QSize client = f.size();
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (w->parentWidget() == nullptr) continue;
        const QRect inDialog(w->mapTo(&f, QPoint(0, 0)), w->size());
        SCOPED_TRACE(std::string(w->metaObject()->className()) + " at " + std::to_string(inDialog.x()) + "," +
                     std::to_string(inDialog.y()));
        // The wrapping controls are asked first, through their own check. The general button
        // branch compares the width of a one-line caption, which a wrapped caption may exceed and
        // still fit.
        if (auto* b = dynamic_cast<WrappingButton*>(w)) {
            EXPECT_TRUE(b->CaptionFits()) << b->text().toStdString();
        } else if (auto* r = dynamic_cast<WrappingRadioButton*>(w)) {
            EXPECT_TRUE(r->CaptionFits()) << r->text().toStdString();
        } else if (auto* c = dynamic_cast<QAbstractButton*>(w)) {
            EXPECT_LE(c->sizeHint().width(), c->width()) << c->text().toStdString();
            EXPECT_LE(c->fontMetrics().height(), c->height()) << c->text().toStdString();
        } else if (auto* l = dynamic_cast<QLabel*>(w)) {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
            EXPECT_LE(l->fontMetrics().height(), l->height()) << l->text().toStdString();
        } else if (auto* g = dynamic_cast<QGroupBox*>(w)) {
            // Only direct children are compared, because a widget's geometry is relative to its
            // parent and deeper ones would be in other coordinates.
            for (QWidget* child : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(g->rect().contains(child->geometry())) << child->metaObject()->className();
        }
        if (w->parentWidget() == &f) {
            EXPECT_TRUE(QRect(QPoint(0, 0), client).contains(w->geometry()));
        }
    }
    // Entries of the protocol list fit the list.
    for (int i = 0; i < f.cboProtocol->count(); ++i)
        EXPECT_LE(f.cboProtocol->fontMetrics().horizontalAdvance(f.cboProtocol->itemText(i)) + 30,
                  f.cboProtocol->width())
            << f.cboProtocol->itemText(i).toStdString();
}

// Runs the command as the menu would, with a timer acting as the user while the modal dialog
// blocks, and then looks for the new server name in the settings file on disk.
TEST_F(SmtpFormTest, EmailMethodsCommandShowsTheDialogModallyThenWritesTheSettings) {
    InstallSchedulerCommands();
    ASSERT_TRUE(MenuCommandInstalled("mnuEmailMethods"));
    // The password check is replaced by one that always agrees, so the command gets through
    // without a prompt.
    SetMenuPasswordCheck([] { return true; });
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // IsLoaded has to come first, since Instance would create the dialog itself and hide the
        // fact that the command had not opened it yet.
        if (!qtwin::IsLoaded<SmtpForm>() || !qtwin::Instance<SmtpForm>().isVisible()) return;
        poll.stop();
        SmtpForm& f = qtwin::Instance<SmtpForm>();
        modal = f.isModal() && f.windowTitle() == "Setup Email Window";
        f.txtServer->setText("smtp.plant.test");
        f.cmdOK->click();
    });
    poll.start(10);
    EXPECT_TRUE(RunMenuCommand("mnuEmailMethods"));
    // The check and the installed commands are global, so both are taken back before they can
    // affect another test.
    SetMenuPasswordCheck(nullptr);
    ClearMenuCommands();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(qtwin::IsLoaded<SmtpForm>());
    EXPECT_EQ(G().SmtpServer, "smtp.plant.test");
    std::ifstream in(home.file("VELMORA.INI"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("smtp.plant.test"), std::string::npos);
}

}  // namespace
}  // namespace velmora
