// Leave status: the attendance string (one leave letter per day of the
// year), the letter buttons and the Update of a range of days that the
// record editor and the employee's own leave window share, the yearly
// summary text, and the reset of everybody's leave days after today.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/employee_table.h"
#include "core/names.h"

namespace velmora {

struct LeaveLetter {
    const char* letter;
    const char* button;   // control name
    const char* caption;
};

// The refusal of a leave letter that the names file cannot hold.
extern const char* const LeaveLetterRefusedText;

// The 13 letter buttons in their order; the last is the "expired" button.
extern const std::array<LeaveLetter, 13> LeaveLetters;

// The boxes a letter button and Update work on.
struct LeaveBoxes {
    std::string StatusText;
    std::string StatusStartDateText;
    std::string StatusStopDateText;
};

// A letter button: the status box gets the letter, both dates today.
void SetLeaveLetter(LeaveBoxes& boxes, const std::string& letter);

// Update: the first character of the status box goes into the buffer for
// every day number from the start date's to the stop date's. An invalid date,
// or a first character that the names file would not take back (a comma, a
// control character), is refused with its message and changes nothing.
// False when refused.
bool UpdateLeaveDays(const LeaveBoxes& boxes, std::string& attendanceBuffer);

// Character d (1-based, as the program counts characters) of an attendance
// text, and its replacement.
std::string AttendanceLetter(std::string_view attendance, int day);
void SetAttendanceLetter(std::string& attendance, int day, std::string_view letter);

// The yearly summary of `record` with the letters of `attendanceBuffer`,
// laid out on the calendar of `year`; lines end in CR LF.
std::string YearlySummaryText(const EmployeeRecord& record, std::string_view attendanceBuffer, int year);

// Every employee keeps the letters up to and including today; the later
// positions become "A". Marks every record changed, writes NAMES.TXT and
// reads it back; tells the user when the reset did not reach the file.
NamesWriteResult ResetLeaveAfterToday();

}  // namespace velmora
