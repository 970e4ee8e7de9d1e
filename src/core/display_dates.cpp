#include "core/display_dates.h"

#include <cstdio>

#include "platform/host.h"

namespace velmora {

namespace {

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string formatShortDatePattern(DateValue date, const std::string& pattern) {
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
        if (ch == 'd' && run <= 2) out += run == 1 ? std::to_string(c.day) : twoDigits(c.day);
        else if (ch == 'M' && run <= 2) out += run == 1 ? std::to_string(c.month) : twoDigits(c.month);
        else if (ch == 'y' && (run == 2 || run == 4)) out += run == 2 ? twoDigits(c.year % 100) : std::to_string(c.year);
        else out.append(pattern, i, run);
        i += run;
    }
    return out;
}

}  // namespace

std::string DisplayShortDate(DateValue date) { return formatShortDatePattern(date, host::current().locale().shortDate); }

}  // namespace velmora
