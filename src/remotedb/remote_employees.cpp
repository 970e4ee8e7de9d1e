#include "remotedb/remote_employees.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"
#include "remotedb/remote_statements.h"

namespace velmora {
namespace {

constexpr int kSeconds = 2;

void say(const std::string& text) { ShowMessage(text, kSeconds); }

bool usageReadsRemote(int32_t usage) { return usage >= 1 && usage <= 3; }

// The name alternative: a comma at character 4 or later of a text longer
// than 5 characters, with name identification on.
bool nameAlternativeHolds(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    const auto comma = wide.find(u',');
    return comma != std::u16string::npos && comma + 1 >= 4 && G().IdentifyByNameFlag != 0 && wide.size() > 5;
}

struct Condition {
    bool badgeForced = false;  // by the reader type, badge identification or the retry
    std::string sql;           // " WHERE ..." with one "?" per value
    std::vector<RemoteValue> values;
};

Condition conditionFor(const std::string& text, bool retry) {
    const SharedState& g = G();
    Condition c;
    c.badgeForced = g.BarCodeFlag == 0 || g.BarCodeFlag == 1 || g.BarCodeFlag == 6 ||
                    g.UseBadgeToIdentifyFlag != 0 || retry;
    const bool byId = !g.RemoteDbIdField.empty() && g.IdentifyByIdFlag != 0;
    const bool byName = nameAlternativeHolds(text);
    const bool byBadge = c.badgeForced || (!byId && !byName);
    std::vector<std::string> parts;
    if (byBadge) {
        parts.push_back(g.RemoteDbBadgeField + " = ?");
        c.values.emplace_back(text);
    }
    if (byId) {
        parts.push_back(g.RemoteDbIdField + " = ?");
        c.values.emplace_back(text);
    }
    if (byName) {
        const auto comma = text.find(',');
        parts.push_back("(" + g.RemoteDbLastNameField + " = ? AND " + g.RemoteDbFirstNameField + " = ?)");
        c.values.emplace_back(Trim(text.substr(0, comma)));
        c.values.emplace_back(Trim(text.substr(comma + 1)));
    }
    c.sql = " WHERE ";
    for (std::size_t i = 0; i < parts.size(); ++i) c.sql += (i ? " OR " : "") + parts[i];
    return c;
}

// One remote employee as the look-up uses him.
struct RemoteEmployee {
    std::string last, first, group, id, badge, full;
    bool wrist = false, foot = false;
    DateValue expiry = 0;
};

bool sameIdentity(const EmployeeRecord& r, const RemoteEmployee& e) {
    return GetIdPart(r.EmployeeId) == e.id && r.LastName == e.last && r.FirstName == e.first;
}

// NAMES.TXT written and, when it was, read back.
NamesWriteResult saveNames() {
    const NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::Written) ReadNamesFile();
    return written;
}

// A new record for the employee at the end of the table; -1 when it is full.
int32_t addRecord(const RemoteEmployee& e) {
    SharedState& g = G();
    const int32_t index = AppendEmptyEmployee(kSeconds);
    if (index < 0) return -1;
    g.Employees.Modify(index, [&](EmployeeRecord& r) {
        r.LastName = e.last;
        r.FirstName = e.first;
        r.EmployeeId = (e.group.empty() ? g.WorkGroupDefaultId : e.group) + "-" + e.id;
        r.Badge = e.badge;
    });
    SetNewEmployeeDefaults(index);
    g.Employees.Modify(index, [&](EmployeeRecord& r) {
        r.WristEnable = e.wrist ? -1 : 0;
        r.FootEnable = e.foot ? -1 : 0;
        r.CertExpiration = e.expiry;
    });
    if (g.RemoteDbUsage == 1)
        say("Welcome " + e.first + " " + e.last + ".  You have been added to the Velmora data base.");
    return index;
}

enum class Applied { Done, Refused };

// Mode 1: the employee with a new badge, a name clash, or a new record.
// `index` is the employee's record; `write` tells whether NAMES.TXT is to
// be rewritten.
Applied applyFirstMode(const RemoteEmployee& e, int32_t& index, bool& write) {
    SharedState& g = G();
    for (int32_t i = 0; i < g.EmployeeCount; ++i) {
        const EmployeeRecord& r = g.Employees[i];
        const std::string idPart = GetIdPart(r.EmployeeId);
        if (idPart == e.id && (r.FirstName == e.first || r.LastName == e.last)) {
            g.Employees.Modify(i, [&](EmployeeRecord& m) {
                m.FirstName = e.first;
                m.LastName = e.last;
                m.FullName = m.LastName + ", " + m.FirstName;
                m.Badge = e.badge;
                m.EmployeeId = e.group + "-" + idPart;
            });
            say("Hello " + e.first + " " + e.last + ", Your new badge number has been updated." +
                "  If this is not your name, then please see your supervisor.");
            index = i;
            write = true;
            return Applied::Done;
        }
        if (r.FullName == e.full) {
            say("The name " + e.full + " is already in use with a different ID#.  Please see your supervisor.");
            return Applied::Refused;
        }
    }
    index = addRecord(e);
    write = index >= 0;
    return index >= 0 ? Applied::Done : Applied::Refused;
}

// Modes 2 and 3: the record with the employee's ID updated, or a new one.
Applied applyReadMode(const RemoteEmployee& e, int32_t& index, bool& write) {
    SharedState& g = G();
    int32_t found = -1;
    for (int32_t i = 0; i < g.EmployeeCount && found < 0; ++i)
        if (GetIdPart(g.Employees[i].EmployeeId) == e.id) found = i;
    if (found < 0) {
        index = addRecord(e);
        write = index >= 0;
        return index >= 0 ? Applied::Done : Applied::Refused;
    }
    bool changed = false;
    g.Employees.Modify(found, [&](EmployeeRecord& r) {
        auto take = [&](std::string& field, const std::string& value) {
            if (field == value) return;
            field = value;
            changed = true;
        };
        take(r.FirstName, e.first);
        take(r.LastName, e.last);
        take(r.Badge, e.badge);
        take(r.EmployeeId, e.group + "-" + e.id);
        if ((r.WristEnable != 0) != e.wrist) {
            r.WristEnable = e.wrist ? -1 : 0;
            changed = true;
        }
        if ((r.FootEnable != 0) != e.foot) {
            r.FootEnable = e.foot ? -1 : 0;
            changed = true;
        }
        r.FullName = r.LastName + ", " + r.FirstName;
        r.CertExpiration = e.expiry;
    });
    index = found;
    write = changed;
    return Applied::Done;
}

// Brings the employee table in line with the row: the employee's index, or
// -1 when the row was refused.
int32_t applyRemoteEmployee(const RemoteEmployee& e) {
    SharedState& g = G();
    if (g.EmployeeCount == 0) ReadNamesFile();
    // A rewrite that finds NAMES.TXT changed by another station reads that
    // file instead of writing ours; the employee is then found again in it
    // and the change made once more. A write refused for another reason
    // (the writer has said why) leaves the change in the table.
    int32_t index = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool write = false;
        const Applied applied = g.RemoteDbUsage == 1 ? applyFirstMode(e, index, write) : applyReadMode(e, index, write);
        if (applied == Applied::Refused) return -1;
        if (!write) break;
        const NamesWriteResult written = saveNames();
        if (written != NamesWriteResult::ChangeLost) break;
        if (attempt == 1) TellNamesChangeNotMade(written, "The change of " + e.full + " from the remote data base");
    }
    if (index >= g.EmployeeCount || !sameIdentity(g.Employees[index], e)) {
        // Read back in another order: the same employee, wherever he is now.
        for (int32_t i = 0; i < g.EmployeeCount; ++i)
            if (sameIdentity(g.Employees[i], e)) return i;
        return -1;
    }
    return index;
}

int32_t lookUp(const std::string& text, bool retry);

// Nothing found for the text.
int32_t notFound(const std::string& text, bool retry, const Condition& c, qtwin::Hourglass& busy) {
    const SharedState& g = G();
    busy.Release();
    if (g.ExternalControlEdition != 0) return RemoteEmployeeNotFound;
    int32_t result = RemoteEmployeeNotFound;
    if (c.badgeForced) say("Sorry, could not find your badge number in the remote data base.  ");
    if (!g.RemoteDbIdField.empty() && g.IdentifyByIdFlag != 0 && !retry) {
        const int32_t again = lookUp(text, true);
        if (again >= 0) return again;
        result = again;
        say("And could not find your id number in the remote data base.");
    }
    if (nameAlternativeHolds(text))
        say("Sorry, could not find your name in the remote data base.");
    else
        say("Sorry, could not find your badge number in the remote data base.");
    return result;
}

const char* const kFieldFailure =
    "Problem getting field from the remote data base. Make sure there are no null values in LastName, "
    "FirstName, Badge#, ID# and Group# . ";

int32_t lookUp(const std::string& text, bool retry) {
    const SharedState& g = G();
    if (Utf16Length(g.RemoteDbConnectString) < 3 || !usageReadsRemote(g.RemoteDbUsage)) return RemoteEmployeeNotUsable;
    RemoteEmployee e;
    int16_t wrist = g.WristRequiredDefault;
    int16_t foot = g.FootRequiredDefault;
    e.expiry = TodayValue() + 30;
    const std::string prefix = Trim(g.RemoteDbSqlReadPrefix);
    if (Utf16Length(prefix) < 10) return RemoteEmployeeNotUsable;
    const Condition condition = conditionFor(text, retry);
    const std::string sql = prefix + condition.sql;

    qtwin::Hourglass busy;
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    if (!RemoteStep([&] { connection = std::make_unique<RemoteConnection>(g.RemoteDbConnectString); })) {
        busy.Release();
        say("Could not open the remote base.  If there is no remote data base then remove the connect string "
            "from the Setup Remote data base window. " +
            PendingErrorDescription());
        return RemoteEmployeeNotUsable;
    }
    std::optional<RemoteResultSet> rows;
    if (!RemoteStep([&] { rows.emplace(connection->OpenResultSet(sql, condition.values)); })) {
        connection.reset();
        busy.Release();
        say("Problem getting query or finding employee from the remote data base. " + PendingErrorDescription());
        return RemoteEmployeeNotUsable;
    }
    // Which configured columns the result has, as the data base names them.
    const std::string missing = MissingEmployeeColumnMessage(*rows);
    if (!missing.empty()) {
        rows.reset();
        connection.reset();
        busy.Release();
        say(missing);
        return RemoteEmployeeNotUsable;
    }
    // An empty result has no values to look at: the text is unknown.
    if (rows->RowCount() == 0 || rows->EndOfRows()) {
        rows.reset();
        connection.reset();
        return notFound(text, retry, condition, busy);
    }

    std::string* targets[] = {&e.last, &e.first, &e.id, &e.badge, &e.group};
    std::size_t k = 0;
    std::string blank;
    const bool read = RemoteStep([&] {
        for (const RequiredEmployeeColumn& c : RequiredEmployeeColumns()) {
            const RemoteValue v = rows->ValueAt(rows->Column(g.*c.field));
            if (!v) {
                blank = c.blankMessage;
                return;
            }
            *targets[k++] = *v;
        }
    });
    if (read && !blank.empty()) {
        rows.reset();
        connection.reset();
        busy.Release();
        say(blank);
        return RemoteEmployeeNotUsable;
    }
    // From here on a failure means the row cannot be used.
    bool converted = read;
    if (read) {
        converted = RemoteStep([&] {
            auto aux = [&](const std::string& field) -> std::optional<RemoteValue> {
                const int column = rows->Column(field);
                if (column < 0) return std::nullopt;
                RemoteValue v = rows->ValueAt(column);
                if (!v) return std::nullopt;
                return v;
            };
            auto wholeNumber = [](const RemoteValue& v) {
                auto n = RemoteWholeNumber(v);
                if (!n) throw std::runtime_error("Type mismatch: " + v.value_or(""));
                return *n;
            };
            if (auto v = aux(g.RemoteDbAuxWristUsedField)) wrist = wholeNumber(*v);
            if (auto v = aux(g.RemoteDbAuxFootUsedField)) foot = wholeNumber(*v);
            if (auto v = aux(g.RemoteDbAuxCertExpireField)) {
                auto d = RemoteDate(*v);
                if (!d) throw std::runtime_error("Type mismatch: " + v->value_or(""));
                e.expiry = *d;
            }
        });
    }
    rows.reset();
    connection.reset();
    busy.Release();
    if (!converted) {
        say(kFieldFailure + PendingErrorDescription());
        return read ? RemoteEmployeeNotFound : RemoteEmployeeNotUsable;
    }

    e.last = Trim(e.last);
    e.first = Trim(e.first);
    if (e.first.empty()) {
        say("No first name found ");
        return RemoteEmployeeNotFound;
    }
    if (e.last.empty()) {
        say("No last name found");
        return RemoteEmployeeNotFound;
    }
    // NAMES.TXT separates its fields by commas.
    for (std::string* t : {&e.last, &e.first, &e.group, &e.id, &e.badge}) *t = RemoveCommas(Trim(*t));
    e.full = e.last + ", " + e.first;
    e.wrist = wrist != 0;
    e.foot = foot != 0;
    return applyRemoteEmployee(e);
}

}  // namespace

int32_t LookUpRemoteEmployee(const std::string& text, int16_t& retry) { return lookUp(text, retry != 0); }

bool UpdateRemoteCertExpiration(const std::string& id, DateValue newExpiry) {
    const SharedState& g = G();
    if (Utf16Length(g.RemoteDbConnectString) < 3 || Utf16Length(g.RemoteDbSqlWritePrefix) < 3 ||
        !usageReadsRemote(g.RemoteDbUsage) || g.RemoteDbAuxCertExpireField.empty() || g.RemoteDbIdField.empty() ||
        id.empty())
        return false;
    const std::string table = TableOfWritePrefix(g.RemoteDbSqlWritePrefix);
    const std::string& cert = g.RemoteDbAuxCertExpireField;
    const std::string plain = "UPDATE " + table + " SET " + cert + " = ? WHERE " + g.RemoteDbIdField + " = ?";
    // A row without a date yet gets one as well.
    const std::string conditional = plain + " AND (" + cert + " < ? OR " + cert + " IS NULL)";
    const DateParameter date = DateParameterOf(newExpiry);
    const odbc::ParamTypes types = {date.type, odbc::ParamType::Text, date.type};

    auto showDetails = [] {
        const std::string details = GetErrorDetails();
        if (details.size() > 3) ShowMessage(details, 4);
    };
    qtwin::Hourglass busy;
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    if (!RemoteStep([&] { connection = std::make_unique<RemoteConnection>(g.RemoteDbConnectString); })) {
        busy.Release();
        showDetails();
        ShowMessage("Error opening Remote Names data base", 2);
        return false;
    }
    // An update that matches no row (the stored date is as late or later)
    // is no failure.
    if (!RemoteStep([&] { connection->Execute(conditional, {date.text, id, date.text}, types); })) {
        ClearRemoteError();
        if (!RemoteStep([&] { connection->Execute(plain, {date.text, id}, types); })) {
            connection.reset();
            busy.Release();
            showDetails();
            std::string text = "Error updating the certification data in the Remote Names data base.";
            if (g.AdminPasswordValid) text += "\n\r SQL was: " + plain + "\n\r";
            ShowMessage(text, 10);
            return false;
        }
    }
    connection.reset();
    busy.Release();
    return true;
}

}  // namespace velmora
