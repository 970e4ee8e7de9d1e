/*
 * Serves the remote stations over their serial ports and shows each step in a status grid and a
 * log grid. Port events and timer ticks enter through one gate per station, which holds back an
 * event that arrives while that station is still at work. Reader characters go on to
 * identification. Meter characters collect until a line is whole, are evaluated and answered with
 * result bytes, and the element's timer then steps through the DTR pulse and the wait for a
 * retest. SetUpMultipleStations opens the ports and leaves unchanged stations running; the counter
 * retirements_ tells an interrupted step that its station was reset.
 */
#include "stations/station_server.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/readers_port.h"
#include "mainwindow/errmsgfrm.h"
#include "platform/host.h"
#include "platform/qt/window.h"
#include "stations/station_table.h"
#include "testing/evaluation.h"
#include "testing/meter_reply.h"
#include "testing/result_code.h"
#include "testing/result_screens.h"

namespace velmora {

namespace {

// The headings occupy row 0 of the grid, so station s is shown in row s + 1.
const std::array<const char*, 7> StatusHeadings = {"Station",     "Name",          "Stat",    "Action",
                                                   "Employee ID", "Employee Name", "Readings"};
// Shares of the grid's width, in the order of the headings; they add up to 1.0.
const std::array<double, 7> StatusWidths = {0.04, 0.07, 0.05, 0.17, 0.1, 0.2, 0.37};
const std::array<const char*, 9> LogHeadings = {"Date",        "Time",   "Sta#",   "Employee Name", "Employee ID",
                                                "Test Status", "Wrist", "L foot", "R foot"};
// These shares add up to 0.993; LayOutGrid gives whatever is left over to the last column.
const std::array<double, 9> LogWidths = {0.08, 0.08, 0.04, 0.192, 0.125, 0.101, 0.125, 0.125, 0.125};

// Texts a column must show whole, besides its heading.
template <std::size_t N>
using ColumnTexts = std::array<std::vector<std::string>, N>;

// A sample meter line, as wide as the lines the Readings column shows.
const char* const SampleMeterLine = "W=00.00M=OK, L=00.00M=OK, R=00.00M=OK  00.00M<W<00.00   00.00M<F<00.00M";

// Works in two passes: the first gives each column the larger of its share and its needed width,
// the second takes back what exceeds the visible width. A column listed in texts counts as fixed
// and gives nothing up. Row 0 receives the headings, so rows must be at least 1.
template <std::size_t N>
void LayOutGrid(QTableWidget* grid, int rows, const std::array<const char*, N>& headings,
                const std::array<double, N>& widths, std::size_t leftAligned, const ColumnTexts<N>& texts,
                bool rowsGrow) {
    grid->setColumnCount(static_cast<int>(N));
    grid->setRowCount(rows);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // A display only: nothing to edit or select.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    // Each column gets its share of the width, but never less than its
    // heading and the texts it shows need. When that is too wide, the
    // columns of names and IDs give up to 40% of their share. Only when the
    // columns still cannot fit does a scroll bar appear.
    const QFontMetrics fm(grid->font());
    auto need = [&fm](const std::string& text) {
        // The 12 pixels on top of the text's own width keep a column from being exactly as narrow
        // as its text.
        return fm.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) + 12;
    };
    int avail = grid->width() - 2 * grid->frameWidth();
    // A grid that gains rows will show a vertical scroll bar sooner or later; its width is set
    // aside now so that the columns still fit then.
    if (rowsGrow) avail -= grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    std::array<int, N> w{}, least{};
    int total = 0;
    for (std::size_t c = 0; c < N; ++c) {
        // The share is taken from the full width while avail excludes the frame, so even shares
        // that add up to 1.0 can come out slightly too wide and reach the shrinking loop below.
        const int share = static_cast<int>(std::lround(grid->width() * widths[c]));
        least[c] = need(headings[c]);
        for (const std::string& t : texts[c]) least[c] = std::max(least[c], need(t));
        w[c] = std::max(share, least[c]);
        // With a share of 200 pixels and a heading that needs 70, least becomes 120, so this
        // column can give up 80. The last column is left out here because it is adjusted on its
        // own at the end.
        if (texts[c].empty() && c + 1 < N) least[c] = std::max(least[c], share * 6 / 10);  // a data column
        else least[c] = w[c];
        total += w[c];
    }
    // Runs from the last column to the first and stops as soon as the total fits. The decrement
    // sits inside the test because c is unsigned and could not go below zero.
    for (std::size_t c = N; c-- > 0 && total > avail;) {
        const int give = std::min(w[c] - least[c], total - avail);
        w[c] -= give;
        total -= give;
    }
    // The last column fills the row; a reading line too long for it ends in
    // an ellipsis (the cell's tool tip holds it whole).
    const int lastLeast = need(headings[N - 1]);
    // The change may be positive or negative, but never takes the last column below its heading.
    // With 370 pixels, a heading that needs 80 and 50 pixels too many, it is max(-50, -290) = -50,
    // which leaves 320.
    if (total != avail) {
        const int change = std::max(avail - total, lastLeast - w[N - 1]);
        w[N - 1] += change;
        total += change;
    }
    grid->setHorizontalScrollBarPolicy(total > avail ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    for (std::size_t c = 0; c < N; ++c) {
        grid->setColumnWidth(static_cast<int>(c), w[c]);
        // The grid owns the item it is given and deletes the one it replaces, so the layout can be
        // repeated at every set-up.
        auto* item = new QTableWidgetItem(QString::fromLatin1(headings[c]));
        if (c < leftAligned) item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(0, static_cast<int>(c), item);
    }
}

// Clears the eighth bit of each byte, so that 0xD7 becomes 0x57, the letter W, and can be compared
// as plain ASCII.
std::string Mask7(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) & 127);
    return out;
}

}  // namespace

// A missing grid or a cell outside it is ignored, so callers may report on a station without
// checking that the screen shows it. The item of a cell is created at the first write.
void SetGridCell(QTableWidget* grid, int row, int col, const std::string& text) {
    if (!grid || row < 0 || col < 0 || row >= grid->rowCount() || col >= grid->columnCount()) return;
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        // The last column of the measurement grid keeps the grid's alignment.
        if (col < 8) item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(row, col, item);
    }
    item->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    item->setToolTip(item->text());
}

// Returns an empty string for a missing grid, a cell outside it and a cell never written, so the
// caller cannot tell these from a blank cell.
std::string GridCell(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid ? grid->item(row, col) : nullptr;
    return item ? item->text().toUtf8().toStdString() : std::string();
}

// The show timer has an interval of zero and fires once, which means as soon as the event loop
// gets its turn. An employee of -1 means that nobody is at the station.
StationServer::StationServer() {
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(0);
    QObject::connect(&showTimer_, &QTimer::timeout, [this] { showAnsweredReadings(); });
    for (int e = 0; e < StationElements; ++e) {
        StationComPort[e] = std::make_unique<serial::SerialPort>();
        // The element number is captured by value, so one handler serves all ports and still knows
        // which of them called.
        StationComPort[e]->OnComm = [this, e] { StationComPort_OnComm(e); };
        ComTimer[e] = std::make_unique<qtwin::Timer>();
        ComTimer[e]->setEnabled(false);
        ComTimer[e]->OnTimer = [this, e] { ComTimer_Timer(e); };
    }
    StationEmployee.fill(-1);
}

StationServer::~StationServer() = default;

// Created at the first call and never deleted, so its ports and timers are not torn down during
// static destruction, when the Qt application may be gone already.
StationServer& Stations() {
    static StationServer* server = new StationServer;  // lives to the end of the run
    return *server;
}

// Gives the element that carries the meter or door. With a shared port station 3 has the single
// element 3; otherwise it has element 7 for the meter or door and element 6, one below, for its
// reader.
int StationServer::StationElement(int station) { return G().SharedComPort ? station : 2 * station + 1; }

// Postponed results are shown first, so that a caller who decides by the text, as timerFired does
// with "Fail", reads the latest state.
std::string StationServer::StatusCell(int station, int col) {
    showAnsweredReadings();
    return GridCell(screen.StationStatusGrid, station + 1, col);
}

// Postponed results are shown before the new text; otherwise an older "Pass" or "Fail" would later
// overwrite it. showAnsweredReadings itself writes through this method, and its showing_ flag ends
// that recursion.
void StationServer::SetStatusCell(int station, int col, const std::string& text) {
    showAnsweredReadings();
    SetGridCell(screen.StationStatusGrid, station + 1, col, text);
}

// Qt keeps override cursors on a stack. Switching busy off empties the whole stack, so several
// busy calls in a row need only one call to undo them.
void StationServer::setPointer(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void StationServer::setUpScreen(bool keepLog) {
    showAnsweredReadings();
    SharedState& g = G();
    if (screen.MoreNameLabel) screen.MoreNameLabel->hide();
    if (QTableWidget* grid = screen.StationStatusGrid) {
        // The texts listed here are the longest ones a column has to show whole. Columns without a
        // list, such as the employee's name, are the ones that may shrink.
        ColumnTexts<7> texts;
        texts[0] = {SignedNumberText(MaxStations)};
        for (int s = 0; s < g.StationCount; ++s) texts[1].push_back(g.StationTable[s].Name);
        texts[2] = {"**ERROR**", "Inactive"};
        texts[3] = {"Found name - Activating exit door relay", "ComFail - button released too soon",
                    "Time up - employee did not test", "Scanning error - please rescan"};
        texts[6] = {SampleMeterLine};
        LayOutGrid(grid, g.StationCount + 1, StatusHeadings, StatusWidths, 7, texts, false);
        for (int s = 0; s < g.StationCount; ++s) {
            SetGridCell(grid, s + 1, 0, SignedNumberText(s + 1));
            SetGridCell(grid, s + 1, 1, g.StationTable[s].Name);
        }
        grid->show();
    }
    if (QTableWidget* grid = screen.LogGrid) {
        ColumnTexts<9> texts;
        texts[0] = {"00-00-0000"};
        texts[1] = {"00:00:00"};
        texts[2] = {SignedNumberText(MaxStations)};
        texts[5] = {"FAIL ***", "ComFail"};
        for (int c : {6, 7, 8}) texts[c] = {"Whi 000.0 Megohms"};
        // A set-up that changed nothing keeps the results shown so far.
        LayOutGrid(grid, keepLog ? std::max(2, grid->rowCount()) : 2, LogHeadings, LogWidths, 8, texts, true);
        grid->show();
    }
    if (screen.LogLabel) screen.LogLabel->show();
    if (screen.StationStatusLabel) screen.StationStatusLabel->show();
}

// Sets up and opens the port of one element, closing it first if it is open, so that number and
// line settings are changed on a closed port. An unusable port number does not stop the settings
// but prevents the opening, and the result is then false.
bool StationServer::OpenStationPort(int element, int port, bool readerElement, bool eightBits, bool reopening) {
    serial::SerialPort& sp = *StationComPort[element];
    setPointer(true);
    bool ok = true;
    if (sp.portOpen()) sp.setPortOpen(false);
    // The range is tested before the number is narrowed to 16 bits, so a large number cannot wrap
    // around into a valid one.
    if (port < 0 || port >= StationPortNumbers || !sp.setCommPort(static_cast<int16_t>(port))) ok = false;
    sp.setSettings(readerElement || eightBits ? "9600,N,8,1" : "9600,N,7,1");
    sp.setHandshaking(0);
    sp.setNullDiscard(true);
    sp.setInputMode(serial::InputMode::Text);
    sp.setInputLen(0);
    sp.setRThreshold(1);
    // Applied after the general settings, so that those of the reader type win.
    if (readerElement) {
        // The line of the reader type, as the single station's reader port
        // has it; the port watch keeps NUL bytes for every type.
        ApplyReaderLineSettings(sp, G().BarCodeFlag);
        if (reopening) sp.setNullDiscard(false);
    }
    if (ok && !sp.setPortOpen(true)) ok = false;
    if (sp.portOpen()) {
        // A meter or door line rests with DTR on, since timerFired drops it for the result pulse
        // and raises it again; a reader line stays with DTR off. The read that follows throws away
        // characters that came in during opening.
        sp.setDTREnable(false);
        if (!readerElement) sp.setDTREnable(true);
        (void)sp.input();
    }
    return ok;
}

// Only reports the problem; set-up carries on with the next port. After a reader's failure the
// caller replaces the "**ERROR**" in the row with "ERR***", after a meter's or door's failure it
// stays.
void StationServer::portProblem(int station, int port, const char* verb, int16_t ticks) {
    SetStatusCell(station, StatusColStat, "**ERROR**");
    host::current().beep();
    ShowCaptionedMessage("Com port problem.",
                         std::string("Error trying to ") + verb + " Com port " + SignedNumberText(port) +
                             ".  Please make sure the correct com port is selected in the setup menu.",
                         ticks, false);
}

// Builds a text that set-up compares with the one kept from the last time. An unshared station
// with reader type 2, eight data bits, reader port 3, meter port 4 and relay numbers of 0 gives
// "0,2,1,3,4,0,0,0". An inactive station or one with a number problem gives an empty text. The
// station's name is not part of it, so renaming does not restart a station.
std::string StationServer::stationConfiguration(int station, const StationNumbers& n) const {
    const SharedState& g = G();
    const StationRecord& r = g.StationTable[station];
    if (!IsActiveStatus(r.Status) || !n.problem.empty()) return std::string();
    // Everything that decides which ports the station opens and how.
    return std::to_string(g.SharedComPort != 0) + "," + std::to_string(g.BarCodeFlag) + "," +
           std::to_string(g.bUse8DataBits != 0) + "," + std::to_string(n.readerPort) + "," +
           std::to_string(n.meterPort) + "," + std::to_string(n.relay.doorPort) + "," + std::to_string(n.relay.relay) +
           "," + std::to_string(n.relay.seconds);
}

// Looks for a station without a meter whose element already holds this port open for its door,
// leaving out the element given as except. A port that is open for a meter does not count. Returns
// -1 when there is none or the port number is not positive.
int StationServer::doorElementWithPortOpen(int port, int except) const {
    if (port <= 0) return -1;
    const SharedState& g = G();
    const int count = std::clamp<int>(g.StationCount, 0, MaxStations);
    for (int s = 0; s < count; ++s) {
        const int e = StationElement(s);
        if (e == except || !StationComPort[e]->portOpen() || StationComPort[e]->commPort() != port) continue;
        const StationNumbers n = CheckStationNumbers(s, g.StationTable[s]);
        if (n.meterPort <= 0 && n.relay.doorPort == port) return e;
    }
    return -1;
}

// With separate ports the reader's element, e - 1, must be open as well. A door station whose own
// element is closed still counts as up while another door station holds the same port open.
bool StationServer::stationPortsUp(int station) const {
    const SharedState& g = G();
    const StationNumbers n = CheckStationNumbers(station, g.StationTable[station]);
    const int e = StationElement(station);
    if (g.SharedComPort) return StationComPort[e]->portOpen();
    if (!StationComPort[e - 1]->portOpen()) return false;
    if (StationComPort[e]->portOpen()) return true;
    return n.meterPort <= 0 && doorElementWithPortOpen(n.relay.doorPort, e) >= 0;
}

// Can be called on an element that is already at rest. The idle state matters as well as the
// closed port, because held timer ticks are compared with it and meter text is accepted only in
// the two testing states.
void StationServer::retireElement(int element) {
    if (element < 0 || element >= StationElements) return;
    ComTimer[element]->setEnabled(false);
    if (StationComPort[element]->portOpen()) StationComPort[element]->setPortOpen(false);
    StationPortState[element] = StationIdle;
}

// Forgets the employee, the collected text, the test and the held events of a station. Its ports
// and timers belong to retireElement. The atWork_ flag is left alone, because an interrupted
// handler is still on the stack and clears it in its own endWork.
void StationServer::retireStation(int station) {
    if (station < 0 || station > MaxStations) return;
    showAnsweredReadings();
    StationEmployee[station] = -1;
    StationClosedFlag[station] = 0;
    StationMeterText[station].clear();
    StationReaderText[station].clear();
    StationTest[station] = TestContext{};
    held_[station].clear();
    configuration_[station].clear();
    // Steps that may wait, such as a look-up or the writing of a record, note this counter
    // beforehand and compare it afterwards. A different value tells them to stop without touching
    // the station again.
    ++retirements_[station];
}

void StationServer::RetireAllStations() {
    for (int e = 0; e < StationElements; ++e) retireElement(e);
    for (int s = 0; s <= MaxStations; ++s) retireStation(s);
}

// Decides which stations may keep running, puts the others to rest, opens their ports and starts
// the port watch. A port that fails to open is reported and set-up goes on; the result is false
// only when a station has neither a meter port nor a door port.
bool StationServer::SetUpMultipleStations() {
    SharedState& g = G();
    const bool eightBitsAsked = g.bUse8DataBits != 0;
    const int count = std::clamp<int>(g.StationCount, 0, MaxStations);
    const bool shared = g.SharedComPort != 0;

    // A station keeps running through the set-up, with the employee who
    // waits there, when its configuration did not change and its ports are
    // up. Every other one is put to rest first, its ports closed and its
    // timers stopped, so that a port that moves to another element is free.
    std::array<bool, MaxStations> keep{};
    bool changed = false;
    for (int s = 0; s < MaxStations; ++s) {
        std::string wanted;
        if (s < count) {
            StationRecord& r = g.StationTable[s];
            r.Status = ToUpperAscii(r.Status);
            wanted = stationConfiguration(s, CheckStationNumbers(s, r));
        }
        // The test for an empty text is needed because a resting station has an empty
        // configuration_ too, and the two would otherwise count as equal.
        keep[s] = !wanted.empty() && wanted == configuration_[s] && stationPortsUp(s);
        // A station at rest both before and after is no change. If nothing changed, the rows of
        // the log grid are kept.
        if (!keep[s] && (!wanted.empty() || !configuration_[s].empty())) changed = true;
    }
    // Captures keep by reference, so that it can run again after entries were withdrawn. Elements
    // are marked first, since a kept station needs its reader element as well when ports are
    // separate.
    auto retireUnkept = [&] {
        std::array<bool, StationElements> kept{};
        for (int s = 0; s < MaxStations; ++s) {
            if (!keep[s]) continue;
            kept[StationElement(s)] = true;
            if (!shared) kept[StationElement(s) - 1] = true;
        }
        for (int e = 0; e < StationElements; ++e)
            if (!kept[e]) retireElement(e);
        // Goes one past the last station, because the per-station arrays have an entry at
        // MaxStations too; the first half of the condition keeps keep[] from being read there.
        for (int s = 0; s <= MaxStations; ++s)
            if (s >= MaxStations || !keep[s]) {
                // Read before retireStation, which clears both values. Only stations that were
                // running get their cells blanked.
                const bool wasRunning = !configuration_[s].empty() || StationEmployee[s] >= 0;
                retireStation(s);
                if (wasRunning && s < count)
                    for (int c : {StatusColAction, StatusColEmployeeId, StatusColEmployeeName, StatusColReadings})
                        SetStatusCell(s, c, "");
            }
    };
    // The grid is laid out first, so that the rows exist when retireUnkept blanks cells in them.
    setUpScreen(!changed);
    retireUnkept();
    // A kept door that shared another station's open port needs its own
    // port now when that station was put to rest.
    bool lostDoor = false;
    for (int s = 0; s < count; ++s)
        if (keep[s] && !stationPortsUp(s)) keep[s] = false, lostDoor = true;
    // One repetition is enough: a station withdrawn here had no open port of its own, so no other
    // door can have depended on it.
    if (lostDoor) retireUnkept();

    StationPortIndex.fill(0);
    // The ports used for a single station are released, since a remote station may be set to the
    // same port number.
    for (serial::SerialPort* single : {screen.ProxComm, screen.Comm1})
        if (single && single->commPort() >= 1 && single->commPort() <= 255) single->setPortOpen(false);

    // A station whose numbers are out of range is told once and left closed.
    auto refused = [&](int s, const StationNumbers& n) {
        // Written for good numbers as well, so that a station which has been corrected loses its
        // mark.
        StationRefused[s] = !n.problem.empty();
        if (!StationRefused[s]) return false;
        SetStatusCell(s, StatusColStat, "**ERROR**");
        ShowMessage(n.problem, 2);
        return true;
    };
    // The meter (or door relay) element; a door that another station has open
    // already is shared, not opened twice.
    auto openMeterElement = [&](int s, int e, int p, const StationNumbers& n, bool eightBits) {
        // Only a station without a meter may share a port this way. A station with a meter opens
        // its own even if a door uses the same number.
        if (n.meterPort <= 0 && doorElementWithPortOpen(p, e) >= 0) return;
        if (!OpenStationPort(e, p, false, eightBits)) portProblem(s, p, "read", 8);
    };
    if (!shared) {
        // Elements come in pairs: e = 4 is the reader of station 2 and e = 5 its meter or door.
        // The reader's turn comes first and checks the numbers for both.
        for (int e = 0; e < 2 * count; ++e) {
            const int s = e / 2;
            StationRecord& r = g.StationTable[s];
            if (!keep[s]) StationEmployee[s] = -1;
            const StationNumbers n = CheckStationNumbers(s, r);
            if (e % 2 == 0) {
                if (refused(s, n)) {
                    ++e;  // its meter element too
                    continue;
                }
            }
            const bool active = IsActiveStatus(r.Status);
            if (e % 2 == 0) {
                const int p = n.readerPort;
                if (!keep[s]) StationClosedFlag[s] = 0;
                // Maps a port number back to its element; adding 256 marks a reader. The reader of
                // station 1 is element 2 and is stored as 258, its meter is stored as plain 3.
                StationPortIndex[p] = static_cast<int16_t>(e + 256);
                SetStatusCell(s, StatusColStat, "OK");
                if (active) {
                    if (!keep[s] && !OpenStationPort(e, p, true, true)) portProblem(s, p, "read", 8);
                    SetStatusCell(s, StatusColStat, StationComPort[e]->portOpen() ? "OK" : "ERR***");
                } else {
                    SetStatusCell(s, StatusColStat, "Inactive");
                }
                g.MeterReplyText.clear();
                if (!keep[s]) StationReaderText[s].clear();
            } else {
                // The meter's port comes first. The door's port takes its place only at a station
                // without a meter.
                const int p = n.meterPort > 0 ? n.meterPort : n.relay.doorPort;
                if (p <= 0) {
                    ShowMessage("There is no meter nor relay comport defined for station " + std::to_string(s), 2);
                    setPointer(false);
                    return false;
                }
                StationPortIndex[p] = static_cast<int16_t>(e);
                // A station with a door port gets eight data bits even when the setting asks for
                // seven.
                if (active && !keep[s]) openMeterElement(s, e, p, n, eightBitsAsked || n.relay.doorPort > 0);
                g.MeterReplyText.clear();
                if (!keep[s]) StationMeterText[s].clear();
                // Stored once both elements have been dealt with, even if a port did not open. The
                // next set-up then finds the ports down through stationPortsUp and tries again.
                configuration_[s] = stationConfiguration(s, n);
            }
            if (!keep[s]) StationPortState[e] = StationIdle;
        }
    } else {
        // With a shared port the reader and the meter arrive on one line, so there is one element
        // per station and the reader's port number is not used.
        for (int s = 0; s < count; ++s) {
            StationRecord& r = g.StationTable[s];
            if (!keep[s]) StationEmployee[s] = -1;
            const StationNumbers n = CheckStationNumbers(s, r);
            if (refused(s, n)) continue;
            const int p = n.meterPort;
            StationPortIndex[p] = static_cast<int16_t>(s);
            if (IsActiveStatus(r.Status)) {
                if (!keep[s] && !OpenStationPort(s, p, false, true)) portProblem(s, p, "read", 8);
                SetStatusCell(s, StatusColStat, StationComPort[s]->portOpen() ? "OK" : "ERR***");
            } else {
                SetStatusCell(s, StatusColStat, "Inactive");
            }
            g.MeterReplyText.clear();
            configuration_[s] = stationConfiguration(s, n);
            if (keep[s]) continue;
            StationMeterText[s].clear();
            StationReaderText[s].clear();
            StationClosedFlag[s] = 0;
            StationPortState[s] = StationIdle;
        }
    }
    StationsReady = true;
    // The setting is in seconds, so 30 gives an interval of 30000 ms. At zero or less the watch is
    // not started here.
    if (g.PortStatusInterval > 0 && screen.CheckClosedComportsTimer) {
        screen.CheckClosedComportsTimer->setInterval(g.PortStatusInterval * 1000);
        screen.CheckClosedComportsTimer->setEnabled(true);
    }
    setPointer(false);
    return true;
}

// Closes all elements and forgets the stored configurations, so the next set-up opens each active
// station anew. Does nothing when no station is defined.
void StationServer::CloseRemoteComStations() {
    SharedState& g = G();
    if (g.StationCount < 1) return;
    setPointer(true);
    const int count = std::min<int>(g.StationCount, MaxStations);
    for (int s = 0; s < count; ++s) {
        StationRecord& r = g.StationTable[s];
        r.Status = ToUpperAscii(r.Status);
    }
    // Every element, also of stations made inactive since they opened, and
    // every timer: nothing answers once the server has stopped.
    RetireAllStations();
    setPointer(false);
}

// --- receiver ------------------------------------------------------------------------------

int StationServer::StationOfElement(int element) {
    // The reverse of StationElement: with separate ports the elements 6 and 7 both belong to
    // station 3. Returns -1 for an element that has no station, which callers must check before
    // using it as an index.
    if (element < 0 || element >= StationElements) return -1;
    const int s = G().SharedComPort ? element : element / 2;
    return s < MaxStations ? s : -1;
}

bool StationServer::StationAtWork(int station) const {
    return station >= 0 && station <= MaxStations && atWork_[station];
}

// Returns true when the event was taken over, and the caller must then leave it alone. Needed
// because a look-up, a message or a wait for the log lets further events in before the first one
// is finished.
bool StationServer::holdWhileAtWork(int station, const HeldEvent& event) {
    if (!atWork_[station]) return false;
    std::deque<HeldEvent>& held = held_[station];
    if (event.timer) {
        // Stopped, so that it does not come again; served later only when the
        // work left the element's timer and state as they were.
        ComTimer[event.element]->setEnabled(false);
        held.push_back(event);
        return true;
    }
    // The characters wait in the port; one read later takes all of them.
    for (const HeldEvent& h : held)
        if (!h.timer && h.element == event.element) return true;
    held.push_back(event);
    return true;
}

void StationServer::beginWork(int station) { atWork_[station] = true; }

// Clears the flag before serving held events, since each of them goes through the normal entry
// point and would be held again otherwise. That entry point ends in endWork too, so the nested
// call may already empty the queue.
void StationServer::endWork(int station) {
    atWork_[station] = false;
    // In arrival order; what arrives while a held event is served is held
    // behind the others.
    std::deque<HeldEvent>& held = held_[station];
    while (!held.empty() && !atWork_[station]) {
        // Copied and removed before it is served, because serving it can add to the queue or,
        // through retireStation, clear it.
        const HeldEvent h = held.front();
        held.pop_front();
        if (h.timer) {
            // A tick is dropped when the work has restarted the timer or moved the element to
            // another state, as it would then end a wait it does not belong to.
            if (!ComTimer[h.element]->running() && StationPortState[h.element] == h.state) ComTimer_Timer(h.element);
        } else {
            StationComPort_OnComm(h.element);
        }
    }
}

// Entry point for received characters; other port events are ignored. The work is enclosed by
// beginWork and endWork, so one station never handles two events at once.
void StationServer::StationComPort_OnComm(int index) {
    if (index < 0 || index >= StationElements) return;
    if (StationComPort[index]->commEvent() != serial::ComEvReceive) return;
    const int s = StationOfElement(index);
    if (s < 0) return;
    if (holdWhileAtWork(s, {index, false, 0})) return;
    beginWork(s);
    receive(index);
    endWork(s);
}

// Sorts the characters by wiring. On a shared port the content decides between badge and meter;
// with separate ports an even element is a reader and an odd one a meter or door.
void StationServer::receive(int index) {
    SharedState& g = G();
    serial::SerialPort& port = *StationComPort[index];

    if (g.SharedComPort) {
        // A single character stays in the port until another one joins it.
        if (port.inBufferCount() < 2) return;
        const std::string raw = port.input();
        if (raw.empty()) return;
        std::string text;
        for (char c : raw) {
            const int code = static_cast<unsigned char>(c) & 127;
            // Control codes below 10 are dropped after the eighth bit is cleared; line feed (10)
            // and carriage return (13) stay, because they end a badge line.
            if (code >= 10) text += static_cast<char>(code);
        }
        if (text.empty()) return;
        bool badge = true;
        for (char c : text) {
            const int code = static_cast<unsigned char>(c);
            // A badge consists of digits, line ends and characters from "A" upwards. A meter piece
            // such as "W=00.50M" fails at "=", which has code 61, and is passed on as meter text.
            if (!(code == 10 || code == 13 || (code >= '0' && code <= '9') || code >= 'A')) {
                badge = false;
                break;
            }
        }
        if (badge) {
            takeReaderBytes(index, text);
            g.MeterReplyText.clear();
            HandleGeneralRS232ReadingMultiple(static_cast<int16_t>(index));
            return;
        }
        StationMeterText[index] += text;
        meterText(index, index);
        return;
    }

    const int s = index / 2;
    if (index % 2 == 0) {
        if (g.BarCodeFlag == 5) {
            // For this type the characters stay in the port and timerFired reads them. A running
            // timer is not restarted, so the reading is taken 100 ms after its first characters.
            if (!ComTimer[index]->running()) {
                ComTimer[index]->setInterval(100);
                ComTimer[index]->setEnabled(true);
            }
            return;
        }
        takeReaderBytes(s, port.input());
        switch (g.BarCodeFlag) {
        case 2:
            HandleProxReadingMultiple(static_cast<int16_t>(s));
            break;
        case 3:
            // The characters are collected here but decoded by timerFired, 200 ms after the first
            // of them, so that a frame arriving in pieces is decoded once.
            if (!ComTimer[index]->running()) {
                ComTimer[index]->setInterval(200);
                ComTimer[index]->setEnabled(true);
            }
            break;
        case 4:
            HandleGeneralRS232ReadingMultiple(static_cast<int16_t>(s));
            break;
        default:
            host::current().beep();
            ShowCaptionedMessage("Setup problem.",
                                 "Please make sure that an RS232 reader type (HID, Casi, or General RS232) is "
                                 "selected the Setup Employee Selection window.",
                                 8, false);
            break;
        }
        return;
    }
    // The whole collected text is masked again with each piece, which changes nothing in the part
    // already done.
    StationMeterText[s] = Mask7(StationMeterText[s] + port.input());
    meterText(s, index);
}

// Collects a meter line and evaluates it once it has MeterReplyLength characters. Text that does
// not begin with "W", or that comes while the element is neither awaiting a test nor in the middle
// of a line, is thrown away.
void StationServer::meterText(int s, int element) {
    SharedState& g = G();
    g.MeterReplyText = StationMeterText[s];
    const std::string text = StationMeterText[s];
    if (text.empty()) return;
    if (text[0] != 'W') {
        StationMeterText[s].clear();
        return;
    }
    if (StationPortState[element] != StationAwaitingTest && StationPortState[element] != StationReadingMeter) {
        StationMeterText[s].clear();
        return;
    }
    // Each piece starts the second anew. If the line then stays silent, timerFired finds this
    // state and treats the line as broken off.
    StationPortState[element] = StationReadingMeter;
    qtwin::Timer& timer = *ComTimer[element];
    timer.setEnabled(false);
    timer.setInterval(1000);
    timer.setEnabled(true);
    // A whole line is shown once its meter has the answer.
    if (text.size() < MeterReplyLength) {
        SetStatusCell(s, StatusColReadings, text);
        return;
    }

    timer.setEnabled(false);
    const auto station = static_cast<int16_t>(s);
    const unsigned retirements = retirements_[s];
    const bool passed = CheckReadingsMultiple(station);
    // The record may have waited for the log, letting other stations run;
    // what follows reads this station's own test alone. A station put to
    // rest meanwhile answers nothing.
    if (retirements_[s] != retirements) return;
    // Cleared only now, because CheckReadingsMultiple copies its reading from this text.
    StationMeterText[s].clear();
    const TestContext& own = StationTest[s];
    // A line that is no reading (or nobody to judge it for) gets no answer:
    // the statuses are still those of an earlier evaluation. Any other
    // reading's meter hears its result before the screen changes.
    const bool answered = passed || (own.employee >= 0 && own.test.ReplyFormatError == 0);
    if (answered) {
        SendResultsBackToMeterMultiple(station);
        // Holds copies of everything to be shown, including the log row, since the station's test
        // may hold a newer reading by the time a postponed show runs.
        AnsweredShow show;
        show.station = station;
        show.readings = own.test.MeterReplyText;
        show.passed = passed;
        show.logRow = logGridCells(station, show.logCells);
        shows_.push_back(std::move(show));
        // If another station has meter characters waiting, drawing is put off to the zero timer,
        // so that slow screen work does not delay that meter's answer.
        if (otherMeterLineWaiting(s)) showTimer_.start();
        else showAnsweredReadings();
        return;
    }
    // No answer: the employee may press again.
    ShowCheckedReadings(station);
    SetStatusCell(s, StatusColAction, "ComFail - please test again");
    AddResultToLogGrid(station);
    int32_t ms = 0;
    // With the employee still noted, ms = 0 makes ReStartMeterTimer use the retest time. Without
    // one there is nobody to wait for.
    if (StationEmployee[s] >= 0)
        ReStartMeterTimer(station, ms);
    else
        StopMeterTimer(station);
}

// Draws the postponed results in the order they were answered. The list is swapped out first, so
// that one added meanwhile does not disturb the loop, and the flag stops the nested calls that
// come from SetStatusCell.
void StationServer::showAnsweredReadings() {
    showTimer_.stop();
    if (showing_ || shows_.empty()) return;
    showing_ = true;
    std::vector<AnsweredShow> shows;
    shows.swap(shows_);
    for (const AnsweredShow& a : shows) {
        closeSingleTestWindows();
        SetStatusCell(a.station, StatusColAction, "Checking Readings");
        SetStatusCell(a.station, StatusColReadings, a.readings);
        SetStatusCell(a.station, StatusColAction, a.passed ? "Pass" : "Fail");
        if (a.logRow) appendLogGridRow(a.logCells);
    }
    showing_ = false;
}

// Only stations that await a test or are in the middle of a line count, because meterText would
// discard characters of the others.
bool StationServer::otherMeterLineWaiting(int station) {
    const int count = std::clamp<int>(G().StationCount, 0, MaxStations);
    for (int st = 0; st < count; ++st) {
        if (st == station) continue;
        const int e = StationElement(st);
        if (e < 0 || e >= StationElements) continue;
        if (StationPortState[e] != StationAwaitingTest && StationPortState[e] != StationReadingMeter) continue;
        serial::SerialPort& port = *StationComPort[e];
        if (port.portOpen() && port.inBufferCount() > 0) return true;
    }
    return false;
}

// --- evaluation and result bytes -----------------------------------------------------------

bool StationServer::CheckReadingsMultiple(int16_t station) {
    SharedState& g = G();
    // False means either a failed test or no judgement at all. The caller tells them apart by the
    // employee in the station's test and by ReplyFormatError.
    if (station < 0 || station > MaxStations) return false;
    // The station's own test from here to its answer: its employee, read
    // once, and the text it collected.
    TestContext& own = StationTest[station];
    const int32_t employee = StationEmployee[station];
    // The index is checked against the employee table, so one outside it counts as nobody and the
    // reading is not evaluated.
    own.employee = employee >= 0 && employee < g.Employees.Slots() ? employee : -1;
    if (own.employee < 0) return false;
    own.test.MeterReplyText = StationMeterText[station];
    return EvaluateStationReading(own, g.TestStationId + ShortNumberText(station));
}

void StationServer::closeSingleTestWindows() {
    qtwin::Unload<PressForm>();
    qtwin::Unload<CartoonForm>();
    if (qtwin::IsLoaded<ErrMsgFrm>()) qtwin::Unload<ErrMsgFrm>();  // its closing records the message
}

void StationServer::ShowCheckedReadings(int16_t station) {
    showAnsweredReadings();
    closeSingleTestWindows();
    // Without an employee in the station's test its row is left unchanged, as nothing was judged.
    if (station < 0 || station > MaxStations || StationTest[station].employee < 0) return;
    SetStatusCell(station, StatusColAction, "Checking Readings");
    SetStatusCell(station, StatusColReadings, StationTest[station].test.MeterReplyText);
}

// Sends the result and starts the sequence that timerFired completes: 40 ms later DTR goes off,
// and after the time stored here it comes on again. The timer starts even with the port closed, so
// the element does not remain in a sent state.
void StationServer::SendResultsBackToMeterMultiple(int16_t station) {
    SharedState& g = G();
    if (station < 0 || station > MaxStations) return;
    const int element = StationElement(station);
    if (element < 0 || element >= StationElements) return;
    ComTimer[element]->setEnabled(false);
    const CurrentTestBlock& t = StationTest[station].test;
    const MeterResultCode rc = ResultCodeFor(t.WristStatus, t.LeftFootStatus, t.RightFootStatus);
    StationResultTime[station] = static_cast<int16_t>(rc.dtrOffMs);
    serial::SerialPort& port = *StationComPort[element];
    std::string bytes(1, static_cast<char>(rc.code));
    if (g.SendSecondResultByte) bytes += static_cast<char>(rc.flags);
    if (port.portOpen()) port.output(bytes);
    // Code 255 is the pass. It leads to an idle station after the pulse, while any other code
    // leads back to waiting for a test.
    StationPortState[element] = rc.code == 255 ? StationPassSent : StationFailSent;
    // At 9600 baud with ten bits to a character, two bytes take about 2 ms, so they are well past
    // the line before DTR drops.
    ComTimer[element]->setInterval(40);
    ComTimer[element]->setEnabled(true);
}

// --- station timers --------------------------------------------------------------------------

namespace {

// Turns the setting into whole milliseconds, 2.5 seconds giving 2500. Zero and negative values
// give 0, and very large ones stop at the 32-bit limit instead of overflowing in the conversion.
int32_t RetestMs() {
    const double ms = std::round(static_cast<double>(G().SecondsToRetest) * 1000.0);
    return ms > 0 ? static_cast<int32_t>(std::min(ms, 2147483647.0)) : 0;
}

// Characters that arrive around the pulse are discarded, so that they cannot become the start of
// the next meter line.
void Drain(serial::SerialPort& port) {
    port.setInBufferCount(0);
    (void)port.input();
}

}  // namespace

// The idle state also makes meterText ignore what the meter sends from now on.
void StationServer::StopMeterTimer(int16_t station) {
    const int e = StationElement(station);
    if (e < 0 || e >= StationElements) return;
    ComTimer[e]->setEnabled(false);
    StationPortState[e] = StationIdle;
}

// A value of ms below 1 is replaced by the retest time, in the caller's variable too. The element
// always ends up awaiting a test with the closed flag cleared, which is why openExitDoor sets its
// own door state and flag after this call, not before.
void StationServer::ReStartMeterTimer(int16_t station, int32_t& ms) {
    // In 32 bits, so that door hold times of 33 seconds and more are timed.
    if (ms < 1) ms = RetestMs();
    const int e = StationElement(station);
    if (station < 0 || station > MaxStations || e < 0 || e >= StationElements) return;
    StationClosedFlag[station] = 0;
    StationPortState[e] = StationAwaitingTest;
    ComTimer[e]->setEnabled(false);
    ComTimer[e]->setInterval(ms);
    ComTimer[e]->setEnabled(true);
}

// A timeout of 30 seconds gives 30000 ms. A timeout of 0 falls back to the retest time in
// ReStartMeterTimer.
void StationServer::StartMeterTimer(int16_t station) {
    int32_t ms = G().TestTimeoutSeconds * 1000;
    ReStartMeterTimer(station, ms);
}

void StationServer::ComTimer_Timer(int index) {
    if (index < 0 || index >= StationElements) return;
    const int s = StationOfElement(index);
    if (s < 0) {
        ComTimer[index]->setEnabled(false);
        return;
    }
    // The state at the moment of the tick is held with it, so that endWork can see whether the
    // tick still applies.
    if (holdWhileAtWork(s, {index, true, StationPortState[index]})) return;
    beginWork(s);
    timerFired(index);
    endWork(s);
}

// Moves an element on by one state. The timer is switched off first, so each tick counts once and
// a state that needs another one arms it again. A reader element has no states; its tick means
// that the collected characters are due for decoding.
void StationServer::timerFired(int index) {
    SharedState& g = G();
    qtwin::Timer& timer = *ComTimer[index];
    timer.setEnabled(false);
    const bool shared = g.SharedComPort != 0;
    const int s = shared ? index : index / 2;
    serial::SerialPort& port = *StationComPort[index];
    auto rearm = [&timer](int ms) {
        timer.setInterval(ms);
        timer.setEnabled(true);
    };
    if (!shared && index % 2 == 0) {
        if (g.BarCodeFlag == 5) {
            // The characters are taken out before the port is closed and opened again, and decoded
            // after that.
            takeReaderBytes(s, port.input());
            if (port.portOpen()) {
                port.setPortOpen(false);
                port.setPortOpen(true);
            }
        }
        HandleProxReadingMultiple(static_cast<int16_t>(s));
        return;
    }
    const std::string stationId = g.TestStationId + ShortNumberText(s);
    switch (StationPortState[index]) {
    case StationAwaitingTest: {
        StationPortState[index] = StationIdle;
        // Kept in a local variable because the station is freed at once, while the exit record
        // below still needs the employee.
        const int32_t employee = StationEmployee[s];
        StationEmployee[s] = -1;
        // After a failed test the row says so, and neither the closed flag nor an exit record is
        // set. Only an employee who never tested is logged as leaving, and only when that setting
        // is on.
        if (StatusCell(s, StatusColAction) == "Fail") {
            SetStatusCell(s, StatusColAction, "Time up - employee failed test");
        } else {
            SetStatusCell(s, StatusColAction, "Time up - employee did not test");
            StationClosedFlag[s] = -1;
            if (g.LogExitTime) {
                g.CurrentEmployeeIndex = employee;
                if (employee >= 0) WriteExitRecord(stationId, employee);
            }
        }
        break;
    }
    case StationReadingMeter: {
        // The line stopped short: a communications failure of this station's
        // own test, logged and shown from its own values.
        TestContext& own = StationTest[s];
        // May be -1 when nobody is noted. The row then still shows the failure, but no record is
        // written.
        own.employee = StationEmployee[s];
        own.test.ReplyFormatError = 1;
        StationMeterText[s].clear();
        SetStatusCell(s, StatusColAction, "ComFail - button released too soon");
        // State and timer are settled before the record is written, since the writing may wait and
        // the station may be put to rest in the meantime.
        StationPortState[index] = StationAwaitingTest;
        rearm(RetestMs());
        if (own.employee >= 0) {
            PublishTestValues(own);
            const unsigned retirements = retirements_[s];
            WriteTestRecord(stationId, own.employee, own.test);
            if (retirements_[s] == retirements) AddResultToLogGrid(static_cast<int16_t>(s));
        }
        break;
    }
    case StationPassSent:
    case StationFailSent:
        // Second step of the answer: DTR goes off for the time that SendResultsBackToMeterMultiple
        // stored. Pass and fail keep separate pulse states, because they end differently.
        port.setDTREnable(false);
        Drain(port);
        StationPortState[index] = StationPortState[index] == StationPassSent ? StationPassPulse : StationFailPulse;
        rearm(StationResultTime[s]);
        break;
    case StationPassPulse:
        // After a pass no timer is armed. The employee stays noted in StationEmployee, which lets
        // the next badge at an RS232 station log his exit.
        port.setDTREnable(true);
        Drain(port);
        StationPortState[index] = StationIdle;
        break;
    case StationFailPulse:
        // After a fail the same employee may press again within the retest time without showing
        // his badge.
        port.setDTREnable(true);
        Drain(port);
        StationPortState[index] = StationAwaitingTest;
        rearm(RetestMs());
        break;
    case StationDoorOpen:
        // The hold time is over, and nothing is sent to the relay here. The same badge shown from
        // now on activates the relay again, because openExitDoor no longer finds the door state.
        StationPortState[index] = StationIdle;
        SetStatusCell(s, StatusColAction, "");
        break;
    default:
        ShowMessage("Problem getting meter RS232 reading", 2);
        break;
    }
}

}  // namespace velmora
