/*
 * Finds work groups in a list, lays out the fixed-width user column, forms clock and caption texts
 * and picks leave letters by day. Text is taken as UTF-8, and column widths and day positions
 * count characters, not bytes, so names and letters beyond ASCII keep their places. Some helpers
 * work from their arguments alone; others read the shared state, and GetErrorDetails also writes
 * to it.
 */
#include "reports/report_common.h"

#include <algorithm>
#include <cstdio>

#include "core/display_dates.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

int16_t FindInGroupList(std::string_view list, std::string_view value) {
    const std::string target = Trim(value);
    std::string rest(list);
    int16_t k = 0;
    while (!rest.empty()) {
        ++k;
        rest = Trim(rest);
        // A ";" anywhere in the rest wins over an earlier ",": "A,B;C" yields the items "A,B" and
        // "C", while "A, B" yields "A" and "B".
        std::size_t p = rest.find(';');
        if (p == std::string::npos) p = rest.find(',');
        std::string item;
        if (p != std::string::npos && p > 0) {
            item = rest.substr(0, p);
            rest = rest.substr(p + 1);
        } else {
            item = rest;
            rest.clear();
        }
        if (Trim(item) == target) return k;
    }
    return 0;
}

// The fixed characters come to 6, and padding of 35 minus the three lengths brings the total to
// 41. The lengths may therefore sum to 34 at most, which leaves at least one padding blank.
void AppendUserColumn(std::string& out, std::string_view lastName, std::string_view firstName, std::string_view id) {
    std::size_t L = charCount(lastName), F = charCount(firstName), I = charCount(id);
    std::string last, first, ident;  // the parts that are cut, when any is
    if (L + F + I > 34) {
        // The ID is cut first, to 17, so the names share at least 17 characters and the
        // subtractions below stay positive.
        if (I > 17) {
            ident = Utf8Prefix(id, 17);
            id = ident;
            I = 17;
        }
        if (L + F + I > 34) {
            if (F <= 9) {
                last = Utf8Prefix(lastName, 34 - F - I);
                lastName = last;
            } else if (L <= 9) {
                first = Utf8Prefix(firstName, 34 - L - I);
                firstName = first;
            } else {
                // Lengths 20, 12 and 10 sum to 42: the first name is cut to 9 and the last name to
                // 34 - 9 - 10 = 15, which makes 34.
                first = Utf8Prefix(firstName, 9);
                firstName = first;
                last = Utf8Prefix(lastName, 34 - 9 - I);
                lastName = last;
            }
            // Counted again because a name shorter than its limit keeps its own length.
            L = charCount(lastName);
            F = charCount(firstName);
        }
    }
    out += ' ';
    out += lastName;
    out += ", ";
    out += firstName;
    out += ", ";
    out.append(35 - (L + F + I), ' ');
    out += id;
    out += ' ';
}

std::string FormatUserColumn(std::string_view lastName, std::string_view firstName, std::string_view id) {
    std::string out;
    AppendUserColumn(out, lastName, firstName, id);
    return out;
}

std::string FormatEmployeeUserColumn(int32_t index) {
    const SharedState& g = G();
    if (index < 0 || index >= g.EmployeeCount || index >= g.Employees.Slots()) return FormatUserColumn("", "", "");
    const EmployeeRecord& r = g.Employees[index];
    return FormatUserColumn(r.LastName, r.FirstName, r.EmployeeId);
}

std::string ReportClockText(DateValue time, bool twelveHour) {
    const host::LocaleFormats& f = host::current().locale();
    const std::string& sep = f.timeSeparator;
    ClockTime t = TimePart(time);
    if (!twelveHour) return TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second);
    // Hour 0 becomes 12 with the AM text, 12 stays 12 with the PM text, and 13 becomes 01.
    int h = t.hour % 12;
    if (h == 0) h = 12;
    return TwoDigits(h) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second) + " " +
           (t.hour < 12 ? f.amText : f.pmText);
}

std::string ReportAsOfText(bool twelveHour) {
    // Read once, so the date and the time belong to the same moment even around midnight.
    DateValue now = NowValue();
    return G().CompanyName + " as of " + DisplayShortDate(now) + " " + ReportClockText(now, twelveHour);
}

void ReportMessage(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

const char* MonthName(int month) {
    static const char* const names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

void LeaveLettersOf(std::string_view attendance, int first, int count, std::vector<std::string_view>& letters) {
    // Days outside the text keep "A": "XYZ" with first 2 and count 3 gives "Y", "Z", "A". The
    // letters found are views into attendance, which must outlive them.
    letters.assign(static_cast<std::size_t>(std::max(0, count)), std::string_view("A"));
    if (count <= 0) return;
    const long long last = static_cast<long long>(first) + count - 1;
    if (IsAsciiText(attendance)) {
        for (long long day = std::max(1, first); day <= last && day <= static_cast<long long>(attendance.size()); ++day)
            letters[static_cast<std::size_t>(day - first)] = attendance.substr(static_cast<std::size_t>(day - 1), 1);
        return;
    }
    // A character is a byte with the continuation bytes after it.
    std::size_t i = 0;
    // Characters vary in length here, so day n is found by counting from the start of the text.
    for (long long n = 1; i < attendance.size() && n <= last; ++n) {
        std::size_t len = 1;
        while (i + len < attendance.size() && (static_cast<unsigned char>(attendance[i + len]) & 0xC0) == 0x80) ++len;
        if (n >= first) letters[static_cast<std::size_t>(n - first)] = attendance.substr(i, len);
        i += len;
    }
}

std::string LeaveLetter(std::string_view attendance, int day) {
    if (day < 1) return "A";
    std::vector<std::string_view> letter;
    LeaveLettersOf(attendance, day, 1, letter);
    return std::string(letter[0]);
}

std::string GetErrorDetails(const std::string& description, int32_t number) {
    G().LastErrorNumber = number;
    // The extra blank stands where a minus sign would, so 5 and -5 take the same width.
    return "Error # " + std::string(number >= 0 ? " " : "") + std::to_string(number) + " was generated by Velmora\r" +
           description;
}

}  // namespace velmora
