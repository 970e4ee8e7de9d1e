// The station table of a multi-station server as the configuration dialog
// edits it: the relay code's three parts, the active test, and the dialog's
// rows, in-cell editing and the checks of its OK button.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/blocks.h"

namespace velmora {

// The number a station-table text holds, as the dialog and the server read
// it: blanks skipped wherever they stand, an optional sign, digits with "."
// as the point in every locale, an optional exponent; 0 when the text does
// not begin with a number, infinite when it is too large for a double.
double StationNumberValue(std::string_view text);

// Door port x 1000 + relay number x 100 + opening seconds.
struct RelayParts {
    int doorPort = 0;
    int relay = 0;
    int seconds = 0;
    bool valid = true;  // false: the code's number lies outside 0 to 256999 (all parts 0)
};
RelayParts DecodeRelayCode(const std::string& relayCode);

// The port numbers and relay of one station row as the server uses them,
// each checked before it becomes an integer: ports 0 to 256 (a meter port
// below 1 means none), relay codes 0 to 256999.
struct StationNumbers {
    int readerPort = 0;
    int meterPort = 0;
    RelayParts relay;
    // Empty when every number is in range; otherwise the operator's message.
    std::string problem;
};
StationNumbers CheckStationNumbers(int station, const StationRecord& record);

// Active when the first character, upper-cased, is "A".
bool IsActiveStatus(const std::string& status);

// A whole number with a sign position: " 3", "-3".
std::string SignedNumberText(long long n);

// Grid columns of the dialog.
inline constexpr int StationGridColumns = 8;
extern const std::array<const char*, StationGridColumns> StationGridHeadings;
extern const std::array<double, StationGridColumns> StationGridWidths;

// The dialog's state without any window: row 0 of `cells` holds the headings.
class StationDialog {
public:
    using Row = std::array<std::string, StationGridColumns>;

    int16_t RowCount = 0;
    int16_t EditRow = 0;
    int16_t EditCol = 0;
    bool ReplaceOnKey = false;
    // The text the remembered cell had when it was entered (or when its last
    // edit ended): Esc puts it back.
    std::string EditStartText;
    std::vector<Row> cells;     // the grid's rows, headings first
    std::string countText;      // NumberOfStationsText
    std::string intervalText;   // IntervalText

    // Form_Load: the count box (its change fills the rows), the grid, the
    // headings and the interval box.
    void Form_Load();
    void FillStationRows();
    // The count box's text changed.
    void NumberOfStationsText_Change(const std::string& text);
    // Also when the current cell is clicked again: the next key replaces its text.
    void ConfigGrid_EnterCell(int row, int col);
    // A character for the remembered cell: backspace takes the last one off,
    // Return (13) ends the edit, Esc (27) undoes it; other control characters
    // are dropped. True when the key did something to the cell (so Esc with
    // no edit under way may close the dialog).
    bool ConfigGrid_KeyPress(int16_t key);
    // An edit is under way: the cell's text differs from its text on entry.
    bool Editing() const;
    // Stores what passes; true when the dialog may close.
    bool OKbut_Click();
    // The refusal of active station `line` (1-based) whose card reader port
    // would be opened while the reader type (BarCodeFlag) reads no com port
    // and the readers do not share the meter ports; empty when it may run.
    static std::string ReaderTypeProblem(int line, const std::string& readerPort);
};

}  // namespace velmora
