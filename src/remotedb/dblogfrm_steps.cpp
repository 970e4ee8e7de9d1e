#include "remotedb/dblogfrm_steps.h"

#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"
#include "remotedb/dbform_steps.h"
#include "remotedb/remote_access.h"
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
    const UploadedLogLines uploaded = UploadLogToRemoteDb();
    if (uploaded.Count() == 0) {
        say("No lines were transferred");
        return;
    }
    if (yes("Remove the transferred lines from the Log.txt file?")) DropUploadedLogLines(uploaded);
}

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
