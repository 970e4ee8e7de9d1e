// What the server sends back to the stations besides the result bytes (the
// door relay command, the ok-to-test text) and the measurement grid row of
// each result, exit and communications failure.
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "core/datetime.h"
#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/messages.h"
#include "core/state.h"
#include "stations/station_server.h"

namespace velmora {

// --- door relay ---------------------------------------------------------------------------

bool StationServer::ActivateRemoteRelay(int16_t station, int16_t& port, int16_t& relay, int16_t& seconds) {
    relay = std::clamp<int16_t>(relay, 1, 8);
    seconds = std::clamp<int16_t>(seconds, 1, 59);
    // The element that has the door port open: the one the set-up noted for
    // it, or another that has the same port open (two doors on one relay
    // controller). A port nobody has open gets nothing.
    serial::SerialPort* target = nullptr;
    if (port >= 0 && port < StationPortNumbers) {
        const int noted = StationPortIndex[port];
        auto opensPort = [&](int e) {
            return e >= 0 && e < StationElements && StationComPort[e]->portOpen() &&
                   StationComPort[e]->commPort() == port;
        };
        if (opensPort(noted)) {
            target = StationComPort[noted].get();
        } else {
            for (int e = 0; e < StationElements && !target; ++e)
                if (opensPort(e)) target = StationComPort[e].get();
        }
    }
    if (!target) {
        ShowMessage("The door relay com port " + std::to_string(port) + " of station " + std::to_string(station + 1) +
                        " is not open, so the door was not opened.",
                    2);
        return false;
    }
    const unsigned char command[7] = {254,
                                      50,
                                      static_cast<unsigned char>(49 + relay),
                                      0,
                                      0,
                                      static_cast<unsigned char>(seconds),
                                      static_cast<unsigned char>(relay - 1)};
    for (unsigned char byte : command) target->output(std::string(1, static_cast<char>(byte)));
    return true;
}

// --- ok-to-test text ------------------------------------------------------------------------

void StationServer::BlinkIfOkToTestTimer_Timer() {
    const SharedState& g = G();
    if (!g.BlinkIfOkToTest || g.StationCount <= 0) return;
    const int count = std::min<int>(g.StationCount, MaxStations);
    for (int i = 0; i < count; ++i) {
        const int e = StationElement(i);
        if (StationPortState[e] != StationAwaitingTest) continue;
        serial::SerialPort& port = *StationComPort[e];
        if (port.portOpen()) port.output(OkToTestText);
    }
}

// --- measurement grid -------------------------------------------------------------------------

namespace {

// One limb's cell: its status, and the resistance while it is inside the
// meter's number format.
std::string LimbText(const std::string& status, float resistance, bool range100Meg) {
    if (range100Meg && resistance < 99.99f) return status + " " + FormatFixed2d2(resistance) + " Megohms";
    if (!range100Meg && resistance < 999.9f) return status + " " + FormatFixed3d1(resistance) + " Megohms";
    return status;
}

}  // namespace

void StationServer::AddResultToLogGrid(int16_t station) {
    showAnsweredReadings();
    std::array<std::string, 9> cells;
    if (logGridCells(station, cells)) appendLogGridRow(cells);
}

bool StationServer::logGridCells(int16_t station, std::array<std::string, 9>& cells) {
    if (station < 0 || station > MaxStations) return false;
    SharedState& g = G();
    const int32_t employee = StationEmployee[station];
    if (employee < 0 || employee >= g.Employees.Slots()) return false;
    if (!screen.LogGrid) return false;

    // The station's own last test, whatever other stations did since.
    const CurrentTestBlock& own = StationTest[station].test;
    std::string result = "Pass", wrist, left, right;
    if (StationClosedFlag[station] != 0) {
        // An exit: whatever the last reading at any station was.
        result = wrist = left = right = "Exit";
    } else if (own.ReplyFormatError != 0) {
        result = wrist = left = right = "ComFail";
    } else {
        const bool range100 = own.Range100Meg != 0;
        wrist = LimbText(own.WristStatus, own.WristResistance, range100);
        left = LimbText(own.LeftFootStatus, own.LeftFootResistance, range100);
        right = LimbText(own.RightFootStatus, own.RightFootResistance, range100);
        for (const std::string* limb : {&wrist, &left, &right})
            if (limb->find("hi") != std::string::npos || limb->find("lo") != std::string::npos) result = "FAIL ***";
    }

    const DateValue now = NowValue();
    const ClockTime t = TimePart(now);
    const EmployeeRecord& e = g.Employees[employee];
    cells = {FormatDatePattern(now, "MM-dd-yyyy"),
             TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second),
             " " + std::to_string(station + 1),
             e.FullName,
             e.EmployeeId,
             result,
             wrist,
             left,
             right};
    return true;
}

void StationServer::appendLogGridRow(const std::array<std::string, 9>& cells) {
    SharedState& g = G();
    QTableWidget* grid = screen.LogGrid;
    if (!grid) return;
    if (grid->columnCount() < 9) grid->setColumnCount(9);

    const int rowHeight = grid->rowCount() > 0 ? grid->rowHeight(0) : 0;
    int limit = rowHeight > 0 ? static_cast<int>(std::lround(static_cast<double>(grid->height()) / rowHeight - 1)) : 100;
    g.LogGridRowLimit = std::clamp(limit, 5, 100);

    int rows = grid->rowCount();
    if (rows >= g.LogGridRowLimit) {
        // The rows under the headings move up by one, the oldest going, and
        // the last row takes the new test: the row itself moves, not its
        // cells one by one.
        if (rows > 2) {
            grid->removeRow(1);
            grid->insertRow(rows - 1);
        }
    } else {
        if (rows < 2) grid->setRowCount(2);
        if (!GridCell(grid, 1, 0).empty()) grid->setRowCount(grid->rowCount() + 1);
    }
    rows = grid->rowCount();
    const int row = rows - 1;
    for (int c = 0; c < 9; ++c) SetGridCell(grid, row, c, cells[static_cast<std::size_t>(c)]);
    grid->scrollToBottom();
}

}  // namespace velmora
