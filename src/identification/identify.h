// Typed identification: the entry box's Enter, the look-up of the typed name,
// ID or badge, and the identification tail every successful identification
// at a single station ends in (leave letter "X", certification, test start).
//
// The logic runs without a window: the entry box is reached through
// EntryBoxControl, the test start through a handler the program installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "identification/lookup.h"

namespace velmora {

// The entry box as the Enter handling reads and writes it: its whole text.
class EntryBoxControl {
public:
    virtual ~EntryBoxControl() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

// The entry box's key handlers. Key code 13 (Enter) runs the typed
// identification; every other key is left to the box. The codes are never
// changed.
void NameOrIDTextN_KeyDown(EntryBoxControl& box, int16_t& keyCode, int16_t shift);
void NameOrIDTextN_KeyPress(EntryBoxControl& box, int16_t& keyAscii);

// The typed identification of one Enter (the busy guard included).
void IdentifyTypedEntry(EntryBoxControl& box);

// How the tail shows the leave-status "X" message, by entry point.
enum class LeaveMessageStyle {
    ShowMessageSixSeconds,  // entry box Enter, name list double-click
    MessageBox,             // name list Enter and mouse-up
    CardStream,             // decoded card stream: "Error", 20 ticks
    SerialReader,           // General RS232 reader: ShowMessage for 2 seconds
    ProximityReader,        // proximity readers: "Error", 16 ticks
};

inline constexpr const char* LeaveStatusXMessage =
    "Sorry, your ID has expired, please see system administrator (leave status = X).";

// The tail for CurrentEmployeeIndex (0 or more): today's leave letter, the
// certification check, then the test start. Does nothing for an index
// outside the table.
void CompleteIdentification(LeaveMessageStyle style);

// The test start the tail ends in. The program installs the test window's
// StartTestSession; until then the tail starts nothing.
using TestStarter = std::function<void()>;
void SetTestStarter(TestStarter starter);

// --- the pieces of the typed identification -------------------------------

// The key cut from an entry by BarcodeLastChars (lastChars) and
// BarcodeSkipChars (skipChars) for the keystroke reader types 0, 1 and 6;
// other reader types keep the whole entry. Characters count as UTF-16 units.
std::string CutBarcodeKey(std::string_view entry, int barCodeFlag, int lastChars, int skipChars);

// A number as typed: optional blanks, sign, digits with "." as the point,
// optionally an exponent; the same in every locale.
bool ParsesAsNumber(std::string_view text);

// The not-found text: the site's own, the language's, the built-in one.
std::string NotFoundText();

}  // namespace velmora
