// The port watch of the multi-station server: every PortStatusInterval
// seconds it reopens the ports of active stations that it finds closed (a
// device that went away and came back), rewrites the "Stat" column, puts
// inactive stations to rest and empties the receive buffers.
#include <algorithm>

#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "stations/station_server.h"
#include "stations/station_table.h"

namespace velmora {

void StationServer::CheckClosedComportsTimer_Timer() {
    SharedState& g = G();
    if (g.StationCount <= 1 || !StationsReady || g.PortStatusInterval <= 0) return;
    setPointer(true);
    const int count = std::min<int>(g.StationCount, MaxStations);

    // Opens a closed element of an active station; a failure is shown (one
    // tick) and the run goes on.
    auto reopen = [&](int s, int e, int port, bool reader, bool eightBits) {
        if (StationComPort[e]->portOpen()) return;
        // Two exit doors on one relay controller: the station that opened its
        // port serves both doors.
        if (!reader && CheckStationNumbers(s, g.StationTable[s]).meterPort <= 0 && doorElementWithPortOpen(port, e) >= 0)
            return;
        if (!OpenStationPort(e, port, reader, eightBits, true)) portProblem(s, port, "reopen", 1);
    };
    auto noPort = [&](int s) {
        ShowMessage("There is no meter nor relay comport defined for station " + std::to_string(s), 2);
        setPointer(false);
    };

    if (g.SharedComPort) {
        for (int s = 0; s < count; ++s) {
            StationRecord& r = g.StationTable[s];
            r.Status = ToUpperAscii(r.Status);
            const StationNumbers n = CheckStationNumbers(s, r);
            if (!n.problem.empty()) {
                // Told at the set-up; it stays closed until it is corrected.
                SetStatusCell(s, StatusColStat, "**ERROR**");
            } else {
                const int port = n.meterPort > 0 ? n.meterPort : n.relay.doorPort;
                if (port <= 0) return noPort(s);
                StationPortIndex[port] = static_cast<int16_t>(s);
                if (IsActiveStatus(r.Status)) {
                    reopen(s, s, port, false, true);
                    SetStatusCell(s, StatusColStat, StationComPort[s]->portOpen() ? "OK" : "ERR***");
                } else {
                    SetStatusCell(s, StatusColStat, "Inactive");
                    ComTimer[s]->setEnabled(false);
                    StationPortState[s] = StationIdle;
                    StationEmployee[s] = -1;
                }
            }
            g.MeterReplyText.clear();
            StationMeterText[s].clear();
            StationReaderText[s].clear();
        }
    } else {
        for (int e = 0; e < 2 * count; ++e) {
            const int s = e / 2;
            StationRecord& r = g.StationTable[s];
            r.Status = ToUpperAscii(r.Status);
            const StationNumbers n = CheckStationNumbers(s, r);
            const bool active = IsActiveStatus(r.Status);
            if (!n.problem.empty()) {
                SetStatusCell(s, StatusColStat, "**ERROR**");
            } else if (e % 2 == 1) {
                const int port = n.meterPort > 0 ? n.meterPort : n.relay.doorPort;
                if (port <= 0) return noPort(s);
                StationPortIndex[port] = static_cast<int16_t>(e);
                if (active)
                    reopen(s, e, port, false, g.bUse8DataBits != 0 || n.relay.doorPort > 0);
                else
                    ComTimer[e]->setEnabled(false), StationPortState[e] = StationIdle;
            } else {
                const int port = n.readerPort;
                StationPortIndex[port] = static_cast<int16_t>(e + 256);
                SetStatusCell(s, StatusColStat, "OK");
                if (active) {
                    reopen(s, e, port, true, true);
                    SetStatusCell(s, StatusColStat, StationComPort[e]->portOpen() ? "OK" : "ERR***");
                } else {
                    SetStatusCell(s, StatusColStat, "Inactive");
                    ComTimer[e]->setEnabled(false);
                    StationPortState[e] = StationIdle;
                    StationEmployee[s] = -1;
                }
            }
            g.MeterReplyText.clear();
            (e % 2 == 1 ? StationMeterText : StationReaderText)[s].clear();
        }
    }
    StationsReady = true;
    setPointer(false);
}

}  // namespace velmora
