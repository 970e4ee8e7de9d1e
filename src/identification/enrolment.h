// Enrolment of an unrecognised badge as a new employee, by AddUnknownIdMode:
// bit 1 (any value but 0) allows it, bit 2 asks for the holder's name, bit 8
// offers to move the badge to an employee whose name is already in use.
//
// Each procedure answers the index of the new record, the index of the
// record that took the badge, or -1 when nothing was enrolled.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

inline constexpr int AddUnknownAllowed = 1;
inline constexpr int AddUnknownAskName = 2;
inline constexpr int AddUnknownRenameOldBadge = 4;
inline constexpr int AddUnknownMoveBadge = 8;

// Asks first and last name in two boxes; also inserts the new record into
// the remote employee data base. Removes blanks from `badge`.
int32_t AddUnknownIdAskFirstLast(std::string& badge);
// Asks the whole name in one box. Removes blanks from `badge`; -1 at once
// when the remote employee data base is used always.
int32_t AddUnknownIdAskFullName(std::string& badge);
// Asks nothing: the holder becomes "Employee, " + badge.
int32_t AddUnknownIdSilently(std::string& badge);

// The name as the first pass of the name questions writes it: first letter
// upper case, the rest lower case.
std::string CapitaliseName(const std::string& name);

}  // namespace velmora
