#include "reports/report_common.h"

#include <cstdio>

#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Cuts a UTF-8 text to its first n characters (code points).
std::string firstChars(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++count;
    }
    return std::string(s.substr(0, std::min(i, s.size())));
}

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

std::string FormatUserColumn(std::string_view lastName, std::string_view firstName, std::string_view id) {
    std::string last(lastName), first(firstName), ident(id);
    std::size_t L = charCount(last), F = charCount(first), I = charCount(ident);
    if (L + F + I > 34) {
        if (I > 17) {
            ident = firstChars(ident, 17);
            I = 17;
        }
        if (L + F + I > 34) {
            if (F <= 9) {
                last = firstChars(last, 34 - F - I);
            } else if (L <= 9) {
                first = firstChars(first, 34 - L - I);
            } else {
                first = firstChars(first, 9);
                last = firstChars(last, 34 - 9 - I);
            }
            L = charCount(last);
            F = charCount(first);
        }
    }
    return " " + last + ", " + first + ", " + std::string(35 - (L + F + I), ' ') + ident + " ";
}

std::string FormatEmployeeUserColumn(int32_t index) {
    const SharedState& g = G();
    if (index < 0 || index >= g.EmployeeCount || index >= g.Employees.Slots()) return FormatUserColumn("", "", "");
    const EmployeeRecord& r = g.Employees[index];
    return FormatUserColumn(r.LastName, r.FirstName, r.EmployeeId);
}

std::string ReportShortDate(DateValue date) {
    const std::string& pattern = host::current().locale().shortDate;
    CivilDate c = DatePart(date);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char ch = pattern[i];
        if (ch == '\'') {
            std::size_t end = pattern.find('\'', i + 1);
            if (end == std::string::npos) end = pattern.size();
            if (end == i + 1) out += '\'';
            else out.append(pattern, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch) ++run;
        if (ch == 'd' && run <= 2) out += run == 1 ? std::to_string(c.day) : twoDigits(c.day);
        else if (ch == 'M' && run <= 2) out += run == 1 ? std::to_string(c.month) : twoDigits(c.month);
        else if (ch == 'y' && (run == 2 || run == 4)) out += run == 2 ? twoDigits(c.year % 100) : std::to_string(c.year);
        else out.append(pattern, i, run);
        i += run;
    }
    return out;
}

std::string ReportClockText(DateValue time, bool twelveHour) {
    const host::LocaleFormats& f = host::current().locale();
    const std::string& sep = f.timeSeparator;
    ClockTime t = TimePart(time);
    if (!twelveHour) return twoDigits(t.hour) + sep + twoDigits(t.minute) + sep + twoDigits(t.second);
    int h = t.hour % 12;
    if (h == 0) h = 12;
    return twoDigits(h) + sep + twoDigits(t.minute) + sep + twoDigits(t.second) + " " +
           (t.hour < 12 ? f.amText : f.pmText);
}

std::string ReportAsOfText(bool twelveHour) {
    DateValue now = NowValue();
    return G().CompanyName + " as of " + ReportShortDate(now) + " " + ReportClockText(now, twelveHour);
}

}  // namespace velmora
