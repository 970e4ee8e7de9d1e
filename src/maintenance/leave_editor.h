// The employee's own leave window without its window: the status, the two
// dates and the attendance buffer of the employee under test, stored back
// into his record on OK.
#pragma once

#include <cstdint>
#include <string>

#include "maintenance/leave_status.h"

namespace velmora {

class LeaveEditor {
public:
    LeaveBoxes Boxes;
    int32_t RecordIndex = 0;
    std::string AttendanceBuffer = std::string(AttendanceLength, 'A');

    // Opening for CurrentEmployeeIndex (the first record when nobody is
    // identified), after NAMES.TXT was read again.
    void Load();
    void ShowRecord();
    // OK: reads NAMES.TXT again, finds the employee again (by ID and name
    // when the file moved him) and stores the boxes into his record. False
    // when he is gone or the change did not reach NAMES.TXT (the user is
    // told either way).
    bool Store();

    void LetterButton(const std::string& letter) { SetLeaveLetter(Boxes, letter); }
    void Update() { UpdateLeaveDays(Boxes, AttendanceBuffer); }
    std::string SummaryText() const;

private:
    std::string openedId_;
    std::string openedName_;
    bool opened_ = false;
};

}  // namespace velmora
