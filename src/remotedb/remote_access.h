// How every remote data base operation reaches its ODBC data source: one
// engine for the run, one connection per operation opened without prompting,
// statements whose values are always bound parameters, forward-only result
// sets read by column name, and the error text that failure messages carry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/odbc/odbc.h"

namespace velmora {

// --- the last run-time error ----------------------------------------------------

// A failure as the messages tell it: a number, a source and a description.
struct RemoteErrorInfo {
    int32_t Number{};
    std::string Source;
    std::string Description;
};

// Records `error` as the pending error (and its number in LastErrorNumber).
void SetRemoteError(const RemoteErrorInfo& error);
// Records an ODBC failure: its native number, the failing call as the source
// and "[SQLSTATE] message" of each diagnostic as the description.
void SetRemoteError(const odbc::OdbcError& error);
// Records any other exception as number -1 from "Velmora".
void SetRemoteError(const std::exception& error);
// No error pending any more.
void ClearRemoteError();
// The pending error, if any.
const std::optional<RemoteErrorInfo>& PendingRemoteError();

// "Error # ", the number (a leading blank when not negative), " was generated
// by ", the source, CR and the description; "" when no error is pending.
// Keeps the number in LastErrorNumber.
std::string GetErrorDetails();

// The detail text of a failure: GetErrorDetails(), extended while the
// administrator password is valid by ". ", " Connect string was " and the
// connect string with its password hidden (resp. " Query string was " and the
// statement).
std::string OpenFailureDetails(const std::string& connectString);
std::string QueryFailureDetails(const std::string& statement);

// --- the engine and its connections ----------------------------------------------

// The one engine of the run: created by the first operation, kept to the end.
class RemoteDbEngine {
public:
    static RemoteDbEngine& Instance();
    static bool Exists();
    odbc::Environment& environment() { return env_; }
    // The default environment's properties, set again by every operation.
    int LoginTimeout = 5;   // whole seconds
    int CursorDriver = 1;   // kept for the record; rows are read forward only

private:
    RemoteDbEngine() = default;
    odbc::Environment env_;
};

// RemoteDbLoginTimeout rounded to whole seconds (a half to the even
// neighbour); 5 when it is 0 or less.
int RemoteLoginTimeoutSeconds();

using RemoteValue = odbc::Value;

class RemoteResultSet {
public:
    explicit RemoteResultSet(odbc::ResultSet rows) : rows_(std::move(rows)) {}
    const std::vector<std::string>& Columns() const { return rows_.columnNames(); }
    // The position of the column a field-name setting names (see
    // odbc::ResultSet::columnIndex: letter case and blanks at the ends do not
    // count); -1 when there is none (or `name` is empty).
    int Column(const std::string& name) const { return rows_.columnIndex(name); }
    // Throws odbc::OdbcError at the end of the rows or for an unknown column.
    RemoteValue Value(const std::string& column) const { return rows_.value(column); }
    RemoteValue ValueAt(int column) const { return rows_.value(column); }
    long long RowCount() const { return rows_.rowCount(); }
    bool EndOfRows() const { return rows_.atEnd(); }
    void MoveNext() { rows_.moveNext(); }

private:
    odbc::ResultSet rows_;
};

// A query with "?" placeholders that can be opened again with new values.
class RemoteQuery {
public:
    explicit RemoteQuery(odbc::Statement statement) : statement_(std::move(statement)) {}
    // The rows of one run; a set still open from the run before must be gone
    // first, since both share the statement.
    RemoteResultSet Open(const std::vector<RemoteValue>& params = {}, const odbc::ParamTypes& types = {}) {
        return RemoteResultSet(statement_.open(params, types));
    }
    odbc::ExecResult Execute(const std::vector<RemoteValue>& params = {}, const odbc::ParamTypes& types = {}) {
        return statement_.execute(params, types);
    }
    const std::string& Sql() const { return statement_.sql(); }

private:
    odbc::Statement statement_;
};

// The open connection of one operation; closed by the destructor on every
// path.
class RemoteConnection {
public:
    // Creates the engine if needed, sets the login time-out of its default
    // environment from the settings and connects without prompting; every
    // statement of the connection runs under the same time-out.
    // Throws odbc::OdbcError when the connection cannot be opened.
    explicit RemoteConnection(const std::string& connectString);
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    // A statement that returns no rows, its values bound.
    odbc::ExecResult Execute(const std::string& sql, const std::vector<RemoteValue>& params = {},
                             const odbc::ParamTypes& types = {});
    // A forward-only, read-only result set.
    RemoteResultSet OpenResultSet(const std::string& sql, const std::vector<RemoteValue>& params = {});
    RemoteQuery CreateQuery(const std::string& sql);
    void Close();

    // One transaction for the statements that follow, until Commit or
    // Rollback; closing the connection first rolls it back.
    void BeginTransaction();
    void Commit();
    void Rollback();
    // Transaction control (SAVEPOINT ...) sent as it stands, unprepared.
    void ExecuteControl(const std::string& sql);
    // The unique indexes of a table, as the driver's catalog tells them.
    std::vector<odbc::Connection::UniqueIndex> UniqueIndexes(const std::string& table) {
        return connection_.uniqueIndexes(table);
    }

private:
    odbc::Connection connection_;
};

// The table an insert prefix writes to: the last blank-separated word of
// the trimmed prefix ("INSERT INTO ESD_RESULTS" gives ESD_RESULTS).
std::string TableOfWritePrefix(const std::string& writePrefix);

// Runs one administrator-defined statement that returns no rows. Trims
// `connectString` in place; does nothing when it is shorter than 10
// characters; tells "There is no SQL query defined." when `statement` is
// shorter than 10 characters. Reports its failures itself.
void ExecuteRemoteSql(std::string& connectString, std::string& statement);

}  // namespace velmora
