// The general settings, directories, viewer and help dialogs.
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/names.h"
#include "core/state.h"
#include "mainwindow/configform_steps.h"
#include "mainwindow/dirform_steps.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Fills the first nine of 17 slots; the other eight stay empty strings. The position matters: the
// mask 0x4F used below has bits 0 to 3 and 6 set, and the entries expected from it are the names
// at those indexes: Auto, English, Spanish, Portuguese and Polish.
std::array<std::string, 17> languageNames() {
    std::array<std::string, 17> n{};
    const char* names[] = {"Auto", "English", "Spanish", "Portuguese", "Italian", "Chinese-Taiwan",
                           "Polish", "Hungarian", "French"};
    for (int i = 0; i < 9; ++i) n[static_cast<std::size_t>(i)] = names[i];
    return n;
}

// Starting point for most runs of the OK step. The values are chosen to be told apart afterwards:
// fractions such as 7.5 and 2.5, a port of 3, and flags held as -1, so a field that is lost,
// rounded or swapped shows up in the comparison.
SettingsBlock typicalSettings() {
    SettingsBlock s;
    s.CompanyName = "Acme Inc";
    s.ComboComport = 3;
    s.PrinterFontSize = 7.5f;
    s.PrinterFontName = "Courier New";
    s.ExceptionIgnoreWorkgroup = "TMP";
    s.TagType = 1;
    s.PasswordMinutes = 10;
    s.TextViewerPath = "/usr/bin/less";
    s.SecondsToRetest = 2.5f;
    s.TestTimeoutSeconds = 12;
    s.Rs232StayOpenSeconds = 3;
    s.WelcomeMessage = "Welcome";
    s.SecondMessage = "Scan your badge";
    s.AllowOfflineTesting = -1;
    s.ShowFailedOnly = -1;
    // Loading highlights this language as entry 2, Spanish. In the cases below 1045 stands for
    // Polish and 1028 for Chinese-Taiwan.
    s.LanguageId = 1034;
    s.AllowMinimize = -1;
    s.LogExitTime = -1;
    s.TestStationId = "ST1";
    s.ShowTitleForm = 1;
    s.Reports12Hour = 1;
    // Loads as the left foot box ticked and the wrist box clear. Cases that need another
    // combination must therefore untick the left foot box themselves.
    s.DisabledStrapColumns = 2;
    s.BackGroundColor = 0xFFFF80;
    s.ForeGroundColor = 0xFF0000;
    s.BlinkingForeGroundColor = 0x1234;
    return s;
}

// What one press of OK left behind: the texts shown, the calls made through the effects, the
// outcome returned and the settings as stored.
struct OkRun {
    std::vector<std::string> said;       // message boxes and messages, in order
    // Each state the meter's DTR line was set to, in call order; it stays empty when the port is
    // reported closed.
    std::vector<bool> dtr;
    int screenSaverOff = 0, colorsApplied = 0;
    ConfigOkOutcome outcome;
    SettingsBlock s;
};

// A scripted host that also keeps message boxes and messages in one list,
// in the order they came.
class OrderedHost : public vtest::ScriptedHost {
public:
    std::vector<std::string> said;
    // Plain messages arrive through this hook and message boxes through ask below; both add to the
    // same list, so a test can check the order between the two kinds.
    OrderedHost() { onMessage = [this](const std::string& t, int) { said.push_back(t); }; }
    // Notes the text first and then lets the base class answer, so scripted answers and the
    // questions list work as in a plain ScriptedHost.
    host::Answer ask(const std::string& text, const std::string& title, host::Buttons b, host::Icon i) override {
        said.push_back(text);
        return ScriptedHost::ask(text, title, b, i);
    }
};

// Runs the whole path of the dialog without a window: loads form values from the start settings,
// lets the caller edit them, then applies OK with effects that merely count or record. A null edit
// means OK is pressed on the form as loaded.
OkRun runOk(const SettingsBlock& start, const std::function<void(ConfigFormValues&)>& edit, bool portOpen = true) {
    OrderedHost host;
    OkRun r;
    // The target begins as a copy of the start settings, so a field that OK leaves alone, such as
    // the port after "COM4", still reads as its old value.
    r.s = start;
    int16_t chinese = 0;
    ConfigFormValues v = LoadConfigForm(start, 0x4F, languageNames(), EditionCode, chinese);
    if (edit) edit(v);
    ConfigOkEffects fx;
    fx.removeCommas = [](const std::string& t) { return RemoveCommas(t); };
    fx.meterPortOpen = [&] { return portOpen; };
    fx.setMeterDtr = [&](bool on) { r.dtr.push_back(on); };
    fx.screenSaverOff = [&] { ++r.screenSaverOff; };
    fx.applyColors = [&] { ++r.colorsApplied; };
    // The old port is passed by itself, next to the settings being overwritten. With a start of 3
    // and " 4 " typed, the result is port 4 and the notice about a reboot.
    r.outcome = ApplyConfigOk(v, start.ComboComport, r.s, fx);
    r.said = host.said;
    // Each message box raised during the run must offer OK alone, since none of these texts asks
    // for a decision. Plain messages have no buttons and are not looked at here.
    for (const auto& q : host.questions) EXPECT_EQ(q.buttons, host::Buttons::Ok) << q.text;
    return r;
}

}  // namespace

// Round trip: the settings are turned into form text, checked, and stored again by OK. The second
// half repeats it with a language outside the offered list.
TEST(ConfigformSteps, LoadShowsTheSettingsAndOkWithoutChangesKeepsThem) {
    vtest::ScriptedHost host;
    SettingsBlock s = typicalSettings();
    // Starts at a value that is neither 0 nor -1, so the 0 expected below proves that loading
    // writes the flag even when the language is offered.
    int16_t chinese = 5;
    ConfigFormValues v = LoadConfigForm(s, 0x4F, languageNames(), EditionCode, chinese);
    EXPECT_EQ(v.LanguageEntries, (std::vector<std::string>{"Auto", "English", "Spanish", "Portuguese", "Polish"}));
    // This is a position in the filtered list and not in languageNames. The two agree for Spanish,
    // but Polish is entry 4 here and index 6 there.
    EXPECT_EQ(v.LanguageHighlighted, 2);
    EXPECT_EQ(chinese, 0);
    EXPECT_EQ(v.PrinterFontSize, "7.5");
    EXPECT_EQ(v.RetestTime, "2.5");
    EXPECT_EQ(v.GoodReadingStayOnTime, "3");
    EXPECT_EQ(v.BackgroundColor, "FFFF80");
    EXPECT_EQ(v.ForegroundColorBlink, "1234");
    EXPECT_FALSE(v.HideTitleOnBootEnabled);
    EXPECT_TRUE(v.DisableLFootInReports);
    EXPECT_FALSE(v.DisableWristInReports);

    // Pressing OK at once (the highlighted entry scrolled to the top first)
    // keeps every value.
    OkRun r = runOk(s, [](ConfigFormValues& v) { v.LanguageTopVisible = v.LanguageHighlighted; });
    // The streamed front() is evaluated only when the expectation fails, that is, when the list
    // has an entry; on success it is not run on an empty vector.
    EXPECT_TRUE(r.said.empty()) << r.said.front();
    EXPECT_EQ(r.s.CompanyName, s.CompanyName);
    EXPECT_EQ(r.s.ComboComport, 3);
    EXPECT_EQ(r.s.PrinterFontSize, 7.5f);
    EXPECT_EQ(r.s.LanguageId, 1034);
    // The one field here that does not come back as it went in: -1 loads as a ticked box, and OK
    // stores a ticked box as 1.
    EXPECT_EQ(r.s.AllowOfflineTesting, 1);
    EXPECT_EQ(r.s.DisabledStrapColumns, 2);
    EXPECT_EQ(r.s.BlinkingForeGroundColor, 0x1234);
    EXPECT_EQ(r.s.SecondsToRetest, 2.5f);
    EXPECT_EQ(r.s.TestStationId, "ST1");
    EXPECT_EQ(r.colorsApplied, 1);

    // A language the edition does not offer: "Auto" highlighted, Chinese
    // noted at load, 0 stored.
    s.LanguageId = 1028;
    v = LoadConfigForm(s, 0x4F, languageNames(), EditionCode, chinese);
    EXPECT_EQ(v.LanguageHighlighted, 0);
    EXPECT_EQ(chinese, -1);
    // With no edit the highlighted entry is still "Auto" at position 0, so the hint about clicking
    // the language does not appear either.
    r = runOk(s, nullptr);
    EXPECT_EQ(r.s.LanguageId, 0);
    EXPECT_TRUE(r.said.empty());
}

// Table of edits, each applied to a fresh form. A case lists the exact texts expected, in order,
// and then checks what was stored; an empty list means OK must stay silent.
TEST(ConfigformSteps, MessagesAndCorrections) {
    // The leading space belongs to the text and is compared as well.
    const std::string wristFeet = " Can not have both wrist and feet disabled.";
    const std::string colorError =
        "Error - illegal color.  Must contain legal hexidecimal characters 0123456789ABCDEF. Press the help button "
        "for proper BBGGRR colors.";
    struct Case {
        const char* name;
        std::function<void(ConfigFormValues&)> edit;
        std::vector<std::string> said;
        std::function<void(const OkRun&)> check;
    } cases[] = {
        {"wrist and right foot",
         [](ConfigFormValues& v) {
             v.DisableWristInReports = true;
             // The typical settings tick the left foot, so it is cleared here to leave just the
             // wrist and the right foot.
             v.DisableLFootInReports = false;
             v.DisableRFootInReports = true;
         },
         {wristFeet},
         [](const OkRun& r) {
             // 3 is also the value for both feet ticked. Wrist plus a single foot therefore ends
             // as both feet disabled, with the wrist box unticked; the wrist alone is stored as 4.
             EXPECT_EQ(r.s.DisabledStrapColumns, 3);
             EXPECT_TRUE(r.outcome.wristBoxUnticked);
         }},
        {"all three straps", [](ConfigFormValues& v) { v.DisableWristInReports = v.DisableLFootInReports = v.DisableRFootInReports = true; },
         {wristFeet}, [](const OkRun& r) { EXPECT_EQ(r.s.DisabledStrapColumns, 3); }},
        {"wrist alone", [](ConfigFormValues& v) { v.DisableWristInReports = true; v.DisableLFootInReports = false; },
         {}, [](const OkRun& r) { EXPECT_EQ(r.s.DisabledStrapColumns, 4); }},
        {"both feet", [](ConfigFormValues& v) { v.DisableLFootInReports = v.DisableRFootInReports = true; },
         {}, [](const OkRun& r) { EXPECT_EQ(r.s.DisabledStrapColumns, 3); }},
        {"illegal colour",
         [](ConfigFormValues& v) {
             // The G makes this text illegal. The company name is changed in the same run to show
             // that a colour error does not stop the other fields from being stored.
             v.ForegroundColor = "FG0000";
             v.CompanyName = "Kept Co";
         },
         {colorError},
         [](const OkRun& r) {
             EXPECT_EQ(r.s.BackGroundColor, 0xFFFF80);
             EXPECT_EQ(r.s.ForeGroundColor, 0xFF0000);
             // After the error the background and foreground read as they did at the start, while
             // the blinking colour goes from 0x1234 to 0, although its own text was legal.
             EXPECT_EQ(r.s.BlinkingForeGroundColor, 0);
             EXPECT_TRUE(r.outcome.colourError);
             EXPECT_EQ(r.s.CompanyName, "Kept Co");
             // The colours are applied once even when one of them was refused.
             EXPECT_EQ(r.colorsApplied, 1);
         }},
        {"empty and zero colours",
         [](ConfigFormValues& v) {
             // Blank text and a plain "0" do not replace the background and foreground, and
             // neither counts as an error. " ff " shows that outer spaces and lower case are
             // accepted: it is stored as 0xFF.
             v.BackgroundColor = "  ";
             v.ForegroundColor = "0";
             v.ForegroundColorBlink = " ff ";
         },
         {},
         [](const OkRun& r) {
             EXPECT_EQ(r.s.BackGroundColor, 0xFFFF80);
             EXPECT_EQ(r.s.ForeGroundColor, 0xFF0000);
             EXPECT_EQ(r.s.BlinkingForeGroundColor, 0xFF);
         }},
        {"comma in the company name", [](ConfigFormValues& v) { v.CompanyName = "Acme, Inc"; },
         {"Sorry, commas are not allowed in the company name."},
         [](const OkRun& r) { EXPECT_EQ(r.s.CompanyName, "Acme  Inc"); }},
        {"commas in every text field, in order",
         [](ConfigFormValues& v) {
             // Six fields with a comma each, to fix the order of the six messages. Each comma
             // becomes a space and is not dropped, which is why "Acme, Inc" in the case above ends
             // with two spaces.
             v.CompanyName = "a,b";
             v.PrinterFontNameLabel = "Courier,New";
             v.IgnoreWorkGroup = "x,y";
             v.AltViewer = "/bin/a,b";
             v.Welcome = "hi,there";
             v.ScanBadge = "scan,now";
         },
         {"Sorry, commas are not allowed in the company name.",
          "Sorry, commas are not allowed in the printer font name.",
          "Sorry, commas are not allowed in the ignore workgroup name.",
          "Sorry, commas are not allowed in the alt viewer path.",
          "Sorry, commas are not allowed in the welcome message.",
          "Sorry, commas are not allowed in the scan badge message."},
         [](const OkRun& r) {
             EXPECT_EQ(r.s.PrinterFontName, "Courier New");
             EXPECT_EQ(r.s.SecondMessage, "scan now");
         }},
        {"station ID cut to 5", [](ConfigFormValues& v) { v.StationId = "STATION8"; },
         {"The Station ID will be truncated to 5 characters."},
         [](const OkRun& r) { EXPECT_EQ(r.s.TestStationId, "STATI"); }},
        {"station ID with a comma, then too long", [](ConfigFormValues& v) { v.StationId = "A,BCDEF"; v.CompanyName = "x,y"; },
         {"Sorry, commas are not allowed in the company name.", "Sorry, commas will be removed from: A,BCDEF",
          "The Station ID will be truncated to 5 characters."},
         [](const OkRun& r) { EXPECT_EQ(r.s.TestStationId, "A BCD"); }},
        {"port changed", [](ConfigFormValues& v) { v.ComPort = " 4 "; },
         {"The comport has changed so be sure to reboot this Velmora program before using the new com port."},
         [](const OkRun& r) { EXPECT_EQ(r.s.ComboComport, 4); }},
        {"port without a number or out of range", [](ConfigFormValues& v) { v.ComPort = "COM4"; v.TagText = "40000"; },
         {}, [](const OkRun& r) { EXPECT_EQ(r.s.ComboComport, 3); EXPECT_EQ(r.s.TagType, 0); }},
        {"language not clicked into view", [](ConfigFormValues& v) { v.LanguageHighlighted = 4; v.LanguageTopVisible = 0; },
         {"If you want to change the Language, make sure you click on the language to highlight it."},
         [](const OkRun& r) { EXPECT_EQ(r.s.LanguageId, 1045); }},
        {"illegal colour after other messages",
         [](ConfigFormValues& v) { v.CompanyName = "a,b"; v.BackgroundColor = "123456789"; },
         {"Sorry, commas are not allowed in the company name.", colorError},
         [](const OkRun& r) { EXPECT_EQ(r.s.BackGroundColor, 0xFFFF80); }},
    };
    // The start is shared by the cases but not changed by them, because runOk works on its own
    // copy. No case depends on the one before it.
    SettingsBlock start = typicalSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OkRun r = runOk(start, [&](ConfigFormValues& v) {
            // The language hint appears when the highlighted entry is not the first visible one.
            // Lining the two up silences it; the case's own edit runs afterwards, so the language
            // case can set them apart again.
            v.LanguageTopVisible = v.LanguageHighlighted;
            c.edit(v);
        });
        // Comparing whole lists checks order and absence together. For the station ID "A,BCDEF"
        // the comma message must come before the length message, and the text goes to "A BCDEF"
        // and then "A BCD".
        EXPECT_EQ(r.said, c.said);
        c.check(r);
    }
}

// One text goes into five number fields at once, and each row gives what each field must make of
// it. The fields differ in their limits, in their default for unreadable text and in whether they
// keep fractions.
TEST(ConfigformSteps, NumbersAreLimitedOrDefaulted) {
    struct Case {
        std::string text;
        // The test time stays within 0 to 30: "45" gives 30, but negative, unreadable or too large
        // for 16 bits gives 5, so "99999" is 5 and not 30. Tag and minutes take any 16-bit number,
        // negatives too, and fall back to 0. Halves go to the even neighbour: "2.5" gives 2 and
        // "3.5" gives 4.
        int16_t testTime, tag, minutes;
        // These two keep their fraction and are limited to 0 to 30, so "-3" gives 0 and "99999"
        // gives 30. Text without a number gives 1.
        float retest, stay;
    } cases[] = {
        {"-3", 5, -3, -3, 0, 0},   {"45", 30, 45, 45, 30, 30}, {"", 5, 0, 0, 1, 1},
        {"0", 0, 0, 0, 0, 0},      {"2.5", 2, 2, 2, 2.5f, 2.5f}, {"3.5", 4, 4, 4, 3.5f, 3.5f},
        {"31", 30, 31, 31, 30, 30}, {"abc", 5, 0, 0, 1, 1},    {"99999", 5, 0, 0, 30, 30},
        {"-1", 5, -1, -1, 0, 0},   {" 7 ", 7, 7, 7, 7, 7},
    };
    SettingsBlock start = typicalSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OkRun r = runOk(start, [&](ConfigFormValues& v) {
            v.LanguageTopVisible = v.LanguageHighlighted;
            v.TestTime = v.TagText = v.PasswordExpirationTime = v.RetestTime = v.GoodReadingStayOnTime = c.text;
        });
        EXPECT_EQ(r.s.TestTimeoutSeconds, c.testTime);
        EXPECT_EQ(r.s.TagType, c.tag);
        EXPECT_EQ(r.s.PasswordMinutes, c.minutes);
        // Exact comparison of floats works here because 2.5 and 3.5, like the whole numbers, have
        // an exact binary form.
        EXPECT_EQ(r.s.SecondsToRetest, c.retest);
        EXPECT_EQ(r.s.Rs232StayOpenSeconds, c.stay);
    }
    // Font size: a number or unchanged.
    OkRun r = runOk(start, [](ConfigFormValues& v) { v.PrinterFontSize = "big"; });
    // Unlike the fields in the table, an unreadable font size has no default of its own; the
    // stored 7.5 stays.
    EXPECT_EQ(r.s.PrinterFontSize, 7.5f);
    r = runOk(start, [](ConfigFormValues& v) { v.PrinterFontSize = "9"; });
    EXPECT_EQ(r.s.PrinterFontSize, 9.0f);
}

TEST(ConfigformSteps, OfflineTestingSetsTheMeterLineAndTheScreenSaverGoesOff) {
    SettingsBlock start = typicalSettings();
    OkRun r = runOk(start, [](ConfigFormValues& v) {
        v.AllowOfflineTesting = true;
        v.DisableScreenSaver = true;
    });
    // The line is switched twice, and the last state is the one that remains: ticking offline
    // testing ends with DTR off, clearing it ends with DTR on.
    EXPECT_EQ(r.dtr, (std::vector<bool>{true, false}));
    EXPECT_EQ(r.s.AllowOfflineTesting, 1);
    EXPECT_EQ(r.screenSaverOff, 1);
    // The two ticked boxes are stored differently: this one as -1, offline testing as 1. Code that
    // compares with a fixed value has to know which one it reads.
    EXPECT_EQ(r.s.DisableScreenSaver, -1);
    r = runOk(start, [](ConfigFormValues& v) { v.AllowOfflineTesting = false; });
    EXPECT_EQ(r.dtr, (std::vector<bool>{false, true}));
    EXPECT_EQ(r.s.AllowOfflineTesting, 0);
    EXPECT_EQ(r.screenSaverOff, 0);
    r = runOk(start, nullptr, /*portOpen=*/false);
    // The offline box is still ticked from the loaded settings, so it is the closed port alone
    // that keeps DTR untouched.
    EXPECT_TRUE(r.dtr.empty());
}

// Covers the three steps behind the directories dialog: settings to form text, typed text to its
// stored form, and OK with its warnings.
TEST(DirformSteps, LoadAndStoredDirectories) {
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    SettingsBlock s;
    // A directory equal to the program folder is shown as an empty box, as the first expectation
    // below checks.
    s.NamesDirectory = dir.str();
    s.LogDirectory = dir.str() + "logs/";
    s.ReportTxtDirectory = "";
    s.ReportCsvDirectory = dir.str() + "LOGS/";
    s.LockLogFile = -1;
    // Nonzero but not -1, and it loads as an unticked box. The lock flags count as set at -1, and
    // OK writes them back as -1 or 0.
    s.LockNamesFile = 2;
    DirFormValues v = LoadDirForm(s, dir.str());
    EXPECT_EQ(v.directories[0], "");
    EXPECT_EQ(v.directories[1], dir.str() + "logs/");
    // The same letters as the log directory in another case; the text must come through with its
    // case unchanged.
    EXPECT_EQ(v.directories[3], dir.str() + "LOGS/");
    EXPECT_TRUE(v.lockLog);
    EXPECT_FALSE(v.lockNames);

    auto rc = [](const std::string& t) { return RemoveCommas(t); };
    struct Case {
        // Outer spaces are trimmed, a missing final slash is added and a final backslash turns
        // into a slash, while a backslash inside stays: "C:\data\" becomes "C:\data/". A lone
        // separator or blank text is stored empty.
        std::string typed, stored;
    } cases[] = {
        {"  /data/x  ", "/data/x/"}, {"/data/x/", "/data/x/"}, {"C:\\data\\", "C:\\data/"},
        {"/", ""},                   {"\\", ""},               {"  ", ""},
        {"/a,b", "/a b/"},
    };
    for (const Case& c : cases) EXPECT_EQ(StoredDirectory(c.typed, rc), c.stored) << c.typed;
    // Of the seven texts just the one with a comma may speak. The assertion also guards the access
    // to messages[0] below.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Sorry, commas will be removed from: /a,b");

    // Unusable directories are warned about and kept.
    host.messages.clear();
    // Made after the load and before OK, so that "logs" exists and "missing" does not. Both are
    // typed without the final slash, which OK adds.
    std::filesystem::create_directory(dir.file("logs"));
    v.directories = {"", dir.str() + "logs", dir.str() + "missing", ""};
    v.lockLog = false;
    v.lockNames = true;
    ApplyDirFormOk(v, s, rc);
    EXPECT_EQ(s.NamesDirectory, "");
    EXPECT_EQ(s.LogDirectory, dir.str() + "logs/");
    EXPECT_EQ(s.ReportTxtDirectory, dir.str() + "missing/");
    EXPECT_EQ(s.LockLogFile, 0);
    EXPECT_EQ(s.LockNamesFile, -1);
    // One message for four boxes: the empty names and CSV boxes are not reported as missing
    // directories, nor is the existing log directory.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "The directory " + dir.str() + "missing/ does not exist.");
}

// --- the windows ---------------------------------------------------------

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <QTextCursor>
#include <deque>
#include <filesystem>
#include <fstream>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/employee_table.h"
#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/configform.h"
#include "mainwindow/dialogform.h"
#include "mainwindow/dirform.h"
#include "mainwindow/dispform.h"
#include "platform/printer/print_jobs.h"
#include "platform/serial/serial_port.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_print_dialogs.h"

namespace fs = std::filesystem;

namespace {

using ScriptedDialogs = vtest::ScriptedPrintDialogs;

// An unloaded window is deleted once control is back in the application
// loop, which these tests never enter; without this, the windows of earlier
// cases would be deleted inside a later case's modal wait.
void deleteUnloadedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Returns the PDFs printed so far, or an empty list when the prints folder does not exist yet.
// They are sorted because a directory iterator gives no fixed order.
std::vector<fs::path> pdfs(const vtest::TempProgramDir& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (fs::is_directory(dir.file("prints"), ec))
        for (const auto& e : fs::directory_iterator(dir.file("prints")))
            if (e.path().extension() == ".pdf") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the external pdftotext tool, with "-" sending the text to standard output and -layout
// keeping the placement on the page. If the tool is missing or takes over 20 seconds, the
// expectation fails and the caller gets whatever text had arrived.
std::string pdfText(const fs::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    EXPECT_TRUE(p.waitForFinished(20000));
    return p.readAllStandardOutput().toStdString();
}

// Shared set-up for the window tests. The windows are single instances and the settings are
// global, so both are put back to a known state around each test.
class DialogWindows : public vtest::QtTest {
protected:
    DialogWindows() {
        // Runs first, so that windows of an earlier case are gone before the settings and the
        // printer state are reset. The members below already exist at this point, as they are
        // built before the constructor body.
        deleteUnloadedWindows();
        SetSettingsDefaults();
        printer::ResetPrinterFont();
        printer::ResetPrinterState();  // the printer picked in an earlier case's print dialog
    }
    ~DialogWindows() override {
        // The windows go in the destructor body, while the folder, the host and the scripted
        // dialogs still exist; members are destroyed only after it. The calls are made whether or
        // not the test opened the window.
        qtwin::Unload<DispForm>();
        qtwin::Unload<HelpForm>();
        qtwin::Unload<Configform>();
        qtwin::Unload<DirForm>();
        qtwin::Unload<DialogForm>();
    }
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(DialogWindows, ViewerMacroButtonFollowsTheBatchFile) {
    // Set before the first Instance call, which loads the window; the button is decided then from
    // the batch file name.
    G().ViewerBatchFile = "Leave.bat";
    EXPECT_TRUE(qtwin::Instance<DispForm>().PrintViaMacroBut->isHidden());
    qtwin::Instance<DispForm>().CloseBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
    // Closing the viewer also clears the name, so it cannot carry over to the next text shown.
    EXPECT_EQ(G().ViewerBatchFile, "");

    // Written in a different case from the name looked for, so the button appears only if the
    // search in the folder ignores case.
    dir.write("leave.BAT", "true\n");
    G().ViewerBatchFile = "Leave.bat";
    EXPECT_FALSE(qtwin::Instance<DispForm>().PrintViaMacroBut->isHidden());
    qtwin::Unload<DispForm>();
    // The next text without a batch file has no macro button.
    EXPECT_TRUE(qtwin::Instance<DispForm>().PrintViaMacroBut->isHidden());
}

TEST_F(DialogWindows, ViewerBatchFileRunsOnlyWhenOthersCannotChangeIt) {
    // The folder is limited to its owner first, so that later the group write bit on the file is
    // the one thing that changes between the two clicks.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace);
    dir.write("Report.bat", "echo ran > ran.txt\n");
    // No execute permission is given, yet the file must run, so being readable by the owner is
    // enough. Its relative "ran.txt" is expected in the program folder, which fixes the working
    // directory as well.
    fs::permissions(dir.file("Report.bat"), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    G().ViewerBatchFile = "Report.bat";
    DispForm& v = qtwin::Instance<DispForm>();
    v.PrintViaMacroBut->click();
    EXPECT_TRUE(vtest::WaitUntil([&] { return fs::exists(dir.file("ran.txt")); }, 10000));
    EXPECT_TRUE(host.messages.empty());

    // Removed so that a second run would show itself by creating the file again.
    fs::remove(dir.file("ran.txt"));
    fs::permissions(dir.file("Report.bat"), fs::perms::group_write, fs::perm_options::add);
    v.PrintViaMacroBut->click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("Report.bat"), std::string::npos);
    // The condition is false on purpose: this simply gives the event loop 200 ms, in which a
    // wrongly started batch file would have time to write its output.
    vtest::WaitUntil([] { return false; }, 200);
    EXPECT_FALSE(fs::exists(dir.file("ran.txt")));
}

TEST_F(DialogWindows, ViewerPrintsCopiesOfTheWholeTextOrTheSelection) {
    DispForm& v = qtwin::Instance<DispForm>();
    v.setWindowTitle("Daily Report");
    v.TextBox->setPlainText("first line AAA\nsecond line BBB\nthird line CCC");

    // Nothing selected: the hint, then the dialog, then three jobs of the
    // whole text, each headed by two empty lines and the caption.
    dialogs.copies = {3};
    v.PrintBut->click();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text,
              "To only print a portion of this file, select the portion to be printed and click the Print button.");
    EXPECT_EQ(dialogs.printShown, 1);
    auto files = pdfs(dir);
    // Three copies are three separate jobs and so three PDF files, not one file with the text
    // repeated.
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
        std::string t = pdfText(f);
        std::size_t caption = t.find("Daily Report");
        ASSERT_NE(caption, std::string::npos) << t;
        EXPECT_EQ(t.find_first_not_of(" \n"), caption) << t;  // only blank lines before it
        EXPECT_LT(caption, t.find("first line AAA"));
        EXPECT_NE(t.find("third line CCC"), std::string::npos);
    }
    EXPECT_FALSE(v.isHidden() && !qtwin::IsLoaded<DispForm>());

    // A selection: no hint, only the selection.
    for (const auto& f : files) fs::remove(f);
    QTextCursor c = v.TextBox->textCursor();
    // The first line has 14 characters and its line break takes position 14, so 15 is the start of
    // the second line. That line has 15 characters, so 30 is its end, and KeepAnchor turns the
    // move into a selection.
    c.setPosition(15);
    c.setPosition(30, QTextCursor::KeepAnchor);
    v.TextBox->setTextCursor(c);
    dialogs.copies = {1};
    v.PrintBut->click();
    // Still the one question from the first print, so no hint appeared this time.
    EXPECT_EQ(host.questions.size(), 1u);
    files = pdfs(dir);
    ASSERT_EQ(files.size(), 1u);
    std::string t = pdfText(files[0]);
    EXPECT_NE(t.find("second line BBB"), std::string::npos) << t;
    EXPECT_EQ(t.find("AAA"), std::string::npos) << t;
    EXPECT_EQ(t.find("CCC"), std::string::npos) << t;

    // A cancelled dialog prints nothing; nor do zero copies.
    fs::remove(files[0]);
    // Two scripted answers for the two clicks below: no value stands for a cancelled dialog, 0 for
    // an accepted one without copies.
    dialogs.copies = {std::nullopt, 0};
    v.PrintBut->click();
    v.PrintBut->click();
    // One showing for the whole text, one for the selection and two here. The dialog did open for
    // the last two clicks, and it was the answer that stopped the printing.
    EXPECT_EQ(dialogs.printShown, 4);
    EXPECT_TRUE(pdfs(dir).empty());
    EXPECT_TRUE(qtwin::IsLoaded<DispForm>());
    EXPECT_FALSE(qtwin::IsLoaded<DialogForm>());
}

TEST_F(DialogWindows, ViewerRefusedPrinterFontAndResize) {
    G().PrinterFontName = "NoSuchFontAnywhere";
    G().PrinterFontSize = 0;
    // Loading the viewer is what checks the printer font settings, so both refusals are already
    // there before the window is shown.
    DispForm& v = qtwin::Instance<DispForm>();
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.questions[0].text,
              "NoSuchFontAnywhere not accepted as a font name.  Try Courier or Courier New.  Will now use Courier New");
    EXPECT_EQ(host.questions[1].text, "0 not accepted as a font size");
    // The refused 0 leaves the printer font at size 10.
    EXPECT_EQ(printer::CurrentPrinterFont().size, 10.0f);
    v.show();
    v.resize(300, 200);
    vtest::WaitUntil([&] { return v.TextBox->width() == 300; }, 2000);
    // The text box fills the window below a button row 16 pixels high: 200 - 16 = 184.
    EXPECT_EQ(v.TextBox->geometry(), QRect(0, 16, 300, 184));
    // Here the same sum would give 8 - 16 = -8. The box must keep its top at 16 and must not get a
    // negative height.
    v.resize(300, 8);  // lower than the button row
    vtest::WaitUntil([&] { return v.height() == 8 && v.TextBox->height() != 184; }, 2000);
    EXPECT_EQ(v.TextBox->y(), 16);
    EXPECT_GE(v.TextBox->height(), 0);

    // A refused name still lets the size through.
    qtwin::Unload<DispForm>();
    // The window was unloaded first because the font is checked at loading. The bad name brings a
    // third question, while 12 is taken.
    G().PrinterFontSize = 12;
    qtwin::Instance<DispForm>();
    EXPECT_EQ(host.questions.size(), 3u);
    EXPECT_EQ(printer::CurrentPrinterFont().size, 12.0f);
    EXPECT_EQ(printer::CurrentPrinterFont().name, "Courier New");
}

TEST_F(DialogWindows, HelpWindowShowsHelpTxt) {
    dir.write("help.txt", "Press the button.\r\nThen wait.\r\n");
    HelpForm& h = qtwin::Instance<HelpForm>();
    EXPECT_EQ(h.windowTitle(), "Help.txt");
    // The CRLF line ends become plain ones, and the last one does not leave an empty line at the
    // end.
    EXPECT_EQ(h.TextBox->toPlainText(), "Press the button.\nThen wait.");
    EXPECT_TRUE(host.questions.empty());
    h.CloseBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<HelpForm>());

    fs::remove(dir.file("help.txt"));
    // The window still opens when the file is gone; it reports the error once and shows no text.
    HelpForm& empty = qtwin::Instance<HelpForm>();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, " Error opening help file");
    EXPECT_EQ(empty.TextBox->toPlainText(), "");
}

TEST_F(DialogWindows, ConfigformListsTheEditionsLanguagesAtTheFirstStart) {
    host.answers.push_back(host::Answer::Yes);  // no VELMORA.INI yet: save the new one
    LoadSettings();
    ASSERT_EQ(G().LanguageMask, 0) << "nothing read yet";
    Configform& f = qtwin::Instance<Configform>();
    QStringList entries;
    // With no language mask read, the form must still offer the edition's five languages and not
    // an empty list.
    for (int i = 0; i < f.LanguageList->count(); ++i) entries << f.LanguageList->item(i)->text();
    EXPECT_EQ(entries, (QStringList{"Auto", "English", "Spanish", "Portuguese", "Polish"}));
    EXPECT_EQ(G().LanguageOffset, 0) << "the language in force stays";
}

TEST_F(DialogWindows, ConfigformShowsTheEditionsLanguagesAndTakesItsControls) {
    G().LanguageId = 1045;
    ChooseScreenLanguage();
    G().CompanyName = "Old";
    // Cleared so that the strap result further down comes from the two boxes ticked in this test.
    G().DisabledStrapColumns = 0;
    Configform& f = qtwin::Instance<Configform>();
    EXPECT_EQ(f.windowTitle(), "Configuration Window");
    QStringList entries;
    for (int i = 0; i < f.LanguageList->count(); ++i) entries << f.LanguageList->item(i)->text();
    EXPECT_EQ(entries, (QStringList{"Auto", "English", "Spanish", "Portuguese", "Polish"}));
    EXPECT_EQ(f.LanguageList->currentItem()->text(), "Polish");
    EXPECT_FALSE(f.HideTitleOnBootCheck->isEnabled());

    // The window has to be really shown, since the scroll bar's visibility and the item rectangles
    // below depend on a finished layout.
    f.show();
    vtest::WaitUntil([&] { return f.isVisible(); }, 2000);
    // All five entries show whole, without a scroll bar.
    EXPECT_FALSE(f.LanguageList->verticalScrollBar()->isVisible());
    for (int i = 0; i < f.LanguageList->count(); ++i)
        EXPECT_TRUE(f.LanguageList->viewport()->rect().contains(f.LanguageList->visualItemRect(f.LanguageList->item(i))))
            << f.LanguageList->item(i)->text().toStdString();
    // Puts "Auto" at the top while Polish, the fifth entry, stays highlighted. This is what brings
    // the language hint at OK.
    f.LanguageList->scrollToTop();
    f.CompanyNameTextBox->setText("Acme, Inc");
    f.DisableWristInReportsCheck->setChecked(true);
    f.DisableRFootInReportsCheck->setChecked(true);
    f.StationIdText->setText("ABCDEFGH");
    std::vector<bool> dtr;
    // These effects are shared by each Configform, not owned by this one. The lambda below refers
    // to the local dtr list, so they must be cleared before the test ends.
    Configform::MainWindowEffects().meterPortOpen = [] { return true; };
    Configform::MainWindowEffects().setMeterDtr = [&](bool on) { dtr.push_back(on); };
    f.AllowOfflineTestingCheck->setChecked(true);
    f.OKBut->click();
    Configform::MainWindowEffects() = {};
    EXPECT_FALSE(qtwin::IsLoaded<Configform>());
    EXPECT_EQ(G().CompanyName, "Acme  Inc");
    // Wrist and right foot were ticked; as in the steps test, the wrist is dropped and the value
    // for both feet is stored.
    EXPECT_EQ(G().DisabledStrapColumns, 3);
    EXPECT_EQ(G().TestStationId, "ABCDE");
    EXPECT_EQ(G().LanguageId, 1045);
    EXPECT_EQ(dtr, (std::vector<bool>{true, false}));
    std::vector<std::string> texts;
    for (const auto& q : host.questions) texts.push_back(q.text);
    // Polish is highlighted but not at the top of the list's visible part.
    EXPECT_EQ(texts, (std::vector<std::string>{"Sorry, commas are not allowed in the company name.",
                                               "If you want to change the Language, make sure you click on the "
                                               "language to highlight it.",
                                               "The Station ID will be truncated to 5 characters.",
                                               " Can not have both wrist and feet disabled."}));

    // Cancel changes nothing.
    Configform& again = qtwin::Instance<Configform>();
    again.CompanyNameTextBox->setText("Changed");
    again.CancelBut->click();
    EXPECT_EQ(G().CompanyName, "Acme  Inc");
}

TEST_F(DialogWindows, ConfigformFontAndHelp) {
    G().PrinterFontName = "Courier New";
    G().PrinterFontSize = 9;
    Configform& f = qtwin::Instance<Configform>();
    // One scripted font for two clicks: the first takes it, and the second finds the list empty
    // and counts as cancelled.
    dialogs.fonts = {printer::PrinterFont{"Liberation Mono", 14}};
    f.ChangeFontNameBut->click();
    // The font dialog must open on the font now in the settings, here Courier New at 9.
    EXPECT_EQ(dialogs.lastPreset.name, "Courier New");
    EXPECT_EQ(dialogs.lastPreset.size, 9.0f);
    EXPECT_EQ(f.PrinterFontNameLabel->text(), "Liberation Mono");
    EXPECT_EQ(G().PrinterFontName, "Courier New");  // taken only at OK
    f.ChangeFontNameBut->click();                   // cancelled
    EXPECT_EQ(f.PrinterFontNameLabel->text(), "Liberation Mono");
    ASSERT_EQ(host.questions.size(), 3u);
    EXPECT_EQ(host.questions[2].text, " Cancel pressed or error");
    EXPECT_FALSE(qtwin::IsLoaded<DialogForm>());

    // Help without its file.
    f.HelpBut->click();
    ASSERT_EQ(host.questions.size(), 4u);
    EXPECT_EQ(host.questions[3].text, " Error opening " + dir.str() + "HelpConfig.TXT");
    EXPECT_EQ(G().ViewerBatchFile, "");

    // Help with its file: the viewer opens modally with the text, captioned
    // "Help", with the macro button when Help.bat exists.
    dir.write("HelpConfig.txt", "Colours are BBGGRR.\r\n");
    dir.write("Help.bat", "true\n");
    bool seen = false;
    // Queued before the click because the help viewer is modal: the click does not return until
    // the viewer closes, and the zero timer fires inside that wait. The checks are gathered in one
    // flag and tested afterwards.
    QTimer::singleShot(0, [&] {
        DispForm& v = qtwin::Instance<DispForm>();
        seen = v.isVisible() && v.windowTitle() == "Help" && v.TextBox->toPlainText() == "Colours are BBGGRR." &&
               !v.PrintViaMacroBut->isHidden();
        // Ends the modal wait; without it the click below would not return.
        v.CloseBut->click();
    });
    f.HelpBut->click();
    EXPECT_TRUE(seen);
    // The help text is shown with the printer font at 11, although the settings say 9.
    EXPECT_EQ(printer::CurrentPrinterFont().size, 11.0f);
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
}

// Prepares a names file in a second folder, returns to the program folder, then changes the
// directories through the dialog. OK has to store them, rewrite the settings file and load the
// names from the new place.
TEST_F(DialogWindows, DirformStoresWritesAndReloads) {
    host.answers.push_back(host::Answer::Yes);  // save a new VELMORA.INI
    LoadSettings();
    ASSERT_TRUE(fs::exists(dir.file("VELMORA.INI")));
    fs::create_directory(dir.file("logs"));
    // A names file of its own in another directory.
    fs::create_directory(dir.file("names"));
    dir.write("names/readme.txt", "names of the second hall\r\n");
    G().NamesDirectory = dir.str() + "names/";
    // The file paths are derived from the directories, so this must follow each change of
    // NamesDirectory; otherwise the names file would be written to the old place.
    SetDirectoryPaths();
    SetNewEmployeeDefaults(0);
    G().Employees.Modify(0, [](EmployeeRecord& e) {
        e.LastName = "Varrow";
        e.FirstName = "Tobin";
        e.FullName = "Varrow, Tobin";
        e.EmployeeId = "A-17";
    });
    // Set by hand, because filling record 0 does not show it as part of the list to be written.
    G().EmployeeCount = 1;
    host.answers.push_back(host::Answer::Yes);  // create it
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written) << host.lastMessage();
    G().NamesDirectory = dir.str();
    SetDirectoryPaths();
    // Emptied so that the count of 1 after OK can come only from reading the names file again.
    G().EmployeeCount = 0;
    WriteSettingsFile();
    DirForm& f = qtwin::Instance<DirForm>();
    EXPECT_EQ(f.windowTitle(), "Directories");
    EXPECT_EQ(f.NamesText->text(), "");
    // Typed with outer spaces and without a final slash, so OK has to clean the text as
    // StoredDirectory does.
    f.LogText->setText(("  " + dir.str() + "logs  ").c_str());
    f.ReportTxtText->setText("/");
    f.LockLogCheck->setChecked(true);
    f.NamesText->setText((dir.str() + "names").c_str());
    f.OKBut->click();
    EXPECT_EQ(G().NamesFilePath, dir.str() + "names/NAMES.TXT");
    ASSERT_EQ(G().EmployeeCount, 1);
    EXPECT_EQ(G().Employees[0].FullName, "Varrow, Tobin");
    EXPECT_FALSE(qtwin::IsLoaded<DirForm>());
    EXPECT_EQ(G().LogDirectory, dir.str() + "logs/");
    EXPECT_EQ(G().LogFilePath, dir.str() + "logs/LOG.TXT");
    // A lone "/" is stored empty, which the reload reads as the program folder.
    EXPECT_EQ(G().ReportTxtDirectory, dir.str());
    {
        std::vector<std::string> rows;
        std::string ini = dir.read("VELMORA.INI"), line;
        for (char ch : ini) {
            // Rows end at the line feed and carriage returns are dropped, so both kinds of line
            // end are read alike. Text after the last line feed is not kept as a row.
            if (ch == '\n') rows.push_back(line), line.clear();
            else if (ch != '\r') line += ch;
        }
        // Stops the test before rows 46 and 47 are read from a file that is too short.
        ASSERT_GT(rows.size(), 47u);
        // rfind with position 0 tests for a prefix. Row 47 starts with a comma because the "/"
        // typed for the text reports was stored empty, and row 46 starts with the log directory.
        EXPECT_EQ(rows[47].rfind(",", 0), 0u) << rows[47];
        EXPECT_EQ(rows[46].rfind(dir.str() + "logs/,", 0), 0u) << rows[46];
    }
    EXPECT_EQ(G().LockLogFile, -1);
    EXPECT_NE(dir.read("VELMORA.INI").find(dir.str() + "logs/"), std::string::npos);

    // Cancel stores nothing.
    std::string ini = dir.read("VELMORA.INI");
    DirForm& again = qtwin::Instance<DirForm>();
    EXPECT_EQ(again.LogText->text().toStdString(), dir.str() + "logs/");
    again.LogText->setText("/elsewhere");
    again.CancelBut->click();
    EXPECT_EQ(G().LogDirectory, dir.str() + "logs/");
    // The file is compared as a whole, so Cancel may not change any setting in it, not just the
    // log directory.
    EXPECT_EQ(dir.read("VELMORA.INI"), ini);
}

// The same DTR rule as in the steps test, here through the real window and a real serial port
// object on a pseudo-terminal.
TEST_F(DialogWindows, OfflineTestingBoxSetsTheMeterPortsDtrLine) {
    vtest::PtyPair meter(dir.path(), 3);
    serial::SerialPort port;
    ASSERT_TRUE(port.setCommPort(3));
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    Configform::MainWindowEffects().meterPortOpen = [&] { return port.portOpen(); };
    Configform::MainWindowEffects().setMeterDtr = [&](bool on) { port.setDTREnable(on); };
    // Picks the DTR entries out of the port's trace, in order; other port activity is ignored.
    auto dtrChanges = [&] {
        std::vector<std::string> out;
        for (const auto& e : port.trace())
            if (e.text.rfind("DTR", 0) == 0) out.push_back(e.text);
        return out;
    };
    for (bool offline : {true, false}) {
        // Opening the port and the earlier pass leave entries too, so each pass starts with an
        // empty trace.
        port.clearTrace();
        Configform& f = qtwin::Instance<Configform>();
        f.AllowOfflineTestingCheck->setChecked(offline);
        f.OKBut->click();
        EXPECT_EQ(dtrChanges(), offline ? (std::vector<std::string>{"DTR on", "DTR off"})
                                        : (std::vector<std::string>{"DTR off", "DTR on"}));
        // Offline testing leaves DTR off and normal testing leaves it on, so the line is the
        // opposite of the box.
        EXPECT_EQ(port.DTREnable(), !offline);
        EXPECT_EQ(G().AllowOfflineTesting, offline ? 1 : 0);
    }
    // The effects refer to the local port, so they are cleared before it goes out of scope.
    Configform::MainWindowEffects() = {};
}

// --- the setup commands of the main window ---------------------------------

#include <QAction>
#include <QCoreApplication>
#include <sys/stat.h>

#include "mainwindow/nameform.h"
#include "mainwindow/setup_general.h"
#include "mainwindow/titles.h"
#include "leftovers.h"

namespace {

// Set-up for commands started from the main window: writeSettings puts a settings file in place,
// then start opens the window on it. A test calls them in that order.
class SetupCommands : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    SetupCommands() {
        NameForm::ResetProgramEnded();
        deleteUnloadedWindows();
    }
    ~SetupCommands() override {
        // The windows go while the folder and the host still exist, and the second call carries
        // out the deletions that were only queued.
        vtest::UnloadMainWindowLeftovers();
        deleteUnloadedWindows();
    }

    // Makes a settings file with the given changes. The scripted Yes agrees to saving a new file,
    // and resetting the shared state at the end means the main window can get the values only by
    // reading that file.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        h.answers.push_back(host::Answer::Yes);
        LoadSettings();
        change(G());
        WriteSettingsFile();
        ResetSharedState();
        h.questions.clear();
    }

    // Writes a names file with one employee, so a reload shows as a count of 1, and then opens the
    // main window. Messages and questions from the start are dropped, so that tests see those of
    // their own commands.
    NameForm& start() {
        dir.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\nDoe, Jane, 123\r\n");
        // Shortened before the main window is created, so the title window's timer runs out almost
        // at once.
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        NameForm& w = qtwin::Instance<NameForm>();
        h.messages.clear();
        h.questions.clear();
        return w;
    }

    // Tells whether the settings file was written again even when its text is the same: the inode
    // changes if the file is replaced, the time stamp if it is rewritten in place. A file that
    // cannot be read gives "0:0".
    std::string iniIdentity() const {
        struct stat st {};
        ::stat(dir.file("VELMORA.INI").c_str(), &st);
        return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_nsec);
    }
};

}  // namespace

TEST_F(SetupCommands, GeneralConfigurationWritesReloadsAndLaysOut) {
    // Comes before start, because the main window opens port 1 while loading and needs the other
    // end to be there.
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 1;
        // The settings hold the password as StorePassword returns it, while the prompt below is
        // answered with the plain word.
        s.AdminPassword = StorePassword("secret");
    });
    NameForm& w = start();
    ASSERT_TRUE(w.Comm1.portOpen()) << w.Comm1.lastError();
    h.inputs.push_back(std::string("secret"));  // asked once: the reload keeps it accepted

    // Cancel: the file is still written, settings and names reloaded.
    std::string before = iniIdentity();
    // Falsified so that the count of 1 after Cancel proves the names were read again.
    G().EmployeeCount = 0;
    // The command waits in a modal dialog, so the clicks are queued first and run inside that
    // wait.
    QTimer::singleShot(0, [] {
        Configform& f = qtwin::Instance<Configform>();
        f.CompanyNameTextBox->setText("Never");
        f.CancelBut->click();
    });
    w.Item("mnuConfig")->trigger();
    EXPECT_FALSE(qtwin::IsLoaded<Configform>());
    EXPECT_NE(iniIdentity(), before);
    EXPECT_EQ(G().CompanyName, "Acme");
    EXPECT_EQ(G().EmployeeCount, 1);

    // OK: the change is written and survives the reload; the offline box
    // leaves the meter's DTR line off.
    EXPECT_EQ(G().EnteredPassword, "secret");
    EXPECT_TRUE(h.inputs.empty());
    // The trace is emptied so that just the second visit is judged; the first one ended with
    // Cancel.
    w.Comm1.clearTrace();
    QTimer::singleShot(0, [] {
        Configform& f = qtwin::Instance<Configform>();
        f.CompanyNameTextBox->setText("Acme, Inc");
        f.AllowOfflineTestingCheck->setChecked(true);
        f.OKBut->click();
    });
    w.Item("mnuConfig")->trigger();
    EXPECT_EQ(G().CompanyName, "Acme  Inc");
    EXPECT_NE(dir.read("VELMORA.INI").find("Acme  Inc"), std::string::npos);
    EXPECT_EQ(G().EnteredPassword, "secret");
    // One prompt for two visits: the password entered at the first is kept across the reload.
    EXPECT_EQ(h.prompts.size(), 1u);
    EXPECT_EQ(G().Simulation, 0);
    std::vector<std::string> dtr;
    for (const auto& e : w.Comm1.trace())
        if (e.text.rfind("DTR", 0) == 0) dtr.push_back(e.text);
    EXPECT_EQ(dtr, (std::vector<std::string>{"DTR on", "DTR off"}));
    EXPECT_FALSE(w.Comm1.DTREnable());
}

TEST_F(SetupCommands, DirectoriesAndSimpleHelp) {
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 0;
    });
    NameForm& w = start();
    std::filesystem::create_directory(dir.file("logs"));
    const std::string logs = dir.str() + "logs";
    QTimer::singleShot(0, [logs] {
        DirForm& f = qtwin::Instance<DirForm>();
        f.LogText->setText(QString::fromStdString(logs));
        f.OKBut->click();
    });
    ASSERT_TRUE(w.Item("mnuDirectories")->isEnabled());
    w.Item("mnuDirectories")->trigger();
    // Nothing may be shown here; adding each text as a failure also says what was shown.
    for (auto& m : h.messages) ADD_FAILURE() << m.text;
    for (auto& m : h.questions) ADD_FAILURE() << m.text;
    EXPECT_EQ(G().LogFilePath, logs + "/LOG.TXT");
    EXPECT_NE(dir.read("VELMORA.INI").find(logs + "/"), std::string::npos);

    dir.write("HELP.TXT", "Stand on the plate.\r\n");
    // Cleared so that the last check tells whether the help command itself asks for a password.
    h.prompts.clear();
    w.Item("mnuSimpleHelp")->trigger();
    // The trigger has returned and the window is still open, so this help, unlike the one in the
    // configuration window, does not block.
    ASSERT_TRUE(qtwin::IsLoaded<HelpForm>());
    EXPECT_TRUE(qtwin::Instance<HelpForm>().isVisible());
    EXPECT_EQ(qtwin::Instance<HelpForm>().TextBox->toPlainText(), "Stand on the plate.");
    EXPECT_TRUE(h.prompts.empty());
}

TEST_F(DialogWindows, QtPrintAndFontDialogsAnswerTheirChoice) {
    printer::installDialogs(nullptr);  // the real dialogs
    // Plans the answer to a dialog that is about to block, and so must be called before the dialog
    // is opened. Once running, it waits up to 5 seconds for a modal window and then accepts or
    // rejects it; a modal widget that is no QDialog is left alone.
    auto acceptModal = [](bool accept) {
        QTimer::singleShot(50, [accept] {
            vtest::WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) accept ? d->accept() : d->reject();
        });
    };
    acceptModal(true);
    auto choice = printer::dialogs().printDialog(2);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->target.kind, printer::PrinterTarget::Kind::Pdf);  // no printer on this system
    // The 2 passed in is the preset number of copies, and it comes back unchanged when the dialog
    // is simply accepted.
    EXPECT_EQ(choice->copies, 2);
    acceptModal(false);
    EXPECT_FALSE(printer::dialogs().printDialog(1).has_value());

    acceptModal(true);
    auto font = printer::dialogs().fontDialog({"Courier New", 9});
    ASSERT_TRUE(font.has_value());
    // The dialog was opened with Courier New and answers with another name, so this expectation
    // depends on the fonts installed on the test system.
    EXPECT_EQ(font->name, "Liberation Mono");
    EXPECT_EQ(font->size, 9.0f);
    acceptModal(false);
    EXPECT_FALSE(printer::dialogs().fontDialog({"Courier New", 9}).has_value());
    // Puts the scripted dialogs back, so that no real dialog can open after this test and block
    // it.
    printer::installDialogs(&dialogs);
}

TEST_F(DialogWindows, TabOrderOfTheSettingsAndDirectoriesDialogs) {
    // Walks the focus chain from the first widget and keeps those reached with Tab. It ends at the
    // given count or when the chain comes back to the start, so a missing widget gives a short
    // list and not an endless loop.
    auto chain = [](QWidget* first, int count) {
        std::vector<QWidget*> out{first};
        QWidget* w = first;
        while (static_cast<int>(out.size()) < count) {
            w = w->nextInFocusChain();
            if (w == first) break;
            // A test of the policy alone: widgets without Tab focus, such as labels, are skipped,
            // but disabled ones are kept. That is why HideTitleOnBootCheck is in the list although
            // it is disabled.
            if (w->focusPolicy() & Qt::TabFocus) out.push_back(w);
        }
        return out;
    };
    Configform& f = qtwin::Instance<Configform>();
    std::vector<QWidget*> settings{
        f.CompanyNameTextBox, f.ComPortTextBox, f.PrinterFontSizeTextBox, f.ChangeFontNameBut,
        f.IgnoreWorkGroupTextBox, f.TagText, f.PasswordExpirationTimeText, f.AltViewerText, f.RetestTimeText,
        f.TestTimeText, f.GoodReadingStayOnTimeText, f.WelcomeText, f.ScanBadgeText, f.AllowOfflineTestingCheck,
        f.ShowFailedExceptionsCheck, f.DisableScreenSaverCheck, f.LanguageList, f.MinimizingCheck, f.ExitCheck,
        f.DisableWristInReportsCheck, f.ReducingCheck, f.StationIdText, f.DisableLFootInReportsCheck,
        f.HideTitleOnBootCheck, f.DisableRFootInReportsCheck, f.BackgroundColorText, f.Format12HrCheck,
        f.ForegroundColorText, f.ForegroundColorBlinkText, f.OKBut, f.CancelBut, f.HelpBut};
    // The widgets are compared by address, so a failure means that one was added, removed or moved
    // in the Tab order.
    EXPECT_EQ(chain(f.CompanyNameTextBox, static_cast<int>(settings.size())), settings);

    DirForm& d = qtwin::Instance<DirForm>();
    std::vector<QWidget*> dirs{d.NamesText, d.LogText, d.ReportTxtText, d.ReportCSVText,
                               d.OKBut, d.CancelBut, d.LockLogCheck, d.LockNamesCheck};
    EXPECT_EQ(chain(d.NamesText, static_cast<int>(dirs.size())), dirs);
}
