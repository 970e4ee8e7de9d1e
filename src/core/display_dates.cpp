#include "core/display_dates.h"

#include <array>
#include <cctype>
#include <cmath>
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

std::string_view DisplayShortDateView(DateValue date) {
    // Reports write the same days on thousands of lines, in a row or, of a
    // log not in time order, spread over a few years: the texts of the days
    // last asked for, by day number (what the text is made of).
    struct Known {
        long long day = 0;
        bool valid = false;
        std::string text;
    };
    struct Cache {
        std::string pattern;
        std::array<Known, 1024> days;
    };
    thread_local Cache cache;
    const std::string& pattern = host::current().locale().shortDate;
    if (pattern != cache.pattern) {
        cache.pattern = pattern;
        for (Known& k : cache.days) k.valid = false;
    }
    const long long day = std::fabs(date) < 1e9 ? static_cast<long long>(std::floor(date)) : 0;
    Known& known = cache.days[static_cast<std::size_t>(day) % cache.days.size()];
    if (!known.valid || known.day != day) {
        known.text = FormatDatePattern(date, pattern);
        known.day = day;
        known.valid = true;
    }
    return known.text;
}

std::string DisplayShortDate(DateValue date) { return std::string(DisplayShortDateView(date)); }

}  // namespace velmora
