// A small layer over the ODBC C API: one environment, connections opened from
// a connect string without any prompt, statements with bound text
// parameters, and forward-only result sets read by column name. Every
// failure is thrown as OdbcError carrying the driver's diagnostics (SQLSTATE,
// native number and message), and an UPDATE or DELETE that touches no row is
// told apart as SQL_NO_DATA.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::odbc {

// One diagnostic record of a handle.
struct Diagnostic {
    std::string SqlState;   // five characters, e.g. "08001"
    int32_t NativeError{};  // the driver's or data base's own number
    std::string Message;
};

class OdbcError : public std::runtime_error {
public:
    // `operation` names the call that failed ("SQLDriverConnect" ...).
    OdbcError(std::string operation, std::vector<Diagnostic> diagnostics);
    const std::string& operation() const { return operation_; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    // SQLSTATE and native number of the first record that is not a mere
    // warning (class 01), else of the first record; "" and 0 when none.
    std::string sqlState() const;
    int32_t nativeError() const;
    // Every record as "[SQLSTATE] message", joined by "; ".
    std::string description() const;
    const char* what() const noexcept override;

private:
    const Diagnostic* main() const;
    std::string what_;
    std::string operation_;
    std::vector<Diagnostic> diagnostics_;
};

// The connect string with the values of PWD= and PASSWORD= (any letter case,
// braced values included) replaced by ***: the only form in which a connect
// string is shown or logged.
std::string RedactConnectString(const std::string& connectString);

// True when the connect string sets `key` (letter case and blanks around it
// not counting).
bool ConnectStringHasKey(const std::string& connectString, const std::string& key);

// Reads every diagnostic record of a handle.
std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// A value bound to a "?" placeholder: text, or null.
using Value = std::optional<std::string>;

// The SQL type a value is bound as. Text unless a caller says otherwise; a
// Date value is the text "yyyy-mm-dd" and a Timestamp "yyyy-mm-dd hh:mm:ss",
// which the driver hands to the data base as a date or a date and time, so
// the server compares it as one whatever its own text formats are.
enum class ParamType { Text, Date, Timestamp };
using ParamTypes = std::vector<ParamType>;

class Environment {
public:
    Environment();  // ODBC 3 behaviour
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    SQLHENV handle() const { return env_; }

private:
    SQLHENV env_ = SQL_NULL_HENV;
};

// How an execution ended.
struct ExecResult {
    bool NoData = false;   // SQL_NO_DATA: a searched UPDATE/DELETE touched no row
    long long RowCount = -1;  // rows affected; -1 when the driver does not say
};

class ResultSet;
class Statement;

class Connection {
public:
    explicit Connection(Environment& env);
    ~Connection();  // disconnects when open
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects with SQL_DRIVER_NOPROMPT: a string that does not say enough
    // fails, no dialog is ever shown. `loginTimeoutSeconds` > 0 is set as the
    // login time-out. `statementTimeoutSeconds` > 0 bounds every statement
    // of the connection: it is the query time-out of each; a PostgreSQL
    // server gets it as the session's statement time-out as well, and an
    // embedded SQLite data base, whose driver ignores it, gets the same bound
    // for its wait on a file another connection has locked (unless the
    // connect string sets one). Rows are read with SQLGetData, so the driver
    // manager's cursor library (which needs bound columns) is never loaded.
    void open(const std::string& connectString, int loginTimeoutSeconds, int statementTimeoutSeconds = 0);
    void close();
    bool isOpen() const { return open_; }
    SQLHDBC handle() const { return dbc_; }
    int statementTimeout() const { return statementTimeout_; }

    // Runs a statement that returns no rows, with bound parameters (each of
    // the type `types` gives it; text where it gives none).
    ExecResult execute(const std::string& sql, const std::vector<Value>& params = {}, const ParamTypes& types = {});
    // Runs a statement without parameters unprepared (SQLExecDirect): the
    // way to send transaction control such as SAVEPOINT, which a driver that
    // keeps its own per-statement savepoints around prepared statements
    // would otherwise undo.
    ExecResult executeDirect(const std::string& sql);
    // Prepares a statement (placeholders allowed).
    Statement prepare(const std::string& sql);
    // Runs a query and returns its forward-only rows.
    ResultSet query(const std::string& sql, const std::vector<Value>& params = {}, const ParamTypes& types = {});

    // The unique indexes of a table (a primary key or unique constraint
    // among them), each with its columns in order, as the driver's catalog
    // tells them; the table is looked for by its name as given, then in
    // lower and in upper case.
    struct UniqueIndex {
        std::string Name;
        std::vector<std::string> Columns;
    };
    std::vector<UniqueIndex> uniqueIndexes(const std::string& table);

    // Transactions: with auto-commit off every statement joins one
    // transaction until commit() or rollback() ends it. Closing a connection
    // whose transaction was not committed rolls it back.
    void setAutoCommit(bool on);
    void commit();
    void rollback();

private:
    void endTransaction(SQLSMALLINT completion, const char* operation);
    void connect(const std::string& connectString);
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool open_ = false;
    int statementTimeout_ = 0;
    bool autoCommit_ = true;
};

class Statement {
public:
    Statement(Connection& connection, const std::string& sql);  // prepares
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::string& sql() const { return sql_; }
    // Binds the values (as text) and executes; a cursor still open from an
    // earlier run is closed first, so the statement can be re-run.
    ExecResult execute(const std::vector<Value>& params = {}, const ParamTypes& types = {});
    // Executes and hands out the rows; the statement must outlive them.
    ResultSet open(const std::vector<Value>& params = {}, const ParamTypes& types = {});
    SQLHSTMT handle() const { return stmt_; }

private:
    void bind(const std::vector<Value>& params, const ParamTypes& types);
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::string sql_;
    // Bound buffers must stay put until the execution is over.
    std::vector<std::string> buffers_;
    std::vector<SQLLEN> lengths_;
};

// Forward-only, read-only rows. On opening the first row (if any) is fetched,
// so atEnd() tells at once whether the result is empty.
class ResultSet {
public:
    ResultSet(ResultSet&&) noexcept;
    ResultSet& operator=(ResultSet&&) = delete;
    ~ResultSet();

    const std::vector<std::string>& columnNames() const { return names_; }
    // Index of a column by name as the data base knows it: the column of
    // exactly that name, else the first whose name differs only in letter
    // case, else only in blanks at its ends (a server that folds unquoted
    // names reports LAST_NAME as last_name); -1 when none, or for "".
    int columnIndex(const std::string& name) const;
    // True when there is no current row.
    bool atEnd() const { return atEnd_; }
    // Rows reached so far: 0 for an empty result, 1 after opening one that
    // has rows, growing with each moveNext onto a row.
    long long rowCount() const { return rowsSeen_; }
    void moveNext();
    // The current row's value as text, nullopt for null. Throws OdbcError
    // (SQLSTATE 24000 "No current row") at the end and (42S22) for a name
    // that is not a column.
    Value value(const std::string& column) const;
    Value value(int index) const;

private:
    friend class Statement;
    friend class Connection;
    ResultSet(SQLHSTMT stmt, std::unique_ptr<Statement> owned);
    void fetch();
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::unique_ptr<Statement> owned_;  // set when the set owns its statement
    std::vector<std::string> names_;
    std::vector<Value> row_;
    bool atEnd_ = true;
    long long rowsSeen_ = 0;
};

}  // namespace velmora::odbc
