// Shared set-up of the remote test-result tests: the program directory and
// remote data base of the employee tests, a results table ESD_RESULTS with a
// unique key (date-time and ID) and a check on the last name ("Poison" is
// refused), its column-name settings (lower case against PostgreSQL), the
// current employee and test, the results hooks installed, the time zone
// five hours west of Greenwich, and a server that can be taken away and
// brought back: the SQLite file's directory renamed, the PostgreSQL server
// stopped and started again.
#pragma once

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/remotedb_hooks.h"
#include "remote_fixture.h"
#include "remotedb/results_import.h"
#include "remotedb/results_record.h"
#include "remotedb/results_upload.h"

namespace velmora::vtest::remote {

inline std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(bytes.substr(start));
            break;
        }
        out.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

class ResultsTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SharedState& g = G();
        if (!pg()) {
            std::filesystem::create_directory(dir.file("server"));
            cs = "DRIVER=SQLite3;Database=" + dir.file("server").string() + "/results.db";
        }
        g.RemoteDbLogConnectString = cs;
        g.RemoteDbLogDateTimeField = col("DATE_TIME");
        g.RemoteDbLogIdField = col("EMPID");
        g.RemoteDbLogLastNameField = col("LAST_NAME");
        g.RemoteDbLogFirstNameField = col("FIRST_NAME");
        g.RemoteDbLogGroupField = col("DEPT");
        g.RemoteDbLogWristStatField = col("WRIST_STATUS");
        g.RemoteDbLogLFootStatField = col("LFOOT_STATUS");
        g.RemoteDbLogRFootStatField = col("RFOOT_STATUS");
        g.RemoteDbLogWristResField = col("WRIST_RESISTANCE");
        g.RemoteDbLogLFootResField = col("LFOOT_RESISTANCE");
        g.RemoteDbLogRFootResField = col("RFOOT_RESISTANCE");
        g.RemoteDbLogStationIdField = col("STATION");
        g.RemoteDbLogGmtDiffField = col("GMT_DIFF");
        g.RemoteDbLogUsage = 1;
        exec("DROP TABLE IF EXISTS ESD_RESULTS");
        exec("CREATE TABLE ESD_RESULTS (DATE_TIME VARCHAR(30) NOT NULL, EMPID VARCHAR(20), LAST_NAME VARCHAR(40) "
             "CHECK (LAST_NAME <> 'Poison'), FIRST_NAME VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS VARCHAR(10), "
             "LFOOT_STATUS VARCHAR(10), RFOOT_STATUS VARCHAR(10), WRIST_RESISTANCE VARCHAR(10), LFOOT_RESISTANCE "
             "VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), STATION VARCHAR(20), GMT_DIFF VARCHAR(6), "
             "UNIQUE (DATE_TIME, EMPID))");

        EmployeeRecord r;
        r.LastName = "Doe";
        r.FirstName = "Jane";
        r.FullName = "Doe, Jane";
        r.EmployeeId = "7-123";
        g.Employees.EnsureSlots(2);
        g.Employees.SetRecord(0, r);
        g.EmployeeCount = 1;
        g.CurrentEmployeeIndex = 0;
        setTest("Wok", "Lok", "Rok", 1.23f, 5.0f, 5.0f);

        RemoteDbHooks& hooks = RemoteDb();
        hooks.WriteTestRecordToRemoteDb = [](const RemoteTestRecord& r) { return WriteTestRecordToRemoteDb(r); };
        hooks.UploadLogToRemoteDb = [] { return UploadLogToRemoteDb(); };
        hooks.DropUploadedLogLines = [](const UploadedLogLines& u) { DropUploadedLogLines(u); };
        hooks.ImportLogFromRemoteDb = [] { return ImportLogFromRemoteDb(); };
    }
    void TearDown() override {
        bringBack();
        ResetRemoteDbHooks();
        KeepUploadedLogLines();
        SetLogUploadTestHook({});
        SetLogReplaceTestHook({});
    }

    void setTest(const char* w, const char* l, const char* r, float wr, float lr, float rr, int16_t range100 = -1) {
        SharedState& g = G();
        g.WristStatus = w;
        g.LeftFootStatus = l;
        g.RightFootStatus = r;
        g.WristResistance = wr;
        g.LeftFootResistance = lr;
        g.RightFootResistance = rr;
        g.Range100Meg = range100;
        g.ReplyFormatError = 0;
    }
    void at(int second) { h.setClock(2026, 3, 10, 10, 0, second); }

    // The results table's rows, every column joined by "|", by date and time.
    std::vector<std::string> results() {
        return rows("SELECT DATE_TIME, EMPID, LAST_NAME, FIRST_NAME, DEPT, WRIST_STATUS, LFOOT_STATUS, RFOOT_STATUS, "
                    "WRIST_RESISTANCE, LFOOT_RESISTANCE, RFOOT_RESISTANCE, STATION, GMT_DIFF FROM ESD_RESULTS ORDER "
                    "BY DATE_TIME");
    }

    // The server away and back.
    void takeAway() {
        ASSERT_FALSE(away_);
        if (pg()) {
            paused_ = SharedPostgres();
            ASSERT_TRUE(paused_->pause());
        } else {
            std::filesystem::rename(dir.file("server"), dir.file("server.away"));
        }
        away_ = true;
    }
    void bringBack() {
        if (!away_) return;
        away_ = false;
        if (pg()) {
            ASSERT_TRUE(paused_->resume());
        } else {
            std::filesystem::rename(dir.file("server.away"), dir.file("server"));
        }
    }

    std::string logText() const { return dir.read("LOG.TXT"); }
    std::vector<std::string> logLines() const { return CrLfLines(dir.read("LOG.TXT")); }
    std::vector<std::string> shownContaining(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& m : h.messages)
            if (m.text.find(part) != std::string::npos) out.push_back(m.text);
        return out;
    }

private:
    // TZ for the life of the test, read again by the C library both ways.
    class Zone {
    public:
        Zone() {
            if (const char* old = std::getenv("TZ")) old_ = old;
            setenv("TZ", "Etc/GMT+5", 1);
            tzset();
        }
        ~Zone() {
            if (old_)
                setenv("TZ", old_->c_str(), 1);
            else
                unsetenv("TZ");
            tzset();
        }
        Zone(const Zone&) = delete;
        Zone& operator=(const Zone&) = delete;

    private:
        std::optional<std::string> old_;
    };
    bool away_ = false;
    PostgresServer* paused_ = nullptr;
    Zone zone_;
};

}  // namespace velmora::vtest::remote
