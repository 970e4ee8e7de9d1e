/*
 * Asks for report dates, a month and work groups in input boxes and stores the answers in the
 * shared state behind G(). A date answer takes one path: ask fetches the text, readEntered splits
 * and checks it, and settle may adjust day, month and century before the value lands in its field.
 * The date fields get their fallback before the box opens, so an early return leaves 0 or the
 * caller's default there. ParseEnteredDate gives other code the same reading without settle's
 * adjustments.
 */
#include "reports/report_prompts.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/logline.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "reports/report_common.h"

namespace velmora {

namespace {

constexpr const char* kDateTitle = "Date";

// Compares the first three letters only, so "Oct", "october" and "Sept" all match. 0 means no
// month, and readEntered then refuses the text.
int monthFromName(const std::string& word) {
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string w = ToLowerAscii(word);
    if (w.size() < 3) return 0;
    for (int i = 0; i < 12; ++i)
        if (w.compare(0, 3, names[i]) == 0) return i + 1;
    return 0;
}

// The order of day, month and year in the locale's short date pattern.
std::string fieldOrder() {
    std::string order;
    for (char c : host::current().locale().shortDate) {
        // The first appearance of each letter fixes its place: "dd.MM.yyyy" gives "dmy",
        // "M/d/yyyy" gives "mdy". Only a capital M counts as the month.
        char k = c == 'd' ? 'd' : c == 'M' ? 'm' : c == 'y' ? 'y' : 0;
        if (k && order.find(k) == std::string::npos) order += k;
    }
    // A pattern lacking one of the fields falls back to "mdy", because readEntered indexes exactly
    // three letters.
    return order.size() == 3 ? order : "mdy";
}

// The typed length decides, not the value: "05" becomes 2005 and "85" becomes 1985, but "0005"
// stays 5 and readEntered refuses it as a year below 100.
int fullYear(int y, std::size_t digits) {
    if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

struct Entered {
    int year, month, day;
    DateValue time;
    std::size_t yearDigits;  // as typed: a year of one or two digits may move a century
};

// Takes the time off first, then needs exactly three tokens for day, month and year. A result is
// always a real calendar date in the years 100 to 9999, so callers need no range checks of their
// own.
std::optional<Entered> readEntered(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    // The time of day: from the first token holding ":" to the end.
    DateValue time = 0;
    std::string datePart = s;
    std::size_t colon = s.find(':');
    if (colon != std::string::npos) {
        // In "10/12/1999 3:05 PM" the last blank before the colon starts the time, so "3:05 PM"
        // goes to ParseTimeOfDay and "10/12/1999" stays as the date.
        std::size_t start = s.rfind(' ', colon);
        start = start == std::string::npos ? 0 : start + 1;
        if (start == 0) return std::nullopt;  // a time alone is no date
        if (!ParseTimeOfDay(s.substr(start), time)) return std::nullopt;
        datePart = Trim(s.substr(0, start));
    }
    // Tokens: numbers and words.
    std::vector<std::string> tokens;
    std::string cur;
    for (char c : datePart) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // A change between digits and letters also ends a token, so "12Oct1999" splits like
            // "12 Oct 1999". Each token is therefore all digits or all letters, and its first
            // character tells which.
            if (!cur.empty() && (std::isdigit(static_cast<unsigned char>(cur.back())) != 0) !=
                                    (std::isdigit(static_cast<unsigned char>(c)) != 0)) {
                tokens.push_back(cur);
                cur.clear();
            }
            cur += c;
        } else if (c == '/' || c == '-' || c == '.' || c == ' ' || c == ',' || c == '\\') {
            if (!cur.empty()) tokens.push_back(cur);
            cur.clear();
        } else {
            return std::nullopt;
        }
    }
    if (!cur.empty()) tokens.push_back(cur);
    if (tokens.size() != 3) return std::nullopt;
    int nums[3] = {0, 0, 0};
    std::size_t digits[3] = {0, 0, 0};
    int named = -1;
    for (int i = 0; i < 3; ++i) {
        const std::string& t = tokens[i];
        if (std::isdigit(static_cast<unsigned char>(t[0]))) {
            // The limit of four digits also keeps std::stoi within the range of int.
            if (t.size() > 4) return std::nullopt;
            nums[i] = std::stoi(t);
            digits[i] = t.size();
        } else {
            if (named >= 0) return std::nullopt;
            named = i;
            nums[i] = monthFromName(t);
            if (nums[i] == 0) return std::nullopt;
        }
    }
    Entered e{};
    e.time = time;
    if (named >= 0) {
        // "October 12, 1999" or "12 October 1999".
        e.month = nums[named];
        // The two numbers left beside the month name are read as day, then year, whatever the
        // locale. For "12 October 1999" named is 1, so a is 0 and b is 2.
        int a = named == 0 ? 1 : 0, b = named == 2 ? 1 : 2;
        e.day = nums[a];
        e.year = fullYear(nums[b], digits[b]);
        e.yearDigits = digits[b];
    } else {
        // Four digits in front mean year, month, day in any locale, as in "1999-10-12"; otherwise
        // the locale's order applies.
        std::string order = digits[0] == 4 ? "ymd" : fieldOrder();
        for (int i = 0; i < 3; ++i) {
            if (order[i] == 'd') e.day = nums[i];
            else if (order[i] == 'm') e.month = nums[i];
            else {
                e.year = fullYear(nums[i], digits[i]);
                e.yearDigits = digits[i];
            }
        }
    }
    // The month is tested before DaysInMonth is called, so that call only sees months 1 to 12.
    if (e.month < 1 || e.month > 12 || e.day < 1 || e.day > DaysInMonth(e.year, e.month) || e.year < 100 ||
        e.year > 9999)
        return std::nullopt;
    return e;
}

int currentYear() { return DatePart(NowValue()).year; }

// The entered date, day and month exchanged when the probe text reads back
// with month 12, and moved a century on when a year typed with one or two
// digits lies more than 30 years back (a year typed in full stays).
DateValue settle(Entered e, const std::string& probeText, bool keepTime) {
    std::optional<Entered> probe = readEntered(probeText);
    // The probe stands for October 12, so month 12 shows that day and month were read the wrong
    // way round. The day must be below 13 to serve as a month. A probe with the month spelled out
    // reads as month 10 and never causes the exchange.
    if (probe && probe->month == 12 && e.day < 13) std::swap(e.day, e.month);
    // In 2025, "94" is first read as 1994, which is below 1995, and becomes 2094; "95" stays 1995.
    if (e.yearDigits <= 2 && e.year < currentYear() - 30) e.year += 100;
    DateValue d = 0;
    if (!MakeDate(e.year, e.month, e.day, d)) return 0;
    return keepTime ? d + e.time : d;
}

// Folds Cancel and an emptied box into nullopt, so the date prompts treat both alike.
std::optional<std::string> ask(const std::string& prompt, const std::string& title, const std::string& initial) {
    std::optional<std::string> a = host::current().inputBox(prompt, title, initial);
    if (!a || a->empty()) return std::nullopt;
    return a;
}

void illegalDate() { ReportMessage("Illegal date"); }

void askDate(DateValue& target, const std::string& prompt, const std::string& probeText) {
    target = 0;
    std::optional<std::string> a = ask(prompt, kDateTitle, DisplayShortDate(NowValue()));
    if (!a) return;
    std::optional<Entered> e = readEntered(*a);
    if (!e) {
        illegalDate();
        return;
    }
    target = settle(*e, probeText, false);
}

bool askDateTime(DateValue& target, DateValue defaultValue, const std::string& prompt) {
    target = defaultValue;
    std::optional<std::string> a =
        ask(prompt, kDateTitle, DisplayShortDate(defaultValue) + " " + ReportClockText(defaultValue));
    if (!a) return false;
    std::optional<Entered> e = readEntered(*a);
    if (!e) {
        illegalDate();
        return false;
    }
    target = settle(*e, "October 12, 1999", true);
    return true;
}

}  // namespace

std::optional<DateValue> ParseEnteredDate(const std::string& text) {
    std::optional<Entered> e = readEntered(text);
    if (!e) return std::nullopt;
    DateValue d = 0;
    if (!MakeDate(e->year, e->month, e->day, d)) return std::nullopt;
    return d + e->time;
}

void GetReportDay() {
    // The probe is written in the program's own short date form, so this prompt, unlike the other
    // date prompts, can exchange day and month.
    askDate(G().ReportDay, "Please enter the date of the day to generate a report for ",
            DisplayShortDate(MakeDate(1999, 10, 12)));
}

void GetReportStartDate() {
    askDate(G().ReportStartDate, "Please enter the starting date to generate a report for ", "October 12, 1999");
}

void GetReportStopDate() {
    askDate(G().ReportStopDate, "Please enter the stopping date to generate a report for ", "October 12, 1999");
}

bool GetReportStartDateTime(DateValue defaultValue) {
    return askDateTime(G().ReportStartDate, defaultValue,
                       "Please enter the starting date and time to generate a report for ");
}

bool GetReportStopDateTime(DateValue defaultValue) {
    return askDateTime(G().ReportStopDate, defaultValue,
                       "Please enter the Stopping date and time to generate a report for ");
}

void GetReportMonth() {
    SharedState& g = G();
    const int month = DatePart(NowValue()).month;
    std::optional<std::string> a = host::current().inputBox("Please enter the month number (1-12) for the report.",
                                                            "Month of report", ShortNumberText(month));
    g.ReportMonth = 0;
    if (!a) return;
    double v = RoundHalfEven(LeadingNumberValue(*a));
    // Tested before the cast, since converting a double outside the range of int16_t is undefined.
    if (v < -32768 || v > 32767) return;
    g.ReportMonth = static_cast<int16_t>(v);
}

void GetReportWorkGroups() {
    // The box starts with one blank, which TakeAllOrSome later reads as all employees. Cancel
    // stores an empty text, which it reads as cancelled, so the answer must not be trimmed here.
    std::optional<std::string> a = host::current().inputBox(
        "Please enter a work group designator of the employees to include in the report, or leave blank to include "
        "all employees.  You can append workgroups together with semi-colons, e.g. ABC;CBS;NBC",
        "Work group designator", " ");
    G().ReportWorkGroups = a ? *a : std::string();
}

}  // namespace velmora
