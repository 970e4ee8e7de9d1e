/*
 * Takes the place of the user and the clock: it is the installed host for as long as it lives,
 * records each call and replies from the test's queues without waiting. A question is recorded
 * first, then onAsk runs, and only then is the queue read, so the callback can still queue the
 * answer to the question that is open.
 */
#include "support/scripted_host.h"

#include <ctime>

namespace velmora::vtest {

ScriptedHost::ScriptedHost() {
    formats.shortDate = "M/d/yyyy";
    host::install(this);
}

ScriptedHost::~ScriptedHost() { host::install(nullptr); }

void ScriptedHost::setClock(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // With -1 mktime works out daylight saving itself, so the hour is local wall time. March 2024
    // is passed as tm_year 124 and tm_mon 2.
    tm.tm_isdst = -1;
    clock = std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

void ScriptedHost::showMessage(const std::string& text, int seconds) {
    messages.push_back({text, seconds});
    if (onMessage) onMessage(text, seconds);
}

host::Answer ScriptedHost::ask(const std::string& text, const std::string& title, host::Buttons buttons,
                               host::Icon icon) {
    questions.push_back({text, title, buttons, icon});
    if (onAsk) onAsk(text);
    if (!answers.empty()) {
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    return buttons == host::Buttons::YesNo ? host::Answer::No : host::Answer::Cancel;
}

host::Answer ScriptedHost::askDefaultNo(const std::string& text, const std::string& title, host::Icon icon) {
    const host::Answer a = ask(text, title, host::Buttons::YesNo, icon);
    // Set after ask() returns, so onAsk still sees false.
    questions.back().defaultNo = true;
    return a;
}

std::optional<std::string> ScriptedHost::inputBox(const std::string& prompt, const std::string& title,
                                                  const std::string& initial) {
    prompts.push_back(prompt);
    inputBoxes.push_back({title, initial});
    // A queued nullopt cancels too, but uses up its entry, so the next box gets the one after it.
    if (inputs.empty()) return std::nullopt;
    auto v = inputs.front();
    inputs.pop_front();
    return v;
}

void ScriptedHost::doEvents(int ms) {
    ++doEventsCalls;
    waitedMs += ms;
    // No real time passes: 500 ms just moves a fixed clock on by 500 ms.
    if (clock) *clock += std::chrono::milliseconds(ms);
    if (onDoEvents) onDoEvents(ms);
}

void ScriptedHost::beep() { ++beeps; }

std::chrono::system_clock::time_point ScriptedHost::now() {
    return clock ? *clock : std::chrono::system_clock::now();
}

const host::LocaleFormats& ScriptedHost::locale() { return formats; }

}  // namespace velmora::vtest
