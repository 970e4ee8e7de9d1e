// Monthly vacation report: golden files from a small table, the previous-year
// rule, leap February, the wide running number and the empty report.
#include <gtest/gtest.h>

#include <fstream>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "reports/report_common.h"
#include "reports/vacation.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

EmployeeRecord person(const std::string& last, const std::string& first, const std::string& id) {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = "1";
    return r;
}

class VacationReportTest : public vtest::reports::ReportTest {
protected:
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        h.setClock(2026, 3, 15, 9, 30, 5);
    }
    std::string txt() { return dir.read("VACATION.TXT"); }
    std::string csv() { return dir.read("VACATION.CSV"); }
};

TEST_F(VacationReportTest, GoldenFilesWithLeaveLettersAndGroupFilter) {
    EmployeeRecord a = person("Varrow", "Tobin", "ABC-123");
    // February 3rd and 4th are days 34 and 35 of the year.
    a.Attendance[33] = 'V';
    a.Attendance[34] = 'V';
    a.Attendance[59] = 'h';  // 1 March: not in February
    EmployeeRecord b = person("Quill", "Ada", "XYZ-7");
    b.Attendance[31] = 'S';  // 1 February
    b.Attendance[58] = 'n';  // 28 February
    EmployeeRecord c = person("Noor", "Ben", "CBS-9");
    c.Attendance[40] = '4';
    seed({a, b, c});

    BuildVacationReport(2, "", -1);
    EXPECT_EQ(txt(), slurp(kFixtures / "vacation_all.txt"));
    EXPECT_EQ(csv(), slurp(kFixtures / "vacation_all.csv"));
    EXPECT_TRUE(h.questions.empty());

    // With a group list the TXT rows count 1, 2 while the CSV rows keep the
    // table places 1 and 3.
    BuildVacationReport(2, "ABC;CBS", -1);
    EXPECT_EQ(txt(), slurp(kFixtures / "vacation_groups.txt"));
    EXPECT_EQ(csv(), slurp(kFixtures / "vacation_groups.csv"));

    // One employee picked.
    BuildVacationReport(2, "", 1);
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[4].substr(0, 4), "  1 ");
    EXPECT_NE(t[4].find("Quill"), std::string::npos);
    auto c2 = lines(csv());
    ASSERT_EQ(c2.size(), 2u);
    EXPECT_EQ(c2[1].substr(0, 16), " 2, Quill, Ada, ");
}

TEST_F(VacationReportTest, LaterMonthUsesThePreviousYearAndLeapFebruary) {
    EmployeeRecord a = person("Varrow", "Tobin", "ABC-123");
    a.Attendance[59] = 'X';   // day 60: 29 February in a leap year
    a.Attendance[334] = 'T';  // day 335: 1 December in 2025
    seed({a});

    h.setClock(2028, 3, 1, 8, 0, 0);  // 2028 is a leap year
    BuildVacationReport(2, "", -1);
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[2], std::string(43, ' ') + [] {
        std::string s;
        for (int d = 1; d <= 29; ++d) s += d < 10 ? " " + std::to_string(d) + " " : " " + std::to_string(d);
        return s;
    }());
    EXPECT_EQ(t[4].size(), 4u + 41u + 29u * 3u);
    EXPECT_EQ(t[4].substr(4 + 41 + 28 * 3), "X  ");
    EXPECT_TRUE(h.questions.empty());

    h.setClock(2026, 1, 10, 8, 0, 0);
    BuildVacationReport(12, "", -1);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "The month specified is greater than this month, so will use the previous year data.");
    t = lines(txt());
    EXPECT_NE(t[0].find(" Monthly Vacation Report for December  2025    as of 1/10/2026 08:00:00"), std::string::npos);
    EXPECT_EQ(t[4].substr(4 + 41, 3), "T  ");
    EXPECT_EQ(lines(csv())[0], " 12, =Month,  2025, =Year, as of 1/10/2026 08:00:00");

    h.setClock(2027, 3, 1, 8, 0, 0);
    BuildVacationReport(2, "", -1);
    EXPECT_EQ(lines(txt())[4].size(), 4u + 41u + 28u * 3u);
}

TEST_F(VacationReportTest, ThousandthRowWidensItsNumberAndEmptyReportsKeepHeadings) {
    std::vector<EmployeeRecord> many;
    for (int i = 0; i < 1000; ++i) many.push_back(person("L" + std::to_string(i), "F", "G-" + std::to_string(i)));
    seed(many);
    BuildVacationReport(3, "", -1);
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 1004u);
    EXPECT_EQ(t[1002].substr(0, 4), "999 ");
    EXPECT_EQ(t[1003].substr(0, 5), "1000 ");
    EXPECT_EQ(t[1003].size(), t[1002].size() + 1);

    // A filter that lists nobody, then an empty table: headings only.
    BuildVacationReport(3, "NONE", -1);
    EXPECT_EQ(lines(txt()).size(), 4u);
    EXPECT_EQ(lines(csv()).size(), 1u);
    G().EmployeeCount = 0;
    BuildVacationReport(3, "", -1);
    EXPECT_EQ(lines(txt()).size(), 4u);
    EXPECT_EQ(lines(csv()).size(), 1u);
}

TEST_F(VacationReportTest, UnwritableFilesAreToldAndAMonthOutOfRangeWritesNothing) {
    seed({person("Varrow", "Tobin", "ABC-123")});
    dir.write("VACATION.TXT", "old\r\n");
    dir.write("VACATION.CSV", "old csv\r\n");
    BuildVacationReport(13, "", -1);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(txt(), "old\r\n");
    EXPECT_EQ(csv(), "old csv\r\n");

    // The CSV directory is missing: the TXT file is written, the CSV message told.
    G().VacationCsvPath = (dir.path() / "missing" / "VACATION.CSV").string();
    BuildVacationReport(3, "", -1);
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text, " Error opening vacation report .CSV file to write");
    EXPECT_NE(txt(), "old\r\n");

    // The TXT directory is missing: nothing is written.
    G().VacationTxtPath = (dir.path() / "missing" / "VACATION.TXT").string();
    G().VacationCsvPath = dir.file("VACATION.CSV").string();
    BuildVacationReport(3, "", -1);
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[2].text, " Error opening vacation report file to write");
    EXPECT_EQ(csv(), "old csv\r\n");
}

TEST(AttendanceLetterTest, PositionsCountCharactersNotBytes) {
    EXPECT_EQ(LeaveLetter("AVS", 2), "V");
    EXPECT_EQ(LeaveLetter("A\xC3\xA9S", 2), "\xC3\xA9");
    EXPECT_EQ(LeaveLetter("A\xC3\xA9S", 3), "S");
    // Days the text does not reach count as available.
    EXPECT_EQ(LeaveLetter("AVS", 4), "A");
    EXPECT_EQ(LeaveLetter("AVS", 0), "A");
}

}  // namespace
