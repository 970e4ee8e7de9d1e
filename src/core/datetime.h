// Calendar date-time values as the program keeps them: days since
// 30 December 1899 with the time of day as the fraction.
#pragma once

#include <chrono>
#include <string>

namespace velmora {

using DateValue = double;

struct CivilDate {
    int year = 1899, month = 12, day = 30;
};
struct ClockTime {
    int hour = 0, minute = 0, second = 0;
};

// Builds a date the way a calendar-date constructor does: a month or day
// outside its range carries into the neighbouring months and years. Returns
// false when the result lies outside the years 100 to 9999.
bool MakeDate(long long year, long long month, long long day, DateValue& out);
DateValue MakeDate(int year, int month, int day);  // in-range arguments
DateValue MakeTime(int hour, int minute, int second);
CivilDate DatePart(DateValue value);
ClockTime TimePart(DateValue value);
DateValue DateOnly(DateValue value);
// 1 = Sunday ... 7 = Saturday.
int Weekday(DateValue value);
// 1 for 1 January.
int DayOfYear(DateValue value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// The date `months` calendar months later (earlier when negative), with its
// time of day; a day the target month lacks becomes that month's last day.
DateValue AddMonths(DateValue value, int months);

// Local time of a clock reading, and the host's current local time.
DateValue ToLocalDateValue(std::chrono::system_clock::time_point tp);
std::chrono::system_clock::time_point FromLocalDateValue(DateValue value);
DateValue NowValue();
DateValue TodayValue();

}  // namespace velmora
