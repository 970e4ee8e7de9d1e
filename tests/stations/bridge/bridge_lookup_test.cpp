// The bridge's look-ups: the employee behind a host controller's ID in each
// usage of the remote employee data base, and the seconds since the last
// pass in a real results table (SQLite through ODBC).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/odbc/odbc.h"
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
    // refuses, and a data base that cannot be opened.
    t.lines.clear();
    g.RemoteDbLogDateTimeField = "WHEN_TESTED";
    EXPECT_EQ(seconds("100"), -1);
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(t.lines[0].rfind("Error - getting query SELECT * FROM ESD_RESULTS WHERE (EMPID = ?)  ORDER BY DATE_TIME "
                               "DESC LIMIT 1 from remote test database because of ",
                               0),
              0u)
        << t.lines[0];
    g.RemoteDbLogDateTimeField = "DATE_TIME";
    for (const std::string& connect : {std::string("DRIVER=NoSuchDriver;Database=x"), db->connectString()}) {
        t.lines.clear();
        if (connect == db->connectString()) g.RemoteDbPassedQuery = "SELECT * FROM NO_SUCH_TABLE WHERE ?ID";
        g.RemoteDbLogConnectString = connect;
        EXPECT_EQ(seconds("100"), -1);
        ASSERT_EQ(t.lines.size(), 1u);
        EXPECT_EQ(t.lines[0], "Error - Could not open the remote test database");
    }
}
