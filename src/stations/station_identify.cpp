// Identification at the remote stations: the readings collected for a
// station (proximity cards, the Casi 44-character frame, General RS232
// lines and badges taken from a shared meter port) are decoded, looked up
// by the one look-up sequence, checked for leave status "X" and
// certification, and then make the station wait for the employee's test or
// open its exit door. The station's row of the status grid shows each step.
#include "core/employee.h"
#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "identification/certification.h"
#include "identification/lookup.h"
#include "identification/readers.h"
#include "platform/host.h"
#include "stations/station_server.h"
#include "stations/station_table.h"

namespace velmora {

namespace {

std::string StationText(int station) { return G().TestStationId + ShortNumberText(station); }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The HID5352 line at a station: blanks trimmed at both ends, then up to two
// trailing characters of code 33 or less (the CR and LF).
std::string HidStationHex(const std::string& reading) {
    std::size_t b = 0, e = reading.size();
    while (b < e && reading[b] == ' ') ++b;
    while (e > b && reading[e - 1] == ' ') --e;
    std::string hex = reading.substr(b, e - b);
    for (int i = 0; i < 2 && !hex.empty() && static_cast<unsigned char>(hex.back()) <= 33; ++i) hex.pop_back();
    return hex;
}

}  // namespace

void StationServer::scanningBadge(int16_t station, const std::string& shownId) {
    SetStatusCell(station, StatusColAction, "Scanning badge");
    SetStatusCell(station, StatusColEmployeeId, shownId);
    SetStatusCell(station, StatusColEmployeeName, "");
    SetStatusCell(station, StatusColReadings, "");
}

void StationServer::takeReaderBytes(int station, const std::string& bytes) {
    // A badge's bytes come within a fraction of a second.
    constexpr auto kUnfinishedReading = std::chrono::seconds(2);
    std::string& reading = StationReaderText[station];
    const auto now = host::Now();
    const auto last = readerBytesAt_[station];
    if (!reading.empty() && (now - last > kUnfinishedReading || now < last)) reading.clear();
    reading += bytes;
    readerBytesAt_[station] = now;
}

void StationServer::finishIdentification(int16_t station, int32_t employee) {
    StationReaderText[station].clear();
    StationEmployee[station] = employee >= 0 ? employee : -1;
}

// Today's leave letter and the certification of the employee found; the
// refusal goes to the station's "Action" cell. The check may show a window
// and let other stations identify their own employees meanwhile: the caller
// keeps using `employee`, never the shared current employee.
bool StationServer::admitted(int16_t station, int32_t employee) {
    if (LeaveLetterIsX(employee)) {
        SetStatusCell(station, StatusColAction, "Badge has eXpired");
        return false;
    }
    G().CurrentEmployeeIndex = employee;
    if (!CheckCertificationExpiry()) {
        SetStatusCell(station, StatusColAction, "Certification expired");
        return false;
    }
    return true;
}

// --- proximity cards -----------------------------------------------------------------------

void StationServer::HandleProxReadingMultiple(int16_t station) {
    if (station < 0 || station >= MaxStations) return;
    SharedState& g = G();
    std::string& reading = StationReaderText[station];
    const std::size_t n = reading.size();
    const int16_t type = g.BarCodeFlag;
    g.CurrentEmployeeIndex = -1;
    if (n < (type == ReaderHidRw400 ? 3u : 4u)) return;

    std::string hex;
    if (type == ReaderCasi) {
        if (g.UseProxMiddleBits > 30) {
            if (n >= 40) {
                IdentifyByBadgeNumberMultiple(station);
                return;
            }
            // The rest of the frame may still come: the next collection is
            // appended to these characters.
            SetStatusCell(station, StatusColAction, "Error Scan Again");
            SetStatusCell(station, StatusColEmployeeId, ReaderBytesText(reading));
            SetStatusCell(station, StatusColEmployeeName, "");
            SetStatusCell(station, StatusColReadings, "");
            return;
        }
        StationEmployee[station] = -1;
        hex = ConvertCasiBitsToHex(reading);
    } else if (type == ReaderHidRw400) {
        const auto converted = ConvertRw400FrameToHex(reading);
        if (!converted) {  // the reader's own read error
            reading.clear();
            return;
        }
        hex = *converted;
    } else {
        if (!IsLineEnd(reading.back())) return;  // the line goes on
        hex = HidStationHex(reading);
    }
    if (DropEmptyBadgeReading(hex)) {
        reading.clear();
        return;
    }

    scanningBadge(station, hex);
    const BadgeBits bits = ExtractBadgeBits(hex, g.SkipProxBits, g.UseProxMiddleBits);
    if (!bits.ok) {
        SetStatusCell(station, StatusColAction, "Scanning error - please rescan");
        host::current().beep();
        reading.clear();
        return;
    }
    identifyDecodedBadge(station, hex, static_cast<double>(bits.badge));
    if (screen.ClearEntryBox) screen.ClearEntryBox();
}

void StationServer::IdentifyByBadgeNumberMultiple(int16_t station) {
    if (station < 0 || station >= MaxStations) return;
    SharedState& g = G();
    g.CurrentEmployeeIndex = -1;
    StationEmployee[station] = -1;
    const std::string stream = StationReaderText[station];
    if (screen.ClearEntryBox) screen.ClearEntryBox();
    const std::string hex = ConvertCasiBitsToHex(stream);
    const uint64_t number = DecodeCardStreamBadge(stream);
    scanningBadge(station, hex);
    identifyDecodedBadge(station, BadgeNumberText(number), static_cast<double>(number));
}

void StationServer::identifyDecodedBadge(int16_t station, const std::string& key, double number) {
    const unsigned retirements = retirements_[station];
    const int32_t found = LookUpEmployee({key, MatchBadgeNumber(number), key, Enrolment::Silent});
    if (retirements_[station] != retirements) return;  // put to rest while the look-up waited
    const int32_t noted = StationPortState[StationElement(station)];
    const int noteInterval = ComTimer[StationElement(station)]->interval();
    StopMeterTimer(station);
    if (found < 0) {
        SetStatusCell(station, StatusColAction, "Badge not found");
        host::current().beep();
    } else if (admitted(station, found)) {
        if (retirements_[station] != retirements) return;
        if (isExitStation(station)) {
            openExitDoor(station, found, noted, noteInterval);
            return;
        }
        int32_t ms = 0;
        ReStartMeterTimer(station, ms);  // "Action" keeps "Scanning badge"
    } else if (retirements_[station] != retirements) {
        return;
    }
    finishIdentification(station, found);
}

// --- General RS232 lines ---------------------------------------------------------------------

void StationServer::HandleGeneralRS232ReadingMultiple(int16_t station) {
    if (station < 0 || station >= MaxStations) return;
    SharedState& g = G();
    std::string& reading = StationReaderText[station];
    if (reading.size() < 4) return;
    if (!IsLineEnd(reading.back())) {
        scanningBadge(station, ReaderBytesText(reading));
        return;
    }
    SetStatusCell(station, StatusColAction, "Scanning badge");
    SetStatusCell(station, StatusColEmployeeName, "");
    SetStatusCell(station, StatusColReadings, "");
    const CleanedLine line = CleanReaderLine(reading, g.BadgeCharacterMask);
    if (line.outcome != LineOutcome::Cleaned) {
        // Dropped before the message shows, so that what arrives meanwhile
        // begins the next reading.
        reading.clear();
        if (line.outcome == LineOutcome::Refused) ShowMessage(line.message, 2);
        return;
    }
    SetStatusCell(station, StatusColEmployeeId, line.cleaned);
    g.CurrentEmployeeIndex = -1;
    const std::string key = SerialReaderKey(line.cleaned, g.BarcodeLastChars, g.BarcodeSkipChars);

    const unsigned retirements = retirements_[station];
    const int32_t found = LookUpEmployee({key, MatchBadgeText(key), key, Enrolment::Silent});
    if (retirements_[station] != retirements) return;  // put to rest while the look-up waited
    const int element = StationElement(station);
    const int32_t noted = StationPortState[element];
    const int noteInterval = ComTimer[element]->interval();
    StopMeterTimer(station);

    if (found < 0) {
        SetStatusCell(station, StatusColAction, "Badge not found");
        host::current().beep();
        finishIdentification(station, found);
        return;
    }
    const EmployeeRecord& e = g.Employees[found];
    SetStatusCell(station, StatusColEmployeeName, e.FullName);
    SetStatusCell(station, StatusColEmployeeId, GetIdPart(e.EmployeeId));
    const bool admit = admitted(station, found);
    if (retirements_[station] != retirements) return;
    if (!admit) {
        finishIdentification(station, found);
        return;
    }
    if (isExitStation(station)) {
        openExitDoor(station, found, noted, noteInterval);
        return;
    }
    // A test station: the employee before him left when he came.
    const int32_t previous = StationEmployee[station];
    if (g.LogExitTime && previous >= 0 && previous != found) {
        g.CurrentEmployeeIndex = previous;
        WriteExitRecord(StationText(station), previous);
        g.CurrentEmployeeIndex = found;
        if (retirements_[station] != retirements) return;
    }
    int32_t ms = 0;
    ReStartMeterTimer(station, ms);
    SetStatusCell(station, StatusColAction, "Found name - waiting for test");
    finishIdentification(station, found);
}

// --- exit stations -------------------------------------------------------------------------------

bool StationServer::isExitStation(int16_t station) const {
    return DecodeRelayCode(G().StationTable[station].RelayCode).doorPort > 0;
}

void StationServer::openExitDoor(int16_t station, int32_t employee, int32_t notedState, int notedInterval) {
    SharedState& g = G();
    const int element = StationElement(station);
    if (StationEmployee[station] == employee && notedState == StationDoorOpen) {
        // His door is still held open: the hold starts again, nothing is sent.
        ComTimer[element]->setInterval(notedInterval);
        ComTimer[element]->setEnabled(true);
        StationPortState[element] = StationDoorOpen;
        SetStatusCell(station, StatusColAction, "Found name - Activating exit door relay");
        StationReaderText[station].clear();
        return;
    }
    const RelayParts relay = DecodeRelayCode(g.StationTable[station].RelayCode);
    auto port = static_cast<int16_t>(relay.doorPort);
    auto number = static_cast<int16_t>(relay.relay);
    auto seconds = static_cast<int16_t>(relay.seconds);
    const unsigned retirements = retirements_[station];
    if (!ActivateRemoteRelay(station, port, number, seconds)) {
        if (retirements_[station] != retirements) return;
        // The door did not open, so he did not leave.
        SetStatusCell(station, StatusColAction, "Door relay port not open");
        finishIdentification(station, employee);
        return;
    }
    int32_t ms = static_cast<int32_t>(seconds) * 1000;
    ReStartMeterTimer(station, ms);
    StationEmployee[station] = employee;
    StationClosedFlag[station] = -1;
    StationPortState[element] = StationDoorOpen;
    SetStatusCell(station, StatusColAction, "Found name - Activating exit door relay");
    SetStatusCell(station, StatusColReadings, "Exit");
    StationReaderText[station].clear();
    // The record may wait for the log; the door and the row are his already.
    g.CurrentEmployeeIndex = employee;
    WriteExitRecord(StationText(station), employee);
    if (retirements_[station] == retirements) AddResultToLogGrid(station);
}

}  // namespace velmora
