#include "platform/host.h"

#include <iostream>
#include <thread>

namespace velmora::host {

namespace {
ConsoleHost& consoleHost() {
    static ConsoleHost h;
    return h;
}
Host* installed = nullptr;
}  // namespace

Host& current() { return installed ? *installed : consoleHost(); }
void install(Host* host) { installed = host; }

namespace {
ProgramDirectorySource programDirectorySource = nullptr;
}  // namespace

void SetProgramDirectorySource(ProgramDirectorySource source) { programDirectorySource = source; }
std::string ProgramDirectory() { return programDirectorySource ? programDirectorySource() : std::string(); }

std::string PeopleShortDatePattern(const std::string& localePattern, bool cLocale) {
    if (cLocale || localePattern.empty()) return "M/d/yyyy";
    std::string out;
    std::size_t i = 0;
    while (i < localePattern.size()) {
        char ch = localePattern[i];
        if (ch == '\'') {  // a quoted literal stays as it is
            std::size_t end = localePattern.find('\'', i + 1);
            end = end == std::string::npos ? localePattern.size() : end + 1;
            out.append(localePattern, i, end - i);
            i = end;
            continue;
        }
        std::size_t run = 1;
        while (i + run < localePattern.size() && localePattern[i + run] == ch) ++run;
        if (ch == 'y' && run == 2) out += "yyyy";
        else out.append(localePattern, i, run);
        i += run;
    }
    return out;
}

void ConsoleHost::showMessage(const std::string& text, int) { std::cerr << text << '\n'; }

Answer ConsoleHost::ask(const std::string& text, const std::string& title, Buttons buttons, Icon) {
    std::cerr << title << ": " << text << '\n';
    switch (buttons) {
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    default: return Answer::Ok;
    }
}

Answer ConsoleHost::askDefaultNo(const std::string& text, const std::string& title, Icon) {
    std::cerr << title << ": " << text << '\n';
    return Answer::No;
}

std::optional<std::string> ConsoleHost::inputBox(const std::string&, const std::string&, const std::string&) {
    return std::nullopt;
}

void ConsoleHost::doEvents(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ConsoleHost::beep() { std::cerr << '\a'; }

std::chrono::system_clock::time_point ConsoleHost::now() { return std::chrono::system_clock::now(); }

const LocaleFormats& ConsoleHost::locale() { return formats_; }

}  // namespace velmora::host
