// The ODBC layer against the real SQLite3 ODBC driver and a real PostgreSQL
// server started for these tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/odbc.h"
#include "support/odbc_drivers.h"
#include "support/postgres_server.h"

using namespace velmora;
using velmora::odbc::Value;

namespace {

// One PostgreSQL server for the whole program, started on first use.
vtest::PostgresServer* SharedPostgres() {
    static std::unique_ptr<vtest::PostgresServer> server;
    static bool tried = false;
    // The flag is set before the start is tried, so a server that fails to start is not tried
    // again. That failure is recorded in the test that asked first, and later callers just get
    // null.
    if (!tried) {
        tried = true;
        if (vtest::PostgresServer::Available()) {
            server = std::make_unique<vtest::PostgresServer>();
            if (!server->start()) ADD_FAILURE() << server->error();
        }
    }
    // Asked anew on each call, so a server that has stopped in the meantime also gives null.
    return server && server->running() ? server.get() : nullptr;
}

enum class Backend { Sqlite, Postgres };

// Each TEST_P body runs once per backend, on an open connection and an empty people table. SetUp
// leaves conn_ null when it skips or fails an assertion, and gtest then does not run the body.
class OdbcBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        vtest::UsePrivateOdbcDrivers();
        if (GetParam() == Backend::Sqlite) {
            ASSERT_TRUE(vtest::SqliteOdbcDriverPresent());
            connect_ = sqlite_.connectString();
        } else {
            // Missing PostgreSQL programs skip the test, while a missing SQLite driver above fails
            // it.
            if (!vtest::PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL 15 server programs not installed";
            auto* pg = SharedPostgres();
            ASSERT_NE(pg, nullptr);
            connect_ = pg->connectString();
        }
        conn_ = std::make_unique<odbc::Connection>(env_);
        conn_->open(connect_, 5);
        // The PostgreSQL server outlives the single test, so the table may still hold the rows of
        // the test before.
        conn_->execute("DROP TABLE IF EXISTS people");
        // The primary key is what makes the second insert of a badge fail in the duplicate test.
        // The other columns take NULL, so tests may insert a badge alone.
        conn_->execute("CREATE TABLE people (badge VARCHAR(20) PRIMARY KEY, last_name VARCHAR(60), note VARCHAR(60))");
    }

    // Members are destroyed in reverse order: conn_ goes before the environment it was built on
    // and before the SQLite database.
    vtest::SqliteDb sqlite_;
    odbc::Environment env_;
    std::unique_ptr<odbc::Connection> conn_;
    std::string connect_;
};

TEST_P(OdbcBackendTest, BoundValuesAreStoredLiterallyAndReadBackByName) {
    // The first note would end the string and drop the table if it were pasted into the SQL. The
    // others cover NULL, a non-ASCII letter in UTF-8 and an empty field between commas. They stand
    // in badge order, so the reading loop can compare row by row.
    const std::vector<std::vector<Value>> rows = {
        {"1001", "O'Brien, Jr.", "it's \"quoted\"; DROP TABLE people; --"},
        {"1002", "Smith", std::nullopt},
        {"1003", "M\xC3\xBCller", "a,b,,c"},
    };
    auto insert = conn_->prepare("INSERT INTO people (badge, last_name, note) VALUES (?, ?, ?)");
    for (const auto& r : rows) {
        auto result = insert.execute(r);
        EXPECT_FALSE(result.NoData);
        EXPECT_EQ(result.RowCount, 1);
    }

    auto set = conn_->query("SELECT badge, last_name, note FROM people ORDER BY badge");
    EXPECT_EQ(set.columnNames(), (std::vector<std::string>{"badge", "last_name", "note"}));
    // Lookup by name ignores letter case and surrounding blanks and gives a zero-based index, or
    // -1 for an unknown or empty name.
    EXPECT_EQ(set.columnIndex("LAST_NAME"), 1);
    EXPECT_EQ(set.columnIndex(" Last_Name "), 1);
    EXPECT_EQ(set.columnIndex("missing"), -1);
    EXPECT_EQ(set.columnIndex(""), -1);
    // The count covers the rows fetched so far, not the whole result: 1 while standing on the
    // first row, 3 once the end is reached.
    EXPECT_EQ(set.rowCount(), 1);
    for (const auto& r : rows) {
        ASSERT_FALSE(set.atEnd());
        EXPECT_EQ(set.value("badge"), r[0]);
        EXPECT_EQ(set.value("Last_Name"), r[1]);
        EXPECT_EQ(set.value(2), r[2]);
        set.moveNext();
    }
    EXPECT_TRUE(set.atEnd());
    EXPECT_EQ(set.rowCount(), 3);
    try {
        set.value("badge");
        FAIL() << "reading past the end gave a value";
    } catch (const odbc::OdbcError& e) {
        // 24000 is the SQLSTATE for an invalid cursor state: there is no current row to read.
        EXPECT_EQ(e.sqlState(), "24000");
    }
}

TEST_P(OdbcBackendTest, ParameterQueryReRunsAndEmptyResultCountsZero) {
    conn_->execute("INSERT INTO people (badge, last_name) VALUES (?, ?)", {"7", "Ames"});
    conn_->execute("INSERT INTO people (badge, last_name) VALUES (?, ?)", {"8", "Baker"});
    auto lookup = conn_->prepare("SELECT last_name FROM people WHERE badge = ?");
    {
        auto set = lookup.open({"8"});
        ASSERT_FALSE(set.atEnd());
        EXPECT_EQ(set.value("last_name"), Value("Baker"));
    }
    {
        // Pasted into the text this would read badge = '7' OR '1'='1' and match both rows. As a
        // bound value it is compared as one odd badge and matches none.
        auto set = lookup.open({"7' OR '1'='1"});
        EXPECT_TRUE(set.atEnd());
        EXPECT_EQ(set.rowCount(), 0);
        try {
            set.value("last_name");
            FAIL() << "an empty result gave a value";
        } catch (const odbc::OdbcError& e) {
            EXPECT_EQ(e.sqlState(), "24000");
        }
    }
    auto set = lookup.open({"7"});
    // A freshly opened result already stands on its first row, so no moveNext comes before the
    // read.
    EXPECT_EQ(set.value("last_name"), Value("Ames"));
    try {
        set.value("first_name");
        FAIL() << "a missing column gave a value";
    } catch (const odbc::OdbcError& e) {
        // 42S22 means column not found, which keeps a wrong name apart from a missing row (24000).
        EXPECT_EQ(e.sqlState(), "42S22");
    }
}

TEST_P(OdbcBackendTest, DuplicateKeyAndUnmatchedUpdateAreToldApart) {
    conn_->execute("INSERT INTO people (badge, last_name) VALUES (?, ?)", {"42", "First"});
    try {
        conn_->execute("INSERT INTO people (badge, last_name) VALUES (?, ?)", {"42", "Second"});
        FAIL() << "a duplicate key was accepted";
    } catch (const odbc::OdbcError& e) {
        // SQLite's driver reports the general state HY000, so the duplicate shows in native code
        // 19, a constraint violation, and in the message. PostgreSQL has its own state for it,
        // 23505.
        if (GetParam() == Backend::Sqlite) {
            EXPECT_EQ(e.sqlState(), "HY000");
            EXPECT_EQ(e.nativeError(), 19);
            EXPECT_NE(e.description().find("UNIQUE constraint failed"), std::string::npos) << e.description();
        } else {
            EXPECT_EQ(e.sqlState(), "23505") << e.description();
        }
        EXPECT_NE(std::string(e.what()).find(e.sqlState()), std::string::npos);
    }

    auto none = conn_->execute("UPDATE people SET last_name = ? WHERE badge = ?", {"Nobody", "999"});
    // An update that matches no row is no error: it returns with NoData set instead of throwing.
    EXPECT_TRUE(none.NoData);
    auto one = conn_->execute("UPDATE people SET last_name = ? WHERE badge = ?", {"Renamed", "42"});
    EXPECT_FALSE(one.NoData);
    EXPECT_EQ(one.RowCount, 1);
    auto set = conn_->query("SELECT last_name FROM people WHERE badge = ?", {"42"});
    EXPECT_EQ(set.value("last_name"), Value("Renamed"));
}

TEST_P(OdbcBackendTest, BadStatementCarriesDiagnostics) {
    try {
        conn_->execute("SELEC nonsense FROM nowhere");
        FAIL() << "a malformed statement ran";
    } catch (const odbc::OdbcError& e) {
        // Fatal on purpose, since front() below needs at least one record.
        ASSERT_FALSE(e.diagnostics().empty());
        EXPECT_EQ(e.sqlState().size(), 5u);
        EXPECT_FALSE(e.diagnostics().front().Message.empty());
    }
    // The connection stays usable after a failed statement.
    conn_->execute("INSERT INTO people (badge) VALUES (?)", {"1"});
    conn_->close();
    EXPECT_FALSE(conn_->isOpen());
}

// The lambda's text becomes the end of each test name, such as
// Drivers/OdbcBackendTest.BadStatementCarriesDiagnostics/Sqlite.
INSTANTIATE_TEST_SUITE_P(Drivers, OdbcBackendTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

TEST(OdbcConnect, RefusedAndIncompleteConnectionsFailWithoutPrompt) {
    vtest::UsePrivateOdbcDrivers();
    odbc::Environment env;
    struct Case {
        std::string connect;
        std::string state;
    };
    // Port 1 on loopback: nothing listens there.
    const std::vector<Case> cases = {
        {"DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=secret", "08001"},
        {"DSN=NoSuchSource", "IM002"},
        // The driver manager tells a missing driver library only as 01000.
        {"DRIVER=No Such Driver;Database=x", "01000"},
    };
    for (const auto& c : cases) {
        // A new connection per case, so no state is carried over from the failed open before.
        odbc::Connection conn(env);
        try {
            conn.open(c.connect, 2);
            FAIL() << "opened " << c.connect;
        } catch (const odbc::OdbcError& e) {
            EXPECT_EQ(e.sqlState(), c.state) << e.description();
            // The first case carries this password, and it must not reach the error text.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST(OdbcRedact, PasswordValuesAreHidden) {
    // The value becomes *** while the key keeps its spelling. In {se;cr}}et} the semicolon is
    // inside braces and the doubled brace stands for one, so the value runs to the last brace.
    // PWDX and XPWD are other keys and stay; an empty password is masked too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DRIVER=PostgreSQL Unicode;Server=h;Uid=u;Pwd=secret", "DRIVER=PostgreSQL Unicode;Server=h;Uid=u;Pwd=***"},
        {"PWD=a;PASSWORD=b;pwd=c;", "PWD=***;PASSWORD=***;pwd=***;"},
        {"Uid=u; Password = {se;cr}}et} ;Server=h", "Uid=u; Password =***;Server=h"},
        {"DRIVER=SQLite3;Database=/tmp/a.db", "DRIVER=SQLite3;Database=/tmp/a.db"},
        {"PWDX=keep;XPWD=keep", "PWDX=keep;XPWD=keep"},
        {"Server=h;Pwd=", "Server=h;Pwd=***"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(odbc::RedactConnectString(in), out) << in;
}

// Of two columns that differ only in letter case, the exact one is taken.
TEST_P(OdbcBackendTest, AColumnOfExactlyTheNameComesBeforeOneInOtherLetterCase) {
    // The quotes keep PostgreSQL from folding both names to lower case. CODE takes the second
    // column although Code, met first, matches apart from case; code fits neither exactly and gets
    // the first.
    auto set = conn_->query("SELECT 'a' AS \"Code\", 'b' AS \"CODE\"");
    EXPECT_EQ(set.value("CODE"), Value("b"));
    EXPECT_EQ(set.value("Code"), Value("a"));
    EXPECT_EQ(set.value("code"), Value("a"));
}

TEST(OdbcConnectString, KeysAreFoundWhateverTheirCaseAndValues) {
    // A key counts when it stands whole before an equals sign, with blanks and case ignored. Text
    // inside braces belongs to a value, so {a;Timeout=1} holds no key, and a bare Timeout without
    // a sign is none either.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"DRIVER=SQLite3;Database=/tmp/a.db;Timeout=100", true},
        {"DRIVER=SQLite3; timeout = 5 ;Database=x", true},
        {"DRIVER={SQLite3;Timeout=9};Database=x", false},
        {"DRIVER=SQLite3;Database={a;Timeout=1}", false},
        {"DRIVER=SQLite3;TimeoutX=1;XTimeout=2", false},
        {"Timeout", false},
        {"", false},
    };
    for (const auto& [text, has] : cases) EXPECT_EQ(odbc::ConnectStringHasKey(text, "Timeout"), has) << text;
}

}  // namespace
