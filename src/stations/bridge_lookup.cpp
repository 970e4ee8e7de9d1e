#include "stations/bridge_lookup.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/formatting.h"
#include "core/state.h"
#include "core/textfile.h"
#include "identification/lookup.h"
#include "platform/host.h"
#include "platform/odbc/odbc.h"

namespace velmora {

namespace {

odbc::Environment& environment() {
    static odbc::Environment env;
    return env;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int number(std::string_view s) { return std::atoi(std::string(s).c_str()); }

// "h:mm[:ss[.fff]]" with an optional AM or PM after it.
std::optional<DateValue> parseTime(std::string_view text) {
    std::string t = ToUpperAscii(Trim(text));
    bool pm = false, am = false;
    if (t.size() >= 2 && (t.ends_with("AM") || t.ends_with("PM"))) {
        pm = t.ends_with("PM");
        am = !pm;
        t = Trim(t.substr(0, t.size() - 2));
    }
    if (t.empty()) return MakeTime(0, 0, 0);
    int parts[3] = {0, 0, 0};
    int n = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = t.find(':', start);
        std::string_view piece = std::string_view(t).substr(start, colon == std::string::npos ? std::string::npos
                                                                                              : colon - start);
        if (n == 2) piece = piece.substr(0, piece.find('.'));  // fractions of a second
        if (n >= 3 || !allDigits(piece) || piece.size() > 2) return std::nullopt;
        parts[n++] = number(piece);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (n < 2) return std::nullopt;
    int hour = parts[0];
    if (am || pm) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return MakeTime(hour, parts[1], parts[2]);
}

}  // namespace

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

std::optional<DateValue> ParseDataBaseDateTime(std::string_view text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    // ISO: yyyy-mm-dd, then a blank or "T" and the time.
    if (t.size() >= 10 && allDigits(std::string_view(t).substr(0, 4)) && t[4] == '-' && t[7] == '-' &&
        allDigits(std::string_view(t).substr(5, 2)) && allDigits(std::string_view(t).substr(8, 2))) {
        const int y = number(t.substr(0, 4)), m = number(t.substr(5, 2)), d = number(t.substr(8, 2));
        if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
        std::string rest = t.substr(10);
        if (!rest.empty() && rest[0] != ' ' && rest[0] != 'T') return std::nullopt;
        if (!rest.empty()) rest.erase(0, 1);
        // A zone offset or "Z" after the time is not used.
        auto time = parseTime(rest.substr(0, rest.find_first_of("Z+")));
        if (!time) return std::nullopt;
        return MakeDate(y, m, d) + *time;
    }
    const std::size_t blank = t.find(' ');
    const std::string datePart = t.substr(0, blank);
    const DateValue date = ParseMdyDate(datePart);
    if (date == 0) return std::nullopt;
    auto time = parseTime(blank == std::string::npos ? std::string() : t.substr(blank + 1));
    if (!time) return std::nullopt;
    return DateOnly(date) + *time;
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

    odbc::Connection connection(environment());
    std::optional<odbc::Statement> prepared;
    try {
        const int timeout = g.RemoteDbLoginTimeout > 0 ? static_cast<int>(g.RemoteDbLoginTimeout) : 5;
        connection.open(g.RemoteDbLogConnectString, timeout);
        prepared.emplace(connection, statement);
    } catch (const odbc::OdbcError&) {
        texts.statusAndLog("Error - Could not open the remote test database");
        return -1;
    }
    std::string dateTime, wrist, left, right;
    bool found = false;
    try {
        odbc::ResultSet rows = prepared->open({id});
        if (!rows.atEnd()) {
            auto text = [&rows](const std::string& column) { return rows.value(column).value_or(std::string()); };
            dateTime = text(g.RemoteDbLogDateTimeField);
            wrist = text(g.RemoteDbLogWristStatField);
            left = text(g.RemoteDbLogLFootStatField);
            right = text(g.RemoteDbLogRFootStatField);
            found = true;
        }
    } catch (const odbc::OdbcError& e) {
        std::string why = e.sqlState();
        for (const odbc::Diagnostic& d : e.diagnostics())
            why += d.Message + ":" + std::to_string(d.NativeError) + "\r";
        try {
            prepared.reset();
            connection.close();
        } catch (const odbc::OdbcError&) {
        }
        texts.statusAndLog("Error - getting query " + statement + " from remote test database because of " + why);
        return -1;
    }
    try {
        prepared.reset();
        connection.close();
    } catch (const odbc::OdbcError&) {
    }
    if (!found) return 32000;
    auto passed = [](const std::string& s) { return s == "Pass" || s == "NotUsed"; };
    if (!passed(wrist) || !passed(left) || !passed(right)) return 32000;
    const std::optional<DateValue> tested = ParseDataBaseDateTime(dateTime);
    if (!tested) return 32000;  // no time to measure from: the employee tests
    const auto then = FromLocalDateValue(*tested);
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(host::Now() - then).count();
    if (seconds > 32767 || seconds < -32768) return 32000;
    return static_cast<int16_t>(seconds);
}

}  // namespace velmora
