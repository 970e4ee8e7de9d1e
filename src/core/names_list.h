// The name list of the main window as the names code fills it: a list box
// with items in the order they are added. The main window installs its list
// control behind this interface; without one the fill only resets the
// current employee.
#pragma once

#include <string>

namespace velmora {

class NameListControl {
public:
    virtual ~NameListControl() = default;
    // Empties the list.
    virtual void Clear() = 0;
    // Sets the text of item `index`; on an emptied list, setting 0, 1, 2 ...
    // in turn adds each item.
    virtual void SetListItem(int index, const std::string& text) = 0;
    // Adds an item after the last one; returns its index.
    virtual int AddItem(const std::string& text) = 0;
    // Selects item `index`.
    virtual void SetListIndex(int index) = 0;
};

// The installed list (not owned), or nullptr.
NameListControl* InstalledNameList();
void InstallNameList(NameListControl* list);

// The item text of employee i: a blank, i + 1 right-aligned in five places,
// ". ", then the full name.
std::string NameListItemText(int index, const std::string& fullName);

}  // namespace velmora
