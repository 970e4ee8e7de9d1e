#include "remotedb/employee_rows.h"

#include <cmath>
#include <cstdio>

#include "core/formatting.h"
#include "platform/textfile.h"

namespace velmora {

const std::array<RequiredEmployeeColumn, 5>& RequiredEmployeeColumns() {
    static const std::array<RequiredEmployeeColumn, 5> columns = {{
        {&SettingsBlock::RemoteDbLastNameField, "The remote data base opened but did not find the Last Name field",
         "The remote data base Last Name field is blank"},
        {&SettingsBlock::RemoteDbFirstNameField, "The remote data base opened but did not find the First Name field",
         "The remote data base First Name field is blank"},
        {&SettingsBlock::RemoteDbIdField, "The remote data base opened but did not find the Id field",
         "The remote data base ID field is blank"},
        {&SettingsBlock::RemoteDbBadgeField, "The remote data base opened but did not find the Badge field",
         "The remote data base Badge# field is blank"},
        {&SettingsBlock::RemoteDbGroupField, "The remote data base opened but did not find the Group field",
         "The remote data base Group field is blank"},
    }};
    return columns;
}

std::string MissingEmployeeColumnMessage(const RemoteResultSet& rows) {
    const SharedState& g = G();
    for (const RequiredEmployeeColumn& c : RequiredEmployeeColumns())
        if (rows.Column(g.*c.field) < 0) return c.missingMessage;
    return {};
}

std::optional<int16_t> RemoteWholeNumber(const RemoteValue& value) {
    if (!value) return std::nullopt;
    const std::string t = Trim(*value);
    const std::string lower = ToLowerAscii(t);
    if (lower == "true") return int16_t{-1};
    if (lower == "false") return int16_t{0};
    if (!IsPlainNumber(t)) return std::nullopt;
    const double n = RoundHalfEven(LeadingNumberValue(t));
    if (n < -32768.0 || n > 32767.0) return std::nullopt;
    return static_cast<int16_t>(n);
}

bool IsoDateAtStart(const std::string& t, DateValue& date) {
    int year = 0, month = 0, day = 0, consumed = 0;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3 || consumed != 10) return false;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    return MakeDate(year, month, day, date);
}

namespace {

// "yyyy-mm-dd" optionally followed by " " or "T" and "hh:mm[:ss[.fff]]".
std::optional<DateValue> isoDate(const std::string& t) {
    DateValue date{};
    if (!IsoDateAtStart(t, date)) return std::nullopt;
    std::string rest = t.substr(10);
    if (rest.empty()) return date;
    if (rest[0] != ' ' && rest[0] != 'T') return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    const int got = std::sscanf(rest.c_str() + 1, "%2d:%2d:%2d", &hour, &minute, &second);
    if (got < 2 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return date + MakeTime(hour, minute, second);
}

}  // namespace

std::optional<DateValue> RemoteDate(const RemoteValue& value) {
    if (!value) return std::nullopt;
    const std::string t = Trim(*value);
    if (auto iso = isoDate(t)) return iso;
    const DateValue mdy = ParseMdyDate(t);
    if (mdy != 0) return mdy;
    return std::nullopt;
}

DateParameter DateParameterOf(DateValue date) {
    const CivilDate d = DatePart(date);
    const ClockTime t = TimePart(date);
    char text[32];
    if (t.hour == 0 && t.minute == 0 && t.second == 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
        return {text, odbc::ParamType::Date};
    }
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute,
                  t.second);
    return {text, odbc::ParamType::Timestamp};
}

DateValue AddCalendarMonths(DateValue date, int months) {
    const CivilDate d = DatePart(date);
    long long index = static_cast<long long>(d.year) * 12 + (d.month - 1) + months;
    const int year = static_cast<int>(index / 12);
    const int month = static_cast<int>(index % 12) + 1;
    DateValue out{};
    const int day = std::min(d.day, DaysInMonth(year, month));
    if (!MakeDate(year, month, day, out)) return date;
    return out + (date - std::floor(date));
}

std::string PendingErrorDescription() {
    const auto& e = PendingRemoteError();
    return e ? e->Description : std::string();
}

}  // namespace velmora
