// The scheduler's tick: the due rules, the tasks and their mail, and whole
// simulated runs of the scheduler window on a fake clock, mailing through a
// real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/employee.h"
#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/menu_commands.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "maintenance/merge_forms.h"
#include "mainwindow/errmsgfrm.h"
#include "platform/qt/window.h"
#include "reports/daily_log.h"
#include "scheduler/autofrm.h"
#include "scheduler/mail_transports.h"
#include "scheduler/report_mail.h"
#include "scheduler/scheduler_run.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A DateValue holds the day in its whole part and the time of day in its fraction, so a date and a
// time simply add up. Noon is half a day, and five minutes are 5.0 / 1440.
DateValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDate(y, mo, d) + MakeTime(h, mi, s); }
// Moments are compared as text because sums of day fractions can differ in their last bits. The
// text goes down to the second, and the seconds are left out when they are zero: 07:31:00 gives
// "07:31" and 07:00:01 gives "07:00:01".
std::string Text(DateValue v) { return FormatMdyDate(v) + " " + LastRunTimeText(v - std::floor(v)); }

// Parses one schedule line through the real file reader, so the tests below work on the same
// fields a schedule on disk would give. The line comes back by value, which lets the temporary
// directory go at the end of the call.
ScheduleLine Line(const std::string& text) {
    vtest::TempDir dir;
    std::ofstream(dir.path() / "G.TXT", std::ios::binary) << text << "\r\n";
    ScheduleTable t;
    // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value. After a failed read the test goes on with whatever Lines[0] holds, and the
    // text in the message tells which line it was.
    EXPECT_TRUE(ReadScheduleFile(dir.path() / "G.TXT", t, "G.TXT").ok()) << text;
    return t.Lines[0];
}

// The process runs in UTC, so the host's clock and the program's local
// dates agree; the station's zone is the scheduler clock's own.
class InUtc {
public:
    // The member sets TZ before the constructor's body runs, so this tzset already reads UTC.
    // Changing the variable alone is not enough for C library calls that rely on the zone data
    // loaded earlier.
    InUtc() : tz_("TZ", "UTC") { tzset(); }
    ~InUtc() { tzset(); }

private:
    vtest::EnvVar tz_;
};

// Checks that a line is due when three things hold: the tick is later than the line's moment in
// station time, the day codes match the date of that station moment, and the last run lies on an
// earlier date than it.
TEST(SchedulerDue, DayTimeZoneAndLastRunRules) {
    // "gmt" is the station's offset in hours and "now" its local time. "scheduled" is the line's
    // moment on the clock of the line's own zone, "local" the same moment on the station's clock.
    // The two are equal for a line without a zone.
    struct Case {
        std::string line;
        double gmt;
        DateValue now;
        bool due;
        DateValue scheduled, local;
    };
    // 31 January 2026 is a Saturday. The scheduled date is today's date in the line's zone: 06:00
    // at GMT-5 is 16:00 at GMT+5, still the 31st, so 07:30 there is 21:30 on Friday the 30th here.
    // That moment has passed, but a "Sa" line is not due on a Friday.
    const std::vector<Case> cases = {
        // Due at the first tick after its moment, not at the moment itself.
        {"MoTuWeThFrSaSu 00:00 da", 0, At(2026, 1, 31, 0, 0, 0), false, At(2026, 1, 31), At(2026, 1, 31)},
        {"MoTuWeThFrSaSu 00:00 da", 0, At(2026, 1, 31, 0, 0, 1), true, At(2026, 1, 31), At(2026, 1, 31)},
        {"Sa 07:30 ex", -5, At(2026, 1, 31, 7, 29, 59), false, At(2026, 1, 31, 7, 30), At(2026, 1, 31, 7, 30)},
        {"Sa 07:30 ex", -5, At(2026, 1, 31, 7, 31), true, At(2026, 1, 31, 7, 30), At(2026, 1, 31, 7, 30)},
        {"Su 07:30 ex", -5, At(2026, 1, 31, 7, 31), false, At(2026, 1, 31, 7, 30), At(2026, 1, 31, 7, 30)},
        // First and last day of the month, leap years included.
        {"Fi 06:00 mo", 0, At(2026, 2, 1, 6, 1), true, At(2026, 2, 1, 6), At(2026, 2, 1, 6)},
        {"Fi 06:00 mo", 0, At(2026, 2, 2, 6, 1), false, At(2026, 2, 2, 6), At(2026, 2, 2, 6)},
        {"La 23:00 va", 0, At(2026, 1, 31, 23, 1), true, At(2026, 1, 31, 23), At(2026, 1, 31, 23)},
        {"La 23:00 va", 0, At(2026, 2, 28, 23, 1), true, At(2026, 2, 28, 23), At(2026, 2, 28, 23)},
        {"La 23:00 va", 0, At(2028, 2, 28, 23, 1), false, At(2028, 2, 28, 23), At(2028, 2, 28, 23)},
        {"La 23:00 va", 0, At(2028, 2, 29, 23, 1), true, At(2028, 2, 29, 23), At(2028, 2, 29, 23)},
        // A line of another zone: 07:30 at GMT+5 is 21:30 of the day before at
        // GMT-5, and the day that counts is that local one (Saturday).
        {"Sa 7:30G+05 ce", -5, At(2026, 1, 31, 21, 29), false, At(2026, 2, 1, 7, 30), At(2026, 1, 31, 21, 30)},
        {"Sa 7:30G+05 ce", -5, At(2026, 1, 31, 21, 31), true, At(2026, 2, 1, 7, 30), At(2026, 1, 31, 21, 30)},
        {"Su 7:30G+05 ce", -5, At(2026, 1, 31, 21, 31), false, At(2026, 2, 1, 7, 30), At(2026, 1, 31, 21, 30)},
        {"Sa 7:30G+05 ce", -5, At(2026, 1, 31, 6, 0), false, At(2026, 1, 31, 7, 30), At(2026, 1, 30, 21, 30)},
        // A station half an hour off GMT: a line without a zone runs at local
        // time, one with a zone at its own zone's time.
        {"Sa 07:30 ex", 5.5, At(2026, 1, 31, 7, 31), true, At(2026, 1, 31, 7, 30), At(2026, 1, 31, 7, 30)},
        {"Sa 7:30G+05 ex", 5.5, At(2026, 1, 31, 7, 59), false, At(2026, 1, 31, 7, 30), At(2026, 1, 31, 8, 0)},
        {"Sa 7:30G+05 ex", 5.5, At(2026, 1, 31, 8, 1), true, At(2026, 1, 31, 7, 30), At(2026, 1, 31, 8, 0)},
        // Minutes past 59 count as minutes.
        {"Sa 7:75 ex", 0, At(2026, 1, 31, 8, 14), false, At(2026, 1, 31, 8, 15), At(2026, 1, 31, 8, 15)},
        // Already run on that local date: not again; run the day before: due.
        {"Sa 07:30 ex ALL no 01/31/2026 07:31", 0, At(2026, 1, 31, 9, 0), false, At(2026, 1, 31, 7, 30),
         At(2026, 1, 31, 7, 30)},
        {"Sa 07:30 ex ALL no 01/30/2026 23:59", 0, At(2026, 1, 31, 9, 0), true, At(2026, 1, 31, 7, 30),
         At(2026, 1, 31, 7, 30)},
        {"Sa 07:30 ex ALL no 02/01/2026 06:00", 0, At(2026, 1, 31, 9, 0), false, At(2026, 1, 31, 7, 30),
         At(2026, 1, 31, 7, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " at " + Text(c.now) + " gmt " + std::to_string(c.gmt));
        ScheduleMoments m;
        // The moments are checked for lines that are not due as well, so LineIsDue has to fill
        // them in before it answers false.
        EXPECT_EQ(LineIsDue(Line(c.line), c.now, c.gmt, &m), c.due);
        EXPECT_EQ(Text(m.Scheduled), Text(c.scheduled));
        EXPECT_EQ(Text(m.Local), Text(c.local));
    }
}

// The report period ends at the line's moment in its own zone and starts the line's period
// earlier. No period means 12 hours, and the sign does not matter: "ex-1.5" at 10:00 starts at
// 08:30. Day and month follow the end of the period, and the group ALL, in either case, becomes an
// empty filter.
TEST(SchedulerDue, ReportParameters) {
    vtest::TempProgramDir home;
    SharedState& g = G();
    struct Case {
        std::string line;
        double gmt;
        DateValue now;
        DateValue start, stop;
        int month;
        std::string groups;
    };
    // In the first case the tick is on 1 February, but the end moves back a day to 31 January
    // 00:00. The month is therefore 1 and the start 30 January 12:00. In the third case the
    // station still has 31 January while the line's zone has 1 February, so the month is 2.
    const std::vector<Case> cases = {
        // A line at 00:00 reports on yesterday, the 12 hours before it.
        {"MoTuWeThFrSaSu 00:00 da ALL", 0, At(2026, 2, 1, 0, 0, 1), At(2026, 1, 30, 12), At(2026, 1, 31), 1, ""},
        {"MoTuWeThFrSaSu 07:30 Exception24 A;B no", 0, At(2026, 2, 1, 7, 31), At(2026, 1, 31, 7, 30),
         At(2026, 2, 1, 7, 30), 2, "A;B"},
        {"Sa 7:30G+05 ce all no", -5, At(2026, 1, 31, 21, 31), At(2026, 1, 31, 19, 30), At(2026, 2, 1, 7, 30), 2, ""},
        {"Sa 10:00 ex-1.5 x no", 0, At(2026, 1, 31, 10, 1), At(2026, 1, 31, 8, 30), At(2026, 1, 31, 10), 1, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // An employee left selected by an earlier report. Without these two values the checks for
        // -1 and an empty name could pass although nothing was reset, and a scheduled report could
        // be narrowed to one person unnoticed.
        g.ReportEmployeeIndex = 4;
        g.ReportEmployeeName = "Doe, Jane";
        const ScheduleLine l = Line(c.line);
        ScheduleMoments m;
        // Fatal on failure, because the call also fills the moments that the next line works from.
        ASSERT_TRUE(LineIsDue(l, c.now, c.gmt, &m));
        SetReportParametersForLine(l, m, c.now);
        EXPECT_EQ(Text(g.ReportStartDate), Text(c.start));
        EXPECT_EQ(Text(g.ReportStopDate), Text(c.stop));
        EXPECT_EQ(g.ReportDay, std::floor(c.stop));
        EXPECT_EQ(g.ReportMonth, c.month);
        EXPECT_EQ(g.ReportWorkGroups, c.groups);
        EXPECT_EQ(g.ReportEmployeeIndex, -1);
        EXPECT_EQ(g.ReportEmployeeName, "");
    }
}

// --- tasks and their mail -------------------------------------------------------

class SchedulerTaskTest : public vtest::QtTest {
protected:
    // Replaces the scheduler's tasks and both mail calls with recorders that append to one list.
    // The tests can then compare what ran, with which arguments, and in which order the task and
    // its mail came.
    SchedulerTaskTest() {
        // The answer has to be queued before LoadSettings, which asks its question in a fresh
        // program directory. The list of questions is emptied afterwards so that a test counts
        // only its own.
        host.answers.push_back(host::Answer::Yes);  // save a new VELMORA.INI
        LoadSettings();
        host.questions.clear();
        SchedulerTaskHooks& t = SchedulerTasks();
        // Makes a recorder for one task name. Only the pointer is kept, which is enough here
        // because the names passed in are string literals and live as long as the program.
        auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        t.BuildExceptionReport = record("Exception");
        t.BuildCertificationReport = record("Certification");
        t.BuildDailyLogReport = record("DailyLog");
        t.BuildMonthlyReport = record("Monthly");
        t.BuildVacationReport = record("Vacation");
        t.BuildTwiceTestedExceptionReport = record("TwiceTested");
        t.BuildTrainingReport = record("Training");
        t.BuildOccupancyReport = record("Occupancy");
        t.RunLogSort = record("RunLogSort");
        t.ShowNamesMerge = record("NamesForm");
        t.SendNamesToStations = record("SendNamesToStations");
        t.RotateNameBakBackups = record("RotateNameBakBackups");
        t.ScrubNamesWithRemoteDb = record("ScrubNamesWithRemoteDb");
        t.ImportLogFromRemoteDb = record("ImportLogFromRemoteDb");
        t.ImportNamesFromRemoteDb = record("ImportNamesFromRemoteDb");
        t.RunMTask = [this](int n) { calls.push_back("M" + std::to_string(n)); };
        t.SendEmailTo = [this](const std::string& a, const std::string& f, const std::string& c) {
            calls.push_back("report to " + a + ": " + f + " | " + c);
        };
        t.SendEmailMsgTo = [this](const std::string& a, const std::string& m) {
            calls.push_back("message to " + a + ": " + m);
        };
    }
    // The hooks are global and capture this fixture, so they must be put back before it goes away.
    // Otherwise a task run by a later test would write into a destroyed list.
    ~SchedulerTaskTest() override {
        ResetSchedulerTasks();
        EndSchedulerMail();
    }

    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    std::vector<std::string> calls;
};

// Each case gives the two-letter keyword and the full list of calls expected from it. Comparing
// whole lists also catches a mail sent before its task, a second mail, or a report sent where only
// a message belongs.
TEST_F(SchedulerTaskTest, EveryTaskRunsItsOperationThenMailsItsResult) {
    const SharedState& g = G();
    auto report = [](const std::string& txt, const std::string& csv) { return "report to a@plant.test: " + txt + " | " + csv; };
    auto message = [](const std::string& m) { return "message to a@plant.test: " + m; };
    struct Case {
        std::string task;
        std::vector<std::string> calls;
    };
    // The table is built at run time because the report paths come from the settings, which the
    // fixture's constructor has loaded by now.
    const std::vector<Case> cases = {
        {"ex", {"Exception", report(g.ExceptTxtPath, g.ExceptCsvPath)}},
        {"ce", {"Certification", report(g.CertifTxtPath, g.CertifCsvPath)}},
        {"da", {"DailyLog", report(g.DailyTxtPath, g.DailyCsvPath)}},
        {"mo", {"Monthly", report(g.ReportTxtPath, g.ReportCsvPath)}},
        {"va", {"Vacation", report(g.VacationTxtPath, g.VacationCsvPath)}},
        {"lo", {"RunLogSort", message("LogSort was run")}},
        {"ge", {"NamesForm", message("GetNames was run")}},
        {"se", {"SendNamesToStations", message("SendNames was run")}},
        {"m1", {"M1", message("M1Task was run")}},
        {"m2", {"M2", message("M2Task was run")}},
        {"m3", {"M3", message("M3Task was run")}},
        {"m4", {"M4", message("M4Task was run")}},
        {"m5", {"M5", message("M5Task was run")}},
        {"2e", {"TwiceTested", report(g.ExceptTxtPath, g.ExceptCsvPath)}},
        {"tr", {"Training", report(g.TrainingTxtPath, g.TrainingCsvPath)}},
        {"up", {"ScrubNamesWithRemoteDb", report(g.RemovedEmployeesTxtPath, g.RemovedEmployeesCsvPath)}},
        {"ba",
         {"RotateNameBakBackups",
          message("Names file was backed up through 7 rotations.  Backup file name is NamesBakRot1.txt")}},
        {"do",
         {"ImportLogFromRemoteDb", message("DownLoadLog was run to overwrite the log.txt file with the measurements "
                                           "contained in the Remote Measurements Data base")}},
        {"nd",
         {"ImportNamesFromRemoteDb", message("NDownLoadNames was run to overwrite the names.txt file with the names "
                                             "contained in the Remote Names Data base")}},
        {"oc", {"Occupancy", report(g.OccupancyTxtPath, g.OccupancyCsvPath)}},
        // No operations messages yet; then the file itself, without a CSV file.
        {"op", {message("There are no Operations messages at this time")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        calls.clear();
        // Set anew for each task, so the check below sees who changes it. Only "ex" puts it to 0;
        // "2e" mails the same two files and still leaves 0.25 alone.
        G().ExceptionWindowStart = 0.25;
        EXPECT_TRUE(RunScheduledTask(Line("Mo 7:30 " + c.task + " ALL a@plant.test")));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(G().ExceptionWindowStart, c.task == "ex" ? 0.0 : 0.25);
    }
    // Once the operations file has content, "op" mails the file itself as a report. The second
    // path is empty because there is no CSV file to go with it.
    std::ofstream(ResolveNoCase(g.OperationFilePath), std::ios::binary) << "\r\n01/31/2026 07:00:00, hello";
    calls.clear();
    EXPECT_TRUE(RunScheduledTask(Line("Mo 7:30 op ALL a@plant.test")));
    EXPECT_EQ(calls, std::vector<std::string>{report(ResolveNoCase(g.OperationFilePath).string(), "")});

    // A line without a task runs nothing.
    calls.clear();
    // Days and a time without a task read as a valid line with no task code. The false result is
    // what lets the tick tell such a line from one that ran.
    EXPECT_FALSE(RunScheduledTask(Line("Mo 7:30")));
    EXPECT_TRUE(calls.empty());
}

// The address list is checked as a whole: one bad address keeps the mail from the good ones beside
// it too. A refusal shows one message and raises the stop flag, while the report itself has still
// been built.
TEST_F(SchedulerTaskTest, BadAddressesNeverReachTheMail) {
    struct Case {
        std::string addresses;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"ok@plant.test;qa@plant.test", true},
        {"ok@plant.test; qa@plant.test", true},  // blanks around ";" belong to the separator
        {"no ", true},                           // never sent by the mail, so never refused
        {"ok@plant.test;bad<x>@plant.test", false},
        {"bad>@plant.test", false},
        {std::string("nul\0x@plant.test", 16), false},
        {"cr\rx@plant.test", false},
        {"lf\nBcc: x@plant.test", false},
        {"tab\tx@plant.test", false},
        {"two words@plant.test", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses);
        calls.clear();
        host.questions.clear();
        // A refused case leaves the flag raised, so it is lowered here. Otherwise the next good
        // address would seem to have been refused.
        SchedulerMail().SchedulerStopFlag = false;
        ScheduleLine l = Line("Mo 7:30 da ALL x@plant.test");
        // Put into the line after parsing, because the reader takes CR and LF as line ends and
        // splits words at blanks. Several of these values could not get through a schedule file in
        // one piece.
        l.AddressList = c.addresses;
        RunScheduledTask(l);
        // Two calls are the report and its mail, one call is the report alone.
        EXPECT_EQ(calls.size(), c.sent ? 2u : 1u);
        EXPECT_EQ(SchedulerMail().SchedulerStopFlag, !c.sent);
        if (!c.sent) {
            ASSERT_EQ(host.questions.size(), 1u);
            EXPECT_EQ(host.questions[0].text.rfind(" Error sending email to ", 0), 0u);
            // The message names the address it refuses, so the control characters must be gone
            // from it before it is shown. The length 4 keeps the NUL in the set of characters
            // looked for.
            EXPECT_EQ(host.questions[0].text.find_first_of(std::string("\r\n\t\0", 4)), std::string::npos);
        }
    }
}

TEST_F(SchedulerTaskTest, TaskBatchFilesGoThroughTheBatchFileRule) {
    // Brings back the real tasks in place of the recorders, since this test is about starting a
    // batch file. Only the message mail stays replaced.
    ResetSchedulerTasks();
    SchedulerTasks().SendEmailMsgTo = [](const std::string&, const std::string&) {};
    const fs::path marker = home.file("ran.txt");
    const fs::path script = home.file("m2task.bat");  // found whatever its case
    // The script reports how it was started: its own path, the number of arguments and the working
    // directory. The check below wants the full path, no arguments and the program directory.
    std::ofstream(script) << "echo \"$0|$#|$(pwd)\" > ran.txt\n";
    fs::permissions(script, fs::perms(0755));
    fs::permissions(home.path(), fs::perms(0755));

    RunScheduledTask(Line("Mo 7:30 M2Task"));
    // The task does not wait for the script to end, so the test has to. The shell creates ran.txt
    // before echo writes to it, which is why the size is checked along with the existence.
    ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 10000));
    std::ifstream in(marker);
    std::string ran;
    std::getline(in, ran);
    EXPECT_EQ(ran, script.string() + "|0|" + home.path().string());
    EXPECT_TRUE(host.messages.empty());
    // Removed so that the last check of this test can show that neither the refused starts nor the
    // missing file ran anything.
    fs::remove(marker);

    // Writable by group or others, the file or its directory: refused with a
    // message, nothing started.
    for (int round = 0; round < 2; ++round) {
        host.messages.clear();
        if (round == 0) fs::permissions(script, fs::perms(0775));
        if (round == 1) {
            // The script gets its good mode back, so that in the second round the directory alone
            // is the reason for the refusal.
            fs::permissions(script, fs::perms(0755));
            fs::permissions(home.path(), fs::perms(0777));
        }
        RunM2Task();
        ASSERT_EQ(host.messages.size(), 1u) << round;
        EXPECT_EQ(host.messages[0].text,
                  "The file " + script.string() + " can be changed by other users of this computer, so it is not started.");
    }
    fs::permissions(home.path(), fs::perms(0700));
    // A missing file does nothing.
    host.messages.clear();
    RunM5Task();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(fs::exists(marker));
}

// The recorder notes whether the window was loaded at the moment of the mail. "shown, " in the
// text therefore proves two things: the window came first, and the task went on without waiting
// for it to be closed.
TEST_F(SchedulerTaskTest, GetNamesShowsTheNamesMergeWindowWithoutWaiting) {
    ResetSchedulerTasks();
    SchedulerTasks().SendEmailMsgTo = [this](const std::string& a, const std::string& m) {
        calls.push_back(std::string(qtwin::IsLoaded<NamesForm>() ? "shown, " : "") + a + ": " + m);
    };
    EXPECT_TRUE(RunScheduledTask(Line("Mo 7:30 GetNames ALL a@plant.test")));
    ASSERT_TRUE(qtwin::IsLoaded<NamesForm>());
    EXPECT_TRUE(qtwin::Instance<NamesForm>().isVisible());
    EXPECT_FALSE(qtwin::Instance<NamesForm>().isModal());
    qtwin::Unload<NamesForm>();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"shown, a@plant.test: GetNames was run"});
}

// --- simulated runs of the scheduler window -------------------------------------

class SchedulerRunTest : public vtest::QtTest {
protected:
    // The setup is here and not in a constructor because a fatal assertion needs a function
    // returning void. The mail settings point at the test server, and the report builders are
    // replaced after LoadSettings so that they take the paths it has set.
    void SetUp() override {
        ASSERT_TRUE(server.started()) << server.error();
        host.onDoEvents = [](int) { QCoreApplication::processEvents(); };
        host.answers.push_back(host::Answer::Yes);  // save a new VELMORA.INI
        LoadSettings();
        host.questions.clear();
        SharedState& g = G();
        g.UseSmtp = -1;
        g.EmailMethod = 1;
        g.SmtpSsl = 0;
        g.SmtpServer = "127.0.0.1";
        // The cast keeps the low 16 bits, so a port above 32767 is stored as a negative number:
        // 50000 becomes -15536. The value is right again only when it is read back as unsigned.
        g.SmtpPort = static_cast<int16_t>(server.plainPort);
        g.SmtpSenderAddress = "reports@station.test";
        g.SmtpLoginRequired = 0;
        g.EmailAttachments = 3;
        // Both hooks read the fixture's members at each call, so a test moves the scheduler's time
        // just by changing them.
        SchedulerTime().Now = [this] { return now; };
        SchedulerTime().GmtDiff = [this] { return gmt; };
        SchedulerTaskHooks& t = SchedulerTasks();
        t.BuildDailyLogReport = builder("DailyLog", g.DailyTxtPath, g.DailyCsvPath);
        t.BuildExceptionReport = builder("Exception", g.ExceptTxtPath, g.ExceptCsvPath);
        t.BuildMonthlyReport = builder("Monthly", g.ReportTxtPath, g.ReportCsvPath);
        t.BuildVacationReport = builder("Vacation", g.VacationTxtPath, g.VacationCsvPath);
        t.BuildCertificationReport = builder("Certification", g.CertifTxtPath, g.CertifCsvPath);
        t.RunLogSort = [this] { runs.push_back("LogSort at " + Text(now)); };
    }
    // The window goes first, and the event loop then runs while the server, the host and the hooks
    // still exist. Three passes give work that is queued during one pass a chance to run in the
    // next. Only then are the hooks that capture this fixture taken away.
    void TearDown() override {
        EndAutoFrm();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ResetSchedulerTasks();
        ResetSchedulerTime();
        EndSchedulerMail();
        SetMenuPasswordCheck(nullptr);
    }

    // A report builder that notes when it ran and for which period, and
    // writes that into its report files.
    std::function<void()> builder(const std::string& name, const std::string& txt, const std::string& csv) {
        // The names and paths are copied into the function, while the report parameters are read
        // when it runs. The period goes into the run list and into both files, so a mail can be
        // matched with the run that made it.
        return [this, name, txt, csv] {
            const SharedState& g = G();
            const std::string period = Text(g.ReportStartDate) + " - " + Text(g.ReportStopDate);
            runs.push_back(name + " at " + Text(now) + " for " + period + " day " + FormatMdyDate(g.ReportDay) +
                           " month " + std::to_string(g.ReportMonth) + " groups '" + g.ReportWorkGroups + "'");
            std::ofstream(txt, std::ios::binary) << name << " " << period << "\r\n";
            std::ofstream(csv, std::ios::binary) << name << ",\"" << period << "\"\r\n";
        };
    }
    // Two clocks have to move together: the scheduler's own and the host's. Setting "now" alone
    // would leave the code that asks the host at the old time.
    void setNow(DateValue v) {
        now = v;
        host.clock = FromLocalDateValue(v);
    }
    std::string schedule() const { return home.read("GENREPORTS.TXT"); }

    // Declared first, so it is built before the other members and destroyed after them. The
    // server, the host and the program directory thus live wholly within the UTC setting.
    InUtc utc;
    vtest::SmtpServer server;
    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    DateValue now = At(2026, 1, 30, 23, 55);
    double gmt = -5;
    std::vector<std::string> runs;
};

TEST_F(SchedulerRunTest, ThreeDaysAcrossMidnightsTheMonthsEndAndAnotherZone) {
    // The last run of 30 January 23:50 keeps the first tick quiet. Without it the 00:00, 07:30 and
    // 12:00 lines of the 30th would all be due at 23:55, as their moments have passed and that day
    // is among their codes.
    home.write("GENREPORTS.TXT",
               "; plant schedule\r\n"
               "MoTuWeThFrSaSu 00:00 DailyLog ALL day@plant.test 01/30/2026 23:50\r\n"
               "MoTuWeThFrSaSu 07:30 Exception24 A;B ex@plant.test 01/30/2026 23:50\r\n"
               "Fi 06:00 Monthly ALL month@plant.test 01/30/2026 23:50\r\n"
               "La 23:00 Vacation ALL vac@plant.test 01/30/2026 23:50\r\n"
               "Sa 7:30G+05 Certificate ALL far@plant.test 01/30/2026 23:50\r\n"
               "MoTuWeThFrSaSu 12:00 LogSort ALL no 01/30/2026 23:50\r\n");
    setNow(At(2026, 1, 30, 23, 55));
    AutoFrm& f = TheAutoFrm();
    f.StartBut_Click();
    ASSERT_FALSE(AutoFrm::SchedulerStopFlag());
    // Every five minutes from 23:55 the day before to 23:55 of the third day.
    for (int step = 0; step <= 3 * 288; ++step) {
        // Some ticks fall exactly on a line's moment, and a line is due only after it. The 00:00
        // line therefore runs at 00:05 and the 07:30 line at 07:35. Step 864 is 4320 minutes after
        // the start, which is exactly three days.
        const DateValue t = At(2026, 1, 30, 23, 55) + step * 5.0 / 1440;
        setNow(t);
        // The timer's handler is called directly, so three simulated days take no real waiting.
        f.Timer1_Timer();
        ASSERT_FALSE(AutoFrm::SchedulerStopFlag()) << Text(t);
    }
    const std::vector<std::string> expected = {
        "DailyLog at 01/31/2026 00:05 for 01/29/2026 12:00 - 01/30/2026 00:00 day 01/30/2026 month 1 groups ''",
        "Exception at 01/31/2026 07:35 for 01/30/2026 07:30 - 01/31/2026 07:30 day 01/31/2026 month 1 groups 'A;B'",
        "LogSort at 01/31/2026 12:05",
        "Certification at 01/31/2026 21:35 for 01/31/2026 19:30 - 02/01/2026 07:30 day 02/01/2026 month 2 groups ''",
        "Vacation at 01/31/2026 23:05 for 01/31/2026 11:00 - 01/31/2026 23:00 day 01/31/2026 month 1 groups ''",
        "DailyLog at 02/01/2026 00:05 for 01/30/2026 12:00 - 01/31/2026 00:00 day 01/31/2026 month 1 groups ''",
        "Monthly at 02/01/2026 06:05 for 01/31/2026 18:00 - 02/01/2026 06:00 day 02/01/2026 month 2 groups ''",
        "Exception at 02/01/2026 07:35 for 01/31/2026 07:30 - 02/01/2026 07:30 day 02/01/2026 month 2 groups 'A;B'",
        "LogSort at 02/01/2026 12:05",
        "DailyLog at 02/02/2026 00:05 for 01/31/2026 12:00 - 02/01/2026 00:00 day 02/01/2026 month 2 groups ''",
        "Exception at 02/02/2026 07:35 for 02/01/2026 07:30 - 02/02/2026 07:30 day 02/02/2026 month 2 groups 'A;B'",
        "LogSort at 02/02/2026 12:05",
    };
    EXPECT_EQ(runs, expected);

    // Every report reached the server in the same order, as the attachment
    // setting 3 has it: the report as text, its CSV file attached.
    struct Mail {
        std::string to, file, date, report;
    };
    // Nine mails for twelve runs: the three LogSort runs have "no" as their address and send
    // nothing.
    const std::vector<Mail> mails = {
        {"day@plant.test", "DAILY", "1/31/2026", "DailyLog 01/29/2026 12:00 - 01/30/2026 00:00"},
        {"ex@plant.test", "EXCEPT", "1/31/2026", "Exception 01/30/2026 07:30 - 01/31/2026 07:30"},
        {"far@plant.test", "CERTIF", "1/31/2026", "Certification 01/31/2026 19:30 - 02/01/2026 07:30"},
        {"vac@plant.test", "VACATION", "1/31/2026", "Vacation 01/31/2026 11:00 - 01/31/2026 23:00"},
        {"day@plant.test", "DAILY", "2/1/2026", "DailyLog 01/30/2026 12:00 - 01/31/2026 00:00"},
        {"month@plant.test", "REPORT", "2/1/2026", "Monthly 01/31/2026 18:00 - 02/01/2026 06:00"},
        {"ex@plant.test", "EXCEPT", "2/1/2026", "Exception 01/31/2026 07:30 - 02/01/2026 07:30"},
        {"day@plant.test", "DAILY", "2/2/2026", "DailyLog 01/31/2026 12:00 - 02/01/2026 00:00"},
        {"ex@plant.test", "EXCEPT", "2/2/2026", "Exception 02/01/2026 07:30 - 02/02/2026 07:30"},
    };
    ASSERT_TRUE(server.waitForMessages(mails.size()));
    const auto received = server.messages();
    // The wait above ends once enough mails are there. This check then makes sure there are not
    // more, and guards the indexing below.
    ASSERT_EQ(received.size(), mails.size());
    for (std::size_t i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(i);
        const vtest::ReceivedMail& m = received[i];
        const std::string csv = G().ReportCsvDirectory + mails[i].file + ".CSV";
        EXPECT_EQ(m.rcptTos, std::vector<std::string>{mails[i].to});
        // The date in the subject is the station's day of the run and not the report's day. The
        // first DailyLog covers 30 January but is announced for the 31st, and the Certification
        // report of 1 February likewise for 31 January.
        EXPECT_EQ(m.header("Subject"), csv + " for " + mails[i].date + " is attached");
        EXPECT_EQ(m.body, mails[i].report + "\r\n");
        ASSERT_EQ(m.attachments.size(), 1u);
        EXPECT_EQ(m.attachments[0].first, mails[i].file + ".CSV");
    }

    // The schedule carries every last run.
    EXPECT_EQ(schedule(),
              "; plant schedule\r\n"
              "MoTuWeThFrSaSu 00:00     DailyLog         ALL day@plant.test 02/02/2026 00:05\r\n"
              "MoTuWeThFrSaSu 07:30     Exception24      A;B ex@plant.test 02/02/2026 07:35\r\n"
              "Fi             06:00     Monthly          ALL month@plant.test 02/01/2026 06:05\r\n"
              "La             23:00     Vacation         ALL vac@plant.test 01/31/2026 23:05\r\n"
              "Sa             07:30G+05 Certificate      ALL far@plant.test 01/31/2026 21:35\r\n"
              "MoTuWeThFrSaSu 12:00     LogSort          ALL no        02/02/2026 12:05\r\n");
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(f.DateLabel->text().toStdString(), "2/2/2026");
    EXPECT_EQ(f.AfTimeLabel->text().toStdString(), "23:55:00");
    EXPECT_EQ(f.ZoneLabel->text().toStdString(), "Gmt-5");
}

TEST_F(SchedulerRunTest, AScheduledDailyReportInUtf16CarriesNamesInEveryScript) {
    SharedState& g = G();
    g.UnicodeOutputFiles = -1;
    g.EmailAttachments = 7;  // the report as text and both files attached
    g.LogExitTime = 0;
    g.RemoteDbLogUsage = 4;
    // The real report builder instead of the fixture's, because the test follows the names from
    // the log through the report files into the mail.
    SchedulerTasks().BuildDailyLogReport = [] { BuildDailyLogReport(); };
    EnsureEmployeeCapacity();
    const std::pair<const char*, const char*> names[] = {{"Nowak", "Łukasz"}, {"王", "小明"}};
    for (int32_t i = 0; i < 2; ++i) {
        EmployeeRecord r;
        r.LastName = names[i].first;
        r.FirstName = names[i].second;
        r.FullName = r.LastName + ", " + r.FirstName;
        r.EmployeeId = "PL-" + std::to_string(i);
        g.Employees.SetRecord(i, r);
    }
    g.EmployeeCount = 2;
    g.WristStatus = "Wok";
    g.LeftFootStatus = "Lok";
    g.RightFootStatus = "Rok";
    for (int32_t i = 0; i < 2; ++i) {
        // The records have to be dated 30 January, since the 00:00 line that runs on the 31st
        // reports on the day before. The index set next decides which of the two employees a
        // record belongs to.
        setNow(At(2026, 1, 30, 9, i));
        g.CurrentEmployeeIndex = i;
        WriteTestRecord("A01");
    }
    home.write("GENREPORTS.TXT", "MoTuWeThFrSaSu 00:00 DailyLog ALL day@plant.test 01/30/2026 23:50\r\n");
    setNow(At(2026, 1, 30, 23, 55));
    AutoFrm& f = TheAutoFrm();
    f.StartBut_Click();
    setNow(At(2026, 1, 31, 0, 5));
    f.Timer1_Timer();
    ASSERT_TRUE(server.waitForMessages(1));
    const vtest::ReceivedMail m = server.messages()[0];
    for (const char* name : {"Nowak, Łukasz", "王, 小明"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(m.body.find(name), std::string::npos) << m.body;
        ASSERT_EQ(m.attachments.size(), 2u);
        for (const auto& [file, bytes] : m.attachments) {
            SCOPED_TRACE(file);
            // The byte order mark and the decoded name are checked separately: a file could carry
            // the mark and still have lost letters on its way through a narrower character set.
            EXPECT_TRUE(HasUtf16LeBom(bytes));
            EXPECT_NE(DecodeTextKeepingLineEnds(bytes).find(name), std::string::npos);
        }
    }
    EXPECT_NE(m.raw.find("text/plain; charset=utf-16; name=\"DAILY.TXT\""), std::string::npos);
    // The text after << is evaluated only when the check fails, which means there is a question to
    // show. Indexing the list is therefore no problem when it is empty.
    EXPECT_TRUE(host.questions.empty()) << host.questions[0].text;
}

TEST_F(SchedulerRunTest, AFailedSendStopsTheLaterLinesAndALineWithoutATaskStops) {
    std::vector<std::string> sent;
    SchedulerTasks().SendEmailTo = [&](const std::string& a, const std::string&, const std::string&) {
        sent.push_back(a);
        // Stands in for a failed send: the mail code tells the tick about a failure only through
        // this flag, and the tick has to look at it before it takes the next line.
        if (a == "fail@plant.test") AutoFrm::SchedulerStopFlag() = true;
    };
    home.write("GENREPORTS.TXT",
               "Sa 07:00 DailyLog ALL ok@plant.test\r\n"
               "Sa 07:00 Exception ALL fail@plant.test\r\n"
               "Sa 07:00 Monthly ALL later@plant.test\r\n");
    setNow(At(2026, 1, 31, 7, 0, 1));
    AutoFrm& f = TheAutoFrm();
    f.StartBut_Click();
    f.Timer1_Timer();
    EXPECT_EQ(sent, (std::vector<std::string>{"ok@plant.test", "fail@plant.test"}));
    // The failed line counts as run; the one after it did not run. Last
    // runs are written to the second.
    EXPECT_EQ(schedule(),
              "Sa             07:00     DailyLog         ALL ok@plant.test 01/31/2026 07:00:01\r\n"
              "Sa             07:00     Exception        ALL fail@plant.test 01/31/2026 07:00:01\r\n"
              "Sa             07:00     Monthly          ALL later@plant.test\r\n");
    // Stopped: the next tick stops at its first line.
    setNow(At(2026, 1, 31, 7, 0, 2));
    // The tick that saw the failure ended its loop; this one finds the flag raised, switches the
    // timer off and sets the buttons. Setup and the editor stay disabled here, unlike after the
    // line without a task further down.
    f.Timer1_Timer();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_TRUE(f.StartBut->isEnabled());
    EXPECT_TRUE(f.ClearBut->isEnabled());
    EXPECT_TRUE(f.PauseBut->isEnabled());
    EXPECT_FALSE(f.SetupBut->isEnabled());
    EXPECT_FALSE(f.GenEdit->isEnabled());
    EXPECT_FALSE(f.Busy());
    // The next Start runs the line that was left.
    f.StartBut_Click();
    f.Timer1_Timer();
    EXPECT_EQ(sent, (std::vector<std::string>{"ok@plant.test", "fail@plant.test", "later@plant.test"}));

    // A line with days and a time but no task: "No such case of report",
    // the lines after it are not looked at and the file keeps its text.
    home.write("GENREPORTS.TXT", "Sa 05:00\r\nSa 06:00 DailyLog ALL ok@plant.test\r\n");
    f.StartBut_Click();
    // Taken after Start and not from the text written above, so the comparison covers only what
    // the tick does to the file.
    const std::string before = schedule();
    host.questions.clear();
    f.Timer1_Timer();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "No such case of report");
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(schedule(), before);
    // The line counts as run in memory although the file was not rewritten.
    EXPECT_EQ(f.Schedule.Lines[0].LastRunDate, At(2026, 1, 31));
    EXPECT_FALSE(f.Timer1.enabled());
    for (QPushButton* b : {f.StartBut, f.ClearBut, f.SetupBut, f.PauseBut}) EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(f.Busy());
}

TEST_F(SchedulerRunTest, ASendTheServerRefusesStopsTheSchedulerBeforeTheNextLineAndIsRecorded) {
    // Over STARTTLS (the default transport), two due lines, the first to an
    // address the server refuses. The failure is known before the second
    // line is looked at: that line does not run, the status never says
    // sent, and OPERATION.TXT holds the server's whole reply (the message
    // window, the real one, records it when it closes).
    vtest::EnvVar ca("SSL_CERT_FILE", server.certFile());
    SharedState& g = G();
    g.SmtpSsl = 1;
    g.SmtpPort = static_cast<int16_t>(server.startTlsPort);
    g.SmtpLoginRequired = -1;
    g.MailLoginName = server.user();
    g.MailPassword = server.password();
    // Passes the host's message on to the real window, because it is the window that writes the
    // text to OPERATION.TXT.
    host.onMessage = [](const std::string& text, int seconds) { ShowMessageWindow(text, seconds); };
    std::vector<int> tasks;
    SchedulerTasks().RunMTask = [&](int n) { tasks.push_back(n); };
    home.write("GENREPORTS.TXT",
               "Sa 07:00 M1Task ALL refused@plant.test\r\n"
               "Sa 07:00 M2Task ALL ops@plant.test\r\n");
    setNow(At(2026, 1, 31, 7, 0, 1));
    AutoFrm& f = TheAutoFrm();
    std::vector<std::string> statuses;
    // The form's own handler is kept and called from the new one. The test can thus collect each
    // status text while the label on the form, which is checked further down, still receives it.
    auto label = SchedulerMail().SmtpStatusLabel;
    SchedulerMail().SmtpStatusLabel = [&](const std::string& s) {
        statuses.push_back(s);
        label(s);
    };
    f.StartBut_Click();
    f.Timer1_Timer();

    // M1 itself did run, as the mail is sent only after the task. What failed is its mail, and
    // that is enough to keep M2 from starting.
    EXPECT_EQ(tasks, std::vector<int>{1});
    ASSERT_EQ(host.questions.size(), 1u);
    const std::string failure = host.questions[0].text;
    for (const char* part : {"Ea- failed to send email with error: ", "550", "Recipient address rejected: User unknown"})
        EXPECT_NE(failure.find(part), std::string::npos) << failure;
    for (const auto& s : statuses) EXPECT_EQ(s.find("sent successfully"), std::string::npos) << s;
    EXPECT_EQ(f.SmtpStatusLabel->text().toStdString(), failure);
    // The server heard of the first address only, and took no message.
    std::vector<std::string> rcpts;
    for (const auto& c : server.commands())
        if (c.rfind("RCPT TO:", 0) == 0) rcpts.push_back(c);
    EXPECT_EQ(rcpts, std::vector<std::string>{"RCPT TO:<refused@plant.test>"});
    EXPECT_TRUE(server.messages().empty());
    // Recorded, with the server's text (line ends as the message shows them).
    const std::string log = home.read("OPERATION.TXT");
    EXPECT_NE(log.find("Recipient address rejected: User unknown"), std::string::npos) << log;
    EXPECT_NE(log.find("550"), std::string::npos) << log;
    // Stopped, the failed line counted as run, the other not.
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_TRUE(f.StartBut->isEnabled());
    // The names gain a digit because the number after a task word's first character is read as its
    // period: "M1Task" gives 1 and is written back as "M1Task1". Reading that gives 1 again, so
    // the text does not grow with further saves.
    EXPECT_EQ(schedule(),
              "Sa             07:00     M1Task1          ALL refused@plant.test 01/31/2026 07:00:01\r\n"
              "Sa             07:00     M2Task2          ALL ops@plant.test\r\n");
}

TEST_F(SchedulerRunTest, WithoutASendmailProgramLinesWithoutAddressesRunAndTheOnesAfterThemToo) {
    // The local mail system (method 0) on a station that has none: a task
    // without mail needs none; a mail to an address names what is missing.
    StartSchedulerMail(home.file("no-sendmail").string());
    G().UseSmtp = 0;
    std::vector<std::string> ran;
    SchedulerTasks().RotateNameBakBackups = [&] { ran.push_back("BackupNames"); };
    SchedulerTasks().RunMTask = [&](int n) { ran.push_back("M" + std::to_string(n)); };
    home.write("GENREPORTS.TXT",
               "Sa 07:00 BackupNames\r\n"
               "Sa 07:00 M1Task ALL no\r\n"
               "Sa 07:00 M2Task ALL ops@plant.test\r\n"
               "Sa 07:00 M3Task\r\n");
    setNow(At(2026, 1, 31, 7, 0, 1));
    AutoFrm& f = TheAutoFrm();
    f.StartBut_Click();
    f.Timer1_Timer();
    // M2 is in the list because its task ran before its mail failed, and M3 is missing because the
    // failure stopped the tick. The two lines before them show that a missing mail program matters
    // only once there is an address to send to.
    EXPECT_EQ(ran, (std::vector<std::string>{"BackupNames", "M1", "M2"}));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text.rfind(" Error2b no sendmail program was found", 0), 0u) << host.questions[0].text;
    EXPECT_FALSE(f.Timer1.enabled());
}

TEST_F(SchedulerRunTest, TheTickReadsAChangedScheduleAndAFailedReadKeepsItStopped) {
    std::vector<std::string> sent;
    SchedulerTasks().SendEmailTo = [&](const std::string& a, const std::string&, const std::string&) {
        sent.push_back(a);
    };
    home.write("GENREPORTS.TXT", "Sa 09:00 DailyLog ALL first@plant.test\r\n");
    setNow(At(2026, 1, 31, 8, 0));
    AutoFrm& f = TheAutoFrm();
    f.StartBut_Click();
    f.Timer1_Timer();
    EXPECT_TRUE(sent.empty());

    // Edited on disk while the scheduler runs: the next tick reads it.
    home.write("GENREPORTS.TXT", "Sa 07:00 DailyLog ALL second@plant.test\r\n");
    // The clock has not moved since the last tick. The mail can only come from the new text, whose
    // 07:00 has passed, while the old line was waiting for 09:00.
    f.Timer1_Timer();
    EXPECT_EQ(sent, std::vector<std::string>{"second@plant.test"});
    EXPECT_EQ(f.EditorText(), "Sa             07:00     DailyLog         ALL second@plant.test 01/31/2026 08:00\r\n");

    // A broken schedule: the message, the scheduler stops, and the file is
    // not rewritten from what was read of it.
    const std::string broken = "Sa 07:00 DailyLog ALL third@plant.test\r\nXx 07:00 da\r\n";
    home.write("GENREPORTS.TXT", broken);
    host.questions.clear();
    f.Timer1_Timer();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "Did not find a legitimate day in line  2");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(f.Timer1.enabled());
    // Writing back the table would have cut the file down to the part that was read, so the text
    // must still be the broken one, byte for byte.
    EXPECT_EQ(schedule(), broken);
    EXPECT_FALSE(f.ScheduleComplete());

    // A schedule that cannot be read at all stops the scheduler as well.
    fs::remove(home.file("GENREPORTS.TXT"));
    host.questions.clear();
    f.StartBut_Click();
    // The editor shows what was read of the broken file: Start asks first.
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.questions[0].text, SaveScheduleQuestion);
    // Only the start of the message is compared, because the reason after it comes from the system
    // and may be worded differently elsewhere.
    EXPECT_EQ(host.questions[1].text.rfind(" Error opening to read the file " + home.file("GENREPORTS.TXT").string() + "  ", 0),
              0u);
    f.Timer1_Timer();
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_TRUE(f.StartBut->isEnabled());
    // Neither Start nor the tick may create a schedule in place of the missing one.
    EXPECT_FALSE(fs::exists(home.file("GENREPORTS.TXT")));
}

}  // namespace
}  // namespace velmora
