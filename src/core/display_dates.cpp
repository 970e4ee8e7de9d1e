#include "core/display_dates.h"

#include <cctype>
#include <cstdio>

#include "platform/host.h"

namespace velmora {

std::string TwoDigits(int v) {
    if (v >= 0 && v <= 99) return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string FormatDatePattern(DateValue date, const std::string& pattern, const DateNames* names) {
    const CivilDate c = DatePart(date);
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
        if (ch == 'd' && run <= 2) out += run == 1 ? std::to_string(c.day) : TwoDigits(c.day);
        else if (ch == 'M' && run <= 2) out += run == 1 ? std::to_string(c.month) : TwoDigits(c.month);
        else if (ch == 'd' && names) {
            const std::string& day = names->dayName[Weekday(date) - 1];
            out += run == 3 ? day.substr(0, 3) : day;
        } else if (ch == 'M' && names) {
            const std::string& month = names->monthName[c.month - 1];
            out += run == 3 ? month.substr(0, 3) : month;
        } else if (ch == 'y' && (run == 2 || run == 4)) out += run == 2 ? TwoDigits(c.year % 100) : std::to_string(c.year);
        else out.append(pattern, i, run);
        i += run;
    }
    return out;
}

std::string DateSeparatorOf(const std::string& pattern) {
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !std::isalpha(static_cast<unsigned char>(c))) return std::string(1, c);
    }
    return "/";
}

std::string DisplayDateSeparator() { return DateSeparatorOf(host::current().locale().shortDate); }

std::string DisplayShortDate(DateValue date) {
    // Reports write the same day on thousands of lines in a row.
    struct Last {
        CivilDate day{};
        std::string pattern, text;
        bool valid = false;
    };
    thread_local Last last;
    const std::string& pattern = host::current().locale().shortDate;
    const CivilDate day = DatePart(date);
    if (!last.valid || day.year != last.day.year || day.month != last.day.month || day.day != last.day.day ||
        pattern != last.pattern) {
        last.text = FormatDatePattern(date, pattern);
        last.day = day;
        last.pattern = pattern;
        last.valid = true;
    }
    return last.text;
}

}  // namespace velmora
