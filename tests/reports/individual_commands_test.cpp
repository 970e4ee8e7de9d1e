// The Reports-menu commands of the individual log, attendance, vacation,
// certification and occupancy reports on real files and real windows: the
// prompts in order, the employee picker, the builder and the viewer.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "platform/qt/qthost.h"
#include "reports/employee_picker.h"
#include "reports/individual_commands.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

// Watches for the viewer and the picker. The viewer is closed once shown,
// keeping what it showed; the picker gets `pick` once shown.
struct WindowWatch {
    // Nothing in the timer clears these flags, so a test that runs a second command must set them
    // back to false first, or it sees the windows of the run before.
    bool viewerShown = false, pickerShown = false;
    std::string caption, text, batch;
    bool allEnabled = true;
    // Starts at a value that cannot be taken for the first employee, index 0, should the picker
    // never be read.
    int pickerIndex = -2;
    std::string helpText;
    // Runs on every tick that finds the picker visible, so it has to end with a click that closes
    // the form. Left empty, the watch clicks Cancel instead.
    std::function<void(IndividualEmployeeSelectionForm&)> pick;
    QTimer timer;
    WindowWatch() {
        // The ticks need a running event loop, so they arrive while a command waits in one of its
        // windows. That lets a test call the command as a plain function and check the results
        // after it returns.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (qtwin::IsLoaded<IndividualEmployeeSelectionForm>()) {
                IndividualEmployeeSelectionForm& p = qtwin::Instance<IndividualEmployeeSelectionForm>();
                if (p.isVisible()) {
                    pickerShown = true;
                    allEnabled = p.AllBut->isEnabled();
                    pickerIndex = p.EmployeeSelectionCombo->ListIndex();
                    helpText = host::fromQ(p.HelpLab->text());
                    if (pick) pick(p);
                    else p.CancelBut->click();
                    // The picker has the whole tick to itself; the viewer is looked for on a later
                    // one.
                    return;
                }
            }
            if (!qtwin::IsLoaded<DispForm>()) return;
            DispForm& v = qtwin::Instance<DispForm>();
            if (!v.isVisible()) return;
            viewerShown = true;
            caption = host::fromQ(v.windowTitle());
            text = host::fromQ(v.TextBox->toPlainText());
            // The batch name comes from the shared state, not from the form, and is taken with the
            // other values before the click that closes the viewer.
            batch = G().ViewerBatchFile;
            v.CloseBut->click();
        });
        timer.start();
    }
};

// Every day of the attendance carries the letter A, so any month or year has something to print.
// The certificate ran out on 1 January 2026, before the 3/10/2026 the certification test asks
// about, which is why that report can list the person.
EmployeeRecord person(const std::string& last, const std::string& first, const std::string& id) {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = "1";
    r.CertExpiration = MakeDate(2026, 1, 1);
    return r;
}

class MoreReportCommandsTest : public vtest::reports::BasicReportTest<vtest::QtTest> {
protected:
    WindowWatch watch;
    PasswordCheck yes = [] { return true; };

    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        // No test here creates this file, and the reports are expected in DispForm, the window the
        // watch reads.
        g.TextViewerPath = dir.file("noviewer").string();
        g.DisabledStrapColumns = 0;
        g.Reports12Hour = 0;
        g.LogExitTime = 0;
        // The source of the "as of 3/10/2026 14:30:05" in the expected captions.
        h.setClock(2026, 3, 10, 14, 30, 5);
        // Comes before the two SetRecord calls, which need room for indexes 0 and 1.
        EnsureEmployeeCapacity();
        g.Employees.SetRecord(0, person("Varrow", "Tobin", "ABC-123"));
        g.Employees.SetRecord(1, person("Quill", "Ada", "XYZ-7"));
        g.EmployeeCount = 2;
        dir.write("LOG.TXT", slurp(kFixtures / "individual_log.txt"));
    }
};

TEST_F(MoreReportCommandsTest, AttendancePicksOneEmployeeThenAsksTheYear) {
    watch.pick = [](IndividualEmployeeSelectionForm& p) { p.OKBut->click(); };
    // The only answer in the queue. The first command uses it up, so the year box of the second
    // run finds nothing, and that is the cancel checked below.
    h.inputs.push_back(std::string("2026"));
    AttendanceCommand(yes);
    EXPECT_TRUE(watch.pickerShown);
    EXPECT_FALSE(watch.allEnabled);
    EXPECT_EQ(watch.pickerIndex, 0);
    EXPECT_EQ(watch.helpText, PickerOneEmployeeHelpText);  // the control has no arrow
    // The pick clicks OK without touching the list, so the preselected index 0, Varrow, is the one
    // reported.
    EXPECT_EQ(G().ReportEmployeeIndex, 0);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Attendance Report   Acme as of 3/10/2026 14:30:05");
    EXPECT_EQ(watch.batch, "Attend.bat");
    EXPECT_NE(watch.text.find("Leave Status in 2026 for Tobin Varrow ID# ABC-123"), std::string::npos);

    // A cancelled year box writes nothing and shows no viewer.
    fs::remove(dir.file("ATTEND.TXT"));
    watch.viewerShown = false;
    AttendanceCommand(yes);
    EXPECT_FALSE(watch.viewerShown);
    EXPECT_FALSE(fs::exists(dir.file("ATTEND.TXT")));

    // An empty table: OK ends the command before the year is asked.
    G().EmployeeCount = 0;
    // Prompts add up over the whole test, so the count is compared with its value just before the
    // command, not with zero.
    const std::size_t asked = h.prompts.size();
    AttendanceCommand(yes);
    EXPECT_EQ(h.prompts.size(), asked);
    EXPECT_FALSE(watch.viewerShown);
}

TEST_F(MoreReportCommandsTest, VacationAndCertificationAskGroupsThenThePicker) {
    watch.pick = [](IndividualEmployeeSelectionForm& p) { p.AllBut->click(); };
    // The month comes first, then the work groups. A blank answer is not a cancel: it names no
    // group, and the command goes on to the picker.
    h.inputs = {std::string("3"), std::string(" ")};
    VacationCommand(yes);
    EXPECT_TRUE(watch.pickerShown);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Monthly Vacation");
    EXPECT_EQ(watch.batch, "Vacation.bat");
    // Quill is at index 1, so finding her shows that the button took more than the preselected
    // first employee.
    EXPECT_NE(watch.text.find("Quill, Ada"), std::string::npos);

    // A group list skips the picker.
    watch.pickerShown = watch.viewerShown = false;
    // XYZ fits Quill's ID XYZ-7 but not Varrow's ABC-123, so one name must appear and the other
    // must not.
    h.inputs = {std::string("3/10/2026"), std::string("XYZ")};
    CertificationCommand(yes);
    EXPECT_FALSE(watch.pickerShown);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Certification Expiration Report");
    EXPECT_EQ(watch.batch, "Certif.bat");
    EXPECT_EQ(watch.text.find("Varrow"), std::string::npos);
    EXPECT_NE(watch.text.find("Quill"), std::string::npos);

    // A cancelled picker builds nothing.
    fs::remove(dir.file("VACATION.TXT"));
    watch.pick = nullptr;
    watch.viewerShown = false;
    // Both prompts are answered again, so the cancelled picker alone can end this run.
    h.inputs = {std::string("3"), std::string(" ")};
    VacationCommand(yes);
    EXPECT_FALSE(watch.viewerShown);
    // The file of the first run was removed above, so its absence proves that nothing was built.
    EXPECT_FALSE(fs::exists(dir.file("VACATION.TXT")));
}

TEST_F(MoreReportCommandsTest, IndividualLogShowsTheHeadingAndTheFile) {
    watch.pick = [](IndividualEmployeeSelectionForm& p) {
        p.EmployeeSelectionCombo->setListIndex(1);
        p.OKBut->click();
    };
    // A group list left from an earlier report. The command has to empty it, or it would go on
    // filtering beside the chosen employee.
    G().ReportWorkGroups = "XYZ";
    h.inputs = {std::string("3/1/2026"), std::string("3/4/2026")};
    IndividualLogCommand(yes);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(G().ReportWorkGroups, "");
    EXPECT_EQ(watch.batch, "Indiv.bat");
    const std::string caption = "ISO-9000 ESD Protection Individual Log Report   Acme as of 3/10/2026 14:30:05";
    EXPECT_EQ(watch.caption, caption);
    const std::string heading =
        caption + "\n          Stat key: ok=in range, hi=resistance too high, lo=resistance too low, -=not used\n" +
        "LastName,  FirstName,       ID#,           Date, Time, WristStat, LeftStat, RightStat, WristMegs, LeftMegs, "
        "RightMegs, Station, GMTdif\n\n";
    // Compared from the first character, so the heading must stand before the file's own lines,
    // with one empty line between.
    EXPECT_EQ(watch.text.substr(0, heading.size()), heading);
    EXPECT_EQ(watch.text.find("Varrow"), std::string::npos);
    EXPECT_NE(watch.text.find(" Quill, Ada,"), std::string::npos);

    // With exit records logged the column line names the exit columns.
    G().LogExitTime = -1;
    watch.viewerShown = false;
    h.inputs = {std::string("3/1/2026"), std::string("3/4/2026")};
    IndividualLogCommand(yes);
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_NE(watch.text.find("RightMegs, Station, GMTdif Exit date, Exit time\n"), std::string::npos);
}

TEST_F(MoreReportCommandsTest, OccupancyAsksStopThenStartAndShowsTheFile) {
    G().LogExitTime = -1;
    dir.write("LOG.TXT", slurp(kFixtures / "occupancy_log.txt"));
    // The stop is asked before the start, the reverse of the individual log. Swapped answers would
    // give a period that ends before it begins.
    h.inputs = {std::string("3/2/2026 16:00:00"), std::string("3/2/2026 08:00:00"), std::string("CBS")};
    OccupancyCommand(yes);
    EXPECT_FALSE(watch.pickerShown);
    EXPECT_EQ(G().ReportStopDate, MakeDate(2026, 3, 2) + MakeTime(16, 0, 0));
    EXPECT_EQ(G().ReportStartDate, MakeDate(2026, 3, 2) + MakeTime(8, 0, 0));
    ASSERT_TRUE(watch.viewerShown);
    EXPECT_EQ(watch.caption, "Acme Occupancy Report (lists employees still in the area) ");
    EXPECT_EQ(watch.batch, "Occupancy.bat");
    EXPECT_NE(watch.text.find("Cedar, Cy,"), std::string::npos);
    EXPECT_EQ(watch.text.find("Alder"), std::string::npos);

    // A cancelled start prompt ends the command.
    watch.viewerShown = false;
    // The stop is answered and the empty optional cancels the start, so the groups are not reached
    // and need no answer.
    h.inputs = {std::string("3/2/2026 16:00:00"), std::nullopt};
    OccupancyCommand(yes);
    EXPECT_FALSE(watch.viewerShown);
    // No password: nothing asked.
    const std::size_t asked = h.prompts.size();
    OccupancyCommand([] { return false; });
    EXPECT_EQ(h.prompts.size(), asked);
}

}  // namespace
