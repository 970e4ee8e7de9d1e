// The bridge window of the external-controller edition, DravikForm: it owns
// the ports of the host access controller (5603) and the door controller
// (E3M200), the door heartbeat timer, the bridge's settings fields, its comm
// log and its status line. The protocols are HostControllerLink and
// DoorControllerLink; the window holds the controls and hands them the
// ports.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"
#include "platform/serial/serial_port.h"
#include "stations/bridge_door.h"
#include "stations/bridge_host.h"
#include "stations/bridge_log.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class DravikForm : public qtwin::Form<DravikForm> {
public:
    DravikForm();
    ~DravikForm() override;

    QGroupBox* FrameDravik;
    QLineEdit* TextComportNrTo5603;
    QLineEdit* TextComportNrToE3M200;
    QLineEdit* TextBaudParityBitsStopHandshake;
    QLineEdit* TextHeartbeatRateMs;
    QLineEdit* TextE3M200DoorCode;  // masked
    QLineEdit* TextRemoteDbRetestQuery;
    QCheckBox* CheckEnableLogging;
    QLineEdit* TextStatus;
    QPushButton* ButStartRespondingToExternalControl;
    QPushButton* ButStop;
    QPushButton* ButClose;
    QPushButton* ButHelp;
    QPushButton* ButLaunchSims;
    QLabel* FixedLabel;
    QLabel* LabelPollingOff;  // shown while the heartbeat field holds 0
    serial::SerialPort SComm1;  // host controller
    serial::SerialPort SComm2;  // door controller
    qtwin::Timer* Timer1;       // door heartbeat

    // The passage state (read and set by the evaluation of a reading).
    int32_t& TestState;

    void AddTextToStatusAndLog(const std::string& text);
    void AddTextToLog(const std::string& text);

    // The start itself (the settings loader runs it at boot); the Start
    // button asks the administrator password first.
    void ButStartRespondingToExternalControl_Click();
    void StartButton_Pressed();
    int Start5603HeartBeatReplies();
    int StartE3M200Heartbeat();
    void LaunchE3M200Sim();
    void Launch5603Sim();

    void Form_Load();
    void Form_Unload();
    void ButClose_Click();
    void ButStop_Click();
    void ButHelp_Click();
    void ButLaunchSims_Click();
    void SComm1_OnComm();
    void SComm2_OnComm();
    void Timer1_Timer() { door_.Timer1_Timer(); }

    // The settings loader's two steps.
    void TakeSettings();
    void GiveSettingsBack();

    // Closing the main window while the bridge runs: what Cancel asks (the
    // administrator password, then whether to stop). False keeps the
    // program and the bridge running.
    bool MayEndProgram();

    HostControllerLink& Host() { return host_; }
    DoorControllerLink& Door() { return door_; }
    BridgeCommLog& CommLog() { return *log_; }

    // The administrator password check of Start, Stop, Cancel, Load Sims and
    // the door code (the main window's, through the menu table, unless a
    // test puts another).
    static std::function<bool()>& PasswordCheck();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    BridgeTexts texts();
    // The fields' values into the settings (the query as typed).
    void fieldsToSettings();
    void SaveExternalControlSettings();
    void StopRespondingToExternalControl();
    void fillFieldsFromSettings();
    void DoorCode_Edited();
    // The heartbeat field's milliseconds; none when it holds anything else.
    std::optional<int> heartbeatField() const;
    // The period for the next heartbeat: the field's when it is valid, else
    // the period running now (a mistyped field never stops the polling).
    int heartbeatPeriod() const;
    void showPollingState();
    // Start refused: the text in the status line, the log and a message box.
    void refuseStart(const std::string& text);
    // Rows of the bridge that a settings file left at 0 or empty (a file of
    // the standard edition) get their defaults; told once per window.
    void fillBridgeDefaults();
    // The door controller can open the door at its next heartbeat.
    bool doorCanOpen(std::string& why) const;
    bool launchSimulator(const char* fileName, long long& taskId);

    std::unique_ptr<BridgeCommLog> log_;
    HostControllerLink host_;
    DoorControllerLink door_;
    std::string ComPortSettingsText;
    int16_t HostComPortNr = 0;
    int16_t DoorComPortNr = 0;
    long long Sim5603TaskId = 0;
    long long SimE3M200TaskId = 0;
    bool timerWasEnabled_ = false;
    std::string storedDoorCode_;
    bool toldDefaults_ = false;
};

// Installs the bridge in the external-controller edition: its two menu
// commands, the main window's start-up and shutdown calls, and the hooks of
// the settings loader and the evaluation. Does nothing in other editions.
void InstallControllerBridgeCommands();

}  // namespace velmora
