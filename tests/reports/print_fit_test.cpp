// Printing never cuts a line: the widest reports printed from the viewer
// (the daily and individual reports with exit times, the vacation report of
// a 31-day month) on the PDF printer with the default font, read back with
// pdftotext; a line too wide for landscape at the set size gets a smaller
// font, one too wide even at the smallest readable size is wrapped with its
// continuation indented; the headings of a long report stand on every page.
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/employee.h"
#include "core/logrecord.h"
#include "core/settings.h"
#include "platform/textfile.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"
#include "reports/daily_log.h"
#include "reports/individual.h"
#include "reports/individual_commands.h"
#include "reports/monthly_test_report.h"
#include "reports/report_view.h"
#include "reports/vacation.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/scripted_print_dialogs.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

// A program that is missing or runs past 20 seconds fails the test under its name, but the check
// does not stop it: whatever was written to standard output by then is returned, possibly nothing.
// Standard error is not part of the result.
std::string run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Blanks run together and trimmed: how the text reads, wherever the PDF
// put its columns.
std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\f';
        // Tabs, returns and form feeds go in as a plain blank, so looking for ' ' at the end of
        // out is enough to spot a run. "  a \t b " becomes "a b " here and "a b" once the end is
        // trimmed.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The end character closes a piece and does not separate two: "a\nb\n" gives two pieces, "a\n\nb"
// three with an empty one in the middle, and an empty text none.
std::vector<std::string> splitAt(const std::string& text, char end) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t e = text.find(end, start);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(start, e - start));
        start = e + 1;
    }
    return out;
}

struct Pdf {
    // The lines keep their leading blanks, which the check of the indented continuation needs;
    // squeeze them only for comparing text.
    std::vector<std::vector<std::string>> pages;  // lines as pdftotext lays them out
    // In points. Both stay 0 when the output of pdfinfo has no page size, and a landscape check
    // then fails because 0 is not greater than 0.
    double width = 0, height = 0;
};

Pdf readPdf(const fs::path& file) {
    Pdf pdf;
    const std::string info = run("pdfinfo", {QString::fromStdString(file.string())});
    std::smatch m;
    // The matches in m point into info, so info has to stay alive and unchanged until both numbers
    // are converted. "Page size: 792 x 612 pts" gives width 792 and height 612.
    if (std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
        pdf.width = std::stod(m[1]);
        pdf.height = std::stod(m[2]);
    }
    // With -layout the columns and indents are kept as blanks, and "-" sends the text to standard
    // output, where run reads it. A form feed closes each page, hence the split into pages first
    // and lines second.
    const std::string text = run("pdftotext", {"-layout", QString::fromStdString(file.string()), "-"});
    for (const std::string& page : splitAt(text, '\f')) pdf.pages.push_back(splitAt(page, '\n'));
    // Drops pages at the end that hold no line or a single blank one, so that they do not count as
    // printed pages. A page of two or more lines stays, even if its first line is blank.
    while (!pdf.pages.empty() && squeezed(pdf.pages.back().empty() ? "" : pdf.pages.back()[0]).empty() &&
           pdf.pages.back().size() <= 1)
        pdf.pages.pop_back();
    return pdf;
}

// The squeezed, non-empty lines of all pages.
std::vector<std::string> printedLines(const Pdf& pdf) {
    std::vector<std::string> out;
    // Page order and line order are kept; the test of the wrapped line joins neighbouring entries
    // and depends on it.
    for (const auto& page : pdf.pages)
        for (const std::string& l : page)
            if (!squeezed(l).empty()) out.push_back(squeezed(l));
    return out;
}

bool holdsLine(const std::vector<std::string>& printed, const std::string& line) {
    // Only the line is squeezed here, so printed must come from printedLines. The whole line has
    // to be equal: one that was cut or wrapped does not count as held.
    return std::find(printed.begin(), printed.end(), squeezed(line)) != printed.end();
}

class PrintFitTest : public BasicReportTest<vtest::QtTest> {
protected:
    // Holds the queued answers of the print dialog; printFromViewer adds one copy count for each
    // report it prints.
    vtest::ScriptedPrintDialogs dialog;

    void SetUp() override {
        // Comes first because it loads the settings defaults; the values below are then set over
        // them.
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.PrinterFontName = "Courier";
        // A Courier character is 0.6 of the font size wide, here 4.5 points. A line of 130
        // characters needs 585 points, one of 190 needs 855 and one of 420 needs 1890, which is
        // what makes the tests below too wide for their pages.
        g.PrinterFontSize = 7.5f;
        g.TestStationId = "A01";
        g.DisabledStrapColumns = 0;
        g.RemoteDbLogUsage = 4;
        printer::ResetPrinterState();
        h.setClock(2026, 3, 20, 7, 0, 0);
    }
    void TearDown() override {
        printer::ResetPrinterState();
        // The form outlives the call that showed it unless it is unloaded, and the timer in
        // printFromViewer acts on whichever DispForm is loaded and visible.
        qtwin::Unload<DispForm>();
    }

    // Employees with long names, each tested in the morning and leaving in
    // the afternoon of 20 March, as the program logs it.
    void logDay(int employees) {
        std::vector<EmployeeRecord> records;
        for (int i = 0; i < employees; ++i)
            records.push_back(Employee("Wolanczyk-Brandt" + std::to_string(i), "Maximilian", "ASSEMBLY-" + std::to_string(1000 + i)));
        // Fills the table from index 0 and sets the employee count, so the i of the loop below is
        // the index of the i-th record made above.
        seed(records);
        SharedState& g = G();
        g.WristStatus = "Wok";
        g.LeftFootStatus = "Lok";
        g.RightFootStatus = "Rok";
        g.WristResistance = 1.25f;
        g.LeftFootResistance = 2.5f;
        g.RightFootResistance = 10.0f;
        for (int i = 0; i < employees; ++i) {
            // The record writers get only the station as argument; the employee, the statuses and
            // the resistances reach them through the shared state, so this index must be set
            // before both calls.
            g.CurrentEmployeeIndex = i;
            // One second apart for each employee: number 149 is tested at 8:02:29 and leaves at
            // 16:02:29.
            h.setClock(2026, 3, 20, 8, i / 60, i % 60);
            WriteTestRecord("A01");
            h.setClock(2026, 3, 20, 16, i / 60, i % 60);
            WriteExitRecord("A01");
        }
        // Later than every logged exit, and the same time that the caption of the individual
        // report carries in the test below.
        h.setClock(2026, 3, 20, 18, 0, 0);
        g.ReportDay = MakeDate(2026, 3, 20);
        // The range is a single day, the one just logged. With no work group, an empty name and
        // index -1 the selection is not narrowed to one group or employee.
        g.ReportStartDate = g.ReportStopDate = MakeDate(2026, 3, 20);
        g.ReportWorkGroups.clear();
        g.ReportEmployeeName.clear();
        g.ReportEmployeeIndex = -1;
        g.ReportMonth = 3;
    }

    // The viewer with the report, printed whole once to a fresh PDF.
    Pdf printFromViewer(const ReportView& view) {
        // The count taken before printing is what tells a new PDF from those of earlier calls in
        // the same test.
        const std::size_t before = pdfs().size();
        QTimer timer;
        timer.setInterval(10);
        // Ticks that come before the viewer is loaded and visible do nothing and the next one
        // looks again. The lambda holds references to locals of this function, which is fine as
        // the timer is destroyed with them.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!qtwin::IsLoaded<DispForm>() || !qtwin::Instance<DispForm>().isVisible()) return;
            // Stopped before the clicks: a further tick while they are being handled would queue
            // another copy count and print a second time.
            timer.stop();
            DispForm& v = qtwin::Instance<DispForm>();
            dialog.copies.push_back(1);
            v.PrintBut->click();
            v.CloseBut->click();
        });
        // Must run before ShowReportFile, since the form is printed from and closed by a tick
        // during that call; the files are counted as soon as it returns.
        timer.start();
        ShowReportFile(view);
        const std::vector<fs::path> files = pdfs();
        EXPECT_EQ(files.size(), before + 1);
        // Without a new file an empty Pdf is returned, never the PDF of an earlier report, so the
        // checks of the caller fail as well.
        return files.size() > before ? readPdf(files.back()) : Pdf{};
    }

    std::vector<fs::path> pdfs() {
        std::vector<fs::path> out;
        // The error code keeps is_directory from throwing while nothing has been printed and the
        // directory does not exist; the list is then empty.
        std::error_code ec;
        if (fs::is_directory(dir.file("prints"), ec))
            for (const auto& e : fs::directory_iterator(dir.file("prints")))
                if (e.path().extension() == ".pdf") out.push_back(e.path());
        // Oldest first by write time, so that back() is the PDF printed last.
        std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        return out;
    }
};

TEST_F(PrintFitTest, TheWidestReportsPrintEveryCharacterOfEveryLine) {
    logDay(3);
    SharedState& g = G();
    struct Case {
        const char* name;
        std::function<void()> build;
        std::string file, heading;
        std::size_t atLeast;  // the longest line, in characters (too many for portrait)
    };
    const std::string indivCaption = "ISO-9000 ESD Protection Individual Log Report   Acme as of 3/20/2026 18:00:00";
    // The paths and the heading are worked out here, before any report is built. Each build sets
    // LogExitTime itself, because the cases share one state and the vacation report must not
    // inherit the -1 of the two before it.
    const Case cases[] = {
        {"daily with exit times",
         [] {
             G().LogExitTime = -1;
             BuildDailyLogReport();
         },
         g.DailyTxtPath, "", 130},
        {"individual with exit times",
         [] {
             G().LogExitTime = -1;
             BuildIndividualLogReport();
         },
         g.IndivTxtPath, IndividualLogHeading(indivCaption), 130},
        {"vacation of March",
         [] {
             G().LogExitTime = 0;
             BuildVacationReport();
         },
         g.VacationTxtPath, "", 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer::ResetPrinterState();  // portrait, as the program starts
        c.build();
        // The viewer gets the heading apart from the file, so the lines expected on paper are
        // those of the heading followed by those of the file.
        std::vector<std::string> shown = SplitLines(c.heading);
        for (const std::string& l : lines(slurp(c.file))) shown.push_back(l);
        std::size_t longest = 0;
        for (const std::string& l : shown) longest = std::max(longest, l.size());
        // Guards the test itself: if the report became narrower, the landscape check and the
        // search for cut lines would no longer prove anything.
        ASSERT_GE(longest, c.atLeast);

        const Pdf pdf = printFromViewer({"", "Caption", c.file, c.heading, 0, 0});
        EXPECT_GT(pdf.width, pdf.height) << "too wide for portrait: landscape";
        const std::vector<std::string> printed = printedLines(pdf);
        for (const std::string& l : shown)
            if (!squeezed(l).empty()) EXPECT_TRUE(holdsLine(printed, l)) << "cut or missing: " << l;
    }
}

TEST_F(PrintFitTest, TooWideForLandscapeGivesASmallerFontThenWrapsIndented) {
    std::string wide, wider;
    // Each word has 5 characters, so the loop ends at exactly 190 with 38 words, W100 to W137. The
    // next one ends at 420 with 84 pieces, X100 to X183, joined by commas and without a blank to
    // break at.
    for (int i = 0; wide.size() < 190; ++i) wide += "W" + std::to_string(100 + i) + " ";
    for (int i = 0; wider.size() < 420; ++i) wider += "X" + std::to_string(100 + i) + ",";
    dir.write("WIDE.TXT", "Heading of a wide report\r\n" + wide + "\r\n" + wider + "\r\nlast line\r\n");
    const Pdf pdf = printFromViewer({"", "Caption", dir.file("WIDE.TXT").string(), "", 0, 0});
    const std::vector<std::string> printed = printedLines(pdf);
    // 190 characters fit one landscape line in a smaller font.
    EXPECT_TRUE(holdsLine(printed, wide));
    EXPECT_TRUE(holdsLine(printed, "last line"));
    // 420 do not fit at the smallest size: they go on in indented lines,
    // every character in order.
    std::size_t first = 0;
    while (first < printed.size() && printed[first].rfind("X100,", 0) != 0) ++first;
    ASSERT_LT(first, printed.size());
    std::string joined;
    for (std::size_t k = first; k < printed.size() && printed[k] != "last line"; ++k) joined += printed[k];
    // The text of wider has no blanks of its own, so those removed here can only come from the
    // layout; a lost, doubled or swapped piece still shows.
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, wider);
    std::size_t continuation = 0;
    for (const auto& page : pdf.pages)
        for (std::size_t k = 0; k + 1 < page.size(); ++k)
            if (squeezed(page[k]).rfind("X100,", 0) == 0) {
                // Taken from the unsqueezed lines of one page, so the page margin is in both
                // columns and does not affect the comparison.
                const std::size_t a = page[k].find_first_not_of(' '), b = page[k + 1].find_first_not_of(' ');
                EXPECT_GT(b, a) << "the continuation is indented";
                ++continuation;
            }
    // Exactly one: at 0 the loop would have compared nothing and the indent would be untested.
    EXPECT_EQ(continuation, 1u);
}

TEST_F(PrintFitTest, HeadingsStandOnEveryPage) {
    logDay(150);
    BuildVacationReport();
    const std::vector<std::string> report = lines(dir.read("VACATION.TXT"));
    const std::string days = report[2], columns = report[3];
    // Confirms that index 3 is the line of column headings; the employee rows follow from index 4.
    ASSERT_NE(columns.find("USER"), std::string::npos);
    auto expectHeadingsOnEveryPage = [&](const Pdf& pdf, const std::string& columnLine) {
        // A failed ASSERT leaves only this lambda, and the test goes on with its next statement.
        ASSERT_GE(pdf.pages.size(), 2u);
        for (std::size_t p = 0; p < pdf.pages.size(); ++p) {
            SCOPED_TRACE(p);
            std::vector<std::string> page;
            for (const std::string& l : pdf.pages[p])
                if (!squeezed(l).empty()) page.push_back(squeezed(l));
            EXPECT_NE(std::find(page.begin(), page.begin() + std::min<std::size_t>(page.size(), 8), squeezed(columnLine)),
                      page.end());
        }
    };
    // From the viewer.
    const Pdf viewed = printFromViewer({"", "Caption", G().VacationTxtPath, "", 0, 0});
    expectHeadingsOnEveryPage(viewed, columns);
    // Row i of the 150 employees is report[4 + i], up to report[153], and each has to be printed
    // whole on one of the pages.
    for (int i = 0; i < 150; ++i) EXPECT_TRUE(holdsLine(printedLines(viewed), report[4 + i])) << i;

    // The monthly report printed by its command's printer routine.
    BuildMonthlyReport();
    const std::vector<std::string> monthly = lines(dir.read("REPORT.TXT"));
    std::string monthlyColumns;
    for (const std::string& l : monthly)
        if (l.find("USER") != std::string::npos) monthlyColumns = l;
    const std::size_t before = pdfs().size();
    SetReportPrinter();
    // Stops here if nothing new was printed, as pdfs().back() would then be the PDF made from the
    // viewer above.
    ASSERT_EQ(pdfs().size(), before + 1);
    expectHeadingsOnEveryPage(readPdf(pdfs().back()), monthlyColumns);
}

}  // namespace
