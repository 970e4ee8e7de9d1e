#include "stations/station_table.h"

#include <cctype>
#include <cmath>
#include <charconv>

#include "core/formatting.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

const std::array<const char*, StationGridColumns> StationGridHeadings = {
    "#", "Station name", "Reader ComPort", "Meter ComPort", "Status (Active or Inactive)",
    "Door Comport", "Relay # (1-2)", "Opening secs"};
const std::array<double, StationGridColumns> StationGridWidths = {0.056, 0.21, 0.12, 0.11,
                                                                   0.1805, 0.105, 0.1, 0.105};

double StationNumberValue(std::string_view text) {
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') t += c;
    auto digit = [&t](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    std::size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t start = i;
    std::size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        negativeExponent = j < t.size() && t[j] == '-';
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (digit(j)) {
            while (digit(j)) ++j;
            i = j;
        } else {
            negativeExponent = false;
        }
    }
    // Read in the same form in every locale; a number too large for a
    // double counts as infinite, so that range checks refuse it.
    double v = 0;
    const auto r = std::from_chars(t.data() + start, t.data() + i, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = negativeExponent ? 0.0 : HUGE_VAL;
    return negative ? -v : v;
}

RelayParts DecodeRelayCode(const std::string& relayCode) {
    double v = StationNumberValue(relayCode);
    RelayParts p;
    if (!(v >= 0 && v < 257000)) {
        p.valid = false;
        return p;
    }
    p.doorPort = static_cast<int>(std::floor(v / 1000.0));
    long long whole = static_cast<long long>(RoundHalfEven(v));
    p.relay = static_cast<int>((whole % 1000) / 100);
    p.seconds = static_cast<int>(whole % 100);
    return p;
}

StationNumbers CheckStationNumbers(int station, const StationRecord& record) {
    StationNumbers n;
    auto refuse = [&](const char* what, const std::string& text, const char* range) {
        if (n.problem.empty())
            n.problem = "Station " + std::to_string(station + 1) + " is not used: its " + what + " \"" + text +
                        "\" is outside " + range + ".  Please correct it in the Setup menu, Multiple reader "
                        "configuration.";
    };
    auto port = [&](const std::string& text, const char* what, bool belowOneIsNone) {
        const double v = RoundHalfEven(StationNumberValue(text));
        if (belowOneIsNone && v < 1 && v >= -32768) return 0;
        if (!(v >= 0 && v <= 256)) {
            refuse(what, text, "0 to 256");
            return 0;
        }
        return static_cast<int>(v);
    };
    n.readerPort = port(record.ReaderPort, "reader port", false);
    n.meterPort = port(record.MeterPort, "meter port", true);
    n.relay = DecodeRelayCode(record.RelayCode);
    if (!n.relay.valid) refuse("relay code", record.RelayCode, "0 to 256999");
    return n;
}

bool IsActiveStatus(const std::string& status) {
    return !status.empty() && std::toupper(static_cast<unsigned char>(status[0])) == 'A';
}

std::string SignedNumberText(long long n) {
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

namespace {


double CellNumber(const std::string& text) { return StationNumberValue(text); }

}  // namespace

void StationDialog::Form_Load() {
    SharedState& g = G();
    EditRow = 0;
    EditCol = 0;
    countText = SignedNumberText(g.StationCount);
    NumberOfStationsText_Change(countText);
    RowCount = static_cast<int16_t>(g.StationCount);
    std::size_t rows = g.StationCount > 1 ? static_cast<std::size_t>(g.StationCount) + 1 : 2;
    cells.resize(rows);
    for (int c = 0; c < StationGridColumns; ++c) cells[0][c] = StationGridHeadings[c];
    intervalText = SignedNumberText(g.PortStatusInterval);
}

void StationDialog::FillStationRows() {
    if (RowCount < 1) return;
    const SharedState& g = G();
    cells.resize(static_cast<std::size_t>(RowCount) + 1);
    for (int c = 0; c < StationGridColumns; ++c) cells[0][c] = StationGridHeadings[c];
    for (int i = 1; i <= RowCount; ++i) {
        const StationRecord& r = g.StationTable[i - 1];
        Row& row = cells[i];
        row[0] = SignedNumberText(i);
        row[1] = r.Name;
        row[2] = r.ReaderPort;
        row[3] = r.MeterPort;
        row[4] = IsActiveStatus(r.Status) ? "Active" : "Inactive";
        RelayParts p = DecodeRelayCode(r.RelayCode);
        row[5] = std::to_string(p.doorPort);
        row[6] = std::to_string(p.relay);
        row[7] = std::to_string(p.seconds);
    }
}

void StationDialog::NumberOfStationsText_Change(const std::string& text) {
    countText = text;
    double v = RoundHalfEven(StationNumberValue(text));
    if (!(v >= 0 && v <= MaxStations)) return;
    RowCount = static_cast<int16_t>(v);
    FillStationRows();
}

void StationDialog::ConfigGrid_EnterCell(int row, int col) {
    EditRow = static_cast<int16_t>(row);
    EditCol = static_cast<int16_t>(col);
    ReplaceOnKey = true;
    EditStartText = EditRow >= 0 && static_cast<std::size_t>(EditRow) < cells.size() && EditCol >= 0 &&
                            EditCol < StationGridColumns
                        ? cells[EditRow][EditCol]
                        : std::string();
}

bool StationDialog::Editing() const {
    if (EditRow < 1 || static_cast<std::size_t>(EditRow) >= cells.size() || EditCol < 1 ||
        EditCol >= StationGridColumns)
        return false;
    return cells[EditRow][EditCol] != EditStartText;
}

bool StationDialog::ConfigGrid_KeyPress(int16_t key) {
    // The headings and the station numbers are fixed cells; so is the
    // remembered cell before any cell was entered.
    if (EditRow < 1 || static_cast<std::size_t>(EditRow) >= cells.size() || EditCol < 1 ||
        EditCol >= StationGridColumns)
        return false;
    std::string& cell = cells[EditRow][EditCol];
    const int code = key & 0xFF;
    if ((code < 32 && code != 8 && code != 13 && code != 27) || code == 127) return false;  // never stored
    if (key == 13 || key == 27) {
        // Neither key is ever part of a cell: Return keeps the text typed,
        // Esc puts back the text the cell had.
        const bool editing = Editing();
        if (key == 27) cell = EditStartText;
        EditStartText = cell;
        ReplaceOnKey = true;
        return editing;
    }
    std::string s = cell;
    if (ReplaceOnKey) {
        ReplaceOnKey = false;
        s.clear();
    }
    if (key == 8) {
        if (!s.empty()) {
            s.pop_back();
            cell = s;
        }
        return true;
    }
    cell = s + static_cast<char>(code);
    return true;
}

std::string StationDialog::ReaderTypeProblem(int line, const std::string& readerPort) {
    const SharedState& g = G();
    if (g.SharedComPort) return std::string();  // the readers come through the meter ports
    const int type = g.BarCodeFlag;
    if (type == 2 || type == 3 || type == 4 || type == 5) return std::string();
    const char* names[] = {"Keyboard", "Barcode-Mag (non RS232)", "", "", "", "", "USB interface readers"};
    const std::string name = type >= 0 && type <= 6 ? names[type] : std::to_string(type);
    return "Station" + SignedNumberText(line) + " has a card reader on com port " + Trim(readerPort) +
           ", but the reader type is \"" + name +
           "\", which reads no com port.  Please select an RS232 reader type (HID, Casi, or General RS232) in the "
           "Setup Employee selection window first, or mark the station Inactive.";
}

bool StationDialog::OKbut_Click() {
    SharedState& g = G();
    g.StationCount = RowCount;
    double interval = RoundHalfEven(StationNumberValue(intervalText));
    if (interval > 65) interval = 65;
    if (interval < -2147483648.0) interval = -2147483648.0;
    g.PortStatusInterval = static_cast<int32_t>(interval);

    bool anyActive = false, anyInactive = false;
    for (int i = 1; i <= g.StationCount; ++i) {
        if (static_cast<std::size_t>(i) >= cells.size()) cells.resize(i + 1);
        Row& row = cells[i];
        StationRecord& r = g.StationTable[i - 1];
        r.Name = row[1];
        double reader = CellNumber(row[2]);
        if (reader <= 0 || reader > 256) {
            host::Ask("A meter or The comport values must be between 1-256 in line " + SignedNumberText(i));
            return false;
        }
        double meter = CellNumber(row[3]);
        double door = CellNumber(row[5]);
        if (!((meter > 0 && meter < 256) || (door > 0 && door < 256))) {
            host::Ask("A meter or relay comport value must be between 1-256 in line " + SignedNumberText(i));
            return false;
        }
        r.ReaderPort = row[2];
        r.MeterPort = row[3];
        r.Status = ToUpperAscii(row[4]);
        (IsActiveStatus(r.Status) ? anyActive : anyInactive) = true;
        if (RowCount > 1 && IsActiveStatus(r.Status)) {
            const std::string problem = ReaderTypeProblem(i, row[2]);
            if (!problem.empty()) {
                host::Ask(problem);
                return false;
            }
        }
        if (CellNumber(row[5]) > 99) row[5] = "99";
        if (CellNumber(row[6]) > 9) row[6] = "9";
        if (CellNumber(row[7]) > 99) row[7] = "99";
        long long code = static_cast<long long>(std::floor(CellNumber(row[5]))) * 1000 +
                         static_cast<long long>(std::floor(CellNumber(row[6]))) * 100 +
                         static_cast<long long>(std::floor(CellNumber(row[7])));
        r.RelayCode = std::to_string(code);
    }
    if (!anyActive) {
        if (host::Ask("No stations are marked as active, do you still wish to leave?", "Velmora",
                      host::Buttons::YesNo) != host::Answer::Yes)
            return false;
    } else if (anyInactive) {
        if (host::Ask("There are some stations marked as inactive, do you still wish to leave?", "Velmora",
                      host::Buttons::YesNo) != host::Answer::Yes)
            return false;
    }
    if (g.StationCount <= 1)
        host::Ask("You have only selected one station so the the normal single station ESD program will be run.  "
                  "Please select the meter com port in the Setup General Configuration menu, and the card reader "
                  "com port (if any) in the Setup Employee selection menu.");
    return true;
}

}  // namespace velmora
