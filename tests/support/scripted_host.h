// A host for tests: answers questions and input boxes from queues, records
// every text it is shown, and keeps a clock the test can set.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace velmora::vtest {

class ScriptedHost : public host::Host {
public:
    struct Shown {
        std::string text;
        int seconds;
    };
    struct Asked {
        std::string text, title;
        host::Buttons buttons;
        host::Icon icon = host::Icon::None;
        bool defaultNo = false;  // asked through AskDefaultNo
    };

    ScriptedHost();   // installs itself
    ~ScriptedHost() override;  // puts the console host back

    // Queued answers; when a queue is empty, questions get Cancel (or No for
    // Yes/No) and input boxes are cancelled.
    std::deque<host::Answer> answers;
    std::deque<std::optional<std::string>> inputs;

    std::vector<Shown> messages;
    std::vector<Asked> questions;
    std::vector<std::string> prompts;
    // Title and offered text of each input box, in the order of `prompts`.
    struct InputBoxShown {
        std::string title, initial;
    };
    std::vector<InputBoxShown> inputBoxes;
    int beeps = 0;
    int doEventsCalls = 0;
    long long waitedMs = 0;

    // Fixed clock when set; the system clock otherwise. doEvents advances a
    // fixed clock by the time waited.
    std::optional<std::chrono::system_clock::time_point> clock;
    void setClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
    // Run inside doEvents (after the clock has moved), e.g. to feed a port.
    std::function<void(int ms)> onDoEvents;
    // When set, run while a question is open (after recording it), e.g. for
    // what another process does meanwhile.
    std::function<void(const std::string& text)> onAsk;
    // When set, showMessage is forwarded here after recording.
    std::function<void(const std::string&, int)> onMessage;

    host::LocaleFormats formats;

    void showMessage(const std::string& text, int seconds) override;
    host::Answer ask(const std::string& text, const std::string& title, host::Buttons buttons,
                     host::Icon icon) override;
    host::Answer askDefaultNo(const std::string& text, const std::string& title, host::Icon icon) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& initial) override;
    void doEvents(int ms) override;
    void beep() override;
    std::chrono::system_clock::time_point now() override;
    const host::LocaleFormats& locale() override;

    std::string lastMessage() const { return messages.empty() ? std::string() : messages.back().text; }
};

}  // namespace velmora::vtest
