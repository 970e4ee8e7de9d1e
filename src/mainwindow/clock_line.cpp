// The main window's clock line: the time and date under the prompts, the
// last tested person, the blinking prompt and, every 16th tick, the names
// file read again when it changed.
#include "mainwindow/nameform.h"

#include <QDate>
#include <QLabel>
#include <QLocale>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "controls/unilabel.h"
#include "core/names.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/nameform_internal.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;
using nameform::colorOf;
using nameform::setTextColor;

// Builds the time from the locale's separator and hour form, then three blanks and the long date.
// With ":" and "PM", five past one in the afternoon reads "1:05:00 PM".
std::string ClockLineText() {
    const host::LocaleFormats& f = host::current().locale();
    std::time_t t = std::chrono::system_clock::to_time_t(host::Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::string sep = f.timeSeparator;
    std::string time;
    if (f.twentyFourHour) {
        std::snprintf(buf, sizeof buf, "%02d", tm.tm_hour);
        time = buf;
    } else {
        int h = tm.tm_hour % 12;
        // Hours 0 and 12 both leave remainder 0 and are shown as 12.
        time = std::to_string(h == 0 ? 12 : h);
    }
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_min);
    time += sep + buf;
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_sec);
    time += sep + buf;
    if (!f.twentyFourHour) time += " " + (tm.tm_hour < 12 ? f.amText : f.pmText);
    // std::tm counts years from 1900 and months from 0.
    QDate date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::string day = fromQ(QLocale().toString(date, toQ(f.longDate)));
    // The timer catches this and shows its error caption instead.
    if (day.empty()) throw std::runtime_error("date");
    return time + "   " + day;
}

void NameForm::Timer2_Timer() {
    host::DoEvents(0);
    auto& s = G();
    // Fifteen ticks count up from 0 to 15; the next one takes the other branch and checks the
    // names file.
    if (ClockTicks < 15) {
        ++ClockTicks;
    } else {
        // Switched off so that no further tick starts during the reload.
        Timer2.setEnabled(false);
        bool ok = false;
        // An exception counts as a failed reload; swallowing it here makes sure the timer is
        // switched on again.
        try {
            ok = ReloadNamesFileIfChanged();
        } catch (...) {
        }
        Timer2.setEnabled(true);
        if (!ok) return;  // ClockTicks stays at 15: the next tick tries again
        ClockTicks = 0;
    }
    // With more than one station the tick ends here, without clock text or blinking.
    if (s.StationCount > 1) return;
    if (s.DontShowNamesFlag) {
        try {
            NfTimeLabel->setCaption(toQ(ClockLineText()));
        } catch (...) {
            NfTimeLabel->setCaption(QStringLiteral("DATE CONVERSION ERROR"));
            return;
        }
        if (s.ShowLastPerson && s.LastTestedPerson >= 0 && !s.LastTestedName.empty()) {
            std::string head = Trim(ScreenText(116 + s.LanguageOffset));
            // The fallback serves when the screen text is blank.
            if (head.empty()) head = " Last tested:";
            LastPersonLabel->setCaption(toQ(head + " " + s.LastTestedName));
        }
        // Flipping the flag on each pass alternates the prompt between its own colour and the
        // blink colour.
        BlinkOn = !BlinkOn;
        TypeYourNameLabel->setForeColor(BlinkOn ? TypePromptColor : s.BlinkingForeGroundColor);
    } else {
        BlinkOn = !BlinkOn;
        setTextColor(SelectYourNameLabel, colorOf(BlinkOn ? SelectPromptColor : s.BlinkingForeGroundColor));
    }
}

}  // namespace velmora
