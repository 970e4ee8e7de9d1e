// GENREPORTS.TXT, the schedule of the report scheduler: one line per job
// (days, time of day with an optional zone, report or task, work groups,
// mail addresses, last run), comment lines starting with ";". The table in
// memory, the reader, the canonical text the schedule editor shows, and the
// writer. Plain code: no window, no messages shown here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

inline constexpr int ScheduleSlotCount = 1025;
inline constexpr int16_t NoScheduleZone = -9999;
// The longest report period a line may give, in hours (over 1000 years); a
// longer one is an overflow of the line, as a number too large for its field.
inline constexpr double MaxSchedulePeriodHours = 1e7;

// Day bits of a schedule line.
enum ScheduleDay : int16_t {
    DayMonday = 1,
    DayTuesday = 2,
    DayWednesday = 4,
    DayThursday = 8,
    DayFriday = 16,
    DaySaturday = 32,
    DaySunday = 64,
    DayFirstOfMonth = 128,
    DayLastOfMonth = 256,
};

// Report and task codes of a schedule line (0: none).
enum ScheduleTask : int16_t {
    TaskNone = 0,
    TaskException = 1,
    TaskCertificate = 2,
    TaskDailyLog = 3,
    TaskMonthly = 4,
    TaskVacation = 5,
    TaskLogSort = 6,
    TaskGetNames = 7,
    TaskSendNames = 8,
    TaskM1 = 9,
    TaskM2 = 10,
    TaskM3 = 11,
    TaskM4 = 12,
    TaskM5 = 13,
    Task2Exception = 18,
    TaskTraining = 19,
    TaskUpdate = 20,
    TaskBackupNames = 21,
    TaskDownloadLog = 22,
    TaskNDownloadNames = 23,
    TaskOccupancy = 24,
    TaskOperationMsg = 25,
};

struct ScheduleLine {
    std::string RawText;             // a comment line as read; ";" for an empty line; "" for data
    int16_t DayBits = 0;
    int16_t ScheduledTime = 0;       // hours * 100 + minutes
    int16_t ZoneHours = NoScheduleZone;  // hours from GMT of ScheduledTime; NoScheduleZone: local
    int16_t TaskCode = TaskNone;
    double PeriodHours = 0;          // report period in hours; 0: none given
    std::string WorkGroup;           // "ALL " when the line gives none
    std::string AddressList;         // "no " when the line gives none
    DateValue LastRunDate = 0;       // 0: never ran
    DateValue LastRunTime = 0;

    bool operator==(const ScheduleLine&) const = default;
};

struct ScheduleTable {
    std::array<ScheduleLine, ScheduleSlotCount> Lines{};
    int16_t LastScheduleLine = -1;  // index of the last line in use; -1: none

    void Clear();
};

enum class ScheduleReadResult {
    Read,       // the whole file is in the table
    LineError,  // a line lacks its day, its time or its report: `message` names the line
    ReadError,  // the file could not be read, or holds a value that does not read
};

struct ScheduleReadOutcome {
    ScheduleReadResult result = ScheduleReadResult::Read;
    std::string message;  // the text to show, for both kinds of failure
    bool ok() const { return result == ScheduleReadResult::Read; }
};

// Clears the table and reads the file into it, at most 1025 lines. After a
// failure the table holds the lines before the failing one and what was
// read of that line, and LastScheduleLine is its index; when the file
// could not be opened the table is empty. `shownPath` is the path the
// messages name.
ScheduleReadOutcome ReadScheduleFile(const std::filesystem::path& path, ScheduleTable& table,
                                     const std::string& shownPath);

// The canonical text of the table's lines, each ending in CR LF, as the
// schedule editor shows it.
std::string CanonicalScheduleText(const ScheduleTable& table);
// One line of that text, without its line end.
std::string CanonicalScheduleLine(const ScheduleLine& line);

// Writes the editor's text (lines ending in LF or CR LF) as the file: its
// trailing blanks and line ends removed, every line ending in CR LF, nothing
// for an empty text. The file is replaced whole or not at all, and the
// temporary files of earlier saves that were cut short are removed. False
// with the reason when it could not be written.
bool WriteScheduleFile(const std::filesystem::path& path, std::string_view editorText, std::string& error);

// The name DisplayVars writes for a task code ("" for an unknown one).
const char* ScheduleTaskName(int code);

// The value of the longest leading part of a text that reads as a decimal
// number (blanks and tabs skipped, sign, digits, point, exponent); 0 when
// there is none. `overflow` is set when the number is too large for a
// double.
double ScheduleNumber(std::string_view text, bool* overflow = nullptr);

// The change stamp of the file; empty when it does not exist.
std::string ScheduleFileStamp(const std::filesystem::path& path);

// The forms of the last-run columns: MM/DD/YYYY and hh:mm, read back the
// same way (a time may also carry seconds and AM or PM).
std::string LastRunDateText(DateValue date);
std::string LastRunTimeText(DateValue time);
bool ReadLastRunDate(std::string_view text, DateValue& date);
bool ReadLastRunTime(std::string_view text, DateValue& time);

}  // namespace velmora
