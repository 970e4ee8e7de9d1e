// The main administrator password and the password prompt.
//
// Every password question of the program goes through the prompt PassForm:
// its load puts the cancel sentinel into EnteredPassword, the typed text
// replaces it, and Cancel or closing leaves the sentinel. The setup, report
// and tools commands go on only when CheckPassWord accepts the
// administrator password; an accepted password stays valid for
// PasswordMinutes after its last use.
//
// Passwords are compared only through PasswordMatches and are never shown,
// logged or written anywhere but the settings file's hashed form. A
// password just typed is held as its hash at once (HashTypedPassword), so a
// text that happens to look like a stored hash still works.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

inline constexpr const char* PasswordCancelSentinel = "!ZfInBj!";
inline constexpr const char* PasswordPromptTitle = "Password";

// Shows the prompt modally under `title` and leaves the answer in
// EnteredPassword: the typed text, the empty text for OK on an empty box,
// or the sentinel.
void AskPassForm(const std::string& prompt, const std::string& title = PasswordPromptTitle);

// How the prompt window is shown: returns what was typed and accepted, or
// nothing for Cancel. The program installs its window; without one the
// host's input box answers (tests script it there).
using PassFormShower =
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& title)>;
void SetPassFormShower(PassFormShower shower);

// The rule of the prompt's OK: the sentinel becomes the empty text; a text
// with a comma is refused with the comma message and emptied. True when the
// window may close with `text`.
bool PassFormAcceptsOk(std::string& text);

// The administrator password check with its expiry countdown, and the three
// password commands. One instance belongs to the main window.
class AdminPasswordGuard {
public:
    // Starts the expiry timer with an interval in ms, or stops it.
    struct ExpiryTimer {
        std::function<void(int ms)> start;
        std::function<void()> stop;
    };
    explicit AdminPasswordGuard(ExpiryTimer timer);

    bool CheckPassWord();
    void PasswordExpirationTimer_Timer();
    void mnuUsePassWord_Click();
    void mnuChangePassWord_Click();
    void mnuChangeEmployeePassword_Click();
    // Start-up: minutes left = PasswordMinutes, timer off.
    void ResetCountdown();
    void StopTimer();

    int32_t PasswordMinutesLeft = 0;
    // The length of the countdown's minute; tests shorten it.
    int minuteMs = 60000;

private:
    void restartCountdown();
    ExpiryTimer timer_;
};

}  // namespace velmora
