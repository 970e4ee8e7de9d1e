// LOG.TXT rebuilt from the remote results table: every row of the read
// query becomes one log line, the status words turned back into codes. The
// new log is written beside the old one and takes its place only when every
// row was read and written, so a failure part-way leaves LOG.TXT as it was.
//
// Runs without any window (the scheduler's log download calls it too); the
// Tools command and the setup window ask AskToReplaceLogFromRemoteDb first.
#pragma once

#include <optional>
#include <string>

#include "core/datetime.h"

namespace velmora {

// The new log of an import, beside the log.
inline constexpr const char* LogImportWorkFileName = "LogImport.tmp";

// Replaces LOG.TXT with the rows of the remote results table. True when the
// rows were written or the table held none (LOG.TXT then stays); false when
// refused (usage 3), not set up, or failed. Tells every outcome but a
// connect string that is too short.
bool ImportLogFromRemoteDb();

// The two questions before an import; true after two Yes answers.
bool AskToReplaceLogFromRemoteDb();

// The values of one remote row as the line takes them.
struct RemoteLogRow {
    std::string LastName, FirstName, Group, Id;
    DateValue When{};
    std::string WristCode, LeftFootCode, RightFootCode;
    std::string WristRes, LeftFootRes, RightFootRes;
    std::string Station, GmtDiff;
};

// The LOG.TXT line of a row (without its line end): names padded to 20,
// group and ID to 41, date and time to 63, then the codes and resistances,
// and station and GMT difference when `withStation`. Nothing is cut.
std::string RemoteRowLogLine(const RemoteLogRow& row, bool withStation);

// A status word back to the code of its strap ('W', 'L' or 'R'); words it
// does not know stay as they are.
std::string CodeOfStatusWord(const std::string& word, char item);

// A remote date-time value as a date and time: "yyyy-mm-dd hh:mm:ss" (a "T"
// between, fractions of a second and a zone are allowed), or month/day/year
// with "-" or "/" and a time; a date alone is midnight.
std::optional<DateValue> RemoteDateTime(const std::string& text);

}  // namespace velmora
