#include "remotedb/dblogfrm_steps.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/host.h"
#include "platform/qt/hourglass.h"
#include "remotedb/dbform_steps.h"
#include "remotedb/employee_rows.h"
#include "remotedb/remote_statements.h"
#include "remotedb/results_upload.h"

namespace velmora {
namespace {

void say(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok, host::Icon::None); }

// Every question of the window sends, replaces or deletes data: No is its
// default.
bool yes(const std::string& text) { return host::AskDefaultNo(text) == host::Answer::Yes; }

}  // namespace

const std::array<DbLogFrmTextRow, DbLogFrmTextCount>& DbLogFrmTextRows() {
    using S = SettingsBlock;
    static const std::array<DbLogFrmTextRow, DbLogFrmTextCount> rows = {{
        {&S::RemoteDbLogConnectString, "Connect string", nullptr},
        {&S::RemoteDbLogSqlWritePrefix, "SQL write prefix", nullptr},
        {&S::RemoteDbLogSqlReadPrefix, "SQL read prefix", nullptr},
        {&S::RemoteDbLogSqlDeletePrefix, "SQL delete prefix", nullptr},
        {&S::RemoteDbLogDateTimeField, "DateTime field", "Sorry, commas are not allowed in the date time string."},
        {&S::RemoteDbLogLastNameField, "Last name field (optional)",
         "Sorry, commas are not allowed in the last name string."},
        {&S::RemoteDbLogFirstNameField, "First name field (optional)",
         "Sorry, commas are not allowed in the first name string."},
        {&S::RemoteDbLogGroupField, "Group field", "Sorry, commas are not allowed in the group-badge:id string."},
        {&S::RemoteDbLogIdField, "Id field", "Sorry, commas are not allowed in the id string."},
        {&S::RemoteDbLogWristStatField, "WristStat field", "Sorry, commas are not allowed in the wrist status string."},
        {&S::RemoteDbLogLFootStatField, "LeftFoot Stat field",
         "Sorry, commas are not allowed in the left foot status string."},
        {&S::RemoteDbLogRFootStatField, "RightFoot Stat field",
         "Sorry, commas are not allowed in the right foot status string."},
        {&S::RemoteDbLogWristResField, "WristRes field (opt)",
         "Sorry, commas are not allowed in the wrist resistance string."},
        {&S::RemoteDbLogLFootResField, "LeftFoot Res field (opt)",
         "Sorry, commas are not allowed in the left foot resistance string."},
        {&S::RemoteDbLogRFootResField, "RightFoot Res field (opt)",
         "Sorry, commas are not allowed in the right foot resistance string."},
        {&S::RemoteDbLogStationIdField, "Station ID (opt)", "Sorry, commas are not allowed in the station ID string."},
        {&S::RemoteDbLogGmtDiffField, "GMT time difference (opt)",
         "Sorry, commas are not allowed in the GMT time difference string."},
    }};
    return rows;
}

DbLogFrmValues LoadDbLogFrm(const SettingsBlock& s) {
    DbLogFrmValues v;
    const auto& rows = DbLogFrmTextRows();
    for (std::size_t i = 0; i < DbLogFrmTextCount; ++i) v.texts[i] = s.*rows[i].setting;
    v.deleteEnabled = Utf16Length(s.RemoteDbLogSqlDeletePrefix) >= 5;
    v.usage = s.RemoteDbLogUsage >= 1 && s.RemoteDbLogUsage <= 3 ? s.RemoteDbLogUsage : 4;
    return v;
}

void ApplyDbLogFrmOk(const DbLogFrmValues& v, SettingsBlock& s) {
    const auto& rows = DbLogFrmTextRows();
    for (std::size_t i = 0; i < DbLogFrmTextCount; ++i) {
        std::string text = v.texts[i];
        if (rows[i].setting == &SettingsBlock::RemoteDbLogConnectString) text = Trim(text);
        s.*rows[i].setting = text;
        if (rows[i].commaNotice) s.*rows[i].setting = ApplyCommaRule(s.*rows[i].setting, rows[i].commaNotice);
    }
    s.RemoteDbLogUsage = 4;
    if (v.usage >= 1 && v.usage <= 3) s.RemoteDbLogUsage = v.usage;
    if (Utf16Length(s.RemoteDbLogConnectString) < 3 && s.RemoteDbLogUsage != 4) {
        s.RemoteDbLogUsage = 4;
        say(NoConnectStringNotice);
    }
}

void ExportLogToRemoteDbAsked() {
    if (!yes("Append the Log.txt file data to the remote data base?")) return;
    // The lines set aside earlier go first.
    const ResentRejectedLines again = ResendRejectedLogLines();
    if (again.Lines > 0) {
        const std::string file = LogRejectedFileInUse().string();
        const std::string n = std::to_string(again.Lines);
        if (again.Sent == again.Lines)
            say(again.Lines == 1 ? "The line of " + file + " reached the remote data base and left it."
                                 : "The " + n + " lines of " + file + " reached the remote data base and left it.");
        else if (again.Sent == 0)
            say(again.Lines == 1 ? "The line of " + file + " did not reach the remote data base; it stays there."
                                 : "None of the " + n + " lines of " + file +
                                       " reached the remote data base; they stay there.");
        else
            say(std::to_string(again.Sent) + " of the " + n + " lines of " + file +
                " reached the remote data base and left it; the others stay there.");
    }
    const UploadedLogLines uploaded = UploadLogToRemoteDb();
    if (uploaded.Count() == 0) {
        KeepUploadedLogLines();
        say("No lines were transferred");
        return;
    }
    bool remove = false;
    {
        UploadDecisionPending pending;
        remove = yes("Remove the transferred lines from the Log.txt file?");
    }
    if (remove)
        DropUploadedLogLines(uploaded);
    else
        KeepUploadedLogLines();
}

std::string TestResultsDataBase(const DbLogFrmValues& v) {
    const auto& rows = DbLogFrmTextRows();
    SettingsBlock typed;
    for (std::size_t i = 0; i < DbLogFrmTextCount; ++i) typed.*rows[i].setting = v.texts[i];
    const std::string connect = Trim(typed.RemoteDbLogConnectString);
    if (Utf16Length(connect) < 3) return NoConnectStringNotice;
    qtwin::Hourglass busy;
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    if (!RemoteStep([&] { connection = std::make_unique<RemoteConnection>(connect); }))
        return "Could not open the remote data base. " + OpenFailureDetails(connect);
    const std::string table = TableOfWritePrefix(typed.RemoteDbLogSqlWritePrefix);
    std::string text = "The remote data base opened.";
    std::vector<std::string> columns;
    if (!RemoteStep([&] { columns = connection->OpenResultSet("SELECT * FROM " + table + " WHERE 1 = 0").Columns(); }))
        return text + " The table " + table + " of the SQL write prefix could not be read: " + PendingErrorDescription();

    // The column of each name, as the data base knows it.
    auto columnOf = [&](const std::string& name) -> std::optional<std::string> {
        for (int pass = 0; pass < 3; ++pass)
            for (const std::string& c : columns) {
                const bool same = pass == 0   ? c == name
                                  : pass == 1 ? ToLowerAscii(c) == ToLowerAscii(name)
                                              : ToLowerAscii(Trim(c)) == ToLowerAscii(Trim(name));
                if (same) return c;
            }
        return std::nullopt;
    };
    std::vector<std::string> missing, written;
    for (std::size_t i = 4; i < DbLogFrmTextCount; ++i) {
        const std::string& name = typed.*rows[i].setting;
        if (name.empty()) continue;
        if (auto c = columnOf(name))
            written.push_back(ToLowerAscii(*c));
        else
            missing.push_back(std::string(rows[i].label) + " (" + name + ")");
    }
    auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
        return out;
    };
    if (missing.empty())
        text += " Its table " + table + " has a column for every field name.";
    else
        text += " Its table " + table + " has no column for: " + joined(missing) + ".";

    std::vector<odbc::Connection::UniqueIndex> indexes;
    if (!RemoteStep([&] { indexes = connection->UniqueIndexes(table); }))
        return text + " Whether it has a unique index could not be found out: " + PendingErrorDescription();
    for (const auto& index : indexes) {
        bool covered = !index.Columns.empty();
        for (const std::string& c : index.Columns)
            covered = covered && std::find(written.begin(), written.end(), ToLowerAscii(c)) != written.end();
        if (covered)
            return text + " It has the unique index " + index.Name + " on " + joined(index.Columns) +
                   ": a record sent again after an interruption is stored once.";
    }
    return text + " It has no unique index on columns that are written (such as one on " +
           (typed.RemoteDbLogDateTimeField.empty() ? std::string("DATE_TIME") : typed.RemoteDbLogDateTimeField) +
           " and " + (typed.RemoteDbLogIdField.empty() ? std::string("EMPID") : typed.RemoteDbLogIdField) +
           "): a record sent again after an interruption would be stored twice. See Help.";
}

void TestResultsDataBaseAsked(const DbLogFrmValues& v) { say(TestResultsDataBase(v)); }

void DeleteRemoteTestDataAsked() {
    SettingsBlock& s = G();
    if (Utf16Length(s.RemoteDbLogSqlDeletePrefix) < 6) {
        say(DeletePrefixNotSet);
        return;
    }
    if (!yes("Warning - this action will delete all stored measurement data from the Remote test data base. "
             "Procede?"))
        return;
    if (!yes("Are you sure you want to delete all the ISO-9000 stored measurements from the Remote test data base?"))
        return;
    if (!yes("We strongly recommend backing up the data before you delete it.  Are you absolutely positve you want to "
             "delete all the test data from the Remote test data base?"))
        return;
    ExecuteRemoteSql(s.RemoteDbLogConnectString, s.RemoteDbLogSqlDeletePrefix);
}

}  // namespace velmora
