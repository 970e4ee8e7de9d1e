// Names in every script through every report: NAMES.TXT written by the
// names writer with a Polish and a Chinese name, LOG.TXT written by the
// program's own test and exit records, every report builder run on them.
// With UnicodeOutputFiles on, every TXT and CSV file is UTF-16LE with its
// byte-order mark and holds both names whole; with it off the files stay
// 8-bit text. The sort of NAMES.TXT keeps the names too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/employee.h"
#include "core/logrecord.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/attendance.h"
#include "reports/certification.h"
#include "reports/daily_log.h"
#include "reports/exception_report.h"
#include "reports/individual.h"
#include "reports/monthly_test_report.h"
#include "reports/occupancy.h"
#include "reports/training.h"
#include "reports/vacation.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

const std::string kPolish = "Nowak, Łukasz";
const std::string kChinese = "王, 小明";

class UnicodeReportsTest : public ReportTest {
protected:
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.TestStationId = "A01";
        g.DisabledStrapColumns = 0;
        g.Reports12Hour = 0;
        g.ShowFailedOnly = 0;
        g.RemoteDbUsage = 4;
        g.RemoteDbLogUsage = 4;
        g.UnicodeOutputFiles = -1;
        h.setClock(2026, 3, 10, 8, 0, 0);
        seed({Employee("Nowak", "Łukasz", "PL-17"), Employee("王", "小明", "CN-8"), Employee("Varrow", "Tobin", "US-1")});
        for (int32_t i = 0; i < 3; ++i)
            g.Employees.Modify(i, [](EmployeeRecord& r) {
                r.CertExpiration = MakeDate(2026, 1, 1);
                r.Attendance[68] = 'V';  // 10 March: on vacation
            });
        dir.write("README", "x");  // the names directory is there when it holds a file
        h.answers.push_back(host::Answer::Yes);  // create NAMES.TXT
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written) << (h.messages.empty() ? "" : h.messages[0].text);
        ASSERT_TRUE(ReadNamesFile());
        h.questions.clear();
        h.answers.clear();
        // A failed wrist test of each at 08:00 and 08:01, the Polish employee
        // leaving at 16:00.
        g.WristStatus = "Whi";
        g.LeftFootStatus = "Lok";
        g.RightFootStatus = "Rok";
        g.WristResistance = 120.5f;
        g.LeftFootResistance = 5.0f;
        g.RightFootResistance = 5.0f;
        for (int32_t i = 0; i < 2; ++i) {
            h.setClock(2026, 3, 10, 8, i, 0);
            g.CurrentEmployeeIndex = i;
            WriteTestRecord("A01");
        }
        h.setClock(2026, 3, 10, 16, 0, 0);
        g.CurrentEmployeeIndex = 0;
        WriteExitRecord("A01");
        h.setClock(2026, 3, 10, 18, 0, 0);
        // Both names went into the log as written.
        const std::string log = DecodeTextKeepingLineEnds(dir.read("LOG.TXT"));
        ASSERT_NE(log.find(kPolish), std::string::npos) << log;
        ASSERT_NE(log.find(kChinese), std::string::npos) << log;

        g.ReportDay = MakeDate(2026, 3, 10);
        g.ReportStartDate = MakeDate(2026, 3, 10);
        g.ReportStopDate = MakeDate(2026, 3, 10) + MakeTime(17, 0, 0);
        g.ReportMonth = 3;
        g.ReportWorkGroups.clear();
        g.ReportEmployeeName.clear();
        g.ReportEmployeeIndex = -1;
        g.ExceptionWindowStart = 0;
        g.ExceptionWindowStop = MakeTime(23, 59, 59);
    }

    struct Report {
        const char* name;
        std::function<void()> build;
        std::string txt, csv;
        std::vector<std::string> names;  // the names each of the two files holds
    };

    std::vector<Report> reports() {
        SharedState& g = G();
        const std::vector<std::string> both = {kPolish, kChinese};
        return {
            {"daily", [] { BuildDailyLogReport(); }, g.DailyTxtPath, g.DailyCsvPath, both},
            {"daily with exits",
             [] {
                 G().LogExitTime = -1;
                 BuildDailyLogReport();
                 G().LogExitTime = 0;
             },
             g.DailyTxtPath, g.DailyCsvPath, both},
            {"exceptions", [] { BuildExceptionReport(); }, g.ExceptTxtPath, g.ExceptCsvPath, both},
            {"twice tested", [] { BuildTwiceTestedExceptionReport(); }, g.ExceptTxtPath, g.ExceptCsvPath, both},
            {"monthly", [] { BuildMonthlyReport(); }, g.ReportTxtPath, g.ReportCsvPath, both},
            {"vacation", [] { BuildVacationReport(); }, g.VacationTxtPath, g.VacationCsvPath, both},
            {"individual", [] { BuildIndividualLogReport(); }, g.IndivTxtPath, g.IndivCsvPath, both},
            {"certification", [] { BuildCertificationReport(); }, g.CertifTxtPath, g.CertifCsvPath, both},
            {"occupancy",
             [] {
                 G().LogExitTime = -1;
                 BuildOccupancyReport();
                 G().LogExitTime = 0;
             },
             g.OccupancyTxtPath, g.OccupancyCsvPath, {kChinese}},  // the Polish employee has left
            {"attendance", [] { BuildAttendanceReport(0, 2026); }, g.AttendTxtPath, g.AttendCsvPath,
             {"Łukasz"}},
        };
    }
};

TEST_F(UnicodeReportsTest, EveryReportFileHoldsNamesInEveryScript) {
    for (const Report& r : reports()) {
        SCOPED_TRACE(r.name);
        h.questions.clear();
        r.build();
        EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
        for (const std::string& file : {r.txt, r.csv}) {
            SCOPED_TRACE(file);
            const std::string bytes = vtest::reports::slurp(file);
            ASSERT_TRUE(HasUtf16LeBom(bytes));
            ASSERT_EQ(bytes.size() % 2, 0u);
            const std::string text = DecodeTextKeepingLineEnds(bytes);
            for (const std::string& name : r.names) EXPECT_NE(text.find(name), std::string::npos) << text;
            EXPECT_EQ(text.find('?'), std::string::npos) << text;
            EXPECT_EQ(text.find("\r\n\r\n\r\n\r\n"), std::string::npos);  // line ends in UTF-16 too
        }
    }
}

TEST_F(UnicodeReportsTest, WithTheSettingOffTheFilesStayEightBitText) {
    G().UnicodeOutputFiles = 0;
    BuildDailyLogReport();
    const std::string bytes = dir.read("DAILY.TXT");
    EXPECT_FALSE(HasUtf16LeBom(bytes));
    EXPECT_NE(bytes.find("Nowak, ?ukasz"), std::string::npos);  // as the code page has it
    EXPECT_NE(bytes.find("?, ??"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
}

TEST_F(UnicodeReportsTest, TheSortKeepsTheNames) {
    h.answers.push_back(host::Answer::Yes);
    ASSERT_TRUE(SortNamesFile());
    const std::string bytes = dir.read("NAMES.TXT");
    ASSERT_TRUE(HasUtf16LeBom(bytes));
    const std::string text = DecodeTextKeepingLineEnds(bytes);
    // Record lines begin with the name (the header's example names Varrow too).
    const std::size_t polish = text.find("\r\n" + kPolish), chinese = text.find("\r\n" + kChinese),
                      us = text.find("\r\nVarrow, Tobin");
    ASSERT_NE(polish, std::string::npos);
    ASSERT_NE(chinese, std::string::npos);
    EXPECT_LT(polish, us);   // N before V
    EXPECT_LT(us, chinese);  // and the Chinese name after the Latin ones
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_NE(FindEmployeeByFullNameExact(kChinese), -1);
}

}  // namespace
