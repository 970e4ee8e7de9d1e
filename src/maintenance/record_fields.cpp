/*
 * Moves one employee record between the shared table and the editor's texts. ShowRecordFields
 * fills the texts, FieldsDifferFromRecord compares them with the record, and StoreRecordFields
 * writes them back into the table. The small helpers carry the rules for limits, dates and
 * certification types, so a change to how a limit is shown has to be matched in how it is compared
 * and stored. The two Accepted checks judge the texts and show a message; the store does not call
 * them, so a caller has to run them first.
 */
#include "maintenance/record_fields.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/display_dates.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

// Leading blanks and letter case do not matter: " exempt" and "E" both count.
bool beginsWithE(std::string_view text) {
    std::string t = Trim(text);
    return !t.empty() && (t[0] == 'e' || t[0] == 'E');
}

// The limit a store writes for a field: -1 unless the text is a number above 0.
float storedLimit(const std::string& text) {
    std::string t = Trim(text);
    if (!IsPlainNumber(t)) return -1.0f;
    double v = LeadingNumberValue(t);
    return v > 0 ? static_cast<float>(v) : -1.0f;
}

// A text without a number above 0 stands for a stored -1, so it is a change only when the record
// holds a limit above 0. "DipSw" over a stored 0 or -1 is no change; over 35 it is one.
bool minimumChanged(const std::string& text, float stored) {
    double v = LeadingNumberValue(text);
    // The typed value is narrowed to float first because the record holds floats: 7.1 as a double
    // does not equal a stored 7.1f.
    if (v > 0) return static_cast<float>(v) != stored;
    return stored > 0;
}

// Follows minimumChanged, except that a text beginning with "e" stands for exemption: over a
// stored 9999 it is no change, over 35 or -1 it is one.
bool maximumChanged(const std::string& text, float stored) {
    double v = LeadingNumberValue(text);
    if (v > 0) return static_cast<float>(v) != stored;
    if (!beginsWithE(text)) return stored > 0;
    return stored < 1000;
}

// Day, month and year positions of the locale's short date pattern.
struct DateOrder {
    int day = 1, month = 0, year = 2;
};

// Numbers the runs of d, M and y from left to right: "dd/MM/yyyy" gives day 0, month 1, year 2,
// and "yyyy-MM-dd" gives year 0, month 1, day 2.
DateOrder orderOf(const std::string& pattern) {
    DateOrder o;
    int seen = 0;
    char last = 0;
    for (char c : pattern) {
        // A repeated letter belongs to the run already counted, so "yyyy" takes one position.
        if ((c == 'd' || c == 'M' || c == 'y') && c != last) {
            if (c == 'd') o.day = seen;
            else if (c == 'M') o.month = seen;
            else o.year = seen;
            ++seen;
        }
        if (c == 'd' || c == 'M' || c == 'y') last = c;
        else last = 0;
    }
    // A pattern with more or fewer than three runs falls back to month, day, year.
    if (seen != 3) return DateOrder{};
    return o;
}

}  // namespace

std::string LimitNumberText(double value) {
    // Zero has no logarithm, so it is answered before the exponent is taken.
    if (value == 0) return "0";
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Seven significant digits hide the noise of a float widened to double: 7.1f arrives as
    // 7.0999999, has exponent 0, is printed with 6 decimals as "7.100000" and ends as "7.1".
    // 1234.5 has exponent 3 and gets 3 decimals.
    int decimals = 6 - exponent;
    // From 10000000 upwards the exponent exceeds 6 and the precision would turn negative.
    if (decimals < 0) decimals = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // Zeros are stripped only behind a decimal point; otherwise 20000000 would shrink to "2".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// Splits the text into three digit groups and assigns them by the locale's order. On failure it
// returns false and leaves out untouched.
bool ParseShortDate(std::string_view text, DateValue& out) {
    std::string t = Trim(text);
    std::vector<std::string> parts;
    std::string cur;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            cur += c;
        } else if (c == '/' || c == '-' || c == '.' || c == ' ' || c == '\\') {
            // A leading or doubled separator, as in "1//2024", makes the text invalid.
            if (cur.empty()) return false;
            parts.push_back(cur);
            cur.clear();
        } else {
            return false;
        }
    }
    // A separator at the very end leaves cur empty and adds no part, so "3/1/2024/" still has
    // three.
    if (!cur.empty()) parts.push_back(cur);
    if (parts.size() != 3) return false;
    // The limit of four digits also keeps std::stoi below from overflowing.
    for (const auto& p : parts)
        if (p.size() > 4) return false;
    DateOrder o = orderOf(host::current().locale().shortDate);
    // A first part of three or four digits cannot be a day or month, so it overrides the locale's
    // order.
    if (parts[0].size() >= 3) o = DateOrder{2, 1, 0};  // year first, as 2024-03-01
    int day = std::stoi(parts[static_cast<std::size_t>(o.day)]);
    int month = std::stoi(parts[static_cast<std::size_t>(o.month)]);
    const std::string& yearText = parts[static_cast<std::size_t>(o.year)];
    int year = std::stoi(yearText);
    // Decided by the digits typed, not by the value: "24" becomes 2024 and "85" becomes 1985,
    // while "0024" stays 24 and is refused below.
    if (yearText.size() <= 2) year += year < 30 ? 2000 : 1900;
    // The month is checked before DaysInMonth is asked about it.
    if (year < 100 || year > 9999 || month < 1 || month > 12) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    out = MakeDate(year, month, day);
    return true;
}

std::string FirstCharacter(std::string_view text) {
    if (text.empty()) return {};
    auto c = static_cast<unsigned char>(text[0]);
    // The lead byte of a UTF-8 sequence tells its length: 0xC3 starts two bytes, 0xE4 three. A
    // stray continuation byte counts as one, and a sequence cut short is limited to the bytes
    // present.
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::string(text.substr(0, std::min(n, text.size())));
}

void ShowRecordFields(int32_t& recordIndex, RecordFieldTexts& f, std::string& attendanceBuffer) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    if (recordIndex < 0 && g.EmployeeCount > 0) recordIndex = 0;
    // An index outside 0 to MaxUsers leaves the fields and the buffer as they were.
    if (recordIndex < 0 || recordIndex > g.MaxUsers) return;
    const EmployeeRecord& r = g.Employees[recordIndex];
    f.LastNameText = r.LastName;
    f.FirstNameText = r.FirstName;
    // The first dash divides the ID: "A-12-3" shows group "A" and ID "12-3".
    auto dash = r.EmployeeId.find('-');
    if (dash == std::string::npos) {
        f.IDText = r.EmployeeId;
        f.GroupText.clear();
    } else {
        f.GroupText = r.EmployeeId.substr(0, dash);
        f.IDText = r.EmployeeId.substr(dash + 1);
    }
    f.BadgeText = r.Badge;
    f.WristLoText = r.WristMin <= 0 ? DipSwitchText : LimitNumberText(r.WristMin);
    f.WristHiText = r.WristMax <= 0 ? DipSwitchText : LimitNumberText(r.WristMax);
    f.FootLoText = r.FootMin <= 0 ? DipSwitchText : LimitNumberText(r.FootMin);
    f.FootHiText = r.FootMax <= 0 ? DipSwitchText : LimitNumberText(r.FootMax);
    // These lines come after the general ones because they replace the number already put there,
    // such as 9999.
    if (r.WristMax > 1001) f.WristHiText = ExemptText;
    if (r.FootMax > 1001) f.FootHiText = ExemptText;
    // The group "eXe" shows both maximums as exempt whatever the record holds; storing the fields
    // as shown then writes 9999 for both.
    if (f.GroupText == "eXe") f.WristHiText = f.FootHiText = ExemptText;
    f.WristCheck1 = (r.WristEnable & 1) != 0;
    f.FootCheck1 = (r.FootEnable & 1) != 0;
    f.StatusText = r.Status;
    f.StatusStartDateText = DisplayShortDate(r.StatusStart);
    f.StatusStopDateText = DisplayShortDate(r.StatusStop);
    f.CertificationDateText = DisplayShortDate(r.CertExpiration);
    f.CertificationTypeText = r.CertType;
    attendanceBuffer = r.Attendance;
    f.UserNumText = std::to_string(recordIndex + 1);
}

bool FieldsDifferFromRecord(int32_t recordIndex, const RecordFieldTexts& f, const std::string& attendanceBuffer) {
    SharedState& g = G();
    // An index outside the table reports no difference, so there is nothing to store for it.
    if (recordIndex < 0 || recordIndex > g.EmployeeCount || recordIndex >= g.Employees.Slots()) return false;
    const EmployeeRecord& r = g.Employees[recordIndex];
    if (f.LastNameText != r.LastName || f.FirstNameText != r.FirstName) return true;
    // With an empty group both "-12" and "12" match ID "12", because ShowRecordFields shows the
    // two alike.
    if (!f.GroupText.empty()) {
        if (f.GroupText + "-" + f.IDText != r.EmployeeId) return true;
    } else if ("-" + f.IDText != r.EmployeeId && f.IDText != r.EmployeeId) {
        return true;
    }
    if (f.BadgeText != r.Badge) return true;
    if (minimumChanged(f.WristLoText, r.WristMin) || minimumChanged(f.FootLoText, r.FootMin)) return true;
    if (maximumChanged(f.WristHiText, r.WristMax) || maximumChanged(f.FootHiText, r.FootMax)) return true;
    if (f.WristCheck1 != ((r.WristEnable & 1) != 0) || f.FootCheck1 != ((r.FootEnable & 1) != 0)) return true;
    if (f.StatusText != r.Status) return true;
    if (attendanceBuffer != r.Attendance) return true;
    // A store keeps just the first character of the type, so no more than that is compared.
    if (FirstCharacter(f.CertificationTypeText) != r.CertType) return true;
    return false;
}

bool LastNameFieldAccepted(const std::string& text) {
    if (text.empty()) return true;
    // The check works on a copy, so the field keeps the text as typed.
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = ' ';  // the store turns commas into blanks
    if (IsStorableLastName(t)) return true;
    host::Ask(LastNameRefusedText, "Velmora", host::Buttons::Ok);
    return false;
}

bool LimitFieldsAccepted(const RecordFieldTexts& f) {
    for (const auto& [text, maximum] : {std::pair{&f.WristLoText, false}, std::pair{&f.WristHiText, true},
                                        std::pair{&f.FootLoText, false}, std::pair{&f.FootHiText, true}}) {
        // The flag tells the check whether the text is a maximum. The loop stops at the first
        // refusal, so one message appears at most.
        const std::string refusal = LimitRefusedText(*text, maximum);
        if (refusal.empty()) continue;
        host::Ask(refusal, "Velmora", host::Buttons::Ok);
        return false;
    }
    return true;
}

void StoreRecordFields(int32_t& recordIndex, RecordFieldTexts& f, const std::string& attendanceBuffer) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    // The number is rounded and clamped as a double, so a huge typed number cannot overflow the
    // conversion to int32_t. "3.5" gives 2.5, which rounds to index 2, record 3.
    double number = RoundHalfEven(LeadingNumberValue(f.UserNumText) - 1);
    if (number > g.EmployeeCount - 1) number = g.EmployeeCount - 1;
    // This clamp has to be the second: with an empty table the one above yields -1, and this
    // raises it to 0.
    if (number < 0) number = 0;
    recordIndex = static_cast<int32_t>(number);
    f.UserNumText = std::to_string(recordIndex + 1);

    // Commas would split the record's line in NAMES.TXT.
    const std::string lastName = Trim(RemoveCommas(f.LastNameText));
    const std::string firstName = RemoveCommas(f.FirstNameText);
    const std::string id = RemoveCommas(f.IDText);
    const std::string badge = RemoveCommas(f.BadgeText);
    const std::string group = RemoveCommas(f.GroupText);
    const std::string status = f.StatusText.empty() ? std::string("A") : RemoveCommas(f.StatusText);
    const std::string certType = f.CertificationTypeText.empty() || f.CertificationTypeText == ","
                                     ? std::string("1")
                                     : FirstCharacter(RemoveCommas(f.CertificationTypeText));
    const DateValue today = TodayValue();

    // The texts are cleaned before this call, so a message from RemoveCommas does not come up
    // while the record is half changed.
    g.Employees.Modify(recordIndex, [&](EmployeeRecord& r) {
        // An empty name or ID keeps what the record holds; X, Y and Z fill in where the record has
        // nothing either.
        if (!lastName.empty()) r.LastName = lastName;
        else if (r.LastName.empty()) r.LastName = "X";
        if (!firstName.empty()) r.FirstName = firstName;
        else if (r.FirstName.empty()) r.FirstName = "Y";
        r.FullName = r.LastName + ", " + r.FirstName;
        if (!id.empty()) r.EmployeeId = id;
        else if (r.EmployeeId.empty()) r.EmployeeId = "Z";
        // The badge falls back to the ID before the group is put in front: group "A", ID "12" and
        // no badge give badge "12" and EmployeeId "A-12".
        r.Badge = badge.empty() ? r.EmployeeId : badge;
        if (!group.empty()) r.EmployeeId = group + "-" + r.EmployeeId;

        r.WristMin = storedLimit(f.WristLoText);
        r.WristMax = storedLimit(f.WristHiText);
        r.FootMin = storedLimit(f.FootLoText);
        r.FootMax = storedLimit(f.FootHiText);
        // Has to follow storedLimit, which turns "Exempt" into -1 because it is not a number.
        if (beginsWithE(f.WristHiText)) r.WristMax = ExemptMaximum;
        if (beginsWithE(f.FootHiText)) r.FootMax = ExemptMaximum;

        // -1 has its lowest bit set, which is the bit the show and the comparison test.
        r.WristEnable = f.WristCheck1 ? -1 : 0;
        r.FootEnable = f.FootCheck1 ? -1 : 0;
        r.Status = status;
        DateValue d = 0;
        // An empty or unreadable date is stored as today.
        r.StatusStart = ParseShortDate(f.StatusStartDateText, d) ? FixTwoDigitYear(d) : today;
        r.StatusStop = ParseShortDate(f.StatusStopDateText, d) ? FixTwoDigitYear(d) : today;
        r.Attendance = attendanceBuffer;
        r.CertType = certType;
        if (ParseShortDate(f.CertificationDateText, d)) {
            // Compared before CertExpiration is overwritten, so that a new date clears the warning
            // state and an unchanged one keeps it.
            if (d != r.CertExpiration) r.CertWarning = 0;
            r.CertExpiration = FixTwoDigitYear(d);
        } else {
            r.CertExpiration = today;
        }
        r.UpdateFlag = true;
    });
}

}  // namespace velmora
