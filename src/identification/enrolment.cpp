/*
 * Enrols an employee for a badge that was not found, or gives the badge to an existing employee of
 * the same name. The three public functions share enrol, and the Asker value selects the
 * questions, the messages and the use of the remote database. The result is the employee's table
 * index, or -1 when the enrolment was refused, cancelled or lost to another station. The index has
 * to be taken after the names file was saved and read back, since that can move records.
 */
#include "identification/enrolment.h"

#include <algorithm>
#include <optional>

#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/certification.h"
#include "platform/host.h"

namespace velmora {

namespace {

constexpr const char* kCrLf = "\r\n";

// FirstLast asks for the two names separately and exports to the remote database, FullName asks
// for both in one box, and Silent asks nothing.
enum class Asker { FirstLast, FullName, Silent };

struct ChosenName {
    std::string last, first;
    std::string full() const { return last + ", " + first; }
};

// A cancelled box and an empty entry both come back as an empty string, so the callers treat them
// alike.
std::string askInput(const std::string& prompt, const std::string& title) {
    std::optional<std::string> answer = host::current().inputBox(prompt, title, "");
    return answer ? *answer : std::string();
}

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

// The name questions until a name is accepted; nullopt when the employee
// cancelled or entered nothing (he has been told).
std::optional<ChosenName> askName(Asker asker) {
    // The pass number matters for the capitals below: names are recapitalised in the first round,
    // and from the second round on the typed spelling stands.
    for (int pass = 1;; ++pass) {
        ChosenName n;
        if (asker == Asker::FirstLast) {
            const std::string first = askInput(std::string("Please enter your first name.") + kCrLf +
                                                   "(or first and middle name e.g. Ilse Dagny)." + kCrLf +
                                                   "Then press the enter key.",
                                               "First Name");
            // Tested before trimming: an empty entry ends the questions, while an entry of blanks
            // becomes empty later and leads to another round.
            if (first.empty()) {
                tell("No name was entered.");
                return std::nullopt;
            }
            const std::string last =
                askInput(std::string("Please enter your last name.") + kCrLf + "Then press the enter key.", "Last Name");
            if (last.empty()) {
                tell("No name was entered.");
                return std::nullopt;
            }
            n.first = Trim(first);
            n.last = Trim(last);
        } else {
            const std::string typed = askInput(
                std::string("Please enter your name (Marrow, Ilse Dagny).") + kCrLf + "Then press the enter key.",
                "New Name");
            if (typed.empty()) {
                tell("No name was entered.");
                return std::nullopt;
            }
            const std::string name = Trim(typed);
            // A comma decides first: "Marrow, Ilse Dagny" splits there. Without one the last blank
            // does, so "Ilse Dagny Marrow" gives the same parts. A single word counts as the last
            // name, and the missing first name then causes another round.
            const auto comma = name.find(',');
            const auto blank = name.rfind(' ');
            if (comma != std::string::npos) {
                n.last = name.substr(0, comma);
                n.first = name.substr(comma + 1);
            } else if (blank != std::string::npos) {
                n.last = name.substr(blank + 1);
                n.first = name.substr(0, blank);
            } else {
                n.last = name;
            }
            n.first = Trim(n.first);
            n.last = Trim(n.last);
        }
        // A flag instead of an early exit, so that one round reports problems with both names.
        bool accepted = true;
        if (n.first.empty()) {
            tell("No first name found.");
            accepted = false;
        }
        if (n.last.empty()) {
            tell("No last name found.");
            accepted = false;
        } else if (!IsStorableLastName(n.last)) {
            // The names file would read such a line as a comment and drop him.
            tell(LastNameRefusedText);
            accepted = false;
        }
        if (pass == 1) {
            n.first = CapitaliseName(n.first);
            n.last = CapitaliseName(n.last);
        }
        if (!accepted) continue;
        // The continue under No belongs to the for loop, so the pass number rises and the
        // questions start again. Any answer but Yes or No gives up.
        switch (host::Ask("Is " + n.full() + " correct?", "Velmora", host::Buttons::YesNoCancel)) {
        case host::Answer::Yes: return n;
        case host::Answer::No: continue;
        default: return std::nullopt;
        }
    }
}

// The badge is changed in place: unless the asker is Silent, the caller gets it back without
// blanks.
int32_t enrol(std::string& badge, Asker asker) {
    auto& g = G();
    if (g.AddUnknownIdMode == 0) return -1;
    if (asker != Asker::Silent) badge = RemoveBlanks(badge);
    if (asker == Asker::FullName && g.RemoteDbUsage == 2) return -1;

    // Stands when no name is asked for: badge 1234 becomes "Employee, 1234". The blanks must be
    // gone from the badge by now, as it is copied here.
    ChosenName name{"Employee", badge};
    if (asker != Asker::Silent) {
        // Without a keyboard the yes or no question is skipped, but the name is still asked for if
        // the mode has that bit.
        if (g.NoKeyboardFlag == 0) {
            const auto answer = host::Ask("The badge number " + badge + " was not found." + kCrLf + "Add it to the list?",
                                          asker == Asker::FirstLast ? "Velmora Db" : "Velmora Names",
                                          host::Buttons::YesNo);
            if (answer != host::Answer::Yes) return -1;
        }
        if (g.AddUnknownIdMode & AddUnknownAskName) {
            auto chosen = askName(asker);
            if (!chosen) return -1;
            name = *chosen;
        }
    }
    const std::string full = name.full();

    // Has to come before the search, since a reload can change the table and so the index found.
    if (asker == Asker::FullName) ReloadNamesFileIfChanged();
    const int32_t inUse = FindEmployeeByFullNameExact(full);
    if (inUse >= 0) {
        if (asker == Asker::Silent) {
            ShowMessage("The name " + full + " is already in use.", 2);
            return -1;
        }
        if (!(g.AddUnknownIdMode & AddUnknownMoveBadge)) {
            tell("The name " + full + " is already in use.");
            return -1;
        }
        const auto answer = host::Ask("The name " + full + " is already in use." + kCrLf +
                                          "Do you want to change the ID number to this new badge# of " + badge,
                                      "Velmora", host::Buttons::YesNo);
        if (answer != host::Answer::Yes) return -1;
        g.Employees.Modify(inUse, [&](EmployeeRecord& r) {
            r.Badge = badge;
            r.UpdateFlag = true;
        });
        // SaveAndReloadNamesFile follows the employee through CurrentEmployeeIndex, so it is set
        // before the call, and the result is read from there and not from inUse.
        g.CurrentEmployeeIndex = inUse;
        if (SaveAndReloadNamesFile("The new badge number of " + full) == NamesWriteResult::ChangeLost) return -1;
        return g.CurrentEmployeeIndex;
    }

    const int32_t index = AppendEmptyEmployee(4);
    if (index < 0) return -1;
    g.Employees.Modify(index, [&](EmployeeRecord& r) {
        r.LastName = name.last;
        r.FirstName = name.first;
        // A default id of "WG" and badge 1234 give "WG-1234".
        r.EmployeeId = g.WorkGroupDefaultId + "-" + badge;
        r.Badge = badge;
    });
    SetNewEmployeeDefaults(index);
    g.CurrentEmployeeIndex = index;
    // The export uses the index from the append, so it has to run before the names file is read
    // back.
    if (asker == Asker::FirstLast) RemoteDb().ExportEmployeeToRemoteDb(index);
    int32_t enrolled = index;
    // For FirstLast with RemoteDbUsage 2 the names file is not written, and the appended index
    // stays valid.
    if (!(asker == Asker::FirstLast && g.RemoteDbUsage == 2)) {
        if (SaveAndReloadNamesFile("The new employee " + full) == NamesWriteResult::ChangeLost) return -1;
        // Employees another station saved meanwhile may stand before him now.
        enrolled = g.CurrentEmployeeIndex;
    }

    // The first two askers confirm only without a keyboard, where the question about adding the
    // badge was skipped. Silent asked nothing and so tells in each case.
    switch (asker) {
    case Asker::FirstLast:
        if (g.NoKeyboardFlag != 0) ShowMessage(full + " was added to the database.", 4);
        break;
    case Asker::FullName:
        if (g.NoKeyboardFlag != 0) ShowMessage("The badge was not found so " + full + " was added to the list.", 4);
        break;
    case Asker::Silent:
        ShowMessage("Badge " + badge + " was not found so a new user " + full + " has been added to the user list.", 2);
        break;
    }
    return enrolled;
}

}  // namespace

// Raises the first character and lowers all the rest, not word by word: "ilse dagny" becomes "Ilse
// dagny" and "McAdam" becomes "Mcadam".
std::string CapitaliseName(const std::string& name) {
    if (name.empty()) return name;
    std::u16string units = Utf8ToUtf16(name);
    // A character outside the basic plane takes two UTF-16 units; cutting between them would leave
    // two invalid halves.
    std::size_t firstLength = (units[0] >= 0xD800 && units[0] <= 0xDBFF && units.size() > 1) ? 2 : 1;
    const std::string first = Utf16ToUtf8(units.substr(0, firstLength));
    const std::string rest = Utf16ToUtf8(units.substr(firstLength));
    return UpperCaseText(first) + LowerCaseText(rest);
}

int32_t AddUnknownIdAskFirstLast(std::string& badge) { return enrol(badge, Asker::FirstLast); }
int32_t AddUnknownIdAskFullName(std::string& badge) { return enrol(badge, Asker::FullName); }
int32_t AddUnknownIdSilently(std::string& badge) { return enrol(badge, Asker::Silent); }

}  // namespace velmora
