/*
 * Moves the unknown-ID settings between the shared state, a plain set of values and the dialog's
 * widgets. LoadUnknownIdValues turns the state into texts and flags; Form_Load puts them into the
 * widgets and keeps them in Loaded. OkBut_Click collects the widgets again and hands both sets to
 * ApplyUnknownIdValues, which compares them where an untouched box must not overwrite its setting.
 * Cancel only unloads the form, so the shared settings stay as they were. The menu command runs
 * the form and then does the saving and refreshing itself.
 */
#include "identification/unknowfo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <cmath>

#include "controls/instances.h"
#include "controls/unitext.h"
#include "core/formatting.h"
#include "core/menu_commands.h"
#include "platform/textfile.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/enrolment.h"
#include "identification/identify.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

using host::fromQ;
using host::toQ;

// Shown for a limit of 0 or less. It does not read as a number, so OK turns it into -1: a stored 0
// comes back as -1 and still shows as this text.
constexpr const char* kDipSwitch = "DipSw";
constexpr const char* kExempt = "Exempt";

// The value of a box that holds a number as typed ("." as the point in
// every locale); nothing for any other text, or a number no limit can hold.
std::optional<float> limitOf(const std::string& text) {
    std::string t = Trim(text);
    if (!ParsesAsNumber(t)) return std::nullopt;
    // from_chars takes no leading plus sign, so "+5" has to become "5" first.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up. An empty box fails here at the latest, as does a number
    // beyond the range of a double, such as 1e400.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    const float f = static_cast<float>(v);
    // 1e39 is a valid double but too large for a float, so the check is made after narrowing.
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// The stored limit after OK: the box's number, else -1 (the meter decides);
// a maximum that still reads "Exempt" as it was loaded keeps its value.
float storedLimit(const std::string& shown, const std::string& loaded, float stored, bool maximum) {
    // Without this a stored 5000, shown as "Exempt", would become -1 on an untouched OK. The text
    // has to match exactly on both sides; "Exempt" typed over a number is no number and gives -1.
    if (maximum && shown == kExempt && loaded == kExempt) return stored;
    const auto v = limitOf(shown);
    return v ? *v : -1.0f;
}

QLabel* label(const char* text, int x, int y, int w, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, 21);
    return l;
}

QLineEdit* box(int x, int y, int w, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(x, y, w, 21);
    return e;
}

QCheckBox* check(const char* text, int x, int y, int w, QWidget* parent) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setGeometry(x, y, w, 21);
    return c;
}

}  // namespace

// 0 gives "DipSw" and 0.75 gives "0.75". 1000 is still shown as a number, while 1000.5 gives
// "Exempt" as a maximum but "1000.5" as a minimum.
std::string LimitBoxText(float value, bool maximum) {
    if (value <= 0) return kDipSwitch;
    if (maximum && value > 1000) return kExempt;
    char buf[64];
    // Fixed notation keeps exponents out of the box, and the point is "." in every locale.
    // to_chars writes no terminating zero, so the string is built from buf up to end.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buf, end);
}

UnknownIdValues LoadUnknownIdValues() {
    const auto& g = G();
    UnknownIdValues v;
    // The mode is a sum of bits: 5 loads as allow and nameChange, with the other two boxes clear.
    v.allow = (g.AddUnknownIdMode & AddUnknownAllowed) != 0;
    v.askName = (g.AddUnknownIdMode & AddUnknownAskName) != 0;
    v.nameChange = (g.AddUnknownIdMode & AddUnknownRenameOldBadge) != 0;
    v.badgeChange = (g.AddUnknownIdMode & AddUnknownMoveBadge) != 0;
    // This is the text to display, not the raw setting, so OK may store it only after comparing it
    // with what was loaded.
    v.message = NotFoundText();
    v.workGroup = g.WorkGroupDefaultId;
    v.wristLo = LimitBoxText(g.WristRMinDefault, false);
    v.wristHi = LimitBoxText(g.WristRMaxDefault, true);
    v.footLo = LimitBoxText(g.FootRMinDefault, false);
    v.footHi = LimitBoxText(g.FootRMaxDefault, true);
    // Only the lowest bit counts. The -1 that OK stores has every bit set, so it reads back as
    // required.
    v.wristRequired = (g.WristRequiredDefault & 1) != 0;
    v.footRequired = (g.FootRequiredDefault & 1) != 0;
    return v;
}

void ApplyUnknownIdValues(const UnknownIdValues& shown, const UnknownIdValues& loaded) {
    auto& g = G();
    int mode = (shown.allow ? AddUnknownAllowed : 0) | (shown.askName ? AddUnknownAskName : 0) |
               (shown.nameChange ? AddUnknownRenameOldBadge : 0) | (shown.badgeChange ? AddUnknownMoveBadge : 0);
    // Ticking only "ask name" gives 2, which becomes 3 after the message. A mode of 0 is accepted
    // without one.
    if (!(mode & AddUnknownAllowed) && mode != 0) {
        host::Ask(AllowUnknownIdsMessage, "Velmora", host::Buttons::Ok);
        mode |= AddUnknownAllowed;
    }
    g.AddUnknownIdMode = static_cast<int16_t>(mode);

    g.WorkGroupDefaultId = RemoveCommas(shown.workGroup);

    // An unedited message leaves the setting as it was, so an empty one keeps
    // following the language.
    if (shown.message != loaded.message) g.IdNotFoundMessage = shown.message;
    // This looks at the setting, not the box, so a comma stored earlier is also replaced, with the
    // message, when the text was not edited.
    if (g.IdNotFoundMessage.find(',') != std::string::npos) {
        host::Ask(CommaInUnknownIdMessage, "Velmora", host::Buttons::Ok);
        for (char& c : g.IdNotFoundMessage)
            if (c == ',') c = ' ';
    }

    g.WristRMinDefault = storedLimit(shown.wristLo, loaded.wristLo, g.WristRMinDefault, false);
    g.FootRMinDefault = storedLimit(shown.footLo, loaded.footLo, g.FootRMinDefault, false);
    g.WristRMaxDefault = storedLimit(shown.wristHi, loaded.wristHi, g.WristRMaxDefault, true);
    g.FootRMaxDefault = storedLimit(shown.footHi, loaded.footHi, g.FootRMaxDefault, true);
    g.WristRequiredDefault = shown.wristRequired ? -1 : 0;
    g.FootRequiredDefault = shown.footRequired ? -1 : 0;
}

// Only builds the widgets and connects the buttons; the values arrive in Form_Load. Each widget
// gets a Qt parent, which deletes it, so the members are plain pointers.
UnKnowFo::UnKnowFo() {
    setWindowTitle(QStringLiteral("UnRecognized Employee Configuration Window"));
    EnableUnkownCheck1 = check("Allow unrecognized employee IDs to be added", 16, 12, 420, this);
    AskNameCheck1 = check("Ask for new name on new Badges", 16, 36, 420, this);
    AllowNameChangeCheck1 = check("Allow for name change on old Badges", 16, 60, 420, this);
    AllowIdChangeOnNameCheck1 = check("Allow for new Badge# change on old name", 16, 84, 420, this);
    label("Work group prefix", 16, 118, 130, this);
    WorkGroupText = box(150, 118, 120, this);

    // Widgets with this frame as parent are placed relative to it: a box at y 28 sits at y 180 of
    // the form.
    DefaultsFrame = new QGroupBox(QStringLiteral("Default values"), this);
    DefaultsFrame->setGeometry(16, 152, 568, 132);
    label("Wrist Low Megs:", 12, 28, 110, DefaultsFrame);
    WristLoText = box(124, 28, 70, DefaultsFrame);
    label("Wrist Hi Megs:", 212, 28, 100, DefaultsFrame);
    WristHiText = box(314, 28, 70, DefaultsFrame);
    WristCheck1 = check("Wrist strap required?", 400, 28, 160, DefaultsFrame);
    label("Foot Low Megs:", 12, 60, 110, DefaultsFrame);
    FootLoText = box(124, 60, 70, DefaultsFrame);
    label("Foot Hi Megs:", 212, 60, 100, DefaultsFrame);
    FootHiText = box(314, 60, 70, DefaultsFrame);
    FootCheck1 = check("Foot straps required?", 400, 60, 160, DefaultsFrame);
    label("(Set limits to DIP to automatically read test box settings.)", 12, 96, 540, DefaultsFrame);

    label("Unknown ID message", 16, 296, 200, this);
    UnknownIDmessageText = new controls::UniText(this);
    controls::SetUpUniText(*UnknownIDmessageText, QStringLiteral("UnKnowFo.UnknownIDmessageText"));
    UnknownIDmessageText->setGeometry(16, 318, 568, 24);

    OkBut = new QPushButton(QStringLiteral("OK"), this);
    OkBut->setGeometry(188, 360, 97, 27);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setGeometry(316, 360, 97, 27);
    setFixedSize(600, 402);
    setCancelButton(CancelBut);
    connect(OkBut, &QPushButton::clicked, this, [this] { OkBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
}

// Has to run before OkBut_Click, which compares the boxes with Loaded.
void UnKnowFo::Form_Load() {
    Loaded = LoadUnknownIdValues();
    EnableUnkownCheck1->setChecked(Loaded.allow);
    AskNameCheck1->setChecked(Loaded.askName);
    AllowNameChangeCheck1->setChecked(Loaded.nameChange);
    AllowIdChangeOnNameCheck1->setChecked(Loaded.badgeChange);
    UnknownIDmessageText->setText(toQ(Loaded.message));
    WorkGroupText->setText(toQ(Loaded.workGroup));
    WristLoText->setText(toQ(Loaded.wristLo));
    WristHiText->setText(toQ(Loaded.wristHi));
    FootLoText->setText(toQ(Loaded.footLo));
    FootHiText->setText(toQ(Loaded.footHi));
    WristCheck1->setChecked(Loaded.wristRequired);
    FootCheck1->setChecked(Loaded.footRequired);
}

void UnKnowFo::OkBut_Click() {
    // A greyed mode box counts as not ticked, the opposite of the strap boxes below.
    auto checked = [](const QCheckBox* c) { return c->checkState() == Qt::Checked; };
    UnknownIdValues v;
    v.allow = checked(EnableUnkownCheck1);
    v.askName = checked(AskNameCheck1);
    v.nameChange = checked(AllowNameChangeCheck1);
    v.badgeChange = checked(AllowIdChangeOnNameCheck1);
    v.workGroup = fromQ(WorkGroupText->text());
    v.message = fromQ(UnknownIDmessageText->Text());
    v.wristLo = fromQ(WristLoText->text());
    v.wristHi = fromQ(WristHiText->text());
    v.footLo = fromQ(FootLoText->text());
    v.footHi = fromQ(FootHiText->text());
    // A greyed strap box counts as required.
    v.wristRequired = WristCheck1->checkState() != Qt::Unchecked;
    v.footRequired = FootCheck1->checkState() != Qt::Unchecked;
    ApplyUnknownIdValues(v, Loaded);
    // Unloading comes last because Loaded and the widgets belong to the form and are read up to
    // here.
    qtwin::Unload<UnKnowFo>();
}

void UnKnowFo::CancelBut_Click() { qtwin::Unload<UnKnowFo>(); }

namespace {
// The static lives inside the function so that it is constructed on first use, whatever calls
// first. Returning a reference lets the setter and the command share the same callback.
std::function<void()>& mainScreenRefresh() {
    static std::function<void()> f;
    return f;
}
}  // namespace

void SetMainScreenRefresh(std::function<void()> refresh) { mainScreenRefresh() = std::move(refresh); }

void UnknownIdConfigurationCommand() {
    qtwin::ShowModal(qtwin::Instance<UnKnowFo>());
    // Both buttons unload the form themselves; this catches a form that is still loaded when
    // ShowModal returns.
    if (qtwin::IsLoaded<UnKnowFo>()) qtwin::Unload<UnKnowFo>();
    WriteSettingsFile();
    G().Simulation = 0;
    // Calling an empty std::function throws, so the command checks that a refresh was installed.
    if (mainScreenRefresh()) mainScreenRefresh()();
}

void InstallIdentificationCommands() { InstallMenuCommand("mnuUnknownID", [] { UnknownIdConfigurationCommand(); }); }

}  // namespace velmora
