// Connects the main window's entry box and name list to the identification
// handlers: one call per control when the window is built.
#pragma once

class QString;

namespace velmora {

class EntryBoxControl;

namespace controls {
class UniText;
class UniList;
}  // namespace controls

// The one adapter through which the identification reads and writes the
// entry box control: made on first use, owned by the box, the same one for
// every later call.
EntryBoxControl& EntryBoxAdapter(controls::UniText* box);

// Enter in the box (as key-down or key-press) runs the typed identification.
void ConnectEntryBox(controls::UniText* box);

// The keyboard back to the entry box, when its window takes input: the
// window is activated, the box gets the focus, and `typed` (keys typed
// while another window had the keyboard; a carriage return stands for
// Enter) goes into it as if typed now, until an Enter starts something that
// takes the window's input away; the rest stays in `typed`. False when the
// box cannot have the keyboard now (its window hidden or disabled).
bool GiveKeyboardToEntryBox(controls::UniText* box, QString& typed);

// Click, double-click, mouse-up, key-press and key-up of the list go to the
// name list handlers.
void ConnectNameList(controls::UniList* list);

}  // namespace velmora
