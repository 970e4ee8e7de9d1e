#include "core/datetime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/host.h"

namespace velmora {

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569;  // 1970-01-01 as a date value

// The day number of a date value that came from outside; one no calendar
// holds (not finite, or past any year) counts as day 0.
long long dayNumber(DateValue value) {
    if (!(std::fabs(value) < 1e9)) return 0;
    return static_cast<long long>(std::floor(value));
}
}  // namespace

bool MakeDate(long long year, long long month, long long day, DateValue& out) {
    if (std::llabs(year) > 100000 || std::llabs(month) > 1200000 || std::llabs(day) > 40000000) return false;
    long long m0 = month - 1;
    year += m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    long long days = daysFromCivil(year, static_cast<unsigned>(m0 + 1), 1) + (day - 1);
    int y, m, d;
    civilFromDays(days, y, m, d);
    if (y < 100 || y > 9999) return false;
    out = static_cast<DateValue>(days + kEpochOffset);
    return true;
}

DateValue MakeDate(int year, int month, int day) {
    DateValue v = 0;
    MakeDate(year, month, day, v);
    return v;
}

DateValue MakeTime(int hour, int minute, int second) {
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

CivilDate DatePart(DateValue value) {
    CivilDate c;
    civilFromDays(dayNumber(value) - kEpochOffset, c.year, c.month, c.day);
    return c;
}

ClockTime TimePart(DateValue value) {
    if (!(std::fabs(value) < 1e9)) return ClockTime{};
    double frac = value - std::floor(value);
    long long secs = std::llround(frac * 86400.0);
    if (secs >= 86400) secs = 86399;
    return ClockTime{static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60)};
}

DateValue DateOnly(DateValue value) { return std::floor(value); }

int Weekday(DateValue value) {
    long long days = dayNumber(value);
    // Day 0 (30 Dec 1899) was a Saturday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

int DayOfYear(DateValue value) {
    CivilDate c = DatePart(value);
    return static_cast<int>(std::floor(value) - MakeDate(c.year, 1, 1)) + 1;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year)) return 29;
    return days[(month - 1 + 12) % 12];
}

DateValue AddMonths(DateValue value, int months) {
    const CivilDate c = DatePart(value);
    long long m0 = static_cast<long long>(c.month) - 1 + months;
    long long year = c.year + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
    const int month = static_cast<int>(((m0 % 12) + 12) % 12) + 1;
    if (year < 100 || year > 9999) return value;
    const int day = std::min(c.day, DaysInMonth(static_cast<int>(year), month));
    return MakeDate(static_cast<int>(year), month, day) + (value - DateOnly(value));
}

DateValue ToLocalDateValue(std::chrono::system_clock::time_point tp) {
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    return MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ms / 1000.0) / 86400.0;
}

std::chrono::system_clock::time_point FromLocalDateValue(DateValue value) {
    CivilDate c = DatePart(value);
    ClockTime t = TimePart(value);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

DateValue NowValue() { return ToLocalDateValue(host::Now()); }
DateValue TodayValue() { return std::floor(NowValue()); }

}  // namespace velmora
