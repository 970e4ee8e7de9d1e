// The scheduler window offscreen: its states, the editor with its undo ring
// and modified flag, the password rules, Clear times, Help, Setup email, the
// attachment boxes, closing it during a tick, the Reports command and the
// start-up display, and a whole run with the real daily report mailed to a
// real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "controls/unitext.h"
#include "core/credentials.h"
#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/menu_commands.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/password.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "scheduler/autofrm.h"
#include "scheduler/mail_transports.h"
#include "scheduler/report_mail.h"
#include "scheduler/scheduler_commands.h"
#include "scheduler/scheduler_run.h"
#include "scheduler/smtpform.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// DateValue counts days, with the time of day as the fraction, so date and time simply add up:
// At(2026, 1, 31, 8, 0) is the serial of 31 January plus a third of a day. The left-out time
// arguments give midnight.
DateValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDate(y, mo, d) + MakeTime(h, mi, s); }

constexpr const char* kPrompt = "Please enter the Administrator password.";

// Fixture for the window with everything around it replaced: clock, zone, mail and report builders
// are the lambdas set in the constructor, and the tests call Timer1_Timer by hand in place of
// waiting for the timer. A test may put its own lambda over any of them, since the destructor
// resets them all.
class AutoFrmTest : public vtest::QtTest {
protected:
    AutoFrmTest() {
        // Lets Qt deliver clicks, timers and paints while the code under test waits through the
        // host.
        host.onDoEvents = [](int) { QCoreApplication::processEvents(); };
        // The answer has to be queued before LoadSettings, which asks its question in an empty
        // program directory. The question and message lists are cleared afterwards, so each test
        // counts only what its own steps cause.
        host.answers.push_back(host::Answer::Yes);  // save a new VELMORA.INI
        LoadSettings();
        host.questions.clear();
        host.messages.clear();
        // The lambda reads the member at every call, so a test moves the clock just by assigning
        // to now.
        SchedulerTime().Now = [this] { return now; };
        SchedulerTime().GmtDiff = [this] { return gmt; };
        // Only the address is kept. Report mails and message mails go into the same list, so its
        // order is the order in which the schedule lines were served.
        SchedulerTasks().SendEmailTo = [this](const std::string& a, const std::string&, const std::string&) {
            mailed.push_back(a);
        };
        SchedulerTasks().SendEmailMsgTo = [this](const std::string& a, const std::string&) { mailed.push_back(a); };
        SchedulerTasks().BuildDailyLogReport = [] {};
        SchedulerTasks().BuildExceptionReport = [] {};
    }
    // The window goes first, while the hooks it may still call are in place. The hooks that
    // captured this are then reset here, before the members they refer to, such as now and mailed,
    // are destroyed.
    ~AutoFrmTest() override {
        EndAutoFrm();
        if (qtwin::IsLoaded<DispForm>()) qtwin::Unload<DispForm>();
        if (qtwin::IsLoaded<SmtpForm>()) qtwin::Unload<SmtpForm>();
        // Handling one event can post another, hence several rounds; they run while the fixture's
        // members still exist.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ResetSchedulerTasks();
        ResetSchedulerTime();
        EndSchedulerMail();
        SetMenuPasswordCheck(nullptr);
        ClearMenuCommands();
        MainWindowHooks() = NameFormHooks{};
        SetRewriteInterruptHook(nullptr);
    }

    // The file has to be on disk before TheAutoFrm creates or reopens the window, because that is
    // when it is read. While a window is loaded the call hands back that one without a new read,
    // so a test that wants a second schedule calls EndAutoFrm first.
    AutoFrm& load(const std::string& schedule) {
        home.write("GENREPORTS.TXT", schedule);
        return TheAutoFrm();
    }
    // A password check of its own: "boss" is the administrator password.
    void guardWithPassword() {
        // The setting holds the password in its stored form, while EnteredPassword holds what was
        // typed. Emptying the latter makes the next check prompt; a matching text left there would
        // pass without a prompt.
        G().AdminPassword = StorePassword("boss");
        G().EnteredPassword.clear();
        SetMenuPasswordCheck([this] { return guard.CheckPassWord(); });
    }
    // Reads the disk, not the editor; comparing it with EditorText shows whether a step saved
    // anything.
    std::string schedule() const { return home.read("GENREPORTS.TXT"); }
    // Packs nine facts into one line so that a single comparison covers a whole row of the state
    // table: seven enabled flags, the timer, and Busy as the last word. After a load it gives
    // "editor+ Start+ Pause- Save- Undo- Clear+ Setup+ timer- normal".
    static std::string state(AutoFrm& f) {
        auto on = [](const char* name, bool v) { return std::string(name) + (v ? "+ " : "- "); };
        return on("editor", f.GenEdit->isEnabled()) + on("Start", f.StartBut->isEnabled()) +
               on("Pause", f.PauseBut->isEnabled()) + on("Save", f.SaveBut->isEnabled()) +
               on("Undo", f.UndoBut->isEnabled()) + on("Clear", f.ClearBut->isEnabled()) +
               on("Setup", f.SetupBut->isEnabled()) + on("timer", f.Timer1.enabled()) + (f.Busy() ? "busy" : "normal");
    }
    // The keys go in at the cursor, which stands at the start of the text after a load. Each
    // character is a change of its own, so "abc" adds three entries to the undo ring.
    static void type(AutoFrm& f, const QString& text) {
        f.GenEdit->setFocus();
        QTest::keyClicks(f.GenEdit, text);
    }
    // Texts of the questions asked since the list was last cleared, oldest first; an empty result
    // proves that a step asked nothing.
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (const auto& q : host.questions) out.push_back(q.text);
        return out;
    }

    // Declared before host, so the directory exists before the host and before the constructor
    // body loads the settings, and it outlives both the host and the destructor body.
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    AdminPasswordGuard guard{{[](int) {}, [] {}}};
    // The day matters: the Sa 07:00 lines used below are an hour past due at this moment, so the
    // first tick runs them.
    DateValue now = At(2026, 1, 31, 8, 0);  // a Saturday
    double gmt = -5;
    std::vector<std::string> mailed;
};

// The headings over the editor, in their order.
std::vector<QLabel*> headingsOf(AutoFrm& f) {
    std::vector<QLabel*> out;
    // The same text may stand on another label, so only those above the editor count. The y value
    // is mapped to the window because a heading's own position is relative to its parent. A
    // missing heading leaves the result short, which is why callers check for six entries before
    // they index it.
    for (const char* name : {"Days", "Time", "Report", "WorkGroup", "Email Address", "Last Executed"})
        for (QLabel* l : f.findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(name) && l->mapTo(&f, QPoint(0, 0)).y() < f.GenEdit->y()) out.push_back(l);
    return out;
}

// The exact form the program gives a schedule line: days at column 0, time at 15, report at 25,
// work group at 42, the address one blank after the group, and the last run after that. Loading
// this text changes nothing in it, so tests that start from it begin with an unmodified editor.
constexpr const char* kCanonical =
    "; plant schedule\r\n"
    "Sa             07:00     DailyLog         ALL ok@plant.test \r\n";

TEST_F(AutoFrmTest, LoadShowsTheScheduleTheClockAndTheBoxes) {
    // The value is a sum of bits: 1 for the report in the body, 2 for the CSV file, 4 for the TXT
    // file. 5 therefore ticks the first and the last box and leaves the CSV box empty.
    G().EmailAttachments = 5;
    G().UseSmtp = 0;
    G().ScheduleFileTimeStamp.clear();
    // A loosely typed line, to be rewritten on loading: "sa" becomes "Sa", "7:00" becomes "07:00"
    // and the short "da" becomes "DailyLog". What follows the tab does not reach the canonical
    // line.
    AutoFrm& f = load("; plant schedule\r\nsa 7:00 da\tx ALL ok@plant.test\r\n");
    EXPECT_EQ(f.windowTitle().toStdString(), "Automatically generate and email reports");
    EXPECT_EQ(f.EditorText(), "; plant schedule\r\nSa             07:00     DailyLog         ALL ok@plant.test \r\n");
    // Although the editor's text now differs from the file, rewriting it at load does not count as
    // an edit. At Start the same rewriting does.
    EXPECT_FALSE(f.Modified);
    // The loaded text itself is the ring's first entry, so a count of 1 means there is nothing to
    // go back to.
    EXPECT_EQ(f.UndoCount, 1);
    EXPECT_EQ(f.UndoRingSize, 64);
    EXPECT_FALSE(G().ScheduleFileTimeStamp.empty());
    EXPECT_TRUE(f.AttachBodyCheck->isChecked());
    EXPECT_FALSE(f.AttachCsvFileCheck->isChecked());
    EXPECT_TRUE(f.AttachTxtFileCheck->isChecked());
    EXPECT_EQ(f.DateLabel->text().toStdString(), "1/31/2026");
    EXPECT_EQ(f.AfTimeLabel->text().toStdString(), "08:00:00");
    EXPECT_EQ(f.ZoneLabel->text().toStdString(), "Gmt-5");
    EXPECT_EQ(f.SmtpStatusLabel->text().toStdString(), "MAPI mode");
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_TRUE(asked().empty());
    EXPECT_FALSE(f.isVisible()) << "loading does not show it";

    // An empty file: no line, no message, the stamp recorded.
    EndAutoFrm();
    // Emptied again so that the stamp checked below can only come from this second load.
    G().ScheduleFileTimeStamp.clear();
    G().UseSmtp = -1;
    AutoFrm& e = load("");
    // An index, so -1 stands for a schedule without lines.
    EXPECT_EQ(e.LastScheduleLine, -1);
    EXPECT_EQ(e.EditorText(), "");
    EXPECT_TRUE(asked().empty());
    EXPECT_FALSE(G().ScheduleFileTimeStamp.empty());
    EXPECT_EQ(e.SmtpStatusLabel->text().toStdString(), "SMTP mode");
}

TEST_F(AutoFrmTest, EveryRowOfTheStateTable) {
    // Pause asks for the password; a check that always passes keeps prompts out of this test.
    SetMenuPasswordCheck([] { return true; });
    AutoFrm& f = load(kCanonical);
    EXPECT_EQ(state(f), "editor+ Start+ Pause- Save- Undo- Clear+ Setup+ timer- normal") << "after load";
    // While it runs, only Pause is offered: the editor is locked, so the text cannot drift away
    // from the lines being carried out.
    f.StartBut_Click();
    EXPECT_EQ(state(f), "editor- Start- Pause+ Save- Undo- Clear- Setup- timer+ busy") << "running";
    f.PauseBut_Click();
    EXPECT_EQ(state(f), "editor+ Start+ Pause- Save- Undo- Clear+ Setup+ timer- normal") << "paused, unchanged";

    // Paused after a Start that put the canonical form in place of an
    // edited text: Save and Undo are offered.
    f.GenEdit->moveCursor(QTextCursor::End);
    // The canonical text ends with a line end, so after moving to the end these keys form a second
    // line. Saved as typed, it is then rewritten by Start, which leaves the editor different from
    // the file and so modified.
    type(f, "su 6:00 da");
    f.SaveBut_Click();
    f.StartBut_Click();
    EXPECT_TRUE(f.Modified);
    f.PauseBut_Click();
    EXPECT_EQ(state(f), "editor+ Start+ Pause- Save+ Undo+ Clear+ Setup+ timer- normal") << "paused, modified";

    // Stopped by a failed send.
    SchedulerTasks().SendEmailTo = [](const std::string&, const std::string&, const std::string&) {
        // Stands for a send that fails: raising the stop flag is how the scheduler is told to
        // stop.
        AutoFrm::SchedulerStopFlag() = true;
    };
    host.answers.push_back(host::Answer::Yes);  // save the changes
    f.StartBut_Click();
    // The first tick runs the due Sa line, whose send raises the flag; the row is checked after
    // one more tick. The editor stays locked and both Start and Pause are offered.
    f.Timer1_Timer();
    f.Timer1_Timer();
    EXPECT_EQ(state(f), "editor- Start+ Pause+ Save- Undo- Clear+ Setup- timer- normal") << "send failure";

    // Stopped by a schedule line error the tick's read found.
    f.StartBut_Click();
    // Written only after Start has read a good file, so it is the tick, noticing the change on
    // disk, that meets the bad day name.
    home.write("GENREPORTS.TXT", "Zz 07:00 da\r\n");
    f.Timer1_Timer();
    EXPECT_EQ(asked().back(), "Did not find a legitimate day in line  1");
    EXPECT_EQ(state(f), "editor- Start+ Pause+ Save- Undo- Clear+ Setup- timer- normal") << "line error";

    // Stopped by a line without a task.
    home.write("GENREPORTS.TXT", "Sa 07:00\r\n");
    host.answers.push_back(host::Answer::No);
    f.StartBut_Click();
    f.Timer1_Timer();
    EXPECT_EQ(asked().back(), NoSuchCaseText);
    // Of the three stops tried here, this is the one that leaves Setup enabled.
    EXPECT_EQ(state(f), "editor- Start+ Pause+ Save- Undo- Clear+ Setup+ timer- normal") << "no such case";
}

TEST_F(AutoFrmTest, PauseCancelAndSetupAskThePassword) {
    guardWithPassword();
    G().UseSmtp = -1;
    AutoFrm& f = load(kCanonical);
    // No answer for the password box is queued up to this point, so each of the three guarded
    // buttons below prompts once and is refused.
    f.StartBut_Click();
    EXPECT_TRUE(host.prompts.empty()) << "Start asks no password";

    // Refused (the password box cancelled): no effect.
    f.PauseBut_Click();
    f.CancelBut_Click();
    f.SetupBut_Click();
    EXPECT_EQ(host.prompts, (std::vector<std::string>{kPrompt, kPrompt, kPrompt}));
    EXPECT_EQ(state(f), "editor- Start- Pause+ Save- Undo- Clear- Setup- timer+ busy");
    EXPECT_TRUE(AutoFrmLoaded());
    EXPECT_FALSE(qtwin::IsLoaded<SmtpForm>());
    // Start switched the automatic start on, and the refused Pause and Cancel must leave it on.
    EXPECT_EQ(G().AutoStartEmailServer, -1);

    // Accepted: Pause stops the scheduler and writes the automatic start off.
    host.prompts.clear();
    host.inputs.push_back(std::string("boss"));
    f.PauseBut_Click();
    EXPECT_EQ(host.prompts, std::vector<std::string>{kPrompt});
    EXPECT_EQ(state(f), "editor+ Start+ Pause- Save- Undo- Clear+ Setup+ timer- normal");
    EXPECT_TRUE(AutoFrm::SchedulerStopFlag());
    // Dropping the shared state and loading it again proves that the 0 was written to VELMORA.INI
    // and did not merely stand in memory. As the whole state was replaced, the password pair is
    // set once more below.
    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(G().AutoStartEmailServer, 0);
    G().AdminPassword = StorePassword("boss");
    G().EnteredPassword = "boss";  // still valid: no more prompts

    // Setup email: the dialog modally, then the settings written and the mode shown.
    host.prompts.clear();
    // SetupBut_Click does not return until its modal dialog closes, so a timer that fires inside
    // the dialog's own event loop has to look at it and press Exit. It stops itself first, to act
    // just once.
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<SmtpForm>() || !qtwin::Instance<SmtpForm>().isVisible()) return;
        poll.stop();
        modal = qtwin::Instance<SmtpForm>().isModal();
        qtwin::Instance<SmtpForm>().cmdExit->click();
    });
    poll.start(10);
    // With the file removed and the label emptied, finding both filled again afterwards proves
    // that Setup wrote them.
    fs::remove(home.file("VELMORA.INI"));
    f.SmtpStatusLabel->clear();
    f.SetupBut_Click();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(fs::exists(home.file("VELMORA.INI")));
    EXPECT_EQ(f.SmtpStatusLabel->text().toStdString(), G().UseSmtp ? "SMTP mode" : "MAPI mode");

    // Start, Save, Undo, Clear times, Help and the boxes ask nothing; Cancel
    // (password still valid) closes the window with the automatic start off.
    G().EnteredPassword.clear();
    // Both the typed password and the remembered verdict are dropped, so that a prompt would show
    // up if any of the next buttons asked for one.
    G().AdminPasswordValid = 0;
    f.StartBut_Click();
    type(f, "");
    f.ClearBut_Click();
    f.AttachBodyCheck->click();
    EXPECT_TRUE(host.prompts.empty());
    host.inputs.push_back(std::string("boss"));
    f.CancelBut_Click();
    EXPECT_EQ(host.prompts, std::vector<std::string>{kPrompt});
    EXPECT_FALSE(AutoFrmLoaded());
    // The reference is still usable: unloading hides the window and ends its loaded state but
    // keeps the object, which the next opening uses again.
    EXPECT_FALSE(f.isVisible());
    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(G().AutoStartEmailServer, 0);
}

TEST_F(AutoFrmTest, UndoRingStepsBackAndNeverBringsBackALaterText) {
    AutoFrm& f = load(kCanonical);
    const std::string loaded = f.EditorText();
    type(f, "abc");
    // The loaded text plus one entry for each of the three keys; three presses of Undo then lead
    // back to the loaded text.
    EXPECT_EQ(f.UndoCount, 4);
    EXPECT_TRUE(f.UndoBut->isEnabled());
    for (int i = 0; i < 3; ++i) f.UndoBut->click();
    EXPECT_EQ(f.EditorText(), loaded);
    EXPECT_FALSE(f.UndoBut->isEnabled());

    // 70 further changes: the ring holds the last 63 texts.
    EndAutoFrm();
    AutoFrm& g = load("");
    // An empty text is not entered in the ring, unlike the loaded text above.
    ASSERT_EQ(g.UndoCount, 0);
    type(g, "0");  // the first text of the ring
    std::string typed = "0";
    // Neighbouring letters always differ and each text is one character longer than the last, so
    // an Undo that lands on a wrong entry is seen at once. With the "0" there are 71 texts, of 1
    // to 71 characters.
    for (int i = 1; i <= 70; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        type(g, QString(QChar(c)));
        typed += c;
    }
    // 62 earlier texts, newest first.
    for (int k = 70; k > 8; --k) {
        // The first press gives the text of 70 characters and the 62nd the one of 9. With the
        // current text that makes 63, the most a ring of 64 places gives back; the texts of 1 to 8
        // characters have been overwritten.
        ASSERT_TRUE(g.UndoBut->isEnabled()) << k;
        g.UndoBut->click();
        ASSERT_EQ(g.EditorText(), typed.substr(0, static_cast<std::size_t>(k))) << k;
    }
    // Then four presses that restore nothing, and Undo turns itself off.
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(g.UndoBut->isEnabled()) << press;
        // Past the oldest text still held, a press must leave the editor alone and not show a
        // newer text from a place that has been used again.
        g.UndoBut->click();
        EXPECT_EQ(g.EditorText(), typed.substr(0, 9));
    }
    EXPECT_FALSE(g.UndoBut->isEnabled());
}

TEST_F(AutoFrmTest, StartWithUnsavedEditsAsksAndNonCanonicalTextComesBackCanonical) {
    SetMenuPasswordCheck([] { return true; });
    AutoFrm& f = load(kCanonical);
    // Typed in front of the comment line, so the text differs from the file and Start has to ask.
    type(f, "zz");
    // No: the edits are lost, the file is read again.
    host.answers.push_back(host::Answer::No);
    f.StartBut_Click();
    EXPECT_EQ(asked(), std::vector<std::string>{SaveScheduleQuestion});
    EXPECT_EQ(f.EditorText(), kCanonical);
    EXPECT_EQ(schedule(), kCanonical);

    // A saved text in lower case comes back canonical at the next Start and
    // counts as a change: Pause offers Save, the next Start asks.
    f.PauseBut_Click();
    f.GenEdit->selectAll();
    // The first key replaces the whole selection, leaving just this one line.
    type(f, "su 6:00 ex all boss@plant.test");
    f.SaveBut->click();
    // Save writes what was typed and adds only the final line end; it does not rewrite the line
    // into columns.
    EXPECT_EQ(schedule(), "su 6:00 ex all boss@plant.test\r\n");
    EXPECT_FALSE(f.SaveBut->isEnabled());
    host.questions.clear();
    f.StartBut_Click();
    EXPECT_TRUE(asked().empty());
    // Day, time and report name are rewritten, while the group "all" and the address keep their
    // letter case.
    EXPECT_EQ(f.EditorText(), "Su             06:00     Exception        all boss@plant.test \r\n");
    EXPECT_TRUE(f.Modified);
    f.PauseBut_Click();
    EXPECT_TRUE(f.SaveBut->isEnabled());
    host.answers.push_back(host::Answer::Yes);
    f.StartBut_Click();
    EXPECT_EQ(asked(), std::vector<std::string>{SaveScheduleQuestion});
    // Saving drops the blank after the address, which the editor shows where the last run would
    // go.
    EXPECT_EQ(schedule(), "Su             06:00     Exception        all boss@plant.test\r\n");
}

TEST_F(AutoFrmTest, ClearTimesAsksAndWritesNothing) {
    const std::string ran = "Sa             07:00     DailyLog         ALL ok@plant.test 01/31/2026 07:05\r\n";
    AutoFrm& f = load(ran);
    host.answers.push_back(host::Answer::No);
    f.ClearBut->click();
    EXPECT_EQ(asked(), std::vector<std::string>{ClearTimesQuestion});
    EXPECT_EQ(f.EditorText(), ran);
    host.answers.push_back(host::Answer::Yes);
    f.ClearBut->click();
    EXPECT_EQ(f.EditorText(), "Sa             07:00     DailyLog         ALL ok@plant.test \r\n");
    // The parsed lines are cleared along with the text; 0 stands for a line that has never run.
    EXPECT_EQ(f.Schedule.Lines[0].LastRunDate, 0);
    EXPECT_TRUE(f.SaveBut->isEnabled());
    EXPECT_EQ(schedule(), ran) << "the file is not written here";
    // The next line that runs writes the cleared times.
    f.StartBut_Click();
    EXPECT_EQ(f.EditorText(), ran) << "Start read the file again";
}

TEST_F(AutoFrmTest, AttachmentBoxesKeepTheOtherBitsAndWriteTheSettings) {
    // All three bits are set. Unticking the body gives 7 - 1 = 6, unticking the TXT file gives 6 -
    // 4 = 2, and ticking the body again gives 3. The CSV bit is never touched and must survive
    // each step.
    G().EmailAttachments = 7;
    AutoFrm& f = load(kCanonical);
    ASSERT_TRUE(f.AttachBodyCheck->isChecked() && f.AttachCsvFileCheck->isChecked() && f.AttachTxtFileCheck->isChecked());
    f.AttachBodyCheck->click();
    EXPECT_EQ(G().EmailAttachments, 6);
    // Loading afresh shows that the click itself wrote the settings file, with no Save needed.
    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(G().EmailAttachments, 6);
    f.AttachTxtFileCheck->click();
    f.AttachBodyCheck->click();
    EXPECT_EQ(G().EmailAttachments, 3);
}

TEST_F(AutoFrmTest, HelpShowsTheHelpTextInTheViewer) {
    home.write("helpautogen.txt", "Scheduler help\r\nline two\r\n");
    AutoFrm& f = load(kCanonical);
    std::string caption, text, batch;
    bool modal = false;
    QTimer poll;
    // The viewer is modal, so the click on Help returns only once it is gone. The timer therefore
    // copies everything to be checked while the viewer is open and then unloads it, which ends the
    // wait.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<DispForm>() || !qtwin::Instance<DispForm>().isVisible()) return;
        poll.stop();
        DispForm& v = qtwin::Instance<DispForm>();
        caption = v.windowTitle().toStdString();
        text = v.TextBox->toPlainText().toStdString();
        modal = v.isModal();
        batch = G().ViewerBatchFile;
        qtwin::Unload<DispForm>();
    });
    poll.start(10);
    f.HelpBut->click();
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, "Help");
    EXPECT_EQ(text, "Scheduler help\nline two");
    EXPECT_EQ(batch, "Help.bat");
    EXPECT_TRUE(asked().empty());

    // With the help file gone the click must ask, with the warning icon, and open no viewer.
    fs::remove(home.file("helpautogen.txt"));
    f.HelpBut->click();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, " Error opening " + G().HelpAutoGenPath);
    EXPECT_EQ(host.questions[0].icon, host::Icon::Exclamation);
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
}

TEST_F(AutoFrmTest, SaveReplacesTheFileWholeOrNotAtAll) {
    AutoFrm& f = load(kCanonical);
    type(f, "; ");
    // Returning false breaks the rewrite off before the new text replaces the file, like a failure
    // halfway through a save.
    SetRewriteInterruptHook([](const fs::path&) { return false; });
    f.SaveBut->click();
    SetRewriteInterruptHook(nullptr);
    ASSERT_EQ(host.questions.size(), 1u);
    // Searching backwards from position 0 makes this a test of how the text begins; the reason
    // that follows the two blanks is left open.
    EXPECT_EQ(host.questions[0].text.rfind(" Error saving " + home.file("GENREPORTS.TXT").string() + "  ", 0), 0u)
        << host.questions[0].text;
    EXPECT_EQ(schedule(), kCanonical);
    EXPECT_TRUE(f.Modified);
    EXPECT_TRUE(f.SaveBut->isEnabled());
    // The broken-off save must not leave its partly written file, whose name would begin with the
    // schedule's name and a dot, beside the real one.
    for (const auto& e : fs::directory_iterator(home.path()))
        EXPECT_EQ(e.path().filename().string().find("GENREPORTS.TXT."), std::string::npos) << e.path();

    f.SaveBut->click();
    EXPECT_EQ(schedule(), "; ; plant schedule\r\nSa             07:00     DailyLog         ALL ok@plant.test\r\n")
        << "the text's trailing blanks go";
    EXPECT_FALSE(f.Modified);
    EXPECT_FALSE(f.SaveBut->isEnabled());
    // The program's own write is not taken for a change on disk.
    const std::string stamp = G().ScheduleFileTimeStamp;
    EXPECT_EQ(stamp, ScheduleFileStamp(home.file("GENREPORTS.TXT")));
}

TEST_F(AutoFrmTest, ClosingDuringATickEndsItSafelyAndReopeningLoadsAgain) {
    // Off at first, so that the -1 found in the settings file below can only come from Start.
    G().AutoStartEmailServer = 0;
    AutoFrm& f = load("Sa 07:00 DailyLog ALL first@plant.test\r\nSa 07:00 Exception ALL second@plant.test\r\n");
    f.StartBut_Click();  // writes the automatic start on
    // The close box is pressed while the first line's report is made.
    SchedulerTasks().BuildDailyLogReport = [&] { f.close(); };
    // Both lines are due, and the window closes inside the first one's report. That line is still
    // mailed and recorded, as its work had begun; the second is not reached.
    f.Timer1_Timer();
    EXPECT_FALSE(AutoFrmLoaded());
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(AutoFrm::SchedulerStopFlag());
    EXPECT_EQ(mailed, std::vector<std::string>{"first@plant.test"}) << "the tick ended at its next line";
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_NE(schedule().find("first@plant.test 01/31/2026 08:00"), std::string::npos) << "the run is recorded";
    EXPECT_EQ(G().AutoStartEmailServer, 0);
    ResetSharedState();
    LoadSettings();
    // Memory says 0 but the file keeps the -1 from Start, so the next program start brings the
    // scheduler up again. Only Pause and Cancel write it off.
    EXPECT_EQ(G().AutoStartEmailServer, -1) << "the close box does not write the settings";
    G().AutoStartEmailServer = 0;

    // Opened again: the same window, loaded afresh.
    SchedulerTasks().BuildDailyLogReport = [] {};
    AutoFrm& again = TheAutoFrm();
    // The same object comes back, so nothing from the earlier session may linger: the undo count
    // is 1 again and the buttons are as after a load.
    EXPECT_EQ(&again, &f);
    EXPECT_TRUE(AutoFrmLoaded());
    EXPECT_EQ(again.UndoCount, 1);
    EXPECT_EQ(state(again), "editor+ Start+ Pause- Save- Undo- Clear+ Setup+ timer- normal");
    EXPECT_NE(again.EditorText().find("first@plant.test 01/31/2026 08:00"), std::string::npos);

    // Cancel during a tick sets the stop flag first as well.
    SetMenuPasswordCheck([] { return true; });
    again.StartBut_Click();
    mailed.clear();
    SchedulerTasks().BuildExceptionReport = [&] { again.CancelBut->click(); };
    // The following Saturday: the first line, last run on 31 January, is due again, and the second
    // has not run yet. Cancel is pressed in the second line's report, so both mails go out.
    now = At(2026, 2, 7, 8, 0);
    again.Timer1_Timer();
    EXPECT_FALSE(AutoFrmLoaded());
    EXPECT_EQ(mailed, (std::vector<std::string>{"first@plant.test", "second@plant.test"}));
    EXPECT_NE(schedule().find("second@plant.test 02/07/2026 08:00"), std::string::npos)
        << "the run stays recorded though Cancel read the file again";
}

TEST_F(AutoFrmTest, ReportsCommandAndStartUpDisplay) {
    // Registers the menu command and the hook through which the main window shows the scheduler.
    InstallSchedulerCommands();
    ASSERT_TRUE(MenuCommandInstalled("mnuAutoGen"));
    ASSERT_TRUE(MainWindowHooks().ShowScheduler);
    SetMenuPasswordCheck([] { return true; });
    home.write("GENREPORTS.TXT", kCanonical);

    EXPECT_TRUE(RunMenuCommand("mnuAutoGen"));
    AutoFrm& f = TheAutoFrm();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.Timer1.enabled());
    // An unsaved edit serves as a marker: if opening the window again reloaded it, Modified would
    // be false.
    type(f, "x");
    f.showMinimized();
    // Opened again while open: normal size, the load does not run again.
    EXPECT_TRUE(RunMenuCommand("mnuAutoGen"));
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(f.Modified);
    EndAutoFrm();

    // At start-up with automatic e-mail on: loaded, started, minimized.
    G().AutoStartEmailServer = -1;
    MainWindowHooks().ShowScheduler(true);
    AutoFrm& s = TheAutoFrm();
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(s.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(s.Timer1.enabled());
    EXPECT_EQ(state(s), "editor- Start- Pause+ Save- Undo- Clear- Setup- timer+ busy");
    // The timer of the window runs the tick by itself.
    EXPECT_TRUE(vtest::WaitUntil([&] { return !mailed.empty(); }, 5000));
    EXPECT_EQ(mailed, std::vector<std::string>{"ok@plant.test"});
}

TEST_F(AutoFrmTest, EveryCaptionFitsItsControl) {
    AutoFrm& f = load(kCanonical);
    // These labels change at run time, so they are measured with long texts and not with whatever
    // the load put there.
    f.SmtpStatusLabel->setText(QStringLiteral("SMTP mode"));
    f.DateLabel->setText(QStringLiteral("12/31/2026"));
    f.show();
    const QRect client = f.rect();
    // Only direct children, because their geometry is given in the window's coordinates and can be
    // held against its client area.
    for (QWidget* w : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(std::string(w->metaObject()->className()) + " at " + std::to_string(w->x()) + "," +
                     std::to_string(w->y()));
        EXPECT_TRUE(client.contains(w->geometry()));
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
            EXPECT_LE(b->fontMetrics().height(), b->height()) << b->text().toStdString();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
            EXPECT_LE(l->fontMetrics().height(), l->height()) << l->text().toStdString();
        }
    }
    // A server's long answer wraps within the status line.
    f.SmtpStatusLabel->setText(QStringLiteral(
        "Weird server reply (500 Error: (FileNotFoundError) [Errno 2] No such file or directory: "
        "'/var/spool/mail/tmp/1798526958.M340139P15224Q1.vm')"));
    // heightForWidth gives the height the wrapped text needs at the label's present width;
    // anything above the label's own height would be cut off.
    EXPECT_LE(f.SmtpStatusLabel->heightForWidth(f.SmtpStatusLabel->width()), f.SmtpStatusLabel->height());
    // So does a refusal with the server's whole reply and a hint after it.
    f.SmtpStatusLabel->setText(QStringLiteral(
        "Ea- failed to send email with error: Failed sending data to the peer: RCPT failed: 550 (550 5.1.1 "
        "<refused.night.shift@plant.test>: Recipient address rejected: User unknown)\r\nCould try setting smtp "
        "port value to 465 or 587."));
    EXPECT_LE(f.SmtpStatusLabel->heightForWidth(f.SmtpStatusLabel->width()), f.SmtpStatusLabel->height());
    // The headings fit, stand in their strip above the editor, and do not
    // overlap.
    std::vector<QLabel*> headings = headingsOf(f);
    // Stops the test if a heading is missing, before the pairs are compared.
    ASSERT_EQ(headings.size(), 6u);
    for (std::size_t i = 0; i < headings.size(); ++i) {
        QLabel* h = headings[i];
        SCOPED_TRACE(h->text().toStdString());
        EXPECT_LE(h->fontMetrics().horizontalAdvance(h->text()), h->width());
        EXPECT_LE(h->fontMetrics().height(), h->height());
        EXPECT_TRUE(h->parentWidget()->rect().contains(h->geometry()));
        EXPECT_LE(h->mapTo(&f, QPoint(0, h->height())).y(), f.GenEdit->y());
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(h->geometry().intersects(headings[j]->geometry()));
    }
}

TEST_F(AutoFrmTest, HeadingsStandOverTheirColumnsAsTheEditorScrolls) {
    // A short work group and a long one: the address and the last run stand
    // where the first line has them.
    for (const std::string line : {"Sa 07:00 DailyLog ALL ok@plant.test 01/30/2026 07:00\r\n",
                                   "Sa 07:00 DailyLog NIGHT;DAY;WEEKEND ops@plant.test;qa@plant.test;chief@plant.test;"
                                   "night@plant.test;day@plant.test;weekend@plant.test 01/30/2026 07:00\r\n"}) {
        SCOPED_TRACE(line);
        // Ends the window of the previous turn; otherwise load would return it with the old
        // schedule.
        EndAutoFrm();
        AutoFrm& f = load("; plant schedule\r\n" + line);
        f.show();
        // The columns as the editor shows the line.
        const QTextBlock block = f.GenEdit->document()->findBlockByNumber(1);
        const QString text = block.text();
        // The group starts at column 42, so the first blank from there on ends it and the address
        // follows. For "ALL" the blank is at 45 and the address at 46; a longer group pushes it to
        // the right.
        const int address = static_cast<int>(text.indexOf(QLatin1Char(' '), 42)) + 1;
        int lastRun = static_cast<int>(text.indexOf(QLatin1Char(' '), address));
        while (text[lastRun] == QLatin1Char(' ')) ++lastRun;
        // The time starts two characters before its colon, the first one in the line: the colon at
        // 17 gives column 15.
        const std::vector<int> columns = {0, static_cast<int>(text.indexOf(QLatin1Char(':'))) - 2,
                                          static_cast<int>(text.indexOf(QLatin1String("DailyLog"))), 42, address,
                                          lastRun};
        auto check = [&] {
            const std::vector<QLabel*> headings = headingsOf(f);
            // A failed assertion leaves just this lambda, not the whole test.
            ASSERT_EQ(headings.size(), 6u);
            const int viewLeft = f.GenEdit->viewport()->mapTo(&f, QPoint(0, 0)).x();
            for (std::size_t i = 0; i < headings.size(); ++i) {
                SCOPED_TRACE(headings[i]->text().toStdString());
                QTextCursor c(block);
                c.setPosition(block.position() + columns[i]);
                // Both positions are brought into window coordinates before they are compared. The
                // label's text starts after its margin, so the margin is added on the other side;
                // one pixel is allowed for rounding.
                const int want = f.GenEdit->viewport()->mapTo(&f, f.GenEdit->cursorRect(c).topLeft()).x();
                if (want < viewLeft) continue;  // scrolled out of sight
                EXPECT_NEAR(headings[i]->mapTo(&f, QPoint(headings[i]->margin(), 0)).x(), want, 1);
            }
        };
        check();
        // A line wider than the editor: the headings follow the text sideways.
        QScrollBar* sideways = f.GenEdit->horizontalScrollBar();
        // The short line gives nothing to scroll, so its turn ends here.
        if (line.size() < 120) continue;
        // The bar must reach beyond 60, or setValue would cut the value down and the second check
        // would test a smaller shift.
        ASSERT_GT(sideways->maximum(), 60);
        sideways->setValue(60);
        check();
    }
}

// --- the program's own start-up, and the whole way to a real mail server ----------

class InUtc {
public:
    // The member has set TZ by the time the body runs; tzset then makes the C library take it
    // over.
    InUtc() : tz_("TZ", "UTC") { tzset(); }
    ~InUtc() { tzset(); }

private:
    vtest::EnvVar tz_;
};

// Fixture for starting the program by its main window with the scheduler's real tasks in place. A
// test installs the commands, writes settings and schedule to disk, and only then calls start.
class SchedulerAtStartUp : public vtest::QtTest {
protected:
    SchedulerAtStartUp() {
        // This flag is held by the class and not by a window, so it is reset before and after each
        // test to keep one run from affecting the next.
        NameForm::ResetProgramEnded();
    }
    ~SchedulerAtStartUp() override {
        EndAutoFrm();
        if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
        qtwin::Unload<TitleTarnic>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ResetSchedulerTasks();
        ResetSchedulerTime();
        EndSchedulerMail();
        ClearMenuCommands();
        SetMenuPasswordCheck(nullptr);
        SetMenuInstallListener(nullptr);
        MainWindowHooks() = NameFormHooks{};
        NameForm::ResetProgramEnded();
    }
    // Loads the defaults, applies the change, writes the file and then empties the shared state,
    // so the program under test has to get the values from disk as at a real start.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        host.answers.push_back(host::Answer::Yes);
        LoadSettings();
        change(G());
        WriteSettingsFile();
        ResetSharedState();
        host.questions.clear();
    }
    NameForm& start() {
        // One millisecond, so that the title window's timer does not hold the test up. Creating
        // the main window afterwards runs the start-up.
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        return qtwin::Instance<NameForm>();
    }

    // First among the members, so the time zone is set before the directory and the host are made.
    InUtc utc;
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
};

TEST_F(SchedulerAtStartUp, TheMainWindowStartsItMinimizedAndItRehidesItself) {
    // Must come before start, since the main window calls the hook while it is starting up.
    InstallSchedulerCommands();
    writeSettings([](SharedState& s) {
        s.StationCount = 1;
        s.ComboComport = 0;
        s.EmployeeSelectionType = 1;  // badge scanning: the entry box is shown
        s.AutoStartEmailServer = -1;
        s.AllowMinimizedStartup = -1;
        s.AllowMinimize = -1;
    });
    // Every weekday at midnight, so the line is due whenever the test happens to run.
    home.write("GENREPORTS.TXT", "MoTuWeThFrSaSu 00:00 OperationMsg ALL no\r\n");
    NameForm& main = start();
    ASSERT_TRUE(AutoFrmLoaded());
    AutoFrm& f = TheAutoFrm();
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(f.Timer1.enabled());
    EXPECT_FALSE(main.NameOrIDTextN->isHidden());
    const auto& said = host.messages;
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const auto& m) {
        return m.text == "The AutoEmail task scheduler will be restarted but hidden since the employee selection mode is set "
                         "for badge scanning.";
    }));

    // The scheduler window comes up while a line runs: afterwards it hides
    // itself behind the main window again.
    host.messages.clear();
    f.Form_Deactivate();
    // The send happens in the middle of the running line; activating the window there imitates it
    // coming to the front at that moment.
    SchedulerTasks().SendEmailMsgTo = [&](const std::string&, const std::string&) { f.Form_Activate(); };
    f.Timer1_Timer();
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, RehiddenText);
    EXPECT_EQ(host.messages.back().seconds, 1);
}

TEST_F(SchedulerAtStartUp, ADueDailyLineMailsTheRealDailyReport) {
    vtest::SmtpServer server;
    ASSERT_TRUE(server.started()) << server.error();
    InstallSchedulerCommands();
    writeSettings([&](SharedState& s) {
        s.StationCount = 1;
        s.ComboComport = 0;
        s.AutoStartEmailServer = -1;
        // Bits 1 and 2: the TXT report becomes the mail's body and the CSV file its single
        // attachment, as checked below.
        s.EmailAttachments = 3;
        s.EmailMethod = 1;
        s.UseSmtp = -1;
        s.SmtpSsl = 0;
        s.SmtpServer = "127.0.0.1";
        // The test server's port is known only once it is running.
        s.SmtpPort = static_cast<int16_t>(server.plainPort);
        s.SmtpSenderAddress = "reports@station.test";
    });
    // Yesterday's tests in the log; the daily line at 00:00 reports on them.
    const DateValue today = std::floor(NowValue());
    std::string day = FormatMdyDate(today - 1);
    // The log writes its dates with dashes, so the slashes at positions 2 and 5 are replaced:
    // 03/09/2026 becomes 03-09-2026.
    day[2] = day[5] = '-';
    home.write("LOG.TXT", "Varrow, Tobin       , ABC-123            , " + day +
                              ", 08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00\r\n"
                              "Ostrand, Mira       , DEF-77             , " + day +
                              ", 08:05:10, Whi, L--, R--, 123.40,     -,     - \r\n");
    home.write("GENREPORTS.TXT", "MoTuWeThFrSaSu 00:00 DailyLog ALL qa@plant.test\r\n");
    start();
    ASSERT_TRUE(AutoFrmLoaded());
    // The report, the connection and the delivery all run from the window's own timer while this
    // waits, hence the generous limit.
    ASSERT_TRUE(vtest::WaitUntil([&] { return !server.messages().empty(); }, 15000));
    const vtest::ReceivedMail m = server.messages()[0];
    EXPECT_EQ(m.rcptTos, std::vector<std::string>{"qa@plant.test"});
    EXPECT_EQ(m.header("Subject"), G().DailyCsvPath + " for " + ShortDateToday() + " is attached");
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].first, "DAILY.CSV");
    std::string txt;
    // The settings may spell the name in another letter case than the file on disk, so the path is
    // resolved without regard to case.
    ASSERT_TRUE(ReadFileBytes(ResolveNoCase(G().DailyTxtPath), txt));
    EXPECT_EQ(m.body, txt);
    EXPECT_NE(txt.find("Varrow"), std::string::npos) << txt;
    EXPECT_NE(txt.find("Ostrand"), std::string::npos) << txt;
    // The last run is written to the schedule after the mail has gone, so the server can have the
    // message before the file shows today's date; this needs a wait of its own.
    ASSERT_TRUE(vtest::WaitUntil([&] { return home.read("GENREPORTS.TXT").find(FormatMdyDate(today)) != std::string::npos; })) << home.read("GENREPORTS.TXT");
}

}  // namespace
}  // namespace velmora
