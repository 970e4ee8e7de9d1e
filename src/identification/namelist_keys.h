// The name list's handlers: a click selects an employee; a double-click, a
// mouse-up or Enter runs the identification tail for him; digits typed into
// the list select by list number, letters by the start of the full name.
//
// List index i is employee index i (the list is filled in table order); an
// item past the last employee means the last employee.
#pragma once

#include <cstdint>

namespace velmora {

// The list as the handlers read and move its selection.
class NameListSelection {
public:
    virtual ~NameListSelection() = default;
    // The selected index, -1 when nothing is selected.
    virtual int ListIndex() const = 0;
    virtual void SetListIndex(int index) = 0;
};

void List1N_Click(NameListSelection& list);
void List1N_DblClick(NameListSelection& list);
void List1N_MouseUp(NameListSelection& list);
void List1N_KeyPress(NameListSelection& list, int16_t& keyAscii);
void List1N_KeyUp(NameListSelection& list, int16_t& keyCode, int16_t shift);

// Select-and-clamp: the selection, held to the last employee, becomes
// CurrentEmployeeIndex (-1 when nothing is selected). True when it names an
// employee.
bool SelectListedEmployee(NameListSelection& list);

}  // namespace velmora
