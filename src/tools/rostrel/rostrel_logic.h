// The badge look-up of the tester: connect with the typed connect string and
// time-out (which bounds the query too), run the typed select string with the
// badge bound as its value,
// and read the last and first name from the first row by the typed column
// names. Each stage tells its own failure.
#pragma once

#include <functional>
#include <string>

#include "platform/odbc/odbc.h"

namespace velmora::rostrel {

inline constexpr const char* WindowCaption = "Remote database test window for Velmora badge recall";
inline constexpr const char* DefaultConnectString =
    "UID=;PWD=;Database=Velmora;Server=DBSERVER;Driver={SQL Server};DSN=;";
inline constexpr const char* DefaultSelectString = "SELECT * FROM ESD_EMP_BADGE WHERE BADGE = ";
inline constexpr const char* NotFoundText = "not found";
inline constexpr const char* HelpFileName = "HelpRemoteNamesDataBase.txt";

struct LookupInput {
    std::string ConnectText;
    std::string SqlText;
    std::string TimeoutText;
    std::string BadgeText;
    std::string LastNameFieldText;
    std::string FirstNameFieldText;
};

struct LookupResult {
    bool Filled = false;  // the two names below were set
    std::string LastName;
    std::string FirstName;
};

// The time-out text as a whole number of seconds (a half rounds to the even
// neighbour); throws std::invalid_argument for an empty or non-numeric text
// and std::out_of_range outside 16-bit range.
int TimeoutSeconds(const std::string& text);

// The statement that runs: the select string as typed, followed by one
// placeholder that takes the badge.
std::string LookupStatement(const std::string& sqlText);

// Runs one look-up; `tell` shows each message (in order, as it happens).
LookupResult RunLookup(odbc::Environment& env, const LookupInput& input,
                       const std::function<void(const std::string&)>& tell);

}  // namespace velmora::rostrel
