#include "stations/bridge_lookup.h"

#include <chrono>
#include <optional>

#include "core/formatting.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "identification/lookup.h"
#include "platform/host.h"
#include "platform/odbc/odbc.h"
#include "remotedb/results_import.h"

namespace velmora {

int32_t FindEmployeeByScannedId(const std::string& id) {
    return LookUpEmployee({id, MatchBadgeText(id), id, Enrolment::AskFullName});
}

bool IsSqlIdentifier(std::string_view name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

int16_t SecondsSinceLastPassInRemoteDb(const std::string& id, const BridgeTexts& texts) {
    SharedState& g = G();
    g.RemoteDbLogConnectString = Trim(g.RemoteDbLogConnectString);
    const std::string& query = g.RemoteDbPassedQuery;
    if (id.empty() || Utf16Length(g.RemoteDbLogConnectString) < 10 || !g.RemoteDbSupport ||
        Utf16Length(query) < 10 || g.RemoteDbLogIdField.empty() || g.RemoteDbLogWristStatField.empty() ||
        g.RemoteDbLogLFootStatField.empty() || g.RemoteDbLogRFootStatField.empty() ||
        g.RemoteDbLogDateTimeField.empty() || query.find("?ID") == std::string::npos)
        return -1;
    if (!IsSqlIdentifier(g.RemoteDbLogIdField)) {
        texts.statusAndLog("Error - the ID field name \"" + g.RemoteDbLogIdField +
                           "\" of the remote test database is not a valid column name");
        return -1;
    }
    std::string statement = query;
    statement.replace(statement.find("?ID"), 3, "(" + g.RemoteDbLogIdField + " = ?) ");

    // A statement that fails is the SQL's fault, not the connection's: the
    // two are told apart, the first with the driver's own words.
    auto statementError = [&](const odbc::OdbcError& e) {
        std::string why;
        for (const odbc::Diagnostic& d : e.diagnostics())
            why += "SQLSTATE " + d.SqlState + " " + d.Message + ":" + std::to_string(d.NativeError) + "\r";
        if (e.diagnostics().empty()) why = e.what();
        texts.statusAndLog("Error - getting query " + statement + " from remote test database because of " + why);
        return int16_t{-1};
    };
    std::optional<RemoteConnection> connection;
    try {
        connection.emplace(g.RemoteDbLogConnectString);
    } catch (const odbc::OdbcError& e) {
        texts.statusAndLog("Error - Could not open the remote test database");
        texts.log("   " + e.description());
        return -1;
    }
    // The latest of the rows by the date and time read from each: a text
    // column in month-day-year form does not sort by time in the data base,
    // so its own ORDER BY cannot be trusted to put the latest first. A query
    // with its own ordering and limit still gets what it selects.
    std::optional<DateValue> latest;
    std::string wrist, left, right;
    bool anyRow = false;
    try {
        RemoteQuery prepared = connection->CreateQuery(statement);
        RemoteResultSet rows = prepared.Open({id});
        auto text = [&rows](const std::string& column) { return rows.Value(column).value_or(std::string()); };
        for (; !rows.EndOfRows(); rows.MoveNext()) {
            anyRow = true;
            const std::optional<DateValue> tested = RemoteDateTime(text(g.RemoteDbLogDateTimeField));
            if (!tested || (latest && *tested <= *latest)) continue;
            latest = tested;
            wrist = text(g.RemoteDbLogWristStatField);
            left = text(g.RemoteDbLogLFootStatField);
            right = text(g.RemoteDbLogRFootStatField);
        }
    } catch (const odbc::OdbcError& e) {
        return statementError(e);
    }
    if (!anyRow || !latest) return 32000;  // no record, or none with a time to measure from: the employee tests
    auto passed = [](const std::string& s) { return s == "Pass" || s == "NotUsed"; };
    if (!passed(wrist) || !passed(left) || !passed(right)) return 32000;
    const auto then = FromLocalDateValue(*latest);
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(host::Now() - then).count();
    if (seconds > 32767 || seconds < -32768) return 32000;
    return static_cast<int16_t>(seconds);
}

}  // namespace velmora
