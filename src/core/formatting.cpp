#include "core/formatting.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

std::string fixedFormat(float value, int decimals, int wholeDigits) {
    static const char* zero[] = {"", "0.0", "0.00", "0.000"};
    static const char* minus[] = {"", "-1.0", "-1.00", "-1.000"};
    if (std::isnan(value) || value == 0.0f) return zero[decimals];
    if (value < 0.0f) return minus[decimals];
    double scale = std::pow(10.0, decimals);
    double n = RoundHalfEven(static_cast<double>(value) * scale);
    if (!std::isfinite(n)) return zero[decimals];
    double whole = std::floor(n / scale);
    double frac = n - whole * scale;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%0*.0f.%0*.0f", wholeDigits, whole, decimals, frac);
    return buf;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class MdyRead { NotADate, BeforeEarliest, Date };

// A number read from a date field that a calendar can take at all; larger
// ones (25-digit fields, say) are no date rather than an overflow.
bool fitsDateArithmetic(double v) { return std::isfinite(v) && std::fabs(v) < 1e12; }

// One pass of the date reading over `text` with the given separator kinds.
MdyRead parseMdyOnce(std::string_view text, std::string_view kinds, DateValue& out) {
    constexpr MdyRead none = MdyRead::NotADate;
    auto findSep = [&](std::string_view s) -> std::size_t {
        for (char k : kinds) {
            auto p = s.find(k);
            if (p != std::string_view::npos) return p;
        }
        return std::string_view::npos;
    };
    std::size_t p = findSep(text);
    if (p == std::string_view::npos || p < 1) return none;
    std::string monthText = Trim(text.substr(0, p));
    if (monthText.empty()) return none;
    double month = LeadingNumberValue(monthText);
    std::string_view rest = text.substr(p + 1);
    std::size_t p2 = findSep(rest);
    if (p2 == std::string_view::npos || p2 < 1) return none;
    std::string dayText = Trim(rest.substr(0, p2));
    std::string yearText = Trim(rest.substr(p2 + 1));
    if (dayText.empty() || yearText.empty()) return none;
    double day = RoundHalfEven(LeadingNumberValue(dayText));

    std::size_t q = yearText.find(' ');
    q = (q == std::string::npos) ? 4 : q + 1;
    if (q > yearText.size()) q = yearText.size();
    std::string_view yearDigits = std::string_view(yearText).substr(0, q);
    double year = LeadingNumberValue(yearDigits);
    int digitCount = 0;
    for (char c : yearDigits)
        if (c >= '0' && c <= '9') ++digitCount;

    if (year < 1900) year += 1900;
    // A year written with one or two digits more than 30 years back is taken
    // as the next century's; a year written in full stays as written.
    if (digitCount <= 2) {
        int currentYear = DatePart(NowValue()).year;
        if (year < currentYear - 30) year += 100;
    }
    if (!fitsDateArithmetic(year) || !fitsDateArithmetic(month) || !fitsDateArithmetic(day)) return none;
    long long y = static_cast<long long>(RoundHalfEven(year));
    long long m = static_cast<long long>(RoundHalfEven(month));
    long long d = static_cast<long long>(day);
    DateValue date = 0;
    if (!MakeDate(y, m, d, date)) return none;
    // Month 0 or day 0 of 1900 carry into 1899, which the files cannot hold:
    // such a text (00/00/0000 among them) is the form of no date.
    if (date < EarliestFileDate) return MdyRead::BeforeEarliest;
    out = date;
    return MdyRead::Date;
}

}  // namespace

double RoundHalfEven(double value) {
    // nearbyint follows the rounding mode, which the program never changes
    // from round-to-nearest-even.
    return std::nearbyint(value);
}

std::string FormatFixed3d1(float v) { return fixedFormat(v, 1, 3); }
std::string FormatFixed3d2(float v) { return fixedFormat(v, 2, 3); }
std::string FormatFixed3d3(float v) { return fixedFormat(v, 3, 3); }
std::string FormatFixed2d2(float v) { return fixedFormat(v, 2, 2); }

std::string FormatMdyDate(DateValue date) {
    // No date, and any date before the earliest that reads back, in the form
    // that reads as no date.
    if (!(date >= EarliestFileDate)) return "00/00/0000";
    CivilDate c = DatePart(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.month, c.day, c.year);
    return buf;
}

double LeadingNumberValue(std::string_view text) {
    std::string digits;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && isBlank(text[i])) ++i;
    };
    skip();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A whole number of up to 15 digits that nothing but its end or another
    // character follows is exact without the general conversion (a log
    // line's GMT difference, a date's parts).
    {
        std::size_t j = i;
        std::int64_t whole = 0;
        while (j < text.size() && j - i < 15 && text[j] >= '0' && text[j] <= '9') whole = whole * 10 + (text[j++] - '0');
        if (j > i && (j == text.size() || !((text[j] >= '0' && text[j] <= '9') || text[j] == '.' || isBlank(text[j])))) {
            const double v = static_cast<double>(whole);
            return negative ? -v : v;
        }
    }
    bool point = false, any = false;
    for (;; ++i) {
        skip();
        if (i >= text.size()) break;
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
        } else if (c == '.' && !point) {
            digits += c;
            point = true;
        } else {
            break;
        }
    }
    if (!any) return 0.0;
    double v = std::strtod(digits.c_str(), nullptr);
    return negative ? -v : v;
}

bool IsPlainNumber(std::string_view text) {
    std::string t = Trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digit = true;
        else if (t[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

float ParseDotDecimal(std::string_view text) {
    std::size_t p = text.find('.');
    if (p != std::string_view::npos && p >= 1) {
        std::string whole = Trim(text.substr(0, p));
        std::string frac = Trim(text.substr(p + 1));
        double result = IsPlainNumber(whole) ? LeadingNumberValue(whole) : 0.0;
        bool negative = !whole.empty() && whole[0] == '-' && IsPlainNumber(whole);
        bool fracDigits = !frac.empty() && frac.size() <= 9;
        for (char c : frac)
            if (c < '0' || c > '9') fracDigits = false;
        if (fracDigits) {
            double f = std::strtod(frac.c_str(), nullptr) / std::pow(10.0, static_cast<double>(frac.size()));
            // The sign of the whole part applies to the fraction as well.
            result = negative ? result - f : result + f;
        }
        return static_cast<float>(result);
    }
    return static_cast<float>(LeadingNumberValue(text));
}

namespace {

// The form the log writer writes, month-day-year in fixed places of digits
// ("mm-dd-yyyy", or with "/"), for a day that exists from 1900 on: read
// directly, the value the general reading below gives it. Any other text is
// left to that reading.
bool readWrittenMdyDate(std::string_view t, DateValue& out) {
    if (t.size() != 10 || (t[2] != '-' && t[2] != '/') || t[5] != t[2]) return false;
    int v[8];
    static constexpr int at[8] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int k = 0; k < 8; ++k) {
        const char c = t[static_cast<std::size_t>(at[k])];
        if (c < '0' || c > '9') return false;
        v[k] = c - '0';
    }
    const int month = v[0] * 10 + v[1], day = v[2] * 10 + v[3];
    const int year = ((v[4] * 10 + v[5]) * 10 + v[6]) * 10 + v[7];
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    return MakeDate(static_cast<long long>(year), month, day, out);
}

}  // namespace

DateValue ParseMdyDate(std::string_view text) {
    DateValue d = 0;
    if (readWrittenMdyDate(text, d)) return d;
    if (parseMdyOnce(text, "/-.\\", d) == MdyRead::Date) return d;
    if (parseMdyOnce(text, "-", d) == MdyRead::Date) return d;
    return 0;
}

bool IsWrittenMdyDate(std::string_view t) {
    if (t.size() != 10 || (t[2] != '-' && t[2] != '/') || t[5] != t[2]) return false;
    auto digit = [&](std::size_t k) { return static_cast<unsigned char>(t[k] - '0') <= 9; };
    return digit(0) && digit(1) && digit(3) && digit(4) && digit(6) && digit(7) && digit(8) && digit(9);
}

namespace {

// The dates of the texts IsWrittenMdyDate takes, by their text, on each
// thread. With the year in full digits such a text means the same day
// whenever it is read. Each place holds two texts, the one used last
// first: the days of a few years' log then seldom push each other out.
class WrittenDates {
public:
    DateValue Of(std::string_view t) {
        std::uint64_t head = 0;
        std::uint16_t tail = 0;
        std::memcpy(&head, t.data(), 8);
        std::memcpy(&tail, t.data() + 8, 2);
        Entry* pair = &entries_[(((head * 0x9E3779B97F4A7C15ULL) ^ tail) >> 54) * 2];
        if (pair[0].Is(head, tail)) return pair[0].date;
        if (!pair[1].Is(head, tail)) pair[1] = Entry{head, tail, true, ParseMdyDate(t)};
        std::swap(pair[0], pair[1]);
        return pair[0].date;
    }

private:
    struct Entry {
        std::uint64_t head = 0;
        std::uint16_t tail = 0;
        bool valid = false;
        DateValue date = 0;
        bool Is(std::uint64_t h, std::uint16_t t) const { return valid && head == h && tail == t; }
    };
    std::array<Entry, 2048> entries_{};
};

}  // namespace

DateValue ParseLogDate(std::string_view text) {
    if (!IsWrittenMdyDate(text)) return ParseMdyDate(text);
    thread_local WrittenDates written;
    return written.Of(text);
}

bool IsNoDateText(std::string_view text) {
    DateValue d = 0;
    if (ParseMdyDate(text) != 0) return false;
    return parseMdyOnce(text, "/-.\\", d) == MdyRead::BeforeEarliest ||
           parseMdyOnce(text, "-", d) == MdyRead::BeforeEarliest;
}

float GetTimeZoneBiasHours() {
    std::time_t t = std::chrono::system_clock::to_time_t(host::Now());
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0.0f;
    return static_cast<float>(-tm.tm_gmtoff / 3600.0);
}

float GetGmtDiff() { return -GetTimeZoneBiasHours(); }

std::string ShortNumberText(double number) {
    if (number == 0.0 || std::isnan(number)) return " 0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", number);
    std::string s = buf;
    // Exponent form: "1E+08" as written; mantissa already without trailing zeros.
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
    return (negative ? "-" : " ") + s;
}

}  // namespace velmora
