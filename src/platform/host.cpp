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
