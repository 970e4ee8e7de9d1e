// The test log LOG.TXT: the test and exit records of the current employee,
// appended one line at a time, and their copies in the remote results data
// base by the results data base usage.
//
// Every append is one write of whole records under the file's advisory lock.
// A record that cannot be appended after the retries is kept in the pending
// file beside LOG.TXT and goes in, in order and before the new record, with
// the next append that succeeds.
#pragma once

#include <filesystem>
#include <string>

#include "core/blocks.h"
#include "core/datetime.h"
#include "core/remotedb_hooks.h"

namespace velmora {

// Name of the pending file in the log directory.
inline constexpr const char* LogPendingFileName = "LogPending.txt";

// Test record of the current employee from the current test's values.
void WriteTestRecord(const std::string& StationId);
// Exit record of the current employee.
void WriteExitRecord(const std::string& StationId);
// The same for a given employee and test: the LOG.TXT line and the results
// data base row are both made from these values before the append waits for
// a busy file, so whatever runs during the wait cannot change them. The two
// above read the shared values once and call these.
void WriteTestRecord(const std::string& StationId, int32_t employee, const CurrentTestBlock& test);
void WriteExitRecord(const std::string& StationId, int32_t employee);
// The results data base row of a test of `employee`: now as its date and
// time, his ID field and names, the test's codes and resistances (a reading
// that could not be read is "ComFail" and "*"), the GMT difference in whole
// hours; `station` and `range100` as given.
RemoteTestRecord RemoteTestRecordOf(const std::string& station, int32_t employee, const CurrentTestBlock& test,
                                    int16_t range100);
// Appends one line (CR LF added) to LOG.TXT, retrying a busy file, then runs
// the buffer upload when the results data base usage asks for it.
void AppendLogLine(const std::string& Line);

// Appends whatever is pending to LOG.TXT. Every tool that reads or replaces
// LOG.TXT calls it first. True when nothing is left pending.
bool AppendPendingLogRecords();

// LOG.TXT and the pending file as in force now (names matched without regard
// to case).
std::filesystem::path LogFileInUse();
std::filesystem::path LogPendingFileInUse();

// A record's date and time in the log's fixed forms.
struct LogStamp {
    std::string date;  // mm-dd-yyyy
    std::string time;  // hh:mm:ss, 24 hours
};
// The system date and time now, read once.
LogStamp LogStampNow();
LogStamp LogStampOf(DateValue value);

// The station ID as records carry it: every blank removed.
std::string CleanStationId(const std::string& stationId);
// The station's GMT difference in whole hours (halves away from zero) as text.
std::string GmtDiffText();

}  // namespace velmora
