/*
 * Turns one test record into a parameterised INSERT for the remote results table and sorts the
 * answer into result codes. The record becomes name and value pairs, the names become the
 * statement text, and the values are bound in the same order over the caller's connection or one
 * opened for this insert. A driver error is held until that own connection is closed, then judged
 * as a duplicate, the row's own fault or something that may pass. Column names, connect string and
 * write prefix come from the shared settings.
 */
#include "remotedb/results_record.h"

#include <memory>

#include "core/bridge_hooks.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"

namespace velmora {
namespace {

// The result of a failed statement whose driver gives no positive number of
// its own, so that it is never taken for one of the other results.
constexpr int kStatementFailed = 1;

std::string orBlank(const std::string& text) { return text.empty() ? std::string(" ") : text; }

// Shared by the columns of one row: statusWord raises the flags and resistanceText reads them, so
// the status columns must be worked out before the resistances.
struct Flags {
    bool exit = false;
    bool failure = false;
};

// The word for one strap's code; `item` is 'W', 'L' or 'R'.
std::string statusWord(const std::string& code, char item, Flags& flags) {
    const std::string i(1, item);
    if (code == i + "hi") return "High";
    if (code == i + "lo") return "Low";
    if (code == i + "ok") return "Pass";
    if (code == i + "- " || code == i + "-" || code == i + "--") return "NotUsed";
    if (item == 'W') {
        if (code == "Out") {
            flags.exit = true;
            return "Exit";
        }
        // A wrist code matching nothing above, an empty one included, counts as a failed reading.
        flags.failure = true;
        return "ComFail";
    }
    // After a wrist "Out" an unknown foot code is expected and raises no failure. This relies on
    // the wrist being worked out before the feet.
    if (!flags.exit) flags.failure = true;
    return "*";
}

std::string resistanceText(const std::string& code, char item, float megohms, bool range100, const Flags& flags) {
    const float limit = range100 ? 99.98f : 999.8f;
    // Tested before the flags, so an unused strap keeps its "-" even when another strap failed. In
    // the high range "L- " at 1000.0 is above 999.8 and gives "-", while 500.0 goes on to the
    // rules below.
    if (code == std::string(1, item) + "- " && megohms > limit) return "-";
    // One raised flag stars the resistances of all straps, not just of the one that failed.
    if (flags.failure || flags.exit) return "*";
    return range100 ? FormatFixed2d2(megohms) : FormatFixed3d1(megohms);
}

bool hasText(const std::string& s) { return !s.empty(); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::vector<RemoteResultColumn> RemoteTestResultColumns(const RemoteTestRecord& r, const SettingsBlock& s) {
    std::vector<RemoteResultColumn> out;
    auto add = [&](const std::string& name, std::string value) {
        if (hasText(name)) out.push_back({name, std::move(value)});
    };
    add(s.RemoteDbLogDateTimeField, r.Date + " " + r.Time);
    add(s.RemoteDbLogIdField, orBlank(GetIdPart(r.EmployeeId)));
    add(s.RemoteDbLogLastNameField, orBlank(r.LastName));
    add(s.RemoteDbLogFirstNameField, orBlank(r.FirstName));
    add(s.RemoteDbLogGroupField, orBlank(GetGroupPart(r.EmployeeId)));
    // The flags are raised only by the status columns that are written.
    Flags flags;
    // The name is checked here although add checks it too, because the arguments of add are
    // evaluated first and statusWord would raise its flags for a column that is then dropped.
    if (hasText(s.RemoteDbLogWristStatField)) add(s.RemoteDbLogWristStatField, statusWord(r.WristStatus, 'W', flags));
    if (hasText(s.RemoteDbLogLFootStatField))
        add(s.RemoteDbLogLFootStatField, statusWord(r.LeftFootStatus, 'L', flags));
    if (hasText(s.RemoteDbLogRFootStatField))
        add(s.RemoteDbLogRFootStatField, statusWord(r.RightFootStatus, 'R', flags));
    const bool range100 = r.Range100Meg != 0;
    add(s.RemoteDbLogWristResField, resistanceText(r.WristStatus, 'W', r.WristResistance, range100, flags));
    add(s.RemoteDbLogLFootResField, resistanceText(r.LeftFootStatus, 'L', r.LeftFootResistance, range100, flags));
    add(s.RemoteDbLogRFootResField, resistanceText(r.RightFootStatus, 'R', r.RightFootResistance, range100, flags));
    add(s.RemoteDbLogStationIdField, orBlank(r.StationId));
    add(s.RemoteDbLogGmtDiffField, orBlank(r.GmtDiff));
    return out;
}

// Only the values are bound; prefix and column names go into the text as they stand. "INSERT INTO
// T" with columns A and B gives "INSERT INTO T (A, B) VALUES (?, ?)".
std::string RemoteTestResultInsertSql(const std::string& writePrefix, const std::vector<RemoteResultColumn>& columns) {
    std::string names, marks;
    for (const RemoteResultColumn& c : columns) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += c.name;
        marks += "?";
    }
    return writePrefix + " (" + names + ") VALUES (" + marks + ")";
}

RemoteTestRecord CurrentTestRecord(const std::string& station, int16_t range100) {
    const SharedState& g = G();
    return RemoteTestRecordOf(station, g.CurrentEmployeeIndex, g, range100);
}

// Duplicates are looked for first, through every diagnostic: 23505 also begins with 23 and would
// otherwise be taken for the row's own failure.
RemoteInsertFailure ClassifyInsertFailure(const odbc::OdbcError& error) {
    for (const odbc::Diagnostic& d : error.diagnostics()) {
        if (d.NativeError == 2601 || d.SqlState == "23505" ||
            (d.NativeError == 19 && contains(d.Message, "UNIQUE constraint failed")))
            return RemoteInsertFailure::Duplicate;
    }
    // Data exceptions (22) and constraint violations (23) are the row's own.
    // A missing table, column or privilege (42), like everything else, is
    // the statement's or the server's: the same row goes in once that is
    // mended.
    const std::string state = error.sqlState();
    // The first two characters are the SQLSTATE class: "22001" gives "22" and is the row's own,
    // "42S02" gives "42" and falls through.
    const std::string cls = state.substr(0, 2);
    if (cls == "22" || cls == "23") return RemoteInsertFailure::Own;
    // SQLite tells every failure as HY000; its own numbers say which: 19 a
    // constraint, 20 a value of the wrong type.
    for (const odbc::Diagnostic& d : error.diagnostics()) {
        if (d.SqlState != "HY000") continue;
        // The message is matched as well, since native numbers belong to each driver and 19 or 20
        // may mean something else elsewhere.
        if ((d.NativeError == 19 && contains(d.Message, "constraint failed")) ||
            (d.NativeError == 20 && contains(d.Message, "mismatch")))
            return RemoteInsertFailure::Own;
    }
    // Unknown failures end here, so the log upload stops at the line and leaves it in the log
    // instead of passing over it.
    return RemoteInsertFailure::Passing;
}

RemoteInsertOutcome InsertRemoteTestRecordOutcome(const RemoteTestRecord& given, RemoteConnection* connection,
                                                  bool quiet) {
    SharedState& g = G();
    RemoteInsertOutcome out;
    const RemoteTestRecord record = given.Date.empty() ? CurrentTestRecord(given.StationId, given.Range100Meg) : given;

    // The trimmed string is stored back in the shared state, so the length check and the
    // connection use the same text.
    g.RemoteDbLogConnectString = Trim(g.RemoteDbLogConnectString);
    // Returns the defaults, RemoteDbNotConfigured and no failure, without a message. The required
    // date-time name also guarantees the statement at least one column.
    if (Utf16Length(g.RemoteDbLogConnectString) < 10 || Utf16Length(g.RemoteDbLogSqlWritePrefix) < 8 ||
        g.RemoteDbLogDateTimeField.empty())
        return out;

    const std::vector<RemoteResultColumn> columns = RemoteTestResultColumns(record, g);
    const std::string sql = RemoteTestResultInsertSql(g.RemoteDbLogSqlWritePrefix, columns);
    std::vector<RemoteValue> values;
    values.reserve(columns.size());
    // Follows the order of the columns, which is also the order of the "?" marks.
    for (const RemoteResultColumn& c : columns) values.emplace_back(c.value);

    qtwin::Hourglass busy;
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> own;
    if (!connection) {
        if (!RemoteStep([&] { own = std::make_unique<RemoteConnection>(g.RemoteDbLogConnectString); })) {
            own.reset();
            busy.Release();
            out.Result = RemoteDbNotAvailable;
            out.Failure = RemoteInsertFailure::Passing;
            ShowMessage(RemoteResultsOpenFailure + (g.AdminPasswordValid ? GetErrorDetails() : std::string()), 2);
            return out;
        }
        connection = own.get();
    }

    std::optional<odbc::OdbcError> failed;
    try {
        const odbc::ExecResult done = connection->Execute(sql, values);
        // Without an exception, any row count other than one is taken as a duplicate; Failure then
        // stays None and no message is shown.
        out.Result = done.RowCount == 1 ? RemoteDbInserted : RemoteDbDuplicate;
    } catch (const odbc::OdbcError& e) {
        SetRemoteError(e);
        failed = e;
    } catch (const std::exception& e) {
        SetRemoteError(e);
        // Marks the failure for the branch below, as `failed` stays empty for an exception that is
        // not an OdbcError.
        out.Result = kStatementFailed;
        out.Failure = RemoteInsertFailure::Passing;
        out.Reason = e.what();
    }
    // Closes only a connection opened here, before a message can wait for the user; one given by
    // the caller stays open.
    own.reset();

    if (failed || out.Result == kStatementFailed) {
        std::string message = "Error inserting test data in the Remote Test Result data base. ";
        if (g.AdminPasswordValid) message += GetErrorDetails() + "\r";
        if (failed) {
            // A native number of 19 is returned as 19, while 0 or -1 becomes kStatementFailed.
            out.Result = failed->nativeError() > 0 ? failed->nativeError() : kStatementFailed;
            out.Failure = ClassifyInsertFailure(*failed);
            out.Reason = failed->description();
            for (const odbc::Diagnostic& d : failed->diagnostics())
                message += d.Message + ":" + std::to_string(d.NativeError) + "\r";
            // Overrides the native number, so a 2601 reaches the callers as RemoteDbDuplicate.
            if (out.Failure == RemoteInsertFailure::Duplicate) out.Result = RemoteDbDuplicate;
        }
        if (g.AdminPasswordValid) message += "\r\n SQL was: " + sql;
        // Replaces all the text gathered so far, the error details and the SQL included.
        if (out.Result == RemoteDbDuplicate)
            message = "Duplicate record exists in data base for DateTime= " + record.Date + " " + record.Time +
                      " ID= " + GetIdPart(record.EmployeeId);
        busy.Release();
        if (!quiet) ShowMessage(message, 2);
    }
    return out;
}

int InsertRemoteTestRecord(const RemoteTestRecord& record, RemoteConnection* connection, bool quiet) {
    return InsertRemoteTestRecordOutcome(record, connection, quiet).Result;
}

int WriteTestRecordToRemoteDb(const RemoteTestRecord& record) {
    // The external-controller edition notes the insert in the bridge's comm log.
    const auto& log = ControllerBridge().AddTextToLog;
    // The log hook may be unset, so it is tested together with the edition before either call.
    const bool bridge = G().ExternalControlEdition != 0 && log;
    if (bridge) log("   Will write test data to remote database...");
    const int result = InsertRemoteTestRecord(record, nullptr, false);
    if (bridge) log("   Remote database returned status = " + std::to_string(result));
    return result;
}

}  // namespace velmora
