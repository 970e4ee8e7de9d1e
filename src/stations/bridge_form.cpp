/*
 * Runs the window that joins two serial ports: SComm1 to the 5603 host controller and SComm2 to
 * the E3M200 door controller. Bytes from each port go to its link object, host_ or door_, which
 * reach the ports, the timer, the test session and the log through callbacks set in the
 * constructor. Starting opens the host port, then the door port, and the timer then drives the
 * door heartbeat; stopping ends both sessions and closes the ports. The fields and the shared
 * settings are copied back and forth, and ExternalControlMode records whether the bridge runs. The
 * fields must be filled before anything saves, because saving reads them.
 */
#include "platform/qt/hourglass.h"
#include "stations/bridge_form.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/bridge_hooks.h"
#include "core/datetime.h"
#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/menu_commands.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/nameform.h"
#include "platform/host.h"
#include "platform/qt/outside_programs.h"
#include "platform/qt/qthost.h"
#include "stations/bridge_lookup.h"
#include "testing/meter_port.h"
#include "testing/rs232form.h"

namespace velmora {

namespace fs = std::filesystem;
using host::fromQ;
using host::toQ;

namespace {

const char* const kDefaultHostPort = "8";
const char* const kDefaultDoorPort = "10";
const char* const kDefaultLineSettings = "115200,N,8,1";
const char* const kDefaultHeartbeat = "200";
// Every data base offered runs it; the look-up takes the latest of the rows
// by the date and time it reads from each.
const char* const kDefaultRetestQuery = "SELECT * FROM ESD_RESULTS WHERE ?ID";
const char* const kHelpFile = "HelpExternalController.txt";
const char* const kNoDoorCode = "Error - no door code is set for the E3M200";
const char* const kHeartbeatRefused =
    "Error - the Heartbeat ms field must hold a whole number of milliseconds from 0 to 2147483647";
const char* const kStopQuestion =
    " This window must remain open and started to run with external controllers. Are you sure you want to stop and "
    "exit?";

// The whole number at the start of a field, as a 16-bit value.
int16_t fieldNumber(const QLineEdit* field) {
    // Clamped before the cast, so a large entry cannot wrap into another port number: 40000
    // becomes 32767.
    const double v = RoundHalfEven(LeadingNumberValue(fromQ(field->text())));
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// A date and time as people read them: the short date and the time of the
// host's locale.
std::string generalDateText(DateValue value) {
    const host::LocaleFormats& f = host::current().locale();
    const ClockTime t = TimePart(value);
    const std::string sep = f.timeSeparator;
    std::string time;
    if (f.twentyFourHour) {
        time = TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second);
    } else {
        // Hours 0 and 12 both show as 12, and 13 shows as 1; the AM or PM text depends on the
        // 24-hour value.
        const int h = t.hour % 12 == 0 ? 12 : t.hour % 12;
        time = std::to_string(h) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second) + " " +
               (t.hour < 12 ? f.amText : f.pmText);
    }
    return DisplayShortDate(DateOnly(value)) + " " + time;
}

// Signal 0 sends nothing and only tests whether the process can be signalled. The test for a
// positive number matters because kill takes 0 and negative values as process groups.
bool running(long long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

using qtwin::Hourglass;

QLabel* label(QWidget* parent, const char* text, int x, int y, int w, int h = 20) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, h);
    return l;
}

QLineEdit* field(QWidget* parent, const char* text, int x, int y, int w, int h = 24) {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setGeometry(x, y, w, h);
    return e;
}

QPushButton* button(QWidget* parent, const char* text, int x, int y, int w, int h = 28) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setGeometry(x, y, w, h);
    // In a dialog, an auto-default button can be pressed by Enter typed in a field; here Enter
    // only finishes the edit.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Answers a reference to one shared function object, so the check can be replaced as a whole.
// Callers therefore write two pairs of parentheses: the first fetches the function, the second
// runs it.
std::function<bool()>& DravikForm::PasswordCheck() {
    static std::function<bool()> check = [] { return MenuPasswordCheck(); };
    return check;
}

// The links start with empty callbacks and get their real ones further down, once the fields and
// the timer they use exist.
DravikForm::DravikForm()
    : TestState(host_.TestState),
      host_(BridgeTexts{}, HostServices{}),
      door_(BridgeTexts{}, DoorPort{}) {
    setWindowTitle(QStringLiteral("Run Velmora Via External Controllers"));
    // A window of its own, not a dialog held above the main window: a click
    // outside it sends it to the background.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(640, 370);
    FrameDravik = new QGroupBox(this);
    FrameDravik->setGeometry(8, 6, 624, 356);
    QWidget* f = FrameDravik;

    label(f, "Comport# to 5603 host", 12, 30, 200);
    TextComportNrTo5603 = field(f, kDefaultHostPort, 226, 28, 64);
    label(f, "Comport# to E3M200 door", 316, 30, 200);
    TextComportNrToE3M200 = field(f, kDefaultDoorPort, 540, 28, 64);
    label(f, "Baud, Parity, Data bits, Stop bits", 12, 62, 210);
    TextBaudParityBitsStopHandshake = field(f, kDefaultLineSettings, 226, 60, 130);
    label(f, "Heartbeat  ms", 412, 62, 120);
    TextHeartbeatRateMs = field(f, kDefaultHeartbeat, 540, 60, 64);
    label(f, "E3M200 door code", 12, 94, 200);
    TextE3M200DoorCode = field(f, "", 226, 92, 130);
    TextE3M200DoorCode->setEchoMode(QLineEdit::Password);
    TextE3M200DoorCode->setMaxLength(10);
    // Zero to ten digits are acceptable to the validator, so editingFinished is still emitted for
    // a short code and DoorCode_Edited can refuse it with a message. A stricter pattern would hold
    // the signal back.
    TextE3M200DoorCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), TextE3M200DoorCode));
    CheckEnableLogging = new QCheckBox(QStringLiteral("Enable logging"), f);
    CheckEnableLogging->setGeometry(412, 94, 190, 22);
    CheckEnableLogging->setChecked(true);
    label(f, "Remote DB Query for previous test passage", 12, 126, 400);
    TextRemoteDbRetestQuery = field(f, kDefaultRetestQuery, 12, 148, 592);
    label(f, "Status", 12, 180, 200);
    TextStatus = field(f, "", 12, 202, 592);
    TextStatus->setReadOnly(true);
    ButStartRespondingToExternalControl = button(f, "Start Responding to External Control", 12, 240, 290);
    ButStop = button(f, "Stop Responding to External Control", 314, 240, 290);
    ButClose = button(f, "Cancel", 12, 278, 120);
    ButHelp = button(f, "Help", 144, 278, 120);
    ButLaunchSims = button(f, "Load Sims", 276, 278, 120);
    // Stays off until fillFieldsFromSettings finds ExternalLaunchSimsEnabled set.
    ButLaunchSims->setEnabled(false);
    FixedLabel = label(f,
                       "This window must remain open and \"Started\" to run via external control.  Click outside of "
                       "window to send to background.",
                       12, 314, 592, 36);
    FixedLabel->setWordWrap(true);
    FixedLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelPollingOff = label(f, "Door polling is off (heartbeat 0 ms): no door can open.", 412, 278, 192, 34);
    LabelPollingOff->setWordWrap(true);
    LabelPollingOff->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelPollingOff->setStyleSheet(QStringLiteral("color: #b00000;"));
    LabelPollingOff->setVisible(false);

    Timer1 = new qtwin::Timer(this);
    Timer1->setEnabled(false);
    Timer1->OnTimer = [this] { Timer1_Timer(); };

    // The callbacks are matched by position, so their order has to follow the members of
    // HostServices.
    host_ = HostControllerLink(texts(), HostServices{
        [this](const std::string& bytes) { return SComm1.output(bytes); },
        [](const std::string& id) { return FindEmployeeByScannedId(id); },
        [this](const std::string& id) { return SecondsSinceLastPassInRemoteDb(id, texts()); },
        [] {
            // An open reading window is ended through its own cancel handler; without one, the
            // flag in the shared state is set instead.
            if (qtwin::IsLoaded<RS232Form>())
                qtwin::Instance<RS232Form>().CancelButton_Click();
            else
                G().ReadingTimeUp = -1;
        },
        [](std::string& why) {
            // Both conditions fill in `why` before refusing. The meter port is looked at only
            // after the test session has started.
            if (!StartTestSession()) {
                why = "the employee's password was not given";
                return false;
            }
            if (!MeterPort().portOpen()) {
                why = "the meter port" + BridgeNumber(G().ComboComport) + " is not open";
                return false;
            }
            return true;
        },
        [this](std::string& why) {
            // Granting a passage sends nothing yet: it marks the request, and the next heartbeat
            // tick sends the frame. That is why doorCanOpen comes first; without a running
            // heartbeat the request would just wait.
            if (!doorCanOpen(why)) return false;
            door_.OpenDoorPending = true;
            return true;
        },
    });
    // Also matched by position: write, pending output, events, hold, release.
    door_ = DoorControllerLink(texts(), DoorPort{
        [this](std::string_view bytes) { return SComm2.output(bytes); },
        [this] { return SComm2.outBufferCount(); },
        [] { host::DoEvents(0); },
        [this] {
            const int period = heartbeatPeriod();
            // Remembered so that releaseTimer restores the state found here. A frame sent while
            // the timer is off does not switch it on.
            timerWasEnabled_ = Timer1->enabled();
            Timer1->setEnabled(false);
            Timer1->setInterval(0);
            Timer1->setInterval(period);
            return period;
        },
        [this] { Timer1->setEnabled(timerWasEnabled_); },
    });

    SComm1.OnComm = [this] { SComm1_OnComm(); };
    SComm2.OnComm = [this] { SComm2_OnComm(); };
    connect(ButStartRespondingToExternalControl, &QPushButton::clicked, this, [this] { StartButton_Pressed(); });
    connect(ButStop, &QPushButton::clicked, this, [this] { ButStop_Click(); });
    connect(ButClose, &QPushButton::clicked, this, [this] { ButClose_Click(); });
    connect(ButHelp, &QPushButton::clicked, this, [this] { ButHelp_Click(); });
    connect(ButLaunchSims, &QPushButton::clicked, this, [this] { ButLaunchSims_Click(); });
    connect(TextE3M200DoorCode, &QLineEdit::editingFinished, this, [this] { DoorCode_Edited(); });
    // textChanged also fires when the program sets the text, so the red label follows loaded
    // settings as well as typing.
    connect(TextHeartbeatRateMs, &QLineEdit::textChanged, this, [this] { showPollingState(); });
}

DravikForm::~DravikForm() {
    // Both handlers capture this window. They are cleared before its members are destroyed, so
    // that no port event reaches a half-destroyed form.
    SComm1.OnComm = nullptr;
    SComm2.OnComm = nullptr;
}

// Three ways out for the links: status line and log, log only, status line only. They capture this
// window, so the links must not outlive it.
BridgeTexts DravikForm::texts() {
    return BridgeTexts{
        [this](const std::string& t) { AddTextToStatusAndLog(t); },
        [this](const std::string& t) { AddTextToLog(t); },
        [this](const std::string& t) { TextStatus->setText(toQ(t)); },
    };
}

std::optional<int> DravikForm::heartbeatField() const {
    return HeartbeatMilliseconds(fromQ(TextHeartbeatRateMs->text()));
}

// While the field holds no valid number, the timer keeps the period it has. Typing 500 over 200
// therefore takes effect at the next frame, and an emptied field leaves 200 running.
int DravikForm::heartbeatPeriod() const {
    if (const std::optional<int> ms = heartbeatField()) return *ms;
    return Timer1->interval();
}

// Shown only for a valid 0; text that is no valid number hides the label.
void DravikForm::showPollingState() {
    const std::optional<int> ms = heartbeatField();
    LabelPollingOff->setVisible(ms && *ms == 0);
}

// Checks the period the timer really has, not the text in the field, since a new entry counts only
// from the next frame or start. `why` is written only on refusal.
bool DravikForm::doorCanOpen(std::string& why) const {
    if (!door_.HasDoorCode())
        why = "no door code is set for the E3M200";
    else if (!SComm2.portOpen())
        why = "the E3M200 port is not open";
    else if (Timer1->interval() <= 0)
        why = "door polling is off (a heartbeat of 0 ms)";
    else
        return true;
    return false;
}

// --- the comm log and the status line -------------------------------------------------

void DravikForm::AddTextToStatusAndLog(const std::string& text) {
    TextStatus->setText(toQ(text));
    AddTextToLog(text);
}

void DravikForm::AddTextToLog(const std::string& text) {
    // Log lines are dropped without a message when logging is unticked or no file is open, so
    // callers need not check first.
    if (!CheckEnableLogging->isChecked() || !log_ || !log_->IsOpen()) return;
    std::string file, why;
    if (!log_->Add(text, file, why)) {
        // A start may be running under the hourglass cursor; it is taken off so that the message
        // box shows the normal pointer.
        QApplication::restoreOverrideCursor();
        host::Ask("Error - could not open log file " + file + " because " + why, "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
    }
}

// --- load and unload -------------------------------------------------------------------

void DravikForm::Form_Load() {
    // The log is opened first because the steps after it write to it.
    SharedState& g = G();
    log_ = std::make_unique<BridgeCommLog>(fs::path(g.AppDirectory));
    std::string why;
    if (!log_->OpenFirst(why)) {
        // Nothing is logged while the window stays loaded; the window still
        // gets its frames, retest time and heartbeat period.
        host::Ask("Error - could not open log file " + std::string(CommLogName1) + " because " + why, "Velmora",
                  host::Buttons::Ok, host::Icon::Exclamation);
    }
    AddTextToStatusAndLog("Velmora ver " + g.VersionText);
    {
        const std::string program = fromQ(QCoreApplication::applicationFilePath());
        struct stat st {};
        if (!program.empty() && ::stat(program.c_str(), &st) == 0)
            AddTextToStatusAndLog("  Program " + fs::path(program).filename().string() + ", Dated " +
                                  generalDateText(ToLocalDateValue(std::chrono::system_clock::from_time_t(st.st_mtime))));
    }
    AddTextToStatusAndLog("Opening log file " + std::string(CommLogName1));
    // Must come before StopRespondingToExternalControl, which saves the fields into the settings.
    // In the other order, the built-in field texts would overwrite the loaded values.
    if (g.SettingsLoaded) fillFieldsFromSettings();
    TestState = tsWaitingFor5603ToSendEmployeeID;
    StopRespondingToExternalControl();
    host_.Reset();
    door_.Reset();
    host_.RetestSeconds = 300;
    // storedDoorCode_ is what DoorCode_Edited compares with. Giving the field the same text means
    // that leaving it unchanged asks for no password and writes no file.
    storedDoorCode_ = ReadDoorCode(fs::path(g.AppDirectory));
    door_.SetDoorCode(storedDoorCode_);
    TextE3M200DoorCode->setText(toQ(storedDoorCode_));
    // Before the settings are loaded the query keeps the field's own text,
    // which is the setting's default in this edition.
    if (g.SettingsLoaded || !g.RemoteDbPassedQuery.empty()) TextRemoteDbRetestQuery->setText(toQ(g.RemoteDbPassedQuery));
    FrameDravik->setTitle(toQ("Velmora external controller setup - ver " + g.VersionText + " "));
    // The period is set with the timer off, so loading sends no heartbeat; StartE3M200Heartbeat
    // switches it on.
    Timer1->setEnabled(false);
    Timer1->setInterval(heartbeatPeriod());
}

void DravikForm::Form_Unload() {
    // The timer stops first, so no tick writes to a port being closed. Once the log is closed,
    // AddTextToLog ignores further text.
    Timer1->setEnabled(false);
    if (log_) log_->Close();
    host_.ForgetPasses();
    SComm1.setPortOpen(false);
    SComm2.setPortOpen(false);
}

void DravikForm::closeEvent(QCloseEvent* event) {
    // Closing from the title bar is the Cancel button: it asks the password
    // and, while the bridge runs, whether to stop.
    event->ignore();
    // Because the event was ignored, the window goes away only if this call gets as far as Unload;
    // a refused password or a cancelled question leaves it open.
    ButClose_Click();
}

// --- settings -----------------------------------------------------------------------------

void DravikForm::fillFieldsFromSettings() {
    // The counterpart of fieldsToSettings. ExternalLaunchSimsEnabled goes one way only: it enables
    // the button and is not read back from it.
    const SharedState& g = G();
    TextComportNrTo5603->setText(toQ(ShortNumberText(g.ExternalHostComPort)));
    TextComportNrToE3M200->setText(toQ(ShortNumberText(g.ExternalDoorComPort)));
    TextHeartbeatRateMs->setText(toQ(BridgeNumber(g.ExternalHeartbeatRate)));
    TextBaudParityBitsStopHandshake->setText(toQ(g.BaudParityDatabitsStopBits));
    ButLaunchSims->setEnabled(g.ExternalLaunchSimsEnabled != 0);
    CheckEnableLogging->setChecked(g.ExternalDiagnosticLogging != 0);
    TextRemoteDbRetestQuery->setText(toQ(g.RemoteDbPassedQuery));
}

// Port numbers are clamped to 16 bits and taken over, while a heartbeat that is no valid number is
// refused and reported. The other fields are still stored after such a refusal.
void DravikForm::fieldsToSettings() {
    SharedState& g = G();
    g.ExternalHostComPort = fieldNumber(TextComportNrTo5603);
    g.ExternalDoorComPort = fieldNumber(TextComportNrToE3M200);
    if (const std::optional<int> ms = heartbeatField()) {
        g.ExternalHeartbeatRate = *ms;
    } else {
        // Refused: the setting keeps its value, and so does the field.
        const std::string typed = fromQ(TextHeartbeatRateMs->text());
        // The typed text was copied beforehand because this replaces it and the messages still
        // quote it.
        TextHeartbeatRateMs->setText(toQ(BridgeNumber(g.ExternalHeartbeatRate)));
        AddTextToStatusAndLog(std::string(kHeartbeatRefused) + "; \"" + typed + "\" was not saved");
        host::Ask(std::string(kHeartbeatRefused) + "; \"" + typed + "\" was not saved.", "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
    }
    g.BaudParityDatabitsStopBits = fromQ(TextBaudParityBitsStopHandshake->text());
    g.ExternalDiagnosticLogging = CheckEnableLogging->isChecked() ? 1 : 0;
    g.RemoteDbPassedQuery = fromQ(TextRemoteDbRetestQuery->text());
}

void DravikForm::TakeSettings() {
    SharedState& g = G();
    // No field of the window holds these two values, so they are set to 0 here rather than read
    // from it.
    g.ExternalControlMode = 0;
    g.ExternalLaunchSimsEnabled = 0;
    fieldsToSettings();
}

void DravikForm::fillBridgeDefaults() {
    // `none` is worked out before anything is filled, as the first default would already make it
    // false. With host port 0, door port 10 and heartbeat 0, only the host port and, if empty, the
    // line settings change; the heartbeat stays 0.
    SharedState& g = G();
    // A file of the standard edition holds every bridge row at 0 or empty;
    // then all of them take their defaults. Otherwise only the rows that
    // cannot be right at 0 or empty do (a heartbeat of 0, logging off and
    // an empty query each mean something).
    const bool none = g.ExternalHostComPort == 0 && g.ExternalDoorComPort == 0 && g.ExternalHeartbeatRate == 0 &&
                      Trim(g.BaudParityDatabitsStopBits).empty() && Trim(g.RemoteDbPassedQuery).empty();
    std::vector<std::string> filled;
    if (g.ExternalHostComPort <= 0) {
        g.ExternalHostComPort = static_cast<int16_t>(std::stoi(kDefaultHostPort));
        filled.push_back(std::string("External host controller com port nr ") + kDefaultHostPort);
    }
    if (g.ExternalDoorComPort <= 0) {
        g.ExternalDoorComPort = static_cast<int16_t>(std::stoi(kDefaultDoorPort));
        filled.push_back(std::string("External door controller com port nr ") + kDefaultDoorPort);
    }
    if (Trim(g.BaudParityDatabitsStopBits).empty()) {
        g.BaudParityDatabitsStopBits = kDefaultLineSettings;
        filled.push_back(std::string("BaudParityDatabitsStopBits ") + kDefaultLineSettings);
    }
    // Heartbeat, logging and query are filled only as a group, so a single deliberate 0 or an
    // empty query is kept.
    if (none) {
        g.ExternalHeartbeatRate = std::stoi(kDefaultHeartbeat);
        filled.push_back(std::string("External door controller heartbeat rate ") + kDefaultHeartbeat);
        g.ExternalDiagnosticLogging = 1;
        filled.push_back("Enables diagnostic logging to files 1");
        g.RemoteDbPassedQuery = kDefaultRetestQuery;
        filled.push_back(std::string("Remote DB query for previous test passage ") + kDefaultRetestQuery);
    }
    // The defaults are put in on each call, but the user is told only once in the life of this
    // window object.
    if (filled.empty() || toldDefaults_) return;
    toldDefaults_ = true;
    const std::string head = "The settings file has no external controller settings in these rows, so they were "
                             "given their defaults:";
    const std::string tail = "They are written to " + fs::path(g.SettingsFilePath).filename().string() +
                             " when the bridge's settings are next saved.";
    // The same rows are built twice: on one line for the status and log, and with line breaks for
    // the message box.
    std::string line = head, shown = head + "\r\n";
    for (std::size_t i = 0; i < filled.size(); ++i) {
        line += (i ? "; " : " ") + filled[i];
        shown += "   " + filled[i] + "\r\n";
    }
    AddTextToStatusAndLog(line + ". " + tail);
    ShowMessage(shown + tail, 10);
}

void DravikForm::GiveSettingsBack() {
    // Defaults come first, so the fields show the completed settings and a start that follows
    // works with them.
    SharedState& g = G();
    fillBridgeDefaults();
    // The query goes back before a start at boot, whose saving reads it.
    fillFieldsFromSettings();
    // Any nonzero value becomes -1, the value a start sets itself.
    if (g.ExternalControlMode != 0) g.ExternalControlMode = -1;
    // An enabled Start button means the bridge is not running, so a second call does not open the
    // ports again. The click handler is called directly, leaving out the password question of
    // StartButton_Pressed.
    if (ButStartRespondingToExternalControl->isEnabled() && g.ExternalControlMode)
        ButStartRespondingToExternalControl_Click();
}

void DravikForm::SaveExternalControlSettings() {
    // Takes the fields over first, so whatever they show is what gets written. ExternalControlMode
    // has no field and has to be set before the call.
    fieldsToSettings();
    G().RemoteDbPassedQuery = Trim(G().RemoteDbPassedQuery);
    WriteSettingsFile();
}

void DravikForm::DoorCode_Edited() {
    // Runs when the field loses focus or Enter is pressed. Each refusal puts the stored code back,
    // so the field does not go on showing a code that is not in use.
    const std::string typed = fromQ(TextE3M200DoorCode->text());
    // Comes first so that merely passing through the field asks for nothing.
    if (typed == storedDoorCode_) return;
    // An empty field is allowed and means that the code is to be removed; 1 to 9 digits are
    // refused.
    if (!typed.empty() && !IsDoorCode(typed)) {
        host::Ask("The E3M200 door code must be ten digits.", "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
        TextE3M200DoorCode->setText(toQ(storedDoorCode_));
        return;
    }
    if (!PasswordCheck()()) {
        TextE3M200DoorCode->setText(toQ(storedDoorCode_));
        return;
    }
    std::string why;
    // The file is written before the memory copy and the link change. If storing fails, the old
    // code stays in force everywhere.
    if (!StoreDoorCode(fs::path(G().AppDirectory), typed, why)) {
        host::Ask("Error - could not store the E3M200 door code because " + why, "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
        TextE3M200DoorCode->setText(toQ(storedDoorCode_));
        return;
    }
    storedDoorCode_ = typed;
    door_.SetDoorCode(typed);
    AddTextToStatusAndLog(typed.empty() ? "The E3M200 door code was removed" : "The E3M200 door code was changed");
}

// --- start and stop ----------------------------------------------------------------------------

void DravikForm::StartButton_Pressed() {
    // The password question belongs to the button only; GiveSettingsBack calls the handler below
    // without it.
    if (!PasswordCheck()()) return;
    ButStartRespondingToExternalControl_Click();
}

void DravikForm::refuseStart(const std::string& text) {
    AddTextToStatusAndLog(text);
    host::Ask(text, "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
}

void DravikForm::ButStartRespondingToExternalControl_Click() {
    // The code and the heartbeat are checked before a port is touched, so a refusal leaves no
    // trace but its message.
    SharedState& g = G();
    // Nothing is started that could tell the host controller a door opened
    // when no open-door frame can go out, nor with a heartbeat that is no
    // number of milliseconds.
    if (!door_.HasDoorCode()) {
        refuseStart(kNoDoorCode);
        return;
    }
    if (!heartbeatField()) {
        refuseStart(kHeartbeatRefused);
        return;
    }
    std::string text = fromQ(TextBaudParityBitsStopHandshake->text());
    g.BaudParityDatabitsStopBits = text;
    // Answering No keeps the typed line settings, and setSettings has the last word on them.
    if (BridgeLineSettingsLookWrong(text)) {
        if (host::Ask("The controller baud rate format of " + text + " appears to be incorrect.  Will change to " +
                          kDefaultLineSettings + ".",
                      "Velmora", host::Buttons::YesNo, host::Icon::Question) == host::Answer::Yes) {
            g.BaudParityDatabitsStopBits = kDefaultLineSettings;
            TextBaudParityBitsStopHandshake->setText(QString::fromLatin1(kDefaultLineSettings));
        }
    }
    // Each step answers 1 for success and 0 or less for failure. The door port is tried only once
    // the host port is open.
    if (Start5603HeartBeatReplies() <= 0) return;
    if (StartE3M200Heartbeat() <= 0) return;
    // Buttons and mode change only after both ports are open. The mode is set before saving, so
    // that the stored settings say the bridge runs and GiveSettingsBack can start it again.
    ButStartRespondingToExternalControl->setEnabled(false);
    ButStop->setEnabled(true);
    g.ExternalControlMode = -1;
    SaveExternalControlSettings();
}

int DravikForm::Start5603HeartBeatReplies() {
    // Answers 1 when the host port is open and 0 otherwise, after ButStop_Click has been called.
    // Letting events run after each text makes the status line repaint between the steps.
    Hourglass hourglass;
    auto say = [this](const std::string& t) {
        AddTextToStatusAndLog(t);
        host::DoEvents(0);
    };
    ComPortSettingsText = Trim(fromQ(TextBaudParityBitsStopHandshake->text()));
    HostComPortNr = fieldNumber(TextComportNrTo5603);
    // Built while SComm1 still has its former number; the same text is logged again after the port
    // has been opened under the new one.
    const std::string checking = "Checking old 5603 port" + BridgeNumber(SComm1.commPort()) + " is still open";
    say(checking);
    if (SComm1.portOpen()) {
        // The port of an earlier start is closed before its number and settings are changed.
        say("Closing old 5603 port" + BridgeNumber(SComm1.commPort()));
        SComm1.setPortOpen(false);
    }
    TextStatus->setText(QStringLiteral("Setting ComPort"));
    host::DoEvents(0);
    SComm1.setCommPort(HostComPortNr);
    say("Setting 5603 RS232 settings " + ComPortSettingsText);
    // Settings the port refuses end the start before it is opened.
    if (!SComm1.setSettings(ComPortSettingsText)) {
        host::Ask(SComm1.lastError() + ", (Error# 380)", "Velmora", host::Buttons::Ok, host::Icon::Critical);
        ButStop_Click();
        return 0;
    }
    TextStatus->setText(QStringLiteral("Done setting settings"));
    host::DoEvents(0);
    // Binary input with null bytes kept hands the bytes to host_ as they came.
    SComm1.setInputMode(serial::InputMode::Binary);
    SComm1.setNullDiscard(false);
    SComm1.setHandshaking(0);
    SComm1.setInputLen(0);
    SComm1.setRThreshold(1);
    say("OpeningPort");
    SComm1.setPortOpen(true);
    // The result is thrown away on purpose: bytes waiting from before the start would otherwise be
    // read as the beginning of the first frame.
    if (SComm1.portOpen()) SComm1.input();
    say("Setting vals");
    AddTextToLog(checking);
    if (SComm1.portOpen()) {
        say("Comport" + BridgeNumber(HostComPortNr) + " for 5603 is opened");
        // A clean start: nothing of a passage, a frame or a queue from before.
        host_.BeginSession();
        say("Waiting for next employee ID to be sent from 5603");
        return 1;
    }
    // Fetched before the stop below closes or changes anything on the port.
    const std::string reason = SComm1.lastError();
    say("Error - Comport" + BridgeNumber(HostComPortNr) + " failed to open");
    if (!reason.empty()) AddTextToLog("   " + reason);
    ButStop_Click();
    return 0;
}

int DravikForm::StartE3M200Heartbeat() {
    // Same steps as for the host port, but the answers differ: 1 when open, 0 when the settings
    // are refused, -1 when the port does not open.
    Hourglass hourglass;
    auto say = [this](const std::string& t) {
        AddTextToStatusAndLog(t);
        host::DoEvents(0);
    };
    ComPortSettingsText = Trim(fromQ(TextBaudParityBitsStopHandshake->text()));
    DoorComPortNr = fieldNumber(TextComportNrToE3M200);
    say("Checking if E3M200 old port" + BridgeNumber(SComm2.commPort()) + " is open");
    if (SComm2.portOpen()) {
        say("Closing E3M200 old port" + BridgeNumber(SComm2.commPort()));
        SComm2.setPortOpen(false);
    }
    say("Setting E3M200 ComPort" + BridgeNumber(DoorComPortNr));
    SComm2.setCommPort(DoorComPortNr);
    say("Setting E3M200 comport settings " + ComPortSettingsText);
    if (!SComm2.setSettings(ComPortSettingsText)) {
        host::Ask(SComm2.lastError() + ", (Error# 380)", "Velmora", host::Buttons::Ok, host::Icon::Critical);
        return 0;
    }
    say("Done setting E3M200 comport settings");
    SComm2.setInputMode(serial::InputMode::Binary);
    // The frames contain zero bytes, such as the high byte of the count in 00 03. Discarding them
    // would shorten each reply and no comparison would match.
    SComm2.setNullDiscard(false);
    SComm2.setHandshaking(0);
    SComm2.setInputLen(0);
    SComm2.setRThreshold(1);
    say("OpeningE3M200 com Port");
    SComm2.setPortOpen(true);
    // Empties the input, so that old bytes do not count as replies of the first period.
    if (SComm2.portOpen()) SComm2.input();
    say("Setting E3M200 vals");
    if (SComm2.portOpen()) {
        say("E3M200 Comport" + BridgeNumber(DoorComPortNr) + " is opened");
        // The period the field holds now (a changed field counts from the
        // start, not only from the first frame).
        door_.BeginSession();
        // BeginSession has set the reply count to 1, so the first tick reports no missing reply
        // although nothing has been sent yet.
        Timer1->setEnabled(false);
        Timer1->setInterval(heartbeatPeriod());
        Timer1->setEnabled(true);
        // A period of 0 still counts as a successful start: the host side works, while doorCanOpen
        // refuses each passage.
        if (Timer1->interval() <= 0)
            AddTextToStatusAndLog("E3M200 door polling is off: a heartbeat of 0 ms sends nothing, so no door can open");
        return 1;
    }
    const std::string reason = SComm2.lastError();
    say("Error - E3M200 Comport" + BridgeNumber(DoorComPortNr) + " failed to open");
    if (!reason.empty()) AddTextToLog("   " + reason);
    return -1;
}

void DravikForm::ButStop_Click() {
    // A refused password leaves the bridge as it is. The mode is cleared before saving, so the
    // stored settings no longer ask for a start.
    if (!PasswordCheck()()) return;
    G().ExternalControlMode = 0;
    SaveExternalControlSettings();
    StopRespondingToExternalControl();
}

void DravikForm::StopRespondingToExternalControl() {
    // Called by Form_Load as well as by the Stop button. When the password is refused, the timer,
    // the ports and both sessions are left as they were.
    if (!PasswordCheck()()) return;
    ButStop->setEnabled(false);
    // Switched off before the sessions are cleared and the ports closed, so no heartbeat falls in
    // between.
    Timer1->setEnabled(false);
    G().ExternalControlMode = 0;
    SaveExternalControlSettings();
    // The passage under way ends here; Start begins from nothing.
    host_.BeginSession();
    door_.BeginSession();
    AddTextToStatusAndLog("E3M200 Heartbeat stopped");
    AddTextToStatusAndLog("5603 heartbeat replies stopped.");
    AddTextToStatusAndLog("Waiting for 'Start Responding to External Control button' to be pressed.");
    if (SComm1.portOpen()) {
        AddTextToStatusAndLog("5603 heartbeat replies stopped. Closing port" + BridgeNumber(SComm1.commPort()));
        // Lets the status line show the closing text before the port is closed.
        host::DoEvents(0);
        SComm1.setPortOpen(false);
    }
    if (SComm2.portOpen()) SComm2.setPortOpen(false);
    // Comes last, after both ports have been closed, as GiveSettingsBack takes an enabled Start
    // button to mean that nothing runs.
    ButStartRespondingToExternalControl->setEnabled(true);
}

bool DravikForm::MayEndProgram() {
    // With the bridge stopped, the program may end without a question. Otherwise both the password
    // and the confirmation are needed, and nothing is stopped here.
    if (!G().ExternalControlMode) return true;
    if (!PasswordCheck()()) return false;
    return host::Ask(kStopQuestion, "Velmora", host::Buttons::OkCancel, host::Icon::Question) == host::Answer::Ok;
}

void DravikForm::ButClose_Click() {
    // The question is asked only while the bridge runs. Cancelling it returns before anything has
    // been stopped or saved.
    if (!PasswordCheck()()) return;
    if (G().ExternalControlMode &&
        host::Ask(kStopQuestion, "Velmora", host::Buttons::OkCancel, host::Icon::Question) != host::Answer::Ok)
        return;
    ButStop_Click();
    WriteSettingsFile();
    QApplication::restoreOverrideCursor();
    // Kept as the last statement: nothing of the window is used after it has been unloaded.
    qtwin::Unload<DravikForm>();
}

// --- serial events ---------------------------------------------------------------------------

void DravikForm::SComm1_OnComm() { host_.OnComm(SComm1.commEvent(), SComm1.input()); }

// The input is fetched for each event, even one that door_ only logs because its code is not the
// receive event.
void DravikForm::SComm2_OnComm() { door_.OnComm(SComm2.commEvent(), SComm2.input()); }

// --- simulators and help ------------------------------------------------------------------------

bool DravikForm::launchSimulator(const char* fileName, long long& taskId) {
    // True means the program is running or was started. The false results carry no reason, and
    // both callers ignore them.
    if (running(taskId)) return true;  // started before and still running
    const fs::path dir(G().AppDirectory);
    const fs::path program = FindFileNoCase(dir, fileName);
    std::error_code ec;
    // Must be an ordinary file that this user may execute; a directory or a missing file ends
    // here.
    if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) return false;
    // The directory is checked too, because whoever can write to it can exchange the program
    // inside without changing the file's own permissions.
    if (WritableByOthers(program) || WritableByOthers(dir)) return false;
    qint64 pid = 0;
    if (!QProcess::startDetached(toQ(program.string()), {}, toQ(dir.string()), &pid)) return false;
    // Stored only after a successful start, so the next click finds the running process and does
    // not start a second one.
    taskId = pid;
    return true;
}

void DravikForm::LaunchE3M200Sim() { launchSimulator("TessalySimE3M200.exe", SimE3M200TaskId); }

void DravikForm::Launch5603Sim() { launchSimulator("TessalySim5603.exe", Sim5603TaskId); }

void DravikForm::ButLaunchSims_Click() {
    if (!PasswordCheck()()) return;
    LaunchE3M200Sim();
    Launch5603Sim();
}

void DravikForm::ButHelp_Click() {
    const fs::path file = FindFileNoCase(fs::path(G().AppDirectory), kHelpFile);
    std::error_code ec;
    // The viewer is tried only when the help file exists; a missing file and a viewer that does
    // not open give the same message.
    if (!fs::is_regular_file(file, ec) || !OpenTextFileOutside(G().TextViewerPath, file.string()))
        host::Ask(std::string("Error - Could not open ") + kHelpFile, "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
}

// --- installation -----------------------------------------------------------------------------------

void InstallControllerBridgeCommands() {
    // In other editions nothing is installed, so the menu commands and hooks keep whatever they
    // had before.
    if (EditionCode != 7) return;
    auto show = [] { qtwin::Show(qtwin::Instance<DravikForm>()); };
    // Both menu commands open the same window, which serves for setup and for running.
    InstallMenuCommand("mnuRunViaExternalControllers", show);
    InstallMenuCommand("mnuSetupExternalControllers", show);
    MainWindowHooks().ShowControllerBridge = show;
    MainWindowHooks().UnloadControllerBridge = [] { qtwin::Unload<DravikForm>(); };
    MainWindowHooks().MayEndProgram = [] {
        // Asks IsLoaded first, so ending the program neither needs the window nor raises a
        // question when it is not loaded.
        return !qtwin::IsLoaded<DravikForm>() || qtwin::Instance<DravikForm>().MayEndProgram();
    };
    ControllerBridgeHooks& hooks = ControllerBridge();
    // The two settings hooks use the window without asking IsLoaded, unlike the text and state
    // hooks below.
    hooks.TakeSettingsFromWindow = [] { qtwin::Instance<DravikForm>().TakeSettings(); };
    hooks.GiveSettingsToWindow = [] { qtwin::Instance<DravikForm>().GiveSettingsBack(); };
    hooks.AddTextToLog = [](const std::string& text) {
        if (qtwin::IsLoaded<DravikForm>()) qtwin::Instance<DravikForm>().AddTextToLog(text);
    };
    // Answers 0 when the window is not loaded; setting the state or adding log text then does
    // nothing.
    hooks.TestState = [] { return qtwin::IsLoaded<DravikForm>() ? qtwin::Instance<DravikForm>().TestState : 0; };
    hooks.SetTestState = [](int32_t state) {
        if (qtwin::IsLoaded<DravikForm>()) qtwin::Instance<DravikForm>().TestState = state;
    };
}

}  // namespace velmora
