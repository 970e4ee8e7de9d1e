// Run-time members of the shared block that are not settings rows. Each
// area extends its own block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/employee_table.h"

namespace velmora {

// The employee table with its count and the current employee
// (core/employee_table.h, core/employee.h, core/names.h).
struct EmployeeBlock {
    EmployeeTable Employees;         // slots 0 .. MaxUsers once sized
    int32_t MaxUsers{};              // highest usable index
    int32_t EmployeeCount{};         // records at 0 .. EmployeeCount - 1
    int32_t CurrentEmployeeIndex{-1};  // -1 while nobody is identified
    std::string NamesFileTimeStamp;  // change stamp of NAMES.TXT at the last read; empty: re-read
    // The last read of NAMES.TXT ended in an error: no write until a read succeeds.
    bool NamesReadFailed{};
    // NAMES.TXT as this program last read or wrote it: its change stamp and
    // a fingerprint of each record in file order. A rewrite that finds the
    // file changed applies its own changes (the table against these) to
    // the file as it is then.
    std::string NamesBaseStamp;
    std::vector<uint64_t> NamesBaseFingerprints;
    // After a rewrite that took in another program's changes: for each
    // record of the table as it was written from, its place in the file.
    // Empty when every record kept its place.
    std::vector<int32_t> NamesPlaceAfterWrite;
    // Leftover temporary files of NAMES.TXT were looked for this run.
    bool NamesLeftoversChecked{};
};

// The timed message window's state.
struct MessageBlock {
    int32_t MessageTicks{-1};     // ticks the caller asks for; -1 once the window took them over
    int16_t MessageBeep{-1};      // beep on the first ticks
    int16_t MessageWindowOpen{};  // the message window is loaded
    // OPERATION.TXT could not be written and that was shown once this run;
    // later failures are not shown again.
    int16_t OperationFailureShown{};
    // The failure text being shown, which is not itself recorded.
    std::string OperationUnrecordedText;
};

// The test under way at the single station. Flags are 16-bit, -1 on.
struct CurrentTestBlock {
    int16_t TestInProgress{};
    int16_t ReadingEvaluated{};
    int16_t ReadingTimeUp{};
    int16_t ArmReadingTimer{};
    int16_t NoMeterReplyYet{};
    std::string MeterReplyText;
    int32_t LastTestedPerson{-1};
    DateValue TestWindowClosedAt{};
    // The reading line's values (megohms).
    float WristResistance{};
    float LeftFootResistance{};
    float RightFootResistance{};
    int16_t Range100Meg{};       // the meter's 100-megohm form
    int16_t ReplyFormatError{};  // the line is a communications failure
    int16_t WristMeasured{};
    int16_t FootMeasured{};
    // The limits in force (megohms).
    float WristLowLimit{};
    float WristHighLimit{};
    float FootLowLimit{};
    float FootHighLimit{};
    // The judgement: three-character codes ("Wok", "Llo", "R- " ...).
    std::string WristStatus;
    std::string LeftFootStatus;
    std::string RightFootStatus;
    int16_t TestFailCode{};
    int16_t TestProblemBits{};
};

// One row of the multi-station table; five texts.
struct StationRecord {
    std::string Name;
    std::string ReaderPort;
    std::string MeterPort;
    std::string Status;
    std::string RelayCode;
};

inline constexpr int MaxStations = 16;

struct StationBlock {
    // Indices 0 to MaxStations; station n is index n - 1.
    std::array<StationRecord, MaxStations + 1> StationTable{};
};

// Shared values of the main window and the identification.
struct MainWindowBlock {
    int16_t AdminPasswordValid{};    // the administrator password counts as entered
    int16_t EntryReadyFlag{};        // the entry box may take the next entry
    int16_t ScreenSaverWasActive{};  // screen-saver state found at start-up
    std::string ReaderInputText;     // card-reader characters not yet consumed
    std::string ListTypedText;       // letters typed into the name list since its last reset
    int32_t ListTypedNumber{};       // list number typed into the name list; 0 none
    // Full name of the employee whose test window opened last; the test
    // window keeps it, the main window's last-tested line shows it.
    std::string LastTestedName;
};

}  // namespace velmora
