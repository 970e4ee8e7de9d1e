// Routines of the employee table: capacity, defaults of a new record,
// deletion, the parts of an ID field, and the tidying of typed names and
// badges. The table itself is G().Employees (core/employee_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/employee_table.h"
#include "core/names.h"

namespace velmora {

// Highest usable employee index; the table has slots 0 to this.
inline constexpr int32_t MaxUsersCapacity = 100000;

// Makes sure MaxUsers is 100000 and the table has slots 0 to MaxUsers,
// keeping every record. After the first call it changes nothing.
void EnsureEmployeeCapacity();

// A new, empty record at the end of the table for an employee the program
// adds by itself (an enrolment, a look-up in the remote data base): its
// index, or -1 with "The employee list is full ..." shown for the given
// seconds when the table holds 100,001 records already.
int32_t AppendEmptyEmployee(int16_t fullMessageSeconds);

// Completes a new record at i whose LastName, FirstName, EmployeeId and
// Badge the caller has set.
void SetNewEmployeeDefaults(int32_t i);

// The strap limits and the strap requirements of a new record: the
// defaults of the settings.
void ApplyStrapDefaults(EmployeeRecord& r);

// Removes record i, rewrites the names file and re-reads it. The result is
// the rewrite's (NotWritten as well for an index outside the table); a
// caller tells the user when the deletion did not reach the file.
NamesWriteResult DeleteEmployee(int32_t i);

// Parts of an ID field written as group "-" number ":" badge.
std::string GetGroupPart(std::string_view idText);
std::string GetIdPart(std::string_view idText);
std::string GetBadgePart(std::string_view idText);

// The text without any character whose code is 32 or less.
std::string RemoveBlanks(std::string_view text);
// "First Last" (split at the last blank) to "Last, First".
std::string LastFirstToCommaName(std::string_view text);

// Look-ups among the current employees (0 .. EmployeeCount - 1); -1 when
// nobody matches. Letter case is ignored except by the exact name look-up.
int32_t FindEmployeeByBadge(std::string_view badge);
int32_t FindEmployeeByBadgeNumber(double number);
int32_t FindEmployeeByIdNumber(std::string_view id);
int32_t FindEmployeeByFullName(std::string_view fullName);
int32_t FindEmployeeByFullNameExact(std::string_view fullName);
// The first employee in table order whose full name begins with `prefix`,
// letter case ignored (an empty prefix finds nobody).
int32_t FindEmployeeByNamePrefix(std::string_view prefix);

}  // namespace velmora
