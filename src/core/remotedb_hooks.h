// The entry points of the remote results data base that the log writers call.
// The remote data base library installs them at start-up; until then each
// answers "not available", which the writers treat as a failed insert, so the
// record stays in LOG.TXT.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

// Status numbers of WriteTestRecordToRemoteDb as the log writers read them:
// RemoteDbInserted means the row is in the results table; any other value
// is a failure the entry point has already reported to the user.
inline constexpr int RemoteDbInserted = 0;
inline constexpr int RemoteDbNotAvailable = -1;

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
};

// The hooks in force; members never empty after ResetRemoteDbHooks.
RemoteDbHooks& RemoteDb();
// Puts every hook back to its "not available" default.
void ResetRemoteDbHooks();

}  // namespace velmora
