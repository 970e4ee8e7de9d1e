// The employee data base setup window (offscreen): what it loads, the comma
// rule, the usage options against the connect string, the time-out box, the
// buttons that store without closing, the help file, the values after the
// settings file was written and read back, and the Setup command, after
// which the next protected command asks for the password again.
#include <gtest/gtest.h>

#include <QApplication>

#include "remotedb/dbform.h"
#include "remote_fixture.h"
#include "remotedb/names_transfer.h"
#include "setup_window_fixture.h"

using namespace velmora;

namespace {

using DbFormTest = vtest::remote::SetupWindowTest<DbForm>;

// A comma in a box does not stop OK: the window tells of it, stores a semicolon in its place and
// goes on, so one click gives all the notices, then stores and closes.
TEST_F(DbFormTest, LoadsTheSettingsAndStoresThemByTheCommaRule) {
    SharedState& g = G();
    // Set before the first touch, since the window fills its boxes while it loads.
    g.RemoteDbConnectString = "DSN=x";
    g.RemoteDbUsage = 2;
    DbForm& f = qtwin::Instance<DbForm>();
    EXPECT_EQ(f.windowTitle(), "Names Data Base Setup Window");
    EXPECT_EQ(f.RemoteDbConnectStringText->text(), "DSN=x");
    EXPECT_EQ(f.SqlReadText->text(), "SELECT * FROM ESD_EMP_BADGE");
    EXPECT_EQ(f.SqlWriteText->text(), "INSERT INTO ESD_EMP_BADGE");
    EXPECT_EQ(f.SqlDeleteText->text(), "DELETE FROM ESD_EMP_BADGE");
    EXPECT_EQ(f.GroupText->text(), "DEPT");
    // The number is shown with a blank in front, so the box holds " 5" and not "5".
    EXPECT_EQ(f.TimeoutText->text(), " 5");
    EXPECT_TRUE(f.UsageRadio2->isChecked());
    EXPECT_EQ(f.UsageRadio3->accessibleName(), DbFormUsageCaptions[2]);

    // Loses its outer blanks as well as its comma: stored as "Dsn=A;Uid=B". The field names below
    // are not trimmed.
    type(f.RemoteDbConnectStringText, "  Dsn=A,Uid=B  ");
    type(f.LastNameText, "LN,");
    type(f.FirstNameText, "FIRST ");
    type(f.GroupText, "DEPT,A");
    type(f.IDText, "E,ID");
    type(f.TimeoutText, "7.5");
    f.UsageRadio3->setChecked(true);
    f.OKBut->click();
    // Four boxes hold a comma, so four notices come, in this order; "FIRST " has none and gives
    // none. The fifth notice belongs to usage 3 with a usable connect string.
    EXPECT_EQ(asked(), (std::vector<std::string>{"Sorry, commas are not allowed in the connect string.",
                                                 "Sorry, commas are not allowed in the last name string.",
                                                 "Sorry, commas are not allowed in the group-badge:id string.",
                                                 "Sorry, commas are not allowed in the id string.",
                                                 "Please reboot this Velmora program when finished."}));
    for (const auto& q : h.questions) {
        EXPECT_EQ(q.buttons, host::Buttons::Ok);
        EXPECT_EQ(q.title, "Velmora");
    }
    EXPECT_EQ(g.RemoteDbConnectString, "Dsn=A;Uid=B");
    EXPECT_EQ(g.RemoteDbLastNameField, "LN;");
    EXPECT_EQ(g.RemoteDbFirstNameField, "FIRST ") << "a field name keeps its blank";
    EXPECT_EQ(g.RemoteDbGroupField, "DEPT;A");
    EXPECT_EQ(g.RemoteDbIdField, "E;ID");
    EXPECT_EQ(g.RemoteDbUsage, 3);
    EXPECT_EQ(g.RemoteDbLoginTimeout, 8) << "7.5 rounded half to even";
    EXPECT_FALSE(qtwin::IsLoaded<DbForm>());
}

TEST_F(DbFormTest, UsageAgainstTheConnectStringAndTheTimeOutBox) {
    SharedState& g = G();
    struct Usage {
        const char* connect;
        int option;
        int usage;
        std::vector<std::string> notices;
    };
    const std::string none = "There is no connect string so the database will not be used";
    const std::string reboot = "Please reboot this Velmora program when finished.";
    // "ab" is too short to count as a connect string, "abc" is long enough. "ab" turns options 1
    // and 3 into 4 with the notice, while option 2 stays 2 and gives none. Option 4 gets the
    // notice too, although 4 is what was chosen. "abc" with option 3 brings the reboot notice.
    const Usage usages[] = {
        {"ab", 1, 4, {none}},   {"ab", 3, 4, {none}}, {"ab", 4, 4, {none}},
        {"ab", 2, 2, {}},       {"abc", 1, 1, {}},    {"abc", 3, 3, {reboot}},
        {"", 4, 4, {none}},
    };
    // OK unloads the window, so each pass works on a newly loaded one; the questions are cleared
    // so that asked() lists those of this pass alone.
    for (const Usage& u : usages) {
        SCOPED_TRACE(std::string(u.connect) + " option " + std::to_string(u.option));
        h.questions.clear();
        DbForm& f = qtwin::Instance<DbForm>();
        type(f.RemoteDbConnectStringText, u.connect);
        QRadioButton* radios[] = {f.UsageRadio1, f.UsageRadio2, f.UsageRadio3, f.UsageRadio4};
        radios[u.option - 1]->setChecked(true);
        f.OKBut->click();
        EXPECT_EQ(g.RemoteDbUsage, u.usage);
        EXPECT_EQ(asked(), u.notices);
    }

    struct Timeout {
        const char* text;
        int32_t seconds;
    };
    g.RemoteDbConnectString = "abc";
    g.RemoteDbUsage = 1;
    // The text is read as a leading number: " 10 sec" gives 10, and 2.5 goes to the even neighbour
    // 2. The setting is not reset between rows, so the 2 expected for "0", "-3", "abc" and "" is
    // also the value that "2.5" left there; moving those rows changes what they check.
    const Timeout timeouts[] = {{"12", 12}, {"2.5", 2}, {"0", 2}, {"-3", 2}, {"abc", 2}, {"", 2}, {" 10 sec", 10}};
    for (const Timeout& t : timeouts) {
        DbForm& f = qtwin::Instance<DbForm>();
        type(f.TimeoutText, t.text);
        f.OKBut->click();
        EXPECT_EQ(g.RemoteDbLoginTimeout, t.seconds) << t.text;
    }
    // Unchanged, the box gives the same value back.
    DbForm& f = qtwin::Instance<DbForm>();
    EXPECT_EQ(f.TimeoutText->text(), " 10");
    f.OKBut->click();
    EXPECT_EQ(g.RemoteDbLoginTimeout, 10);
}

TEST_F(DbFormTest, CancelExportImportAndHelp) {
    SharedState& g = G();
    g.RemoteDbUsage = 1;
    g.RemoteDbConnectString = "DSN=old";
    DbForm& f = qtwin::Instance<DbForm>();
    // Cancel stores nothing.
    type(f.LastNameText, "SURNAME");
    // Unloads the window, so f must not be used after this click; the next touch builds another
    // window, held as e.
    f.CancelBut->click();
    EXPECT_EQ(g.RemoteDbLastNameField, "LAST_NAME");
    EXPECT_FALSE(qtwin::IsLoaded<DbForm>());

    // Export and Import answered No: the texts stay stored (not the usage),
    // the window stays open; the question follows the delete prefix.
    DbForm& e = qtwin::Instance<DbForm>();
    type(e.LastNameText, "SURNAME");
    // Nine characters, one short of a prefix that export will use, so the first export asks the
    // append question. With "DELETE FRO", ten characters, the second asks the replace question.
    // The click stores the boxes before the question is chosen, which is why the new text counts
    // at once.
    type(e.SqlDeleteText, "DELETE FR");
    e.UsageRadio4->setChecked(true);
    e.ExportNamesBut->click();
    type(e.SqlDeleteText, "DELETE FRO");
    e.ExportNamesBut->click();
    e.ImportNamesBut->click();
    // No answer is queued, which counts as No, so three clicks give three questions and no
    // transfer.
    EXPECT_EQ(asked(), (std::vector<std::string>{
                           "This action will append all names in the Names.txt file to the Remote data base with the "
                           "possibility of duplicating names that already exist.  Procede?",
                           "Warning - this action will delete all names from the Remote data base and replace them "
                           "with those that are in the names.txt file.  Procede?",
                           "Warning - this action will replace all the names in the names.txt file with the new names "
                           "in the remote data base.  Procede?"}));
    for (const auto& q : h.questions) {
        EXPECT_EQ(q.buttons, host::Buttons::YesNo);
        EXPECT_TRUE(q.defaultNo) << q.text;
    }
    EXPECT_TRUE(qtwin::IsLoaded<DbForm>());
    e.CancelBut->click();
    // Cancel itself stores nothing, so these texts come from the export and import clicks; usage
    // 4, chosen before them, was left out.
    EXPECT_EQ(g.RemoteDbLastNameField, "SURNAME");
    EXPECT_EQ(g.RemoteDbSqlDeletePrefix, "DELETE FRO");
    EXPECT_EQ(g.RemoteDbUsage, 1);
    EXPECT_TRUE(h.messages.empty()) << "nothing was transferred";

    // Help without its file, then with it.
    checkHelp("HelpRemoteNamesDataBase.txt", "Remote Data Base Help", "Connect strings name an ODBC driver.");
}

TEST_F(DbFormTest, ToolsTransfersAskUnderTheHourglass) {
    G().RemoteDbSqlDeletePrefix = "DELETE FR";
    std::vector<bool> busy;
    // Looks at the cursor while the question is up; once the commands have returned it is restored
    // and would show nothing.
    h.onAsk = [&](const std::string&) { busy.push_back(QApplication::overrideCursor() != nullptr); };
    ImportNamesCommand();
    ExportNamesCommand();
    h.onAsk = nullptr;
    EXPECT_EQ(asked(), (std::vector<std::string>{ImportNamesQuestion, ExportAppendQuestion}));
    EXPECT_EQ(busy, (std::vector<bool>{true, true}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(h.messages.empty()) << "answered No: nothing ran";
}

TEST_F(DbFormTest, ValuesSurviveTheSettingsFileAndTheCommandForgetsThePassword) {
    SharedState& g = G();
    vtest::remote::InstalledRemoteDbCommands commands;

    // Field names keep what was typed, blanks and quotes included.
    const char* typed[DbFormTextCount] = {"DRIVER=PostgreSQL Unicode;Server=db;Pwd=s3", "SELECT * FROM staff",
                                          "INSERT INTO staff", "DELETE FROM staff", "LAST_NAME ", " fn", "\"bd\"",
                                          "\"Group \"", "eid", "wr", "ft", "ce"};
    // Queued before the command, because the command returns after the window has closed: the
    // timer fires during that wait, fills the boxes and clicks OK, which ends it.
    QTimer::singleShot(0, [&] {
        DbForm& f = qtwin::Instance<DbForm>();
        const auto boxes = f.TextBoxes();
        // The index ties three lists together: the boxes, typed and the rows of DbFormTextRows
        // below. They must keep the same order.
        for (std::size_t i = 0; i < DbFormTextCount; ++i) type(boxes[i], typed[i]);
        type(f.TimeoutText, "2.5");
        f.UsageRadio2->setChecked(true);
        f.OKBut->click();
    });
    EXPECT_TRUE(RunMenuCommand("mnuRemoteDataBase"));
    EXPECT_TRUE(h.prompts.empty()) << "the accepted password let the command run";
    // Written and read back: every value as it was stored, the time-out as
    // its whole number.
    const auto& rows = DbFormTextRows();
    for (std::size_t i = 0; i < DbFormTextCount; ++i) EXPECT_EQ(g.*rows[i].setting, typed[i]) << i;
    EXPECT_EQ(g.RemoteDbUsage, 2);
    EXPECT_EQ(g.RemoteDbLoginTimeout, 2);
    EXPECT_EQ(g.EnteredPassword, "");

    // The next protected command asks again.
    EXPECT_FALSE(RunMenuCommand("mnuScrub"));
    // No input is queued for the prompt, so the command is refused after asking once.
    EXPECT_EQ(h.prompts, std::vector<std::string>{"Please enter the Administrator password."});
}

TEST_F(DbFormTest, ReturnNeverImportsOrExportsAndTheirQuestionsDefaultToNo) {
    SharedState& g = G();
    vtest::UsePrivateOdbcDrivers();
    vtest::SqliteDb db;
    auto remoteRows = [&] {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(db.connectString(), 5);
        auto set = c.query("SELECT COUNT(*) FROM ESD_EMP_BADGE");
        return *set.value(0);
    };
    {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(db.connectString(), 5);
        c.execute("CREATE TABLE ESD_EMP_BADGE (LAST_NAME VARCHAR(40), FIRST_NAME VARCHAR(40), BADGE VARCHAR(20), "
                  "DEPT VARCHAR(20), EMPID VARCHAR(20))");
        c.execute("INSERT INTO ESD_EMP_BADGE VALUES ('Lee', 'Al', '5001', 'ASSY', '7')");
    }
    g.RemoteDbConnectString = db.connectString();
    g.RemoteDbSqlDeletePrefix = "DELETE FROM ESD_EMP_BADGE";
    EnsureEmployeeCapacity();
    g.Employees.SetRecord(0, vtest::remote::Employee("Kim", "Dee", "GEN", "3", "300"));
    g.EmployeeCount = 1;
    h.answers.push_back(host::Answer::Yes);  // create NAMES.TXT
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    // Kept to show that an import answered No leaves the file alone. It holds Kim where the remote
    // table holds Lee, so an import that ran would change it.
    const std::string names = dir.read("NAMES.TXT");

    DbForm& f = qtwin::Instance<DbForm>();
    std::vector<QLineEdit*> boxes;
    for (QLineEdit* b : f.TextBoxes()) boxes.push_back(b);
    // The time-out box is not one of TextBoxes(), so it is added by hand to have Return tried in
    // it too.
    boxes.push_back(f.TimeoutText);
    EXPECT_EQ(returnOnEachMessageBox([&] { returnInEachBox(f, boxes); }), std::vector<std::string>{});
    // In a Qt dialog Return clicks the default button, and an autoDefault button takes that part
    // while it has the focus, so both flags must be off.
    for (QPushButton* b : {f.ImportNamesBut, f.ExportNamesBut, f.OKBut, f.CancelBut, f.HelpBut})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->accessibleName().toStdString();
    EXPECT_TRUE(qtwin::IsLoaded<DbForm>());

    // The buttons themselves ask; Return on the question answers No.
    EXPECT_EQ(returnOnEachMessageBox([&] {
                  f.ImportNamesBut->click();
                  f.ExportNamesBut->click();
              }),
              (std::vector<std::string>{ImportNamesQuestion, ExportReplaceQuestion}));
    EXPECT_EQ(dir.read("NAMES.TXT"), names);
    EXPECT_EQ(remoteRows(), "1");
}

}  // namespace
