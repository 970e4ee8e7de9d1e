// The entry points of the remote data bases that other parts call: the
// results data base for the log writers, the employee data base for the
// identification, the training report and the scheduler. The remote data
// base library installs them at start-up; until then each answers "not
// available": the log writers treat that as a failed insert, so the record
// stays in LOG.TXT; the employee look-up answers RemoteEmployeeNotUsable, the
// certification update answers false, and the employee export, the names
// import and the scrub do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/datetime.h"

namespace velmora {

// Status numbers of WriteTestRecordToRemoteDb as the log writers read them:
// RemoteDbInserted means the row is in the results table; any other value
// is a failure the entry point has already reported to the user.
inline constexpr int RemoteDbInserted = 0;
inline constexpr int RemoteDbNotAvailable = -1;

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

struct RemoteDbHooks {
    // Inserts one row into the results table; returns a status number above.
    std::function<int(const RemoteTestRecord&)> WriteTestRecordToRemoteDb;
    // Inserts every record of LOG.TXT; returns the number of lines transferred.
    std::function<int()> UploadLogToRemoteDb;
    // Removes the first `count` lines of LOG.TXT.
    std::function<void(int count)> DropUploadedLogLines;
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
