#include "maintenance/personnel_editor.h"

#include <algorithm>

#include "core/datetime.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/host.h"

namespace velmora {

const char* const NamesTableFullText =
    "The names table is full (100000 names), so no name can be added.  Please delete a name first.";

namespace {

void okBox(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

bool yes(const std::string& text) {
    return host::Ask(text, "Velmora", host::Buttons::YesNo, host::Icon::Question) == host::Answer::Yes;
}

}  // namespace

int32_t PersonnelEditor::ScrollMaximum() {
    int32_t count = G().EmployeeCount;
    if (count > ScrollLimit + 1) return ScrollLimit;
    return std::max(0, count - 1);
}

int32_t PersonnelEditor::ScrollPosition() const {
    return std::clamp(RecordIndex, 0, ScrollMaximum());
}

void PersonnelEditor::Open() {
    SharedState& g = G();
    if (g.CurrentEmployeeIndex < 0) g.CurrentEmployeeIndex = 0;
    RecordIndex = g.CurrentEmployeeIndex;
    ReadNamesFile();
    ShowRecord();
    // The scroll bar takes the record's index as far as it reaches; a
    // position that moves shows the record it reaches.
    int32_t position = ScrollPosition();
    if (position != RecordIndex) Browse(position);
}

void PersonnelEditor::ShowRecord() { ShowRecordFields(RecordIndex, Fields, AttendanceBuffer); }

PersonnelEditor::After PersonnelEditor::CheckUnappliedChanges() {
    if (!FieldsDifferFromRecord(RecordIndex, Fields, AttendanceBuffer)) return After::Stay;
    if (host::Ask("Apply data modifications? (The Modify button has not been clicked.)", "Velmora",
                  host::Buttons::YesNo, host::Icon::Question) == host::Answer::No)
        return After::Stay;
    return Modify();
}

void PersonnelEditor::StoreRecord() { StoreRecordFields(RecordIndex, Fields, AttendanceBuffer); }

PersonnelEditor::After PersonnelEditor::Browse(int32_t position) {
    if (CheckUnappliedChanges() == After::Close) return After::Close;
    RecordIndex = position;
    ShowRecord();
    return After::Stay;
}

bool PersonnelEditor::refuseWhenFull() {
    if (G().EmployeeCount < MaxUsersCapacity) return false;
    okBox(NamesTableFullText);
    return true;
}

void PersonnelEditor::askClearLeave() {
    if (yes("Do you want to clear the yearly leave status for this person?"))
        AttendanceBuffer = std::string(AttendanceLength, 'A');
}

// Before a record is added: refuses a full table (before and after the
// fresh read of the names file), asks about the leave buffer and makes sure
// the table has all its slots. False when nothing is to be added.
bool PersonnelEditor::makeRoomForRecord() {
    const SharedState& g = G();
    if (refuseWhenFull()) return false;
    askClearLeave();
    if (g.EmployeeCount > 0) ReadNamesFile();
    if (refuseWhenFull()) return false;
    EnsureEmployeeCapacity();
    return true;
}

void PersonnelEditor::Append() {
    SharedState& g = G();
    if (!LastNameFieldAccepted(Fields.LastNameText) || !LimitFieldsAccepted(Fields)) return;
    // A full table would have its last record overwritten.
    if (!makeRoomForRecord()) return;
    g.EmployeeCount += 1;
    RecordIndex = g.EmployeeCount - 1;
    Fields.UserNumText = std::to_string(g.EmployeeCount);
    // The new record starts blank: the slot may still hold a former
    // employee's values (his password among them).
    g.Employees.SetRecord(RecordIndex, EmployeeRecord{});
    StoreRecord();
    saveChange("The new record of " + g.Employees[RecordIndex].FullName);
}

void PersonnelEditor::Insert() {
    SharedState& g = G();
    if (!LastNameFieldAccepted(Fields.LastNameText) || !LimitFieldsAccepted(Fields)) return;
    // A full table would push its last record out.
    if (!makeRoomForRecord()) return;
    double number = RoundHalfEven(LeadingNumberValue(Fields.UserNumText) - 1);
    int32_t p = number < 0 ? 0 : number > g.EmployeeCount - 1 ? g.EmployeeCount - 1 : static_cast<int32_t>(number);
    // Each record moves up one place whole, its update flag included, so
    // the names merge takes the record that changed.
    if (p >= 0)
        for (int32_t i = g.EmployeeCount - 1; i >= p; --i) g.Employees.CopyRecord(i, i + 1);
    if (p < 0) p = 0;
    Fields.UserNumText = std::to_string(p + 1);
    g.EmployeeCount += 1;
    g.Employees.SetRecord(p, EmployeeRecord{});
    StoreRecord();
    saveChange("The new record of " + g.Employees[RecordIndex].FullName);
}

void PersonnelEditor::Delete() {
    SharedState& g = G();
    if (g.EmployeeCount > 0) ReadNamesFile();
    EnsureEmployeeCapacity();
    // The file shrank under the editor: the shown record is no employee any
    // more, and deleting it would remove the last one instead.
    if (g.EmployeeCount > 0 && RecordIndex >= g.EmployeeCount) {
        RecordIndex = g.EmployeeCount - 1;
        ShowRecord();
        return;
    }
    const EmployeeRecord& r = g.Employees[std::max(RecordIndex, 0)];
    if (!yes("Do you want to delete " + r.FirstName + " " + r.LastName)) return;
    const std::string name = r.FullName;
    TellNamesChangeNotMade(DeleteEmployee(RecordIndex), "The deletion of " + name);
    if (RecordIndex >= g.EmployeeCount) RecordIndex = g.EmployeeCount - 1;
    if (RecordIndex < 0) RecordIndex = 0;
    ShowRecord();
}

PersonnelEditor::After PersonnelEditor::Modify() {
    SharedState& g = G();
    if (NamesFileStamp(NamesFilePathNow()) != g.NamesFileTimeStamp) {
        okBox("The names.txt file has been modified by someone else while you were editing it.  Please close the "
              "Modify Names window and try again.");
        ReadNamesFile();
        return After::Close;
    }
    if (!LastNameFieldAccepted(Fields.LastNameText) || !LimitFieldsAccepted(Fields)) return After::Stay;
    EnsureEmployeeCapacity();
    if (RecordIndex >= 0 && RecordIndex < g.Employees.Slots()) {
        const EmployeeRecord& r = g.Employees[RecordIndex];
        if ((Fields.LastNameText != r.LastName || Fields.FirstNameText != r.FirstName) &&
            !yes("Do you want to modify " + r.FirstName + " " + r.LastName))
            return After::Close;
    }
    if (g.EmployeeCount < 1) okBox("There are no users entered. Click Append to add users.");
    StoreRecord();
    if (RecordIndex >= 0 && RecordIndex < g.EmployeeCount)
        saveChange("The change of the record of " + g.Employees[RecordIndex].FullName);
    else
        saveChange("The change of the record");
    return After::Stay;
}

NamesWriteResult PersonnelEditor::saveChange(const std::string& change) {
    const NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::Written) {
        // Records another station saved meanwhile may stand before it now.
        RecordIndex = NamesPlaceAfterWrite(RecordIndex);
        ReadNamesFile();
    }
    TellNamesChangeNotMade(written, change);
    // A lost change leaves the file's records in the table: show what is
    // there now.
    if (written == NamesWriteResult::ChangeLost) {
        if (RecordIndex >= G().EmployeeCount) RecordIndex = std::max(0, G().EmployeeCount - 1);
        ShowRecord();
    }
    return written;
}

PersonnelEditor::After PersonnelEditor::Cancel() {
    CheckUnappliedChanges();
    return After::Close;
}

LeaveBoxes PersonnelEditor::leaveBoxes() const {
    return {Fields.StatusText, Fields.StatusStartDateText, Fields.StatusStopDateText};
}

void PersonnelEditor::takeLeaveBoxes(const LeaveBoxes& b) {
    Fields.StatusText = b.StatusText;
    Fields.StatusStartDateText = b.StatusStartDateText;
    Fields.StatusStopDateText = b.StatusStopDateText;
}

void PersonnelEditor::LetterButton(const std::string& letter) {
    LeaveBoxes b = leaveBoxes();
    SetLeaveLetter(b, letter);
    takeLeaveBoxes(b);
}

void PersonnelEditor::Update() { UpdateLeaveDays(leaveBoxes(), AttendanceBuffer); }

std::string PersonnelEditor::SummaryText() const {
    EnsureEmployeeCapacity();
    const EmployeeRecord& r = G().Employees[std::clamp(RecordIndex, 0, G().MaxUsers)];
    return YearlySummaryText(r, AttendanceBuffer, DatePart(TodayValue()).year);
}

}  // namespace velmora
