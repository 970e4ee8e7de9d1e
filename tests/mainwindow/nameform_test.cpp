// The main window: start-up and shutdown, layout, menus, clock and the
// password-guarded menus, in a temporary program directory with the real
// settings file, names file and pseudo-terminal ports.
#include <sys/fsuid.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/program_commands.h"
#include "controls/unilabel.h"
#include "controls/unilist.h"
#include "controls/unitext.h"
#include "core/credentials.h"
#include "core/menu_commands.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/nameform.h"
#include "mainwindow/screensaver.h"
#include "mainwindow/titles.h"
#include "leftovers.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// Runs the real NameForm against a temporary program directory, with ScriptedHost supplying
// answers to questions and password prompts and recording the messages. A test first writes the
// settings and any names file, since start-up reads them, then calls start() and drives the window
// through its handlers or menu items. Results are read back from the window, from the shared state
// in G() and from what the host recorded. Window, shared state and program-ended flag outlive a
// single start, so a test that starts twice must unload the window and reset both before its
// second start.
class MainWindow : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    // The ended flag is static in NameForm, so one test's exit would still count in the next
    // without this reset. The commands are installed before a window exists because a menu item is
    // enabled only when its command is there.
    MainWindow() {
        NameForm::ResetProgramEnded();
        InstallProgramCommands();
    }
    ~MainWindow() override { vtest::UnloadMainWindowLeftovers(); }

    // VELMORA.INI with the defaults and the changes given.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        // The answer is queued before LoadSettings, which asks its question while it runs; the
        // scripted host can only reply with what is already waiting.
        h.answers.push_back(host::Answer::Yes);  // "Error opening ...  Save this new file?"
        LoadSettings();
        change(G());
        WriteSettingsFile();
        // Dropping the shared state forces the later start-up to get its values from the file, so
        // a test also proves that a setting survives being written and read. The question asked
        // here is cleared as well, so h.questions holds only what the program asks afterwards.
        ResetSharedState();
        h.questions.clear();
    }

    // Builds the complete file text, the two header lines first and then one CRLF-ended line per
    // person, and writes it in one go. Calling it again during a test plays the part of another
    // station that rewrites the file.
    void writeNames(std::initializer_list<const char*> lines) {
        std::string text = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
        for (const char* l : lines) text += std::string(l) + "\r\n";
        dir.write("NAMES.TXT", text);
    }

    // Starts the program: the title window closes at once.
    NameForm& start() {
        // The title window is created ahead of the main window because start-up waits for it to
        // close. Both sides reach the same instance, so the 1 ms interval set here is the one that
        // start-up waits for.
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        return qtwin::Instance<NameForm>();
    }

    // Compares whole texts, so a message that differs by one character counts as not shown. Where
    // only a part of the text is known, the tests search h.messages themselves.
    bool shown(const std::string& text) const {
        for (const auto& m : h.messages)
            if (m.text == text) return true;
        return false;
    }

    // Keeps the order of the trace entries and drops everything but their text, so that sequences
    // can be compared as plain lists.
    static std::vector<std::string> traceTexts(const serial::SerialPort& port) {
        std::vector<std::string> out;
        for (const auto& e : port.trace()) out.push_back(e.text);
        return out;
    }
};

}  // namespace

TEST_F(MainWindow, StartsAsAServerOnlyStationWithTheEntryBox) {
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        // Port 0 means no meter at this station: start-up reports it, leaves Comm1 closed and
        // still finishes with PortsReady set and the clock running.
        s.ComboComport = 0;
    });
    writeNames({"Doe, Jane, 123"});
    NameForm& w = start();

    EXPECT_EQ(w.windowTitle(), "Acme ESD PROTECTION TEST LOG");
    EXPECT_FALSE(w.NameOrIDTextN->isHidden());
    EXPECT_EQ(w.TypeYourNameLabel->Caption(), "Please type your name");
    EXPECT_EQ(w.MoreNameLabel->Caption(), "or type badge#");
    EXPECT_FALSE(w.MoreNameLabel->isHidden());
    EXPECT_TRUE(w.List1N->isHidden());
    EXPECT_EQ(w.WelcomeLabel->Caption(), "Welcome");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(shown("The meter meter serial port is set to 0 so this station can only be used as a server."));
    EXPECT_FALSE(shown("Printer problem - Make sure a printer is selected and has the proper driver"));
    EXPECT_FALSE(w.Comm1.portOpen());
    EXPECT_TRUE(w.PortsReady);
    EXPECT_TRUE(w.Timer2.running());
    // The caption is filled by a timer tick, which needs the event loop, so the test waits up to 3
    // seconds instead of reading it at once.
    EXPECT_TRUE(vtest::WaitUntil([&] { return !w.NfTimeLabel->Caption().isEmpty(); }, 3000)) << "the clock runs";
    EXPECT_FALSE(w.PasswordExpirationTimer.running());
    EXPECT_EQ(G().EmployeeCount, 1);
    // Flags in the shared state hold -1 for true and 0 for false. With no administrator password
    // set, the password counts as entered from the start.
    EXPECT_EQ(G().AdminPasswordValid, -1) << "no administrator password";
    EXPECT_EQ(G().EntryReadyFlag, -1);
    EXPECT_FALSE(qtwin::IsLoaded<TitleTarnic>()) << "start-up waited for the title window";
    // The lock file's path is derived from the program directory and the window title, so the
    // company name decides which copies exclude each other.
    EXPECT_TRUE(fs::exists(InstanceLock::PathFor(G().AppDirectory, "Acme ESD PROTECTION TEST LOG")));
    for (const char* name : {"mnuRunViaExternalControllers", "mnuSetupExternalControllers"})
        EXPECT_FALSE(w.Item(name)->isEnabled()) << name;
    EXPECT_TRUE(w.Item("mnuDirectories")->isEnabled());
}

TEST_F(MainWindow, OpensTheMeterPortWithItsLineSettingsAndDtrSequence) {
    // The pseudo-terminal must exist before start(), because start-up opens the port. The 1 is the
    // port number that ComboComport refers to below.
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 1;
    });
    // Sent before the port is opened, so these bytes are already waiting at start-up. The checks
    // at the end show that they reach neither MeterReplyText nor the input buffer.
    meter.send("stale");
    NameForm& w = start();
    ASSERT_TRUE(w.Comm1.portOpen()) << w.Comm1.lastError();
    termios t = meter.settings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    auto trace = traceTexts(w.Comm1);
    std::string joined;
    for (const auto& e : trace) joined += e + "\n";
    EXPECT_NE(joined.find("9600,N,7,1"), std::string::npos) << joined;
    // RTS off, DTR off then on while closed (the port keeps them and the
    // opening applies them); open; RTS off, DTR off then on.
    std::vector<std::string> lineChanges;
    // Picks the line changes out of the trace and shortens the open entry, which carries further
    // text, to the bare word. Of the expected six entries, the "DTR on" and "RTS off" after "open"
    // are the kept states applied by the opening; the last three are the sequence run on the open
    // port.
    for (const auto& e : trace)
        if (e == "DTR on" || e == "DTR off" || e == "RTS off" || e == "RTS on" || e.rfind("open ", 0) == 0)
            lineChanges.push_back(e.rfind("open ", 0) == 0 ? "open" : e);
    EXPECT_EQ(lineChanges,
              (std::vector<std::string>{"open", "DTR on", "RTS off", "RTS off", "DTR off", "DTR on"}))
        << joined;
    EXPECT_EQ(G().MeterReplyText, "");
    EXPECT_EQ(w.Comm1.inBufferCount(), 0) << "waiting input is discarded";

    // File, Exit closes the ports.
    w.mnuExit_Click();
    // After the exit the window is no longer loaded, so the checks use the static calls and leave
    // the reference w alone.
    EXPECT_FALSE(qtwin::IsLoaded<NameForm>());
    EXPECT_TRUE(NameForm::ProgramEnded());
}

TEST_F(MainWindow, OfflineTestingRestsTheLineOffAndAMissingPortIsReported) {
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.ComboComport = 1;
        s.AllowOfflineTesting = -1;
    });
    NameForm& w = start();
    std::vector<std::string> dtr;
    // With offline testing the DTR changes are the mirror image of the normal ones: on, off, on in
    // the test above becomes off, on, off here, which leaves the line off at the end.
    for (const auto& e : w.Comm1.trace())
        if (e.text.rfind("DTR", 0) == 0) dtr.push_back(e.text);
    EXPECT_EQ(dtr, (std::vector<std::string>{"DTR off", "DTR on", "DTR off"})) << "the line rests off";
    // The window goes first, because asking for its instance again would otherwise return the one
    // already started. Then the shared state, the ended flag and the old messages are cleared, so
    // the second half sees only its own start-up.
    qtwin::Unload<NameForm>();

    ResetSharedState();
    NameForm::ResetProgramEnded();
    h.messages.clear();
    writeSettings([](SharedState& s) { s.ComboComport = 200; });  // no such device
    NameForm& w2 = start();
    EXPECT_FALSE(w2.Comm1.portOpen());
    ASSERT_FALSE(h.messages.empty());
    bool found = false;
    for (const auto& m : h.messages)
        if (m.text.find(" Could not open port  200. ") != std::string::npos) found = true;
    EXPECT_TRUE(found);
    EXPECT_TRUE(w2.Timer2.running()) << "start-up goes on";
}

TEST_F(MainWindow, ASecondCopyWithTheSameTitleEnds) {
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.ComboComport = 0;
    });
    // Stands for the first copy: it holds the lock for the same directory and the same title that
    // NameForm will build from the company name. It lives until the end of the test, so the lock
    // is still held while start() runs.
    InstanceLock running;
    ASSERT_EQ(running.acquire(dir.str(), "Acme ESD PROTECTION TEST LOG"), InstanceLock::Result::Acquired);
    NameForm& w = start();
    EXPECT_TRUE(shown("An instance of the Velmora program is alreading running.  Change the company name to continue."));
    EXPECT_TRUE(NameForm::ProgramEnded());
    EXPECT_FALSE(w.isVisible());
    // The clock not running shows that start-up stopped at the failed lock and did not go on to
    // its later steps.
    EXPECT_FALSE(w.Timer2.running());
    EXPECT_EQ(G().ScreenSaverWasActive, 0) << "the screen saver was not looked at";
}

TEST_F(MainWindow, CardReaderPortKeepsItsSettingsOnceOpen) {
    vtest::PtyPair reader(dir.path(), 2);
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        // The flag selects the reader's line settings: 3 gives 19200 baud with NUL bytes
        // discarded, and 5, further down, gives 57600 baud with NUL bytes kept.
        s.BarCodeFlag = 3;
        s.ProximityComport = 2;
    });
    reader.send("old");
    NameForm& w = start();
    ASSERT_TRUE(w.ProxComm.portOpen()) << w.ProxComm.lastError();
    termios t = reader.settings();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_TRUE(w.ProxComm.nullDiscard());
    EXPECT_EQ(G().ReaderInputText, "");
    // Changes the reader type while the port is open. OpenProxComPort then leaves the line alone,
    // so the speed stays at 19200 whatever the new flag would select.
    G().BarCodeFlag = 2;
    w.OpenProxComPort();
    t = reader.settings();
    EXPECT_EQ(cfgetospeed(&t), B19200) << "an open port keeps its settings";

    // HIDrw400 keeps NUL bytes; a missing port is silent.
    w.ProxComm.setPortOpen(false);
    G().BarCodeFlag = 5;
    w.OpenProxComPort();
    EXPECT_FALSE(w.ProxComm.nullDiscard());
    t = reader.settings();
    EXPECT_EQ(cfgetospeed(&t), B57600);
    w.ProxComm.setPortOpen(false);
    G().ProximityComport = 201;
    // The number of messages is taken before the attempt, because a missing reader port must add
    // none, unlike a missing meter port, which is reported.
    size_t before = h.messages.size();
    w.OpenProxComPort();
    EXPECT_FALSE(w.ProxComm.portOpen());
    EXPECT_EQ(h.messages.size(), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back to normal";
}

TEST_F(MainWindow, SetupMenuAsksOnceAndAgainAfterTheExpiry) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.AdminPassword = "boss";
        s.PasswordMinutes = 2;
    });
    NameForm& w = start();
    EXPECT_EQ(G().AdminPasswordValid, 0);
    EXPECT_EQ(w.PasswordMinutesLeft, 2);
    // Must be set before the password is accepted, as that starts the expiry timer. Two password
    // minutes then last about 200 ms, well within the 5 seconds waited for below.
    w.Passwords.minuteMs = 100;  // a short minute

    h.inputs.push_back("boss");
    // Emitting aboutToShow stands for the user opening the menu, which is the moment the password
    // is asked. No menu is actually shown, so the test does not block in one.
    emit w.Menu("mnuSetup")->aboutToShow();
    ASSERT_EQ(h.prompts.size(), 1u);
    EXPECT_EQ(G().AdminPasswordValid, -1);
    EXPECT_TRUE(w.PasswordExpirationTimer.running());
    emit w.Menu("mnuTools")->aboutToShow();
    EXPECT_EQ(h.prompts.size(), 1u) << "accepted for PasswordMinutes";

    // "Change employee password" keeps the administrator accepted.
    h.inputs.push_back("staff");
    h.inputs.push_back("staff");
    w.Item("mnuChangeEmployeePassword")->trigger();
    // Goes through PasswordMatches and not a plain comparison, so the check does not depend on the
    // form in which the password is stored.
    EXPECT_TRUE(PasswordMatches("staff", G().VacationPassword));
    size_t asked = h.prompts.size();
    emit w.Menu("mnuReports")->aboutToShow();
    EXPECT_EQ(h.prompts.size(), asked);

    EXPECT_TRUE(vtest::WaitUntil([] { return G().AdminPasswordValid == 0; }, 5000)) << "expires after two minutes";
    EXPECT_FALSE(w.PasswordExpirationTimer.running());
    // An empty optional is a cancelled prompt. The menu still has to ask, so the count of prompts
    // rises by one although no password is given.
    h.inputs.push_back(std::nullopt);
    emit w.Menu("mnuSetup")->aboutToShow();
    EXPECT_EQ(h.prompts.size(), asked + 1) << "asked again after the expiry";

    // Exit asks too; a cancel keeps the program running.
    h.inputs.push_back(std::nullopt);
    w.Item("mnuExit")->trigger();
    EXPECT_TRUE(qtwin::IsLoaded<NameForm>());
}

TEST_F(MainWindow, ClockReloadsNamesAndExitLeavesTheFilesAlone) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.EmployeeSelectionType = 1;
        s.ShowLastPerson = -1;
    });
    writeNames({"Doe, Jane, 123"});
    dir.write("LOG.TXT", "a log line\r\n");
    NameForm& w = start();
    ASSERT_EQ(G().EmployeeCount, 1);
    // With the timer stopped, the ticks are exactly those the test makes by calling Timer2_Timer,
    // so they can be counted.
    w.Timer2.setEnabled(false);  // ticks by hand
    // Read after start-up, so anything start-up itself writes is already in these copies. The
    // comparison at the end then covers only the clock ticks and the exit.
    std::string ini = dir.read("VELMORA.INI"), log = dir.read("LOG.TXT");

    w.Timer2_Timer();
    EXPECT_FALSE(w.NfTimeLabel->Caption().isEmpty());
    EXPECT_EQ(w.TypeYourNameLabel->ForeColor(), w.TypePromptColor) << "the first tick shows the normal colour";
    EXPECT_TRUE(w.LastPersonLabel->Caption().isEmpty()) << "no test since start";

    // Another station rewrites NAMES.TXT.
    writeNames({"Doe, Jane, 123", "Roe, Rick, 456"});
    // The clock notices a new file by its time. Two rewrites within the same moment could carry
    // equal times, so the new one is moved 2 seconds ahead.
    fs::last_write_time(dir.file("NAMES.TXT"), fs::file_time_type::clock::now() + std::chrono::seconds(2));
    // Begins at 1 because one tick was already made above. The loop therefore stops at 16 ticks in
    // all, the interval at which the names file is checked.
    int ticks = 1;
    while (G().EmployeeCount != 2 && ticks < 16) {
        w.Timer2_Timer();
        ++ticks;
    }
    EXPECT_EQ(G().EmployeeCount, 2) << "re-read within 16 ticks";
    EXPECT_EQ(w.List1N->ListCount(), 2) << "the name list follows the table";

    // The last-tested line after a test window opened.
    G().LastTestedPerson = 0;
    G().LastTestedName = "Roe, Rick";
    w.Timer2_Timer();
    EXPECT_EQ(w.LastPersonLabel->Caption(), " Last tested: Roe, Rick");

    // Taken here and not with the other two copies, because the test itself rewrote the names file
    // in between.
    std::string names = dir.read("NAMES.TXT");
    w.mnuExit_Click();
    EXPECT_FALSE(qtwin::IsLoaded<NameForm>());
    EXPECT_EQ(dir.read("VELMORA.INI"), ini);
    EXPECT_EQ(dir.read("NAMES.TXT"), names);
    EXPECT_EQ(dir.read("LOG.TXT"), log);
}

TEST_F(MainWindow, ANamesFileThatFailsToReReadIsReadAgainAtTheNextTick) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.EmployeeSelectionType = 1;
    });
    writeNames({"Doe, Jane, 123"});
    NameForm& w = start();
    ASSERT_EQ(G().EmployeeCount, 1);
    w.Timer2.setEnabled(false);  // ticks by hand

    // Another station's new file that cannot be read yet. Root reads any
    // file, so the check runs under another file-system user meanwhile.
    writeNames({"Doe, Jane, 123", "Roe, Rick, 456"});
    fs::permissions(dir.file("NAMES.TXT"), fs::perms::none);
    // The directory is opened to other users so that the substitute user can still reach the file.
    // Only the file itself is then unreadable, which is the failure wanted here.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    w.ClockTicks = 15;  // the 16th tick checks the file
    {
        const bool root = geteuid() == 0;
        // On Linux setfsuid changes the identity used for file access only, and root's right to
        // bypass permissions goes with it. It is put back straight after the tick, so the later
        // permission change runs as root again. An ordinary user needs none of this, being refused
        // by the file mode already.
        if (root) setfsuid(65534);
        w.Timer2_Timer();
        if (root) setfsuid(0);
    }
    EXPECT_EQ(G().EmployeeCount, 1) << "not read";
    // A successful check sets the counter back to 0; a failed one leaves it at 15, so the very
    // next tick is again a 16th tick. Otherwise the new names would be missing for another full
    // round.
    EXPECT_EQ(w.ClockTicks, 15) << "the next tick tries again";
    EXPECT_TRUE(w.Timer2.running()) << "the clock runs on";

    fs::permissions(dir.file("NAMES.TXT"), fs::perms::owner_read | fs::perms::owner_write);
    // The failed tick left the timer running, as just checked. It is stopped again so that no tick
    // of its own changes ClockTicks between the next checks.
    w.Timer2.setEnabled(false);
    w.Timer2_Timer();
    EXPECT_EQ(G().EmployeeCount, 2) << "read at the next tick";
    EXPECT_EQ(w.ClockTicks, 0);
    w.Timer2_Timer();
    EXPECT_EQ(w.ClockTicks, 1) << "then every 16th tick again";
}

TEST_F(MainWindow, LayoutFollowsTheSelectionAndReaderSettings) {
    EXPECT_EQ(PromptTextIds(1, 1).typeYourName, 161);
    // Expected text numbers for a reader and a selection type. In these rows a reader above 0
    // gives main text 161 and the type picks only the second one, while 0 and -1 let the type pick
    // the main text too. A second number of 0 means no second line: reader 0 with type 2 gives 164
    // and 0, and the window below hides MoreNameLabel for that pair.
    struct Case {
        int reader, type, main, more;
    } cases[] = {{1, 1, 161, 177}, {2, 2, 161, 179}, {3, 3, 161, 178}, {6, 4, 161, 180}, {1, 0, 161, 0},
                 {0, 1, 162, 179}, {0, 2, 164, 0},   {0, 3, 163, 179}, {0, 0, 164, 180}, {-1, 4, 164, 180}};
    for (const auto& c : cases) {
        PromptTexts p = PromptTextIds(c.reader, c.type);
        EXPECT_EQ(p.typeYourName, c.main) << c.reader << "/" << c.type;
        EXPECT_EQ(p.moreName, c.more) << c.reader << "/" << c.type;
    }

    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.EmployeeSelectionType = 0;  // name list
    });
    NameForm& w = start();
    EXPECT_FALSE(w.List1N->isHidden());
    EXPECT_FALSE(w.SelectYourNameLabel->isHidden());
    EXPECT_TRUE(w.CustomerImage->isHidden()) << "the name list hides the logo";
    EXPECT_TRUE(w.NameOrIDTextN->isHidden());

    auto& s = G();
    // From here on the shared state is changed directly and SetUpMainScreen is called again, which
    // lays out the running window anew without a restart.
    s.DontShowNamesFlag = -1;
    s.EmployeeSelectionType = 2;
    s.BarCodeFlag = 0;
    w.SetUpMainScreen();
    EXPECT_EQ(w.TypeYourNameLabel->Caption(), "Please type your badge#");
    EXPECT_TRUE(w.MoreNameLabel->isHidden());
    EXPECT_FALSE(w.CustomerImage->isHidden());

    s.EmployeeSelectionType = 1;
    s.RemoteDbUsage = 2;
    w.SetUpMainScreen();
    EXPECT_TRUE(w.MoreNameLabel->isHidden()) << "remote names hide the second line";
    // Remote names hide the second line for type 1 but not for type 4, so the rule depends on both
    // settings together.
    s.EmployeeSelectionType = 4;
    w.SetUpMainScreen();
    EXPECT_FALSE(w.MoreNameLabel->isHidden());

    // Texts from the settings replace the standard prompt and greeting. SecondMessage goes to the
    // upper prompt label, where "Please type your badge#" stood before.
    s.SecondMessage = "Scan now";
    s.WelcomeMessage = "Hello";
    s.HideCardEntryNumbers = -1;
    w.SetUpMainScreen();
    EXPECT_EQ(w.TypeYourNameLabel->Caption(), "Scan now");
    EXPECT_EQ(w.WelcomeLabel->Caption(), "Hello");
    EXPECT_EQ(w.NameOrIDTextN->ForeColor(), w.NameOrIDTextN->BackColor()) << "typed characters are invisible";
    s.HideCardEntryNumbers = 0;
    w.SetUpMainScreen();
    EXPECT_EQ(w.NameOrIDTextN->ForeColor(), 0) << "black otherwise";

    // Colours are blue-green-red; the blink alternates with the blinking colour.
    s.BackGroundColor = 0x0000FF;        // red
    s.ForeGroundColor = 0xFF0000;        // blue
    s.BlinkingForeGroundColor = 0x00FF00;
    w.SetTextBoxColors();
    EXPECT_EQ(w.TypePromptColor, 0xFF0000);
    EXPECT_EQ(w.WelcomeLabel->BackColor(), 0x0000FF);
    EXPECT_EQ(w.SelectYourNameLabel->palette().color(QPalette::Window), QColor(255, 0, 0)) << "blue-green-red";
    EXPECT_EQ(w.SelectYourNameLabel->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The menu bar keeps the desktop's colours whatever the background: its
    // captions stay readable on a dark one too.
    for (int32_t background : {0x0000FF, 0x400000}) {
        s.BackGroundColor = background;
        w.SetTextBoxColors();
        // Takes the stored colour apart with red in the lowest byte: 0x400000 gives red 0, green 0
        // and blue 64, a dark blue.
        const QColor painted((background & 0xFF), (background >> 8) & 0xFF, (background >> 16) & 0xFF);
        EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), painted);
        const QPalette desktop = QApplication::palette(w.menuBar());
        EXPECT_EQ(w.menuBar()->palette().color(QPalette::Window), desktop.color(QPalette::Window));
        EXPECT_EQ(w.menuBar()->palette().color(QPalette::ButtonText), desktop.color(QPalette::ButtonText));
        // The palette alone does not prove what is painted, so the bar is drawn into an image and
        // searched for pixels of exactly the background colour. One such pixel is enough to fail.
        const QImage bar = w.menuBar()->grab().toImage();
        int backgroundPixels = 0;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x) backgroundPixels += bar.pixelColor(x, y) == painted;
        EXPECT_EQ(backgroundPixels, 0) << std::hex << background;
    }
    s.BackGroundColor = 0x0000FF;
    w.SetTextBoxColors();
    w.Timer2.setEnabled(false);
    // Sets a known phase before ticking by hand: the first tick shows the normal prompt colour and
    // the second the blinking one, so two ticks must end at 0x00FF00.
    w.BlinkOn = false;
    w.Timer2_Timer();
    w.Timer2_Timer();
    EXPECT_EQ(w.TypeYourNameLabel->ForeColor(), 0x00FF00);

    // Without the password, neither minimizing nor reducing is allowed.
    s.AdminPasswordValid = 0;
    s.AllowMinimize = 0;
    s.AllowReduce = 0;
    w.setWindowState(Qt::WindowMinimized);
    // The window puts itself back in answer to the state change, which needs the event loop, so
    // the test waits for the result.
    EXPECT_TRUE(vtest::WaitUntil([&] { return bool(w.windowState() & Qt::WindowMaximized); }, 2000));
    s.AllowMinimize = -1;
    w.setWindowState(Qt::WindowMinimized);
    // Gives the window the chance to undo the minimizing. Without this the next check could pass
    // before the handler had run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
}

TEST_F(MainWindow, MenusFollowTheRemoteDataBaseUsage) {
    writeSettings([](SharedState& s) { s.ComboComport = 0; });
    NameForm& w = start();
    auto& s = G();
    // The items fall into three groups by the data they need: the names, the log, or both. A usage
    // value of 2 makes the items of that data unavailable, and an item in the third group goes
    // when either value is 2.
    const char* namesRow[] = {"mnuName", "mnuCertification", "mnuAttendance", "mnuVacation", "mnuScrub",
                              "mnuBackupNames", "mnuGetNames", "mnuSortNamesFile", "mnuSendNames", "mnuResetSickTime"};
    const char* logRow[] = {"mnuViewLog", "mnuDaily", "mnuResetLog", "mnuFixLog"};
    const char* bothRow[] = {"mnuPrintReport", "mnuDisplayReport", "mnuIndividualLog", "mnuExceptions",
                             "mnuExceptions2", "mnuRunLogSort", "mnuRunLogSort2"};
    struct Case {
        int names, log;
    } cases[] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {4, 0}};
    for (const auto& c : cases) {
        s.RemoteDbUsage = c.names;
        s.RemoteDbLogUsage = c.log;
        w.EnableMenues();
        for (const char* n : namesRow) EXPECT_EQ(w.ItemAvailable(n), c.names != 2) << n;
        for (const char* n : logRow) EXPECT_EQ(w.ItemAvailable(n), c.log != 2) << n;
        for (const char* n : bothRow) EXPECT_EQ(w.ItemAvailable(n), c.names != 2 && c.log != 2) << n;
        // The directories item is lost only when names and log are both at 2, so {2, 0} and {0, 2}
        // still have it.
        EXPECT_EQ(w.ItemAvailable("mnuDirectories"), c.names != 2 || c.log != 2);
        EXPECT_EQ(w.ItemAvailable("mnuImportNamesFromRemoteDatabase"), c.names != 4);
        EXPECT_EQ(w.ItemAvailable("mnuExportNamesToRemoteDatabase"), c.names != 4);
        EXPECT_TRUE(w.Item("mnuUserManual")->isEnabled());
        // An item is enabled only when it is available and has its command.
        for (const char* n : namesRow)
            EXPECT_EQ(w.Item(n)->isEnabled(), c.names != 2 && MenuCommandInstalled(n)) << n;
        EXPECT_EQ(w.Item("mnuName")->isEnabled(), c.names != 2);
        EXPECT_EQ(w.Item("mnuDaily")->isEnabled(), c.log != 2);
    }
    // Captions as the menus store them.
    EXPECT_EQ(w.Menu("mnuSetup")->title(), "Setu&p");
    EXPECT_EQ(w.Item("mnuCertification")->text(), "View or Print &Certification Expiratation");
    EXPECT_EQ(w.Item("mnuMinimizw")->text(), "Minimize");
    EXPECT_EQ(w.Item("mnuUsePassWord")->text(), "Use main administrator Password");
    // The count takes in the separators, since these are actions of the menu too.
    EXPECT_EQ(w.Menu("mnuTools")->actions().size(), 16);
    EXPECT_EQ(w.Menu("mnuReports")->actions().size(), 18);

    // About and the help need no password.
    s.AdminPassword = "x";
    s.EnteredPassword.clear();
    // The title window from start-up is gone, so this makes a new one for About. The short
    // interval closes it at once instead of holding up the test.
    qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
    w.mnuAbout_Click();
    EXPECT_TRUE(h.prompts.empty());
    // The manual is missing: the path twice.
    s.EnteredPassword = "x";
    w.mnuUserManual_Click();
    EXPECT_TRUE(shown("Could not locate the file " + s.DistributorManualPath + " nor " + s.ManualPathAlt));
}

TEST_F(MainWindow, EveryEnabledMenuItemRunsItsCommand) {
    writeSettings([](SharedState& s) { s.ComboComport = 0; });
    NameForm& w = start();
    // Every item of the built menus is a row of the table, and an enabled
    // one has its command.
    int enabled = 0;
    for (QAction* top : w.menuBar()->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        for (QAction* a : top->menu()->actions()) {
            const std::string name = a->objectName().toStdString();
            ASSERT_NE(FindMenuItem(name), nullptr) << name;
            // Separators and greyed items need no command. The check looks for the opposite case,
            // an item that can be chosen but has nothing to run.
            if (a->isSeparator() || !a->isEnabled()) continue;
            ++enabled;
            EXPECT_TRUE(MenuCommandInstalled(name)) << name << " is enabled but does nothing";
        }
    }
    // Guards against a pass without substance: if the menus were empty or wholly greyed, the loop
    // above would have checked no commands.
    EXPECT_GT(enabled, 30);
    // A command installed later frees its greyed item at once.
    ASSERT_FALSE(w.Item("mnuRunViaExternalControllers")->isEnabled());
    // Looks for the first row that is greyed only for lack of a command. There may be none once
    // each available item has one, and then this part is left out.
    const MenuItemRow* missing = nullptr;
    for (const MenuItemRow& row : MenuItemTable())
        if (std::string(row.caption) != "-" && !MenuCommandInstalled(row.name) && w.ItemAvailable(row.name)) {
            missing = &row;
            break;
        }
    if (missing) {
        EXPECT_FALSE(w.Item(missing->name)->isEnabled());
        // Installed while the window is open and without calling EnableMenues, so the item has to
        // be enabled by the installation itself.
        InstallMenuCommand(missing->name, [] {});
        EXPECT_TRUE(w.Item(missing->name)->isEnabled()) << missing->name;
    }
}

// Every window the menus open fits a 1024 x 768 station screen with its
// title bar and borders: each item is run, and every window it shows is
// measured and closed again.
TEST_F(MainWindow, EveryWindowTheMenusOpenFitsA1024By768Screen) {
    writeSettings([](SharedState& s) { s.ComboComport = 0; });
    writeNames({"Doe, Jane, 123"});
    for (const char* file : {"LOG.TXT", "OPERATION.TXT", "GENREPORTS.TXT"}) dir.write(file, "");
    NameForm& w = start();
    std::map<std::string, QSize> tooLarge;
    std::set<std::string> seen;
    std::string item;
    QTimer closer;
    // A command may stay inside its own dialog's event loop until the dialog closes. The timer
    // fires in that loop too, so it can measure and close the window while trigger() has not yet
    // returned.
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Leaves out the main window, hidden windows and popups such as menus, as none of
            // these is a window opened by an item.
            if (top == &w || !top->isVisible() || top->windowType() == Qt::Popup) continue;
            const QMargins frame = qtwin::FrameMargins(*top);
            // A widget's size leaves out the title bar and borders, so they are added. A window
            // 1020 wide with borders of 4 on each side counts as 1028 and is too large for 1024.
            const QSize size = top->size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
            const std::string name = item + ": " + top->windowTitle().toStdString();
            seen.insert(name);
            if (size.width() > 1024 || size.height() > 768) tooLarge[name] = size;
            top->close();
        }
    });
    closer.start();
    for (QAction* menu : w.menuBar()->actions())
        for (QAction* a : menu->menu()->actions()) {
            item = a->objectName().toStdString();
            // Exit would end the program in the middle of the loop, and minimizing opens no window
            // to measure.
            if (a->isSeparator() || !a->isEnabled() || item == "mnuExit" || item == "mnuMinimizw") continue;
            // The administrator password counts as entered (a setup
            // command's reload of the settings drops it).
            G().AdminPassword = G().EnteredPassword = "pw";
            G().AdminPasswordValid = -1;
            a->trigger();
            // Waits until the windows of this item are closed before the next one starts. The
            // closer names a window after the current item, so a late one would be reported under
            // the wrong name.
            vtest::WaitUntil([&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top != &w && top->isVisible() && top->windowType() != Qt::Popup) return false;
                return true;
            }, 3000);
        }
    closer.stop();
    // Shows that windows were really measured; with none opened, the list of oversized ones would
    // be empty as well.
    EXPECT_GE(seen.size(), 15u) << "the items opened their windows";
    std::string report;
    for (const auto& [name, size] : tooLarge)
        report += name + ": " + std::to_string(size.width()) + " x " + std::to_string(size.height()) + "\n";
    EXPECT_TRUE(tooLarge.empty()) << report;
}

TEST_F(MainWindow, EachItemAsksItsPasswordRuleBeforeItsCommand) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.AdminPassword = "pw";
    });
    NameForm& w = start();
    G().EnteredPassword.clear();
    std::vector<std::string> ran;
    // Replaces each command by one that only notes its name, so the password rule can be seen
    // without running anything real. The name is copied into the lambda, while the list is held by
    // reference and must outlive the commands.
    for (const MenuItemRow& row : MenuItemTable())
        if (std::string(row.caption) != "-") InstallMenuCommand(row.name, [&ran, n = std::string(row.name)] { ran.push_back(n); });
    // Refused every time: only the items without a password run.
    G().AllowMinimize = 0;
    for (const MenuItemRow& row : MenuItemTable()) {
        if (std::string(row.caption) == "-") continue;
        // Assigned and not appended, so each item has exactly one cancelled prompt waiting,
        // whether or not the item before it used its own.
        h.inputs = {std::nullopt};
        ran.clear();
        // Qt ignores trigger() on a disabled action. Without this a greyed item would look as if
        // its password had been refused.
        w.Item(row.name)->setEnabled(true);
        w.Item(row.name)->trigger();
        // InCommand leaves the question to the command itself. As the command is replaced by the
        // recorder here, it runs without a prompt, just like an item with no rule.
        const bool runs = row.rule == PasswordRule::None || row.rule == PasswordRule::InCommand;
        EXPECT_EQ(ran.size(), runs ? 1u : 0u) << row.name;
    }
    // Minimize with AllowMinimize asks nothing.
    G().AllowMinimize = -1;
    const size_t asked = h.prompts.size();
    ran.clear();
    EXPECT_TRUE(RunMenuCommand("mnuMinimizw"));
    EXPECT_EQ(ran, std::vector<std::string>{"mnuMinimizw"});
    EXPECT_EQ(h.prompts.size(), asked);
    // Accepted once, the next protected items run without a prompt.
    h.inputs = {std::string("pw")};
    ran.clear();
    EXPECT_TRUE(RunMenuCommand("mnuDaily"));
    EXPECT_TRUE(RunMenuCommand("mnuBackupNames"));
    EXPECT_EQ(ran, (std::vector<std::string>{"mnuDaily", "mnuBackupNames"}));
    EXPECT_EQ(h.prompts.size(), asked + 1);
    // The installed commands refer to the local list, so they must be removed before it goes out
    // of scope.
    ClearMenuCommands();
}

TEST_F(MainWindow, ScreenSaverIsInhibitedWhileRunningNotSwitchedOff) {
    // A desktop tool that answers "enabled" and notes what it was asked.
    vtest::TempDir tools;
    fs::path tool = tools.path() / "screensaver-tool";
    fs::path asked = tools.path() / "asked";
    {
        std::ofstream out(tool);
        // Each call adds its arguments as one line to the file, and only "status" gets an answer.
        // The closing "exit 0" is needed because the test for "status" fails on the other calls
        // and its result would become the exit code.
        out << "#!/bin/sh\necho \"$@\" >> '" << asked.string() << "'\n[ \"$1\" = status ] && echo enabled\nexit 0\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    SetScreenSaverTool(tool.string());
    // The tool path is shared by the whole test program. Resetting it in a destructor also covers
    // a failed ASSERT, which leaves the test early.
    struct Restore {
        ~Restore() { ResetScreenSaverTool(); }
    } restore;

    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.DisableScreenSaver = -1;
    });
    NameForm& w = start();
    EXPECT_EQ(G().ScreenSaverWasActive, -1);
    // The id is built while the window exists, in the hexadecimal form the tool is given. It is
    // used again after the exit, when the window can no longer be asked.
    std::string id = "0x" + QString::number(static_cast<qulonglong>(w.winId()), 16).toStdString();
    std::ifstream in1(asked);
    std::string log1((std::istreambuf_iterator<char>(in1)), std::istreambuf_iterator<char>());
    // Compared as a whole, so an additional call, or one in another order, fails too. The state is
    // asked first, and the saver is suspended for this window only.
    EXPECT_EQ(log1, "status\nsuspend " + id + "\n");
    w.mnuExit_Click();
    std::ifstream in2(asked);
    std::string log2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log2, "status\nsuspend " + id + "\nresume " + id + "\n");

    // Without the tool nothing happens and the saver counts as off.
    ResetSharedState();
    NameForm::ResetProgramEnded();
    SetScreenSaverTool("");
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.DisableScreenSaver = -1;
    });
    start();
    EXPECT_EQ(G().ScreenSaverWasActive, 0);
}

TEST_F(MainWindow, PrinterCheckGivesUpAfterFifteenSecondsAndStartUpGoesOn) {
    writeSettings([](SharedState& s) { s.ComboComport = 0; });
    // A real printer would let the probe succeed and the message would never come, so the test is
    // skipped on such a machine.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    dir.write("prints", "not a directory");  // the PDF printer cannot be made: the print system errs
    h.setClock(2026, 3, 5, 9, 0, 0);
    const std::string problem = "Printer problem - Make sure a printer is selected and has the proper driver";
    long long waitedBeforeMessage = -1;
    h.onMessage = [&](const std::string& text, int) {
        // Notes the waiting time at the moment the message appears. Read after start(), it would
        // also contain any waiting done later in start-up.
        if (text == problem) waitedBeforeMessage = h.waitedMs;
    };
    NameForm& w = start();
    ASSERT_TRUE(shown(problem));
    for (const auto& m : h.messages)
        if (m.text == problem) { EXPECT_EQ(m.seconds, 15); }
    // A band of 250 ms either side is allowed, so the check does not depend on the exact steps in
    // which the probe is repeated: 14750 to 15250 ms passes.
    EXPECT_GE(waitedBeforeMessage, 15000 - 250) << "the probe is tried for 15 seconds";
    EXPECT_LE(waitedBeforeMessage, 15000 + 250);
    EXPECT_TRUE(w.Timer2.running()) << "start-up went on";
}

TEST_F(MainWindow, MinimizeAndTheUpdateCommands) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.AdminPassword = "pw";
    });
    NameForm& w = start();
    auto& s = G();
    s.AllowMinimize = 0;
    h.inputs.push_back(std::nullopt);  // cancelled: the window stays as it is
    w.mnuMinimizw_Click();
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
    s.AllowMinimize = -1;
    size_t asked = h.prompts.size();
    w.mnuMinimizw_Click();
    // Compared with the count taken just before, because the cancelled attempt above has already
    // added a prompt.
    EXPECT_EQ(h.prompts.size(), asked) << "AllowMinimize: no password";
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);

    h.inputs.push_back("pw");
    w.mnuCheckUpdates_Click();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text,
              "This is Velmora version 11.11.\nPlease close this Velmora program before installing any updates.\nIf "
              "your web browser does not automatically open, then go to \n " +
                  s.ProductWebSiteAlt);
}

TEST_F(MainWindow, TheLogoShowsWholeAndCentredUnderTheEntryBox) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.EmployeeSelectionType = 1;
    });
    writeNames({"Doe, Jane, 123"});
    // A 300x100 logo, red left half and blue right half, named in other case.
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&logo).fillRect(150, 0, 150, 100, Qt::blue);
    ASSERT_TRUE(logo.save(QString::fromStdString(dir.file("customerlogo.BMP").string()), "BMP"));
    NameForm& w = start();

    QLabel* box = w.CustomerImage;
    EXPECT_EQ(box->size(), QSize(300, 100)) << "the box takes the picture's size";
    EXPECT_FALSE(box->isHidden());
    const QRect entry = w.NameOrIDTextN->geometry();
    // One pixel of difference is allowed, because the centre of an even width falls between two
    // pixels and is rounded.
    EXPECT_NEAR(box->geometry().center().x(), entry.center().x(), 1) << "centred under the entry box";
    EXPECT_GE(box->y(), entry.bottom()) << "under the entry box";
    // Whole: both halves are on the screen.
    QImage shot = box->grab().toImage();
    // Sampled 5 pixels from the left and from the right edge. A logo cut off or shifted in the box
    // would lose one of the two colours.
    EXPECT_EQ(shot.pixelColor(5, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(295, 50), QColor(Qt::blue));
    EXPECT_LE(box->geometry().bottom(), w.centralWidget()->height()) << "inside the window";
}

// Tests the rule as a plain function, without a window. Minimized is judged first: minimized and
// maximized together with nothing allowed is not kept, although maximized alone is. A normal
// window needs allowReduce, so {normal, true, false} is not kept, while minimizing is kept with
// either permission.
TEST(WindowStateGuard, MinimizedCountsWhateverFlagsComeWithIt) {
    const Qt::WindowStates min = Qt::WindowMinimized, max = Qt::WindowMaximized, normal = Qt::WindowNoState;
    struct Case {
        Qt::WindowStates state;
        bool allowMinimize, allowReduce, keeps;
    } cases[] = {
        {min, false, false, false},       {min | max, false, false, false}, {min | max, true, false, true},
        {min, true, false, true},         {min | max, false, true, true},   {normal, false, false, false},
        {normal, true, false, false},     {normal, false, true, true},      {max, false, false, true},
        {max | Qt::WindowActive, false, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepsWindowState(c.state, c.allowMinimize, c.allowReduce), c.keeps)
            << int(c.state) << " " << c.allowMinimize << c.allowReduce;
}

TEST_F(MainWindow, AMinimizedMaximizedWindowGoesBackWithoutThePassword) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 0;
        s.AdminPassword = "pw";
    });
    NameForm& w = start();
    ASSERT_FALSE(G().AdminPasswordValid);
    // What a window manager reports when it iconifies the maximized window.
    w.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    // Called directly, so the rule is applied at once and does not depend on when, or whether, the
    // platform reports the change.
    w.Form_Resize();
    // Masks out other flags, such as active, which the platform may set. The minimized flag has to
    // be gone while maximized stays.
    EXPECT_EQ(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowMaximized);
    // With the password entered any state is allowed.
    G().AdminPasswordValid = -1;
    w.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    w.Form_Resize();
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
}

TEST_F(MainWindow, TheStatusGridShowsEveryStationsRowWholeWithoutScrollBars) {
    // Two, three and eight stations make the grid grow, so a height that suits only one of them
    // would fail. The whole start is repeated each time because the grid is built from the
    // settings.
    for (int stations : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(stations) + " stations");
        writeSettings([&](SharedState& s) {
            s.ComboComport = 0;
            s.StationCount = static_cast<int16_t>(stations);
            for (int i = 0; i < stations; ++i) s.StationTable[i].MeterPort = std::to_string(20 + i);
        });
        NameForm& w = start();
        QTableWidget* grid = w.StationStatusGrid;
        ASSERT_FALSE(grid->isHidden());
        ASSERT_EQ(grid->rowCount(), stations + 1) << "the heading row and one row per station";
        QCoreApplication::processEvents();
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
        const int last = grid->rowCount() - 1;
        // The lower edge of the last row must lie inside the visible area. Missing scroll bars
        // alone would not prove this, since a row can be cut off with the bars switched off.
        EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height())
            << "the last row is whole";
        EXPECT_GE(grid->rowViewportPosition(0), 0);
        int columns = 0;
        for (int c = 0; c < grid->columnCount(); ++c) columns += grid->columnWidth(c);
        EXPECT_LE(columns, grid->viewport()->width()) << "every column whole";
        // The log grid starts below it, and covers the logo where they meet.
        EXPECT_GT(w.LogGrid->y(), grid->geometry().bottom());
        QImage logo(300, 100, QImage::Format_RGB32);
        logo.fill(Qt::red);
        // No logo file exists in this test, so a picture is put straight into the label, at a size
        // that may reach into the log grid.
        w.CustomerImage->setPixmap(QPixmap::fromImage(logo));
        w.CustomerImage->resize(logo.size());
        const QRect both = w.CustomerImage->geometry() & w.LogGrid->geometry();
        if (!both.isEmpty()) {
            // childAt returns the topmost widget at that point. This may be a part inside the
            // grid, such as its viewport, so a descendant counts as the grid too.
            QWidget* top = w.centralWidget()->childAt(both.center());
            EXPECT_TRUE(top == w.LogGrid || w.LogGrid->isAncestorOf(top)) << "the logo hides the measurement log";
        }
        // Unloaded before the next round so that start() builds a new window for the new number of
        // stations.
        qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ResetSharedState();
        NameForm::ResetProgramEnded();
    }
}

TEST_F(MainWindow, MultiStationServerAndMinimizedAutoStart) {
    // The meter device exists and port 1 is set, so Comm1 stays closed below because of the two
    // stations and not because a device is missing.
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.ComboComport = 1;
        s.StationCount = 2;
        // Every station needs a meter or door port; inactive ones are not opened.
        s.StationTable[0].MeterPort = "5";
        s.StationTable[1].MeterPort = "6";
    });
    NameForm& w = start();
    EXPECT_TRUE(shown("Allow several minutes for connecting if using wireless connections."));
    EXPECT_FALSE(w.Timer2.running()) << "no clock at a multi-station server";
    EXPECT_FALSE(w.Comm1.portOpen());
    EXPECT_FALSE(w.ProxComm.portOpen());
    EXPECT_TRUE(w.PortsReady);
    EXPECT_FALSE(w.StationStatusGrid->isHidden());
    EXPECT_FALSE(w.CustomerImage->isHidden()) << "a server shows the logo too";
    qtwin::Unload<NameForm>();

    ResetSharedState();
    NameForm::ResetProgramEnded();
    h.messages.clear();
    bool schedulerMinimized = false;
    int schedulerShown = 0;
    // The hook replaces the scheduler window and notes how often and in which form it is asked
    // for. It refers to the two locals above, so it may not stay installed after the test.
    MainWindowHooks().ShowScheduler = [&](bool minimized) {
        ++schedulerShown;
        schedulerMinimized = minimized;
    };
    // Declared after those locals and so destroyed before them, which removes the hook while they
    // still exist, even when an ASSERT ends the test early.
    struct Restore {
        ~Restore() { MainWindowHooks().ShowScheduler = nullptr; }
    } restore;
    // Back to a single station with entry by typing or scanning. The automatic start and both
    // minimize permissions are set together, so that the main window starts minimized and the
    // scheduler is started once, hidden as well.
    writeSettings([](SharedState& s) {
        s.StationCount = 1;
        s.ComboComport = 0;
        s.EmployeeSelectionType = 1;
        s.AutoStartEmailServer = -1;
        s.AllowMinimizedStartup = -1;
        s.AllowMinimize = -1;
    });
    NameForm& w2 = start();
    EXPECT_TRUE(w2.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(schedulerShown, 1);
    EXPECT_TRUE(schedulerMinimized);
    EXPECT_TRUE(shown("The AutoEmail task scheduler will be restarted but hidden since the employee selection mode is "
                      "set for badge scanning."));
}
