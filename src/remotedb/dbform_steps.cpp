#include "remotedb/dbform_steps.h"

#include <cmath>
#include <limits>

#include "core/formatting.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {
namespace {

void say(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok, host::Icon::None); }

}  // namespace

const std::array<DbFormTextRow, DbFormTextCount>& DbFormTextRows() {
    using S = SettingsBlock;
    static const std::array<DbFormTextRow, DbFormTextCount> rows = {{
        {&S::RemoteDbConnectString, "Sorry, commas are not allowed in the connect string."},
        {&S::RemoteDbSqlReadPrefix, "Sorry, commas are not allowed in the sql read string."},
        {&S::RemoteDbSqlWritePrefix, "Sorry, commas are not allowed in the sql write string."},
        {&S::RemoteDbSqlDeletePrefix, "Sorry, commas are not allowed in the sql Delete string."},
        {&S::RemoteDbLastNameField, "Sorry, commas are not allowed in the last name string."},
        {&S::RemoteDbFirstNameField, "Sorry, commas are not allowed in the first name string."},
        {&S::RemoteDbBadgeField, "Sorry, commas are not allowed in the badge string."},
        {&S::RemoteDbGroupField, "Sorry, commas are not allowed in the group-badge:id string."},
        {&S::RemoteDbIdField, "Sorry, commas are not allowed in the id string."},
        {&S::RemoteDbAuxWristUsedField, "Sorry, commas are not allowed in the wrist used string."},
        {&S::RemoteDbAuxFootUsedField, "Sorry, commas are not allowed in the foot used string."},
        {&S::RemoteDbAuxCertExpireField, "Sorry, commas are not allowed in the certification expiration string."},
    }};
    return rows;
}

DbFormValues LoadDbForm(const SettingsBlock& s) {
    DbFormValues v;
    const auto& rows = DbFormTextRows();
    for (std::size_t i = 0; i < DbFormTextCount; ++i) v.texts[i] = s.*rows[i].setting;
    v.usage = s.RemoteDbUsage >= 1 && s.RemoteDbUsage <= 3 ? s.RemoteDbUsage : 4;
    v.timeout = ShortNumberText(s.RemoteDbLoginTimeout);
    return v;
}

std::string ApplyCommaRule(const std::string& text, const char* notice) {
    if (text.find(',') == std::string::npos) return text;
    say(notice);
    std::string out = text;
    for (char& c : out)
        if (c == ',') c = ';';
    return out;
}

void StoreDbFormTexts(const DbFormValues& v, SettingsBlock& s) {
    const auto& rows = DbFormTextRows();
    for (std::size_t i = 0; i < DbFormTextCount; ++i) {
        std::string text = v.texts[i];
        if (rows[i].setting == &SettingsBlock::RemoteDbConnectString) text = Trim(text);
        s.*rows[i].setting = text;
        s.*rows[i].setting = ApplyCommaRule(s.*rows[i].setting, rows[i].commaNotice);
    }
}

std::optional<int32_t> DbFormTimeoutSeconds(const std::string& text) {
    const double n = RoundHalfEven(LeadingNumberValue(text));
    if (!(n > 0) || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(n);
}

void ApplyDbFormOk(const DbFormValues& v, SettingsBlock& s) {
    StoreDbFormTexts(v, s);
    s.RemoteDbUsage = 4;
    if (v.usage >= 1 && v.usage <= 3) s.RemoteDbUsage = v.usage;
    if (Utf16Length(s.RemoteDbConnectString) < 3 && s.RemoteDbUsage != 2) {
        s.RemoteDbUsage = 4;
        say(NoConnectStringNotice);
    }
    if (auto seconds = DbFormTimeoutSeconds(v.timeout)) s.RemoteDbLoginTimeout = *seconds;
}

void TellRebootWhenImporting(const SettingsBlock& s) {
    if (s.RemoteDbUsage == 3) say(RebootNotice);
}

}  // namespace velmora
