// The printer layer and the single-instance lock that start-up relies on.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "mainwindow/single_instance.h"
#include "platform/printer/printer.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;


// The cases go in order: a named default, printers without a default, no printers, and a directory
// that can't be made. One error string serves them, so a text check counts for the call just
// before it.
TEST(Printer, ChoiceFollowsWhatThePrintSystemReports) {
    vtest::TempDir dir;
    // The directory is handed over with its closing slash; the PDF directory expected below is
    // this text with prints/ joined on.
    std::string app = dir.path().string() + "/";
    std::string error;

    auto named = printer::ChooseTarget("Office", {"Office", "Lab"}, app, &error);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->kind, printer::PrinterTarget::Kind::System);
    EXPECT_EQ(named->name, "Office");
    EXPECT_FALSE(fs::exists(dir.path() / "prints")) << "a system printer needs no PDF directory";

    // Printers but none chosen as the default: the user must select one.
    EXPECT_FALSE(printer::ChooseTarget("", {"Lab"}, app, &error));
    EXPECT_NE(error.find("default"), std::string::npos);

    // No printer at all: the PDF printer writes into prints/.
    auto pdf = printer::ChooseTarget("", {}, app, &error);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->kind, printer::PrinterTarget::Kind::Pdf);
    EXPECT_EQ(pdf->pdfDirectory, app + "prints/");
    EXPECT_TRUE(fs::is_directory(dir.path() / "prints"));

    // A file standing where the directory must be is an error of the system.
    vtest::TempDir blocked;
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // ChooseTarget tries to make a directory of the same name.
    std::ofstream(blocked.path() / "prints") << "x";
    // Emptied so that the text searched below must come from the next call and not from an earlier
    // one.
    error.clear();
    EXPECT_FALSE(printer::ChooseTarget("", {}, blocked.path().string() + "/", &error));
    EXPECT_NE(error.find("prints"), std::string::npos);
}

TEST(Printer, PdfFilesAreFreshAndSafelyNamed) {
    vtest::TempDir dir;
    std::string d = dir.path().string() + "/";
    // The expected name shows the rule: from "../Daily report" the leading dots are dropped and
    // the slash and the blank become underscores, which gives "_Daily_report" and then a dash with
    // an ending that differs from file to file.
    std::string a = printer::NewPdfPath(d, "../Daily report");
    // The first path becomes a real file before the second is asked for, so the same title must
    // not lead back to a file already written.
    std::ofstream(a) << "%PDF";
    std::string b = printer::NewPdfPath(d, "../Daily report");
    EXPECT_NE(a, b);
    for (const std::string& p : {a, b}) {
        EXPECT_EQ(fs::path(p).parent_path(), dir.path()) << p;
        EXPECT_EQ(fs::path(p).extension(), ".pdf");
        EXPECT_EQ(fs::path(p).filename().string().find('/'), std::string::npos);
        EXPECT_EQ(fs::path(p).filename().string().rfind("_Daily_report-", 0), 0u)
            << "leading dots and slashes go: " << p;
    }
    EXPECT_EQ(fs::path(printer::NewPdfPath(d, "")).filename().string().rfind("print-", 0), 0u);
}

TEST(Printer, ProbeAndPrintOnAMachineWithoutPrinters) {
    // Comes first because Qt's print and paint classes need an application object.
    vtest::QtApp();
    // The expectations below hold for the PDF fallback, which is chosen when the system lists no
    // printers.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    vtest::TempDir dir;
    std::string d = dir.path().string() + "/";
    auto r = printer::ProbeDefaultPrinter(d);
    EXPECT_TRUE(r.passed) << r.error;
    EXPECT_EQ(r.identification, "PDF");
    EXPECT_FALSE(r.fontName.empty());
    EXPECT_GT(r.fontSize, 0);
    // is_empty throws when the path is missing, so this line also needs the probe to have made the
    // directory.
    EXPECT_TRUE(fs::is_empty(dir.path() / "prints")) << "the probe prints nothing";

    // A job on the same target lands as a PDF file in prints/.
    auto t = printer::DefaultTarget(d);
    ASSERT_TRUE(t);
    // The variable has the name of the namespace. Before :: the compiler looks for namespaces and
    // types alone, so printer::SetUpPrinter below still finds the function.
    QPrinter printer;
    std::string error;
    ASSERT_TRUE(printer::SetUpPrinter(printer, *t, "Pass tag", &error)) << error;
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    painter.drawText(100, 100, QStringLiteral("PASS"));
    // Ends the job, so the file is complete before it is read back.
    painter.end();
    std::string out = printer.outputFileName().toStdString();
    EXPECT_EQ(fs::path(out).parent_path(), dir.path() / "prints");
    std::ifstream in(out, std::ios::binary);
    // Starts as four zero bytes, so a file that is too short can't match the PDF mark.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");

    // The print system failing (no PDF directory can be made) fails the probe.
    vtest::TempDir blocked;
    std::ofstream(blocked.path() / "prints") << "x";
    auto bad = printer::ProbeDefaultPrinter(blocked.path().string() + "/");
    EXPECT_FALSE(bad.passed);
    EXPECT_FALSE(bad.error.empty());
}

TEST(InstanceLock, OneCopyPerTitleWithoutRegardToCase) {
    vtest::TempDir dir;
    std::string d = dir.path().string() + "/";
    // Three locks in one process: the refusal must work between objects too, not just between
    // processes.
    InstanceLock first, second, other;
    EXPECT_EQ(first.acquire(d, "Acme ESD PROTECTION TEST LOG"), InstanceLock::Result::Acquired);
    EXPECT_EQ(second.acquire(d, "ACME esd protection test log"), InstanceLock::Result::AlreadyRunning);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(other.acquire(d, "Beta ESD PROTECTION TEST LOG"), InstanceLock::Result::Acquired);
    first.release();
    EXPECT_EQ(second.acquire(d, "Acme ESD PROTECTION TEST LOG"), InstanceLock::Result::Acquired);

    // Titles with path characters stay inside the program directory.
    std::string p = InstanceLock::PathFor(d, "../x/y ESD\n");
    EXPECT_EQ(fs::path(p).parent_path(), dir.path());
    std::string longTitle(400, 'a');
    std::string q = InstanceLock::PathFor(d, longTitle);
    // 255 bytes is the usual limit for a file name on Linux, so the 400 letters have to be
    // shortened.
    EXPECT_LT(fs::path(q).filename().string().size(), 255u);
    // The two titles differ in their last letter alone, so the shortened name must still depend on
    // the part that was cut.
    EXPECT_NE(q, InstanceLock::PathFor(d, longTitle + "b"));

    // A program directory where nothing can be created gives no verdict.
    InstanceLock nowhere;
    EXPECT_EQ(nowhere.acquire("/nonexistent-velmora-dir/", "T"), InstanceLock::Result::Unavailable);
}

TEST(InstanceLock, HeldByAnotherProcessUntilItEnds) {
    vtest::TempDir dir;
    std::string d = dir.path().string() + "/";
    // The child reports on ready, and the parent holds it back with go.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child gives up its own copy of the write end. With that copy open, the read below
        // would not end when the parent closes go.
        close(go[1]);
        InstanceLock lock;
        char c = lock.acquire(d, "Acme T") == InstanceLock::Result::Acquired ? 'y' : 'n';
        [[maybe_unused]] auto w = write(ready[1], &c, 1);
        [[maybe_unused]] auto r = read(go[0], &c, 1);  // until the parent says so (or closes)
        // Leaves without running destructors or exit handlers, so the lock is given up by the end
        // of the process and the child runs none of the test program's own clean-up.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock, which settles who comes first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    InstanceLock mine;
    EXPECT_EQ(mine.acquire(d, "Acme T"), InstanceLock::Result::AlreadyRunning);
    // With the last write end closed, the child's read returns 0 and the child exits.
    close(go[1]);
    int status = 0;
    // The child must be gone before the next try, or that try could still meet its lock.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(mine.acquire(d, "Acme T"), InstanceLock::Result::Acquired) << "the lock ends with its process";
}
