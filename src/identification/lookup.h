// The one look-up of an employee by what he presented, shared by the typed
// entry, the card readers of a single station and the readers of the remote
// stations:
//
//   1. the remote employee data base first when RemoteDbUsage is 2 or 3;
//   2. the employee table when the usage is 1 or 4, or 3 and the remote data
//      base was off line, with the caller's comparison rule;
//   3. the remote data base after the table when the usage is 1 and the
//      table has nobody;
//   4. nobody yet: enrolment when AddUnknownIdMode is not 0 and the caller
//      allows it, otherwise the catch-all record 0.
//
// The sequence works on the shared state alone (no window): a station calls
// it with its own reading and reads CurrentEmployeeIndex afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The comparison rule of step 2: the first record among 0 .. count-1 that
// matches, or -1. `remoteAnswer` is CurrentEmployeeIndex before the search:
// -1 when the remote data base was not asked, -2 when it was off line.
using LocalMatch = std::function<int32_t(int32_t count, int32_t remoteAnswer)>;

// Badge equals `key`, letters compared without regard to case (General
// RS232 readers, station General RS232 lines).
LocalMatch MatchBadgeText(std::string key);
// Badge is a plain number whose value equals `number` (proximity cards, the
// Casi 44-character frame, station proximity readers).
LocalMatch MatchBadgeNumber(double number);
// The typed entry's comparisons in one scan order: the key against Badge
// when the length rule passed; with the remote data base not asked, the key
// against the ID part, the entry (and its "Last, First" form) against
// FullName, and for keystroke readers the key against Badge regardless of
// the length rule.
LocalMatch MatchTypedEntry(std::string entry, std::string key, bool lengthRulePassed);

// How step 4 enrols an unknown badge.
enum class Enrolment {
    Never,    // not offered (a typed entry that is not badge-shaped): the catch-all record only
    AskName,  // a single station: first and last name with usage 2, else the whole name
    AskFullName,  // the whole name whatever the usage (the external-controller bridge)
    Silent,   // a remote station: "Employee, " + the badge, nothing asked
};

struct EmployeeLookUp {
    std::string remoteKey;   // what LookUpRemoteEmployee receives
    LocalMatch match;        // the comparison rule of step 2
    std::string enrolBadge;  // the badge an enrolment stores (blanks are removed)
    Enrolment enrolment = Enrolment::AskName;
};

// Runs the four steps, leaving the result in CurrentEmployeeIndex and
// answering it: the employee's index, or below 0 when nobody (-2 only when
// the remote data base was off line and nothing else applied).
int32_t LookUpEmployee(const EmployeeLookUp& request);

// Record 0 is the catch-all record: its ID part is exactly "???".
bool IsCatchAllRecord0();

// Employee `index` has the leave letter "X" (upper case) for today's day of
// the year; false for an index outside the table.
bool LeaveLetterIsX(int32_t index);

// --- the length rule and empty readings ----------------------------------------

// The length BadgeCharacterMask requires of a reading: nothing for an empty
// mask or "0"; the mask's numeric value for one or two characters; the
// mask's own length (in characters) otherwise.
std::optional<double> RequiredBadgeLength(std::string_view mask);
// A reading of `length` characters passes the rule.
bool BadgeMaskPasses(std::string_view mask, std::size_t length);
// The refusal of a reading that fails the rule, or nullopt when it passes.
std::optional<std::string> BadgeLengthMessage(std::string_view mask, std::size_t length);

// The refusal of a reading that holds no letter or digit at all: shown with
// ShowMessage for 2 seconds, the reading dropped, nobody identified.
inline constexpr const char* NoBadgeCharactersMessage =
    "No badge characters were found in the reading.  Please scan again.";
// `text` holds no badge character: no ASCII letter or digit and nothing
// beyond ASCII (a name in another script is not an empty reading).
bool HasNoBadgeCharacters(std::string_view text);
// When `text` holds no badge character, shows NoBadgeCharactersMessage for
// 2 seconds and answers true: the caller drops the reading.
bool DropEmptyBadgeReading(std::string_view text);

}  // namespace velmora
