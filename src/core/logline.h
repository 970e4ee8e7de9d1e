// One test-log record read back from a LOG.TXT line, and its two display
// forms. Readers (the log upload, the occupancy and exit-log reports) keep one
// object, call ParseLine for each line and read the public fields.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

// Raised by ParseLine for an item it cannot convert: a time item that gives no
// time of day, or a GMT item whose number does not fit a 16-bit integer. The
// fields filled before the item stay as they are.
class LogLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LogLine {
public:
    std::string LName;      // last name: the text before the first comma
    std::string FName;      // first name
    std::string Workgroup;  // the part of the ID item before a "-"
    std::string ID;         // the rest of the ID item
    std::string LogDateS;   // the date item as read
    std::string LogTimeS;   // the time item as read
    DateValue LogDate{};      // 0 when unset
    DateValue LogTime{};      // time of day; 0 when unset
    DateValue LogDateTime{};  // LogDate + LogTime; 0 when unset
    std::string WStat;  // first status (wrist, or the "ComFail" / "Out" word)
    std::string LStat;
    std::string RStat;
    std::string WRes;
    std::string LRes;
    std::string RRes;
    std::string ExitDateS;  // exit date as FillLine last wrote it
    std::string ExitTimeS;  // not filled here
    DateValue ExitDate{};   // date of the exit belonging to this record; 0 when unset
    DateValue ExitTime{};
    DateValue ExitDateTime{};
    std::string Station;
    std::string GmtTimeDiff;
    int16_t iGmtTimeDiff{};
    bool bExit{};
    bool bComFail{};
    bool bExitDateAlreadyNoted{};  // kept by the exit-log report; cleared by ParseLine

    // Fills the fields from a log line. True when the first item is not "*"
    // and the line held name, ID, date, time, three statuses and two
    // resistances, each followed by a comma; the first name and the ID may
    // be empty, as the log writer writes them. Throws LogLineError as
    // described above; any other line only gives false.
    bool ParseLine(const std::string& T);
    // ParseLine of a line of the log, false also where ParseLine throws: a
    // time or GMT difference that cannot be read leaves the line out of a
    // report. `copy` holds the line meanwhile.
    bool ReadRecord(std::string_view line, std::string& copy);
    // Cuts the first field out of ToParse into Parsed (both trimmed) when Delim
    // occurs after at least one character; otherwise Parsed becomes empty,
    // ToParse stays and the result is false.
    static bool ParseField(std::string& ToParse, std::string& Parsed, const std::string& Delim);
    // As ParseField with ",", but a comma first gives an empty field.
    static bool ParseFieldMayBeEmpty(std::string& ToParse, std::string& Parsed);
    // The fields as one fixed-column display line (sets ExitDateS).
    std::string FillLine();
    // The fields as one line of the occupancy report.
    std::string FillOccupancyLine() const;
};

// What the exit report needs of a record before it lists it: the work
// group, the ID, the date and time and whether it is an exit, read as
// LogLine::ReadRecord reads them (the same fields, the same lines refused)
// but as views of the line, with nothing copied. A reader keeps the last
// date text it read: a log holds the same date on hundreds of lines in a row.
struct LogRecordKey {
    std::string_view workgroup, id;
    DateValue date = 0, time = 0, dateTime = 0;
    bool exit = false;
};
class LogRecordKeyReader {
public:
    // False where ReadRecord is false for the same line.
    bool Read(std::string_view line, LogRecordKey& out);
    // The same of a line whose leading fields were cut already: its ID
    // field (trimmed; the third field), where the comma that ends its date
    // (the fourth) stands, and the date read from that field. For lines
    // with at least four commas and a date field that is not blank.
    bool ReadAfterDate(std::string_view line, std::string_view idField, std::size_t dateComma, DateValue date,
                       LogRecordKey& out);
    // The record's display line as ReadRecord and then FillLine make it,
    // in `out`; an exit date or time given stands for the record's own, as
    // where a report paired the record with a later exit. False where
    // ReadRecord is (`out` is then left as it was).
    bool ReadDisplayLine(std::string_view line, std::string& out, const DateValue* exitDate = nullptr,
                         const DateValue* exitTime = nullptr);

private:
    bool readDateAndTime(std::string_view dateText, std::string_view timeText, DateValue& date, DateValue& time,
                         ClockTime* clock = nullptr);

    std::string dateText_;
    DateValue date_ = 0;
    bool dated_ = false;
};

// The time of day a time text gives ("13:05:07", "13:05", "1:05:07 PM",
// "1 PM"), as a fraction of a day; false when it gives none.
bool ParseTimeOfDay(const std::string& text, DateValue& out);

}  // namespace velmora
