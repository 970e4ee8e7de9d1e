// "&Print Monthly" on a real print layer writing PDF files: the print
// dialog (scripted) with its copies, landscape pages whose text is
// REPORT.TXT, and Cancel. The employee picker with more employees than a
// 16-bit position reaches, and its close box.
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <regex>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"
#include "reports/certification.h"
#include "reports/employee_picker.h"
#include "reports/exception_commands.h"
#include "reports/individual_commands.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/scripted_print_dialogs.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {


std::string run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Not fatal: after a failure the text read so far is still returned and the checks of the
    // caller go on with it.
    EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Splitting at '\n' leaves the '\r' of a CR LF text on the pieces; withoutIndent takes it off.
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

// The lines without trailing blanks, page breaks and empty lines at the end,
// and without the indent they all share (the page margin of the PDF).
std::vector<std::string> withoutIndent(std::vector<std::string> text) {
    // Works on its own copy of the lines. A page break left as a last piece "\f" becomes empty
    // here and is then dropped with the other empty lines at the end.
    for (std::string& s : text)
        while (!s.empty() && (s.back() == ' ' || s.back() == '\f' || s.back() == '\r')) s.pop_back();
    while (!text.empty() && text.back().empty()) text.pop_back();
    // Starts at the largest value so that the first line sets it. A line that is still non-empty
    // ends in a non-blank, so the search in it always finds a position.
    std::size_t indent = std::string::npos;
    for (const std::string& s : text)
        if (!s.empty()) indent = std::min(indent, s.find_first_not_of(' '));
    // Indents of 6, 4 and 9 become 2, 0 and 5: only the shared part goes, and a column that moved
    // against the others still shows as a difference.
    for (std::string& s : text)
        if (!s.empty()) s.erase(0, indent);
    return text;
}


class PrintMonthlyTest : public BasicReportTest<vtest::QtTest> {
protected:
    // Each print takes a queued entry of copies, a number or nullopt for Cancel, and printShown
    // counts how often the dialog came up.
    vtest::ScriptedPrintDialogs dialog;
    void SetUp() override {
        // Loads the settings defaults and points the paths at the temporary directory, so it has
        // to come before the settings and files below.
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.PrinterFontName = "Courier";
        g.PrinterFontSize = 7.5f;
        g.DisabledStrapColumns = 0;
        h.setClock(2026, 2, 20, 14, 30, 5);
        printer::ResetPrinterState();
        // Noor is the one who must not appear: CBS is not among the answered work groups and the
        // log below has no line for him.
        seed({Employee("Varrow", "Tobin", "ABC-123"), Employee("Quill", "Ada", "XYZ-7"), Employee("Noor", "Ben", "CBS-9")});
        // Both records are of February 2026, the month that answerPrompts gives, written with the
        // fixed column widths of the log.
        dir.write("LOG.TXT",
                  "Varrow, Tobin       , ABC-123            , 02-03-2026, 08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00\r\n"
                  "Quill, Ada          , XYZ-7              , 02-04-2026, 09:00:00, Whi, Llo, Rok, 120.25, 000.01, 010.00\r\n");
    }
    void TearDown() override {
        printer::ResetPrinterState();
        // Takes the picker away between tests, since the timers of the picker tests act on
        // whichever one is loaded and visible.
        qtwin::Unload<IndividualEmployeeSelectionForm>();
    }
    std::vector<fs::path> pdfs() {
        std::vector<fs::path> out;
        std::error_code ec;
        if (fs::is_directory(dir.file("prints"), ec))
            for (const auto& e : fs::directory_iterator(dir.file("prints")))
                if (e.path().extension() == ".pdf") out.push_back(e.path());
        // Directory order is not defined; sorting by name gives a steady one. Both copies are
        // checked alike, so which was printed first does not matter.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Month 2, work groups ABC and XYZ (no picker).
    void answerPrompts() {
        // Answers are used in the order they are queued: the month has to stand before the groups.
        h.inputs.push_back(std::string("2"));
        h.inputs.push_back(std::string("ABC;XYZ"));
    }
};

TEST_F(PrintMonthlyTest, TwoCopiesGiveTwoLandscapePdfsWithTheReportsText) {
    dialog.copies.push_back(2);
    answerPrompts();
    PrintMonthlyReportCommand([] { return true; });
    EXPECT_EQ(dialog.printShown, 1);
    // The text after << is evaluated only when the check fails, so questions[0] is read only if
    // there is a question.
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());  // printed, not shown

    const std::vector<fs::path> files = pdfs();
    // One file for each copy, not one file with the pages doubled; the page count of 1 below
    // confirms it.
    ASSERT_EQ(files.size(), 2u);
    const std::vector<std::string> report = lines(dir.read("REPORT.TXT"));
    ASSERT_EQ(report.size(), 10u);  // headings and two rows
    for (const fs::path& pdf : files) {
        SCOPED_TRACE(pdf.string());
        const std::string info = run("pdfinfo", {QString::fromStdString(pdf.string())});
        // The matches point into info, so info is a named string that lives as long as m is read.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")));
        EXPECT_EQ(m[1], "1");
        ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")));
        EXPECT_GT(std::stod(m[1]), std::stod(m[2])) << "landscape: wider than high";

        // The text read back at the pitch of the printer font (Courier, 0.6
        // of its size), so every column stands where REPORT.TXT has it.
        const QString pitch = QString::number(G().PrinterFontSize * 0.6);
        const std::string pdfText = run("pdftotext", {"-fixed", pitch, QString::fromStdString(pdf.string()), "-"});
        // Both sides lose their common indent, so the PDF margin and any indent of the report
        // itself cancel out and the rest must agree blank for blank.
        EXPECT_EQ(withoutIndent(splitAt(pdfText, '\n')), withoutIndent(report));
    }
}

TEST_F(PrintMonthlyTest, CancelInThePrintDialogPrintsNothing) {
    // nullopt stands for Cancel in the print dialog, as it does for a prompt in h.inputs further
    // down.
    dialog.copies.push_back(std::nullopt);
    answerPrompts();
    PrintMonthlyReportCommand([] { return true; });
    EXPECT_EQ(dialog.printShown, 1);
    // Must stop the test when there is no question, because the next line reads the first one.
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Cancel pressed or printer error");
    EXPECT_TRUE(pdfs().empty());
    EXPECT_FALSE(lines(dir.read("REPORT.TXT")).empty());  // the report was made all the same

    // Cancelling a prompt ends the command before the report and the dialog.
    fs::remove(dir.file("REPORT.TXT"));
    // A single entry is enough, as the first prompt already ends the command.
    h.inputs.push_back(std::nullopt);
    PrintMonthlyReportCommand([] { return true; });
    // Still 1 from the first command: the counter runs on through the test, so the dialog did not
    // come up again.
    EXPECT_EQ(dialog.printShown, 1);
    EXPECT_FALSE(fs::exists(dir.file("REPORT.TXT")));
}

// --- the employee picker ---------------------------------------------------------

TEST_F(PrintMonthlyTest, PickingTheLastOf70001EmployeesReportsOnHim) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    // The last index, 70000, is beyond 32767 and 65535. Cut to 16 bits it would be 4464, and as
    // every name and ID carries its own number, the wrong employee would show in the checks below.
    for (int32_t i = 0; i < 70001; ++i) {
        EmployeeRecord r = Employee("Last" + std::to_string(i), "First", "G-" + std::to_string(i));
        r.CertExpiration = MakeDate(2026, 1, 1);
        g.Employees.SetRecord(i, std::move(r));
    }
    // The records were put in without seed, so the count of 3 from SetUp has to be replaced by
    // hand.
    g.EmployeeCount = 70001;

    QTimer timer;
    timer.setInterval(10);
    // Ticks do nothing until the picker is visible. The timer has to be started before
    // GetIndividualName, since the pick is made during that call.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<IndividualEmployeeSelectionForm>()) return;
        auto& w = qtwin::Instance<IndividualEmployeeSelectionForm>();
        if (!w.isVisible()) return;
        // List positions start at 0 and are expected to follow the employee table, so 70000 is the
        // last entry.
        w.EmployeeSelectionCombo->setListIndex(70000);
        w.OKBut->click();
    });
    timer.start();
    GetIndividualName();
    timer.stop();
    EXPECT_EQ(g.ReportEmployeeName, "Last70000, First");
    EXPECT_EQ(g.ReportEmployeeIndex, 70000);

    // The index just picked limits the report to one employee, which leaves the heading and a
    // single row in the CSV file.
    BuildCertificationReport(MakeDate(2026, 2, 20), "", g.ReportEmployeeIndex);
    const auto csv = lines(dir.read("CERTIF.CSV"));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[1], " 1, Last70000, First, G-70000, 1, 1/1/26");
}

TEST_F(PrintMonthlyTest, ThePickersCloseBoxIsCancel) {
    SharedState& g = G();
    QTimer timer;
    timer.setInterval(10);
    // This timer is not stopped after the first picker: it also has to close those that the two
    // commands further down open.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<IndividualEmployeeSelectionForm>()) return;
        auto& w = qtwin::Instance<IndividualEmployeeSelectionForm>();
        if (w.isVisible()) w.close();
    });
    timer.start();

    // An earlier pick is not taken again.
    g.ReportEmployeeName = "Quill, Ada";
    // Name and index of a real employee, Quill at index 1, so a cancelled picker that left them
    // alone would go on to report on her.
    g.ReportEmployeeIndex = 1;
    GetIndividualName();
    EXPECT_EQ(g.ReportEmployeeName, "");
    EXPECT_EQ(g.ReportEmployeeIndex, -1);

    // The individual log and the attendance commands end there: no report.
    h.inputs.push_back(std::string("2/1/2026"));
    // The two dates are for the individual log, which asks for them before its picker; they are
    // the only prompts expected in this test.
    h.inputs.push_back(std::string("2/20/2026"));
    IndividualLogCommand([] { return true; });
    EXPECT_FALSE(fs::exists(dir.file("INDIV.TXT")));
    // The old text is a marker: any attendance report written after the cancelled picker would
    // replace it.
    dir.write("ATTEND.TXT", "old\r\n");
    AttendanceCommand([] { return true; });
    EXPECT_EQ(dir.read("ATTEND.TXT"), "old\r\n");
    EXPECT_TRUE(h.prompts.size() == 2u) << "no year was asked";
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
}

}  // namespace
