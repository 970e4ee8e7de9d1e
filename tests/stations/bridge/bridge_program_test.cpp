// The external-controller edition as a program: its settings (the bridge's
// rows, their defaults for a file of the standard edition, its edition data,
// the meter model from the manuals), the bridge started by the stored mode,
// and the main window's start-up with its title screen, the bridge and the
// two menu items, and its closing while the bridge runs.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include <signal.h>

#include "app/program_commands.h"
#include "bridge_fixture.h"
#include "core/credentials.h"
#include "core/language.h"
#include "core/names.h"
#include "platform/textfile.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"

using namespace velmora;
using namespace velmora::vtest::bridge;
namespace fs = std::filesystem;

namespace {

class BridgeProgram : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        touch("KM730Manual.pdf");  // a meter of model 1: nothing asked at loading
    }
    void TearDown() override {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (NameForm::ProgramEnded()) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        NameForm::ResetProgramEnded();
        BridgeTest::TearDown();
    }
    // A new VELMORA.INI as the program writes it, with `change` made.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        h.answers.push_back(host::Answer::Yes);
        LoadSettings();
        change(G());
        WriteSettingsFile();
        qtwin::Unload<DravikForm>();
        ResetSharedState();
        h.questions.clear();
    }
    std::string settingsLine(const std::string& description) const {
        for (const std::string& l : SplitLines(dir.read("VELMORA.INI")))
            if (l.find(description) != std::string::npos) return l;
        return {};
    }
    void touch(const std::string& name) { dir.write(name, "%PDF"); }
    // The main window's start-up, its title screen closed as soon as it shows.
    NameForm& startMainWindow() {
        NameForm::ResetProgramEnded();
        InstallProgramCommands();
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [] {
            if (qtwin::IsLoaded<TitleForm>() && qtwin::Instance<TitleForm>().isVisible()) qtwin::Unload<TitleForm>();
        });
        watch.start();
        return qtwin::Instance<NameForm>();
    }
};

// The bridge's rows as the standard edition writes them: all 0 or empty.
void StandardEditionBridgeRows(SharedState& s) {
    s.ExternalControlMode = 0;
    s.ExternalHostComPort = 0;
    s.ExternalDoorComPort = 0;
    s.ExternalHeartbeatRate = 0;
    s.BaudParityDatabitsStopBits.clear();
    s.ExternalLaunchSimsEnabled = 0;
    s.ExternalDiagnosticLogging = 0;
    s.RemoteDbPassedQuery.clear();
}

}  // namespace

TEST_F(BridgeProgram, EditionDataAndTheMeterModelFromTheManuals) {
    SharedState& g = G();
    writeSettings([](SharedState& s) {
        s.SmtpSsl = 1;
        s.EmailMethod = 3;
    });
    LoadSettings();
    EXPECT_EQ(g.VersionText, "f11.11");
    EXPECT_EQ(g.ExternalControlEdition, -1);
    EXPECT_EQ(g.DistributorName, "Harrowby Inc");
    EXPECT_EQ(g.LanguageMask, 511);
    // Outside editions 1 and 5 SSL is off and the methods above 1 become 1.
    EXPECT_EQ(g.SmtpSsl, 0);
    EXPECT_EQ(g.EmailMethod, 1);
    EXPECT_EQ(g.MeterModel, 1);
    EXPECT_TRUE(h.questions.empty());

    // No manual: the error, model 0.
    fs::remove(dir.file("KM730Manual.pdf"));
    LoadSettings();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions.back().text,
              "Error - could not locate an instruction manual.  A KM610Manual.pdf, or KM730Manual.pdf, or a "
              "KM850Manual.pdf is required to determine which meter type is connected to this system.");
    EXPECT_EQ(g.MeterModel, 0);

    // KM610 beside KM730: the question; Yes sets KM730 aside.
    touch("KM610Manual.pdf");
    touch("KM730Manual.pdf");
    h.questions.clear();
    h.answers.push_back(host::Answer::Yes);
    LoadSettings();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "Is this installation to be used with a KM-610 meter?");
    EXPECT_TRUE(fs::exists(dir.file("KM730Manual_extra.pdf")));
    EXPECT_FALSE(fs::exists(dir.file("KM730Manual.pdf")));
    EXPECT_EQ(g.MeterModel, 0);
    // The next load asks nothing.
    h.questions.clear();
    LoadSettings();
    EXPECT_TRUE(h.questions.empty());

    // KM730 and KM850 (KM610 set aside): No, then Yes for the KM-850.
    fs::rename(dir.file("KM730Manual_extra.pdf"), dir.file("KM730Manual.pdf"));
    fs::rename(dir.file("KM610Manual.pdf"), dir.file("KM610Manual_extra.pdf"));
    touch("km850manual.pdf");  // names are matched without regard to case
    h.answers = {host::Answer::No, host::Answer::Yes};
    LoadSettings();
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[0].text, "Is this installation to be used with a KM-730 meter?");
    EXPECT_EQ(h.questions[1].text, "Is this installation to be used with a 9LED KM-850 meter?");
    EXPECT_EQ(g.MeterModel, 2);
    EXPECT_EQ(fs::path(g.ManualPath).filename(), "KM850Manual.pdf");
    EXPECT_TRUE(fs::exists(dir.file("KM730Manual_extra.pdf")));
    // Model 2 blinks and uses 8 data bits.
    EXPECT_EQ(g.BlinkIfOkToTest, -1);
    EXPECT_EQ(g.bUse8DataBits, -1);

    // Only set-aside manuals left: the KM730 one comes back with a message.
    fs::remove(dir.file("km850manual.pdf"));
    fs::remove(dir.file("KM610Manual_extra.pdf"));
    h.questions.clear();
    LoadSettings();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text,
              "Error - could only locate a KM730Manual_extra.pdf instruction manual so will rename it.  Please reboot "
              "Velmora program.");
    EXPECT_TRUE(fs::exists(dir.file("KM730Manual.pdf")));
    EXPECT_EQ(g.MeterModel, 1);
    EXPECT_EQ(g.BlinkIfOkToTest, 0);
}

TEST_F(BridgeProgram, TheStoredModeStartsTheBridgeWhenTheSettingsLoad) {
    vtest::PtyPair host12(dir.path(), 12), door14(dir.path(), 14);
    writeSettings([](SharedState& g) {
        g.ExternalControlMode = -1;
        g.ExternalHostComPort = 12;
        g.ExternalDoorComPort = 14;
        g.ExternalHeartbeatRate = 250;
        g.BaudParityDatabitsStopBits = "19200,N,8,1";
        g.ExternalLaunchSimsEnabled = -1;
        g.ExternalDiagnosticLogging = 1;
        g.RemoteDbPassedQuery = "SELECT * FROM ESD_RESULTS WHERE ?ID ORDER BY DATE_TIME DESC LIMIT 1";
    });
    EXPECT_EQ(settingsLine(", BaudParityDatabitsStopBits eg"), "19200:N:8:1, BaudParityDatabitsStopBits eg 115200:N:8:1");
    EXPECT_EQ(settingsLine(", External control mode"), "1, External control mode Stopped=0 StartOnBoot=1");
    passwordAsks = 0;

    ASSERT_FALSE(qtwin::IsLoaded<DravikForm>());
    LoadSettings();
    ASSERT_TRUE(qtwin::IsLoaded<DravikForm>());
    DravikForm& f = bridge();
    SharedState& g = G();
    EXPECT_EQ(f.TextComportNrTo5603->text().toStdString(), " 12");
    EXPECT_EQ(f.TextComportNrToE3M200->text().toStdString(), " 14");
    EXPECT_EQ(f.TextHeartbeatRateMs->text().toStdString(), " 250");
    EXPECT_EQ(f.TextBaudParityBitsStopHandshake->text().toStdString(), "19200,N,8,1");
    EXPECT_TRUE(f.ButLaunchSims->isEnabled());
    EXPECT_TRUE(f.SComm1.portOpen());
    EXPECT_TRUE(f.SComm2.portOpen());
    EXPECT_EQ(f.Timer1->interval(), 250);
    EXPECT_EQ(g.ExternalControlMode, -1);
    EXPECT_EQ(passwordAsks, 1);  // the stop procedure of the load; the start at boot asks nothing
    // The start at boot saved the query the file holds, not the field's default.
    EXPECT_EQ(g.RemoteDbPassedQuery, "SELECT * FROM ESD_RESULTS WHERE ?ID ORDER BY DATE_TIME DESC LIMIT 1");
    EXPECT_EQ(f.TextRemoteDbRetestQuery->text().toStdString(), g.RemoteDbPassedQuery);

    // Cancel stops it and stores mode 0.
    h.answers.push_back(host::Answer::Ok);
    f.ButClose->click();
    EXPECT_FALSE(qtwin::IsLoaded<DravikForm>());
    EXPECT_EQ(settingsLine(", External control mode"), "0, External control mode Stopped=0 StartOnBoot=1");
    EXPECT_EQ(settingsLine(", External host controller com port nr"), "12, External host controller com port nr");

    // Shown again by the menu: the fields hold the settings, which stay.
    DravikForm& again = bridge();
    EXPECT_EQ(again.TextComportNrTo5603->text().toStdString(), " 12");
    EXPECT_EQ(settingsLine(", External host controller com port nr"), "12, External host controller com port nr");
    EXPECT_EQ(settingsLine(", External door controller heartbeat rate"),
              "250, External door controller heartbeat rate eg 200");
    EXPECT_FALSE(again.SComm1.portOpen());
}

TEST_F(BridgeProgram, LoadSimsStartsEachSimulatorOnceAndHelpOpensItsText) {
    DravikForm& f = bridge();
    // Two simulators that note each start; names matched without regard to case.
    for (const char* name : {"tessalysime3m200.exe", "TESSALYSIM5603.EXE"}) {
        dir.write(name, std::string("#!/bin/sh\necho $$ >> ") + dir.str() + name + ".runs\nexec sleep 30\n");
        fs::permissions(dir.file(name), fs::perms::owner_all);
    }
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    f.ButLaunchSims->setEnabled(true);
    f.ButLaunchSims->click();
    f.ButLaunchSims->click();
    for (const char* name : {"tessalysime3m200.exe", "TESSALYSIM5603.EXE"}) {
        const std::string runs = std::string(name) + ".runs";
        ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(dir.file(runs)); }, 5000)) << name;
        std::this_thread::sleep_for(200ms);
        const std::vector<std::string> pids = SplitLines(dir.read(runs));
        EXPECT_EQ(pids.size(), 1u) << name;
        for (const std::string& pid : pids) ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    }
    EXPECT_EQ(passwordAsks, 3);  // the stop at load, then each press

    // Help: through the outside viewer; a missing file is told.
    f.ButHelp->click();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text, "Error - Could not open HelpExternalController.txt");
    dir.write("helpexternalcontroller.TXT", "How the bridge runs\r\n");
    const std::string viewer = dir.str() + "viewer.sh";
    dir.write("viewer.sh", "#!/bin/sh\nprintf '%s' \"$1\" > " + dir.str() + "viewed\n");
    fs::permissions(viewer, fs::perms::owner_all);
    G().TextViewerPath = viewer;
    h.questions.clear();
    f.ButHelp->click();
    // The viewer's file exists from its redirection on, before it is written.
    ASSERT_TRUE(vtest::WaitUntil([&] { return fs::exists(dir.file("viewed")) && !dir.read("viewed").empty(); }, 5000));
    EXPECT_EQ(dir.read("viewed"), dir.str() + "helpexternalcontroller.TXT");
    EXPECT_TRUE(h.questions.empty());
}

TEST_F(BridgeProgram, StartUpShowsTheTitleScreenAndTheBridge) {
    writeSettings([](SharedState& g) {
        g.ComboComport = 3;
        g.CompanyName = "Acme";
    });
    NameForm::ResetProgramEnded();
    InstallProgramCommands();
    // The edition's title screen: its lines read while it is up, then closed.
    std::string version, firm;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<TitleForm>() || !qtwin::Instance<TitleForm>().isVisible()) return;
        version = qtwin::Instance<TitleForm>().VersionLabel->text().toStdString();
        firm = qtwin::Instance<TitleForm>().FirmLabel->text().toStdString();
        qtwin::Unload<TitleForm>();
    });
    watch.start();
    NameForm& w = qtwin::Instance<NameForm>();
    watch.stop();
    EXPECT_EQ(version, "ISO-9000 ESD Protection Test Log Ver f11.11");
    EXPECT_EQ(firm, "Harrowby, Inc.");
    EXPECT_FALSE(qtwin::IsLoaded<TitleTarnic>());
    ASSERT_TRUE(qtwin::IsLoaded<DravikForm>());
    EXPECT_TRUE(bridge().isVisible());
    EXPECT_EQ(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
    EXPECT_TRUE(w.ItemAvailable("mnuRunViaExternalControllers"));
    EXPECT_TRUE(w.ItemAvailable("mnuSetupExternalControllers"));
    EXPECT_TRUE(MenuCommandInstalled("mnuSetupExternalControllers"));

    // The Setup item shows the bridge again after the password.
    qtwin::Unload<DravikForm>();
    G().AdminPassword.clear();
    EXPECT_TRUE(RunMenuCommand("mnuSetupExternalControllers"));
    EXPECT_TRUE(qtwin::IsLoaded<DravikForm>() && bridge().isVisible());

    // The update command says it is a custom version.
    h.questions.clear();
    w.mnuCheckUpdates_Click();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text,
              "This is a custom Velmora version f11.11, ask your local administrator if there is an upgrade.");

    // The main window's end unloads the bridge.
    qtwin::Unload<NameForm>();
    EXPECT_FALSE(qtwin::IsLoaded<DravikForm>());
}

TEST_F(BridgeProgram, AFileOfTheStandardEditionGetsTheBridgeDefaultsAndSaysWhich) {
    writeSettings(StandardEditionBridgeRows);
    EXPECT_EQ(settingsLine(", External host controller com port nr"), "0, External host controller com port nr");
    EXPECT_EQ(settingsLine(", BaudParityDatabitsStopBits eg"), ", BaudParityDatabitsStopBits eg 115200:N:8:1");
    LoadSettings();
    DravikForm& f = bridge();
    EXPECT_EQ(f.TextComportNrTo5603->text().toStdString(), " 8");
    EXPECT_EQ(f.TextComportNrToE3M200->text().toStdString(), " 10");
    EXPECT_EQ(f.TextBaudParityBitsStopHandshake->text().toStdString(), "115200,N,8,1");
    EXPECT_EQ(f.TextHeartbeatRateMs->text().toStdString(), " 200");
    EXPECT_TRUE(f.CheckEnableLogging->isChecked());
    EXPECT_EQ(f.TextRemoteDbRetestQuery->text().toStdString(), "SELECT * FROM ESD_RESULTS WHERE ?ID");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text,
              "The settings file has no external controller settings in these rows, so they were given their "
              "defaults:\r\n"
              "   External host controller com port nr 8\r\n"
              "   External door controller com port nr 10\r\n"
              "   BaudParityDatabitsStopBits 115200,N,8,1\r\n"
              "   External door controller heartbeat rate 200\r\n"
              "   Enables diagnostic logging to files 1\r\n"
              "   Remote DB query for previous test passage SELECT * FROM ESD_RESULTS WHERE ?ID\r\n"
              "They are written to VELMORA.INI when the bridge's settings are next saved.");
    EXPECT_TRUE(logged("The settings file has no external controller settings in these rows, so they were given "
                       "their defaults: External host controller com port nr 8; External door controller com port nr "
                       "10; "));
    // Said once: the next load fills the same rows without a word.
    LoadSettings();
    EXPECT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(f.TextComportNrTo5603->text().toStdString(), " 8");
    // Start stores them.
    start();
    EXPECT_EQ(settingsLine(", External host controller com port nr"), "8, External host controller com port nr");
    EXPECT_EQ(settingsLine(", Remote DB query to determine"),
              "SELECT * FROM ESD_RESULTS WHERE ?ID, Remote DB query to determine if employee has passed test within "
              "the last 5 minutes");
}

TEST_F(BridgeProgram, TheBridgesOwnZeroesAndTheLongestHeartbeatAreKept) {
    // A heartbeat of 0, logging off and no query mean something of their
    // own: with ports set they stay as they are, and nothing is said.
    writeSettings([](SharedState& s) {
        StandardEditionBridgeRows(s);
        s.ExternalHostComPort = 12;
        s.ExternalDoorComPort = 14;
        s.BaudParityDatabitsStopBits = "9600,N,8,1";
    });
    LoadSettings();
    DravikForm& f = bridge();
    EXPECT_EQ(f.TextComportNrTo5603->text().toStdString(), " 12");
    EXPECT_EQ(f.TextHeartbeatRateMs->text().toStdString(), " 0");
    EXPECT_TRUE(f.LabelPollingOff->isVisibleTo(&f));
    EXPECT_FALSE(f.CheckEnableLogging->isChecked());
    EXPECT_EQ(f.TextRemoteDbRetestQuery->text().toStdString(), "");
    EXPECT_TRUE(h.messages.empty());

    // The longest heartbeat is written and read back in all its digits.
    qtwin::Unload<DravikForm>();
    writeSettings([](SharedState& s) { s.ExternalHeartbeatRate = 2147483647; });
    EXPECT_EQ(settingsLine(", External door controller heartbeat rate"),
              "2147483647, External door controller heartbeat rate eg 200");
    LoadSettings();
    EXPECT_EQ(G().ExternalHeartbeatRate, 2147483647);
    EXPECT_EQ(bridge().TextHeartbeatRateMs->text().toStdString(), " 2147483647");
}

TEST_F(BridgeProgram, ClosingTheMainWindowWhileTheBridgeRunsAsksWhatCancelAsks) {
    writeSettings([](SharedState& s) {
        s.ComboComport = 3;
        s.CompanyName = "Acme";
        s.ExternalControlMode = -1;  // started at boot
        s.AdminPassword = HashTypedPassword("boss");
    });
    DravikForm::PasswordCheck() = [] { return MenuPasswordCheck(); };  // the main window's own check
    NameForm& w = startMainWindow();
    ASSERT_TRUE(qtwin::IsLoaded<DravikForm>());
    ASSERT_TRUE(bridge().SComm1.portOpen());
    h.prompts.clear();

    struct Case {
        std::optional<std::string> password;
        host::Answer answer;  // to the question, when it comes
        bool ends;
    };
    for (const Case& c : {Case{std::nullopt, host::Answer::Ok, false}, Case{"boss", host::Answer::Cancel, false},
                          Case{"boss", host::Answer::Ok, true}}) {
        SCOPED_TRACE(c.password.value_or("(cancelled)"));
        G().EnteredPassword.clear();  // asked every time
        h.inputs = {c.password};
        h.answers = {c.answer};
        h.questions.clear();
        const std::size_t asked = h.prompts.size();
        w.close();  // what the title bar's close and Alt+F4 do
        EXPECT_EQ(h.prompts.size(), asked + 1);
        EXPECT_EQ(h.prompts.back(), "Please enter the Administrator password.");
        EXPECT_EQ(h.questions.size(), c.password ? 1u : 0u);
        if (c.password) {
            EXPECT_EQ(h.questions[0].text,
                      " This window must remain open and started to run with external controllers. Are you sure you "
                      "want to stop and exit?");
        }
        if (c.ends) break;
        ASSERT_TRUE(qtwin::IsLoaded<NameForm>());
        ASSERT_TRUE(qtwin::IsLoaded<DravikForm>());
        EXPECT_EQ(answer(Poll(5), 7), HostReplyFrame(-1, 5));  // the bridge still answers
    }
    EXPECT_FALSE(qtwin::IsLoaded<NameForm>());
    EXPECT_FALSE(qtwin::IsLoaded<DravikForm>());
    EXPECT_TRUE(NameForm::ProgramEnded());
    // The stored mode is left for the next start.
    EXPECT_EQ(settingsLine(", External control mode"), "1, External control mode Stopped=0 StartOnBoot=1");
}
