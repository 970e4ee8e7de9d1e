/*
 * Turns mouse and key events on the employee list into a selection, a CurrentEmployeeIndex and,
 * where the event confirms a choice, a call of CompleteIdentification. SelectListedEmployee is the
 * step in which the list's index becomes the current employee; the confirming handlers go through
 * it first. Typing builds up ListTypedText and ListTypedNumber in the global state between key
 * presses, and typed keys move only the list's selection.
 */
#include "identification/namelist_keys.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/datetime.h"
#include "core/employee.h"
#include "core/employee_table.h"
#include "core/state.h"
#include "identification/identify.h"

namespace velmora {

namespace {

void resetTyped() {
    G().ListTypedText.clear();
    G().ListTypedNumber = 0;
}

// The clock to the second, as the test window's closing time is taken.
DateValue nowToTheSecond() {
    const DateValue now = NowValue();
    // The small addition keeps a time stored as a fraction of a day from falling into the second
    // before: 41.9999999 seconds counts as 42.
    return std::floor(now * 86400.0 + 1e-6) / 86400.0;
}

std::string dropLastCharacter(const std::string& text) {
    if (text.empty()) return text;
    // Steps back over UTF-8 continuation bytes, so that a two-byte letter such as C3 A9 goes as a
    // whole.
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return text.substr(0, i);
}

void selectByPrefix(NameListSelection& list) {
    const int32_t i = FindEmployeeByNamePrefix(G().ListTypedText);
    // Without a match the selection stays where it was.
    if (i >= 0) list.SetListIndex(i);
}

}  // namespace

bool SelectListedEmployee(NameListSelection& list) {
    auto& g = G();
    // The smaller of the two counts keeps the index inside the table.
    const int32_t count = std::min(g.EmployeeCount, g.Employees.Slots());
    // With 5 employees a selected row 7 becomes row 4; an empty table skips this and ends with
    // index -1.
    if (count >= 1 && list.ListIndex() >= count - 1) list.SetListIndex(count - 1);
    const int index = list.ListIndex();
    g.CurrentEmployeeIndex = (index >= 0 && index < count) ? index : -1;
    return g.CurrentEmployeeIndex >= 0;
}

void List1N_Click(NameListSelection& list) { SelectListedEmployee(list); }

void List1N_DblClick(NameListSelection& list) {
    resetTyped();
    if (SelectListedEmployee(list)) CompleteIdentification(LeaveMessageStyle::ShowMessageSixSeconds);
}

void List1N_MouseUp(NameListSelection& list) {
    G().ListTypedNumber = 0;
    const bool selected = SelectListedEmployee(list);
    G().ListTypedText.clear();
    if (selected) CompleteIdentification(LeaveMessageStyle::MessageBox);
}

void List1N_KeyUp(NameListSelection& /*list*/, int16_t& /*keyCode*/, int16_t /*shift*/) { G().EntryReadyFlag = 0; }

void List1N_KeyPress(NameListSelection& list, int16_t& keyAscii) {
    auto& g = G();
    const int code = static_cast<uint16_t>(keyAscii);  // a UTF-16 unit
    // Enter leaves the flag as it is because its own branch reads it below.
    if (code != 13) g.EntryReadyFlag = 0;
    if (code == 8) {
        g.ListTypedNumber /= 10;
        g.ListTypedText = dropLastCharacter(g.ListTypedText);
        return;
    }
    if (code == 13) {
        if (g.TestInProgress != 0) return;
        // Both times are whole seconds, so Enter is ignored in the very second the test window
        // closed and works again from the next one.
        if (g.TestWindowClosedAt > nowToTheSecond() - 0.1 / 86400.0) return;
        resetTyped();
        const bool selected = SelectListedEmployee(list);
        // With a reader type other than 0 and an entry marked ready, Enter only selects.
        if (g.BarCodeFlag != 0 && g.EntryReadyFlag != 0) return;
        if (selected) CompleteIdentification(LeaveMessageStyle::MessageBox);
        return;
    }
    if (code >= '0' && code <= '9') {
        // Takes a digit only while the number so far is at most a tenth of the count. With 25
        // employees, 2 and then 5 gives 25, and a third digit is ignored because 2.5 is below 25.
        if (static_cast<double>(g.EmployeeCount) / 10.0 >= static_cast<double>(g.ListTypedNumber)) {
            g.ListTypedNumber = g.ListTypedNumber * 10 + (code - '0');
            if (g.ListTypedNumber >= 1 && g.ListTypedNumber <= g.EmployeeCount) list.SetListIndex(g.ListTypedNumber - 1);
        }
        return;
    }
    if (code >= 32) {
        // Character codes are UTF-16 units; a lone surrogate half adds nothing.
        if (code >= 0xD800 && code <= 0xDFFF) return;
        char32_t c = static_cast<char16_t>(code);
        std::string utf8;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        g.ListTypedText += utf8;
        selectByPrefix(list);
    }
}

}  // namespace velmora
