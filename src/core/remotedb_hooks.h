// The entry points of the remote data bases that other parts call: the
// results data base for the log writers and the scheduler, the employee data
// base for the identification, the training report and the scheduler. The
// remote data base library installs them at start-up; until then each
// answers "not available": the log writers treat that as a failed insert, so
// the record stays in LOG.TXT; the upload transfers nothing; the employee
// look-up answers RemoteEmployeeNotUsable, the certification update and the
// log import answer false, and the employee export, the names import and the
// scrub do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/datetime.h"

namespace velmora {

// Status numbers of WriteTestRecordToRemoteDb as the log writers read them:
// RemoteDbInserted and RemoteDbDuplicate mean the row is in the results
// table (RemoteDbStored); any other value is a failure: no connection
// (RemoteDbNotAvailable), the data base not set up (RemoteDbNotConfigured,
// said to nobody), or the number of the statement's failure, which the entry
// point has already reported to the user.
inline constexpr int RemoteDbInserted = 0;
inline constexpr int RemoteDbNotAvailable = -1;
inline constexpr int RemoteDbDuplicate = -2;
inline constexpr int RemoteDbNotConfigured = -3;
inline constexpr bool RemoteDbStored(int status) { return status == RemoteDbInserted || status == RemoteDbDuplicate; }

// Answers of LookUpRemoteEmployee besides an employee index.
inline constexpr int32_t RemoteEmployeeNotFound = -1;
inline constexpr int32_t RemoteEmployeeNotUsable = -2;

// The values of one row. An empty Date asks for the current test of the
// current employee, with the system date and time and the GMT difference
// rounded to whole hours; StationId is stored as given.
struct RemoteTestRecord {
    std::string Date;
    std::string Time;
    std::string EmployeeId;
    std::string LastName;
    std::string FirstName;
    std::string WristStatus;
    std::string LeftFootStatus;
    std::string RightFootStatus;
    float WristResistance{};
    float LeftFootResistance{};
    float RightFootResistance{};
    std::string StationId;
    std::string GmtDiff;
    int16_t Range100Meg{};
};

// What one upload of LOG.TXT did, by line: the lines that reached the
// results table (inserted, or found there already) and the lines that can
// never go there. The drop removes exactly these lines from LOG.TXT, wherever
// they stand by then, and keeps every other line.
struct UploadedLogLines {
    std::vector<std::string> Sent;      // lines that reached the data base, as read, without their line ends
    std::vector<std::string> Rejected;  // lines that cannot be sent: to LogRejected.txt
    int32_t Duplicates = 0;             // of Sent, those already there
    // Lines that reached the data base, duplicates among them.
    int32_t Count() const { return static_cast<int32_t>(Sent.size()); }
    bool Any() const { return !Sent.empty() || !Rejected.empty(); }
};

struct RemoteDbHooks {
    // Inserts one row into the results table; returns a status number above.
    std::function<int(const RemoteTestRecord&)> WriteTestRecordToRemoteDb;
    // Inserts the records of LOG.TXT from its first line on; says which lines
    // reached the data base.
    std::function<UploadedLogLines()> UploadLogToRemoteDb;
    // Removes the lines an upload named from LOG.TXT (the rejected ones to
    // LogRejected.txt beside it); reports its own problems.
    std::function<void(const UploadedLogLines& uploaded)> DropUploadedLogLines;
    // Replaces LOG.TXT with the rows of the remote results table; true when
    // the rows were written or the table held none. Tells every outcome.
    std::function<bool()> ImportLogFromRemoteDb;
    // Looks `key` up in the remote employee table and adds or updates the
    // matching record of the employee table: its index, RemoteEmployeeNotFound
    // (the user has been told) or RemoteEmployeeNotUsable.
    std::function<int32_t(const std::string& key, int16_t& flag)> LookUpRemoteEmployee;
    // Inserts employee `index` into the remote employee table when a remote
    // connect text is configured; reports its own problems.
    std::function<void(int32_t index)> ExportEmployeeToRemoteDb;
    // Moves the certification expiry of the employee whose remote ID is `id`
    // forward to `newExpiry` (never back); true when the connection and the
    // update ran. Reports its own problems.
    std::function<bool(const std::string& id, DateValue newExpiry)> UpdateRemoteCertExpiration;
    // Replaces the employee table and NAMES.TXT with the remote employee
    // table; reports its own outcome.
    std::function<void()> ImportNamesFromRemoteDb;
    // Refreshes the employees from the remote employee table, removes those
    // it no longer holds (when at least half were found) and writes the
    // REMOVED_EMPLOYEES report files, which exist afterwards in every case.
    std::function<void()> ScrubNamesWithRemoteDb;
};

// The hooks in force; members never empty after ResetRemoteDbHooks.
RemoteDbHooks& RemoteDb();
// Puts every hook back to its "not available" default.
void ResetRemoteDbHooks();

}  // namespace velmora
