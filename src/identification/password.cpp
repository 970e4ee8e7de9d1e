/*
 * Asks for passwords and keeps track of whether the administrator password counts as accepted.
 * AskPassForm leaves its answer in EnteredPassword, and the guard's methods compare that text with
 * the stored AdminPassword. CheckPassWord accepts without a prompt while a matching text is still
 * held there; the expiry countdown ends this by clearing the text. The two change commands store
 * hashes and then write the settings file.
 */
#include "identification/password.h"

#include "core/credentials.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/host.h"

namespace velmora {

namespace {

// The function-local static is built on first use, so the shower can be installed at any point of
// start-up.
PassFormShower& shower() {
    static PassFormShower s;
    return s;
}

std::optional<std::string> showPrompt(const std::string& prompt, const std::string& title) {
    if (shower()) return shower()(prompt, title);
    return host::current().inputBox(prompt, title, "");
}

bool enteredMatchesAdmin() { return PasswordMatches(G().EnteredPassword, G().AdminPassword); }

bool cancelled() { return G().EnteredPassword == PasswordCancelSentinel; }

}  // namespace

void SetPassFormShower(PassFormShower s) { shower() = std::move(s); }

bool PassFormAcceptsOk(std::string& text) {
    // The sentinel arrives here when OK is clicked on an untouched box. Left as it is, it would be
    // read as a cancel.
    if (text == PasswordCancelSentinel) text.clear();
    if (text.find(',') != std::string::npos) {
        host::Ask("Sorry, commas are not allowed in the password string, please enter another password", "Password",
                  host::Buttons::Ok);
        text.clear();
        return false;
    }
    return true;
}

void AskPassForm(const std::string& prompt, const std::string& title) {
    G().EnteredPassword = PasswordCancelSentinel;  // the window's load
    for (;;) {
        auto typed = showPrompt(prompt, title);
        if (!typed) {
            G().EnteredPassword = PasswordCancelSentinel;
            return;
        }
        std::string text = *typed;
        // The rule is applied here as well, so that answers from the host's input box are held to
        // it too.
        if (PassFormAcceptsOk(text)) {
            G().EnteredPassword = text;
            return;
        }
        G().EnteredPassword.clear();  // refused: the window stays open, emptied
    }
}

AdminPasswordGuard::AdminPasswordGuard(ExpiryTimer timer) : timer_(std::move(timer)) {}

void AdminPasswordGuard::restartCountdown() {
    // With PasswordMinutes at 0 or below no countdown is started.
    if (G().PasswordMinutes <= 0) return;
    StopTimer();
    // The count is refilled on each acceptance, so the minutes run from the last use and not from
    // the first.
    PasswordMinutesLeft = G().PasswordMinutes;
    if (timer_.start) timer_.start(minuteMs);
}

void AdminPasswordGuard::StopTimer() {
    if (timer_.stop) timer_.stop();
}

void AdminPasswordGuard::ResetCountdown() {
    PasswordMinutesLeft = G().PasswordMinutes;
    StopTimer();
}

bool AdminPasswordGuard::CheckPassWord() {
    // The flag is 0 while the question is open, so both ways of giving up leave it at 0.
    G().AdminPasswordValid = 0;
    // A text accepted earlier and not yet expired matches at once and spares the user the prompt.
    if (!enteredMatchesAdmin()) {
        for (;;) {
            AskPassForm("Please enter the Administrator password.");
            if (enteredMatchesAdmin()) break;
            if (cancelled()) return false;
            if (host::Ask("The password is incorrect.  Please try again.", "Password", host::Buttons::OkCancel) ==
                host::Answer::Cancel)
                return false;
        }
    }
    G().AdminPasswordValid = -1;
    restartCountdown();
    return true;
}

void AdminPasswordGuard::PasswordExpirationTimer_Timer() {
    // With PasswordMinutes at 5 the fifth tick takes the count from 1 to 0 and ends the
    // acceptance.
    --PasswordMinutesLeft;
    if (PasswordMinutesLeft < 1) {
        // Clearing the typed text is what makes the next CheckPassWord ask again; resetting the
        // flag alone would not.
        G().EnteredPassword.clear();
        G().AdminPasswordValid = 0;
        StopTimer();
    }
}

void AdminPasswordGuard::mnuUsePassWord_Click() {
    G().EnteredPassword.clear();
    if (G().AdminPassword.empty()) {
        host::Ask(" There is no password entered.  Please use the Change Password item to create a password.",
                  "Password", host::Buttons::Ok);
        // With no password stored there is nothing to ask for, so the flag is set to accepted.
        G().AdminPasswordValid = -1;
    } else {
        G().AdminPasswordValid = 0;
    }
}

void AdminPasswordGuard::mnuChangePassWord_Click() {
    if (!enteredMatchesAdmin()) {
        AskPassForm("Enter the old administrator password.");
        if (!enteredMatchesAdmin()) {
            host::Ask("Old password is incorrect", "Password", host::Buttons::Ok);
            return;
        }
    }
    std::string fresh;
    for (;;) {
        AskPassForm("Enter the new administrator password.");
        // Cancelling at either prompt leaves the stored password untouched.
        if (cancelled()) return;
        fresh = G().EnteredPassword;
        AskPassForm("Confirm the new administrator password.");
        // Both sides are the typed texts, compared before hashing. When they differ, both
        // questions are asked again.
        if (G().EnteredPassword == fresh) {
            G().AdminPassword = HashTypedPassword(fresh);
            WriteSettingsFile();
            G().AdminPasswordValid = -1;
            break;
        }
        if (cancelled()) return;
    }
    // An empty new password is stored too, but there is then nothing to tell the user to use.
    if (!fresh.empty())
        host::Ask("The password has been set.  To use it now, click Tools, UseMainAdministratorPassword.", "Password",
                  host::Buttons::Ok);
}

void AdminPasswordGuard::mnuChangeEmployeePassword_Click() {
    // The administrator password as typed in this run: what EnteredPassword
    // must hold again afterwards so that the administrator stays accepted.
    std::string admin = G().EnteredPassword;
    if (!enteredMatchesAdmin()) {
        AskPassForm("Enter the present main administrator password.");
        if (!enteredMatchesAdmin()) {
            host::Ask("Administrator password is incorrect", "Password", host::Buttons::Ok);
            return;
        }
        // The text just typed is the one to restore, since the earlier one did not match.
        admin = G().EnteredPassword;
    }
    for (;;) {
        AskPassForm("Enter the new Employee password.");
        if (cancelled()) break;
        std::string fresh = G().EnteredPassword;
        AskPassForm("Confirm the new Employee password.");
        if (G().EnteredPassword == fresh) {
            G().VacationPassword = HashTypedPassword(fresh);
            // The prompts have overwritten EnteredPassword with the employee password, so the
            // administrator's text is put back here and after a cancel.
            G().EnteredPassword = admin;
            WriteSettingsFile();
            return;
        }
        if (cancelled()) break;
    }
    G().EnteredPassword = admin;
}

}  // namespace velmora
