// The main window's start-up (its load) and shutdown (its unload), and the
// ports they open and close.
#include "mainwindow/nameform.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>

#include <chrono>
#include <functional>

#include "controls/unilabel.h"
#include "controls/unilist.h"
#include "controls/unitext.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/screen_texts.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/readers_port.h"
#include "mainwindow/nameform_internal.h"
#include "mainwindow/screensaver.h"
#include "mainwindow/titles.h"
#include "platform/host.h"
#include "platform/printer/printer.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::toQ;
using nameform::px;
using nameform::say;

namespace {

bool programEnded = false;

std::function<void()>& programEndAction() {
    static std::function<void()> action;
    return action;
}

// The meter port's failure at start-up: the message window with its
// caption, 16 ticks and beeps.
void showSerialPortProblem(const std::string& text) {
    ShowCaptionedMessage(CaptionedMessage::SerialPortProblem, text);
}

}  // namespace

// --- texts ---------------------------------------------------------------------

std::string MainTitleText() {
    int offset = G().ChineseLanguage ? 0 : G().LanguageOffset;
    return " " + ScreenText(101 + offset);
}

std::string MainWindowCaption() { return G().CompanyName + G().TitleText; }

// --- ports ------------------------------------------------------------------------------

void NameForm::OpenProxComPort() {
    if (ProxComm.portOpen()) return;  // an open port keeps its number and settings
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto& s = G();
    if (OpenCardReaderPort(ProxComm, s.ProximityComport, s.BarCodeFlag)) s.ReaderInputText.clear();
    QApplication::restoreOverrideCursor();
}

bool NameForm::OpenMeterPortAtStartup() {
    auto& s = G();
    if (Comm1.portOpen()) Comm1.setPortOpen(false);
    Comm1.setCommPort(s.ComboComport);
    std::string line = (s.bUse8DataBits || s.SharedComPort) ? "9600,N,8,1" : "9600,N,7,1";
    Comm1.setSettings(line);
    Comm1.setHandshaking(0);
    Comm1.setNullDiscard(true);
    Comm1.setInputLen(0);
    Comm1.setInputMode(serial::InputMode::Text);
    Comm1.setRThreshold(1);

    bool failed = Comm1.commPort() != s.ComboComport;
    auto dtrPair = [&] {
        Comm1.setRTSEnable(false);
        if (s.AllowOfflineTesting) {
            Comm1.setDTREnable(true);
            Comm1.setDTREnable(false);
        } else {
            Comm1.setDTREnable(false);
            Comm1.setDTREnable(true);
        }
    };
    if (!failed) {
        dtrPair();
        failed = !Comm1.setPortOpen(true);
    }
    if (!failed) {
        dtrPair();
        failed = Comm1.commPort() != s.ComboComport || !Comm1.portOpen();
    }
    if (!failed) {
        s.MeterReplyText = Comm1.input();
        s.MeterReplyText.clear();
        return true;
    }
    std::string text = " Could not open port  " + std::to_string(s.ComboComport) + ". " + Comm1.lastError();
    showSerialPortProblem(text);
    return false;
}

void NameForm::SetUpMultipleStations() {
    if (MainWindowHooks().SetUpStationPorts && MainWindowHooks().SetUpStationPorts(*this)) PortsReady = true;
    FitColumnsToGrid(StationStatusGrid);
    if (isVisible()) Form_Resize();  // the grid's height follows its rows
}

void NameForm::CloseRemoteComStations() {
    if (MainWindowHooks().CloseStationPorts) MainWindowHooks().CloseStationPorts();
}

// --- start-up and shutdown --------------------------------------------------------------

bool NameForm::ProgramEnded() { return programEnded; }

void NameForm::ResetProgramEnded() { programEnded = false; }

void NameForm::SetProgramEndAction(std::function<void()> action) { programEndAction() = std::move(action); }

void NameForm::endProgram() {
    programEnded = true;
    if (programEndAction()) programEndAction()();
}

void NameForm::runPrinterCheck() {
    auto* check = new QWidget(nullptr, Qt::Window);
    check->setWindowTitle(QStringLiteral("Check printer and printer driver"));
    check->resize(px(4800), px(1200));
    check->show();
    using namespace std::chrono;
    auto start = host::Now();
    auto limit = start + seconds(15);
    bool passed = false;
    while (host::Now() >= start && host::Now() < limit) {
        if (printer::ProbeDefaultPrinter(G().AppDirectory).passed) {
            passed = true;
            break;
        }
        host::DoEvents(250);
    }
    if (!passed) say("Printer problem - Make sure a printer is selected and has the proper driver", 15);
    check->close();
    delete check;
}

void NameForm::Form_Load() {
    startUp();
}

void NameForm::startUp() {
    auto& s = G();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    s.AdminPasswordValid = 0;
    s.SettingsLoaded = 0;
    PortsReady = false;
    CheckClosedComportsTimer.setEnabled(false);

    runPrinterCheck();
    LoadSettings();
    s.TitleText = MainTitleText();

    if (lock_.acquire(s.AppDirectory, MainWindowCaption()) == InstanceLock::Result::AlreadyRunning) {
        say("An instance of the Velmora program is alreading running.  Change the company name to continue.", 2);
        QApplication::restoreOverrideCursor();
        // The shutdown, then the end of the program (the window is still
        // loading, so it stays in its slot until the program ends).
        Form_Unload();
        hide();
        return;
    }

    s.ScreenSaverWasActive = IsScreenSaverActive() ? -1 : 0;
    if (s.DisableScreenSaver) screenSaverSuspended_ = SetScreenSaverActive(false, winId());
    if (s.AdminPassword.empty()) s.AdminPasswordValid = -1;
    s.Simulation = 0;
    s.EntryReadyFlag = -1;
    EnableMenues();
    if (s.RemoteDbUsage == 3 && MainWindowHooks().ImportNamesFromRemoteDb) MainWindowHooks().ImportNamesFromRemoteDb();
    ReadNamesFile();
    setWindowTitle(toQ(MainWindowCaption()));

    Qt::WindowStates state = Qt::WindowMaximized;
    if (s.ExternalControlEdition) state = Qt::WindowNoState;
    if (s.AutoStartEmailServer && s.AllowMinimizedStartup) state = Qt::WindowMinimized;
    // A station display may run without a window manager, which would leave
    // "maximized" unheeded: the window then takes the screen itself.
    if (state == Qt::WindowMaximized && screen()) setGeometry(screen()->availableGeometry());
    setWindowState(state);

    SetUpMainScreen();
    QPixmap logo;
    if (!s.CustomerLogoPath.empty() && logo.load(toQ(ResolveNoCase(s.CustomerLogoPath).string()))) {
        // The box takes the picture's size, so the centring and height rules
        // of the layout work on the whole picture.
        CustomerImage->setPixmap(logo);
        CustomerImage->resize(logo.deviceIndependentSize().toSize());
    }
    SetTextBoxColors();
    qtwin::Show(*this);
    Form_Resize();

    ShowTitleWindow(StartupTitleWindow(EditionCode, s.LanguageOffset, s.ShowTitleForm != 0));
    if (!qtwin::IsLoaded<NameForm>()) {  // closed while the title was up
        QApplication::restoreOverrideCursor();
        return;
    }

    Passwords.ResetCountdown();

    if (s.StationCount > 1) {
        SetUpMultipleStations();
        say("Allow several minutes for connecting if using wireless connections.", 2);
        if (s.AutoStartEmailServer) {
            say("The AutoEmail task scheduler will be restarted but hidden.", 2);
            if (MainWindowHooks().ShowScheduler) MainWindowHooks().ShowScheduler(s.AllowMinimizedStartup != 0);
            activateWindow();
            NameOrIDTextN->setFocus();
        }
        QApplication::restoreOverrideCursor();
        return;
    }

    PortsReady = true;
    if (!NameOrIDTextN->isHidden()) NameOrIDTextN->setFocus();
    Timer1.setEnabled(false);
    if (s.BarCodeFlag >= 2 && s.BarCodeFlag <= 5) OpenProxComPort();
    if (s.ComboComport < 1 || s.ComboComport >= 255)
        say("The meter meter serial port is set to " + std::to_string(s.ComboComport) +
                " so this station can only be used as a server.",
            4);
    else
        OpenMeterPortAtStartup();
    if (s.AutoStartEmailServer) {
        bool entry = !NameOrIDTextN->isHidden();
        if (entry)
            say("The AutoEmail task scheduler will be restarted but hidden since the employee selection mode is set "
                "for badge scanning.",
                2);
        if (MainWindowHooks().ShowScheduler) MainWindowHooks().ShowScheduler(s.AllowMinimizedStartup != 0);
        if (entry) {
            activateWindow();
            NameOrIDTextN->setFocus();
        }
    }
    if (s.ExternalControlEdition) {
        setWindowState(Qt::WindowNoState);
        if (MainWindowHooks().ShowControllerBridge) MainWindowHooks().ShowControllerBridge();
    }
    ClockTicks = 0;
    Timer2.setInterval(1000);
    Timer2.setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void NameForm::Form_Unload() {
    auto& s = G();
    for (qtwin::Timer* t :
         {&BlinkIfOkToTestTimer, &CheckClosedComportsTimer, &SendResultsTimer, &PasswordExpirationTimer, &Timer1, &Timer2})
        t->setEnabled(false);
    if (s.ScreenSaverWasActive && s.DisableScreenSaver) SetScreenSaverActive(true, winId());
    screenSaverSuspended_ = false;
    CloseRemoteComStations();
    Comm1.setPortOpen(false);
    ProxComm.setPortOpen(false);
    if (MainWindowHooks().UnloadControllerBridge) MainWindowHooks().UnloadControllerBridge();
    for (QWidget* w : std::initializer_list<QWidget*>{TypeYourNameLabel, SelectYourNameLabel, NameOrIDTextN, List1N,
                                                       CustomerImage, NfTimeLabel, WelcomeLabel, LastPersonLabel,
                                                       MoreNameLabel, StationStatusGrid, LogGrid, StationStatusLabel,
                                                       LogLabel})
        w->hide();
    lock_.release();
    endProgram();
}

}  // namespace velmora
