// The few hooks through which plain code reaches the screen, the event queue
// and the clock. The program installs a Qt host at start-up; tests install a
// scripted one. Until one is installed a console host answers.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::host {

// Buttons and answers keep the message-box numbering the program was written
// against, so stored or compared values stay meaningful.
enum class Buttons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// How dates and times are shown to people. File formats never use this.
struct LocaleFormats {
    std::string shortDate = "M/d/yyyy";   // Qt-style pattern: d dd M MM yy yyyy
    std::string longDate = "dddd, MMMM d, yyyy";
    std::string timeSeparator = ":";
    std::string amText = "AM";
    std::string pmText = "PM";
    bool twentyFourHour = false;
};

class Host {
public:
    virtual ~Host() = default;
    // Informing message; the core's ShowMessage routes here once installed.
    virtual void showMessage(const std::string& text, int seconds) = 0;
    // A question in a message box; returns the button pressed.
    virtual Answer ask(const std::string& text, const std::string& title, Buttons buttons, Icon icon) = 0;
    // A Yes/No question whose default is No: Return, or a box closed without
    // an answer, gives No. For the questions whose Yes replaces or deletes
    // data.
    virtual Answer askDefaultNo(const std::string& text, const std::string& title, Icon icon) {
        return ask(text, title, Buttons::YesNo, icon);
    }
    // An input box; nullopt when cancelled.
    virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& initial) = 0;
    // Let pending events run for about `ms` milliseconds (0: run what is waiting).
    virtual void doEvents(int ms) = 0;
    virtual void beep() = 0;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual const LocaleFormats& locale() = 0;
    // Progress of a long task: `done` of `total` steps; done == total ends
    // it. Shown only where the host can; nothing by default.
    virtual void progress(const std::string& text, long long done, long long total) {
        (void)text;
        (void)done;
        (void)total;
    }
};

// The short-date pattern shown to people for a locale's own pattern: a
// two-digit year becomes four digits (en_US "M/d/yy" gives "M/d/yyyy"), and
// the C or POSIX locale, whose pattern has no date separator, gets
// "M/d/yyyy".
std::string PeopleShortDatePattern(const std::string& localePattern, bool cLocale);

// The program directory, ending in "/", where the stand-ins look for the
// program's own files (the COMn links of the serial ports, the folder of the
// PDF printer). Asked each time it is needed, of the source the program's
// state installs; "" while none is installed.
using ProgramDirectorySource = std::string (*)();
void SetProgramDirectorySource(ProgramDirectorySource source);
std::string ProgramDirectory();

// The host in force. Never null.
Host& current();
// Installs a host (not owned); nullptr goes back to the console host.
void install(Host* host);

// Shorthands used everywhere.
inline void ShowMessageHook(const std::string& text, int seconds) { current().showMessage(text, seconds); }
inline Answer Ask(const std::string& text, const std::string& title = "Velmora",
                  Buttons buttons = Buttons::Ok, Icon icon = Icon::None) {
    return current().ask(text, title, buttons, icon);
}
inline Answer AskDefaultNo(const std::string& text, const std::string& title = "Velmora", Icon icon = Icon::None) {
    return current().askDefaultNo(text, title, icon);
}
inline void DoEvents(int ms = 0) { current().doEvents(ms); }
inline std::chrono::system_clock::time_point Now() { return current().now(); }

// The console host: messages to standard error, the first button's answer to
// every question (Ok, Abort, Yes or Retry) but No where No is the default,
// no input, real sleeping.
class ConsoleHost : public Host {
public:
    void showMessage(const std::string& text, int seconds) override;
    Answer ask(const std::string& text, const std::string& title, Buttons buttons, Icon icon) override;
    Answer askDefaultNo(const std::string& text, const std::string& title, Icon icon) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& initial) override;
    void doEvents(int ms) override;
    void beep() override;
    std::chrono::system_clock::time_point now() override;
    const LocaleFormats& locale() override;

private:
    LocaleFormats formats_;
};

}  // namespace velmora::host
