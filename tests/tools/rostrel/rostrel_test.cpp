// The tester's look-up against the real SQLite3 ODBC driver and a real
// PostgreSQL server, driven through its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/odbc/odbc.h"
#include "support/odbc_drivers.h"
#include "support/postgres_server.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "tools/rostrel/rostrel_logic.h"
#include "tools/caption_fit.h"
#include "tools/rostrel/rostrel_window.h"

using namespace velmora;
using namespace velmora::rostrel;

namespace {

// Starts the server at most once per test process and hands the same one to later callers. The
// flag is set before the attempt, so a failed start is reported as one test failure and not
// repeated; callers then get null. The static pointer keeps ownership.
vtest::PostgresServer* SharedPostgres() {
    static std::unique_ptr<vtest::PostgresServer> server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (vtest::PostgresServer::Available()) {
            server = std::make_unique<vtest::PostgresServer>();
            if (!server->start()) ADD_FAILURE() << server->error();
        }
    }
    return server && server->running() ? server.get() : nullptr;
}

// The employee table with three rows, one of them without a first name.
void Seed(const std::string& cs, bool lowerCase) {
    odbc::Environment env;
    odbc::Connection c(env);
    c.open(cs, 5);
    // Dropping first lets the seed run again on a database that still holds the table.
    c.execute("DROP TABLE IF EXISTS ESD_EMP_BADGE");
    // The flag changes just the spelling in CREATE. The upper-case inserts below still reach the
    // table, because SQLite ignores letter case in table names and PostgreSQL folds unquoted names
    // to lower case.
    c.execute(lowerCase ? "CREATE TABLE esd_emp_badge (badge VARCHAR(20), last_name VARCHAR(40), first_name VARCHAR(40))"
                        : "CREATE TABLE ESD_EMP_BADGE (BADGE VARCHAR(20), LAST_NAME VARCHAR(40), FIRST_NAME VARCHAR(40))");
    c.execute("INSERT INTO ESD_EMP_BADGE VALUES (?, ?, ?)", {"123456", "Lovelace", "Ada"});
    // The values travel as parameters, so the quotes and commas here need no escaping.
    c.execute("INSERT INTO ESD_EMP_BADGE VALUES (?, ?, ?)", {"77,'8", "O'Hara, Jr.", "Sean \"S\""});
    c.execute("INSERT INTO ESD_EMP_BADGE VALUES (?, ?, ?)", {"555", "Nofirst", std::nullopt});
}

// host_ is declared before form_, so it is built first and destroyed last. The constructor body
// selects the private ODBC drivers after both exist, but before a test can connect.
class RostrelTest : public vtest::QtTest {
protected:
    RostrelTest() { vtest::UsePrivateOdbcDrivers(); }
    std::vector<std::string> told() const {
        std::vector<std::string> out;
        for (const auto& q : host_.questions) out.push_back(q.text);
        return out;
    }
    // Clears old messages first, so told() afterwards holds just what this look-up said. The
    // checks demand that a look-up, failed or not, has given back the button and the normal
    // pointer by the time click() returns.
    void press() {
        host_.questions.clear();
        form_.QueryBut->click();
        EXPECT_TRUE(form_.QueryBut->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    vtest::ScriptedHost host_;
    Form1 form_;
};

TEST_F(RostrelTest, WindowStartsWithItsDesignDefaults) {
    EXPECT_EQ(form_.windowTitle().toStdString(), "Remote database test window for Velmora badge recall");
    EXPECT_EQ(form_.size(), QSize(704, 323));
    EXPECT_EQ(form_.SqlText->text().toStdString(), "SELECT * FROM ESD_EMP_BADGE WHERE BADGE = ");
    // rfind from position 0 can match at the start alone, so this is a starts-with test. The
    // server name between "Server=" and ";Driver=" stays unchecked.
    EXPECT_EQ(form_.ConnectText->text().toStdString().rfind("UID=;PWD=;Database=Velmora;Server=", 0), 0u);
    EXPECT_NE(form_.ConnectText->text().toStdString().find(";Driver={SQL Server};DSN=;"), std::string::npos);
    EXPECT_EQ(form_.TimeoutText->text(), "5");
    EXPECT_EQ(form_.BadgeText->text(), "123456");
    EXPECT_EQ(form_.QueryBut->text(), "Get name from badge number");
    EXPECT_EQ(form_.LastNameFieldText->text(), "LAST_NAME");
    EXPECT_EQ(form_.FirstNameFieldText->text(), "FIRST_NAME");
    EXPECT_EQ(form_.LastNameText->text(), "push the button");
    EXPECT_EQ(form_.FirstNameText->text(), "push the button");
    EXPECT_EQ(form_.ResultsFrame->title(), "View results");
    EXPECT_NE(form_.Label5->text().toStdString().find("field names,  Type in"), std::string::npos);
    if (const char* shot = std::getenv("ROSTREL_SHOT")) form_.grab().save(shot);
}

TEST_F(RostrelTest, SqliteLookUpsFillTheResultsOrTellTheStage) {
    vtest::SqliteDb db;
    Seed(db.connectString(), false);
    // toldPrefixes gives the beginnings of the expected messages in order; an empty list means the
    // look-up must finish without one.
    struct Case {
        std::string name, sql, timeout, badge, lastField, firstField;
        std::vector<std::string> toldPrefixes;
        std::string last, first;  // result boxes afterwards
    };
    const std::string sel = DefaultSelectString;
    // Results are written together or not at all: badge 555 has the last name "Nofirst", yet its
    // null first name leaves both boxes at "keep". A missing last-name column gives two messages,
    // the column's own and then the stage's. Time-out text that is no number counts as a failure
    // to connect, while a badge without a row is no failure and fills both boxes with "not found".
    const std::vector<Case> cases = {
        {"defaults", sel, "5", "123456", "LAST_NAME", "FIRST_NAME", {}, "Lovelace", "Ada"},
        {"no row", sel, "5", "999", "LAST_NAME", "FIRST_NAME", {}, "not found", "not found"},
        {"quotes and commas are a value", sel, "5", "77,'8", "LAST_NAME", "FIRST_NAME", {}, "O'Hara, Jr.",
         "Sean \"S\""},
        {"an injected condition finds nothing", sel, "5", "1' OR '1'='1", "LAST_NAME", "FIRST_NAME", {},
         "not found", "not found"},
        {"no trailing blank", "SELECT * FROM ESD_EMP_BADGE WHERE BADGE =", "2.5", "123456", "LAST_NAME",
         "FIRST_NAME", {}, "Lovelace", "Ada"},
        {"other letter case and blanks at the ends", sel, "5", "123456", "last_name", " First_Name ", {},
         "Lovelace", "Ada"},
        {"missing last-name column", sel, "5", "123456", "SURNAME", "FIRST_NAME",
         {"Did not find the SURNAME  column", "Could not find the field. "}, "keep", "keep"},
        {"missing first-name column", sel, "5", "123456", "LAST_NAME", "GIVEN", {"Could not find the field. "},
         "keep", "keep"},
        {"null first name", sel, "5", "555", "LAST_NAME", "FIRST_NAME", {"Could not find the field. "}, "keep",
         "keep"},
        {"empty time-out", sel, "", "123456", "LAST_NAME", "FIRST_NAME", {"Could not connect. "}, "keep", "keep"},
        {"bad time-out", sel, "five", "123456", "LAST_NAME", "FIRST_NAME", {"Could not connect. "}, "keep", "keep"},
        {"bad select string", "SELECT * FROM NO_SUCH_TABLE WHERE BADGE = ", "5", "123456", "LAST_NAME",
         "FIRST_NAME", {"Could not set up the query. "}, "keep", "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form_.ConnectText->setText(QString::fromStdString(db.connectString()));
        form_.SqlText->setText(QString::fromStdString(c.sql));
        form_.TimeoutText->setText(QString::fromStdString(c.timeout));
        form_.BadgeText->setText(QString::fromStdString(c.badge));
        form_.LastNameFieldText->setText(QString::fromStdString(c.lastField));
        form_.FirstNameFieldText->setText(QString::fromStdString(c.firstField));
        // The marker tells a box left alone from one holding the previous case's result.
        form_.LastNameText->setText("keep");
        form_.FirstNameText->setText("keep");
        press();
        const auto shown = told();
        // The counts must agree before the loop indexes toldPrefixes, hence ASSERT; a mismatch
        // ends the whole test and the later cases do not run.
        ASSERT_EQ(shown.size(), c.toldPrefixes.size()) << (shown.empty() ? "" : shown.back());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].rfind(c.toldPrefixes[i], 0), 0u) << shown[i];
            // A stage's failure carries its description.
            if (c.toldPrefixes[i].back() == ' ') {
                // "Could not connect. " ends in a blank, so more text must follow it; "Did not
                // find the SURNAME  column" may be the whole message.
                EXPECT_GT(shown[i].size(), c.toldPrefixes[i].size());
            }
        }
        EXPECT_EQ(form_.LastNameText->text().toStdString(), c.last);
        EXPECT_EQ(form_.FirstNameText->text().toStdString(), c.first);
    }
}

TEST_F(RostrelTest, PostgresLookUpAndRefusedConnection) {
    if (!vtest::PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL 15 server programs not installed";
    auto* pg = SharedPostgres();
    ASSERT_NE(pg, nullptr);
    const std::string cs = pg->connectString("postgres", "pw");
    Seed(cs, true);
    form_.ConnectText->setText(QString::fromStdString(cs));
    // The default upper-case names find the columns the server folded to
    // lower case.
    ASSERT_EQ(form_.LastNameFieldText->text(), "LAST_NAME");
    ASSERT_EQ(form_.FirstNameFieldText->text(), "FIRST_NAME");
    form_.BadgeText->setText("77,'8");
    press();
    // GoogleTest evaluates the streamed part just when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(told().empty()) << told().front();
    EXPECT_EQ(form_.LastNameText->text().toStdString(), "O'Hara, Jr.");
    EXPECT_EQ(form_.FirstNameText->text().toStdString(), "Sean \"S\"");

    form_.ConnectText->setText("DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=pw");
    form_.TimeoutText->setText("2");
    press();
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(told()[0].rfind("Could not connect. ", 0), 0u);
    // 08001 is the ODBC SQLSTATE for a client that could not establish its connection.
    EXPECT_NE(told()[0].find("[08001]"), std::string::npos) << told()[0];
}

TEST_F(RostrelTest, HelpStartsTheViewerOrTellsWhy) {
    // This program starts and exits at once, so a successful start can be checked without a viewer
    // opening.
    form_.HelpViewer = "/bin/true";
    form_.HelpBut->click();
    EXPECT_TRUE(host_.questions.empty());
    form_.HelpViewer = "/nonexistent/viewer";
    form_.HelpBut->click();
    // The list is not cleared between the clicks; the count of one belongs to the second, since
    // the first was just shown to add nothing.
    ASSERT_EQ(host_.questions.size(), 1u);
    EXPECT_FALSE(host_.questions[0].text.empty());
}

TEST(RostrelTimeout, TextBecomesWholeSeconds) {
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
    const std::vector<std::pair<std::string, int>> good = {{"5", 5}, {" 12 ", 12}, {"2.5", 2}, {"3.5", 4}, {"0", 0}};
    for (const auto& [text, seconds] : good) EXPECT_EQ(TimeoutSeconds(text), seconds) << text;
    // The text must be a number as a whole: "5s" throws instead of giving 5.
    for (const std::string bad : {"", "  ", "five", "5s", "1e9"}) EXPECT_THROW(TimeoutSeconds(bad), std::exception) << bad;
    // The badge is not pasted into the statement; a parameter mark is appended for it, which is
    // why "77,'8" works as a plain value.
    EXPECT_EQ(LookupStatement("SELECT * FROM T WHERE B = "), "SELECT * FROM T WHERE B = ?");
}

}  // namespace

// Every caption shows whole at the window's size: "Connect string", the
// time-out label over three lines, the button's two lines.
TEST_F(RostrelTest, EveryCaptionIsReadable) {
    // The captions are checked once the window is exposed; if that never happens, the ASSERT ends
    // the test first.
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    EXPECT_EQ(vtest::ClippedCaptions(form_), std::vector<std::string>{});
}
