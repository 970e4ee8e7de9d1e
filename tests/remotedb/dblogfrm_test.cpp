// The test-result data base setup window (offscreen) against a SQLite
// results table: what it loads, what OK stores (commas kept in the connect
// string and the prefixes, the comma rule for the column names, the usage
// against the connect string), the guarded Delete, Export with its two
// questions, Import with its two, Help, every caption fitting its control,
// and the Setup and Tools commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include "platform/textfile.h"
#include "platform/odbc/odbc.h"
#include "remotedb/dblogfrm.h"
#include "remotedb/results_upload.h"
#include "setup_window_fixture.h"
#include "support/odbc_drivers.h"

using namespace velmora;

namespace {

// Gives each test its own SQLite results table and points the connect string at it before the test
// first touches the window. exec and count open short connections of their own, so the fixture
// holds none open while the window works. gtest builds a new fixture object for each test, so the
// table is created anew each time.
class DbLogFrmTest : public vtest::remote::SetupWindowTest<DbLogFrm> {
protected:
    vtest::SqliteDb db;
    DbLogFrmTest() {
        // Comes before exec, which already opens the data base through ODBC.
        vtest::UsePrivateOdbcDrivers();
        G().RemoteDbLogConnectString = db.connectString();
        // The UNIQUE pair allows one row for an id at a given second, which backs the export test,
        // where sending the same log twice must still leave two rows.
        exec("CREATE TABLE ESD_RESULTS (DATE_TIME VARCHAR(30), EMPID VARCHAR(20), LAST_NAME VARCHAR(40), FIRST_NAME "
             "VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS VARCHAR(10), LFOOT_STATUS VARCHAR(10), RFOOT_STATUS "
             "VARCHAR(10), WRIST_RESISTANCE VARCHAR(10), LFOOT_RESISTANCE VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), "
             "STATION VARCHAR(20), GMT_DIFF VARCHAR(6), UNIQUE (DATE_TIME, EMPID))");
    }
    ~DbLogFrmTest() override { KeepUploadedLogLines(); }
    void exec(const std::string& sql) {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(db.connectString(), 5);
        c.execute(sql);
    }
    long long count() {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(db.connectString(), 5);
        auto set = c.query("SELECT COUNT(*) FROM ESD_RESULTS");
        return std::stoll(*set.value(0));
    }
};

// A log line carries the name with its own comma, group and id joined by a dash (7-123), date,
// time, three statuses, three resistances, station and GMT difference.
const std::string kLine1 =
    "Doe, Jane           , 7-123              , 03-10-2026, 10:00:01, Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, -5";
// One second after kLine1 with the same id, so the pair of time and id differs and both lines can
// be stored.
const std::string kLine2 =
    "Doe, Jane           , 7-123              , 03-10-2026, 10:00:02, Out,  *,  *,     *,     *,     *, A01, -5";

// Two comma rules meet here: a column name has its comma replaced by a semicolon after a notice,
// while the connect string and the SQL prefixes keep theirs, as a SELECT list needs them.
TEST_F(DbLogFrmTest, LoadsTheSettingsAndOkStoresThemByItsRules) {
    SharedState& g = G();
    g.RemoteDbLogUsage = 2;
    DbLogFrm& f = qtwin::Instance<DbLogFrm>();
    EXPECT_EQ(f.windowTitle(), "Test Results data base configuration form");
    EXPECT_EQ(host::fromQ(f.RemoteDbConnectStringText->text()), db.connectString());
    EXPECT_EQ(f.SqlWriteText->text(), "INSERT INTO ESD_RESULTS");
    EXPECT_EQ(f.SqlReadText->text(), "SELECT * FROM ESD_RESULTS");
    EXPECT_EQ(f.SqlDeleteText->text(), "");
    EXPECT_EQ(f.DateTimeText->text(), "DATE_TIME");
    EXPECT_EQ(f.IDText->text(), "EMPID");
    EXPECT_EQ(f.GmtDiffText->text(), "GMT_DIFF");
    EXPECT_TRUE(f.UsageRadio2->isChecked());
    EXPECT_EQ(f.UsageRadio3->accessibleName(), DbLogFrmUsageCaptions[2]);
    // Follows from the empty delete prefix just read: the button comes on from five characters.
    EXPECT_FALSE(f.DeleteRemoteDataBut->isEnabled());

    // Every caption fits its control.
    for (QLabel* l : f.findChildren<QLabel*>()) {
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width()) << host::fromQ(l->text());
        // geometry() is relative to the parent, so comparing it with the rect of f holds for
        // direct children of the window. The buttons further down are compared with their own
        // parent instead.
        EXPECT_TRUE(f.rect().contains(l->geometry())) << host::fromQ(l->text());
    }
    for (QLineEdit* e : f.findChildren<QLineEdit*>()) EXPECT_TRUE(f.rect().contains(e->geometry()));
    EXPECT_TRUE(f.rect().contains(f.UsageFrame->geometry()));
    for (QAbstractButton* b : f.findChildren<QAbstractButton*>()) {
        int widest = 0;
        for (const QString& line : b->text().split(QLatin1Char('\n')))
            widest = std::max(widest, QFontMetrics(b->font()).horizontalAdvance(line));
        // A radio button draws its mark beside the text, so it is asked for more spare width (24
        // pixels) than a push button (8).
        EXPECT_LE(widest + (qobject_cast<QRadioButton*>(b) ? 24 : 8), b->width()) << host::fromQ(b->text());
        EXPECT_LE(b->sizeHint().height(), b->height()) << host::fromQ(b->text());
        EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << host::fromQ(b->text());
    }

    // Trimmed at both ends, but its comma stays: stored as "DRIVER=SQLite3;Database=a,b".
    type(f.RemoteDbConnectStringText, "  DRIVER=SQLite3;Database=a,b  ");
    type(f.SqlReadText, "SELECT EMPID, DATE_TIME FROM ESD_RESULTS");
    type(f.DateTimeText, "DATE_TIME ");
    type(f.LastNameText, "LN,");
    type(f.GroupText, "DEPT,A");
    type(f.WristStatText, "W,S");
    type(f.GmtDiffText, "G,M");
    f.UsageRadio3->setChecked(true);
    f.OKBut->click();
    // One notice for each of the four column names with a comma. The connect string and the read
    // prefix hold commas too and give none, and usage 3 brings no reboot notice in this window.
    EXPECT_EQ(asked(), (std::vector<std::string>{"Sorry, commas are not allowed in the last name string.",
                                                 "Sorry, commas are not allowed in the group-badge:id string.",
                                                 "Sorry, commas are not allowed in the wrist status string.",
                                                 "Sorry, commas are not allowed in the GMT time difference string."}));
    for (const auto& q : h.questions) {
        EXPECT_EQ(q.buttons, host::Buttons::Ok);
        EXPECT_EQ(q.icon, host::Icon::None);
    }
    EXPECT_EQ(g.RemoteDbLogConnectString, "DRIVER=SQLite3;Database=a,b");
    EXPECT_EQ(g.RemoteDbLogSqlReadPrefix, "SELECT EMPID, DATE_TIME FROM ESD_RESULTS");
    EXPECT_EQ(g.RemoteDbLogDateTimeField, "DATE_TIME ");
    EXPECT_EQ(g.RemoteDbLogLastNameField, "LN;");
    EXPECT_EQ(g.RemoteDbLogGroupField, "DEPT;A");
    EXPECT_EQ(g.RemoteDbLogWristStatField, "W;S");
    EXPECT_EQ(g.RemoteDbLogGmtDiffField, "G;M");
    EXPECT_EQ(g.RemoteDbLogUsage, 3);
    EXPECT_FALSE(qtwin::IsLoaded<DbLogFrm>());

    // Cancel stores nothing.
    DbLogFrm& c = qtwin::Instance<DbLogFrm>();
    EXPECT_TRUE(c.UsageRadio3->isChecked());
    type(c.LastNameText, "SURNAME");
    c.UsageRadio1->setChecked(true);
    c.CancelBut->click();
    EXPECT_EQ(g.RemoteDbLogLastNameField, "LN;");
    EXPECT_EQ(g.RemoteDbLogUsage, 3);
}

TEST_F(DbLogFrmTest, TheUsageFollowsTheConnectString) {
    const std::string notice = "There is no connect string so the database will not be used";
    struct Case {
        const char* connect;
        int option;
        int32_t usage;
        // With "ab", options 1 to 3 become 4 and the user is told; option 4 stays 4 without a
        // notice, as the choice was not changed. "abc" is long enough, so option 1 stays 1.
        bool told;
    } cases[] = {{"ab", 1, 4, true}, {"ab", 2, 4, true}, {"ab", 3, 4, true}, {"ab", 4, 4, false},
                 {"abc", 1, 1, false}, {"  ", 2, 4, true},  {"abc", 4, 4, false}};
    for (const Case& c : cases) {
        h.questions.clear();
        DbLogFrm& f = qtwin::Instance<DbLogFrm>();
        type(f.RemoteDbConnectStringText, c.connect);
        QRadioButton* options[] = {f.UsageRadio1, f.UsageRadio2, f.UsageRadio3, f.UsageRadio4};
        options[c.option - 1]->setChecked(true);
        f.OKBut->click();
        EXPECT_EQ(G().RemoteDbLogUsage, c.usage) << c.connect << " " << c.option;
        EXPECT_EQ(asked(), c.told ? std::vector<std::string>{notice} : std::vector<std::string>{})
            << c.connect << " " << c.option;
    }
}

// The length of the stored prefix decides how far a click gets: "DELE" (4) leaves the button off,
// "DELET" (5) turns it on but gives just a notice, "DELETE" (6) reaches the questions and is then
// refused, and "DELETE FROM ESD_RESULTS" runs.
TEST_F(DbLogFrmTest, DeleteIsGuardedByThePrefixAndThreeQuestions) {
    SharedState& g = G();
    exec("INSERT INTO ESD_RESULTS (DATE_TIME, EMPID) VALUES ('03-10-2026 10:00:01', '1')");
    const std::vector<std::string> three = {
        "Warning - this action will delete all stored measurement data from the Remote test data base. Procede?",
        "Are you sure you want to delete all the ISO-9000 stored measurements from the Remote test data base?",
        "We strongly recommend backing up the data before you delete it.  Are you absolutely positve you want to delete "
        "all the test data from the Remote test data base?"};

    g.RemoteDbLogSqlDeletePrefix = "DELE";
    EXPECT_FALSE(qtwin::Instance<DbLogFrm>().DeleteRemoteDataBut->isEnabled());
    // The window must go before the next prefix can show on the button; Instance would otherwise
    // give back the one already loaded.
    qtwin::Unload<DbLogFrm>();

    g.RemoteDbLogSqlDeletePrefix = "DELET";
    DbLogFrm& five = qtwin::Instance<DbLogFrm>();
    // ASSERT and not EXPECT, since click() on a disabled button does nothing and the check after
    // it would mislead.
    ASSERT_TRUE(five.DeleteRemoteDataBut->isEnabled());
    five.DeleteRemoteDataBut->click();
    EXPECT_EQ(asked(), std::vector<std::string>{"The Sql deletion prefix is not set"});
    qtwin::Unload<DbLogFrm>();

    // A No to any question runs nothing.
    g.RemoteDbLogSqlDeletePrefix = "DELETE FROM ESD_RESULTS";
    // yes is the number of Yes answers before the No. With yes = 1 the answers are Yes, No: the
    // first two questions come, the third does not, and the row stays.
    for (int yes = 0; yes < 3; ++yes) {
        h.questions.clear();
        h.answers.assign(static_cast<std::size_t>(yes), host::Answer::Yes);
        h.answers.push_back(host::Answer::No);
        qtwin::Instance<DbLogFrm>().DeleteRemoteDataBut->click();
        EXPECT_EQ(asked(), std::vector<std::string>(three.begin(), three.begin() + yes + 1));
        EXPECT_EQ(count(), 1);
    }
    // The prefix typed without OK is not the one that runs.
    DbLogFrm& f = qtwin::Instance<DbLogFrm>();
    // Had this text run, the table would be gone and count() below would fail. Instead count()
    // gives 0 from a table that still exists, which shows that the stored DELETE ran.
    type(f.SqlDeleteText, "DROP TABLE ESD_RESULTS");
    h.questions.clear();
    h.answers.assign(3, host::Answer::Yes);
    f.DeleteRemoteDataBut->click();
    EXPECT_EQ(asked(), three);
    for (const auto& q : h.questions) {
        EXPECT_EQ(q.buttons, host::Buttons::YesNo);
        EXPECT_TRUE(q.defaultNo) << q.text;
    }
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
    EXPECT_TRUE(qtwin::IsLoaded<DbLogFrm>());

    // Six characters lead to the questions; the statement runner then wants ten.
    g.RemoteDbLogSqlDeletePrefix = "DELETE";
    qtwin::Unload<DbLogFrm>();
    h.questions.clear();
    h.answers.assign(3, host::Answer::Yes);
    qtwin::Instance<DbLogFrm>().DeleteRemoteDataBut->click();
    EXPECT_EQ(asked(), three);
    EXPECT_EQ(h.lastMessage(), "There is no SQL query defined.");
}

TEST_F(DbLogFrmTest, ExportUploadsAndRemovesTheLinesOnlyWithConsent) {
    const std::string junk = "a line that is no record";
    // The unreadable line stands between two good ones, so the test also shows that it does not
    // hold up the one after it.
    dir.write("LOG.TXT", kLine1 + "\r\n" + junk + "\r\n" + kLine2 + "\r\n");
    const std::string before = dir.read("LOG.TXT");
    const std::string first = "Append the Log.txt file data to the remote data base?";
    const std::string second = "Remove the transferred lines from the Log.txt file?";
    DbLogFrm& f = qtwin::Instance<DbLogFrm>();

    f.ExportDataBut->click();  // No
    EXPECT_EQ(asked(), std::vector<std::string>{first});
    EXPECT_EQ(count(), 0);

    h.questions.clear();
    // Yes to append, No to remove: two rows go up, junk is passed over and the file stays byte for
    // byte as it was.
    h.answers = {host::Answer::Yes, host::Answer::No};
    f.ExportDataBut->click();
    EXPECT_EQ(asked(), (std::vector<std::string>{first, second}));
    for (const auto& q : h.questions) EXPECT_TRUE(q.defaultNo) << q.text;
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(dir.read("LOG.TXT"), before);

    h.questions.clear();
    // The same lines are sent again. Both are already in the table, so they count as transferred
    // and may be removed; junk leaves LOG.TXT too, but is kept in the rejected file.
    h.answers = {host::Answer::Yes, host::Answer::Yes};
    f.ExportDataBut->click();
    EXPECT_EQ(count(), 2) << "found there, not inserted again";
    EXPECT_EQ(dir.read("LOG.TXT"), "");
    EXPECT_EQ(dir.read(LogRejectedFileName), junk + "\r\n");

    // Nothing to transfer.
    dir.write("LOG.TXT", "");
    h.questions.clear();
    // One Yes is enough, as the two boxes after the question are notices. With nothing transferred
    // the removal question does not come.
    h.answers = {host::Answer::Yes};
    f.ExportDataBut->click();
    // The unreadable line set aside is tried again first, and stays.
    EXPECT_EQ(asked(), (std::vector<std::string>{first,
                                                 "The line of " + LogRejectedFileInUse().string() +
                                                     " did not reach the remote data base; it stays there.",
                                                 "No lines were transferred"}));
    EXPECT_EQ(dir.read(LogRejectedFileName), junk + "\r\n");
    EXPECT_EQ(h.questions.back().buttons, host::Buttons::Ok);
    EXPECT_TRUE(qtwin::IsLoaded<DbLogFrm>());
}

TEST_F(DbLogFrmTest, ImportAsksTwiceAndKeepsItsButtonGreyedWhileItRuns) {
    SharedState& g = G();
    g.RemoteDbLogUsage = 3;
    dir.write("LOG.TXT", kLine1 + "\r\n");
    const std::string first =
        "Warning, this will delete all the presently logged data from the log.txt file and replace it with data from "
        "the remote data base.  Are you sure you want to delete the log.txt file?";
    const std::string second = "Are you positive you want to delete the log.txt file?";
    DbLogFrm& f = qtwin::Instance<DbLogFrm>();
    f.ImportDataBut->click();
    // The first click had no answer queued and stopped at its first question. This one gets Yes
    // and then runs out, which counts as No, so it stops at the second: first, first, second.
    h.answers = {host::Answer::Yes};
    f.ImportDataBut->click();
    EXPECT_EQ(asked(), (std::vector<std::string>{first, first, second}));
    for (const auto& q : h.questions) EXPECT_TRUE(q.defaultNo) << q.text;
    EXPECT_EQ(h.questions[0].title, "Delete log.txt file?");
    EXPECT_EQ(h.questions[2].title, "Delete local log data?");
    EXPECT_TRUE(h.messages.empty());

    // Usage 3 as stored: the import refuses, whatever option is chosen now.
    std::vector<bool> enabled;
    // Samples the button while the import is giving its message; by the time click() returns, the
    // button is on again and its greyed state could not be seen.
    h.onMessage = [&](const std::string&, int) { enabled.push_back(f.ImportDataBut->isEnabled()); };
    f.UsageRadio1->setChecked(true);
    h.answers = {host::Answer::Yes, host::Answer::Yes};
    f.ImportDataBut->click();
    h.onMessage = nullptr;
    EXPECT_EQ(h.lastMessage().rfind("Can not import the log file if the log.txt file used as a remote database buffer.",
                                    0),
              0u);
    EXPECT_EQ(enabled, std::vector<bool>{false});
    EXPECT_TRUE(f.ImportDataBut->isEnabled());
    EXPECT_EQ(dir.read("LOG.TXT"), kLine1 + "\r\n");

    // Another usage: the rows replace the log.
    f.CancelBut->click();
    g.RemoteDbLogUsage = 1;
    // Pass becomes Wok or Lok by its column, NotUsed becomes R--, and DEPT and EMPID join to
    // DEF-9. The values follow the column order of CREATE TABLE, as this INSERT names no columns.
    exec("INSERT INTO ESD_RESULTS VALUES ('12-26-2026 08:00:00', '9', 'Kell', 'Ada', 'DEF', 'Pass', 'Pass', 'NotUsed', "
         "'05.37', '06.10', '-', 'A01', '-5')");
    g.TestStationId = "A01";
    h.answers = {host::Answer::Yes, host::Answer::Yes};
    qtwin::Instance<DbLogFrm>().ImportDataBut->click();
    EXPECT_EQ(dir.read("LOG.TXT"), "Kell, Ada           , DEF-9              , 12-26-2026, 08:00:00, Wok, Lok, R--, "
                                   "05.37, 06.10, -, A01, -5\r\n");
}

TEST_F(DbLogFrmTest, HelpShowsItsFileOrSaysItIsMissing) {
    checkHelp("HelpRemoteResultsDataBase.txt", "Remote Test Storage Data Base Help", "Each test becomes one row.");
}

TEST_F(DbLogFrmTest, TheSetupCommandWritesAndReloadsAndTheToolsCommandAsksFirst) {
    SharedState& g = G();
    vtest::remote::InstalledRemoteDbCommands commands;

    // Queued first, because RunMenuCommand does not return until the window is closed; the timer
    // fires within that wait and its OK click ends it.
    QTimer::singleShot(0, [&] {
        DbLogFrm& f = qtwin::Instance<DbLogFrm>();
        type(f.SqlReadText, "SELECT EMPID, DATE_TIME FROM ESD_RESULTS");
        type(f.SqlDeleteText, "DELETE FROM ESD_RESULTS WHERE A IN (1, 2)");
        type(f.LastNameText, "LAST_NAME ");
        type(f.StationIdText, "  ");
        f.UsageRadio1->setChecked(true);
        f.OKBut->click();
    });
    EXPECT_TRUE(RunMenuCommand("mnuDbLog"));
    EXPECT_TRUE(h.prompts.empty()) << "the accepted password let the command run";
    // Written with grave accents, read back with the commas.
    std::string ini;
    // Reads the raw file, since the values in g have already been turned back and cannot show the
    // accents.
    ASSERT_TRUE(ReadFileBytes(dir.file("VELMORA.INI"), ini));
    EXPECT_NE(ini.find("SELECT EMPID` DATE_TIME FROM ESD_RESULTS"), std::string::npos);
    EXPECT_EQ(g.RemoteDbLogSqlReadPrefix, "SELECT EMPID, DATE_TIME FROM ESD_RESULTS");
    EXPECT_EQ(g.RemoteDbLogSqlDeletePrefix, "DELETE FROM ESD_RESULTS WHERE A IN (1, 2)");
    // Field names keep their blanks.
    EXPECT_EQ(g.RemoteDbLogLastNameField, "LAST_NAME ");
    EXPECT_EQ(g.RemoteDbLogStationIdField, "  ");
    EXPECT_EQ(g.RemoteDbLogUsage, 1);
    EXPECT_EQ(g.EnteredPassword, "");
    EXPECT_FALSE(qtwin::IsLoaded<DbLogFrm>());

    // The hooks are the real ones now.
    EXPECT_FALSE(RemoteDb().UploadLogToRemoteDb().Any());
    EXPECT_EQ(h.lastMessage(), " Error opening Log file to read");

    // The next protected command asks again; given, the two questions come
    // without the hourglass and the import runs under it.
    h.inputs.push_back(std::string("boss"));
    // Two lists, since the cursor must differ: plain while the user is asked, hourglass while the
    // import reports.
    std::vector<bool> busyAtQuestions, busyAtMessages;
    h.onAsk = [&](const std::string&) { busyAtQuestions.push_back(QApplication::overrideCursor() != nullptr); };
    h.onMessage = [&](const std::string&, int) {
        busyAtMessages.push_back(QApplication::overrideCursor() != nullptr);
    };
    h.answers = {host::Answer::Yes, host::Answer::Yes};
    // Drops the message of the upload above, so that front() below is the first message of the
    // import.
    h.messages.clear();
    EXPECT_TRUE(RunMenuCommand("mnuImportLog"));
    // Both hooks refer to local vectors and must be taken off before these go.
    h.onAsk = nullptr;
    h.onMessage = nullptr;
    EXPECT_EQ(h.prompts, std::vector<std::string>{"Please enter the Administrator password."});
    EXPECT_EQ(h.questions.back().title, "Delete local log data?");
    EXPECT_EQ(busyAtQuestions, (std::vector<bool>{false, false}));
    ASSERT_FALSE(busyAtMessages.empty());
    EXPECT_TRUE(busyAtMessages.front());
    EXPECT_EQ(h.messages.front().text, "Will import log.txt file from Remote Log Database.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DbLogFrmTest, ReturnNeverImportsExportsOrDeletesAndTheirQuestionsDefaultToNo) {
    SharedState& g = G();
    // Needed for the third click below: with an empty prefix the delete button would be off and no
    // question would come.
    g.RemoteDbLogSqlDeletePrefix = "DELETE FROM ESD_RESULTS";
    exec("INSERT INTO ESD_RESULTS (DATE_TIME, EMPID, LAST_NAME) VALUES ('03-09-2026 08:00:00', '5', 'Roe')");
    dir.write("LOG.TXT", kLine1 + "\r\n");
    DbLogFrm& f = qtwin::Instance<DbLogFrm>();
    std::vector<QLineEdit*> boxes;
    for (QLineEdit* b : f.TextBoxes()) boxes.push_back(b);
    EXPECT_EQ(returnOnEachMessageBox([&] { returnInEachBox(f, boxes); }), std::vector<std::string>{});
    // Either flag would let Return reach a button in a Qt dialog, the autoDefault one while the
    // button has the focus, so all six buttons must have both off.
    for (QPushButton* b : {f.ImportDataBut, f.ExportDataBut, f.DeleteRemoteDataBut, f.OKBut, f.CancelBut, f.HelpBut})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->accessibleName().toStdString();
    EXPECT_TRUE(qtwin::IsLoaded<DbLogFrm>());

    // The buttons themselves ask; Return on each first question answers No.
    const auto shown = returnOnEachMessageBox([&] {
        // A No ends the chain at once, so each button gives one box, three in all, although delete
        // has three questions of its own.
        f.ImportDataBut->click();
        f.ExportDataBut->click();
        f.DeleteRemoteDataBut->click();
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rfind("Warning, this will delete all the presently logged data", 0), 0u);
    EXPECT_EQ(shown[1], "Append the Log.txt file data to the remote data base?");
    EXPECT_EQ(shown[2].rfind("Warning - this action will delete all stored measurement data", 0), 0u);
    EXPECT_EQ(dir.read("LOG.TXT"), kLine1 + "\r\n");
    EXPECT_EQ(count(), 1);
}

}  // namespace
