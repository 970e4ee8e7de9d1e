/*
 * Keeps the stored settings of the forms' list and text boxes as code and loads them into the
 * controls. A lookup by "Form.Control" name starts from a full set of defaults for that kind of
 * box, with the font, the border or a few entries adjusted to the instance. The set-up functions
 * fetch that set, give the control its name and ambient values, and then let it read the set. An
 * unknown name yields an empty set, which stops them before they touch the control.
 */
#include "controls/instances.h"

#include <QByteArray>
#include <QPixmap>

#include "controls/unilist.h"
#include "controls/unitext.h"

namespace velmora::controls {

namespace {

// Sets only name, size and weight; the other FontSpec fields keep their own defaults. The name is
// read as Latin-1.
FontSpec boldFont(const char* name, double size) {
    FontSpec f;
    f.name = QString::fromLatin1(name);
    f.size = size;
    f.bold = true;
    return f;
}

// Every entry of a list box's set at its read default, in the stored order.
PropertyBag listDefaults(const FontSpec& font) {
    // Only the font varies between callers here; StoredUniListProperties writes the other
    // differences afterwards. An entry added here reaches both list instances.
    PropertyBag b;
    b.WriteProperty("BackColor", SystemColor(COLOR_WINDOW));
    b.WriteProperty("BorderStyle", 2);
    b.WriteProperty("CaptureEnter", true);
    b.WriteProperty("CaptureEsc", false);
    b.WriteProperty("CaptureTab", false);
    b.WriteProperty("Columns", 0);
    b.WriteProperty("DisableSelect", false);
    b.WriteProperty("Enabled", true);
    b.WriteProperty("Font", FontToVariant(font));
    b.WriteProperty("ForeColor", SystemColor(COLOR_WINDOWTEXT));
    b.WriteProperty("IntegralHeight", true);
    b.WriteProperty("MouseIcon", QPixmap());
    b.WriteProperty("MousePointer", 0);
    b.WriteProperty("MultiSelect", 0);
    b.WriteProperty("RightToLeft", false);
    b.WriteProperty("ScrollBars", 0);
    b.WriteProperty("ScrollBarVisibility", 0);
    b.WriteProperty("ScrollWidth", 0);
    b.WriteProperty("Sort", false);
    b.WriteProperty("StorageItems", 500);
    b.WriteProperty("StorageMB", 1.0f);
    b.WriteProperty("Style", 0);
    b.WriteProperty("UseEvents", true);
    b.WriteProperty("UseTabStops", true);
    return b;
}

// Every entry of a text box's set at its read default, in the stored order.
PropertyBag textDefaults(int borderStyle, const FontSpec& font) {
    // Border style and font are the only entries in which the text boxes differ, so they are
    // parameters and nothing is written twice.
    PropertyBag b;
    b.WriteProperty("Alignment", 0);
    b.WriteProperty("Appearance", 0);
    b.WriteProperty("BackColor", SystemColor(COLOR_WINDOW));
    b.WriteProperty("BorderStyle", borderStyle);
    b.WriteProperty("CaptureEnter", false);
    b.WriteProperty("CaptureEsc", false);
    b.WriteProperty("CaptureTab", false);
    b.WriteProperty("Enabled", true);
    b.WriteProperty("FileCodepage", 0);
    b.WriteProperty("Font", FontToVariant(font));
    b.WriteProperty("ForeColor", SystemColor(COLOR_WINDOWTEXT));
    b.WriteProperty("HideSelection", true);
    b.WriteProperty("Locked", false);
    b.WriteProperty("MaxLength", -1);
    b.WriteProperty("MouseIcon", QPixmap());
    b.WriteProperty("MousePointer", 0);
    b.WriteProperty("MultiLine", false);
    b.WriteProperty("PasswordChar", QString());
    b.WriteProperty("RightToLeft", false);
    b.WriteProperty("ScrollBars", 0);
    b.WriteProperty("Text", QByteArray());
    b.WriteProperty("UseEvents", true);
    return b;
}

// Used both to list the names and to look up the set, so a box added here appears in
// UniTextInstanceNames and gets the common ModForm set (border 1, bold Arial 9.75) without further
// change.
const char* const kModFormBoxes[] = {"ModForm.StatusText", "ModForm.CertificationTypeText", "ModForm.LastNameText",
                                     "ModForm.FirstNameText", "ModForm.GroupText", "ModForm.IDText",
                                     "ModForm.BadgeText"};

}  // namespace

QStringList UniListInstanceNames() {
    // Each name needs a branch with the same spelling in StoredUniListProperties; without one,
    // SetUpUniList returns false for it.
    return {QStringLiteral("NameForm.List1N"), QStringLiteral("IndividualEmployeeSelectionForm.EmployeeSelectionCombo")};
}

QStringList UniTextInstanceNames() {
    QStringList names{QStringLiteral("NameForm.NameOrIDTextN"), QStringLiteral("UnKnowFo.UnknownIDmessageText")};
    for (const char* n : kModFormBoxes) names << QString::fromLatin1(n);
    return names;
}

PropertyBag StoredUniListProperties(const QString& instance) {
    if (instance == QLatin1String("NameForm.List1N")) {
        PropertyBag b = listDefaults(boldFont("MS Sans Serif", 8.25));
        // listDefaults has already written ScrollBars as 0, so this write has to come after it.
        b.WriteProperty("ScrollBars", 3);
        return b;
    }
    if (instance == QLatin1String("IndividualEmployeeSelectionForm.EmployeeSelectionCombo")) {
        // Built by hand because boldFont would set the bold flag.
        FontSpec f;
        f.name = QStringLiteral("MS Sans Serif");
        f.size = 8.25;
        PropertyBag b = listDefaults(f);
        // CaptureEnter goes from true to false here, and ScrollBars from 0 to 2.
        b.WriteProperty("CaptureEnter", false);
        b.WriteProperty("ScrollBars", 2);
        return b;
    }
    return {};
}

PropertyBag StoredUniTextProperties(const QString& instance) {
    if (instance == QLatin1String("NameForm.NameOrIDTextN")) return textDefaults(2, boldFont("MS Sans Serif", 8.25));
    if (instance == QLatin1String("UnKnowFo.UnknownIDmessageText")) return textDefaults(2, boldFont("Arial", 8.25));
    // Names are compared whole and with case, so "GroupText" without its form falls through to the
    // empty set.
    for (const char* n : kModFormBoxes)
        if (instance == QLatin1String(n)) return textDefaults(1, boldFont("Arial", 9.75));
    return {};
}

bool SetUpUniList(UniList& list, const QString& instance, const AmbientProperties& ambient) {
    const PropertyBag bag = StoredUniListProperties(instance);
    if (bag.Items().empty()) return false;
    // Takes everything after the first dot: "NameForm.List1N" names the control "List1N".
    list.setObjectName(instance.section(u'.', 1));
    list.setAmbient(ambient);
    list.ReadProperties(bag);
    // The name list selects by the list number or the name typed into it,
    // the report picker by the name typed into it.
    list.setPassCharacters(instance == QLatin1String("NameForm.List1N") ||
                           instance == QLatin1String("IndividualEmployeeSelectionForm.EmployeeSelectionCombo"));
    return true;
}

bool SetUpUniText(UniText& text, const QString& instance, const AmbientProperties& ambient) {
    const PropertyBag bag = StoredUniTextProperties(instance);
    if (bag.Items().empty()) return false;
    // The form's part is dropped here too: "ModForm.BadgeText" becomes "BadgeText".
    text.setObjectName(instance.section(u'.', 1));
    text.setAmbient(ambient);
    text.ReadProperties(bag);
    return true;
}

}  // namespace velmora::controls
