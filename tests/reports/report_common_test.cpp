// The shared pieces of the reports: the work-group list test, the user
// column, and the report file pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "core/state.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

TEST(FindInGroupList, PositionsAndSeparators) {
    struct Case {
        const char* list;
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"ABC; DEF ,GHI", "DEF", 2},  // ";" first; the rest "DEF ,GHI" splits at ","
        {"ABC;DEF", "ABC", 1},
        {"ABC;DEF", " DEF ", 2},      // the value is trimmed
        {"ABC;DEF", "abc", 0},        // letter case counts
        {"A,B;C", "B", 0},            // ";" is searched before ","
        {"A,B;C", "A,B", 1},
        {"A,B;C", "C", 2},
        {"A;;B", "B", 0},             // ";B" starts with its separator: one item
        {"A;;B", ";B", 2},
        {"", "", 0},
        {"", "ABC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("list '") + c.list + "' value '" + c.value + "'");
        EXPECT_EQ(FindInGroupList(c.list, c.value), c.expected);
    }
}

TEST(FindInGroupList, TwoBlanksMatchOnlyTheEmptyGroup) {
    // "  " trimmed is the empty rest after k = 1: the loop has already counted it.
    EXPECT_EQ(FindInGroupList("  ", ""), 1);
    EXPECT_EQ(FindInGroupList("  ", "ABC"), 0);
}

TEST(FormatUserColumn, WidthAndCutting) {
    std::string c = FormatUserColumn("Varrow", "Tobin", "ABC-123");
    EXPECT_EQ(c, " Varrow, Tobin, " + std::string(17, ' ') + "ABC-123 ");
    EXPECT_EQ(c.size(), 41u);

    std::string last(20, 'L'), first(12, 'F'), id = "G-" + std::string(19, '9');
    c = FormatUserColumn(last, first, id);
    EXPECT_EQ(c, " " + std::string(8, 'L') + ", " + std::string(9, 'F') + ",  " + id.substr(0, 17) + " ");
    EXPECT_EQ(c.size(), 41u);

    // A short first name keeps it whole and cuts the last name.
    c = FormatUserColumn(std::string(30, 'L'), "Al", "X-1");
    EXPECT_EQ(c, " " + std::string(29, 'L') + ", Al,  X-1 ");
    // A short last name cuts the first name.
    c = FormatUserColumn("Li", std::string(30, 'F'), "X-1");
    EXPECT_EQ(c, " Li, " + std::string(29, 'F') + ",  X-1 ");
    EXPECT_EQ(FormatUserColumn("", "", "").size(), 41u);
}

class ReportFilesTest : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
};

TEST_F(ReportFilesTest, WritesBothFilesWholeWithCrLfIn8Bit) {
    dir.write("R.TXT", "old report text that is longer than the new one\r\n");
    ReportFiles f(dir.file("R.TXT").string(), dir.file("R.CSV").string());
    ASSERT_TRUE(f.CanWriteTxt());
    ASSERT_TRUE(f.CanWriteCsv());
    EXPECT_EQ(dir.read("R.TXT"), "old report text that is longer than the new one\r\n");  // not truncated by the check
    f.Txt("Title\r\n");
    f.TxtLine("M\xc3\xbcller, Ann");
    f.CsvLine(" ");
    std::string error;
    ASSERT_TRUE(f.Write(&error)) << error;
    EXPECT_EQ(dir.read("R.TXT"), "Title\r\nM\xfcller, Ann\r\n");
    EXPECT_EQ(dir.read("R.CSV"), " \r\n");
}

TEST_F(ReportFilesTest, UnwritablePlacesAreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(ReportFiles::CanWrite(dir.file("missing/R.TXT").string(), &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    std::filesystem::create_directory(dir.file("ADIR"));
    EXPECT_FALSE(ReportFiles::CanWrite(dir.file("ADIR").string(), &error));
    EXPECT_FALSE(ReportFiles::CanWrite("", &error));

    ReportFiles f(dir.file("R.TXT").string(), dir.file("missing/R.CSV").string());
    f.TxtLine("a");
    EXPECT_FALSE(f.Write(&error));
    EXPECT_EQ(dir.read("R.TXT"), "a\r\n");  // the TXT file was written before the CSV failed
}

}  // namespace
