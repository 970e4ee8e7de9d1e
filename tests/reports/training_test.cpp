// The training report in both of its modes: a directory of training record
// files, and the training program's Access data base reached through ODBC
// under its driver name (the SQLite3 driver stands in for it), read with the
// joined statement and, from a driver that runs no joins, table by table.
// Expected lines follow the layout rules; the expiry dates move in the table,
// NAMES.TXT and, by the remote usage, through the remote update.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/odbc/odbc.h"
#include "reports/training.h"
#include "support/odbc_drivers.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"
#include "training_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

std::string recordFile(const std::string& id, const std::string& name, const std::vector<std::string>& rest) {
    std::string text = "Quennick record\r\n" + id + "\r\n" + name + "\r\n";
    for (const std::string& l : rest) text += l + "\r\n";
    return text;
}

// --- directory mode ------------------------------------------------------------

TEST_F(TrainingReportTest, RecordFilesGivePassesByTheirLines) {
    G().TrainingDataBasePath = records({
        // ID with leading zeros matches ID 42 by its number; 85% before the
        // test marker passes.
        {"d0000001.rcd", recordFile("0042", "Tobin Varrow",
                                    {"Last Activity, 03/15/2026 [Last Activity]", "85 % *[Cert. Test]*"})},
        // An old activity makes the passing line count for nothing; the later
        // recent activity and test still pass. Matched by the names, the ID
        // being no employee's.
        {"d0000002.rcd", recordFile("555", "Al Lee",
                                    {"Last Activity, 01/10/2024 [Last Activity]", "90% *[Cert. Test]*",
                                     "Last Activity, 06/01/2026 [Last Activity]", "70% *[Cert. Test]*"})},
        // 69.9 fails; a score after the marker reads as 0.
        {"d0000003.rcd", recordFile("0043", "Ada Quill",
                                    {"Last Activity, 04/01/2026 [Last Activity]", "69.9% *[Cert. Test]*",
                                     "*[Cert. Test]* 95%"})},
        // A stored expiry later than the new one stays; the employee is
        // listed all the same.
        {"d0000004.rcd", recordFile("9", "Ben Noor", {"x, 05/05/2026 [Last Activity]", "99% *[Cert. Test]*"})},
        // Names that do not qualify: 11 and 13 characters, capital D.
        {"d000005.rcd", recordFile("43", "Ada Quill", {"a, 05/05/2026 [Last Activity]", "99% *[Cert. Test]*"})},
        {"d00000006.rcd", recordFile("43", "Ada Quill", {"a, 05/05/2026 [Last Activity]", "99% *[Cert. Test]*"})},
        {"D0000007.rcd", recordFile("43", "Ada Quill", {"a, 05/05/2026 [Last Activity]", "99% *[Cert. Test]*"})},
        {"d0000008.rcD", recordFile("43", "Ada Quill", {"a, 05/05/2026 [Last Activity]", "99% *[Cert. Test]*"})},
        // An empty name line never passes.
        {"d0000009.rcd", recordFile("43", "", {"a, 05/05/2026 [Last Activity]", "99% *[Cert. Test]*"})},
    });
    BuildTrainingReport();
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();

    EXPECT_EQ(expiryOf(0), MakeDate(2027, 3, 15));
    EXPECT_EQ(expiryOf(1), kOld);
    EXPECT_EQ(expiryOf(2), MakeDate(2028, 1, 1));
    EXPECT_EQ(expiryOf(3), MakeDate(2027, 6, 1));
    std::vector<std::string> expected = heading();
    expected.push_back(row("Varrow, Tobin", "ABC", "42", "03/15/2026"));
    expected.push_back(row("Noor, Ben", "CBS", "9", "05/05/2026"));
    expected.push_back(row("Lee, Al", "A", "7", "06/01/2026"));
    EXPECT_EQ(txt(), expected);
    EXPECT_EQ(expected[5], "Lee, Al" + sp(23) + "A" + sp(4) + "7" + sp(9) + "06/01/2026");
    EXPECT_EQ(csv(), (std::vector<std::string>{"Varrow, Tobin, ABC, 42, 03/15/2026", "Noor, Ben, CBS, 9, 05/05/2026",
                                               "Lee, Al, A, 7, 06/01/2026"}));

    // NAMES.TXT holds the new dates.
    G().Employees.Modify(0, [](EmployeeRecord& r) { r.CertExpiration = 0; });
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(expiryOf(0), MakeDate(2027, 3, 15));

    // Work groups: in any letter case; "all" lists everybody.
    G().ReportWorkGroups = "abc;a";
    BuildTrainingReport();
    EXPECT_EQ(csv(), (std::vector<std::string>{"Varrow, Tobin, ABC, 42, 03/15/2026", "Lee, Al, A, 7, 06/01/2026"}));
    G().ReportWorkGroups = "ALL";
    BuildTrainingReport();
    EXPECT_EQ(csv().size(), 3u);
}

TEST_F(TrainingReportTest, RemoteUsageDecidesWhereTheDatesGo) {
    struct Update {
        std::string id;
        DateValue expiry;
    };
    std::vector<Update> updates;
    RemoteDb().UpdateRemoteCertExpiration = [&](const std::string& id, DateValue expiry) {
        updates.push_back({id, expiry});
        return true;
    };
    G().TrainingDataBasePath = records({{"d0000001.rcd", recordFile("0042", "Tobin Varrow",
                                                                    {"a, 03/15/2026 [Last Activity]", "85% *[Cert. Test]*"})}});
    // Usage 2: only the remote data base changes; nobody is listed.
    G().RemoteDbUsage = 2;
    BuildTrainingReport();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].id, "0042");
    EXPECT_EQ(updates[0].expiry, MakeDate(2027, 3, 15));
    EXPECT_EQ(expiryOf(0), kOld);
    EXPECT_EQ(txt(), heading());

    // Usage 3: both.
    G().RemoteDbUsage = 3;
    BuildTrainingReport();
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_EQ(expiryOf(0), MakeDate(2027, 3, 15));
    EXPECT_EQ(csv().size(), 1u);

    // Usage 1: locally only.
    G().RemoteDbUsage = 1;
    BuildTrainingReport();
    EXPECT_EQ(updates.size(), 2u);
}

TEST_F(TrainingReportTest, ANamesFileChangedMeanwhileGetsTheDatesAsWell) {
    G().TrainingDataBasePath = records({{"d0000001.rcd", recordFile("0042", "Tobin Varrow",
                                                                    {"a, 03/15/2026 [Last Activity]", "85% *[Cert. Test]*"})}});
    // Another station renames Noor in NAMES.TXT after this one read it.
    std::string names = dir.read("NAMES.TXT");
    names.replace(names.find("Noor, Ben"), 9, "Noor, Bert");
    dir.write("NAMES.TXT", names);
    BuildTrainingReport();
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(G().Employees[2].FirstName, "Bert");  // the other station's change stays
    EXPECT_EQ(expiryOf(0), MakeDate(2027, 3, 15));  // and the pass is recorded in that table
    EXPECT_EQ(csv(), (std::vector<std::string>{"Varrow, Tobin, ABC, 42, 03/15/2026"}));
}

TEST_F(TrainingReportTest, PathsThatNameNoTrainingRecords) {
    const std::string failed = "Could not find or read the data base file ";
    G().TrainingDataBasePath = "C:";
    BuildTrainingReport();
    EXPECT_EQ(h.lastMessage(), "Training data base not found.  Please enter the path or connection string in the "
                               "Setup Certification window.");
    EXPECT_EQ(dir.read("TRAINING.TXT"), failed + "C:\r\n");
    EXPECT_EQ(dir.read("TRAINING.CSV"), failed + "C:\r\n");

    // Neither a record directory nor an .mdb file (the extension's case
    // counts): an empty report, the names file written.
    G().TrainingDataBasePath = dir.str() + "records.MDB";
    BuildTrainingReport();
    EXPECT_EQ(h.lastMessage(), "The certification training data base was not recognized");
    EXPECT_EQ(txt(), heading());
    EXPECT_EQ(dir.read("TRAINING.CSV"), "");

    // A record directory that is not there, or an Access file that is not.
    const std::string missing = dir.str() + "gone/ESD/Records";
    G().TrainingDataBasePath = missing;
    BuildTrainingReport();
    EXPECT_EQ(h.lastMessage(), "Could not find the certification training data base file " + missing);
    EXPECT_EQ(dir.read("TRAINING.TXT"), failed + missing + "\r\n");
    EXPECT_EQ(h.messages.back().seconds, 2);

    // Carried-over settings write the directory with backslashes.
    const std::string carried = records({{"d0000001.rcd", recordFile("0042", "Tobin Varrow",
                                                                     {"a, 03/15/2026 [Last Activity]", "85% *[Cert. Test]*"})}});
    std::string windowsForm = carried;
    const std::size_t at = windowsForm.find("/ESD/Records");
    windowsForm.replace(at, std::string("/ESD/Records").size(), "\\ESD\\Records\\");
    G().TrainingDataBasePath = windowsForm;
    BuildTrainingReport();
    EXPECT_EQ(csv(), (std::vector<std::string>{"Varrow, Tobin, ABC, 42, 03/15/2026"}));

    // A report file that cannot be written ends the run at once.
    G().TrainingTxtPath = dir.str() + "nodir/TRAINING.TXT";
    BuildTrainingReport();
    EXPECT_EQ(h.lastMessage(), "Could not open or write to " + G().TrainingTxtPath);
}

// --- Access mode -------------------------------------------------------------------

class TrainingDataBaseTest : public TrainingReportTest {
protected:
    // The training program's three tables in a data base file whose name
    // ends in .mdb. With `noJoins` the Users.ID column is given a collation
    // the driver does not have, so any statement that compares it (the
    // joined statement) is refused while each table reads alone.
    std::string trainingDb(bool noJoins) {
        vtest::UsePrivateOdbcDrivers();
        const std::string file = dir.str() + "QuennickStudentRecords.mdb";
        odbc::Environment env;
        odbc::Connection c(env);
        c.open("DRIVER=SQLite3;Database=" + file, 5);
        c.execute("CREATE TABLE Users (ID INTEGER, UserName TEXT, FirstName TEXT, LastName TEXT)");
        c.execute("CREATE TABLE UserCourseInfo (UserID INTEGER, CourseID INTEGER, DateLastCompleted TEXT)");
        c.execute("CREATE TABLE Courses (ID INTEGER, CourseName TEXT)");
        const std::vector<std::vector<odbc::Value>> users = {
            {"1", "42", "Tobin", "Varrow"}, {"2", "0043", "Ada", "Quill"}, {"3", "77", "Al", "Lee"},
            {"4", "9", "Ben", "Noor"},      {"5", "88", "No", "Course"}};
        for (const auto& u : users) c.execute("INSERT INTO Users VALUES (?, ?, ?, ?)", u);
        c.execute("INSERT INTO Courses VALUES (10, 'ESD basics')");
        c.execute("INSERT INTO Courses VALUES (11, 'ESD refresher')");
        const std::vector<std::vector<odbc::Value>> done = {
            {"1", "10", "2026-03-15 00:00:00"},  // Varrow: two courses, the later expiry counts
            {"1", "11", "2026-05-01 10:30:00"},
            {"2", "10", "2026-04-01 00:00:00"},  // Quill: user name "0043" is her ID part
            {"3", "10", "2026-06-01 00:00:00"},  // Lee: no ID 77, matched by the names
            {"4", "10", "2000-06-01 00:00:00"},  // before 2001: not taken
            {"5", "99", "2026-06-01 00:00:00"},  // a course that does not exist
            {"4", "11", std::nullopt},           // never completed
        };
        for (const auto& d : done) c.execute("INSERT INTO UserCourseInfo VALUES (?, ?, ?)", d);
        if (noJoins) {
            c.execute("PRAGMA writable_schema=ON");
            c.execute("UPDATE sqlite_master SET sql='CREATE TABLE Users (ID INTEGER COLLATE joinless, UserName TEXT, "
                      "FirstName TEXT, LastName TEXT)' WHERE name='Users'");
        }
        c.close();
        return file;
    }

};

// Both ways of reading give the same report.
TEST_F(TrainingDataBaseTest, JoinedStatement) {
    if (!vtest::SqliteOdbcDriverPresent()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    G().TrainingDataBasePath = trainingDb(false);
    BuildTrainingReport();
    expectDataBaseReport();
}

TEST_F(TrainingDataBaseTest, ADriverWithoutJoinsIsReadTableByTable) {
    if (!vtest::SqliteOdbcDriverPresent()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    const std::string file = trainingDb(true);
    {
        // The driver really refuses the joined statement.
        odbc::Environment env;
        odbc::Connection c(env);
        c.open(TrainingConnectString(file), 5);
        EXPECT_THROW(c.query(TrainingStatement()), odbc::OdbcError);
    }
    G().TrainingDataBasePath = file;
    BuildTrainingReport();
    expectDataBaseReport();
}

TEST_F(TrainingDataBaseTest, AccessIdsCompareAsTextAndAMissingFileIsTold) {
    if (!vtest::SqliteOdbcDriverPresent()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    // Quill's ID part written without its zeros no longer matches "0043";
    // her names do not match either: nothing changes for her.
    G().Employees.Modify(1, [](EmployeeRecord& r) {
        r.EmployeeId = "XYZ-43";
        r.FirstName = "Adele";
        r.FullName = "Quill, Adele";
    });
    G().TrainingDataBasePath = trainingDb(false);
    BuildTrainingReport();
    EXPECT_EQ(expiryOf(1), kOld);
    EXPECT_EQ(csv().size(), 2u);

    G().TrainingDataBasePath = dir.str() + "missing.mdb";
    BuildTrainingReport();
    EXPECT_EQ(h.lastMessage(), "Could not find the certification training data base file " + dir.str() + "missing.mdb");
    EXPECT_EQ(dir.read("TRAINING.TXT"), "Could not find or read the data base file " + dir.str() + "missing.mdb\r\n");

    // A file that is there but is no data base at all says so.
    const DateValue before = expiryOf(0);
    dir.write("notes.mdb", "These are notes, typed in a text editor.\r\n");
    G().TrainingDataBasePath = dir.str() + "notes.mdb";
    BuildTrainingReport();
    EXPECT_EQ(h.lastMessage(), "The file " + dir.str() + "notes.mdb is not an Access data base.");
    EXPECT_EQ(dir.read("TRAINING.TXT"), "Could not find or read the data base file " + dir.str() + "notes.mdb\r\n");
    EXPECT_EQ(dir.read("notes.mdb"), "These are notes, typed in a text editor.\r\n");
    EXPECT_EQ(expiryOf(0), before);
}

}  // namespace
