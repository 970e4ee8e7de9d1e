// The monthly test report: golden REPORT.TXT and REPORT.CSV from small
// LOG.TXT and NAMES.TXT files, the strap-column layouts, the filters, the
// previous year, the unmatched names and the failure stages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/datetime.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "reports/monthly_test_report.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

// Runs the monthly report against a scripted clock and a scratch folder, then checks the two files
// it writes and the messages the host records. SetUp loads four employees and a log, and each test
// changes settings, log or folders before it builds. Most tests call BuildMonthlyReportFiles with
// explicit parameters, while the previous-year test first goes through BuildMonthlyReport, which
// takes its choices from the shared state. Expected line positions rest on eight heading lines
// when three straps are shown, then one row per selected employee, then the unmatched names.
class MonthlyTestReportTest : public vtest::reports::ReportTest {
protected:
    // The order matters: NAMES.TXT must be on disk before ReadNamesFile fills the table. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        useProgramDir(true);
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.DisabledStrapColumns = 0;
        // With the clock in March 2024, month 2 is already past, so it means February 2024 with 29
        // days and raises no previous-year message.
        h.setClock(2024, 3, 15, 10, 0, 0);
        dir.write("NAMES.TXT", slurp(kFixtures / "monthly_test_NAMES.TXT"));
        ASSERT_TRUE(ReadNamesFile());
        // Row counts below depend on this number, such as 8 headings + 4 employees = 12 lines.
        ASSERT_EQ(g.EmployeeCount, 4);
        dir.write("LOG.TXT", slurp(kFixtures / "monthly_test_LOG.TXT"));
    }

    // The defaults select everyone: an empty group list and -1 as the employee. Otherwise employee
    // is a zero-based table index, so 1 picks Baker, whom the CSV numbers 2.
    static MonthlyReportParams month(int m, std::string groups = "", int32_t employee = -1) {
        return MonthlyReportParams{m, std::move(groups), employee};
    }
    std::string txt() const { return dir.read("txt/REPORT.TXT"); }
    std::string csv() const { return dir.read("csv/REPORT.CSV"); }
};

TEST_F(MonthlyTestReportTest, GoldenFilesOfALeapFebruary) {
    // Last reading of the day decides per strap, an unmeasured status keeps
    // the code, a leave letter covers a tested day, a high reading of an
    // unused strap is no result, other months and years and dates not written
    // mm-dd-yyyy do not count, and the names the table lacks are listed once
    // per spelling, comfail and exit records included.
    ASSERT_TRUE(BuildMonthlyReportFiles(month(2)));
    // The whole text is compared, so a change in padding or wording must be carried into the
    // fixture as well.
    EXPECT_EQ(txt(), slurp(kFixtures / "monthly_test_REPORT.TXT"));
    EXPECT_EQ(csv(), slurp(kFixtures / "monthly_test_REPORT.CSV"));
    EXPECT_TRUE(h.questions.empty());
}

TEST_F(MonthlyTestReportTest, OneStrapColumnLayout) {
    G().DisabledStrapColumns = 6;  // right heel only
    G().Reports12Hour = 1;
    ASSERT_TRUE(BuildMonthlyReportFiles(month(2)));
    EXPECT_EQ(txt(), slurp(kFixtures / "monthly_test_single_REPORT.TXT"));
}

TEST_F(MonthlyTestReportTest, StrapColumnsShown) {
    struct Case {
        int16_t setting;
        const char* strapLine;  // after the 48 blanks
        const char* alderDay4;  // TXT cell of day 4
        std::size_t legendLines;
    };
    // The setting is a bit mask of hidden columns: 4 wrist, 2 left heel, 1 right heel. Thus 5
    // hides wrist and right heel and leaves "H". Hiding all three with 7 gives the same layout as
    // 0.
    const Case cases[] = {
        {0, "For Wrist strap, Left Heel, Right Heel, ", "LHg ", 3},
        {7, "For Wrist strap, Left Heel, Right Heel, ", "LHg ", 3},
        {4, "For Left Heel, Right Heel, ", "Hg ", 3},
        {1, "For Wrist strap, Left Heel, ", "LH ", 3},
        {3, "For Wrist strap, ", "L  ", 1},
        {5, "For Left Heel, ", "H  ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("DisabledStrapColumns " + std::to_string(c.setting));
        G().DisabledStrapColumns = c.setting;
        ASSERT_TRUE(BuildMonthlyReportFiles(month(2)));
        const auto t = lines(txt());
        EXPECT_EQ(t[1], std::string(48, ' ') + c.strapLine);
        // Three legend lines put the first employee at index 8, one legend line at index 6.
        const std::size_t row = 2 + c.legendLines + 3;  // legend, empty line, day numbers, labels
        ASSERT_GT(t.size(), row);
        EXPECT_EQ(t[row].substr(0, 12), "    1  Alder");
        // The width includes the padding: 4 characters for three straps, 3 for two or one. Day 4
        // follows 47 leading characters and three cells, so it starts at 59 or 56.
        const std::size_t cell = std::string(c.alderDay4).size();
        EXPECT_EQ(t[row].substr(47 + 3 * cell, cell), c.alderDay4);
    }
}

TEST_F(MonthlyTestReportTest, FiltersNumberTheTxtRowsAndKeepTheTableIndexInTheCsv) {
    ASSERT_TRUE(BuildMonthlyReportFiles(month(2, "PRD")));
    auto t = lines(txt());
    // The 7 are three lines that lead into the list, its title last, and four names. The group
    // filter leaves that list in place.
    ASSERT_EQ(t.size(), 11u + 7);  // headings, three rows, the unmatched names
    EXPECT_EQ(t[8].substr(0, 12), "    1  Alder");
    EXPECT_EQ(t[9].substr(0, 12), "    2  Crane");
    EXPECT_EQ(t[10].substr(0, 11), "    3  Dunn");
    auto c = lines(csv());
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1].substr(0, 14), " 1, Alder, Ann");
    EXPECT_EQ(c[2].substr(0, 15), " 3, Crane, Cara");
    EXPECT_EQ(c[3].substr(0, 14), " 4, Dunn, Dale");

    ASSERT_TRUE(BuildMonthlyReportFiles(month(2, "", 1)));
    c = lines(csv());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].substr(0, 14), " 2, Baker, Ben");
    EXPECT_EQ(lines(txt())[8].substr(0, 12), "    1  Baker");
}

TEST_F(MonthlyTestReportTest, LaterMonthIsTakenFromThePreviousYear) {
    // Month 12 is greater than the current month 1, so the year becomes 2024.
    h.setClock(2025, 1, 1, 0, 5, 0);
    G().ReportMonth = 12;
    G().ReportWorkGroups.clear();
    G().ReportEmployeeIndex = -1;
    BuildMonthlyReport();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "The month specified is greater than this month, so will use the previous year data.");
    const auto t = lines(txt());
    EXPECT_NE(t[0].find(" Monthly ESD Protection Test Report for December 2024    as of 1/1/2025 00:05:00"),
              std::string::npos);
    EXPECT_EQ(t[6].size(), 47u + 31 * 4);  // 31 day numbers
    EXPECT_EQ(lines(csv())[0], " 12, =Month,  2024, =Year, as of 1/1/2025 00:05:00");

    // A 30-day month has no column 31; an empty table gives the headings only.
    ASSERT_TRUE(BuildMonthlyReportFiles(month(11)));
    EXPECT_EQ(lines(txt())[6].size(), 47u + 30 * 4);
    G().EmployeeCount = 0;
    // Giving the table the stamp of the file on disk makes it count as current. A reload of
    // NAMES.TXT would bring the four employees back.
    G().NamesFileTimeStamp = NamesFileStamp(NamesFilePathNow());
    // With no employees, any name in the log could end up in the unmatched list and add lines to
    // the headings.
    dir.write("LOG.TXT", "");
    ASSERT_TRUE(BuildMonthlyReportFiles(month(11)));
    EXPECT_EQ(lines(txt()).size(), 8u);
    EXPECT_EQ(lines(csv()).size(), 1u);
}

TEST_F(MonthlyTestReportTest, AtMostAThousandUnmatchedNames) {
    std::string log;
    // One name more than the limit, so Name1001 must be dropped.
    for (int k = 1; k <= 1001; ++k)
        log += "Name" + std::to_string(k) + ", Gone, PRD-1, 02-01-2024, 08:00:00, Wok, Lok, Rok, 1, 1, 1\r\n";
    // A known name returns on another day when the list is full, and the count must stay at 1000.
    log += "Name1, Gone, PRD-1, 02-02-2024, 08:00:00, Wok, Lok, Rok, 1, 1, 1\r\n";
    dir.write("LOG.TXT", log);
    ASSERT_TRUE(BuildMonthlyReportFiles(month(2)));
    const auto t = lines(txt());
    ASSERT_EQ(t.size(), 12u + 3 + 1000);
    EXPECT_EQ(t[14], "The following names were found in the log file but have been changed or deleted in the names file");
    EXPECT_EQ(t[15], "Name1, Gone");
    EXPECT_EQ(t.back(), "Name1000, Gone");
}

TEST_F(MonthlyTestReportTest, FailureStagesAndABadMonth) {
    // The old contents act as markers that show which output a failed build has reached.
    dir.write("txt/REPORT.TXT", "old txt\r\n");
    dir.write("csv/REPORT.CSV", "old csv\r\n");
    fs::remove(dir.file("LOG.TXT"));
    ASSERT_FALSE(BuildMonthlyReportFiles(month(2)));
    ASSERT_EQ(h.questions.size(), 1u);
    // Searching backwards from position 0 tests for a prefix, which leaves the system's reason
    // after it free to vary.
    EXPECT_EQ(h.questions[0].text.rfind(" Error opening Log file " + G().LogFilePath + " to read: ", 0), 0u);
    EXPECT_EQ(txt(), "old txt\r\n");
    EXPECT_EQ(csv(), "old csv\r\n");

    // A month number outside 1 to 12 touches no file.
    dir.write("LOG.TXT", slurp(kFixtures / "monthly_test_LOG.TXT"));
    ASSERT_FALSE(BuildMonthlyReportFiles(month(13)));
    // The bad month is reported too, and messages pile up over the test, so each stage looks at
    // the next index.
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(txt(), "old txt\r\n");

    fs::remove_all(dir.path() / "csv");
    ASSERT_FALSE(BuildMonthlyReportFiles(month(2)));
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[2].text.rfind(" Error opening report .CSV file " + G().ReportCsvPath + " to write: ", 0), 0u);
    // The TXT is written before the CSV is opened, so it already holds the new report when the CSV
    // fails.
    EXPECT_NE(txt().find("February 2024"), std::string::npos);

    // The csv folder is restored so that the missing txt folder is the sole cause of the next
    // failure, which must leave the CSV as it was.
    fs::create_directories(dir.path() / "csv");
    dir.write("csv/REPORT.CSV", "old csv\r\n");
    fs::remove_all(dir.path() / "txt");
    ASSERT_FALSE(BuildMonthlyReportFiles(month(2)));
    ASSERT_EQ(h.questions.size(), 4u);
    EXPECT_EQ(h.questions[3].text.rfind(" Error opening report file " + G().ReportTxtPath + " to write: ", 0), 0u);
    EXPECT_EQ(csv(), "old csv\r\n");
}

}  // namespace
