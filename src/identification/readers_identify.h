// Identification by a serial card reader at a single station: the General
// RS232 line, the proximity cards (HID5352, Casi, HID RW-400) and the raw
// Casi 44-character frame. Each handler works on ReaderInputText, shows the
// reading in the main window's entry box, looks the badge up, enrols or
// refuses it, and ends in the identification tail.
#pragma once

#include <functional>

namespace velmora {

class EntryBoxControl;

// What the handlers reach of the windows. The main window installs them;
// until then there is no entry box and the three actions do nothing.
struct ReaderWindowLinks {
    EntryBoxControl* entryBox = nullptr;             // NameOrIDTextN
    std::function<void()> closeMessageWindow;        // closes an open message window, recording it
    std::function<void()> closeTestWindow;           // closes the test window under way
    std::function<void()> switchOnMessageOk;         // loads the message window with its OK button on
};
void SetReaderWindowLinks(ReaderWindowLinks links);
ReaderWindowLinks& ReaderWindow();

// Closes an open message window, so that its text is recorded before the
// next message takes the window (nothing without the main window's links).
void CloseOpenMessageWindow();

// A General RS232 reading: waits for its line end, then identifies the badge.
void HandleGeneralRS232Reading();
// A proximity reading of BarCodeFlag 2, 3 or 5.
void HandleProxReading();
// The raw Casi frame of 40 characters or more.
void IdentifyByBadgeNumber();

}  // namespace velmora
