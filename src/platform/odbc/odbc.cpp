/*
 * Wraps the ODBC C API in owning objects that exchange values as text and report the failures they
 * check for as OdbcError with the driver's diagnostics. A Connection is allocated from an
 * Environment and then opened; a Statement is prepared on an open connection, binds its parameters
 * anew for each execution and hands its cursor to a ResultSet, which holds one whole row in
 * memory. The handles depend on one another, so an environment must outlive its connections and a
 * connection its statements. Diagnostics live on the handle, which is why they are read before a
 * failed statement is freed.
 */
#include "platform/odbc/odbc.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace velmora::odbc {
namespace {

// SQL_NO_DATA is not a success here, so callers for whom it is an ordinary outcome must test for
// it first.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Reads the diagnostics at once, because the next ODBC call on the same handle discards them.
[[noreturn]] void fail(const char* operation, SQLSMALLINT type, SQLHANDLE handle) {
    throw OdbcError(operation, ReadDiagnostics(type, handle));
}

// `handle` is the one that holds the diagnostics: for a failed allocation that is the parent,
// since the new handle does not exist.
void check(SQLRETURN rc, const char* operation, SQLSMALLINT type, SQLHANDLE handle) {
    if (!ok(rc)) fail(operation, type, handle);
}

// A failure of our own, in the same form as the driver's.
[[noreturn]] void failOwn(const char* operation, const char* state, const std::string& message) {
    throw OdbcError(operation, {Diagnostic{state, 0, message}});
}

// The size test comes first because std::equal with three iterators would otherwise read past the
// end of a shorter `b`. The casts matter for bytes above 127: std::tolower is undefined for a
// negative char.
bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A driver that cannot keep a query time-out says so with a warning or an
// error; the statement then runs without one.
void setQueryTimeout(SQLHSTMT stmt, int seconds) {
    // Zero or less means no limit and leaves the attribute at its default. The number itself
    // travels in the pointer argument, as ODBC expects for integer attributes.
    if (seconds > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
}

// Strips blanks and tabs from both ends only; a string of nothing else becomes empty.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

// The base class is initialised first, so it copies `operation` before the member takes it over.
// The full text is built in the body because description() reads both members.
OdbcError::OdbcError(std::string operation, std::vector<Diagnostic> diagnostics)
    : std::runtime_error(operation), operation_(std::move(operation)), diagnostics_(std::move(diagnostics)) {
    what_ = operation_ + ": " + description();
}

const char* OdbcError::what() const noexcept { return what_.c_str(); }

// Picks the record that best explains the failure. SQLSTATE class 01 holds warnings, so for 01000
// followed by 42S02 the second is returned; if there are only warnings, the first one is. The
// result is null without records and otherwise points into this exception, so it must not be kept
// longer.
const Diagnostic* OdbcError::main() const {
    for (const auto& d : diagnostics_)
        if (d.SqlState.rfind("01", 0) != 0) return &d;
    return diagnostics_.empty() ? nullptr : &diagnostics_.front();
}
std::string OdbcError::sqlState() const { return main() ? main()->SqlState : std::string(); }
int32_t OdbcError::nativeError() const { return main() ? main()->NativeError : 0; }

// Joins the records in the driver's order, warnings included, for example "[01000] note; [42S02]
// no such table".
std::string OdbcError::description() const {
    if (diagnostics_.empty()) return operation_ + " failed without diagnostics";
    std::string out;
    for (const auto& d : diagnostics_) {
        if (!out.empty()) out += "; ";
        out += "[" + d.SqlState + "] " + d.Message;
    }
    return out;
}

// Collects the records of the last call on the handle, at most 20, stopping at the first number
// the driver has no record for. A null handle gives an empty list.
std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    if (handle == SQL_NULL_HANDLE) return out;
    for (SQLSMALLINT rec = 1; rec <= 20; ++rec) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> message(1024);
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        // `length` is the full length without the terminator, even when the text was cut. A
        // message of 1500 characters does not fit in 1024, so the buffer grows to 1501 and the
        // same record is read again; one of 1023 fits the first time.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRec(handleType, handle, rec, state, &native, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!ok(rc)) break;
        Diagnostic d;
        d.SqlState = reinterpret_cast<const char*>(state);
        d.NativeError = native;
        // The length is held between 0 and the buffer size less one, so a driver that reports more
        // than it wrote cannot cause a read past the buffer.
        d.Message.assign(reinterpret_cast<const char*>(message.data()),
                         std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1));
        out.push_back(std::move(d));
    }
    return out;
}

// Returns the string with password values replaced and everything else as it came, so
// "DSN=x;PWD=abc;UID=u" becomes "DSN=x;PWD=***;UID=u". It has to find where values end just as a
// driver does, or part of a password could be taken for the next key.
std::string RedactConnectString(const std::string& connectString) {
    std::string out;
    size_t i = 0;
    const size_t n = connectString.size();
    while (i < n) {
        size_t eq = connectString.find('=', i);
        if (eq == std::string::npos) {
            out += connectString.substr(i);
            break;
        }
        // A semicolon before the "=" ends a piece that has no value.
        size_t semi = connectString.find(';', i);
        if (semi != std::string::npos && semi < eq) {
            out += connectString.substr(i, semi - i + 1);
            i = semi + 1;
            continue;
        }
        std::string key = connectString.substr(i, eq - i);
        out += key + "=";
        size_t v = eq + 1;
        size_t end;
        // A braced value runs to its closing brace ("}}" stands for "}").
        size_t firstNonBlank = connectString.find_first_not_of(' ', v);
        // In "PWD={a;b}}c};UID=u" the semicolon after "a" and the doubled brace are part of the
        // value, which ends at the brace after "c"; the output is "PWD=***;UID=u". Without a
        // closing brace the value runs to the end of the string.
        if (firstNonBlank != std::string::npos && connectString[firstNonBlank] == '{') {
            end = firstNonBlank + 1;
            while (end < n) {
                if (connectString[end] == '}') {
                    if (end + 1 < n && connectString[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            // Whatever stands between the closing brace and the next semicolon still counts as
            // value, so it is hidden with it.
            size_t s = connectString.find(';', end);
            end = s == std::string::npos ? n : s;
        } else {
            size_t s = connectString.find(';', v);
            end = s == std::string::npos ? n : s;
        }
        // Only the comparison uses the trimmed key; the output keeps its blanks and spelling.
        const std::string k = trimmed(key);
        if (equalsNoCase(k, "PWD") || equalsNoCase(k, "PASSWORD"))
            out += "***";
        else
            out += connectString.substr(v, end - v);
        // The separator is written only if the input had one. At the end of the string `i` becomes
        // n + 1, which ends the loop.
        if (end < n) out += ';';
        i = end + 1;
    }
    return out;
}

// --- Environment --------------------------------------------------------------

Environment::Environment() {
    // No handle exists to ask for diagnostics when this allocation fails, so the error is made
    // here.
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        failOwn("SQLAllocHandle", "HY001", "The ODBC environment could not be created");
    // The version must be declared before a connection can be allocated from the environment.
    check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          "SQLSetEnvAttr", SQL_HANDLE_ENV, env_);
}

Environment::~Environment() {
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// --- Connection ---------------------------------------------------------------

Connection::Connection(Environment& env) {
    // Only allocates the handle; nothing is connected until open().
    check(SQLAllocHandle(SQL_HANDLE_DBC, env.handle(), &dbc_), "SQLAllocHandle", SQL_HANDLE_ENV, env.handle());
}

Connection::~Connection() {
    // A handle that is still connected cannot be freed, so the disconnect comes first.
    close();
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

// Makes one connection attempt and sets `open_` only on success. SQL_DRIVER_NOPROMPT makes the
// driver fail when the string lacks something instead of showing a dialog. The completed string it
// returns is not used.
void Connection::connect(const std::string& connectString) {
    std::vector<SQLCHAR> in(connectString.begin(), connectString.end());
    in.push_back(0);
    SQLCHAR outText[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, in.data(), static_cast<SQLSMALLINT>(connectString.size()),
                                    outText, sizeof outText, &outLength, SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) fail("SQLDriverConnect", SQL_HANDLE_DBC, dbc_);
    open_ = true;
}

// Connects, replacing any connection already open, and then bounds how long statements may wait,
// in the way the database behind the driver needs. The time-out is stored first because the
// statements made later read it from here.
void Connection::open(const std::string& connectString, int loginTimeoutSeconds, int statementTimeoutSeconds) {
    close();
    statementTimeout_ = std::max(statementTimeoutSeconds, 0);
    // The login time-out acts on the connection attempt, so it has to be set before connect().
    if (loginTimeoutSeconds > 0)
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    connect(connectString);
    if (statementTimeout_ == 0) return;
    SQLCHAR dbms[64] = {0};
    SQLSMALLINT length = 0;
    // If the driver does not name its database, the connection is kept and relies on the time-out
    // attribute of each statement alone.
    if (!ok(SQLGetInfo(dbc_, SQL_DBMS_NAME, dbms, sizeof dbms, &length))) return;
    const std::string name = reinterpret_cast<const char*>(dbms);
    if (equalsNoCase(name, "PostgreSQL")) {
        // Its driver sets the query time-out only once a statement runs, so
        // a statement it first has the server describe can wait for a
        // locked table without bound: the session's own setting bounds
        // every statement from the start.
        try {
            // The setting counts in milliseconds, so 30 seconds are sent as 30000. A refusal does
            // not undo the connection, and each statement still asks for its own time-out.
            executeDirect("SET statement_timeout = " + std::to_string(statementTimeout_ * 1000));
        } catch (const OdbcError&) {
        }
        return;
    }
    // A Timeout given by the caller wins, so the connection is made again only when the string has
    // none.
    if (!equalsNoCase(name, "SQLite") || ConnectStringHasKey(connectString, "Timeout")) return;
    // The SQLite driver takes no query time-out and waits for a locked file
    // as long as its own Timeout attribute says (100 s unless set), twice in
    // a statement (on preparing and on running it): such a connection is
    // made again with half the bound as that attribute.
    std::string bounded = connectString;
    if (!bounded.empty() && bounded.back() != ';') bounded += ';';
    // With a bound of 30 seconds this appends Timeout=15000 in milliseconds, and the two waits
    // together stay within 30 seconds.
    bounded += "Timeout=" + std::to_string(std::max(statementTimeout_ * 500, 1));
    SQLDisconnect(dbc_);
    // Cleared before the second attempt, so that the object counts as closed if that attempt
    // throws.
    open_ = false;
    connect(bounded);
}

// Looks for a key outside the values: in "DSN={a;Timeout=1};UID=u" the word Timeout lies inside
// braces and is not found. Case and surrounding blanks do not matter, and pieces without "=" are
// skipped.
bool ConnectStringHasKey(const std::string& connectString, const std::string& key) {
    size_t i = 0;
    while (i < connectString.size()) {
        size_t eq = connectString.find('=', i);
        if (eq == std::string::npos) return false;
        size_t semi = connectString.find(';', i);
        if (semi != std::string::npos && semi < eq) {
            i = semi + 1;
            continue;
        }
        if (equalsNoCase(trimmed(connectString.substr(i, eq - i)), key)) return true;
        // Past the value, a braced one included.
        size_t v = connectString.find_first_not_of(' ', eq + 1);
        // For an empty value `v` is the semicolon itself, so the search below stops there and the
        // next key is not lost.
        size_t end = v;
        if (v != std::string::npos && connectString[v] == '{') {
            end = connectString.find('}', v);
            // Steps over each "}}" pair: in "{a}}b}" the brace at 2 is doubled, so the search goes
            // on from 4 and ends at 5.
            while (end != std::string::npos && end + 1 < connectString.size() && connectString[end + 1] == '}')
                end = connectString.find('}', end + 2);
        }
        if (end == std::string::npos) return false;
        semi = connectString.find(';', end);
        if (semi == std::string::npos) return false;
        i = semi + 1;
    }
    return false;
}

// Can be called repeatedly: the destructor and open() both call it, and it returns at once when
// nothing is open.
void Connection::close() {
    if (!open_) return;
    // A transaction left open is given up, never committed by the
    // disconnect.
    if (!autoCommit_) {
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        // The handle is kept for the next open(), and the attribute with it; left off, the next
        // connection would start in manual commit without the caller asking.
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        autoCommit_ = true;
    }
    SQLDisconnect(dbc_);
    open_ = false;
}

void Connection::setAutoCommit(bool on) {
    if (!open_) failOwn("SQLSetConnectAttr", "08003", "The connection is not open");
    check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
          "SQLSetConnectAttr", SQL_HANDLE_DBC, dbc_);
    // Recorded only after the driver accepted the change, because close() decides by this flag
    // whether to roll back.
    autoCommit_ = on;
}

// Ends the current transaction but leaves the commit mode alone: with autocommit off, the next
// statement begins a new transaction.
void Connection::endTransaction(SQLSMALLINT completion, const char* operation) {
    if (!open_) failOwn(operation, "08003", "The connection is not open");
    check(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion), operation, SQL_HANDLE_DBC, dbc_);
}

void Connection::commit() { endTransaction(SQL_COMMIT, "SQLEndTran"); }
void Connection::rollback() { endTransaction(SQL_ROLLBACK, "SQLEndTran"); }

// Prepares, runs once and frees the statement on return. For repeated execution, prepare() saves
// the repeated preparation.
ExecResult Connection::execute(const std::string& sql, const std::vector<Value>& params, const ParamTypes& types) {
    Statement st(*this, sql);
    return st.execute(params, types);
}

// Runs SQL without preparing it and without parameters; rows it might return are dropped with the
// handle. NoData is set only when the driver itself answers SQL_NO_DATA, whereas
// Statement::execute also derives it from a row count of 0.
ExecResult Connection::executeDirect(const std::string& sql) {
    if (!open_) failOwn("SQLExecDirect", "08003", "The connection is not open");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), "SQLAllocHandle", SQL_HANDLE_DBC, dbc_);
    setQueryTimeout(stmt, statementTimeout_);
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    SQLRETURN rc = SQLExecDirect(stmt, text.data(), static_cast<SQLINTEGER>(sql.size()));
    ExecResult result;
    if (rc == SQL_NO_DATA) {
        result.NoData = true;
        result.RowCount = 0;
    } else if (!ok(rc)) {
        // The exception is built before the handle is freed, since freeing it discards the
        // diagnostics.
        OdbcError error("SQLExecDirect", ReadDiagnostics(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw error;
    } else {
        SQLLEN rows = -1;
        // If the driver cannot tell the count, RowCount keeps its initial value.
        if (ok(SQLRowCount(stmt, &rows))) result.RowCount = rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

Statement Connection::prepare(const std::string& sql) { return Statement(*this, sql); }

ResultSet Connection::query(const std::string& sql, const std::vector<Value>& params, const ParamTypes& types) {
    auto st = std::make_unique<Statement>(*this, sql);
    st->execute(params, types);
    // Taken before the call below, because the order in which arguments are evaluated is
    // unspecified and `st` could already be moved from. The ResultSet owns the statement, so the
    // caller has only one object to keep.
    SQLHSTMT h = st->handle();
    return ResultSet(h, std::move(st));
}

// Lists the unique indexes of a table with their columns. Databases store unquoted names in
// different case, so "Orders" is tried as given, then as "orders", then as "ORDERS"; the first
// spelling that yields an index ends the search. The result is empty when none does.
std::vector<Connection::UniqueIndex> Connection::uniqueIndexes(const std::string& table) {
    if (!open_) failOwn("SQLStatistics", "08003", "The connection is not open");
    std::vector<std::string> names{table};
    std::string lower = table, upper = table;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& n : {lower, upper})
        if (n != table) names.push_back(n);
    for (const std::string& name : names) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), "SQLAllocHandle", SQL_HANDLE_DBC, dbc_);
        setQueryTimeout(stmt, statementTimeout_);
        std::vector<SQLCHAR> text(name.begin(), name.end());
        text.push_back(0);
        SQLRETURN rc = SQLStatistics(stmt, nullptr, 0, nullptr, 0, text.data(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK);
        if (!ok(rc)) {
            OdbcError error("SQLStatistics", ReadDiagnostics(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw error;
        }
        std::vector<UniqueIndex> out;
        while (ok(SQLFetch(stmt))) {
            SQLSMALLINT nonUnique = 1, type = 0;
            SQLLEN nonUniqueInd = 0, typeInd = 0, nameInd = 0, columnInd = 0;
            char indexName[256] = {0}, column[256] = {0};
            // Columns 4, 6, 7 and 9 of the SQLStatistics result are the non-unique flag, index
            // name, row type and column name. They are read in ascending order because many
            // drivers allow no other.
            SQLGetData(stmt, 4, SQL_C_SSHORT, &nonUnique, 0, &nonUniqueInd);
            SQLGetData(stmt, 6, SQL_C_CHAR, indexName, sizeof indexName, &nameInd);
            SQLGetData(stmt, 7, SQL_C_SSHORT, &type, 0, &typeInd);
            SQLGetData(stmt, 9, SQL_C_CHAR, column, sizeof column, &columnInd);
            // The table's own row (statistics) names no index.
            if (type == SQL_TABLE_STAT || nonUniqueInd == SQL_NULL_DATA || nonUnique != 0 ||
                columnInd == SQL_NULL_DATA)
                continue;
            const std::string index = nameInd == SQL_NULL_DATA ? std::string() : std::string(indexName);
            // Rows arrive sorted by index name and position, so a new entry starts whenever the
            // name changes: (a, id), (a, line), (b, code) give index a with two columns and index
            // b with one.
            if (out.empty() || out.back().Name != index) out.push_back({index, {}});
            out.back().Columns.emplace_back(column);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (!out.empty()) return out;
    }
    return {};
}

// --- Statement ----------------------------------------------------------------

Statement::Statement(Connection& connection, const std::string& sql) : sql_(sql) {
    if (!connection.isOpen()) failOwn("SQLPrepare", "08003", "The connection is not open");
    check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_), "SQLAllocHandle", SQL_HANDLE_DBC,
          connection.handle());
    setQueryTimeout(stmt_, connection.statementTimeout());
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    SQLRETURN rc = SQLPrepare(stmt_, text.data(), static_cast<SQLINTEGER>(sql.size()));
    if (!ok(rc)) {
        OdbcError error("SQLPrepare", ReadDiagnostics(SQL_HANDLE_STMT, stmt_));
        // The destructor does not run when a constructor throws, so the handle has to be freed
        // here.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        stmt_ = SQL_NULL_HSTMT;
        throw error;
    }
}

// Moving the vectors keeps their elements at the same addresses, so pointers already bound with
// the driver stay valid. The source is left with a null handle and its destructor frees nothing.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, SQLHSTMT{})),
      sql_(std::move(other.sql_)),
      buffers_(std::move(other.buffers_)),
      lengths_(std::move(other.lengths_)) {}

Statement::~Statement() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

// Binds every value as text. The driver keeps the addresses and reads them only in SQLExecute, so
// the buffers are members, are sized before the loop and must not be resized until the statement
// has run.
void Statement::bind(const std::vector<Value>& params, const ParamTypes& types) {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    buffers_.assign(params.size(), std::string());
    lengths_.assign(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        const auto& p = params[i];
        if (p) {
            buffers_[i] = *p;
            lengths_[i] = static_cast<SQLLEN>(buffers_[i].size());
        } else {
            // The null marker goes in the length, which keeps a null apart from an empty string of
            // length 0.
            lengths_[i] = SQL_NULL_DATA;
        }
        SQLSMALLINT sqlType = SQL_VARCHAR;
        // An empty string or a null is declared with size 1, because drivers may reject a size of
        // 0.
        SQLULEN columnSize = std::max<SQLULEN>(buffers_[i].size(), 1);
        // `types` may be shorter than `params`; the parameters beyond it are text.
        const ParamType type = i < types.size() ? types[i] : ParamType::Text;
        if (type == ParamType::Date) {
            sqlType = SQL_TYPE_DATE;
            // The column size is the length of the text form: 10 for "2024-01-31" and 19 for
            // "2024-01-31 08:30:00", without fractions of a second.
            columnSize = 10;
        } else if (type == ParamType::Timestamp) {
            sqlType = SQL_TYPE_TIMESTAMP;
            columnSize = 19;
        }
        SQLRETURN rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                        sqlType, columnSize, 0, buffers_[i].data(),
                                        static_cast<SQLLEN>(buffers_[i].size()), &lengths_[i]);
        check(rc, "SQLBindParameter", SQL_HANDLE_STMT, stmt_);
    }
}

ExecResult Statement::execute(const std::vector<Value>& params, const ParamTypes& types) {
    // A cursor left open by an earlier execution would make SQLExecute fail. Closing when none is
    // open does no harm, so the statement can be run repeatedly.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    bind(params, types);
    SQLRETURN rc = SQLExecute(stmt_);
    ExecResult result;
    if (rc == SQL_NO_DATA) {
        result.NoData = true;
        result.RowCount = 0;
        return result;
    }
    check(rc, "SQLExecute", SQL_HANDLE_STMT, stmt_);
    SQLLEN rows = -1;
    if (ok(SQLRowCount(stmt_, &rows))) result.RowCount = rows;
    // Some drivers report a searched change that touched nothing only by
    // its row count; tell it the same way.
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt_, &columns);
    // An UPDATE that matched nothing has no result columns and a count of 0, so NoData is set. A
    // query has columns and is left alone even if its driver reports 0 rows.
    if (columns == 0 && result.RowCount == 0) result.NoData = true;
    return result;
}

// The ResultSet borrows this statement's handle, so the Statement must outlive it, and executing
// the statement again closes the cursor it reads from.
ResultSet Statement::open(const std::vector<Value>& params, const ParamTypes& types) {
    execute(params, types);
    return ResultSet(stmt_, nullptr);
}

// --- ResultSet ----------------------------------------------------------------

ResultSet::ResultSet(SQLHSTMT stmt, std::unique_ptr<Statement> owned) : stmt_(stmt), owned_(std::move(owned)) {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(stmt_, &count), "SQLNumResultCols", SQL_HANDLE_STMT, stmt_);
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLCHAR name[256] = {0};
        SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeCol(stmt_, c, name, sizeof name, &length, &type, &size, &digits, &nullable),
              "SQLDescribeCol", SQL_HANDLE_STMT, stmt_);
        names_.emplace_back(reinterpret_cast<const char*>(name));
    }
    // The statement has already run by now, so a change passed here by mistake has taken effect
    // although this fails.
    if (count == 0) failOwn("SQLNumResultCols", "24000", "The statement returned no rows to read");
    fetch();
    if (!atEnd_) rowsSeen_ = 1;
}

ResultSet::ResultSet(ResultSet&& o) noexcept
    : stmt_(std::exchange(o.stmt_, SQLHSTMT{})),
      owned_(std::move(o.owned_)),
      names_(std::move(o.names_)),
      row_(std::move(o.row_)),
      atEnd_(o.atEnd_),
      rowsSeen_(o.rowsSeen_) {
    // Marks the source as finished, so that reading from it fails with "No current row" instead of
    // using a null handle.
    o.atEnd_ = true;
}

ResultSet::~ResultSet() {
    // Closes only the cursor; the handle belongs to the Statement. An owned one is freed after
    // this body, a borrowed one can be executed again.
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeStmt(stmt_, SQL_CLOSE);
}

// Loads the whole next row as text, so value() can then be asked for columns in any order and
// repeatedly, which SQLGetData itself need not allow.
void ResultSet::fetch() {
    row_.clear();
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
        atEnd_ = true;
        return;
    }
    check(rc, "SQLFetch", SQL_HANDLE_STMT, stmt_);
    atEnd_ = false;
    for (size_t c = 1; c <= names_.size(); ++c) {
        std::string text;
        char buffer[4096];
        bool isNull = false;
        for (;;) {
            SQLLEN indicator = 0;
            rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            check(rc, "SQLGetData", SQL_HANDLE_STMT, stmt_);
            if (indicator == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            // The buffer holds 4095 characters and a terminator. For a value of 5000 the first
            // call reports 5000 and delivers 4095, the second reports the remaining 905 and ends
            // the loop. SQL_NO_TOTAL means that more follows but the driver does not know how
            // much.
            const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                              (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
            text.append(buffer, more ? sizeof buffer - 1 : static_cast<size_t>(indicator));
            if (!more) break;
        }
        row_.push_back(isNull ? Value() : Value(std::move(text)));
    }
}

// Moving on from the last row is allowed and sets the end; only a further call fails. `rowsSeen_`
// counts rows actually reached.
void ResultSet::moveNext() {
    if (atEnd_) failOwn("SQLFetch", "24000", "No current row");
    fetch();
    if (!atEnd_) ++rowsSeen_;
}

// Searches in three passes, from strict to lenient: exact, without regard to case, then also
// without surrounding blanks. With columns "id" and "ID", asking for "ID" gives 1 and "Id" gives
// 0. Among equal names the first wins; -1 means not found.
int ResultSet::columnIndex(const std::string& name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < names_.size(); ++i)
        if (equalsNoCase(names_[i], name)) return static_cast<int>(i);
    const std::string bare = trimmed(name);
    for (size_t i = 0; i < names_.size(); ++i)
        if (equalsNoCase(trimmed(names_[i]), bare)) return static_cast<int>(i);
    return -1;
}

// Indexes start at 0, unlike the column numbers of ODBC. A null value comes back as an empty
// Value, not as an empty string.
Value ResultSet::value(int index) const {
    if (atEnd_) failOwn("SQLGetData", "24000", "No current row");
    if (index < 0 || static_cast<size_t>(index) >= row_.size())
        failOwn("SQLGetData", "07009", "Column " + std::to_string(index) + " is not in the result");
    return row_[static_cast<size_t>(index)];
}

Value ResultSet::value(const std::string& column) const {
    int index = columnIndex(column);
    if (index < 0) failOwn("SQLGetData", "42S22", "Item not found in this collection: " + column);
    return value(index);
}

}  // namespace velmora::odbc
