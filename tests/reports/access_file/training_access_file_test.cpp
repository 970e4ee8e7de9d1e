// The training report on a real Access data base file through MDB Tools'
// ODBC driver, registered under the Access driver's name for this process.
// The file is tests/reports/fixtures/training_records.mdb, written by
// tests/support/make_training_mdb.py (no tool here writes the format); it
// holds the three tables of the training program with the same rows as the
// SQLite stand-in of the report's other tests, so it must give the same
// report.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

#include "platform/odbc/odbc.h"
#include "reports/training.h"
#include "support/odbc_drivers.h"
#include "../training_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

const fs::path kAccessFixture = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "training_records.mdb";
const fs::path kMaker = fs::path(__FILE__).parent_path().parent_path().parent_path() / "support" / "make_training_mdb.py";

class TrainingAccessFileTest : public TrainingReportTest {
protected:
    void SetUp() override {
        if (!vtest::MdbToolsOdbcDriverPresent()) GTEST_SKIP() << "MDB Tools' ODBC driver not installed";
        vtest::UsePrivateOdbcDrivers(vtest::AccessDriver::MdbTools);
        TrainingReportTest::SetUp();
        file = dir.str() + "QuennickStudentRecords.mdb";
        fs::copy_file(kAccessFixture, file);
    }
    std::string file;
};

TEST_F(TrainingAccessFileTest, TheFixtureIsWhatItsMakerWrites) {
    const std::string again = dir.str() + "again.mdb";
    QProcess p;
    p.start(QStringLiteral("python3"), {QString::fromStdString(kMaker.string()), QString::fromStdString(again)});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(dir.read("again.mdb"), dir.read("QuennickStudentRecords.mdb"));
    EXPECT_TRUE(IsAccessDataBaseFile(file));
}

TEST_F(TrainingAccessFileTest, TheDriverReadsTheTablesAndRefusesTheJoin) {
    odbc::Environment env;
    odbc::Connection c(env);
    c.open(TrainingConnectString(file), 5);
    EXPECT_THROW(c.query(TrainingStatement()), odbc::OdbcError);
    odbc::ResultSet users = c.query("SELECT ID, UserName, FirstName, LastName FROM Users");
    std::vector<std::string> names;
    for (; !users.atEnd(); users.moveNext())
        names.push_back(users.value("LastName").value_or("") + ", " + users.value("FirstName").value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Varrow, Tobin", "Quill, Ada", "Lee, Al", "Noor, Ben", "Course, No"}));
}

TEST_F(TrainingAccessFileTest, TheReportOverTheAccessFileGivesThePassesOfItsRows) {
    G().TrainingDataBasePath = file;
    BuildTrainingReport();
    expectDataBaseReport();
    // The names file holds the new dates.
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(expiryOf(0), MakeDate(2027, 5, 1));
}

}  // namespace
