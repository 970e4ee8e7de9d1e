// Individual log report: golden files from a real log, the employee and
// period filters, the display form and the failure messages.
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings.h"
#include "core/state.h"
#include "reports/daily_log.h"
#include "reports/individual.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

class IndividualReportTest : public vtest::reports::ReportTest {
protected:
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        // Zero selects the plain report; the last test sets -1 to get the one paired with exits.
        g.LogExitTime = 0;
        g.DisabledStrapColumns = 0;
        h.setClock(2026, 3, 10, 9, 0, 0);
        dir.write("LOG.TXT", slurp(kFixtures / "individual_log.txt"));
    }
    // Reads the file anew on each call, so after several builds in one test it gives the latest
    // result.
    std::string txt() { return dir.read("INDIV.TXT"); }
    std::string csv() { return dir.read("INDIV.CSV"); }
};

TEST_F(IndividualReportTest, GoldenFilesForEverybodyOverTwoDays) {
    SharedState& g = G();
    g.ReportStartDate = MakeDate(2026, 3, 2);
    g.ReportStopDate = MakeDate(2026, 3, 3);
    // An empty name selects every employee.
    g.ReportEmployeeName = "";
    BuildIndividualLogReport();
    EXPECT_TRUE(h.questions.empty());
    EXPECT_EQ(txt(), slurp(kFixtures / "individual_all.txt"));
    EXPECT_EQ(csv(), slurp(kFixtures / "individual_all.csv"));
}

TEST_F(IndividualReportTest, EmployeeAndPeriodSelectWholeDaysAndExactNames) {
    // One day: every record of it, whatever its time.
    BuildIndividualLogReport(MakeDate(2026, 3, 3), MakeDate(2026, 3, 3), "");
    // The stop date is midnight at the start of 3 March, yet the record of 23:59:59 is included:
    // the filter compares days, not moments.
    ASSERT_EQ(lines(txt()).size(), 1u);
    EXPECT_NE(lines(txt())[0].find("23:59:59"), std::string::npos);

    // One employee: the line spelt in capitals is dropped.
    BuildIndividualLogReport(MakeDate(2026, 3, 1), MakeDate(2026, 3, 4), "Varrow, Tobin");
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(lines(csv()).size(), 4u);
    // The TXT lines begin with a blank, so the 15 characters are that blank, the name and its
    // closing comma.
    for (const auto& line : t) EXPECT_EQ(line.substr(0, 15), " Varrow, Tobin,");

    // A start after the stop: both files empty.
    BuildIndividualLogReport(MakeDate(2026, 3, 4), MakeDate(2026, 3, 1), "");
    // A reversed period is no error: the four lines of the build before are cleared away and no
    // message appears.
    EXPECT_EQ(txt(), "");
    EXPECT_EQ(csv(), "");
    EXPECT_TRUE(h.questions.empty());
}

TEST_F(IndividualReportTest, SwitchedOffStrapColumnsAreLeftOut) {
    // The value is a sum of switches, here 1 + 2, which leaves the wrist column alone in both
    // status and resistance.
    G().DisabledStrapColumns = 3;  // both feet off
    BuildIndividualLogReport(MakeDate(2026, 3, 2), MakeDate(2026, 3, 2), "Quill, Ada");
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 1u);
    // The ID is right-aligned to end at column 40: 13 characters of name, 22 blanks and the 5 of
    // XYZ-7. The CSV pads the ID on its right instead.
    EXPECT_EQ(t[0], " Quill, Ada, " + std::string(22, ' ') + "XYZ-7 , 3/2/2026, 08:00:00,  Wok,   1.20, A01, -5");
    EXPECT_EQ(lines(csv())[0], "Quill, Ada                 , XYZ-7              , 3/2/2026, 08:00:00,  Wok,   1.20, A01, -5");
}

TEST_F(IndividualReportTest, FailuresAreToldAndLeaveTheFilesEmpty) {
    // Old text in both files makes the empty results below meaningful: they were emptied before
    // the log failed to open.
    dir.write("INDIV.TXT", "old\r\n");
    dir.write("INDIV.CSV", "old\r\n");
    fs::remove(dir.file("LOG.TXT"));
    BuildIndividualLogReport(MakeDate(2026, 3, 1), MakeDate(2026, 3, 4), "");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening Log file to read for daily report");
    EXPECT_EQ(txt(), "");
    EXPECT_EQ(csv(), "");

    // The log is still gone, yet only the CSV failure is told, so the CSV is opened before the log
    // and the first failure ends the build.
    G().IndivCsvPath = (dir.path() / "missing" / "INDIV.CSV").string();
    BuildIndividualLogReport(MakeDate(2026, 3, 1), MakeDate(2026, 3, 4), "");
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text, " Error opening individual log .CSV file to write");

    G().IndivTxtPath = (dir.path() / "missing" / "INDIV.TXT").string();
    BuildIndividualLogReport(MakeDate(2026, 3, 1), MakeDate(2026, 3, 4), "");
    // One more message, not three, although all three paths now fail: the TXT file is opened first
    // of all.
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[2].text, " Error opening daily log file to write");
}

TEST_F(IndividualReportTest, WithExitsLoggedTheExitPairedReportFillsTheIndividualFiles) {
    SharedState& g = G();
    g.LogExitTime = -1;
    g.ReportStartDate = MakeDate(2026, 3, 1);
    g.ReportStopDate = MakeDate(2026, 3, 4);
    g.ReportEmployeeName = "Varrow, Tobin";
    g.ReportWorkGroups = "";
    BuildIndividualLogReport();
    // Runs on the same shared period, name and groups as the build above, so these must not change
    // between the two calls.
    BuildExitLogReport(dir.file("PAIRED.TXT").string(), dir.file("PAIRED.CSV").string());
    // Two empty files would also be equal, so the comparison needs this check first.
    EXPECT_FALSE(txt().empty());
    EXPECT_EQ(txt(), dir.read("PAIRED.TXT"));
    EXPECT_EQ(csv(), dir.read("PAIRED.CSV"));
    // The test before the exit carries the exit's time.
    EXPECT_NE(txt().find("17:00:00"), std::string::npos);
}

}  // namespace
