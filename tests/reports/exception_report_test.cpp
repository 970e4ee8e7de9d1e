// The exception report and the twice-tested exception report: golden
// EXCEPT.TXT and EXCEPT.CSV from small LOG.TXT and NAMES.TXT files, the
// filters and switches, and the three failure stages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/datetime.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "reports/exception_report.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

class ExceptionReportTest : public vtest::reports::ReportTest {
protected:
    void SetUp() override {
        useProgramDir(true);
        SharedState& g = G();
        g.CompanyName = "Acme";
        h.setClock(2026, 3, 10, 18, 30, 45);
        dir.write("NAMES.TXT", slurp(kFixtures / "exception_NAMES.TXT"));
        ASSERT_TRUE(ReadNamesFile());
        ASSERT_EQ(g.EmployeeCount, 11);
    }

    void useLog(const std::string& fixture) { dir.write("LOG.TXT", slurp(kFixtures / fixture)); }

    static ExceptionReportParams period(int startHour, int startMinute, int stopHour, int stopMinute) {
        ExceptionReportParams p;
        p.StartDate = MakeDate(2026, 3, 10) + MakeTime(startHour, startMinute, 0);
        p.StopDate = MakeDate(2026, 3, 10) + MakeTime(stopHour, stopMinute, 0);
        return p;
    }

    std::string txt() const { return dir.read("txt/EXCEPT.TXT"); }
    std::string csv() const { return dir.read("csv/EXCEPT.CSV"); }
};

TEST_F(ExceptionReportTest, GoldenFilesOfAPeriod) {
    // Ends of the period included, seconds dropped (17:59:40 counts for a stop
    // at 17:59), the last status per strap decides, a comfail sets all three,
    // names match in any letter case, leave letters replace the codes, the
    // ignored work group is left out, and a wrist-only employee's low feet
    // reach the CSV only.
    useLog("exception_LOG.TXT");
    ASSERT_TRUE(BuildExceptionReportFiles(period(8, 0, 17, 59), ExceptionReportKind::Exceptions));
    EXPECT_EQ(txt(), slurp(kFixtures / "exception_EXCEPT.TXT"));
    EXPECT_EQ(csv(), slurp(kFixtures / "exception_EXCEPT.CSV"));
    EXPECT_TRUE(h.questions.empty());
}

TEST_F(ExceptionReportTest, ShowFailedOnlyLeavesOutTheUntestedAndTheLeaveLegend) {
    useLog("exception_LOG.TXT");
    G().ShowFailedOnly = -1;
    ASSERT_TRUE(BuildExceptionReportFiles(period(8, 0, 17, 59), ExceptionReportKind::Exceptions));
    EXPECT_EQ(txt(), slurp(kFixtures / "exception_failed_only_EXCEPT.TXT"));
    const auto c = lines(csv());
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1], " 1, Alder, Ann, PRD-101, ggH");
    EXPECT_EQ(c[2], " 2, Dunn, Dale, PRD-104, ***");
    EXPECT_EQ(c[3], " 3, Gray, Gil, QA-202, gLL");
}

TEST_F(ExceptionReportTest, FiltersOfWorkGroupsAndEmployee) {
    useLog("exception_LOG.TXT");
    struct Case {
        const char* groups;
        int32_t employee;
        std::vector<std::string> txtUsers;  // last names listed in EXCEPT.TXT
    };
    const Case cases[] = {
        {"QA; !M!", -1, {"Hart"}},          // the ignored group counts when the list names it
        {"PRD", -1, {"Alder", "Crane", "Dunn", "Ellis", "Jones"}},
        {"", 3, {"Dunn"}},
        {"", 1, {}},                        // Baker passed: header lines only
        {"prd", -1, {}},                    // letter case counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("groups '") + c.groups + "' employee " + std::to_string(c.employee));
        ExceptionReportParams p = period(8, 0, 17, 59);
        p.WorkGroups = c.groups;
        p.EmployeeIndex = c.employee;
        ASSERT_TRUE(BuildExceptionReportFiles(p, ExceptionReportKind::Exceptions));
        const auto t = lines(txt());
        ASSERT_EQ(t.size(), 7 + c.txtUsers.size());
        for (std::size_t k = 0; k < c.txtUsers.size(); ++k) {
            EXPECT_EQ(t[7 + k].substr(0, 6), std::string(4, ' ') + std::to_string(k + 1) + " ");
            EXPECT_EQ(t[7 + k].substr(7, c.txtUsers[k].size()), c.txtUsers[k]);
        }
    }
}

TEST_F(ExceptionReportTest, TimeWindowInTheHeaderAndTheBuilderOfTheSharedParameters) {
    useLog("exception_LOG.TXT");
    SharedState& g = G();
    g.ReportStartDate = MakeDate(2026, 3, 10) + MakeTime(8, 0, 0);
    g.ReportStopDate = MakeDate(2026, 3, 10) + MakeTime(17, 59, 0);
    g.ReportDay = 0;
    g.ReportWorkGroups.clear();
    g.ReportEmployeeIndex = -1;
    g.ExceptionWindowStart = MakeTime(6, 5, 0);
    g.ExceptionWindowStop = MakeTime(23, 59, 59);
    BuildExceptionReport();
    EXPECT_EQ(g.ReportDay, MakeDate(2026, 3, 10));  // set from the stop date
    const auto t = lines(txt());
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[1], "    For Wrist strap, Left Heel, and Right Heel  from 6:5 - 23:59");
    EXPECT_EQ(lines(csv())[0], "3/10/2026 ,   as of 3/10/2026 18:30:45");

    // A report day of its own shows that day's leave letters.
    g.ReportDay = MakeDate(2026, 3, 11);
    g.ExceptionWindowStart = 0;
    BuildExceptionReport();
    EXPECT_EQ(lines(txt())[1], "    For Wrist strap, Left Heel, and Right Heel");
    EXPECT_NE(txt().find("Ellis, Eve, "), std::string::npos);
    EXPECT_EQ(txt().find("VVV"), std::string::npos);
    EXPECT_NE(csv().find(" 4, Ellis, Eve, PRD-105, xxx"), std::string::npos);
}

TEST_F(ExceptionReportTest, TimeFieldsGiveHoursAndMinutesOnly) {
    // The period 00:00 to 00:30, both ends included. A time without ":" after
    // its first character is midnight; an hour or minute out of range is 0.
    struct Case {
        const char* time;
        const char* alderLine;  // codes of Alder in the CSV
    };
    const Case cases[] = {
        {"8", "Hgg"},         // no ":" : midnight
        {":30", "Hgg"},       // ":" first: midnight
        {"25:70:00", "Hgg"},  // 00:00
        {"25:30", "Hgg"},     // 00:30, the stop itself
        {"00:30:59", "Hgg"},  // seconds dropped
        {"00:31", "xxx"},
        {"12:00", "xxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        dir.write("LOG.TXT", std::string("Alder, Ann, PRD-101, 03-10-2026, ") + c.time +
                                 ", Whi, Lok, Rok, 001.20, 002.30, 003.40\r\n");
        ASSERT_TRUE(BuildExceptionReportFiles(period(0, 0, 0, 30), ExceptionReportKind::Exceptions));
        const auto v = lines(csv());
        ASSERT_GE(v.size(), 2u);
        EXPECT_EQ(v[1], std::string(" 1, Alder, Ann, PRD-101, ") + c.alderLine);
    }
}

TEST_F(ExceptionReportTest, TwiceTestedGoldenFiles) {
    // Exactly three hours between the passes lists the employee, 3:01 does
    // not; ends of the period are excluded; a comfail is no pass; the codes
    // of the last record still list an employee who passed twice.
    useLog("twice_tested_LOG.TXT");
    ASSERT_TRUE(BuildExceptionReportFiles(period(6, 0, 18, 0), ExceptionReportKind::NotTestedTwice));
    EXPECT_EQ(txt(), slurp(kFixtures / "twice_tested_EXCEPT.TXT"));
    EXPECT_EQ(csv(), slurp(kFixtures / "twice_tested_EXCEPT.CSV"));
}

TEST_F(ExceptionReportTest, TwiceTestedWithShowFailedOnly) {
    useLog("twice_tested_LOG.TXT");
    G().ShowFailedOnly = 1;
    ASSERT_TRUE(BuildExceptionReportFiles(period(6, 0, 18, 0), ExceptionReportKind::NotTestedTwice));
    const auto t = lines(txt());
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t[4], "");  // no leave legend lines
    EXPECT_EQ(t[5], "  #         USER                ID#           WLR");
    // Ives (never tested, xxx) and Frost (x--) are left out, Crane (---) too.
    for (const char* name : {"Ives", "Frost", "Crane"}) {
        EXPECT_EQ(txt().find(name), std::string::npos) << name;
        EXPECT_EQ(csv().find(name), std::string::npos) << name;
    }
    EXPECT_NE(txt().find("Alder"), std::string::npos);
}

TEST_F(ExceptionReportTest, FailureStages) {
    dir.write("txt/EXCEPT.TXT", "old txt\r\n");
    dir.write("csv/EXCEPT.CSV", "old csv\r\n");

    // No log: both files stay as they were.
    ASSERT_FALSE(BuildExceptionReportFiles(period(8, 0, 17, 59), ExceptionReportKind::Exceptions));
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text.rfind(" Error opening " + G().LogFilePath + " to read: ", 0), 0u);
    EXPECT_EQ(txt(), "old txt\r\n");
    EXPECT_EQ(csv(), "old csv\r\n");

    // The CSV directory gone: EXCEPT.TXT is written, the CSV failure told.
    useLog("exception_LOG.TXT");
    fs::remove_all(dir.path() / "csv");
    ASSERT_FALSE(BuildExceptionReportFiles(period(8, 0, 17, 59), ExceptionReportKind::NotTestedTwice));
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text.rfind(" Error opening exception report .CSV file to write: ", 0), 0u);
    EXPECT_NE(txt().find("Twice Tested"), std::string::npos);

    // The TXT directory gone: nothing is written.
    fs::create_directories(dir.path() / "csv");
    dir.write("csv/EXCEPT.CSV", "old csv\r\n");
    fs::remove_all(dir.path() / "txt");
    ASSERT_FALSE(BuildExceptionReportFiles(period(8, 0, 17, 59), ExceptionReportKind::Exceptions));
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[2].text.rfind(" Error opening exception report file to write: ", 0), 0u);
    EXPECT_EQ(csv(), "old csv\r\n");
}

}  // namespace
