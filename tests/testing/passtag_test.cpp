/*
 * Checks the pass tag at two levels: the functions that build its text against fixed strings, and
 * PrintPassTag as a whole, by reading the PDFs it leaves in the prints folder back through
 * pdftotext. The fixture supplies a program folder, a scripted host with a set clock and one
 * current employee. Each fixture test then chooses TagType, calls PrintPassTag and looks at both
 * the files and the messages the host collected. Type 1 prints from a template file and type 2
 * prints built-in lines.
 */
#include "testing/passtag.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/employee_table.h"
#include "core/state.h"
#include "platform/printer/print_jobs.h"
#include "core/settings.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

void ensureApp() { vtest::QtApp(); }

// A missing folder, or a plain file in its place, counts as no output, because the error-code form
// of is_directory returns false instead of throwing. Directory order is unspecified, so callers
// check the count before they use files[0].
std::vector<fs::path> printedFiles(const vtest::TempProgramDir& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir.file("prints"), ec)) return out;
    for (const auto& e : fs::directory_iterator(dir.file("prints")))
        if (e.path().extension() == ".pdf") out.push_back(e.path());
    return out;
}

// The -layout switch keeps leading blanks, which the generic tag's PASS line is checked for, and
// the last dash sends the text to standard output. If the tool can not be started, the wait
// returns false and the test fails here.
std::string pdfText(const fs::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    EXPECT_TRUE(p.waitForFinished(20000));
    return p.readAllStandardOutput().toStdString();
}

class PassTag : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        SetSettingsDefaults();
        printer::ResetPrinterFont();
        host.setClock(2026, 3, 4, 13, 5, 9);
        EmployeeRecord e;
        e.FirstName = "Tobin";
        e.LastName = "Varrow";
        G().Employees.EnsureSlots(2);
        G().Employees.SetRecord(0, e);
        // Count and index make record 0 the employee on the tag. FullName stays unset, so the
        // expected "Tobin Varrow" has to be joined from the first and last name.
        G().EmployeeCount = 1;
        G().CurrentEmployeeIndex = 0;
    }
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
};

}  // namespace

// One placeholder is filled per line, at its first exact match, and the blanks before it are
// swallowed while those after it stay. "D ---date--- N ---name---" therefore becomes "D13:05:09
// 3/4/2026 N ---name---".
TEST(PassTagText, TemplateLinesAndPlaceholders) {
    const std::string td = "13:05:09 3/4/2026", name = "Tobin Varrow";
    struct Case {
        std::string line;
        // No value means the line is dropped, which a semicolon causes even with text before it;
        // an empty line is still printed, as an empty string.
        std::optional<std::string> printed;
    } cases[] = {
        {"NAME: ---name---", "NAME:Tobin Varrow"},
        {"   ---date--- X", td + " X"},
        {"^XA^FO50,50;comment", std::nullopt},
        {"; whole comment ---name---", std::nullopt},
        {"  ^XA keep  ", "  ^XA keep  "},
        {"D ---date--- N ---name---", "D" + td + " N ---name---"},
        {"---name--- and ---name---", name + " and ---name---"},
        {"---Name--- stays", "---Name--- stays"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TemplateTagLine(c.line, td, name), c.printed) << c.line;
}

TEST(PassTagText, TimeDateAndGenericLines) {
    ensureApp();
    DateValue t = MakeDate(2026, 3, 4) + MakeTime(7, 5, 9);
    EXPECT_EQ(TagTimeDateText(t, "M/d/yyyy"), "07:05:09 3/4/2026");
    EXPECT_EQ(TagTimeDateText(t, "dd.MM.yy"), "07:05:09 04.03.26");
    EXPECT_EQ(GenericTagLines("T", "N"), (std::vector<std::string>{"ESD FOOTWEAR TEST", "   PASS", "T", "N", "", ""}));
}

TEST_F(PassTag, TemplateTagPrintsSubstitutedLinesToThePdfPrinter) {
    // The name is lower case here, while the open message in the failure test says ZEBRA.TXT, so
    // the template must be found whatever its case.
    dir.write("zebra.txt", "^XA\r\nNAME: ---name---\r\n   ---date--- X\r\n^FO10,10;SECRETCOMMENT\r\n^XZ\r\n");
    G().TagType = 1;
    PrintPassTag();
    EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
    auto files = printedFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    std::string text = pdfText(files[0]);
    EXPECT_NE(text.find("NAME:Tobin Varrow"), std::string::npos) << text;
    EXPECT_NE(text.find("13:05:09 3/4/2026 X"), std::string::npos) << text;
    EXPECT_NE(text.find("^XA"), std::string::npos);
    EXPECT_EQ(text.find("SECRETCOMMENT"), std::string::npos);
    EXPECT_EQ(text.find("---"), std::string::npos);
}

TEST_F(PassTag, GenericTagPrintsOneJobWithItsTextLines) {
    G().TagType = 2;
    PrintPassTag();
    EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
    auto files = printedFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    std::string text = pdfText(files[0]);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string l = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        while (!l.empty() && (l.back() == ' ' || l.back() == '\f')) l.pop_back();
        // Blank lines are skipped and a leading form feed is cut off, but leading blanks stay for
        // the PASS check.
        if (!l.empty() && l.find_first_not_of(" \f") != std::string::npos) lines.push_back(l.substr(l.find_first_not_of('\f')));
        // Without this break, npos + 1 would wrap to 0 and the loop would start over for ever.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // GenericTagLines gives six lines, but the last two are empty and leave no text in the PDF.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "ESD FOOTWEAR TEST");
    EXPECT_EQ(lines[1], "   PASS");
    EXPECT_EQ(lines[2], "13:05:09 3/4/2026");
    EXPECT_EQ(lines[3], "Tobin Varrow");
}

TEST_F(PassTag, OtherTagTypesPrintAndShowNothing) {
    dir.write("ZEBRA.TXT", "NAME: ---name---\r\n");
    for (int16_t type : {0, 3, 7, -1}) {
        G().TagType = type;
        PrintPassTag();
    }
    EXPECT_TRUE(printedFiles(dir).empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(PassTag, FailuresAreToldAndLeaveNoJob) {
    // No template: the open message with the full path, nothing printed.
    G().TagType = 1;
    PrintPassTag();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Error opening file" + dir.str() + "ZEBRA.TXT");
    EXPECT_EQ(host.messages[0].seconds, 2);
    EXPECT_TRUE(printedFiles(dir).empty());

    // An empty template prints nothing visible and tells nothing.
    dir.write("ZEBRA.TXT", "");
    PrintPassTag();
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(printedFiles(dir).empty());

    // The PDF printer cannot write its file: the generic tag tells it and
    // leaves no half-made job.
    fs::remove_all(dir.file("prints"));
    // A plain file now holds the name of the output folder, so no PDF can be created below it.
    dir.write("prints", "not a directory");
    G().TagType = 2;
    PrintPassTag();
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text.rfind("Error printing the pass tag: ", 0), 0u) << host.messages[1].text;
    G().TagType = 1;
    dir.write("ZEBRA.TXT", "NAME: ---name---\r\n");
    PrintPassTag();
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[2].text, "Error printing to Zebra printer");
}
