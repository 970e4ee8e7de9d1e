/*
 * Moves employee records between the shared employee table with its names file and a remote table
 * reached over ODBC. The import collects rows in a list of its own and touches the shared table
 * only after reading has succeeded and the connection is closed. The export walks one column table
 * for both the INSERT text and its values, and runs the whole table in one transaction with
 * savepoints. Remote failures pass through RemoteStep, which leaves them as the pending error, so
 * their details must be fetched before another remote step can replace them.
 */
#include "remotedb/names_transfer.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/host.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"

namespace velmora {

// --- import -------------------------------------------------------------------

namespace {

// One legal row as the import stores it.
struct ImportedRow {
    // The id stands without its group here; takeImportedRows joins the two.
    std::string last, first, group, id, badge;
    // Whole numbers as read; anything but 0 counts as enabled.
    int16_t wrist{}, foot{};
    DateValue expiry{};
};

// Told when either opening the connection or creating the query throws.
constexpr const char* kImportOpenFailure =
    "Could not open the remote base.  If there is no remote data base then remove the connect string from the "
    "Setup Remote data base window.";

// The imported rows become the employee table, each a new record.
void takeImportedRows(const std::vector<ImportedRow>& rows) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    std::vector<EmployeeRecord> records(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EmployeeRecord& r = records[i];
        r.LastName = rows[i].last;
        r.FirstName = rows[i].first;
        // Group "7" and id "123" become "7-123"; the export takes such an ID apart again with
        // GetGroupPart and GetIdPart.
        r.EmployeeId = rows[i].group + "-" + rows[i].id;
        r.Badge = rows[i].badge;
    }
    g.Employees.TakeOver(std::move(records));
    // The count must follow the new table at once, since the loop below runs up to it.
    g.EmployeeCount = static_cast<int32_t>(rows.size());
    for (int32_t i = 0; i < g.EmployeeCount; ++i) {
        const ImportedRow& row = rows[static_cast<std::size_t>(i)];
        // The defaults come first, so that the imported wrist, foot and expiry values have the
        // last word.
        SetNewEmployeeDefaults(i);
        g.Employees.Modify(i, [&](EmployeeRecord& r) {
            // Enabled is stored as -1: a remote 1 or 2 both become -1, and 0 stays 0.
            r.WristEnable = row.wrist != 0 ? -1 : 0;
            r.FootEnable = row.foot != 0 ? -1 : 0;
            r.CertExpiration = row.expiry;
        });
    }
}

}  // namespace

void ImportNamesFromRemoteDb() {
    const SharedState& g = G();
    ShowMessage("Will import names.txt file from Remote Database.", 1);
    const std::string prefix = Trim(g.RemoteDbSqlReadPrefix);
    // Settings this short count as not configured, and the import ends without a further message.
    // "SELECT *" has 8 characters and is turned down.
    if (Utf16Length(g.RemoteDbConnectString) < 3 || Utf16Length(prefix) < 10) return;

    qtwin::Hourglass busy;
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    // Declared after the connection, so that on any exit the query is destroyed before the
    // connection it belongs to.
    std::optional<RemoteQuery> query;
    if (!RemoteStep([&] {
            connection = std::make_unique<RemoteConnection>(g.RemoteDbConnectString);
            query.emplace(connection->CreateQuery(prefix));
        })) {
        query.reset();
        connection.reset();
        busy.Release();
        ShowMessage(kImportOpenFailure, 2);
        return;
    }

    std::string lastName;  // the current row's, as far as it has been read
    std::optional<RemoteResultSet> result;
    // Releases in the order of dependence: rows, then their statement, then the connection.
    // Resetting something never opened does nothing, so this serves every exit after the
    // connection is open.
    auto end = [&] {
        result.reset();
        query.reset();
        connection.reset();
        busy.Release();
    };
    // The name told is empty when the query did not open, "LastNameNotFound" when the row's last
    // name could not be read, and otherwise the last name read most recently.
    auto problem = [&] {
        end();
        ShowMessage("Problem getting query or finding employee " + lastName + " from the remote data base.", 2);
    };
    if (!RemoteStep([&] { result.emplace(query->Open()); })) return problem();
    // Must precede the column lookups below: Column gives -1 for a missing name, and this check
    // ensures that the five positions used in the loop exist.
    const std::string missing = MissingEmployeeColumnMessage(*result);
    if (!missing.empty()) {
        end();
        ShowMessage(missing, 2);
        return;
    }
    // Checked before anything is replaced, so an empty remote table leaves the present names
    // alone.
    if (result->RowCount() == 0 || result->EndOfRows()) {
        end();
        ShowMessage("Could not find any names in the remote data base.", 2);
        return;
    }

    const int lastCol = result->Column(g.RemoteDbLastNameField);
    const int firstCol = result->Column(g.RemoteDbFirstNameField);
    const int idCol = result->Column(g.RemoteDbIdField);
    const int badgeCol = result->Column(g.RemoteDbBadgeField);
    const int groupCol = result->Column(g.RemoteDbGroupField);
    // Worked out once, so all rows without a date of their own share it. With an interval of 1
    // month, January 31 gives the last day of February.
    const DateValue defaultExpiry = AddCalendarMonths(TodayValue(), g.TrainingIntervalMonths);
    std::vector<ImportedRow> rows;
    // Leaving the step early still counts as success for RemoteStep, so this flag is what tells an
    // overfull table from a complete read.
    bool tooMany = false;

    // The whole read is one step: a throw from any row, conversion or MoveNext abandons the import
    // and the rows gathered so far.
    const bool read = RemoteStep([&] {
        // The value of a column that must not be null.
        auto text = [&](int column) {
            // A null last name, first name or badge ends the whole import, whereas an empty or
            // blank first or last name only skips its row.
            RemoteValue v = result->ValueAt(column);
            if (!v) throw std::runtime_error("Invalid use of Null");
            return *v;
        };
        // An optional column: its value, or nothing when the setting is empty
        // or the value null; a set column the result lacks is a failure.
        auto optional = [&](const std::string& field) -> RemoteValue {
            if (field.empty()) return std::nullopt;
            const int column = result->Column(field);
            if (column < 0) throw std::runtime_error("Item not found in this collection: " + field);
            return result->ValueAt(column);
        };
        auto mismatch = [](const std::string& v) { return std::runtime_error("Type mismatch: " + v); };
        while (!result->EndOfRows()) {
            ImportedRow row;
            // Set before the row is read, so that a failure in the last name column is not blamed
            // on the row before.
            lastName = "LastNameNotFound";
            // Defaults go in first; a null group, or an optional column that is null or not
            // configured, leaves them standing.
            row.group = g.WorkGroupDefaultId;
            row.wrist = g.WristRequiredDefault;
            row.foot = g.FootRequiredDefault;
            row.expiry = defaultExpiry;
            row.last = text(lastCol);
            lastName = row.last;
            row.first = text(firstCol);
            if (RemoteValue group = result->ValueAt(groupCol)) row.group = *group;
            const std::string badge = text(badgeCol);
            row.badge = badge;
            // Stands in when the ID column is null: badge "4711" gives "ID4711".
            row.id = Trim("ID" + badge);
            if (RemoteValue id = result->ValueAt(idCol)) row.id = *id;
            if (RemoteValue v = optional(g.RemoteDbAuxWristUsedField)) {
                // Rounding half to even decides borderline values: "0.5" becomes 0 and so
                // disabled, "1.5" becomes 2 and so enabled. Text that is no number ends the
                // import.
                auto n = RemoteWholeNumber(v);
                if (!n) throw mismatch(*v);
                row.wrist = *n;
            }
            if (RemoteValue v = optional(g.RemoteDbAuxFootUsedField)) {
                auto n = RemoteWholeNumber(v);
                if (!n) throw mismatch(*v);
                row.foot = *n;
            }
            if (RemoteValue v = optional(g.RemoteDbAuxCertExpireField)) {
                auto d = RemoteDate(v);
                if (!d) throw mismatch(*v);
                row.expiry = *d;
            }
            row.first = Trim(row.first);
            row.last = Trim(row.last);
            // Both names are checked independently, so a row lacking both brings two messages.
            bool legal = true;
            if (row.first.empty()) {
                ShowMessage("No first name found ", 2);
                legal = false;
            }
            if (row.last.empty()) {
                ShowMessage("No last name found", 2);
                legal = false;
            }
            row.group = Trim(row.group);
            row.id = Trim(row.id);
            row.badge = Trim(row.badge);
            // Catches a group that was blank rather than null, which replaced the default above.
            if (row.group.empty()) row.group = g.WorkGroupDefaultId;
            if (legal) {
                // NAMES.TXT separates its fields by commas.
                for (std::string* t : {&row.last, &row.first, &row.group, &row.id, &row.badge}) *t = RemoveCommas(*t);
                // Only legal rows count towards the limit. Exactly MaxUsersCapacity rows are
                // accepted; the next legal one stops the reading, and nothing is imported.
                if (rows.size() >= static_cast<std::size_t>(MaxUsersCapacity)) {
                    tooMany = true;
                    return;
                }
                rows.push_back(std::move(row));
            }
            // Outside the test for legality, since a skipped row must be passed too or the loop
            // would not end.
            result->MoveNext();
        }
        lastName.clear();
    });
    if (!read) return problem();
    // Remote work is over: the connection is released before the messages and the file writing
    // that follow.
    end();
    if (tooMany) {
        ShowMessage("The remote data base holds more than " + std::to_string(MaxUsersCapacity) +
                        " names, so no names were imported.",
                    5);
        return;
    }
    if (rows.empty()) {
        ShowMessage("No legal names found so did not rewrite the names.txt file", 2);
        ReadNamesFile();
        return;
    }
    // The import replaces every name: when another station changed
    // NAMES.TXT meanwhile (the writer then read it instead), it is replaced
    // once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Needed on both attempts, because after a lost change the shared table holds the other
        // station's names. The rows are only read here, so they can be used twice.
        takeImportedRows(rows);
        const NamesWriteResult written = WriteNamesFile();
        if (written == NamesWriteResult::Written) {
            ReadNamesFile();
            return;
        }
        // Only a first ChangeLost leads to another attempt; a second one, or any other failure, is
        // told and ends the import.
        if (written != NamesWriteResult::ChangeLost || attempt == 1) {
            TellNamesChangeNotMade(written, "The import of the names from the remote data base");
            return;
        }
    }
}

// --- export -------------------------------------------------------------------

namespace {

// The member pointer gives the configured column name and also identifies the column when
// insertValues chooses its value.
struct InsertColumn {
    std::string SettingsBlock::*field;
    bool always;  // the names are always sent
};

// The order here is the order of the columns in the statement. A new entry also needs its own
// branch in insertValues, whose final else treats whatever is left as the expiry date.
constexpr InsertColumn kInsertColumns[] = {
    {&SettingsBlock::RemoteDbLastNameField, true},      {&SettingsBlock::RemoteDbFirstNameField, true},
    {&SettingsBlock::RemoteDbGroupField, false},        {&SettingsBlock::RemoteDbIdField, false},
    {&SettingsBlock::RemoteDbBadgeField, false},        {&SettingsBlock::RemoteDbAuxWristUsedField, false},
    {&SettingsBlock::RemoteDbAuxFootUsedField, false},  {&SettingsBlock::RemoteDbAuxCertExpireField, false},
};

// The statement and the values both filter by this test, which keeps each "?" matched to its
// value; the settings must therefore not change between building the two.
bool sent(const InsertColumn& c) { return c.always || !(G().*c.field).empty(); }

// Empty text goes out as one blank, which the import trims away again.
std::string blankIfEmpty(const std::string& s) { return s.empty() ? std::string(" ") : s; }

// The values of record i in the order of the statement, with their types.
std::vector<RemoteValue> insertValues(int32_t i, odbc::ParamTypes& types) {
    const SharedState& g = G();
    const EmployeeRecord& r = g.Employees[i];
    std::vector<RemoteValue> values;
    // Refilled for each record, because the type of the expiry date depends on whether it has a
    // time of day.
    types.clear();
    for (const InsertColumn& c : kInsertColumns) {
        if (!sent(c)) continue;
        odbc::ParamType type = odbc::ParamType::Text;
        std::string v;
        if (c.field == &SettingsBlock::RemoteDbLastNameField) {
            v = blankIfEmpty(r.LastName);
        } else if (c.field == &SettingsBlock::RemoteDbFirstNameField) {
            v = blankIfEmpty(r.FirstName);
        } else if (c.field == &SettingsBlock::RemoteDbGroupField) {
            v = GetGroupPart(r.EmployeeId);
            if (v.empty()) v = g.WorkGroupDefaultId;
        } else if (c.field == &SettingsBlock::RemoteDbIdField) {
            v = blankIfEmpty(GetIdPart(r.EmployeeId));
        } else if (c.field == &SettingsBlock::RemoteDbBadgeField) {
            v = blankIfEmpty(r.Badge);
        } else if (c.field == &SettingsBlock::RemoteDbAuxWristUsedField) {
            // The stored -1 is sent as 1, and 0 as 0.
            v = std::to_string(std::abs(static_cast<int>(r.WristEnable)));
        } else if (c.field == &SettingsBlock::RemoteDbAuxFootUsedField) {
            v = std::to_string(std::abs(static_cast<int>(r.FootEnable)));
        } else {
            const DateParameter d = DateParameterOf(r.CertExpiration);
            v = d.text;
            type = d.type;
        }
        values.emplace_back(std::move(v));
        types.push_back(type);
    }
    return values;
}

constexpr int kMaxFailures = 1000;

// The message of a failed statement naming record `i`, with `failures` the
// failures before this one.
std::string insertFailureText(int32_t i, int failures, const std::string& sql) {
    const SharedState& g = G();
    const EmployeeRecord& r = g.Employees[i];
    std::string text = "Error inserting names data " + r.LastName + ", " + r.FirstName +
                       " in the Remote Names data base.\n\rThis may be a duplicate.  Will quit after  " +
                       std::to_string(kMaxFailures - failures) + " more tries.";
    // The statement and driver details are shown only while the administrator password is valid.
    // GetErrorDetails reads the pending error, so this must run before it is cleared or replaced.
    if (g.AdminPasswordValid) text += "\n\r SQL was: " + sql + "\n\r" + GetErrorDetails();
    return text;
}

// The start of both exports: the trimmed connect string, the checks and
// the connection; null when the export ends here (having said why).
std::unique_ptr<RemoteConnection> openForExport(bool wholeTable, std::optional<qtwin::Hourglass>& busy) {
    SharedState& g = G();
    // The trimmed string is stored back into the shared settings.
    g.RemoteDbConnectString = Trim(g.RemoteDbConnectString);
    // Too short means no remote data base is configured, which ends the export silently.
    if (Utf16Length(g.RemoteDbConnectString) < 10) return nullptr;
    const char* refusal = nullptr;
    if (wholeTable && g.EmployeeCount < 1)
        refusal = "There are no names to write, please enter a user name in the setup user window";
    else if (g.RemoteDbLastNameField.empty())
        refusal = "There is no last name field defined in the Remote Data Base Window";
    else if (g.RemoteDbFirstNameField.empty())
        refusal = "There is no first name field defined in the Remote Data Base Window";
    else if (g.RemoteDbSqlWritePrefix.empty())
        refusal = "There is no SQL write defined in the Remote Data Base Window";
    if (refusal) {
        ShowMessage(refusal, 5);
        return nullptr;
    }
    // Started only after the refusals; the caller owns it from here and resets it before its
    // closing message.
    busy.emplace();
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    if (RemoteStep([&] { connection = std::make_unique<RemoteConnection>(g.RemoteDbConnectString); }))
        return connection;
    const std::string details = GetErrorDetails();
    // The details are empty when no error is pending, and then this extra message is left out.
    if (details.size() > 3) ShowMessage(details, 4);
    busy.reset();
    ShowMessage("Error opening Remote Names data base" + details, 2);
    return nullptr;
}

// One statement of the whole export inside its own savepoint, so that its
// failure undoes only itself.
class ExportRun {
public:
    explicit ExportRun(RemoteConnection& c) : c_(c) {}

    // Done leaves the statement's work in the transaction, Failed lets the run go on without it,
    // and Stop obliges the caller to roll back everything.
    enum class Outcome { Done, Failed, Stop };

    // Sets a savepoint, runs the statement, then releases the savepoint or rolls back to it.
    // `nameIndex` and `sql` serve only the failure message, but the index must be that of an
    // existing employee.
    template <class Statement>
    Outcome run(Statement&& statement, int32_t nameIndex, const std::string& sql) {
        if (savepoints_ && !control("SAVEPOINT velmora_row")) {
            // A data base without savepoints is told by the first one.
            if (tried_) return Outcome::Stop;
            savepoints_ = false;
        }
        tried_ = true;
        // Drops the error a refused SAVEPOINT left behind, so that the message tells of the
        // statement itself.
        ClearRemoteError();
        if (RemoteStep(statement)) {
            if (savepoints_ && !control("RELEASE SAVEPOINT velmora_row")) return Outcome::Stop;
            return Outcome::Done;
        }
        // Built before the rollback, whose own failure would overwrite the pending error.
        const std::string text = insertFailureText(nameIndex, failures_, sql);
        // Rolling back to a savepoint does not remove it, so it is released as well. Without
        // savepoints there is nothing to undo here.
        const bool undone = !savepoints_ || (control("ROLLBACK TO SAVEPOINT velmora_row") &&
                                              control("RELEASE SAVEPOINT velmora_row"));
        ShowMessage(text, failures_ == 0 ? 10 : -1);
        // Raised after the message, which tells the run's first failure by a count still at 0.
        ++failures_;
        // The 1000th failure brings the count to 1000 and stops the run, which also gives up the
        // rows already inserted.
        if (!undone || failures_ >= kMaxFailures) return Outcome::Stop;
        return Outcome::Failed;
    }

private:
    bool control(const char* sql) {
        return RemoteStep([&] { c_.ExecuteControl(sql); });
    }
    // Not owned; the connection must stay open for as long as run is called.
    RemoteConnection& c_;
    // Can fall to false only at the first statement and does not come back; a SAVEPOINT refused
    // later stops the run.
    bool savepoints_ = true;
    bool tried_ = false;
    int failures_ = 0;
};

}  // namespace

// With the prefix "INSERT INTO STAFF" and only the name columns LNAME and FNAME configured, the
// result is "INSERT INTO STAFF (LNAME, FNAME) VALUES (?, ?)". Column names are inserted as the
// settings spell them; the values are bound later.
std::string RemoteEmployeeInsertStatement() {
    const SharedState& g = G();
    std::string columns, marks;
    for (const InsertColumn& c : kInsertColumns) {
        if (!sent(c)) continue;
        if (!columns.empty()) {
            columns += ", ";
            marks += ", ";
        }
        columns += g.*c.field;
        marks += "?";
    }
    return g.RemoteDbSqlWritePrefix + " (" + columns + ") VALUES (" + marks + ")";
}

void ExportNamesToRemoteDb() {
    SharedState& g = G();
    std::optional<qtwin::Hourglass> busy;
    std::unique_ptr<RemoteConnection> connection = openForExport(true, busy);
    if (!connection) return;
    // Without a transaction a half-finished run could not be undone, so nothing is sent at all.
    if (!RemoteStep([&] { connection->BeginTransaction(); })) {
        const std::string details = GetErrorDetails();
        connection.reset();
        busy.reset();
        ShowMessage("The Remote Names data base offers no transactions, so the names were not exported. " + details,
                    5);
        return;
    }
    ExportRun run(*connection);
    bool stopped = false;
    int32_t written = 0;
    const std::string& deleteSql = g.RemoteDbSqlDeletePrefix;
    if (Utf16Length(deleteSql) >= 10)
        stopped = run.run([&] { connection->Execute(deleteSql); }, 0, deleteSql) == ExportRun::Outcome::Stop;
    const std::string insert = RemoteEmployeeInsertStatement();
    std::optional<RemoteQuery> statement;
    for (int32_t i = 0; i < g.EmployeeCount && !stopped; ++i) {
        odbc::ParamTypes types;
        const std::vector<RemoteValue> values = insertValues(i, types);
        const auto outcome = run.run(
            [&] {
                // Created inside the step, so a failure here counts against this record and is
                // tried again with the next; once created, the statement is reused for the
                // remaining employees.
                if (!statement) statement.emplace(connection->CreateQuery(insert));
                statement->Execute(values, types);
            },
            i, insert);
        if (outcome == ExportRun::Outcome::Done) ++written;
        stopped = outcome == ExportRun::Outcome::Stop;
    }
    // The statement must be gone before the connection is reset below.
    statement.reset();
    bool kept = false;
    // With 3 employees of whom 1 is refused, 2 rows are committed; when all 3 are refused, the
    // rollback brings back the deleted rows too.
    if (!stopped && written > 0) {
        ClearRemoteError();
        kept = RemoteStep([&] { connection->Commit(); });
        if (!kept) {
            // Fetched before the rollback, which could replace the pending error with its own.
            const std::string details = GetErrorDetails();
            RemoteStep([&] { connection->Rollback(); });
            connection.reset();
            busy.reset();
            ShowMessage("Error writing the names to the Remote Names data base, so it was left as it was. " + details,
                        5);
            return;
        }
    } else {
        // Its result can be ignored, since closing the connection also rolls back an open
        // transaction.
        RemoteStep([&] { connection->Rollback(); });
    }
    connection.reset();
    busy.reset();
    // A successful export ends without a message.
    if (!kept) ShowMessage("No names were written to the Remote Names data base, so it was left as it was.", 5);
}

void ExportEmployeeToRemoteDb(int32_t index) {
    const SharedState& g = G();
    if (index < 0 || index >= g.EmployeeCount) return;
    std::optional<qtwin::Hourglass> busy;
    std::unique_ptr<RemoteConnection> connection = openForExport(false, busy);
    if (!connection) return;
    const std::string insert = RemoteEmployeeInsertStatement();
    odbc::ParamTypes types;
    const std::vector<RemoteValue> values = insertValues(index, types);
    ClearRemoteError();
    // A single insert needs neither BeginTransaction nor a savepoint, as no other statement
    // depends on it.
    const bool ok = RemoteStep([&] { connection->Execute(insert, values, types); });
    const std::string text = ok ? std::string() : insertFailureText(index, 0, insert);
    connection.reset();
    busy.reset();
    if (!ok) ShowMessage(text, 10);
}

// --- questions ------------------------------------------------------------------

const char* ExportNamesQuestion() {
    // The same limit of 10 characters decides in ExportNamesToRemoteDb whether the delete runs;
    // the two must agree, or the question would promise the wrong thing.
    return Utf16Length(G().RemoteDbSqlDeletePrefix) < 10 ? ExportAppendQuestion : ExportReplaceQuestion;
}

bool AskAndImportNames() {
    if (host::AskDefaultNo(ImportNamesQuestion) != host::Answer::Yes) return false;
    ImportNamesFromRemoteDb();
    // True says that the import was run, not that it succeeded; its outcome is told only by its
    // messages.
    return true;
}

bool AskAndExportNames() {
    if (host::AskDefaultNo(ExportNamesQuestion()) != host::Answer::Yes) return false;
    ExportNamesToRemoteDb();
    return true;
}

}  // namespace velmora
