// Occupancy report: the pairing of tests and exits over a real log, the
// filters, the empty report, the exit setting and the failures.
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings.h"
#include "core/state.h"
#include "reports/occupancy.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

class OccupancyReportTest : public vtest::reports::ReportTest {
protected:
    const DateValue start = MakeDate(2026, 3, 2) + MakeTime(8, 0, 0);
    const DateValue stop = MakeDate(2026, 3, 2) + MakeTime(16, 0, 0);
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.LogExitTime = -1;
        h.setClock(2026, 3, 4, 7, 5, 9);
        dir.write("LOG.TXT", slurp(kFixtures / "occupancy_log.txt"));
    }
    std::string txt() { return dir.read("OCCUPANCY.TXT"); }
    std::string csv() { return dir.read("OCCUPANCY.CSV"); }
};

// In the log: Early tested before the start; Alder tested (station, GMT);
// Birch left within a day of the stop, Cedar (a communication failure) more
// than a day after it; Dunn tested twice; Fern and Gray share ID 7 in two
// groups; Hale's lines stand out of time order; Iris tested after the stop.
TEST_F(OccupancyReportTest, GoldenFilesPairTestsAndExitsInFileOrder) {
    SharedState& g = G();
    g.ReportStartDate = start;
    g.ReportStopDate = stop;
    g.ReportWorkGroups = "";
    g.ReportEmployeeName = "";
    BuildOccupancyReport();
    EXPECT_TRUE(h.questions.empty());
    EXPECT_EQ(txt(), slurp(kFixtures / "occupancy_all.txt"));
    EXPECT_EQ(csv(), slurp(kFixtures / "occupancy_all.csv"));
}

TEST_F(OccupancyReportTest, GroupAndEmployeeFilters) {
    BuildOccupancyReport(start, stop, "CBS;NBC", "");
    auto c = lines(csv());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].substr(0, 15), "Cedar, Cy, CBS-");
    EXPECT_EQ(c[1].substr(0, 14), "Dunn, Di, NBC-");

    // Gray's record of group XYZ removes Fern's (ID 7) only when it is read.
    BuildOccupancyReport(start, stop, "ABC", "");
    c = lines(csv());
    ASSERT_EQ(c.size(), 4u);  // Alder, Fern, Hale, Iris
    EXPECT_EQ(c[1].substr(0, 10), "Fern, Flo,");

    BuildOccupancyReport(start, stop, "", "Dunn, Di");
    c = lines(csv());
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NE(c[0].find("11:00:00"), std::string::npos);
    BuildOccupancyReport(start, stop, "", "dunn, di");
    EXPECT_EQ(csv(), " \r\n");
}

TEST_F(OccupancyReportTest, NobodyInTheAreaGivesASingleBlankLine) {
    BuildOccupancyReport(MakeDate(2026, 5, 1), MakeDate(2026, 5, 2), "", "");
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "Acme Occupancy report - (lists who is still in the area) from 5/1/2026 00:00 to 5/2/2026 00:00   "
                    "as of 3/4/2026 07:05");
    EXPECT_EQ(t[2], " ");
    EXPECT_EQ(csv(), " \r\n");
}

TEST_F(OccupancyReportTest, ExitFeatureOffTellsAndTouchesNothing) {
    dir.write("OCCUPANCY.TXT", "old\r\n");
    G().LogExitTime = 0;
    BuildOccupancyReport(start, stop, "", "");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text,
              "The Exit feature is not enabled in the General Configuration Setup Window.  Please refer to the "
              "online manual");
    EXPECT_EQ(txt(), "old\r\n");
    EXPECT_FALSE(fs::exists(dir.file("OCCUPANCY.CSV")));
}

TEST_F(OccupancyReportTest, FailuresAreToldWithTheirReason) {
    dir.write("OCCUPANCY.TXT", "old\r\n");
    // A record whose time gives no time of day is left out; the report is
    // made of the other records.
    dir.write("LOG.TXT", "Alder, Ann, ABC-2, 03-02-2026, 25:99:00, Wok, L- , R- ,   1.20,     -,     -\r\n"
                         "Birch, Bo, ABC-3, 03-02-2026, 09:00:00, Wok, L- , R- ,   1.20,     -,     -\r\n");
    BuildOccupancyReport(start, stop, "", "");
    EXPECT_TRUE(h.questions.empty());
    ASSERT_EQ(lines(csv()).size(), 1u);
    EXPECT_EQ(lines(csv())[0].substr(0, 10), "Birch, Bo,");

    fs::remove(dir.file("LOG.TXT"));
    dir.write("OCCUPANCY.TXT", "old\r\n");
    BuildOccupancyReport(start, stop, "", "");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text.rfind(" Error opening Log file to read for Occupancy report. ", 0), 0u);
    EXPECT_GT(h.questions[0].text.size(), std::string(" Error opening Log file to read for Occupancy report. ").size());
    EXPECT_EQ(txt(), "old\r\n");

    dir.write("LOG.TXT", slurp(kFixtures / "occupancy_log.txt"));
    G().OccupancyCsvPath = (dir.path() / "missing" / "OCCUPANCY.CSV").string();
    BuildOccupancyReport(start, stop, "", "");
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text.rfind(" Error opening occupancy log .CSV file to write. ", 0), 0u);
    EXPECT_EQ(txt(), "");

    G().OccupancyTxtPath = (dir.path() / "missing" / "OCCUPANCY.TXT").string();
    BuildOccupancyReport(start, stop, "", "");
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[2].text.rfind(" Error opening occupancy log file to write. ", 0), 0u);
}

}  // namespace
