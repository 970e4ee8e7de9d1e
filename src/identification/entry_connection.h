// Connects the main window's entry box and name list to the identification
// handlers: one call per control when the window is built. Works with the
// program's own Unicode controls and with the plain Qt ones.
#pragma once

class QLineEdit;
class QListWidget;

namespace velmora {

namespace controls {
class UniText;
class UniList;
}  // namespace controls

// Enter in the box (as key-down, then key-press) runs the typed identification.
void ConnectEntryBox(QLineEdit* box);
void ConnectEntryBox(controls::UniText* box);

// Click, double-click, mouse-up, key-press and key-up of the list go to the
// name list handlers.
void ConnectNameList(QListWidget* list);
void ConnectNameList(controls::UniList* list);

}  // namespace velmora
