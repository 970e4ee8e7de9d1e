#include "identification/identify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/employee.h"
#include "core/formatting.h"
#include "core/messages.h"
#include "core/remotedb_hooks.h"
#include "core/screen_texts.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/textfile.h"
#include "identification/certification.h"
#include "identification/enrolment.h"
#include "platform/host.h"

namespace velmora {

namespace {

TestStarter& testStarter() {
    static TestStarter s;
    return s;
}

// Clears the busy flag and empties the box whatever way the handling ends.
struct EntryBoxRelease {
    EntryBoxControl& box;
    ~EntryBoxRelease() {
        G().EntryBoxBusy = 0;
        box.SetText("");
    }
};

bool isKeystrokeReader(int barCodeFlag) { return barCodeFlag == 0 || barCodeFlag == 1 || barCodeFlag == 6; }

std::string cutUnits(const std::u16string& text, long long start, long long count) {
    if (start < 0) start = 0;
    if (start >= static_cast<long long>(text.size()) || count <= 0) return {};
    return Utf16ToUtf8(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

bool hasBlankOrComma(std::string_view text) {
    return text.find(' ') != std::string_view::npos || text.find(',') != std::string_view::npos;
}

// Lower of two look-up answers, -1 meaning none.
int32_t firstOf(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

void showNotFound(bool badgeShaped) {
    const auto& g = G();
    const bool badgeOnly = g.UseBadgeToIdentifyFlag != 0 && g.IdentifyByNameFlag == 0;
    std::string caption, text;
    if (badgeOnly) {
        if (badgeShaped) {
            text = NotFoundText();
            caption = "Badge# not found";
        } else {
            text = "Sorry, names are not accepted, please enter your badge#";
            caption = "Incorrect entry";
        }
    } else {
        text = NotFoundText();
        caption = badgeShaped ? "Badge# Not Found" : "Name Not Found";
    }
    ShowCaptionedMessage(caption, text, 16, true);
}

}  // namespace

void SetTestStarter(TestStarter starter) { testStarter() = std::move(starter); }

std::string CutBarcodeKey(std::string_view entry, int barCodeFlag, int lastChars, int skipChars) {
    std::string whole(entry);
    if (!isKeystrokeReader(barCodeFlag)) return whole;
    const std::u16string units = Utf8ToUtf16(entry);
    const long long n = static_cast<long long>(units.size());
    const long long L = lastChars, S = skipChars;
    if (L > 0 && n >= L) {
        if (S > 0 && L + S <= n) return cutUnits(units, S, L);
        if (S >= 0) return cutUnits(units, n - L, L);
        long long start = n - L + S + 1;  // counted from 1
        if (start < 1) start = 1;
        return cutUnits(units, start - 1, L);
    }
    if (L < 0 && n >= -L) return cutUnits(units, 0, -L);
    return whole;
}

bool BadgeMaskPasses(std::string_view mask, std::size_t length) {
    if (mask.empty() || mask == "0") return true;
    const std::size_t maskLength = Utf16Length(mask);
    if (maskLength <= 2) return LeadingNumberValue(mask) == static_cast<double>(length);
    return length == maskLength;
}

bool ParsesAsNumber(std::string_view text) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

int32_t SearchNamesFile(const std::string& entry, const std::string& key, bool maskPassed, int32_t remoteAnswer) {
    const auto& g = G();
    const EmployeeTable& t = g.Employees;
    const int32_t count = std::min(g.EmployeeCount, t.Slots());
    if (count <= 0) return -1;
    // Every look-up answers the lowest matching record, so the lowest of the
    // answers is the record a scan from 0 would stop at.
    int32_t found = -1;
    if (maskPassed) found = firstOf(found, t.FindBadge(key, count));
    if (remoteAnswer == -1) {
        if (g.IdentifyByIdFlag != 0) found = firstOf(found, t.FindIdNumber(key, count));
        if (g.IdentifyByNameFlag != 0) {
            found = firstOf(found, t.FindFullName(entry, count));
            found = firstOf(found, t.FindFullName(LastFirstToCommaName(entry), count));
            if (g.BarCodeFlag == 1 || g.BarCodeFlag == 6) found = firstOf(found, t.FindBadge(key, count));
        }
    }
    return found;
}

bool IsCatchAllRecord0() {
    const auto& g = G();
    if (g.EmployeeCount < 1 || g.Employees.Slots() < 1) return false;
    const std::string& id = g.Employees[0].EmployeeId;
    const auto dash = id.find('-');
    return (dash == std::string::npos ? id : id.substr(dash + 1)) == "???";
}

std::string NotFoundText() {
    const auto& g = G();
    if (!g.IdNotFoundMessage.empty()) return g.IdNotFoundMessage;
    const std::string& language = ScreenText(158 + g.LanguageOffset);
    if (!language.empty()) return language;
    return g.DefaultIdNotFoundMessage.empty() ? std::string(BuiltInIdNotFoundMessage) : g.DefaultIdNotFoundMessage;
}

void CompleteIdentification(LeaveMessageStyle style) {
    auto& g = G();
    const int32_t i = g.CurrentEmployeeIndex;
    if (i < 0 || i >= g.EmployeeCount || i >= g.Employees.Slots()) return;
    const int day = DayOfYear(TodayValue());
    const std::u16string attendance = Utf8ToUtf16(g.Employees[i].Attendance);
    if (day >= 1 && static_cast<std::size_t>(day) <= attendance.size() && attendance[day - 1] == u'X') {
        switch (style) {
        case LeaveMessageStyle::ShowMessageSixSeconds: ShowMessage(LeaveStatusXMessage, 6); break;
        case LeaveMessageStyle::MessageBox: host::Ask(LeaveStatusXMessage, "Velmora", host::Buttons::Ok); break;
        case LeaveMessageStyle::CardStream: ShowCaptionedMessage("Error", LeaveStatusXMessage, 20, true); break;
        case LeaveMessageStyle::SerialReader: ShowMessage(LeaveStatusXMessage, 2); break;
        case LeaveMessageStyle::ProximityReader: ShowCaptionedMessage("Error", LeaveStatusXMessage, 16, true); break;
        }
        return;
    }
    if (CheckCertificationExpiry() == 0) return;
    if (testStarter()) testStarter()();
}

void IdentifyTypedEntry(EntryBoxControl& box) {
    auto& g = G();
    if (g.EntryBoxBusy != 0) return;
    const std::string text = box.Text();
    if (text.empty()) return;
    g.EntryBoxBusy = -1;
    EntryBoxRelease release{box};

    const std::string entry = Trim(text);
    box.SetText(entry);
    if (entry.empty()) return;
    const std::size_t n = Utf16Length(entry);

    std::string key = CutBarcodeKey(entry, g.BarCodeFlag, g.BarcodeLastChars, g.BarcodeSkipChars);

    int16_t flag = 0;
    g.CurrentEmployeeIndex = -1;
    if (g.RemoteDbUsage == 2 || g.RemoteDbUsage == 3) g.CurrentEmployeeIndex = RemoteDb().LookUpRemoteEmployee(key, flag);

    const bool maskPassed = BadgeMaskPasses(g.BadgeCharacterMask, n);
    if (g.RemoteDbUsage == 1 || g.RemoteDbUsage == 4 || (g.RemoteDbUsage == 3 && g.CurrentEmployeeIndex == -2)) {
        const int32_t found = SearchNamesFile(entry, key, maskPassed, g.CurrentEmployeeIndex);
        if (found >= 0) g.CurrentEmployeeIndex = found;
    }
    if (g.RemoteDbUsage == 1 && g.CurrentEmployeeIndex == -1) {
        flag = 0;
        g.CurrentEmployeeIndex = RemoteDb().LookUpRemoteEmployee(key, flag);
    }

    const bool badgeShaped = maskPassed && (ParsesAsNumber(entry) || !hasBlankOrComma(key));
    if (g.CurrentEmployeeIndex < 0) {
        if (g.AddUnknownIdMode != 0 && badgeShaped) {
            g.CurrentEmployeeIndex =
                g.RemoteDbUsage == 2 ? AddUnknownIdAskFirstLast(key) : AddUnknownIdAskFullName(key);
        } else if (IsCatchAllRecord0()) {
            g.CurrentEmployeeIndex = 0;
        }
    }
    if (g.CurrentEmployeeIndex >= 0)
        CompleteIdentification(LeaveMessageStyle::ShowMessageSixSeconds);
    else
        showNotFound(badgeShaped);
}

void NameOrIDTextN_KeyDown(EntryBoxControl& box, int16_t& keyCode, int16_t /*shift*/) {
    if (keyCode == 13) {
        int16_t code = keyCode;
        NameOrIDTextN_KeyPress(box, code);
    }
}

void NameOrIDTextN_KeyPress(EntryBoxControl& box, int16_t& keyAscii) {
    if (keyAscii == 13) IdentifyTypedEntry(box);
}

}  // namespace velmora
