// A multi-station server over real pseudo-terminals: the shared state with
// a few employees, the status and measurement grids, and helpers that play
// the stations' readers, meters and relay controllers on the far ends.
#pragma once

#include <QApplication>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/employee_table.h"
#include "core/state.h"
#include "stations/station_server.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora::vtest {

using namespace std::chrono_literals;

// A wrist-and-feet reading that passes, and one whose wrist is high.
inline const std::string kGood = "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";
inline const std::string kWristHigh = "W=12.00M=HI, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";

inline void SetStation(int row, const std::string& reader, const std::string& meter, const std::string& status,
                       const std::string& relay = "") {
    StationRecord& r = G().StationTable[row];
    r.Name = "Station " + std::to_string(row + 1);
    r.ReaderPort = reader;
    r.MeterPort = meter;
    r.Status = status;
    r.RelayCode = relay;
}

class StationFixture : public QtTest {
protected:
    TempProgramDir dir;
    ScriptedHost h;
    std::vector<std::unique_ptr<PtyPair>> ptys;
    std::unique_ptr<QTableWidget> grid = std::make_unique<QTableWidget>();
    std::unique_ptr<QTableWidget> logGrid = std::make_unique<QTableWidget>();

    void SetUp() override {
        h.onDoEvents = [](int) { pump(); };
        SharedState& g = G();
        g.BarCodeFlag = 4;
        g.SecondsToRetest = 10;
        g.PortStatusInterval = 0;
        g.SendSecondResultByte = -1;
        g.TestStationId = "A01";
        g.RemoteDbUsage = 4;
        g.AddUnknownIdMode = 0;
        g.BadgeCharacterMask = "0";
        g.CertExpiredAccess = 0;
        addEmployee("Doe", "Jane", "A-17", "004567");
        addEmployee("Roe", "Rick", "B-22", "778899");
        grid->resize(900, 300);
        logGrid->resize(900, 400);
        StationServer& s = Stations();
        s.screen = {};
        s.screen.StationStatusGrid = grid.get();
        s.screen.LogGrid = logGrid.get();
    }
    void TearDown() override {
        StationServer& s = Stations();
        for (int e = 0; e < StationElements; ++e) {
            s.ComTimer[e]->setEnabled(false);
            s.StationComPort[e]->setPortOpen(false);
            s.StationComPort[e]->clearTrace();
            s.StationPortState[e] = 0;
        }
        s.screen = {};
        s.StationEmployee.fill(-1);
        s.StationClosedFlag.fill(0);
        s.StationRefused.fill(false);
        for (auto& t : s.StationMeterText) t.clear();
        for (auto& t : s.StationReaderText) t.clear();
        s.StationsReady = false;
        QCoreApplication::processEvents();
    }

    // Adds an employee who tests wrist and feet with the meter's limits.
    int addEmployee(const std::string& last, const std::string& first, const std::string& id,
                    const std::string& badge) {
        SharedState& g = G();
        EmployeeRecord e;
        e.LastName = last;
        e.FirstName = first;
        e.FullName = last + ", " + first;
        e.EmployeeId = id;
        e.Badge = badge;
        e.WristEnable = -1;
        e.FootEnable = -1;
        e.WristMin = e.WristMax = e.FootMin = e.FootMax = -1;
        e.Attendance = std::string(AttendanceLength, 'A');
        const int32_t i = g.EmployeeCount;
        g.Employees.EnsureSlots(i + 1);
        g.Employees.SetRecord(i, e);
        g.EmployeeCount = i + 1;
        return i;
    }

    PtyPair& pty(int port) {
        ptys.push_back(std::make_unique<PtyPair>(dir.path(), port));
        return *ptys.back();
    }
    // The device on COM `n`, made when it is not there yet.
    PtyPair& port(int n) {
        for (auto& p : ptys)
            if (p->linkPath().filename() == "COM" + std::to_string(n)) return *p;
        return pty(n);
    }
    // Two active test stations: station 1 reads on COM `first` and tests on
    // COM first + 1, station 2 on the next two; all four devices there.
    // True when the set-up ran to its end.
    bool twoStations(int first) {
        G().StationCount = 2;
        SetStation(0, std::to_string(first), std::to_string(first + 1), "A");
        SetStation(1, std::to_string(first + 2), std::to_string(first + 3), "A");
        for (int p = first; p < first + 4; ++p) port(p);
        return Stations().SetUpMultipleStations();
    }
    static void pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    static bool until(const std::function<bool()>& done, int ms = 3000) { return PollUntil(done, ms, pump); }
    // Lets the events run for `ms`.
    static void idle(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) pump();
    }

    std::string cell(int row, int col) const {
        QTableWidgetItem* i = grid->item(row, col);
        return i ? i->text().toUtf8().toStdString() : std::string();
    }
    std::string logCell(int row, int col) const {
        QTableWidgetItem* i = logGrid->item(row, col);
        return i ? i->text().toUtf8().toStdString() : std::string();
    }
    std::string logText() const {
        std::ifstream in(dir.file("LOG.TXT"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream in(logText());
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && l != "\r") lines.push_back(l);
        return lines;
    }
    // A Casi stream of a hex text: one character per bit, 255 for a one.
    static std::string CasiBits(const std::string& hexText) {
        std::string bits;
        for (char digit : hexText) {
            const int v = digit <= '9' ? digit - '0' : digit - 'A' + 10;
            for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '\xff' : '\x01';
        }
        return bits;
    }
    static std::string hex(const std::string& bytes) {
        std::string out;
        char buf[4];
        for (unsigned char c : bytes) {
            std::snprintf(buf, sizeof buf, "%02X ", c);
            out += buf;
        }
        if (!out.empty()) out.pop_back();
        return out;
    }
};

}  // namespace velmora::vtest
