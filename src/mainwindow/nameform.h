// NameForm: the main window, the start object of the program. Its load is
// the start-up, its unload the shutdown. It lays out the screen a station
// shows (name list, entry box, or the two grids of a multi-station server),
// carries the menus and the one-second clock, holds the meter and
// card-reader ports and runs the setup and help commands.
#pragma once

#include <QColor>
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/names_list.h"
#include "identification/certexform.h"
#include "identification/password.h"
#include "mainwindow/single_instance.h"
#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"
#include "platform/serial/serial_port.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;

namespace velmora {

namespace controls {
class UniLabel;
class UniList;
class UniText;
}  // namespace controls

// Entry points of other parts of the program that start-up, shutdown and the
// commands call. Each stays empty until its part installs it; an empty one
// does nothing.
class NameForm;
struct NameFormHooks {
    std::function<void()> ImportNamesFromRemoteDb;      // remote employee data base
    std::function<void(bool minimized)> ShowScheduler;  // AutoFrm, shown without waiting
    std::function<void()> ShowHelpForm;                 // simple operation help
    std::function<bool(NameForm&)> SetUpStationPorts;   // the multi-station server's ports and grids
    std::function<void()> CloseStationPorts;
    std::function<void()> RetireStations;  // every station port closed, every station timer stopped
    std::function<void()> ShowControllerBridge;    // external-controller edition: the bridge, without waiting
    std::function<void()> UnloadControllerBridge;  // the bridge's window, when it is loaded
    // Asked before the window closes (title bar, Alt+F4, Exit): false keeps
    // the program running (the bridge asks its password and question while
    // it runs).
    std::function<bool()> MayEndProgram;
};
NameFormHooks& MainWindowHooks();

// Twips of the window as it is built, and the pixel scale of the forms.
inline constexpr int TwipsPerPixel = 15;

class NameForm : public qtwin::Form<NameForm, QMainWindow> {
public:
    NameForm();
    ~NameForm() override;

    // --- controls -------------------------------------------------------------
    QLabel* SelectYourNameLabel;
    controls::UniList* List1N;
    QLabel* StationStatusLabel;
    QTableWidget* StationStatusGrid;
    controls::UniLabel* NfTimeLabel;
    controls::UniLabel* WelcomeLabel;
    controls::UniLabel* TypeYourNameLabel;
    controls::UniLabel* MoreNameLabel;
    QLabel* LogLabel;
    QTableWidget* LogGrid;
    controls::UniText* NameOrIDTextN;
    controls::UniLabel* LastPersonLabel;
    QLabel* CustomerImage;

    // Menu items by name ("mnuExit" ...); the five menus too ("mnuFile" ...).
    QAction* Item(const std::string& name) const;
    QMenu* Menu(const std::string& name) const;

    // --- timers and ports -------------------------------------------------------
    qtwin::Timer Timer1;  // card-reader end-of-stream
    qtwin::Timer Timer2;  // clock, 1000 ms
    qtwin::Timer PasswordExpirationTimer;
    qtwin::Timer BlinkIfOkToTestTimer;
    qtwin::Timer CheckClosedComportsTimer;
    qtwin::Timer SendResultsTimer;
    serial::SerialPort Comm1;     // meter port
    serial::SerialPort ProxComm;  // card-reader port

    // --- state ------------------------------------------------------------------
    bool PortsReady = false;
    int ClockTicks = 0;
    bool BlinkOn = false;
    int32_t SelectPromptColor = 0;  // colour values as the settings hold them
    int32_t TypePromptColor = 0;
    AdminPasswordGuard Passwords;
    int32_t& PasswordMinutesLeft;

    // --- load and unload ---------------------------------------------------------
    void Form_Load();
    void Form_Unload();
    // True once the program has been told to end (the caller leaves its loop).
    static bool ProgramEnded();
    static void ResetProgramEnded();
    // What the end of the program does besides setting ProgramEnded: the
    // program ends its application loop here once that loop runs. Nothing by
    // default, so a window unloaded outside that loop (during start-up, or in
    // a test) leaves later modal waits working.
    static void SetProgramEndAction(std::function<void()> action);

    // --- layout, menus, clock -----------------------------------------------------
    void SetUpMainScreen();
    void Form_Resize();
    void SetTextBoxColors();
    void EnableMenues();
    // What EnableMenues gives the item; it is enabled only when its command
    // is installed as well.
    bool ItemAvailable(const std::string& item) const;
    void applyAvailability(const std::string& item);
    void Timer2_Timer();
    bool CheckPassWord() { return Passwords.CheckPassWord(); }
    void PasswordExpirationTimer_Timer() { Passwords.PasswordExpirationTimer_Timer(); }

    // --- ports ----------------------------------------------------------------------
    void OpenProxComPort();
    // The meter port as start-up opens it; false after the failure report.
    bool OpenMeterPortAtStartup();
    void SetUpMultipleStations();
    void CloseRemoteComStations();

    // --- menu commands ----------------------------------------------------------------
    void mnuReports_Click() { CheckPassWord(); }
    void mnuSetup_Click() { CheckPassWord(); }
    void mnuTools_Click() { CheckPassWord(); }
    void mnuMinimizw_Click();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuSimpleHelp_Click();
    void mnuUserManual_Click();
    void mnuCheckUpdates_Click();
    void mnuNewProducts_Click();
    void mnuUsePassWord_Click() { Passwords.mnuUsePassWord_Click(); }
    void mnuChangePassWord_Click() { Passwords.mnuChangePassWord_Click(); }
    void mnuChangeEmployeePassword_Click() { Passwords.mnuChangeEmployeePassword_Click(); }
    void mnuCertExp_Click() { RunCertificationConfiguration([this] { return CheckPassWord(); }); }
    // "Employee selection Configuration": the dialog, the settings file, the
    // screen laid out again, a serial card reader opened.
    void mnuSelConfig_Click();

    // The single-instance lock of this copy.
    InstanceLock& instanceLock() { return lock_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void startUp();
    void runPrinterCheck();
    bool openWebAddress(const std::string& address);
    void endProgram();
    int outerWidthTwips() const;
    int outerHeightTwips() const;

    std::map<std::string, QAction*> items_;
    std::map<std::string, QMenu*> menus_;
    std::map<std::string, bool> available_;
    std::unique_ptr<NameListControl> listAdapter_;
    InstanceLock lock_;
    bool screenSaverSuspended_ = false;
    bool inResize_ = false;
};

// The reader help HelpReader.TXT in the text viewer.
void ShowReaderHelp();

// The window's caption for the settings in force: CompanyName + TitleText.
std::string MainWindowCaption();
// The window title text of the chosen language: " " + screen text 101.
std::string MainTitleText();

// The prompts of the entry-box mode for a reader type and selection type:
// the main prompt's and the second line's screen text (0: hidden).
struct PromptTexts {
    int typeYourName;
    int moreName;
};
PromptTexts PromptTextIds(int barCodeFlag, int employeeSelectionType);

// The height a grid needs to show its first `rows` rows whole: the rows,
// the frame, a visible heading and, when the columns are wider than the
// grid, the horizontal scroll bar.
int StatusGridRowsHeight(const QTableWidget* grid, int rows);
// Scales the grid's columns, keeping their proportions, to fill the grid's
// inside exactly, so no horizontal scroll bar is needed.
void FitColumnsToGrid(QTableWidget* grid);

// The window-state guard while the administrator password is not entered:
// true when the window may stay in this state, false when it goes back to
// maximized.
bool KeepsWindowState(Qt::WindowStates state, bool allowMinimize, bool allowReduce);

// The clock line: the time in the long time format, three blanks, the date
// in the long date format, both of the host's locale.
std::string ClockLineText();

}  // namespace velmora
