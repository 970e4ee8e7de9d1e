/*
 * Edits the leave status of one employee while other stations may rewrite the names file. Load
 * rereads the table, remembers the employee's ID and name and fills the boxes; the letter buttons
 * and Update then change only the boxes and the attendance buffer. Store rereads the file, looks
 * for the same person, and writes his record and the file. Row numbers do not survive a reread
 * reliably, so RecordIndex and the shared CurrentEmployeeIndex are set again after it.
 */
#include "maintenance/leave_editor.h"

#include <algorithm>

#include "core/datetime.h"
#include "core/display_dates.h"
#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "maintenance/record_fields.h"

namespace velmora {

void LeaveEditor::Load() {
    SharedState& g = G();
    if (g.CurrentEmployeeIndex < 0) g.CurrentEmployeeIndex = 0;
    RecordIndex = g.CurrentEmployeeIndex;
    if (g.EmployeeCount > 0) {
        ReadNamesFile();
        g.CurrentEmployeeIndex = RecordIndex;
    }
    EnsureEmployeeCapacity();
    // False when the table is empty or the reread left fewer records than the index needs. Store
    // then refuses instead of writing into a slot that holds nobody.
    opened_ = RecordIndex < g.EmployeeCount;
    const EmployeeRecord& r = g.Employees[RecordIndex];
    openedId_ = r.EmployeeId;
    openedName_ = r.FullName;
    ShowRecord();
}

void LeaveEditor::ShowRecord() {
    EnsureEmployeeCapacity();
    const EmployeeRecord& r = G().Employees[std::clamp(RecordIndex, 0, G().MaxUsers)];
    Boxes.StatusText = r.Status;
    Boxes.StatusStartDateText = DisplayShortDate(r.StatusStart);
    Boxes.StatusStopDateText = DisplayShortDate(r.StatusStop);
    AttendanceBuffer = r.Attendance;
}

bool LeaveEditor::Store() {
    SharedState& g = G();
    const int32_t current = g.CurrentEmployeeIndex;
    ReadNamesFile();
    g.CurrentEmployeeIndex = current;

    // Another station may have rewritten the file while the window was
    // open: the record at the old index may be somebody else now.
    auto isHim = [&](int32_t i) {
        // Both ID and name must match, so an ID that now belongs to another name is not taken for
        // him.
        return i >= 0 && i < g.EmployeeCount && g.Employees[i].EmployeeId == openedId_ &&
               g.Employees[i].FullName == openedName_;
    };
    int32_t target = RecordIndex;
    // The old place is tried first; only if it fails does the search take the first match in the
    // table.
    if (!opened_ || !isHim(target)) {
        target = -1;
        if (opened_)
            for (int32_t i = 0; i < g.EmployeeCount && target < 0; ++i)
                if (isHim(i)) target = i;
    }
    if (target < 0) {
        ShowMessage("The employee " + openedName_ +
                        " is no longer in the names.txt file, so the leave status was not saved.",
                    3);
        return false;
    }
    // Has to come before RecordIndex changes: the shared index follows the employee only if it
    // pointed at him.
    if (current == RecordIndex) g.CurrentEmployeeIndex = target;
    RecordIndex = target;

    const DateValue today = TodayValue();
    const std::string status = Boxes.StatusText.empty() ? std::string("A") : RemoveCommas(Boxes.StatusText);
    g.Employees.Modify(target, [&](EmployeeRecord& r) {
        DateValue d = 0;
        r.Status = status;
        // A date that cannot be parsed is not refused here; today is stored in its place.
        r.StatusStart = ParseShortDate(Boxes.StatusStartDateText, d) ? FixTwoDigitYear(d) : today;
        r.StatusStop = ParseShortDate(Boxes.StatusStopDateText, d) ? FixTwoDigitYear(d) : today;
        r.Attendance = AttendanceBuffer;
        r.UpdateFlag = true;
    });
    // Row numbers from before the write, translated below once the file has been read back.
    const int32_t keep = g.CurrentEmployeeIndex;
    const NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::Written) {
        ReadNamesFile();
        g.CurrentEmployeeIndex = NamesPlaceAfterWrite(keep);
        RecordIndex = NamesPlaceAfterWrite(RecordIndex);
        return true;
    }
    TellNamesChangeNotMade(written, "The leave status of " + openedName_);
    // After a lost change the table is the file's: the employee is found again.
    if (written == NamesWriteResult::ChangeLost) g.CurrentEmployeeIndex = FindEmployeeByFullNameExact(openedName_);
    else g.CurrentEmployeeIndex = keep;
    return false;
}

std::string LeaveEditor::SummaryText() const {
    EnsureEmployeeCapacity();
    // Uses the buffer rather than the stored attendance, so days changed by Update show before OK.
    // The calendar is that of the current year, whatever the leave dates say.
    const EmployeeRecord& r = G().Employees[std::clamp(RecordIndex, 0, G().MaxUsers)];
    return YearlySummaryText(r, AttendanceBuffer, DatePart(TodayValue()).year);
}

}  // namespace velmora
