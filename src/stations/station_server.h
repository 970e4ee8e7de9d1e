// The multi-station server: one array of serial-port elements for the
// stations' card readers and meters (or door relays), one timer per
// element, the per-station collections and states, the station status
// and log grids, the set-up and shutdown of the ports, the one receive
// handler of the whole array, the station evaluation and the result bytes
// to a station's meter.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include "core/blocks.h"
#include "platform/qt/window_timer.h"
#include "platform/serial/serial_port.h"
#include "stations/station_table.h"
#include "testing/evaluation.h"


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
    // Empties the main window's entry box (NameOrIDTextN).
    std::function<void()> ClearEntryBox;
};

// The station columns of the status grid.
inline constexpr int StatusColStat = 2;
inline constexpr int StatusColAction = 3;
inline constexpr int StatusColEmployeeId = 4;
inline constexpr int StatusColEmployeeName = 5;
inline constexpr int StatusColReadings = 6;

// The text that tells a station meter, twice a second, that its employee
// may test (one trailing blank).
inline constexpr const char* OkToTestText = "HARROWBY INC ";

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
    // Employee-table index per station, -1 for none (32 bits: the table
    // holds up to 100000 employees).
    std::array<int32_t, MaxStations + 1> StationEmployee{};
    std::array<int16_t, MaxStations + 1> StationClosedFlag{};
    std::array<int16_t, MaxStations + 1> StationResultTime{};
    std::array<std::string, MaxStations + 1> StationMeterText;
    std::array<std::string, MaxStations + 1> StationReaderText;
    // Stations whose numbers in the settings are out of range: their ports
    // stay closed until the table is corrected.
    std::array<bool, MaxStations + 1> StationRefused{};
    // Each station's own test: the employee it serves and the reading, codes
    // and problem bits of its last evaluation. The station's answer (result
    // bytes, grid row, "Action") is built from it, whatever other stations
    // did while its record waited for the log.
    std::array<TestContext, MaxStations + 1> StationTest{};
    bool StationsReady = false;

    StationScreen screen;

    // The element carrying station s's meter (or door relay), state and timer.
    static int StationElement(int station);
    // The station an element belongs to in the layout in force; -1 for none.
    static int StationOfElement(int element);
    // True while the station is inside its own work (an identification, an
    // evaluation and its answer, a timer's record): its own receive and
    // timer events are held meanwhile and served in arrival order when the
    // work is done.
    bool StationAtWork(int station) const;

    // --- ports ------------------------------------------------------------------
    // True when it ran to its end (every station set up).
    bool SetUpMultipleStations();
    void CloseRemoteComStations();
    // Every station retired at once (the program serves a single station
    // now): each element closed, each timer stopped, nobody waiting.
    void RetireAllStations();
    // The port watch: reopens the closed ports of active stations.
    void CheckClosedComportsTimer_Timer();
    // Opens one element the way the set-up (or, `reopening`, the port watch)
    // does; false after a failure of the port (the element may be left closed).
    bool OpenStationPort(int element, int port, bool readerElement, bool eightBits, bool reopening = false);

    // --- receiver, evaluation, answers ---------------------------------------------
    void StationComPort_OnComm(int index);
    // Judges the station's line and writes its record; false unless the
    // employee passed.
    bool CheckReadingsMultiple(int16_t station);
    // What the evaluation shows, once the meter has its answer: the windows
    // of a single test closed, and the station's row telling its reading.
    void ShowCheckedReadings(int16_t station);
    void SendResultsBackToMeterMultiple(int16_t station);
    // The door relay of an exit station: relay clamped to 1..8 and seconds to
    // 1..59, both handed back. False when no element of the station's own
    // has the door port open: nothing is sent and the message names the
    // station.
    bool ActivateRemoteRelay(int16_t station, int16_t& port, int16_t& relay, int16_t& seconds);
    // Every 500 ms: the ok-to-test text to each station awaiting a test.
    void BlinkIfOkToTestTimer_Timer();
    // The measurement grid row of the station's last result or exit.
    void AddResultToLogGrid(int16_t station);

    // --- station states ---------------------------------------------------------------
    // The timer of element `index`.
    void ComTimer_Timer(int index);
    void StopMeterTimer(int16_t station);
    // `ms` below 1 becomes the retest time, also for the caller.
    void ReStartMeterTimer(int16_t station, int32_t& ms);
    void StartMeterTimer(int16_t station);

    // --- identification at the stations -----------------------------------------------
    // A proximity reading (HID5352, Casi, HID RW-400) collected for the station.
    void HandleProxReadingMultiple(int16_t station);
    // A General RS232 line, or a badge taken from a shared meter port.
    void HandleGeneralRS232ReadingMultiple(int16_t station);
    // The raw Casi 44-character frame.
    void IdentifyByBadgeNumberMultiple(int16_t station);

    // --- the status grid ------------------------------------------------------------------
    // A cell of the station status grid (row station + 1), UTF-8. Both come
    // after the screen updates of answered readings still waiting.
    std::string StatusCell(int station, int col);
    void SetStatusCell(int station, int col, const std::string& text);

private:
    struct HeldEvent {
        int element;
        bool timer;     // a timer expiry rather than received characters
        int32_t state;  // the element's state when a timer expiry was held
    };
    // Holds the event when the station is at work; true when held.
    bool holdWhileAtWork(int station, const HeldEvent& event);
    void beginWork(int station);
    // Ends the work and serves what was held meanwhile.
    void endWork(int station);
    void receive(int index);
    void timerFired(int index);
    // Puts the station to rest: its elements closed, its timers stopped, no
    // employee, no collections, nothing held; a work under way gives no answer.
    void retireStation(int station);
    void retireElement(int element);
    // The configuration a station was last set up with ("" when it was not):
    // a station whose configuration did not change keeps running through a
    // new set-up.
    std::string stationConfiguration(int station, const StationNumbers& numbers) const;
    // Every element the station needs is open (a door shared with another
    // station counts when the other station has it open).
    bool stationPortsUp(int station) const;
    // The element, other than `except`, that has COM `port` open for a door
    // relay; -1 when none.
    int doorElementWithPortOpen(int port, int except) const;
    void setUpScreen(bool keepLog);
    void portProblem(int station, int port, const char* verb, int16_t ticks);
    void meterText(int station, int element);
    void setPointer(bool busy);
    // The station identification steps after a decoded proximity reading.
    void identifyDecodedBadge(int16_t station, const std::string& key, double number);
    void scanningBadge(int16_t station, const std::string& shownId);
    void finishIdentification(int16_t station, int32_t employee);
    // Bytes of a station's reader: a reading left unfinished for longer than
    // a reader takes to send one badge is dropped first, so it cannot spoil
    // the next badge.
    void takeReaderBytes(int station, const std::string& bytes);
    std::array<std::chrono::system_clock::time_point, MaxStations + 1> readerBytesAt_{};
    bool isExitStation(int16_t station) const;
    // The exit road for the current employee: the relay, the hold time, the
    // exit record and the grid row (or only a new hold period when his door
    // is still open).
    void openExitDoor(int16_t station, int32_t employee, int32_t notedState, int notedInterval);
    bool admitted(int16_t station, int32_t employee);

    std::array<bool, MaxStations + 1> atWork_{};
    std::array<std::deque<HeldEvent>, MaxStations + 1> held_;
    // Counts the station's retirements: a work that finds it changed after a
    // wait gives no answer.
    std::array<unsigned, MaxStations + 1> retirements_{};
    std::array<std::string, MaxStations + 1> configuration_;

    // The screen update of an answered reading, taken when its meter got the
    // answer. While another station's meter line waits to be read, that
    // meter is answered first: the updates wait and go on the screen, in
    // order, once none waits (or when anything else changes the screen).
    struct AnsweredShow {
        int16_t station = 0;
        std::string readings;
        bool passed = false;
        bool logRow = false;
        std::array<std::string, 9> logCells;
    };
    std::vector<AnsweredShow> shows_;
    QTimer showTimer_;
    bool showing_ = false;
    void showAnsweredReadings();
    bool otherMeterLineWaiting(int station);
    // The measurement grid row of the station's last result or exit; false
    // when there is none to add.
    bool logGridCells(int16_t station, std::array<std::string, 9>& cells);
    void appendLogGridRow(const std::array<std::string, 9>& cells);
    void closeSingleTestWindows();
};

// A cell of a station grid as UTF-8 text; cells outside the grid are left
// alone (and read as empty).
void SetGridCell(QTableWidget* grid, int row, int col, const std::string& text);
std::string GridCell(const QTableWidget* grid, int row, int col);

// The server of this program run.
StationServer& Stations();

}  // namespace velmora
