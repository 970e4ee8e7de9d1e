/*
 * Takes an Enter in the entry box through to a test start: the text is trimmed, a key is cut from
 * it, and LookUpEmployee leaves its answer in CurrentEmployeeIndex of the shared state. An index
 * of 0 or more goes on to CompleteIdentification, which reads that same field again; below 0 a
 * message is shown. EntryBoxBusy keeps a second Enter out until the first is done. The starter has
 * to be installed through SetTestStarter before the tail can start anything.
 */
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
#include "platform/textfile.h"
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
    // substr throws when the start lies beyond the end, so that case is answered with an empty
    // string first; a count reaching past the end is simply cut short.
    if (start >= static_cast<long long>(text.size()) || count <= 0) return {};
    return Utf16ToUtf8(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

bool hasBlankOrComma(std::string_view text) {
    return text.find(' ') != std::string_view::npos || text.find(',') != std::string_view::npos;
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

// With entry "12345678" and lastChars 4, skipChars 0 gives "5678", 2 gives "3456", 6 no longer
// fits (6 + 4 > 8) and gives the last four again, and -1 moves the window one to the left, "4567".
// A lastChars of -3 gives the first three, "123". An entry shorter than the length asked for stays
// whole, as does any entry with lastChars 0.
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
    // "5." and ".5" both pass with one digit counted; "." or a lone sign has none and fails.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // Anything left over refuses the text: "1,5" stops at the comma.
    return i == t.size();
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
    if (LeaveLetterIsX(i)) {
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
    // Calling an empty std::function throws, so the starter is tested first.
    if (testStarter()) testStarter()();
}

void IdentifyTypedEntry(EntryBoxControl& box) {
    auto& g = G();
    if (g.EntryBoxBusy != 0) return;
    const std::string text = box.Text();
    if (text.empty()) return;
    g.EntryBoxBusy = -1;
    // Created only after the busy test, so an Enter turned away there cannot clear the flag or the
    // text of the one still running.
    EntryBoxRelease release{box};

    const std::string entry = Trim(text);
    box.SetText(entry);
    if (entry.empty()) return;
    const std::size_t n = Utf16Length(entry);

    // A wedge scanner that sent nothing but separators has read no badge.
    if ((g.BarCodeFlag == 1 || g.BarCodeFlag == 6) && DropEmptyBadgeReading(entry)) return;

    const std::string key = CutBarcodeKey(entry, g.BarCodeFlag, g.BarcodeLastChars, g.BarcodeSkipChars);
    // The mask judges the whole trimmed entry, not the cut key: an eight-character mask accepts
    // "12345678" even when the key is only "5678".
    const bool maskPassed = BadgeMaskPasses(g.BadgeCharacterMask, n);
    const bool badgeShaped = maskPassed && (ParsesAsNumber(entry) || !hasBlankOrComma(key));
    // Names are compared with the whole entry; the remote look-up, the badge comparison and an
    // enrolment get the cut key.
    LookUpEmployee({key, MatchTypedEntry(entry, key, maskPassed), key,
                    badgeShaped ? Enrolment::AskName : Enrolment::Never});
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
