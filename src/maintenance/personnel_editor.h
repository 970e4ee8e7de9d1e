// The personnel record editor without its window: one record shown in the
// fields at a time, browsing, and the Append, Insert, Delete, Modify and
// Cancel commands. Every command that changes the table rewrites NAMES.TXT
// and reads it back, so the table and the file agree afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "core/names.h"
#include "maintenance/leave_status.h"
#include "maintenance/record_fields.h"

namespace velmora {

class PersonnelEditor {
public:
    // What the window does after a command.
    enum class After { Stay, Close };

    RecordFieldTexts Fields;
    int32_t RecordIndex = 0;
    std::string AttendanceBuffer = std::string(AttendanceLength, 'A');

    // The scroll bar: 16-bit, so records above index 32767 are out of reach.
    static constexpr int32_t ScrollLimit = 32767;
    static int32_t ScrollMaximum();
    int32_t ScrollPosition() const;

    // Opening: the current employee's record (the first when nobody is
    // identified) after NAMES.TXT was read again.
    void Open();
    void ShowRecord();
    // Asks to apply edits that differ from the record and runs Modify unless
    // the answer is No.
    After CheckUnappliedChanges();
    void StoreRecord();

    // The scroll bar moved to `position`.
    After Browse(int32_t position);
    void Append();
    void Insert();
    void Delete();
    After Modify();
    After Cancel();

    // The leave controls of the window.
    void LetterButton(const std::string& letter);
    void Update();
    std::string SummaryText() const;

private:
    bool refuseWhenFull();
    // WriteNamesFile, then ReadNamesFile when it wrote; tells the user when
    // `change` did not reach the file.
    NamesWriteResult saveChange(const std::string& change);
    void askClearLeave();
    bool makeRoomForRecord();
    LeaveBoxes leaveBoxes() const;
    void takeLeaveBoxes(const LeaveBoxes& boxes);
};

// The refusal of Append and Insert on a full table.
extern const char* const NamesTableFullText;

}  // namespace velmora
