// The bridge's look-ups: the employee behind a host controller's ID in each
// usage of the remote employee data base, and the seconds since the last
// pass in a real results table (SQLite, and PostgreSQL, through ODBC, with
// rows as the program's results writer makes them).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "bridge_frames.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/odbc/odbc.h"
#include "remotedb/results_fixture.h"
#include "stations/bridge_host.h"
#include "stations/bridge_lookup.h"
#include "support/odbc_drivers.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

struct Texts {
    std::vector<std::string> lines;
    BridgeTexts texts() {
        auto add = [this](const std::string& t) { lines.push_back(t); };
        return BridgeTexts{add, add, add};
    }
};

class BridgeLookUp : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    void SetUp() override {
        SetSettingsDefaults();
        ResetRemoteDbHooks();
        SharedState& g = G();
        g.Employees.EnsureSlots(4);
        auto put = [&g](int i, const char* id, const char* badge) {
            EmployeeRecord e;
            e.LastName = "Doe";
            e.FirstName = std::to_string(i);
            e.FullName = "Doe, " + e.FirstName;
            e.EmployeeId = id;
            e.Badge = badge;
            g.Employees.SetRecord(i, e);
        };
        put(0, "G1-100", "AB12");
        put(1, "G1-101", "CD34");
        g.EmployeeCount = 2;
        g.AddUnknownIdMode = 0;
    }
    void TearDown() override { ResetRemoteDbHooks(); }
};

}  // namespace

TEST_F(BridgeLookUp, TheUsageDecidesWhereTheIdIsLookedFor) {
    SharedState& g = G();
    int remoteCalls = 0;
    int32_t remoteAnswer = RemoteEmployeeNotUsable;
    RemoteDb().LookUpRemoteEmployee = [&](const std::string& key, int16_t& flag) {
        ++remoteCalls;
        EXPECT_EQ(key, "cd34");
        EXPECT_EQ(flag, 0);
        return remoteAnswer;
    };
    struct Case {
        int32_t usage;
        int32_t remote;
        int32_t expected;
        int calls;
    };
    for (const Case& c : {Case{4, -2, 1, 0}, Case{1, -2, 1, 0}, Case{3, -2, 1, 1}, Case{2, -2, -2, 1},
                          Case{2, 0, 0, 1}, Case{3, -1, -1, 1}}) {
        SCOPED_TRACE("usage " + std::to_string(c.usage) + " remote " + std::to_string(c.remote));
        g.RemoteDbUsage = c.usage;
        remoteAnswer = c.remote;
        remoteCalls = 0;
        EXPECT_EQ(FindEmployeeByScannedId("cd34"), c.expected);  // lower case finds the badge CD34
        EXPECT_EQ(g.CurrentEmployeeIndex, c.expected);
        EXPECT_EQ(remoteCalls, c.calls);
    }
    // Not in the table: usage 1 asks the remote data base after it.
    g.RemoteDbUsage = 1;
    remoteAnswer = RemoteEmployeeNotFound;
    RemoteDb().LookUpRemoteEmployee = [&](const std::string&, int16_t&) {
        ++remoteCalls;
        return remoteAnswer;
    };
    remoteCalls = 0;
    EXPECT_EQ(FindEmployeeByScannedId("ZZ99"), -1);
    EXPECT_EQ(remoteCalls, 1);
    // The catch-all record takes an unknown ID when nobody may be enrolled.
    EmployeeRecord all = g.Employees[0];
    all.EmployeeId = "-???";
    g.Employees.SetRecord(0, all);
    EXPECT_EQ(FindEmployeeByScannedId("ZZ99"), 0);
}

namespace {

class RetestQuery : public BridgeLookUp {
protected:
    std::unique_ptr<vtest::SqliteDb> db;
    Texts t;

    void SetUp() override {
        BridgeLookUp::SetUp();
        if (!vtest::SqliteOdbcDriverPresent()) GTEST_SKIP() << "no SQLite ODBC driver";
        vtest::UsePrivateOdbcDrivers();
        db = std::make_unique<vtest::SqliteDb>();
        exec("CREATE TABLE ESD_RESULTS (EMPID TEXT, DATE_TIME TEXT, WRIST_STATUS TEXT, LFOOT_STATUS TEXT, "
             "RFOOT_STATUS TEXT)");
        SharedState& g = G();
        g.RemoteDbLogConnectString = "  " + db->connectString() + " ";
        g.RemoteDbPassedQuery = "SELECT * FROM ESD_RESULTS WHERE ?ID ORDER BY DATE_TIME DESC LIMIT 1";
        h.setClock(2024, 3, 5, 8, 15, 0);
    }
    void exec(const std::string& sql, const std::vector<odbc::Value>& params = {}) {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(db->connectString(), 5);
        c.execute(sql, params);
    }
    void insert(const std::string& id, const std::string& when, const std::string& w, const std::string& l,
                const std::string& r) {
        exec("INSERT INTO ESD_RESULTS VALUES (?, ?, ?, ?, ?)", {id, when, w, l, r});
    }
    int16_t seconds(const std::string& id) { return SecondsSinceLastPassInRemoteDb(id, t.texts()); }
};

}  // namespace

TEST_F(RetestQuery, TheLatestRecordDecides) {
    insert("100", "2024-03-05 06:00:00", "Pass", "Pass", "Pass");
    insert("100", "2024-03-05 08:13:00", "Pass", "NotUsed", "Pass");
    EXPECT_EQ(seconds("100"), 120);
    EXPECT_EQ(G().RemoteDbLogConnectString, db->connectString());  // trimmed in place
    // One "Fail" in the latest record: 32000, though an older one passed.
    insert("100", "2024-03-05 08:14:00", "Pass", "Fail", "Pass");
    EXPECT_EQ(seconds("100"), 32000);
    // A pass ten hours ago does not fit; no record at all gives 32000 too.
    insert("200", "2024-03-04 22:15:00", "Pass", "Pass", "Pass");
    EXPECT_EQ(seconds("200"), 32000);
    EXPECT_EQ(seconds("300"), 32000);
    // The month/day/year form of a data base that writes it.
    insert("400", "3/5/2024 8:14:30 AM", "Pass", "Pass", "NotUsed");
    EXPECT_EQ(seconds("400"), 30);
    EXPECT_TRUE(t.lines.empty());
}

TEST_F(RetestQuery, TheIdIsBoundAndTheSettingsAreChecked) {
    insert("100", "2024-03-05 08:13:00", "Pass", "Pass", "Pass");
    // An ID that would change the statement were it written into it.
    EXPECT_EQ(seconds("x' OR '1'='1"), 32000);
    EXPECT_EQ(seconds("100) OR (1=1"), 32000);

    SharedState& g = G();
    // Unusable settings: -1 without a word.
    const std::string query = g.RemoteDbPassedQuery;
    for (const std::string& q : {std::string("SELECT * FROM ESD_RESULTS"), std::string("SELECT?ID")}) {
        g.RemoteDbPassedQuery = q;
        EXPECT_EQ(seconds("100"), -1) << q;
    }
    g.RemoteDbPassedQuery = query;
    EXPECT_EQ(seconds(""), -1);
    g.RemoteDbLogWristStatField.clear();
    EXPECT_EQ(seconds("100"), -1);
    g.RemoteDbLogWristStatField = "WRIST_STATUS";
    EXPECT_TRUE(t.lines.empty());

    // A column name that is not one: -1 and a message.
    g.RemoteDbLogIdField = "EMPID = EMPID OR 1";
    EXPECT_EQ(seconds("100"), -1);
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(t.lines[0],
              "Error - the ID field name \"EMPID = EMPID OR 1\" of the remote test database is not a valid column name");
    g.RemoteDbLogIdField = "EMPID";

    // A column the results table does not have, a query the data base
    // refuses, and a data base that cannot be opened: the statement's errors
    // with the driver's SQLSTATE and words, apart from the connection's.
    t.lines.clear();
    g.RemoteDbLogDateTimeField = "WHEN_TESTED";
    EXPECT_EQ(seconds("100"), -1);
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(t.lines[0].rfind("Error - getting query SELECT * FROM ESD_RESULTS WHERE (EMPID = ?)  ORDER BY DATE_TIME "
                               "DESC LIMIT 1 from remote test database because of SQLSTATE 42S22 ",
                               0),
              0u)
        << t.lines[0];
    g.RemoteDbLogDateTimeField = "DATE_TIME";
    struct Case {
        std::string connect, query, first;
    };
    for (const Case& c :
         {Case{"DRIVER=NoSuchDriver;Database=x", query, "Error - Could not open the remote test database"},
          Case{db->connectString(), "SELECT * FROM NO_SUCH_TABLE WHERE ?ID",
               "Error - getting query SELECT * FROM NO_SUCH_TABLE WHERE (EMPID = ?)  from remote test database "
               "because of SQLSTATE HY000 [SQLite]no such table: NO_SUCH_TABLE (1):1\r"}}) {
        SCOPED_TRACE(c.first);
        t.lines.clear();
        g.RemoteDbLogConnectString = c.connect;
        g.RemoteDbPassedQuery = c.query;
        EXPECT_EQ(seconds("100"), -1);
        ASSERT_FALSE(t.lines.empty());
        EXPECT_EQ(t.lines[0], c.first);
    }
}

// --- the look-up on the data bases offered, over rows of the results writer --------------------

namespace {

using vtest::remote::Backend;

class RetestOnResults : public vtest::remote::ResultsTest {
protected:
    Texts t;
    std::vector<std::string> replies;

    void SetUp() override {
        ResultsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SharedState& g = G();
        g.RemoteDbUsage = 4;  // the employee is looked up in the table
        EmployeeRecord e = g.Employees[0];
        e.Badge = "B123";
        e.WristEnable = -1;
        e.FootEnable = -1;
        g.Employees.SetRecord(0, e);
        g.RemoteDbPassedQuery = "SELECT * FROM ESD_RESULTS WHERE ?ID";  // the bridge window's default
    }
    // A test of employee 7-123 at that moment, written by the results writer.
    void tested(int year, int month, int day, int hour, int minute, const char* leftFoot) {
        h.setClock(year, month, day, hour, minute, 0);
        setTest("Wok", leftFoot, "Rok", 1.23f, 5.0f, 5.0f);
        ASSERT_EQ(InsertRemoteTestRecord(RemoteTestRecord{}, nullptr, true), RemoteDbInserted) << h.lastMessage();
    }
    int16_t seconds() { return SecondsSinceLastPassInRemoteDb("123", t.texts()); }
    // The host controller's passage for badge B123 with the real look-ups:
    // the status of the frame after the acknowledgement.
    std::string passage() {
        HostControllerLink link(t.texts(), HostServices{
                                               [this](const std::string& b) {
                                                   replies.push_back(b);
                                                   return true;
                                               },
                                               [](const std::string& id) { return FindEmployeeByScannedId(id); },
                                               [this](const std::string& id) {
                                                   return SecondsSinceLastPassInRemoteDb(id, t.texts());
                                               },
                                               [] {},
                                               [](std::string&) { return true; },
                                               [](std::string&) { return true; },
                                           });
        link.OnComm(2, vtest::bridge::Request(5, "B123"));
        link.OnComm(2, vtest::bridge::Request(6, vtest::bridge::Bytes({0})));
        return replies.empty() ? std::string() : replies.back();
    }
};

}  // namespace

TEST_P(RetestOnResults, TheDefaultQueryFindsThePassOverAMonthAndYearBoundary) {
    // Older rows on the 31st (and last year's 31 December), the pass on the
    // 1st two minutes ago. As text, month first, "12-31-2025" sorts after
    // "04-01-2026": the data base's own ordering would pick last year's row.
    tested(2025, 12, 31, 23, 50, "Lok");
    tested(2026, 3, 31, 23, 58, "Llo");
    tested(2026, 4, 1, 0, 3, "Lok");
    h.setClock(2026, 4, 1, 0, 5, 0);
    ASSERT_EQ(rows("SELECT DATE_TIME FROM ESD_RESULTS ORDER BY DATE_TIME DESC").front(), "12-31-2025 23:50:00");
    EXPECT_EQ(seconds(), 120);
    EXPECT_EQ(passage(), HostReplyFrame(2, 6));  // recently passed
    for (const std::string& line : t.lines) EXPECT_NE(line.rfind("Error", 0), 0u) << line;

    // The failing row is the latest one: a test.
    tested(2026, 4, 1, 0, 4, "Llo");
    h.setClock(2026, 4, 1, 0, 5, 0);
    EXPECT_EQ(seconds(), 32000);
}

TEST_P(RetestOnResults, StatementErrorsAreToldApartFromConnectionErrors) {
    tested(2026, 4, 1, 0, 3, "Lok");
    h.setClock(2026, 4, 1, 0, 5, 0);
    SharedState& g = G();
    struct Case {
        std::string query;
        std::string sqlState;  // of the statement's error
    };
    for (const Case& c : {Case{"SELECT TOP 1 * FROM ESD_RESULTS WHERE ?ID ORDER BY DATE_TIME DESC", pg() ? "42601" : "HY000"},
                          Case{"SELECT * FROM ESD_MISSING WHERE ?ID", pg() ? "42P01" : "HY000"}}) {
        SCOPED_TRACE(c.query);
        t.lines.clear();
        g.RemoteDbPassedQuery = c.query;
        EXPECT_EQ(seconds(), -1);
        ASSERT_EQ(t.lines.size(), 1u);
        std::string statement = c.query;
        statement.replace(statement.find("?ID"), 3, "(" + col("EMPID") + " = ?) ");
        EXPECT_EQ(t.lines[0].rfind("Error - getting query " + statement + " from remote test database because of "
                                   "SQLSTATE " + c.sqlState + " ",
                                   0),
                  0u)
            << t.lines[0];
    }
    // A query of the administrator's with its own ordering and limit is run
    // as written.
    t.lines.clear();
    g.RemoteDbPassedQuery = pg() ? "SELECT * FROM ESD_RESULTS WHERE ?ID ORDER BY date_time DESC LIMIT 1"
                                 : "SELECT * FROM ESD_RESULTS WHERE ?ID ORDER BY DATE_TIME DESC LIMIT 1";
    EXPECT_EQ(seconds(), 120);
    // The server away: the connection's own text.
    g.RemoteDbPassedQuery = "SELECT * FROM ESD_RESULTS WHERE ?ID";
    takeAway();
    EXPECT_EQ(seconds(), -1);
    ASSERT_FALSE(t.lines.empty());
    EXPECT_EQ(t.lines[0], "Error - Could not open the remote test database");
}

INSTANTIATE_TEST_SUITE_P(Drivers, RetestOnResults, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         vtest::remote::BackendName);
