/*
 * Treats a year of leave as a text whose nth character is the letter of day n, and edits, prints
 * and resets that text. Days are counted in UTF-8 characters, not bytes, so the functions that
 * work by day first ask characterStarts where each letter begins. SetLeaveLetter fills the boxes,
 * and UpdateLeaveDays parses them and changes only the caller's buffer, which the caller must
 * store. ResetLeaveAfterToday works on the shared table instead and writes the names file itself.
 */
#include "maintenance/leave_status.h"

#include <cstdio>
#include <vector>

#include "core/datetime.h"
#include "core/display_dates.h"
#include "core/names.h"
#include "core/state.h"
#include "maintenance/record_fields.h"
#include "platform/host.h"

namespace velmora {

// Letters are case-sensitive: "N" is no report, "n" is not tested.
const std::array<LeaveLetter, 13> LeaveLetters = {{
    {"A", "AOKBut", "&A OK"},
    {"S", "SickBut", "&Sick"},
    {"T", "TrainingBut", "&Training"},
    {"V", "VacationBut", "&Vacation"},
    {"N", "NoReasonBut", "&No report"},
    {"U", "UnplannedBut", "Unplanned"},
    {"n", "NotTestedBut", "not tested"},
    {"M", "MiscBut", "Misc Abs"},
    {"D", "DisabledBut", "&Disabled"},
    {"4", "HalfDayBut", "&4 hours"},
    {"h", "HolidayBut", "&Holiday"},
    {"P", "PersonalBut", "&Personal"},
    {"X", "eXpiredBut", "e&Xpired"},
}};

const char* const LeaveLetterRefusedText =
    "A comma or a control character can not be a leave status letter.  Please choose another letter.";

namespace {

// Start offsets of the characters of a UTF-8 text.
std::vector<std::size_t> characterStarts(std::string_view text) {
    // Continuation bytes have 10 as their top two bits and are skipped. "AÄS" is four bytes long
    // and gives the starts 0, 1 and 3.
    std::vector<std::size_t> starts;
    starts.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

std::string illegalDateText(const char* which) {
    // Today's date serves as the sample of the expected format.
    return std::string("The ") + which + " date is illegal.  Use " + DisplayShortDate(TodayValue()) + "  format.";
}

}  // namespace

// Equal dates make a range of one day, so an Update straight afterwards changes only today.
void SetLeaveLetter(LeaveBoxes& boxes, const std::string& letter) {
    boxes.StatusText = letter;
    const std::string today = DisplayShortDate(TodayValue());
    boxes.StatusStartDateText = today;
    boxes.StatusStopDateText = today;
}

std::string AttendanceLetter(std::string_view attendance, int day) {
    auto starts = characterStarts(attendance);
    if (day < 1 || static_cast<std::size_t>(day) > starts.size()) return {};
    std::size_t b = starts[static_cast<std::size_t>(day - 1)];
    // A letter ends where the next one starts, the last one at the end of the text. Day 2 of "AÄS"
    // runs from byte 1 to byte 3.
    std::size_t e = static_cast<std::size_t>(day) < starts.size() ? starts[static_cast<std::size_t>(day)] : attendance.size();
    return std::string(attendance.substr(b, e - b));
}

void SetAttendanceLetter(std::string& attendance, int day, std::string_view letter) {
    auto starts = characterStarts(attendance);
    if (day < 1 || static_cast<std::size_t>(day) > starts.size()) return;
    std::size_t b = starts[static_cast<std::size_t>(day - 1)];
    std::size_t e = static_cast<std::size_t>(day) < starts.size() ? starts[static_cast<std::size_t>(day)] : attendance.size();
    // The new letter may differ in byte length, so starts computed earlier no longer hold. An
    // empty letter would remove the day and shift all later ones; UpdateLeaveDays returns before
    // that can happen.
    attendance.replace(b, e - b, letter);
}

bool UpdateLeaveDays(const LeaveBoxes& boxes, std::string& attendanceBuffer) {
    DateValue start = 0, stop = 0;
    if (!ParseShortDate(boxes.StatusStartDateText, start)) {
        host::Ask(illegalDateText("Start"), "Velmora", host::Buttons::Ok);
        return false;
    }
    // The century is settled before the two dates are compared.
    start = FixTwoDigitYear(start);
    if (!ParseShortDate(boxes.StatusStopDateText, stop)) {
        host::Ask(illegalDateText("Stop"), "Velmora", host::Buttons::Ok);
        return false;
    }
    stop = FixTwoDigitYear(stop);
    // A stop before the start is not refused; it shrinks the range to the start day.
    if (stop < start) stop = start;
    const std::string letter = FirstCharacter(boxes.StatusText);
    // An empty status box leaves the buffer as it is and still counts as success.
    if (letter.empty()) return true;
    // A comma would split the record's line in NAMES.TXT and a line break
    // end it: such a letter never reaches the attendance letters.
    if (!IsStorableLeaveLetter(letter)) {
        host::Ask(LeaveLetterRefusedText, "Velmora", host::Buttons::Ok);
        return false;
    }
    // 1 to 3 February are days 32 to 34. Days beyond the end of the buffer are ignored by
    // SetAttendanceLetter.
    for (int d = DayOfYear(start); d <= DayOfYear(stop); ++d) SetAttendanceLetter(attendanceBuffer, d, letter);
    return true;
}

std::string YearlySummaryText(const EmployeeRecord& record, std::string_view attendanceBuffer, int year) {
    const std::string crlf = "\r\n";
    std::string t;
    t += std::string(28, ' ') + "Leave Status in " + std::to_string(year) + " for " + record.FirstName + " " +
         record.LastName + " ID# " + record.EmployeeId + crlf;
    t += crlf;
    t += std::string(42, ' ') + "Day of Month" + crlf;
    t += "Mo";
    char buf[8];
    for (int d = 1; d <= 31; ++d) {
        std::snprintf(buf, sizeof buf, " %02d", d);
        t += buf;
    }
    t += crlf;
    t += std::string(96, '-') + crlf;
    auto starts = characterStarts(attendanceBuffer);
    // Runs on across the months, so the calendar of the year decides which letter falls on which
    // date: 1 March is position 59, or 60 in a leap year.
    std::size_t position = 0;
    for (int m = 1; m <= 12; ++m) {
        std::snprintf(buf, sizeof buf, "%02d", m);
        t += buf;
        // Two digits and two blanks put the letter of day 1 under the second digit of "01"; each
        // further day is three columns on.
        t += "  ";
        for (int d = 1; d <= DaysInMonth(year, m); ++d, ++position) {
            if (position < starts.size()) {
                std::size_t e = position + 1 < starts.size() ? starts[position + 1] : attendanceBuffer.size();
                t += attendanceBuffer.substr(starts[position], e - starts[position]);
            }
            t += "  ";
        }
        t += crlf;
    }
    return t;
}

NamesWriteResult ResetLeaveAfterToday() {
    SharedState& g = G();
    const int today = DayOfYear(TodayValue());
    for (int32_t i = 0; i < g.EmployeeCount; ++i) {
        g.Employees.Modify(i, [&](EmployeeRecord& r) {
            std::string kept;
            auto starts = characterStarts(r.Attendance);
            // A text shorter than today's day number is kept whole: with 30 letters on day 40,
            // keep is 30 and "A" fills in from day 31.
            std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(today), starts.size());
            // keep counts characters but substr takes bytes, so the cut is at the start of the
            // first dropped letter.
            kept = r.Attendance.substr(0, keep < starts.size() ? starts[keep] : r.Attendance.size());
            r.Attendance = kept + std::string(static_cast<std::size_t>(AttendanceLength) - keep, 'A');
            r.UpdateFlag = true;
        });
    }
    const NamesWriteResult written = WriteNamesFile();
    // Read back only after a successful write.
    if (written == NamesWriteResult::Written) ReadNamesFile();
    TellNamesChangeNotMade(written, "The reset of the vacation and sick time");
    return written;
}

}  // namespace velmora
