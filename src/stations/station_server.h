// The multi-station server: one array of serial-port elements for the
// stations' card readers and meters (or door relays), one timer per
// element, the per-station collections and states, the station status
// and log grids, the set-up and shutdown of the ports, the one receive
// handler of the whole array, the station evaluation and the result bytes
// to a station's meter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include "core/blocks.h"
#include "platform/qt/window_timer.h"
#include "platform/serial/serial_port.h"


namespace velmora {

inline constexpr int StationElements = 33;   // elements 0 to 32
inline constexpr int StationPortNumbers = 257;  // COM port numbers 0 to 256

// Station states, per element.
enum StationState : int32_t {
    StationIdle = 0,          // nothing pending; readings are refused
    StationReadingMeter = 1,  // a meter line is arriving; timer: 1 s gap
    StationAwaitingTest = 2,  // an identified employee may test; timer: time left
    StationPassSent = 3,      // pass bytes sent; timer: 40 ms before the pulse
    StationPassPulse = 4,     // DTR off after a pass; timer: the result time
    StationFailSent = 5,      // failure bytes sent; timer: 40 ms
    StationFailPulse = 6,     // DTR off after a failure; timer: the result time
    StationDoorOpen = 7,      // exit door open; timer: the relay seconds
};

// The screen parts the server writes; any may be null.
struct StationScreen {
    QPointer<QTableWidget> StationStatusGrid;
    QPointer<QTableWidget> LogGrid;
    QPointer<QWidget> StationStatusLabel;
    QPointer<QWidget> LogLabel;
    QPointer<QWidget> MoreNameLabel;
    QPointer<QWidget> pointerWindow;  // shows the hourglass during the set-up
    // The single-station ports, closed by the set-up.
    serial::SerialPort* Comm1 = nullptr;
    serial::SerialPort* ProxComm = nullptr;
    // The port-watch timer, armed at the end of the set-up.
    QPointer<qtwin::Timer> CheckClosedComportsTimer;
};

// Calls out to the station identification and the measurement grid; each
// may be empty.
struct StationHandlers {
    std::function<void(int16_t station)> HandleGeneralRS232ReadingMultiple;
    std::function<void(int16_t station)> HandleProxReadingMultiple;
    std::function<void(int16_t station)> AddResultToLogGrid;
};

class StationServer {
public:
    StationServer();
    ~StationServer();
    StationServer(const StationServer&) = delete;
    StationServer& operator=(const StationServer&) = delete;

    std::array<std::unique_ptr<serial::SerialPort>, StationElements> StationComPort;
    std::array<std::unique_ptr<qtwin::Timer>, StationElements> ComTimer;
    std::array<int32_t, StationElements> StationPortState{};
    std::array<int16_t, StationPortNumbers> StationPortIndex{};
    std::array<int16_t, MaxStations + 1> StationEmployee{};
    std::array<int16_t, MaxStations + 1> StationClosedFlag{};
    std::array<int16_t, MaxStations + 1> StationResultTime{};
    std::array<std::string, MaxStations + 1> StationMeterText;
    std::array<std::string, MaxStations + 1> StationReaderText;
    bool StationsReady = false;

    StationScreen screen;
    StationHandlers handlers;

    // The element carrying station s's meter (or door relay), state and timer.
    static int StationElement(int station);

    // True when it ran to its end (every station set up).
    bool SetUpMultipleStations();
    void CloseRemoteComStations();
    void StationComPort_OnComm(int index);
    bool CheckReadingsMultiple(int16_t station);
    // The timer of element `index`.
    void ComTimer_Timer(int index);
    void StopMeterTimer(int16_t station);
    // `ms` below 1 becomes the retest time, also for the caller.
    void ReStartMeterTimer(int16_t station, int16_t& ms);
    void StartMeterTimer(int16_t station);
    void SendResultsBackToMeterMultiple(int16_t station);

    // Opens one element the way the set-up and the port watch do; false
    // after a failure of the port (the element may be left closed).
    bool OpenStationPort(int element, int port, bool readerElement, bool eightBits);

    // A cell of the station status grid (row station + 1).
    std::string StatusCell(int station, int col) const;
    void SetStatusCell(int station, int col, const std::string& text);

private:
    void setUpScreen();
    void portProblem(int station, int port);
    void meterText(int station, int element);
    void setPointer(bool busy);
};

// The server of this program run.
StationServer& Stations();

}  // namespace velmora
