// The stored property sets of the program's list and text boxes, and the one
// place where each box of the forms is set up from its set.
#pragma once

#include <QString>
#include <QStringList>

#include "controls/control_services.h"

namespace velmora::controls {

class UniList;
class UniText;

// The names of the instances, "Form.Control".
QStringList UniListInstanceNames();
QStringList UniTextInstanceNames();

// The stored property set of an instance, every entry in its order; an
// empty set for a name that is not one of them.
PropertyBag StoredUniListProperties(const QString& instance);
PropertyBag StoredUniTextProperties(const QString& instance);

// Reads the instance's stored set into the control (as the form does when it
// loads) and switches on what the instance needs beyond it. False for an
// unknown name (the control is left as it was).
bool SetUpUniList(UniList& list, const QString& instance, const AmbientProperties& ambient = {});
bool SetUpUniText(UniText& text, const QString& instance, const AmbientProperties& ambient = {});

}  // namespace velmora::controls
