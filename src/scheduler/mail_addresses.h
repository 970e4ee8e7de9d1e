// The addresses a mail goes to, as a schedule line or the e-mail settings
// give them ("ops@plant.test; qa@plant.test"): parsed once, where the mail
// leaves the scheduler or the settings dialog, into the checked addresses
// every transport sends to.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// The addresses of a list separated by ";", blanks trimmed, empty ones dropped.
std::vector<std::string> SplitAddressList(const std::string& list);

// The same list parsed once into checked addresses: each one must stand
// alone in "RCPT TO:<...>" and the To header (no line break or other control
// character, no blank, no "<", ">", "," or ";"). False, with `error` naming
// the first that cannot ("The To address ... holds a line break; nothing was
// sent"), when one cannot or when the list names none.
bool ParseAddressList(const std::string& list, std::vector<std::string>& addresses, std::string& error);

// One address list, parsed when it is made: its text as given (for the
// messages), and its checked addresses or the fault that refused it. The
// text of a list stands wherever one is asked for, and the other way round,
// so a list is handed on as it is and never parsed again.
class MailAddresses {
public:
    MailAddresses() = default;
    MailAddresses(std::string list);
    MailAddresses(const char* list) : MailAddresses(std::string(list)) {}

    const std::string& Text() const { return text_; }
    operator const std::string&() const { return text_; }
    // A list of 3 characters or fewer ("no ") names nobody: nothing is sent
    // to it, and nothing is refused.
    bool NamesNobody() const { return text_.size() <= 3; }
    // Every address passed the check (ParseAddressList).
    bool Checked() const { return fault_.empty(); }
    // The checked addresses in list order; none when the list was refused.
    const std::vector<std::string>& Addresses() const { return addresses_; }
    // Why the list was refused; empty when it was not.
    const std::string& Fault() const { return fault_; }

private:
    std::string text_;
    std::vector<std::string> addresses_;
    std::string fault_;
};

}  // namespace velmora
