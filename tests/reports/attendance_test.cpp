// Attendance report: the year grid with tested days from a real log, the year
// prompt, a leap current year and the failure messages.
#include <gtest/gtest.h>

#include <fstream>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "reports/attendance.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

// Two employees share the fixture: Quill at index 0 with the letter A on every day, and Varrow at
// index 1 with a different letter on chosen days. The tests report on Varrow, so a letter in the
// wrong cell, or one taken from the other record, shows up.
class AttendanceReportTest : public vtest::reports::ReportTest {
protected:
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        h.setClock(2026, 6, 10, 14, 0, 0);
        EmployeeRecord quill;
        quill.LastName = "Quill";
        quill.FirstName = "Ada";
        quill.FullName = "Quill, Ada";
        quill.EmployeeId = "XYZ-7";
        quill.Attendance = std::string(AttendanceLength, 'A');
        EmployeeRecord r = quill;
        r.LastName = "Varrow";
        r.FirstName = "Tobin";
        r.FullName = "Varrow, Tobin";
        r.EmployeeId = "ABC-123";
        // The index is the day of the year less one: 9 is 10 January, 40 is 10 February, 99 is 10
        // April in a common year.
        r.Attendance[9] = 'V';
        r.Attendance[40] = 'S';
        r.Attendance[99] = 'P';
        r.Attendance[200] = 'T';
        r.Attendance[300] = 'X';
        r.Attendance[310] = 'h';
        r.Attendance[365] = 'M';  // day 366
        EnsureEmployeeCapacity();
        g.Employees.SetRecord(0, quill);
        g.Employees.SetRecord(1, r);
        g.EmployeeCount = 2;
        // The form of BuildAttendanceReport without arguments takes the employee from here and
        // asks for the year; the other tests pass both.
        g.ReportEmployeeIndex = 1;
        dir.write("LOG.TXT", slurp(kFixtures / "attendance_log.txt"));
    }
};

TEST_F(AttendanceReportTest, GoldenGridMarksTheEmployeesRecordsOfTheYear) {
    h.inputs.push_back(std::string("2026"));
    BuildAttendanceReport();
    ASSERT_EQ(h.prompts.size(), 1u);
    EXPECT_EQ(G().ReportMonth, 6);
    EXPECT_TRUE(h.questions.empty());
    // Tests, communication failures and exits of 2026 are marked; records
    // whose names or ID differ in any letter, and those of 2025, are not.
    EXPECT_EQ(dir.read("ATTEND.TXT"), slurp(kFixtures / "attendance_2026.txt"));
    EXPECT_EQ(dir.read("ATTEND.CSV"), slurp(kFixtures / "attendance_2026.csv"));
}

TEST_F(AttendanceReportTest, YearAnswersWithoutANumberWriteNothing) {
    const std::vector<std::optional<std::string>> answers = {std::nullopt, std::string(""), std::string("abc")};
    for (const auto& a : answers) {
        // A leftover value is planted before each answer, so the 0 expected below can only come
        // from the call.
        G().ReportMonth = 9;
        h.inputs.push_back(a);
        BuildAttendanceReport();
        EXPECT_EQ(G().ReportMonth, 0);
        EXPECT_FALSE(fs::exists(dir.file("ATTEND.TXT")));
        EXPECT_FALSE(fs::exists(dir.file("ATTEND.CSV")));
    }
    EXPECT_TRUE(h.questions.empty());
    // A fraction is taken to the nearest year.
    h.inputs.push_back(std::string(" 2025.6"));
    // 2025.6 rounds to 2026. Row 6 is January, after six heading lines: four characters of label,
    // then three for each day, so the star is in the cell of 1 January.
    BuildAttendanceReport();
    EXPECT_EQ(G().ReportMonth, 6);
    EXPECT_EQ(lines(dir.read("ATTEND.TXT"))[6].substr(0, 7), "01  *  ");
}

TEST_F(AttendanceReportTest, LeapCurrentYearHasTwentyNineFebruaryCellsAndDay366) {
    // The clock's year differs from the year asked for: the heading and the number of cells follow
    // 2028, while the log is searched for 2026.
    h.setClock(2028, 2, 1, 9, 0, 0);
    BuildAttendanceReport(1, 2026);
    auto t = lines(dir.read("ATTEND.TXT"));
    ASSERT_EQ(t.size(), 18u);
    EXPECT_EQ(t[0], std::string(28, ' ') + "Leave Status in 2028 for Tobin Varrow ID# ABC-123");
    // 4 + 29 * 3 = 91 characters; the CSV row below has no month label and holds 87.
    EXPECT_EQ(t[7].size(), 4u + 29u * 3u);
    // Day 365 of 2026 (31 December) falls on 30 December of 2028; the last
    // cell shows the letter at position 366.
    EXPECT_EQ(t[17].substr(t[17].size() - 6), "*  M  ");
    auto c = lines(dir.read("ATTEND.CSV"));
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[2].size(), 29u * 3u);
    EXPECT_EQ(c[12].substr(c[12].size() - 6), "* ,M ,");
}

TEST_F(AttendanceReportTest, FailuresAreToldAndLeaveTheOtherFile) {
    // The log is opened first, so without it neither report file is created.
    fs::remove(dir.file("LOG.TXT"));
    BuildAttendanceReport(1, 2026);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening Log file to read");
    EXPECT_FALSE(fs::exists(dir.file("ATTEND.TXT")));

    dir.write("LOG.TXT", "");
    dir.write("ATTEND.CSV", "old\r\n");
    // The directory "missing" is not there, so the open fails. The text file comes before the CSV
    // file, which therefore keeps its old content.
    G().AttendTxtPath = (dir.path() / "missing" / "ATTEND.TXT").string();
    BuildAttendanceReport(1, 2026);
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text, " Error opening report file to write");
    EXPECT_EQ(dir.read("ATTEND.CSV"), "old\r\n");

    G().AttendTxtPath = dir.file("ATTEND.TXT").string();
    G().AttendCsvPath = (dir.path() / "missing" / "ATTEND.CSV").string();
    BuildAttendanceReport(1, 2026);
    ASSERT_EQ(h.questions.size(), 3u);
    EXPECT_EQ(h.questions[2].text, " Error opening report .CSV file to write");
    // With no record in the log the grid holds the stored letters alone.
    auto t = lines(dir.read("ATTEND.TXT"));
    EXPECT_EQ(t[6].substr(0, 7), "01  A  ");
    // Offset 4 + 9 * 3 = 31 is the cell of 10 January, which holds the letter stored at index 9.
    EXPECT_EQ(t[6].substr(4 + 9 * 3, 3), "V  ");
}

}  // namespace
