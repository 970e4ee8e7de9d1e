// The Reports-menu commands of the exception reports and the monthly test
// report view, on real files, real prompts (scripted answers), the real
// employee picker and the real viewer.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "platform/qt/qthost.h"
#include "reports/employee_picker.h"
#include "reports/exception_commands.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

// Closes the picker with All and the viewer with Close once they show,
// noting what was seen.
struct WindowWatch {
    // Counts the timer ticks that found the picker visible, not the distinct pickers. It stays at
    // one per picker as long as the click hides the form before the next tick. It runs on over a
    // whole test, so a later expectation of 1 also covers the earlier commands.
    int pickerShown = 0;
    bool viewerShown = false;
    std::string caption, text, batch;
    QTimer timer;
    // The tests read these fields straight after a command returns, so the windows have to be
    // handled while the command is still running. A timer does that, as it fires from whatever
    // event loop is turning at the time.
    WindowWatch() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (qtwin::IsLoaded<IndividualEmployeeSelectionForm>()) {
                IndividualEmployeeSelectionForm& p = qtwin::Instance<IndividualEmployeeSelectionForm>();
                if (p.isVisible()) {
                    ++pickerShown;
                    p.AllBut->click();
                    // One window is handled per tick; the viewer is left for a later one.
                    return;
                }
            }
            if (!qtwin::IsLoaded<DispForm>()) return;
            DispForm& v = qtwin::Instance<DispForm>();
            if (!v.isVisible()) return;
            viewerShown = true;
            // Everything is copied before the Close click, so the expectations don't depend on
            // what the form or the shared state holds afterwards.
            caption = host::fromQ(v.windowTitle());
            text = host::fromQ(v.TextBox->toPlainText());
            batch = G().ViewerBatchFile;
            v.CloseBut->click();
        });
        timer.start();
    }
};

// Passed to the commands as their go-ahead check; with no, a command ends before its first prompt.
bool yes() { return true; }
bool no() { return false; }

class ExceptionCommandTest : public vtest::reports::BasicReportTest<vtest::QtTest> {
protected:
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.TextViewerPath = dir.file("noviewer").string();
        g.DisabledStrapColumns = 0;
    }

    // The prefix picks only the names file, while the log fixture is given by its full name. Both
    // copies must be in place before ReadNamesFile runs. A failed assertion leaves this helper
    // only, not the calling test.
    void use(const std::string& prefix, const std::string& logFixture) {
        dir.write("NAMES.TXT", slurp(kFixtures / (prefix + "NAMES.TXT")));
        dir.write("LOG.TXT", slurp(kFixtures / logFixture));
        ASSERT_TRUE(ReadNamesFile());
    }
};

TEST_F(ExceptionCommandTest, ExceptionCommandsAskStopStartGroupsAndEmployee) {
    h.setClock(2026, 3, 10, 18, 30, 0);
    use("exception_", "exception_LOG.TXT");
    SharedState& g = G();
    WindowWatch watch;

    ExceptionsCommand(no);
    // Answers are used up in order: stop, start, then work groups. A nullopt stands for Cancel.
    h.inputs = {std::string("3/10/2026 17:59:00"), std::nullopt};  // start cancelled
    ExceptionsCommand(yes);
    // Both prompts belong to the second call, which shows that the refused one asked nothing.
    ASSERT_EQ(h.prompts.size(), 2u);
    // Dates count in days, so 0.5 is twelve hours: a stop of 17:59 offers 05:59 on the same day.
    EXPECT_DOUBLE_EQ(g.ReportStartDate, g.ReportStopDate - 0.5);  // the start's default
    // An empty answer for the groups ends the command, unlike the single blank used further down,
    // which selects all groups.
    h.inputs = {std::string("3/10/2026 17:59:00"), std::string("3/10/2026 08:00:00"), std::string()};
    ExceptionsCommand(yes);  // work groups emptied
    // Checked once for all three calls above, none of which may leave a report behind.
    EXPECT_FALSE(fs::exists(dir.file("EXCEPT.TXT")));
    EXPECT_FALSE(fs::exists(dir.file("EXCEPT.CSV")));
    EXPECT_FALSE(watch.viewerShown);
    EXPECT_EQ(watch.pickerShown, 0);
    EXPECT_TRUE(h.questions.empty());

    // A work group: no picker; the window is the whole day.
    g.ExceptionWindowStart = MakeTime(6, 0, 0);
    h.inputs = {std::string("3/10/2026 17:59:00"), std::string("3/10/2026 08:00:00"), std::string("PRD")};
    ExceptionsCommand(yes);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.pickerShown, 0);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Exceptions Test Report");
    EXPECT_EQ(watch.batch, "Except.bat");
    EXPECT_DOUBLE_EQ(g.ReportDay, MakeDate(2026, 3, 10));
    // Set to 6:00 before the call, so a zero here proves that the command reset it.
    EXPECT_DOUBLE_EQ(g.ExceptionWindowStart, 0);
    EXPECT_NE(watch.text.find("    1  Alder, Ann,"), std::string::npos);
    EXPECT_EQ(watch.text.find("Gray"), std::string::npos);
    // Read from the file itself, where the CR LF line ending can be checked.
    EXPECT_NE(dir.read("EXCEPT.TXT").find("For Wrist strap, Left Heel, and Right Heel\r\n"), std::string::npos);

    // One blank: all groups, then the picker (All).
    watch.viewerShown = false;
    h.inputs = {std::string("3/10/2026 18:00:00"), std::string("3/10/2026 06:00:00"), std::string(" ")};
    TwiceTestedExceptionsCommand(yes);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.pickerShown, 1);
    EXPECT_EQ(g.ReportWorkGroups, "");
    EXPECT_EQ(g.ReportEmployeeName, "");
    // Choosing All leaves an empty name and index -1.
    EXPECT_EQ(g.ReportEmployeeIndex, -1);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Exceptions Test Report");
    EXPECT_NE(watch.text.find("Twice Tested Exception Report"), std::string::npos);
}

TEST_F(ExceptionCommandTest, MonthlyViewAsksMonthGroupsAndEmployee) {
    h.setClock(2024, 3, 15, 10, 0, 0);
    use("monthly_test_", "monthly_test_LOG.TXT");
    WindowWatch watch;

    h.inputs = {std::string("x")};  // no number: the command ends
    DisplayMonthlyReportCommand(yes);
    // The month is accepted, then the work group prompt is cancelled.
    h.inputs = {std::string("2"), std::nullopt};
    DisplayMonthlyReportCommand(yes);
    EXPECT_FALSE(fs::exists(dir.file("REPORT.TXT")));
    EXPECT_FALSE(watch.viewerShown);

    h.inputs = {std::string("2"), std::string(" ")};
    DisplayMonthlyReportCommand(yes);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.pickerShown, 1);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Monthly Test Report");
    EXPECT_EQ(watch.batch, "Report.bat");
    // No answer gives a year; month 2 is expected as February 2024, the year the clock was set to.
    EXPECT_NE(watch.text.find("Monthly ESD Protection Test Report for February 2024"), std::string::npos);
    EXPECT_NE(watch.text.find("    4  Dunn, Dale,"), std::string::npos);
}

}  // namespace
