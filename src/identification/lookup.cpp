/*
 * Looks an employee up by the sequence RemoteDbUsage sets, with CurrentEmployeeIndex serving both
 * as the working value between the steps and as the result. The caller builds a comparison rule
 * with one of the Match functions; it searches nothing until LookUpEmployee runs it with the
 * record count and the remote answer so far. The other functions stand beside the sequence, such
 * as the tests of a reading's length or content before the look-up and of the leave letter after
 * it.
 */
#include "identification/lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/datetime.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/messages.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/enrolment.h"

namespace velmora {

namespace {

// Lower of two look-up answers, -1 meaning none: every look-up answers the
// lowest matching record, so the lowest of several answers is the record a
// scan from 0 would stop at.
int32_t firstOf(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

int32_t remoteLookUp(const std::string& key) {
    int16_t flag = 0;
    return RemoteDb().LookUpRemoteEmployee(key, flag);
}

int32_t tableCount() {
    const auto& g = G();
    return std::min(g.EmployeeCount, g.Employees.Slots());
}

int32_t enrol(const EmployeeLookUp& request) {
    // A copy, because the enrolment procedures remove blanks from their argument and the request
    // is const.
    std::string badge = request.enrolBadge;
    switch (request.enrolment) {
    case Enrolment::Silent: return AddUnknownIdSilently(badge);
    case Enrolment::AskName:
        return G().RemoteDbUsage == 2 ? AddUnknownIdAskFirstLast(badge) : AddUnknownIdAskFullName(badge);
    case Enrolment::AskFullName: return AddUnknownIdAskFullName(badge);
    case Enrolment::Never: break;
    }
    return -1;
}

bool isAsciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string wholeNumberText(double v) {
    // 8.0 becomes "8" and 2.5 becomes "2.5"; the bound keeps the cast within the range of long
    // long.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

LocalMatch MatchBadgeText(std::string key) {
    return [key = std::move(key)](int32_t count, int32_t) { return G().Employees.FindBadge(key, count); };
}

LocalMatch MatchBadgeNumber(double number) {
    return [number](int32_t count, int32_t) { return G().Employees.FindBadgeNumber(number, count); };
}

// Each comparison that applies is run and the lowest index wins: with the key in Badge of record 9
// and in the ID part of record 4, the answer is 4. After an off-line answer (-2) the ID and name
// comparisons are left out, so a key that also failed the length rule finds nobody.
LocalMatch MatchTypedEntry(std::string entry, std::string key, bool lengthRulePassed) {
    return [entry = std::move(entry), key = std::move(key), lengthRulePassed](int32_t count, int32_t remoteAnswer) {
        const auto& g = G();
        const EmployeeTable& t = g.Employees;
        int32_t found = -1;
        if (lengthRulePassed) found = firstOf(found, t.FindBadge(key, count));
        if (remoteAnswer == -1) {
            if (g.IdentifyByIdFlag != 0) found = firstOf(found, t.FindIdNumber(key, count));
            if (g.IdentifyByNameFlag != 0) {
                found = firstOf(found, t.FindFullName(entry, count));
                found = firstOf(found, t.FindFullName(LastFirstToCommaName(entry), count));
                if (g.BarCodeFlag == 1 || g.BarCodeFlag == 6) found = firstOf(found, t.FindBadge(key, count));
            }
        }
        return found;
    };
}

int32_t LookUpEmployee(const EmployeeLookUp& request) {
    auto& g = G();
    const int32_t usage = g.RemoteDbUsage;
    g.CurrentEmployeeIndex = -1;
    if (usage == 2 || usage == 3) g.CurrentEmployeeIndex = remoteLookUp(request.remoteKey);
    if (usage == 1 || usage == 4 || (usage == 3 && g.CurrentEmployeeIndex == RemoteEmployeeNotUsable)) {
        const int32_t count = tableCount();
        const int32_t found = count > 0 && request.match ? request.match(count, g.CurrentEmployeeIndex) : -1;
        // A search without a match leaves the earlier value, so -2 still tells off line from not
        // found.
        if (found >= 0) g.CurrentEmployeeIndex = found;
    }
    if (usage == 1 && g.CurrentEmployeeIndex == RemoteEmployeeNotFound)
        g.CurrentEmployeeIndex = remoteLookUp(request.remoteKey);
    if (g.CurrentEmployeeIndex < 0) {
        if (g.AddUnknownIdMode != 0 && request.enrolment != Enrolment::Never) {
            // An enrolment that answers -1 ends the look-up with nobody; the catch-all record is
            // not tried after it.
            const int32_t enrolled = enrol(request);
            g.CurrentEmployeeIndex = enrolled;
        } else if (IsCatchAllRecord0()) {
            g.CurrentEmployeeIndex = 0;
        }
    }
    return g.CurrentEmployeeIndex;
}

bool IsCatchAllRecord0() {
    const auto& g = G();
    if (g.EmployeeCount < 1 || g.Employees.Slots() < 1) return false;
    const std::string& id = g.Employees[0].EmployeeId;
    const auto dash = id.find('-');
    return (dash == std::string::npos ? id : id.substr(dash + 1)) == "???";
}

bool LeaveLetterIsX(int32_t index) {
    const auto& g = G();
    if (index < 0 || index >= g.EmployeeCount || index >= g.Employees.Slots()) return false;
    const int day = DayOfYear(TodayValue());
    const std::u16string attendance = Utf8ToUtf16(g.Employees[index].Attendance);
    // Days count from 1 and letters from 0: 1 February, day 32, reads the letter at 31. An
    // Attendance text too short for today means no X.
    return day >= 1 && static_cast<std::size_t>(day) <= attendance.size() && attendance[day - 1] == u'X';
}

std::optional<double> RequiredBadgeLength(std::string_view mask) {
    if (mask.empty() || mask == "0") return std::nullopt;
    const std::size_t maskLength = Utf16Length(mask);
    // "8" asks for 8 characters and "12" for 12, while a ten-character mask asks for ten whatever
    // it contains.
    if (maskLength <= 2) return LeadingNumberValue(mask);
    return static_cast<double>(maskLength);
}

bool BadgeMaskPasses(std::string_view mask, std::size_t length) {
    const auto required = RequiredBadgeLength(mask);
    return !required || *required == static_cast<double>(length);
}

std::optional<std::string> BadgeLengthMessage(std::string_view mask, std::size_t length) {
    if (BadgeMaskPasses(mask, length)) return std::nullopt;
    // The value is present here, since a mask without a requirement has already passed. Mask "8"
    // with 6 characters reads "Expected 8 characters but received 6".
    return "Expected " + wholeNumberText(*RequiredBadgeLength(mask)) + " characters but received " +
           std::to_string(length) + ".  Please scan again.";
}

bool HasNoBadgeCharacters(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // In UTF-8 each byte of a character beyond ASCII is 128 or more, so one such byte is
        // enough. An empty text skips the loop and answers true.
        if (c >= 128 || isAsciiLetterOrDigit(c)) return false;
    }
    return true;
}

bool DropEmptyBadgeReading(std::string_view text) {
    if (!HasNoBadgeCharacters(text)) return false;
    ShowMessage(NoBadgeCharactersMessage, 2);
    return true;
}

}  // namespace velmora
