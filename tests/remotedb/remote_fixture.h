// Shared set-up of the remote employee data base tests: a program directory
// with the settings defaults, NAMES.TXT written by the program's writer from
// records as the program keeps them, and an employee table ESD_EMP_BADGE in a
// real data base: a SQLite file through the SQLite3 ODBC driver, or a
// throw-away PostgreSQL 15 (which folds the column names to lower case, so
// the field-name settings are lower case there).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/odbc/odbc.h"
#include "remotedb/remote_statements.h"
#include "support/odbc_drivers.h"
#include "support/postgres_server.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora::vtest::remote {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// One server for the whole test program.
inline PostgresServer* SharedPostgres() {
    static std::unique_ptr<PostgresServer> server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (PostgresServer::Available()) {
            server = std::make_unique<PostgresServer>();
            if (!server->start()) ADD_FAILURE() << server->error();
        }
    }
    return server && server->running() ? server.get() : nullptr;
}

// A remote employee row; nullopt is NULL.
struct Row {
    RemoteValue last, first, badge, group, id;
    RemoteValue wrist{}, foot{}, cert{};
};

// The employee as the program keeps him: defaults of a new record, a leave
// letter for every day, a hashed password.
inline EmployeeRecord Employee(const std::string& last, const std::string& first, const std::string& group,
                               const std::string& id, const std::string& badge) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    const int32_t scratch = g.MaxUsers;
    g.Employees.SetRecord(scratch, EmployeeRecord{});
    g.Employees.Modify(scratch, [&](EmployeeRecord& r) {
        r.LastName = last;
        r.FirstName = first;
        r.EmployeeId = group + "-" + id;
        r.Badge = badge;
    });
    SetNewEmployeeDefaults(scratch);
    EmployeeRecord r = g.Employees[scratch];
    r.Password = StorePassword("pw-" + id);
    r.CertWarning = 1;
    r.UpdateFlag = true;
    r.Attendance[3] = 'V';
    return r;
}

class RemoteTest : public QtTest, public ::testing::WithParamInterface<Backend> {
protected:
    TempProgramDir dir;
    ScriptedHost h;
    std::string cs;  // the connect string of the remote data base

    void SetUp() override {
        UsePrivateOdbcDrivers();
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        SetDirectoryPaths();
        dir.write("VELMORA.INI", "settings\r\n");
        h.setClock(2026, 3, 10, 10, 0, 0);
        ClearRemoteError();
        SharedState& g = G();
        if (GetParam() == Backend::Postgres) {
            if (!PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL 15 server programs not installed";
            PostgresServer* pg = SharedPostgres();
            ASSERT_NE(pg, nullptr);
            cs = pg->connectString();
            g.RemoteDbLastNameField = "last_name";
            g.RemoteDbFirstNameField = "first_name";
            g.RemoteDbBadgeField = "badge";
            g.RemoteDbGroupField = "dept";
            g.RemoteDbIdField = "empid";
            exec("DROP TABLE IF EXISTS esd_emp_badge");
        } else {
            cs = sqlite_.connectString();
            g.RemoteDbLastNameField = "LAST_NAME";
            g.RemoteDbFirstNameField = "FIRST_NAME";
            g.RemoteDbBadgeField = "BADGE";
            g.RemoteDbGroupField = "DEPT";
            g.RemoteDbIdField = "EMPID";
        }
        g.RemoteDbConnectString = cs;
        g.RemoteDbUsage = 2;
        g.WorkGroupDefaultId = "GEN";
    }

    bool pg() const { return GetParam() == Backend::Postgres; }
    // A column name as the data base reports it.
    std::string col(const std::string& upper) const { return pg() ? ToLowerAscii(upper) : upper; }

    // Creates ESD_EMP_BADGE; `extra` is appended to the column list.
    void createTable(const std::string& extra = "") {
        exec("CREATE TABLE ESD_EMP_BADGE (LAST_NAME VARCHAR(40), FIRST_NAME VARCHAR(40), BADGE VARCHAR(20), "
             "DEPT VARCHAR(20), EMPID VARCHAR(20), WRIST INTEGER, FOOT INTEGER, CERT DATE" +
             extra + ")");
    }
    // The three aux columns in use.
    void useAuxColumns() {
        G().RemoteDbAuxWristUsedField = col("WRIST");
        G().RemoteDbAuxFootUsedField = col("FOOT");
        G().RemoteDbAuxCertExpireField = col("CERT");
    }
    void insert(const std::vector<Row>& rows) {
        for (const Row& r : rows)
            exec("INSERT INTO ESD_EMP_BADGE (LAST_NAME, FIRST_NAME, BADGE, DEPT, EMPID, WRIST, FOOT, CERT) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 {r.last, r.first, r.badge, r.group, r.id, r.wrist, r.foot, r.cert},
                 {odbc::ParamType::Text, odbc::ParamType::Text, odbc::ParamType::Text, odbc::ParamType::Text,
                  odbc::ParamType::Text, odbc::ParamType::Text, odbc::ParamType::Text, odbc::ParamType::Date});
    }
    void exec(const std::string& sql, const std::vector<RemoteValue>& values = {}, const odbc::ParamTypes& types = {}) {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(cs, 5);
        c.execute(sql, values, types);
    }
    // Every row of a query, each column as text ("NULL" for null), joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(cs, 5);
        auto set = c.query(sql);
        std::vector<std::string> out;
        for (; !set.atEnd(); set.moveNext()) {
            std::string line;
            for (std::size_t i = 0; i < set.columnNames().size(); ++i) {
                const RemoteValue v = set.value(static_cast<int>(i));
                line += (i ? "|" : "") + (v ? *v : std::string("NULL"));
            }
            out.push_back(line);
        }
        return out;
    }

    // The records into the table and NAMES.TXT through the program's writer.
    void seed(const std::vector<EmployeeRecord>& records) {
        SharedState& g = G();
        EnsureEmployeeCapacity();
        for (std::size_t i = 0; i < records.size(); ++i) g.Employees.SetRecord(static_cast<int32_t>(i), records[i]);
        g.EmployeeCount = static_cast<int32_t>(records.size());
        h.answers.push_back(host::Answer::Yes);  // create NAMES.TXT
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written) << h.lastMessage();
        ASSERT_TRUE(ReadNamesFile()) << h.lastMessage();
        h.answers.clear();
        h.questions.clear();
        h.messages.clear();
    }
    std::string namesFile() const { return dir.read("NAMES.TXT"); }

    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& m : h.messages) out.push_back(m.text);
        return out;
    }

private:
    SqliteDb sqlite_;
};

}  // namespace velmora::vtest::remote
