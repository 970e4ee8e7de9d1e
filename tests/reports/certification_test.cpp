// Certification expiration report: golden files, the day boundary, the
// group and employee filters, the wide running number and the failures.
#include <gtest/gtest.h>

#include <fstream>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "reports/certification.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

// Builds a record with the full name as "Last, First" and a full year of attendance letters. The
// part of the ID before the dash is the work group the filter compares, so "777" belongs to none.
EmployeeRecord person(const std::string& last, const std::string& first, const std::string& id, DateValue expires,
                      const std::string& type = "1") {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = type;
    r.CertExpiration = expires;
    return r;
}

// The six people lie on both sides of the report day. Their order here is their index in the
// table, which the tests pass as the picked employee: 1 is Quill, 5 is Stone.
class CertificationReportTest : public vtest::reports::ReportTest {
protected:
    const DateValue day = MakeDate(2026, 4, 7);
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        // The clock stands one day after the report day. Quill's certificate runs out on the
        // clock's date, so she would be listed if the report went by the clock instead of the day
        // it is given.
        h.setClock(2026, 4, 8, 16, 45, 30);
        seed({person("Varrow", "Tobin", "ABC-123", day),                   // expires on the day
              person("Quill", "Ada", "ABC-124", day + 1),                  // the next day
              person("Noor", "Ben", "CBS-9", MakeDate(2025, 12, 31), "2"),  // long expired
              person("Plain", "Id", "777", MakeDate(2026, 1, 1)),           // no work group
              person("Ortiz", "Eva", "NBC-05", MakeDate(2009, 3, 4)),
              person("Stone", "Kai", "XYZ-1", MakeDate(2026, 4, 1))});
    }
    std::string txt() { return dir.read("CERTIF.TXT"); }
    std::string csv() { return dir.read("CERTIF.CSV"); }
};

TEST_F(CertificationReportTest, GoldenFilesListTheExpiredUpToTheDay) {
    SharedState& g = G();
    g.ReportDay = day;
    // An empty group list and the index -1 both mean no filter.
    g.ReportWorkGroups = "";
    g.ReportEmployeeIndex = -1;
    BuildCertificationReport();
    EXPECT_TRUE(h.questions.empty());
    EXPECT_EQ(txt(), slurp(kFixtures / "certification_all.txt"));
    EXPECT_EQ(csv(), slurp(kFixtures / "certification_all.csv"));
}

TEST_F(CertificationReportTest, GroupListAndPickedEmployeeFilter) {
    // Quill is in group ABC but not yet expired, and Stone's group is not in the list. The running
    // number counts only the people listed, so Noor, third in the table, gets 2.
    BuildCertificationReport(day, "ABC;CBS;NBC", -1);
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[4].substr(0, 12), "  1  Varrow,");
    EXPECT_EQ(t[5].substr(0, 10), "  2  Noor,");
    EXPECT_EQ(t[6].substr(0, 11), "  3  Ortiz,");
    auto c = lines(csv());
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[3], " 3, Ortiz, Eva, NBC-05, 1, 3/4/09");

    // One employee: listed only when expired, numbered 1.
    BuildCertificationReport(day, "", 5);
    t = lines(txt());
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[4], "  1  Stone, Kai, " + std::string(22, ' ') + "XYZ-1 1, 4/1/2026");
    // Quill expires the day after, so only the four heading lines remain, and the date line in the
    // CSV file.
    BuildCertificationReport(day, "", 1);
    EXPECT_EQ(lines(txt()).size(), 4u);
    EXPECT_EQ(csv(), "04/07/2026\r\n");
}

TEST_F(CertificationReportTest, ThousandListedWidenTheNumberAndAnEmptyTableKeepsHeadings) {
    std::vector<EmployeeRecord> many;
    // Numbers 999 and 1000 go to L998 and L999, whose names and IDs are equally long, so the one
    // extra character checked below comes from the number alone.
    for (int i = 0; i < 1000; ++i) many.push_back(person("L" + std::to_string(i), "F", "G-" + std::to_string(i), day));
    seed(many);
    BuildCertificationReport(day, "", -1);
    auto t = lines(txt());
    ASSERT_EQ(t.size(), 1004u);
    EXPECT_EQ(t[1003].substr(0, 5), "1000 ");
    EXPECT_EQ(t[1003].size(), t[1002].size() + 1);
    EXPECT_EQ(lines(csv())[1000].substr(0, 7), " 1000, ");

    // The records stay in the table; the count alone decides how many are read.
    G().EmployeeCount = 0;
    BuildCertificationReport(day, "", -1);
    EXPECT_EQ(lines(txt()).size(), 4u);
    EXPECT_EQ(csv(), "04/07/2026\r\n");
}

TEST_F(CertificationReportTest, LongDateFollowsTheLocalePattern) {
    // Text in single quotes is copied without the quotes, so 'ddd' stays as letters while the bare
    // dddd and MMM become names. A single d gives 7, not 07.
    h.formats.longDate = "dddd d. MMMM yyyy ('ddd' MMM)";
    EXPECT_EQ(ReportLongDate(day), "Tuesday 7. April 2026 (ddd Apr)");
    h.formats.longDate = "ddd, MM/dd/yy";
    EXPECT_EQ(ReportLongDate(MakeDate(2027, 1, 3)), "Sun, 01/03/27");
}

TEST_F(CertificationReportTest, FailuresAreToldAndKeepTheOtherFile) {
    dir.write("CERTIF.CSV", "old\r\n");
    G().CertifTxtPath = (dir.path() / "missing" / "CERTIF.TXT").string();
    BuildCertificationReport(day, "", -1);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening certification report file to write");
    EXPECT_EQ(csv(), "old\r\n");

    G().CertifTxtPath = dir.file("CERTIF.TXT").string();
    G().CertifCsvPath = (dir.path() / "missing" / "CERTIF.CSV").string();
    BuildCertificationReport(day, "", -1);
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text, " Error opening certification report .CSV file to write");
    // Four heading lines and the five expired people: the text file is complete before the CSV
    // file is tried.
    EXPECT_EQ(lines(txt()).size(), 9u);
}

}  // namespace
