// Remote data access against the real SQLite3 ODBC driver and a real
// PostgreSQL server: the one-statement operation, its messages and the
// error text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "dbaccess/remote_access.h"
#include "platform/odbc/odbc.h"
#include "remotedb/remote_statements.h"
#include "support/odbc_drivers.h"
#include "support/postgres_server.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// The first call makes the only attempt to start the server. `tried` is set before that attempt,
// so a failed start is reported once, and later calls return null without trying again. The static
// pointer keeps a running server alive until the program ends.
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

class RemoteAccessTest : public vtest::QtTest {
protected:
    // The members below are already constructed when this body runs. The remote error is state
    // shared by the whole process, so it is cleared here to keep one test's failure out of the
    // next.
    RemoteAccessTest() {
        vtest::UsePrivateOdbcDrivers();
        ClearRemoteError();
    }
    // A SQLite table with two rows.
    std::string seededSqlite() {
        // CREATE TABLE has no IF NOT EXISTS, so a second call on the same data base would throw or
        // fail there; each test seeds once and keeps the returned string.
        std::string cs = db_.connectString();
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(cs, 5);
        c.execute("CREATE TABLE results (id VARCHAR(10), name VARCHAR(40))");
        c.execute("INSERT INTO results VALUES (?, ?)", {"1", "a"});
        c.execute("INSERT INTO results VALUES (?, ?)", {"2", "b"});
        return cs;
    }
    // Counts over a connection of its own, so it sees what ExecuteRemoteSql left in the data base
    // and not the state of some open session. The table name is joined into the SQL because a name
    // cannot be a bound parameter; pass only literals. COUNT(*) always yields one non-null row,
    // which makes the dereference valid.
    long long countRows(const std::string& cs, const std::string& table) {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(cs, 5);
        auto set = c.query("SELECT COUNT(*) AS n FROM " + table);
        return std::stoll(*set.value("n"));
    }

    vtest::TempProgramDir dir_;
    vtest::ScriptedHost host_;
    vtest::SqliteDb db_;
};

TEST_F(RemoteAccessTest, ShortSettingsStopBeforeAnythingOpens) {
    const std::string cs = seededSqlite();
    // `shown` holds the exact message texts in order, `rowsLeft` the table's count after the call,
    // and `connectAfter` the caller's string after it has been trimmed in place.
    struct Case {
        std::string connect, statement;
        std::vector<std::string> shown;
        long long rowsLeft;
        std::string connectAfter;
    };
    // The order matters: all cases share one table that is seeded once. The case that really
    // deletes must stay last, since the earlier ones expect both rows to be there.
    const std::vector<Case> cases = {
        // 9 characters after trimming: silently nothing.
        {"  DSN=abcde  ", "DELETE FROM results", {}, 2, "DSN=abcde"},
        {"", "DELETE FROM results", {}, 2, ""},
        // 9-character statement: told, nothing executed.
        {"  " + cs + " ", "DELETE FR", {"There is no SQL query defined."}, 2, cs},
        {cs, "", {"There is no SQL query defined."}, 2, cs},
        // Long enough: executed as it stands.
        {" " + cs, "DELETE FROM results", {}, 0, cs},
    };
    for (const auto& c : cases) {
        host_.messages.clear();
        // ExecuteRemoteSql changes the connect string it is given, so it gets copies and the case
        // table stays constant.
        std::string connect = c.connect, statement = c.statement;
        ExecuteRemoteSql(connect, statement);
        EXPECT_EQ(connect, c.connectAfter);
        std::vector<std::string> shown;
        for (const auto& m : host_.messages) shown.push_back(m.text);
        EXPECT_EQ(shown, c.shown) << c.connect << " / " << c.statement;
        for (const auto& m : host_.messages) EXPECT_EQ(m.seconds, 5);
        EXPECT_EQ(countRows(cs, "results"), c.rowsLeft) << c.statement;
    }
    // A null override cursor shows that no path, early return or completed statement, left a
    // changed cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RemoteAccessTest, TenCharacterConnectStringAndStatementAreUsed) {
    // Ten characters exactly: used, and its open fails for want of a source.
    std::string connect = " DSN=abcdef ";
    // Exactly ten characters, yet incomplete SQL: it passes the length check and can only fail in
    // the data base.
    std::string statement = "DROP TABLE";
    ExecuteRemoteSql(connect, statement);
    EXPECT_EQ(connect, "DSN=abcdef");
    ASSERT_EQ(host_.messages.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(host_.messages[0].text.rfind("Error opening Remote data base. Error # ", 0), 0u)
        << host_.messages[0].text;
    EXPECT_EQ(host_.messages[0].seconds, 2);
    // IM002 is the ODBC state for a data source name that was not found and no default driver.
    EXPECT_NE(host_.messages[0].text.find("[IM002]"), std::string::npos) << host_.messages[0].text;

    // A 10-character statement reaches the data base (and fails there).
    host_.messages.clear();
    std::string cs = seededSqlite();
    ExecuteRemoteSql(cs, statement);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text.rfind("Error querying Remote data base. Error # ", 0), 0u)
        << host_.messages[0].text;
    EXPECT_EQ(host_.messages[0].seconds, 30);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RemoteAccessTest, DetailsNameConnectStringAndStatementOnlyForTheAdministrator) {
    const std::string cs = seededSqlite();
    const std::string badConnect = "DRIVER=SQLite3;Database=/nonexistent-dir/sub/x.db;PWD=hunter2";
    const std::string badStatement = "DELETE FROM no_such_table";
    for (int admin : {0, 1}) {
        G().AdminPasswordValid = static_cast<int16_t>(admin);
        host_.messages.clear();
        std::string connect = badConnect, statement = badStatement;
        ExecuteRemoteSql(connect, statement);
        // A fresh copy for each pass, because the call takes a string it may modify and `cs` is
        // needed again for the final count.
        std::string c2 = cs;
        ExecuteRemoteSql(c2, statement);
        ASSERT_EQ(host_.messages.size(), 2u);
        const std::string& open = host_.messages[0].text;
        const std::string& query = host_.messages[1].text;
        EXPECT_EQ(open.rfind("Error opening Remote data base. Error # ", 0), 0u) << open;
        EXPECT_EQ(query.rfind("Error querying Remote data base. Error # ", 0), 0u) << query;
        // Checked for both values of the flag: even the administrator must not see the password.
        EXPECT_EQ(open.find("hunter2"), std::string::npos) << open;
        // The expected tail uses the same redaction function as the program, so it would not
        // notice if that function stopped masking. The separate searches for the password and for
        // "PWD=***" cover that.
        const std::string openTail = ".  Connect string was " + odbc::RedactConnectString(badConnect);
        const std::string queryTail = ".  Query string was " + badStatement;
        if (admin) {
            // Without this check a shorter message would make the unsigned subtraction wrap, and
            // substr would throw instead of reporting a failure.
            ASSERT_GE(open.size(), openTail.size());
            EXPECT_EQ(open.substr(open.size() - openTail.size()), openTail);
            EXPECT_NE(open.find("PWD=***"), std::string::npos);
            ASSERT_GE(query.size(), queryTail.size());
            EXPECT_EQ(query.substr(query.size() - queryTail.size()), queryTail);
        } else {
            EXPECT_EQ(open.find("Connect string was"), std::string::npos) << open;
            EXPECT_EQ(open.find("nonexistent-dir"), std::string::npos) << open;
            EXPECT_EQ(query.find("Query string was"), std::string::npos) << query;
        }
    }
    EXPECT_EQ(countRows(cs, "results"), 2);
}

TEST_F(RemoteAccessTest, ErrorDetailsFormAndEngineLifetime) {
    EXPECT_EQ(GetErrorDetails(), "");
    struct Case {
        RemoteErrorInfo error;
        std::string text;
    };
    // A non-negative number keeps a blank where the minus sign would stand: 19 gives "#  19" with
    // two blanks, while -2147467259 gives one. A lone carriage return separates the two parts.
    const std::vector<Case> cases = {
        {{19, "SQLExecute", "[HY000] UNIQUE constraint failed"},
         "Error #  19 was generated by SQLExecute\r[HY000] UNIQUE constraint failed"},
        {{0, "SQLDriverConnect", "x"}, "Error #  0 was generated by SQLDriverConnect\rx"},
        {{-2147467259, "Velmora", "y"}, "Error # -2147467259 was generated by Velmora\ry"},
    };
    for (const auto& c : cases) {
        SetRemoteError(c.error);
        // Reset first, so that the number found afterwards must have been put there by
        // GetErrorDetails.
        G().LastErrorNumber = 0;
        EXPECT_EQ(GetErrorDetails(), c.text);
        EXPECT_EQ(G().LastErrorNumber, c.error.Number);
    }
    ClearRemoteError();
    EXPECT_EQ(GetErrorDetails(), "");

    // One engine for the run; the login time-out is taken again each time.
    std::string cs = seededSqlite();
    // A setting of 0 results in a time-out of 5, while the 12 set further down is taken as it is.
    G().RemoteDbLoginTimeout = 0;
    { RemoteConnection c(cs); }
    // The connection above has already gone out of scope, so the engine must outlive the
    // connections that use it.
    ASSERT_TRUE(RemoteDbEngine::Exists());
    RemoteDbEngine* first = &RemoteDbEngine::Instance();
    EXPECT_EQ(first->LoginTimeout, 5);
    EXPECT_EQ(first->CursorDriver, 1);
    G().RemoteDbLoginTimeout = 12;
    RemoteConnection c(cs);
    EXPECT_EQ(&RemoteDbEngine::Instance(), first);
    EXPECT_EQ(first->LoginTimeout, 12);
    // A parameter query re-run with new values; values never enter the text.
    auto q = c.CreateQuery("SELECT name FROM results WHERE id = ?");
    EXPECT_EQ(q.Open({"2"}).Value("name"), RemoteValue("b"));
    // Bound as a value, the whole string is compared with id and matches nothing. Spliced into the
    // SQL text, its OR would have matched every row.
    EXPECT_TRUE(q.Open({"2' OR '1'='1"}).EndOfRows());
    auto rows = c.OpenResultSet("SELECT id, name FROM results ORDER BY id");
    EXPECT_EQ(rows.Columns(), (std::vector<std::string>{"id", "name"}));
    // The table has two rows, but directly after opening the count is 1; do not use it as the
    // total.
    EXPECT_EQ(rows.RowCount(), 1);
    rows.MoveNext();
    EXPECT_EQ(rows.Value("id"), RemoteValue("2"));
    rows.MoveNext();
    EXPECT_TRUE(rows.EndOfRows());
}

TEST_F(RemoteAccessTest, PostgresDeleteRefusalAndRedaction) {
    if (!vtest::PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL 15 server programs not installed";
    auto* pg = SharedPostgres();
    // Missing server programs skip the test, but an installed server that does not start fails it.
    ASSERT_NE(pg, nullptr);
    const std::string cs = pg->connectString("postgres", "s3cret");
    {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(cs, 5);
        // The server is shared by the whole program run, so a table from an earlier pass may still
        // exist.
        c.execute("DROP TABLE IF EXISTS esd_results");
        c.execute("CREATE TABLE esd_results (id VARCHAR(10) PRIMARY KEY)");
        // The quote and comma need no escaping because the key travels as a parameter.
        c.execute("INSERT INTO esd_results VALUES (?)", {"a'b,c"});
    }
    std::string connect = "  " + cs + "  ";
    std::string statement = "DELETE FROM esd_results";
    ExecuteRemoteSql(connect, statement);
    EXPECT_TRUE(host_.messages.empty()) << host_.lastMessage();
    EXPECT_EQ(countRows(cs, "esd_results"), 0);

    // Only the administrator's message includes the connect string, so without this flag there
    // would be no masked password to find.
    G().AdminPasswordValid = 1;
    // Nothing is expected to listen on port 1, so the open fails with 08001, the state for a
    // connection that could not be established. The key is spelled Password here, where the SQLite
    // test uses PWD; both must be masked.
    std::string refused = "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Password=topsecret";
    ExecuteRemoteSql(refused, statement);
    ASSERT_EQ(host_.messages.size(), 1u);
    const std::string& text = host_.messages[0].text;
    EXPECT_NE(text.find("[08001]"), std::string::npos) << text;
    EXPECT_NE(text.find("Password=***"), std::string::npos) << text;
    EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
