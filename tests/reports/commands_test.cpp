// The Reports-menu commands on real files and real windows: the prompts, the
// employee picker, the display form of log lines, the viewer hand-off with
// its size rule and the outside viewer, and the log and message views.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"
#include "reports/employee_picker.h"
#include "reports/exception_commands.h"
#include "reports/individual_commands.h"
#include "reports/log_display.h"
#include "reports/report_commands.h"
#include "reports/report_prompts.h"
#include "reports/report_view.h"
#include "support/env_var.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/scripted_print_dialogs.h"
#include "support/temp_dir.h"

using namespace velmora;
using host::Answer;
namespace fs = std::filesystem;

namespace {

// Watches for the viewer and closes it once shown, keeping what it showed.
struct ViewerWatch {
    // Stays false when no viewer came up, which is what the tests of the outside viewer check.
    bool shown = false;
    std::string caption, text, batch;
    QTimer timer;
    ViewerWatch() {
        // The report calls return only after the built-in viewer is closed, so a test cannot press
        // Close itself. The timer fires inside the viewer's event loop and does it.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Instance would create the form if it were not there, so IsLoaded has to be asked
            // first.
            if (!qtwin::IsLoaded<DispForm>()) return;
            DispForm& v = qtwin::Instance<DispForm>();
            if (!v.isVisible()) return;
            // All is copied before the click on Close, since the form may be gone after it.
            shown = true;
            caption = host::fromQ(v.windowTitle());
            text = host::fromQ(v.TextBox->toPlainText());
            batch = G().ViewerBatchFile;
            v.CloseBut->click();
        });
        timer.start();
    }
};

// Each test gets its own program directory, a scripted host with a fixed clock, and shared state
// pointing into that directory. The printer state is global, so it is reset both before and after
// a test.
class ReportCommandTest : public vtest::QtTest {
protected:
    ~ReportCommandTest() override { printer::ResetPrinterState(); }
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    void SetUp() override {
        SetSettingsDefaults();
        printer::ResetPrinterState();
        SharedState& g = G();
        g.AppDirectory = dir.str();
        // The captions, the default times and the century rule for two-digit years are all checked
        // against this moment.
        h.setClock(2026, 12, 26, 14, 30, 5);
        g.CompanyName = "Acme";
        g.LogFilePath = dir.file("LOG.TXT").string();
        g.FormattedLogFilePath = dir.file("FormattedLog.TXT").string();
        g.OperationFilePath = dir.file("OPERATION.TXT").string();
        g.DailyTxtPath = dir.file("DAILY.TXT").string();
        g.DailyCsvPath = dir.file("DAILY.CSV").string();
        g.NamesFilePath = dir.file("NAMES.TXT").string();
        // No file of this name exists. A test that needs a working outside viewer calls
        // viewerScript, which replaces the path.
        g.TextViewerPath = dir.file("noviewer").string();
        g.DisabledStrapColumns = 0;
        g.Reports12Hour = 0;
        g.LogExitTime = 0;
        g.TestStationId.clear();
    }

    // An outside viewer that notes the file it was started on.
    fs::path viewerScript() {
        fs::path script = dir.file("viewer.sh");
        // The script writes its first argument without a line end, so the tests can compare the
        // note with the path directly. The function returns the path of that note, not of the
        // script.
        dir.write("viewer.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir.file("viewed").string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
        G().TextViewerPath = script.string();
        return dir.file("viewed");
    }
};

// The two answers of the password check that each command takes as its argument.
bool yes() { return true; }
bool no() { return false; }

// --- the display form -----------------------------------------------------------

TEST_F(ReportCommandTest, DisplayFormLeavesOutSwitchedOffColumns) {
    // Split at the commas, the name takes two fields, so the three results are fields 6 to 8 and
    // their readings fields 9 to 11.
    const std::string line =
        "Varrow, Tobin       , ABC-123            , 12-26-2026, 13:05:09, Wok, Lok, Rok, 001.00, 002.00, 003.00, A01, -5";
    struct Case {
        int16_t bits, twelve;
        std::string expected;
    };
    // Bit 1 drops Rok with 003.00, bit 2 drops Lok with 002.00 and bit 4 drops Wok with 001.00; 7
    // drops all six fields. A nonzero second value asks for 12-hour time, which is applied only
    // when some column is off, as the first two cases show.
    const Case cases[] = {
        {0, -1, line},  // nothing switched off: unchanged, 24-hour time kept
        {1, -1,
         "Varrow, Tobin       , ABC-123            , 12-26-2026, 01:05:09 PM, Wok, Lok, 001.00, 002.00, A01, -5"},
        {7, 0, "Varrow, Tobin       , ABC-123            , 12-26-2026, 13:05:09, A01, -5"},
        {2, 0, "Varrow, Tobin       , ABC-123            , 12-26-2026, 13:05:09, Wok, Rok, 001.00, 003.00, A01, -5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        G().DisabledStrapColumns = c.bits;
        G().Reports12Hour = c.twelve;
        EXPECT_EQ(FormatLogLineForDisplay(line), c.expected);
    }
    G().DisabledStrapColumns = 4;
    EXPECT_EQ(FormatLogLineForDisplay("a, b, c"), "a, b, c");  // short lines keep the fields they have
    // With bit 4 the sixth field goes, here f. The reading that belongs to it would be the ninth
    // field, which this line does not have.
    EXPECT_EQ(FormatLogLineForDisplay("a, b, c, d, e, f"), "a, b, c, d, e");
}

// --- prompts ----------------------------------------------------------------------

TEST_F(ReportCommandTest, DayPromptAnswers) {
    struct Case {
        std::optional<std::string> answer;
        DateValue expected;
        bool illegal;
    };
    // A cancelled or empty prompt gives 0 without a message, while text that is no date gives 0
    // and a message. The years 95 and 1995 both lie 31 years before the clock's year, but only the
    // one typed with two digits moves, to 2095.
    const Case cases[] = {
        {std::nullopt, 0, false},
        {std::string(), 0, false},
        {std::string("abc"), 0, true},
        {std::string("12/5/2026"), MakeDate(2026, 12, 5), false},
        {std::string("1/2/90"), MakeDate(2090, 1, 2), false},    // more than 30 years back: a century on
        {std::string("1/2/1996"), MakeDate(1996, 1, 2), false},  // exactly 30 years back stays
        {std::string("1/2/1995"), MakeDate(1995, 1, 2), false},  // a year typed in full never moves
        {std::string("12/5/1970"), MakeDate(1970, 12, 5), false},
        {std::string("October 12, 1999"), MakeDate(1999, 10, 12), false},
        {std::string("3/4/95"), MakeDate(2095, 3, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        h.questions.clear();
        // A planted value shows that a cancelled or refused answer really sets the day to 0
        // instead of leaving the old one.
        G().ReportDay = 123;
        h.inputs.push_back(c.answer);
        GetReportDay();
        EXPECT_EQ(G().ReportDay, c.expected);
        EXPECT_EQ(h.questions.size(), c.illegal ? 1u : 0u);
        // The text is read only where a message is expected, as there is no first question
        // otherwise.
        if (c.illegal) { EXPECT_EQ(h.questions[0].text, "Illegal date"); }
    }
    EXPECT_EQ(h.prompts.back(), "Please enter the date of the day to generate a report for ");
}

TEST_F(ReportCommandTest, DateTimePromptsKeepTheTimeThroughTheCenturyShift) {
    const DateValue def = MakeDate(2026, 12, 26) + MakeTime(14, 30, 5);
    // 93 is read as 1993, 33 years back, and so becomes 2093; the time of day must survive the
    // shift.
    h.inputs.push_back(std::string("12/5/93 13:05:09"));
    EXPECT_TRUE(GetReportStopDateTime(def));
    EXPECT_DOUBLE_EQ(G().ReportStopDate, MakeDate(2093, 12, 5) + MakeTime(13, 5, 9));

    h.inputs.push_back(std::nullopt);
    // A date value counts days, so 0.5 is twelve hours. Cancelling returns false but still stores
    // the default, and so does an answer that cannot be read.
    EXPECT_FALSE(GetReportStartDateTime(def - 0.5));
    EXPECT_DOUBLE_EQ(G().ReportStartDate, def - 0.5);

    h.inputs.push_back(std::string("not a date"));
    EXPECT_FALSE(GetReportStartDateTime(def));
    EXPECT_DOUBLE_EQ(G().ReportStartDate, def);
}

TEST_F(ReportCommandTest, MonthPromptTakesTheLeadingNumberHalvesToEven) {
    struct Case {
        std::optional<std::string> answer;
        int expected;
    };
    // 3.5 and 2.5 are both halves and go to the even neighbour, 4 and 2. 13 passes through here
    // because the prompt does not check the range; the commands that use the month refuse it.
    // 99999 is too large and gives 0.
    const Case cases[] = {{std::string("13"), 13}, {std::string("3.5"), 4}, {std::string("2.5"), 2},
                          {std::string("x"), 0},   {std::nullopt, 0},        {std::string(" 7 apples"), 7},
                          {std::string("99999"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        h.inputs.push_back(c.answer);
        GetReportMonth();
        EXPECT_EQ(G().ReportMonth, c.expected);
    }
}

// --- the employee picker -----------------------------------------------------------

TEST_F(ReportCommandTest, PickerButtonsSetNameAndIndex) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    const char* names[][2] = {{"Varrow", "Tobin"}, {"Kell", "Ada"}};
    for (int i = 0; i < 2; ++i) {
        EmployeeRecord r;
        r.LastName = names[i][0];
        r.FirstName = names[i][1];
        r.FullName = r.LastName + ", " + r.FirstName;
        g.Employees.SetRecord(i, r);
    }
    g.EmployeeCount = 2;

    // The form is created but not shown; its buttons work by clicks sent from the code.
    IndividualEmployeeSelectionForm& w = qtwin::Instance<IndividualEmployeeSelectionForm>();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Individual Employee Selection Window"));
    w.EmployeeSelectionCombo->setListIndex(1);
    w.OKBut->click();
    EXPECT_EQ(g.ReportEmployeeName, "Kell, Ada");
    EXPECT_EQ(g.ReportEmployeeIndex, 1);
    // OK unloads the form, so w must not be used from here on, and the next Instance call makes a
    // fresh form with nothing selected.
    EXPECT_FALSE(qtwin::IsLoaded<IndividualEmployeeSelectionForm>());

    qtwin::Instance<IndividualEmployeeSelectionForm>().OKBut->click();  // nothing selected: all
    EXPECT_EQ(g.ReportEmployeeName, " ");
    EXPECT_EQ(g.ReportEmployeeIndex, -1);
    // Cancel leaves an empty name and All a single blank, which is how a caller tells the two
    // apart.
    qtwin::Instance<IndividualEmployeeSelectionForm>().CancelBut->click();
    EXPECT_EQ(g.ReportEmployeeName, "");
    qtwin::Instance<IndividualEmployeeSelectionForm>().AllBut->click();
    EXPECT_EQ(g.ReportEmployeeName, " ");

    PickerOk("Someone", 70000);  // the full position, past any 16-bit number
    EXPECT_EQ(g.ReportEmployeeIndex, 70000);

    // With no employees in the table there is nothing to select, and OK again means everybody.
    g.EmployeeCount = 0;
    qtwin::Instance<IndividualEmployeeSelectionForm>().OKBut->click();
    EXPECT_EQ(g.ReportEmployeeName, " ");
}

TEST_F(ReportCommandTest, PickerSelectsByTypedLettersAmongManyNames) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    // 100,000 names, Varrow among them far down, and one in Polish.
    const int32_t count = 100000;
    for (int32_t i = 0; i < count; ++i) {
        EmployeeRecord r;
        // The filler names all begin with Adler, so "Var" and "ł" each match exactly one person
        // and the expected index is certain.
        r.LastName = i == 76543 ? "Varrow" : i == 91000 ? "Łukaszewicz" : "Adler" + std::to_string(i);
        r.FirstName = "Tobin";
        r.FullName = r.LastName + ", " + r.FirstName;
        g.Employees.SetRecord(i, r);
    }
    g.EmployeeCount = count;
    IndividualEmployeeSelectionForm& w = qtwin::Instance<IndividualEmployeeSelectionForm>();
    qtwin::Show(w);
    QWidget* list = w.EmployeeSelectionCombo->hWnd();
    ASSERT_NE(list, nullptr);
    struct Step {
        QString keys;
        int expected;
    };
    // The steps build on each other: the typed text goes Var, Va, Vax, Va, Var. The x stays in the
    // text although it matches nobody. If it were dropped, the next Backspace would remove the a
    // and leave "Vr".
    const Step steps[] = {
        {"Var", 76543},                    // the first whose name starts so
        {QString(QChar(8)), 76543},        // "Va" still Varrow
        {"x", 76543},                      // "Vax": nobody, the selection stays
        {QString(QChar(8)) + "r", 76543},  // back to "Var"
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys.toStdString());
        for (QChar c : s.keys) {
            // Character 8 in a step stands for the Backspace key, which has to be sent as a key
            // and not as text.
            if (c == QChar(8)) QTest::keyClick(list, Qt::Key_Backspace);
            else QTest::keyClicks(list, QString(c));
        }
        EXPECT_EQ(w.EmployeeSelectionCombo->ListIndex(), s.expected);
    }
    EXPECT_EQ(host::fromQ(w.TypedText().empty() ? QString() : QString::fromStdU16String(w.TypedText())), "Var");
    // Letter case does not matter; a click starts a new name.
    QWidget* items = static_cast<QAbstractScrollArea*>(list)->viewport();
    QTest::mouseMove(items, QPoint(5, 5));
    // Without this click the next letter would be added to "Var" and match nobody.
    QTest::mouseClick(items, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.TypedText().empty());
    // A letter the keyboard gives as text (no key code of its own).
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ł"));
    // The key code is 0, so the list can go only by the event's text.
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString::fromUtf8("ł"));
    QApplication::sendEvent(list, &press);
    QApplication::sendEvent(list, &release);
    // The small ł finds Łukaszewicz, so letter case is ignored outside the English alphabet too.
    EXPECT_EQ(w.EmployeeSelectionCombo->ListIndex(), 91000);
    w.OKBut->click();
    EXPECT_EQ(g.ReportEmployeeName, "Łukaszewicz, Tobin");
    EXPECT_EQ(g.ReportEmployeeIndex, 91000);

    // The help text speaks of the list as it is, and fits its label.
    IndividualEmployeeSelectionForm& again = qtwin::Instance<IndividualEmployeeSelectionForm>();
    EXPECT_EQ(again.HelpLab->text(), QString::fromUtf8(PickerHelpText));
    EXPECT_EQ(again.HelpLab->text().indexOf(QStringLiteral("arrow")), -1);
    // The wrapped text must need no more height than the label has, or its last lines would be cut
    // off.
    EXPECT_LE(again.HelpLab->heightForWidth(again.HelpLab->width()), again.HelpLab->height());
    // No button was pressed on this form, so it is unloaded here to keep it out of later tests.
    qtwin::Unload<IndividualEmployeeSelectionForm>();
}

TEST_F(ReportCommandTest, TheViewerOpensWideEnoughForItsLongestLineAndEscCloses) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string caption =
        "ISO-9000 ESD Protection Daily Log Report   Acme Precision Works of Eastfield as of 12/26/2026 14:30:05";
    struct Case {
        std::size_t width;
        bool fitsScreen;
    };
    // One line that fits on the screen and one that is wider than any usual screen, each made of
    // repeated digits.
    for (const Case c : {Case{100, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.width);
        std::string line;
        for (std::size_t i = 0; line.size() < c.width; ++i) line += std::to_string(i % 10);
        dir.write("R.TXT", "short\r\n" + line + "\r\nshort again\r\n");
        bool shown = false, closed = false;
        // The scroll value starts at -1, so the 0 expected later can only have been read from the
        // viewer.
        int width = 0, horizontalScroll = -1, captionWidth = 0;
        QTimer timer;
        timer.setInterval(10);
        // Sizes and positions are read inside the timer because the viewer no longer exists when
        // ShowReportFile returns.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!qtwin::IsLoaded<DispForm>() || !qtwin::Instance<DispForm>().isVisible()) return;
            // Stopped first, so that the timer cannot fire again while the viewer is being
            // measured and closed.
            timer.stop();
            DispForm& v = qtwin::Instance<DispForm>();
            shown = true;
            width = v.width();
            horizontalScroll = v.TextBox->horizontalScrollBar()->maximum();
            captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(v.windowTitle());
            EXPECT_LE(v.frameGeometry().right(), screen.right() + 1);
            EXPECT_GE(v.frameGeometry().left(), screen.left());
            // The key goes to the text box and not to the form, so Esc has to work while the text
            // has the keyboard.
            QTest::keyClick(v.TextBox, Qt::Key_Escape);
            // Read straight after the key: the form must be unloaded by the key press itself.
            closed = !qtwin::IsLoaded<DispForm>();
        });
        timer.start();
        ShowReportFile({"LogRep.bat", caption, dir.file("R.TXT").string(), "", 0, 0});
        ASSERT_TRUE(shown);
        EXPECT_TRUE(closed) << "Esc closes the viewer";
        EXPECT_GT(width, captionWidth) << "the whole caption";
        EXPECT_LE(width, screen.width());
        if (c.fitsScreen) {
            EXPECT_EQ(horizontalScroll, 0) << "the longest line whole, no sideways scrolling";
        } else {
            // Forty pixels are allowed for the window not filling the screen exactly.
            EXPECT_GE(width, screen.width() - 40);  // as wide as the screen allows
        }
    }
}

TEST_F(ReportCommandTest, PickerIsAskedOnlyForAllGroups) {
    SharedState& g = G();
    int pickerShown = 0;
    QTimer timer;
    timer.setInterval(10);
    // Presses All whenever the picker appears and counts it, so the test can tell whether the
    // question was asked at all.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<IndividualEmployeeSelectionForm>()) return;
        auto& w = qtwin::Instance<IndividualEmployeeSelectionForm>();
        if (!w.isVisible()) return;
        ++pickerShown;
        w.AllBut->click();
    });
    timer.start();

    // An employee left from an earlier report. A report for named groups must clear both values,
    // or it would be limited to that person.
    g.ReportEmployeeName = "Old, Name";
    g.ReportEmployeeIndex = 4;
    h.inputs.push_back(std::string("ABC"));
    EXPECT_TRUE(AskWorkGroupsThenEmployee());
    EXPECT_EQ(pickerShown, 0);
    EXPECT_EQ(g.ReportWorkGroups, "ABC");
    EXPECT_EQ(g.ReportEmployeeName, "");
    EXPECT_EQ(g.ReportEmployeeIndex, -1);

    // One blank means all groups and is stored as an empty list; only then does the picker follow.
    h.inputs.push_back(std::string(" "));
    EXPECT_TRUE(AskWorkGroupsThenEmployee());
    EXPECT_EQ(pickerShown, 1);
    EXPECT_EQ(g.ReportWorkGroups, "");
    EXPECT_EQ(g.ReportEmployeeName, "");  // " " from All: every employee

    // Cancelling the group prompt returns false before the picker is reached, so the count stays
    // at 1.
    h.inputs.push_back(std::nullopt);
    EXPECT_FALSE(AskWorkGroupsThenEmployee());
    EXPECT_EQ(pickerShown, 1);
}

TEST_F(ReportCommandTest, MonthlyReportPrintsUnlessTheFontSizeIsRefused) {
    SharedState& g = G();
    g.ReportTxtPath = dir.file("REPORT.TXT").string();
    dir.write("REPORT.TXT", "Monthly report\r\nline two\r\n");
    g.PrinterFontName = "Courier";
    g.PrinterFontSize = 0;
    SetReportPrinter();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " 0 not accepted as a font size");
    // Passes when the output directory is absent or empty; either way nothing was printed.
    EXPECT_FALSE(fs::exists(dir.file("prints")) && !fs::is_empty(dir.file("prints")));

    h.questions.clear();
    g.PrinterFontSize = 7.5f;
    SetReportPrinter();
    // The text after << is evaluated only when the check fails, so the first question is there
    // whenever it is read.
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
    ASSERT_TRUE(fs::exists(dir.file("prints")));
    EXPECT_FALSE(fs::is_empty(dir.file("prints")));

    h.questions.clear();
    fs::remove(dir.file("REPORT.TXT"));
    SetReportPrinter();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening report file to print it");
}

// --- the viewer hand-off -----------------------------------------------------------

TEST_F(ReportCommandTest, FilesUpTo32000BytesOpenInTheBuiltInViewer) {
    // 31998 letters and the two bytes of the line end make exactly 32000, the largest size the
    // built-in viewer takes.
    dir.write("R.TXT", std::string(31998, 'x') + "\r\n");
    const fs::path viewed = viewerScript();
    {
        ViewerWatch watch;
        ShowReportFile({"LogRep.bat", "Title", dir.file("R.TXT").string(), "", 0, 0});
        EXPECT_TRUE(watch.shown);
        EXPECT_EQ(watch.caption, "Title");
        EXPECT_EQ(watch.batch, "LogRep.bat");
        EXPECT_EQ(watch.text.size(), 31998u);
    }
    EXPECT_FALSE(fs::exists(viewed));

    dir.write("R.TXT", std::string(31999, 'x') + "\r\n");  // 32001 bytes
    ViewerWatch watch;
    ShowReportFile({"LogRep.bat", "Title", dir.file("R.TXT").string(), "", 0, 0});
    EXPECT_FALSE(watch.shown);
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
    // The outside viewer is a separate process, so the test has to wait for its note. The shell
    // creates the file before printf fills it, hence the check for content as well.
    ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(viewed) && !dir.read("viewed").empty(); }));
    EXPECT_EQ(dir.read("viewed"), dir.file("R.TXT").string());
}

TEST_F(ReportCommandTest, MissingOutsideViewerIsToldAndTheBuiltInViewerOpens) {
    dir.write("R.TXT", std::string(40000, 'y'));
    ViewerWatch watch;
    // 40000 bytes would go to the outside viewer, but fixture's path names no file. The message
    // comes first, and then the built-in viewer shows the whole text in spite of the limit.
    ShowReportFile({"LogRep.bat", "Title", dir.file("R.TXT").string(), "", 0, 0});
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Could not find " + G().TextViewerPath +
                                       ". Please check the path of the alternate viewer in the Setup General "
                                       "Configuration window.");
    EXPECT_TRUE(watch.shown);
    EXPECT_EQ(watch.text.size(), 40000u);
}

TEST_F(ReportCommandTest, UnreadableFileAsksWhetherToUseTheOutsideViewer) {
    const fs::path viewed = viewerScript();
    const std::string missing = dir.file("GONE.TXT").string();
    // Cancel ends the command with neither viewer opened.
    h.answers.push_back(Answer::Cancel);
    ShowReportFile({"LogRep.bat", "Title", missing, "", 0, 0});
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening " + missing + " . The file may be too large. Open it with the viewer?");
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::OkCancel);
    EXPECT_FALSE(fs::exists(viewed));

    // OK starts the outside viewer with the path as it was given, though the file could not be
    // opened here.
    h.answers.push_back(Answer::Ok);
    ShowReportFile({"LogRep.bat", "Title", missing, "", 0, 0});
    ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(viewed) && !dir.read("viewed").empty(); }));
    EXPECT_EQ(dir.read("viewed"), missing);
}

// --- the commands ------------------------------------------------------------------

TEST_F(ReportCommandTest, TheFileShownIsTheOneTheBuilderWroteInAnyLetterCase) {
    dir.write("LOG.TXT", "Varrow, Tobin       , ABC-123            , 12-26-2026, 08:00:00, Wok, Lok, Rok, 001.00, "
                         "002.00, 003.00\r\n");
    // The configured path is DAILY.TXT. Where letter case counts in file names, the builder and
    // the viewer must both find this file, or the viewer would show the old text.
    dir.write("daily.txt", "an old daily report\r\n");
    h.inputs.push_back(std::string("12/26/2026"));
    h.inputs.push_back(std::string(" "));
    {
        ViewerWatch watch;
        DailyLogCommand(yes);
        ASSERT_TRUE(watch.shown);
        EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
        EXPECT_EQ(watch.text.find("an old daily report"), std::string::npos);
        EXPECT_NE(watch.text.find(" Varrow, Tobin,"), std::string::npos);
    }
    EXPECT_NE(dir.read("daily.txt").find(" Varrow, Tobin,"), std::string::npos);  // rewritten where it was
    // Where letter case does not count, both names lead to the same file, so a DAILY.TXT that
    // exists is accepted if it is that very file.
    EXPECT_FALSE(fs::exists(dir.file("DAILY.TXT")) && !fs::equivalent(dir.file("DAILY.TXT"), dir.file("daily.txt")));

    // The outside viewer gets the file as it is named on disk.
    const fs::path viewed = viewerScript();
    dir.write("big.txt", std::string(40000, 'z'));
    ShowReportFile({"LogRep.bat", "Title", dir.file("BIG.TXT").string(), "", 0, 0});
    ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(viewed) && !dir.read("viewed").empty(); }));
    EXPECT_EQ(dir.read("viewed"), dir.file("big.txt").string());
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
}

TEST_F(ReportCommandTest, AViewerPathThatCannotExistHereMeansTheDesktopOpener) {
    // A stand-in for the desktop's opener, first on the search path, noting
    // the file it was given.
    fs::create_directories(dir.file("bin"));
    // Notes its argument in the same way as the script of viewerScript, but in a file of its own,
    // so the test can tell which of the two was started.
    dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir.file("opened").string() + "\"\n");
    fs::permissions(dir.file("bin/xdg-open"), fs::perms::owner_all);
    vtest::EnvVar path("PATH", dir.file("bin").string() + ":" + std::getenv("PATH"));
    // A daily report of 300 employees is about 37 KB.
    dir.write("DAILY.TXT", std::string(37000, 'd'));
    // Drive letters, a network share, a backslash path and an empty path cannot name a program
    // here. Unlike the missing "noviewer" of the fixture, they bring no message.
    const char* paths[] = {"C:\\Program Files\\Accessories\\Wordpad.exe", "d:viewer.exe", "\\\\server\\share\\view.exe",
                           "bin\\view", ""};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        // The note of the previous path must go, or the wait below would end at once on the old
        // one.
        fs::remove(dir.file("opened"));
        G().TextViewerPath = p;
        ViewerWatch watch;
        ShowReportFile({"LogRep.bat", "Title", G().DailyTxtPath, "", 0, 0});
        ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(dir.file("opened")) && !dir.read("opened").empty(); }));
        EXPECT_EQ(dir.read("opened"), dir.file("DAILY.TXT").string());
        EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
        EXPECT_FALSE(watch.shown);
    }
    // A viewer that exists is used.
    fs::remove(dir.file("opened"));
    const fs::path viewed = viewerScript();
    ShowReportFile({"LogRep.bat", "Title", G().DailyTxtPath, "", 0, 0});
    ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(viewed) && !dir.read("viewed").empty(); }));
    EXPECT_FALSE(fs::exists(dir.file("opened")));
}

TEST_F(ReportCommandTest, ARefusedParameterGivesOneMessageAndShowsNoEarlierReport) {
    SharedState& g = G();
    g.ReportTxtPath = dir.file("REPORT.TXT").string();
    g.ReportCsvPath = dir.file("REPORT.CSV").string();
    g.VacationTxtPath = dir.file("VACATION.TXT").string();
    g.VacationCsvPath = dir.file("VACATION.CSV").string();
    g.OccupancyTxtPath = dir.file("OCCUPANCY.TXT").string();
    g.OccupancyCsvPath = dir.file("OCCUPANCY.CSV").string();
    g.ExceptTxtPath = dir.file("EXCEPT.TXT").string();
    g.ExceptCsvPath = dir.file("EXCEPT.CSV").string();
    // The print command could ask for a number of copies; the scripted dialogs answer in place of
    // real ones and count how often they were shown.
    vtest::ScriptedPrintDialogs dialogs;
    dialogs.copies.push_back(1);
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::function<void(const PasswordCheck&)> command;
        std::string file, message;
    };
    // Each case holds the answers to the prompts, the command, the report file it would write and
    // the start of the message. The occupancy report is refused because the fixture sets
    // LogExitTime to 0, the exceptions report because no LOG.TXT was written.
    const Case cases[] = {
        {"monthly, month 13", {"13", "ABC"}, DisplayMonthlyReportCommand, "REPORT.TXT",
         " The month number 13 is not a month from 1 to 12."},
        {"print monthly, month 13", {"13", "ABC"}, PrintMonthlyReportCommand, "REPORT.TXT",
         " The month number 13 is not a month from 1 to 12."},
        {"vacation, month 13", {"13", "ABC"}, VacationCommand, "VACATION.TXT",
         " The month number 13 is not between 1 and 12; no vacation report was made."},
        {"occupancy without exit records", {"12/26/2026 14:00", "12/26/2026 02:00", "ABC"}, OccupancyCommand,
         "OCCUPANCY.TXT",
         "The Exit feature is not enabled in the General Configuration Setup Window.  Please refer to the online "
         "manual"},
        {"exceptions without a log", {"12/26/2026 14:00", "12/26/2026 02:00", "ABC"}, ExceptionsCommand,
         "EXCEPT.TXT", " Error opening " + g.LogFilePath + " to read: Error #  2 was generated by Velmora\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.questions.clear();
        // This text must be neither shown nor changed: a command that opened the viewer after a
        // refusal would present it as the new report.
        dir.write(c.file, "an earlier report\r\n");
        for (const auto& a : c.answers) h.inputs.push_back(a);
        ViewerWatch watch;
        c.command(yes);
        ASSERT_EQ(h.questions.size(), 1u);
        // Only the beginning is compared, since the message about the log may go on after the part
        // given in the table.
        EXPECT_EQ(h.questions[0].text.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(watch.shown);
        EXPECT_EQ(dir.read(c.file), "an earlier report\r\n");
        // All prompts were asked before the refusal. An answer left over would be taken by the
        // next case.
        EXPECT_TRUE(h.inputs.empty());
    }
    EXPECT_EQ(dialogs.printShown, 0);  // nothing to print
    EXPECT_FALSE(fs::exists(dir.file("prints")) && !fs::is_empty(dir.file("prints")));
}

TEST_F(ReportCommandTest, DailyCommandEndsSilentlyOnEveryCancel) {
    dir.write("LOG.TXT", "Varrow, Tobin       , ABC-123            , 12-26-2026, 08:00:00, Wok, Lok, Rok, 001.00, "
                         "002.00, 003.00\r\n");
    // One watch covers all three cancelled runs and the final complete one, so shown must still be
    // false before the last run.
    ViewerWatch watch;
    DailyLogCommand(no);                       // password not given
    h.inputs.push_back(std::nullopt);          // day cancelled
    DailyLogCommand(yes);
    h.inputs.push_back(std::string("12/26/2026"));
    // An emptied answer cancels, whereas the single blank used further down means all groups.
    h.inputs.push_back(std::string());         // work groups emptied
    DailyLogCommand(yes);
    EXPECT_FALSE(fs::exists(dir.file("DAILY.TXT")));
    EXPECT_FALSE(fs::exists(dir.file("DAILY.CSV")));
    EXPECT_TRUE(h.questions.empty());
    EXPECT_TRUE(h.messages.empty());
    EXPECT_FALSE(watch.shown);

    h.inputs.push_back(std::string("12/26/2026"));
    h.inputs.push_back(std::string(" "));      // one blank: all groups
    DailyLogCommand(yes);
    EXPECT_TRUE(watch.shown);
    EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Daily Log Report   Acme as of 12/26/2026 14:30:05");
    EXPECT_EQ(watch.batch, "LogRep.bat");
    EXPECT_NE(watch.text.find(" Varrow, Tobin,"), std::string::npos);
    EXPECT_EQ(G().ReportWorkGroups, "");
    // The report window for a single day runs to the last second of that day.
    EXPECT_DOUBLE_EQ(G().DailyWindowStop, MakeTime(23, 59, 59));
}

TEST_F(ReportCommandTest, LogViewShowsTheDisplayCopyWhenAColumnIsOff) {
    const std::string line =
        "Varrow, Tobin       , ABC-123            , 12-26-2026, 13:05:09, Wok, Lok, Rok, 001.00, 002.00, 003.00";
    dir.write("LOG.TXT", line + "\r\n");
    // 12-hour time is on but no column is off. The caption then changes to 02:30:05 PM, while the
    // log lines are shown as stored.
    G().Reports12Hour = -1;
    {
        ViewerWatch watch;
        ViewLogCommand(yes);
        ASSERT_TRUE(watch.shown);
        EXPECT_EQ(watch.caption, "ISO-9000 ESD Protection Test Log   Acme as of 12/26/2026 02:30:05 PM");
        EXPECT_EQ(watch.batch, "ViewLog.bat");
        EXPECT_NE(watch.text.find(line), std::string::npos);  // stored as it is, 24-hour time
        // rfind with position 0 tests for a beginning: the heading line comes before the first
        // record.
        EXPECT_EQ(watch.text.rfind("LastName, FirstName,  ID#,", 0), 0u);
        EXPECT_FALSE(fs::exists(dir.file("FormattedLog.TXT")));
    }
    // Switching off the right column makes the command write FormattedLog.TXT and show that in
    // place of the log. The 12-hour setting now reaches the records too.
    G().DisabledStrapColumns = 1;
    ViewerWatch watch;
    ViewLogCommand(yes);
    ASSERT_TRUE(watch.shown);
    const std::string shown =
        "Varrow, Tobin       , ABC-123            , 12-26-2026, 01:05:09 PM, Wok, Lok, 001.00, 002.00";
    EXPECT_EQ(dir.read("FormattedLog.TXT"), shown + "\r\n");
    EXPECT_NE(watch.text.find(shown), std::string::npos);
    // The heading loses its column names along with the records, so headings and values still line
    // up.
    EXPECT_EQ(watch.text.find("RightStat"), std::string::npos);
    EXPECT_EQ(dir.read("LOG.TXT"), line + "\r\n");
}

TEST_F(ReportCommandTest, LogViewStopsWhenTheDisplayCopyCannotBeWritten) {
    dir.write("LOG.TXT", "a, b, c, d, e, f, g, h, i, j, k\r\n");
    G().DisabledStrapColumns = 2;
    // The directory "nodir" does not exist, so the display copy cannot be created.
    G().FormattedLogFilePath = dir.file("nodir/FormattedLog.TXT").string();
    ViewerWatch watch;
    ViewLogCommand(yes);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " Error opening " + G().FormattedLogFilePath);
    // The command ends here and does not fall back to the full log, which would show the column
    // that is switched off.
    EXPECT_FALSE(watch.shown);
    EXPECT_EQ(dir.read("LOG.TXT"), "a, b, c, d, e, f, g, h, i, j, k\r\n");
}

TEST_F(ReportCommandTest, OperationViewCreatesTheMissingFileThroughTheMessage) {
    // Has the scripted host append each message to the operation file. The message about the
    // missing file thereby creates it, and the viewer then has something to open.
    h.onMessage = [](const std::string& text, int) { AppendOperationMessage(text); };
    ViewerWatch watch;
    OperationMessagesCommand(yes);
    ASSERT_EQ(h.messages.size(), 1u);
    const std::string said =
        "Could not locate the file " + G().OperationFilePath + ". But this message should create it.";
    EXPECT_EQ(h.messages[0].text, said);
    EXPECT_EQ(h.messages[0].seconds, 2);
    ASSERT_TRUE(watch.shown);
    EXPECT_EQ(watch.batch, "ViewOperations.bat");
    EXPECT_NE(watch.text.find(said), std::string::npos);
    EXPECT_EQ(watch.caption.rfind("ISO-9000 ESD Protection Operation messages Log   Acme as of ", 0), 0u);
}

}  // namespace
