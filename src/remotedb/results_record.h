// The row of the remote test-result table: which columns it has (each name
// is a setting), the status words that stand for the strap codes, the rule
// for the resistance texts, and the insert of one row with its result codes.
// Values only ever reach the server as bound parameters.
#pragma once

#include <string>
#include <vector>

#include "core/remotedb_hooks.h"
#include "core/settings_block.h"
#include "platform/odbc/odbc.h"

namespace velmora {

class RemoteConnection;

// One column of the row: its name as the setting holds it and its value.
struct RemoteResultColumn {
    std::string name;
    std::string value;
};

// The columns to write, in the table's order, each whose name setting holds
// at least one character. The status words are worked out wrist, left,
// right (raising the exit and failure flags), then the resistances.
std::vector<RemoteResultColumn> RemoteTestResultColumns(const RemoteTestRecord& record, const SettingsBlock& s);

// The write prefix, the column names in parentheses and one "?" per column.
std::string RemoteTestResultInsertSql(const std::string& writePrefix, const std::vector<RemoteResultColumn>& columns);

// The record of the current test of the current employee: today's date and
// time, his ID field and names, the test's codes and resistances (a reading
// that could not be read is "ComFail" and "*"), the GMT difference in whole
// hours; `station` and `range100` as given.
RemoteTestRecord CurrentTestRecord(const std::string& station, int16_t range100);

// How a failed insert is to be taken.
enum class RemoteInsertFailure {
    None,       // it did not fail
    Duplicate,  // the row is there already: native 2601, SQLSTATE 23505, or SQLite's UNIQUE constraint
    Own,        // the server refuses the row for its own sake (a value it cannot take, a constraint
                // the row breaks): it will refuse this row again, and takes others
    Passing,    // anything else: the connection, the server busy or a lock not given in time, a
                // table, column or privilege missing (the statement's, not the row's): worth another
                // try later
};
RemoteInsertFailure ClassifyInsertFailure(const odbc::OdbcError& error);

struct RemoteInsertOutcome {
    int Result = RemoteDbNotConfigured;
    RemoteInsertFailure Failure = RemoteInsertFailure::None;
    std::string Reason;  // the server's own words for a failed statement
};

// Inserts one row. An empty Date takes the current test (only the station
// and the range flag of `record` are used then). Uses `connection` when
// given, else opens one for this insert. `quiet` keeps the messages of a
// failed or duplicate statement back (a connection that cannot be opened is
// told all the same). Result: RemoteDbInserted, RemoteDbDuplicate,
// RemoteDbNotAvailable, RemoteDbNotConfigured, or the failure's (positive)
// number.
RemoteInsertOutcome InsertRemoteTestRecordOutcome(const RemoteTestRecord& record, RemoteConnection* connection,
                                                  bool quiet);
int InsertRemoteTestRecord(const RemoteTestRecord& record, RemoteConnection* connection, bool quiet);
// The entry point of the log writers: the insert over a connection of its
// own, its messages told, its result unchanged.
int WriteTestRecordToRemoteDb(const RemoteTestRecord& record);

inline constexpr const char* RemoteResultsOpenFailure = "Error opening Remote Test Result data base. ";

}  // namespace velmora
