// The whole employee table to and from the remote employee table: the
// import that replaces NAMES.TXT with the remote rows, the export that
// writes every employee (or one newly enrolled employee) into it, and the
// questions the commands ask before them.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Replaces the employee table and NAMES.TXT with the legal rows of the
// remote employee table. The rows are read into a table of their own, which
// replaces the current one only when every row was read; any failure leaves
// the employee table and NAMES.TXT as they were. Reports its own outcome.
void ImportNamesFromRemoteDb();

// Writes every employee into the remote employee table, after the delete
// statement when RemoteDbSqlDeletePrefix has 10 or more characters. One
// transaction: a failed delete or insert is skipped (each has its own
// savepoint), and a run that stops or writes no row at all is undone, delete
// included, so the remote table is never left emptied or half-written.
void ExportNamesToRemoteDb();

// Inserts employee `index` into the remote employee table; silent when no
// remote data base is configured.
void ExportEmployeeToRemoteDb(int32_t index);

// The statement that inserts one employee: RemoteDbSqlWritePrefix, the
// configured columns and one "?" for each.
std::string RemoteEmployeeInsertStatement();

// The questions of the commands that start them.
inline constexpr const char* ImportNamesQuestion =
    "Warning - this action will replace all the names in the names.txt file with the new names in the remote data "
    "base.  Procede?";
inline constexpr const char* ExportReplaceQuestion =
    "Warning - this action will delete all names from the Remote data base and replace them with those that are in "
    "the names.txt file.  Procede?";
inline constexpr const char* ExportAppendQuestion =
    "This action will append all names in the Names.txt file to the Remote data base with the possibility of "
    "duplicating names that already exist.  Procede?";
// The export question for the delete prefix in force.
const char* ExportNamesQuestion();

// The questions asked (Yes/No, the program's title) and, on Yes, the
// transfer run; true when it ran.
bool AskAndImportNames();
bool AskAndExportNames();

}  // namespace velmora
