/*
 * Provides two settings dialogs: one chooses the reader type, the way of identifying employees and
 * the test options, the other sets how a card's characters or bits are cut.
 * RunSelectionConfiguration checks the password, shows SelConfigForm and saves the settings
 * afterwards; ConFigReaderForm opens from it as a second modal window. Both forms fill their
 * controls from the global state in Form_Load and write back from OK. The conversion between
 * stored signed counts and the choices on screen is kept apart from the widgets, in
 * LoadReaderParamValues and ApplyReaderParamValues.
 */
#include "identification/readers_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/formatting.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/readers.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

std::function<void()>& helpShower() {
    static std::function<void()> f;
    return f;
}

// Clamping comes before the cast because converting a double outside the range of the target type
// is undefined. An entry of 40000 becomes 32767.
int16_t toInt16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// The leading number of a box, rounded to a whole number (halves to even).
int16_t wholeNumber(const std::string& text) { return toInt16(RoundHalfEven(LeadingNumberValue(text))); }

// The sign of a stored count tells the direction, which the option buttons show, so the box gets
// only the size.
std::string absText(int v) { return std::to_string(std::abs(v)); }

// Both -1 and 1 in the settings count as on, while flagOf writes only -1 or 0.
bool isOn(int16_t flag) { return flag == -1 || flag == 1; }
int16_t flagOf(const QCheckBox* box) { return box->isChecked() ? -1 : 0; }

// The parent given to these three helpers owns the new widget, and the coordinates are relative to
// that parent.
QLabel* label(const char* text, int x, int y, int w, int h, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, h);
    l->setWordWrap(true);
    return l;
}

QLineEdit* box(const char* name, int x, int y, int w, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setGeometry(x, y, w, 22);
    return e;
}

// T needs a constructor that takes a caption and a parent, as the group boxes and buttons used
// here have.
template <class T>
T* control(const char* name, const char* caption, int x, int y, int w, int h, QWidget* parent) {
    auto* c = new T(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromUtf8(name));
    c->setGeometry(x, y, w, h);
    return c;
}

}  // namespace

// --- reader parameters ------------------------------------------------------------

ReaderParamGroups ReaderParamGroupsOf(int t) {
    // Starts with all groups shown and removes those that do not apply. Types 2, 3 and 5 keep the
    // bit and port groups, type 4 the character and port groups, type 1 only the characters, and
    // types 0 and 6 nothing. A number outside 0 to 6 would show all three.
    ReaderParamGroups g{true, true, true};
    if (t == 0 || t == 1 || t == 4 || t == 6) g.hid = false;
    if (t == 2 || t == 3 || t == 5) g.barCode = false;
    if (t == 0 || t == 1 || t == 6) g.port = false;
    if (t == 0 || t == 6) g.barCode = false;
    return g;
}

ReaderParamValues LoadReaderParamValues() {
    const auto& g = G();
    ReaderParamValues v;
    // The two stored numbers carry the choice in their signs: -5 and 0 mean the first 5
    // characters, 5 and 0 the last 5, and 6 with -2 the middle 6 after skipping 2 from the end.
    const int L = g.BarcodeLastChars, S = g.BarcodeSkipChars;
    v.useCount = absText(L);
    v.skipCount = absText(S);
    // The skip count is tested first, because any skip at all means the middle, whatever the sign
    // of the other count.
    if (S != 0) v.use = UseChars::Middle;
    else if (L > 0) v.use = UseChars::Last;
    else if (L < 0) v.use = UseChars::First;
    else v.use = UseChars::All;
    // Zero is neither first nor last, so the dialog then shows no skip option as chosen.
    v.skip = S >= 1 ? SkipFrom::First : S < 0 ? SkipFrom::Last : SkipFrom::None;
    v.proxPort = std::to_string(g.ProximityComport);
    v.proxSkipBits = absText(g.SkipProxBits);
    v.proxMiddleBits = absText(g.UseProxMiddleBits);
    v.charsInCard = g.BadgeCharacterMask;
    return v;
}

// The reverse of LoadReaderParamValues. The values are stored in any case; a true result only
// reports that the proximity port equals the combo meter's port.
bool ApplyReaderParamValues(const ReaderParamValues& v) {
    auto& g = G();
    // A minus typed by the user is dropped here, so the sign can come only from the chosen
    // options.
    int16_t last = toInt16(RoundHalfEven(std::fabs(LeadingNumberValue(v.useCount))));
    int16_t skip = toInt16(RoundHalfEven(std::fabs(LeadingNumberValue(v.skipCount))));
    // The skip count survives only for the middle choice. Otherwise it must become 0, or the next
    // load would read the pair as the middle.
    if (v.use == UseChars::First) {
        last = static_cast<int16_t>(-last);
        skip = 0;
    } else if (v.use == UseChars::All) {
        last = 0;
        skip = 0;
    } else if (v.use == UseChars::Last) {
        skip = 0;
    }
    // Needs to come after the branches above: a skip that was set to 0 stays 0 when negated.
    if (v.skip == SkipFrom::Last) skip = static_cast<int16_t>(-skip);
    g.BarcodeLastChars = last;
    g.BarcodeSkipChars = skip;
    // Unlike the two counts above, these three numbers keep a typed minus sign.
    g.ProximityComport = wholeNumber(v.proxPort);
    g.SkipProxBits = wholeNumber(v.proxSkipBits);
    g.UseProxMiddleBits = wholeNumber(v.proxMiddleBits);
    g.BadgeCharacterMask = v.charsInCard;
    return g.ProximityComport == g.ComboComport;
}

ConFigReaderForm::ConFigReaderForm() {
    setWindowTitle(QStringLiteral("Configure badge readers"));
    setFixedSize(520, 400);

    HidFrame = control<QGroupBox>("HidFrame", "HID and Casi-Rusco reader parameters", 10, 10, 500, 80, this);
    label("Skip first", 10, 25, 70, 22, HidFrame);
    ProxSkipCharsTextBox = box("ProxSkipCharsTextBox", 85, 25, 50, HidFrame);
    label("bits", 140, 25, 40, 22, HidFrame);
    label("Use middle", 10, 50, 70, 22, HidFrame);
    ProxUseMiddleCharsTextBox = box("ProxUseMiddleCharsTextBox", 85, 50, 50, HidFrame);
    label("bits", 140, 50, 40, 22, HidFrame);

    BarCodeFrame = control<QGroupBox>("BarCodeFrame", "Keyboard wedge and General RS232 reader parameters", 10, 95,
                                      500, 150, this);
    // The two sets of radio buttons need frames of their own, because Qt makes radio buttons
    // exclusive among those with the same parent. In one frame, choosing a skip option would clear
    // the choice of characters to use.
    UseCharsFrame = control<QGroupBox>("UseCharsFrame", "Characters to use", 10, 20, 235, 120, BarCodeFrame);
    OptionAll = control<QRadioButton>("OptionAll", "all", 10, 20, 80, 22, UseCharsFrame);
    OptionFirst = control<QRadioButton>("OptionFirst", "first", 10, 44, 80, 22, UseCharsFrame);
    OptionMiddle = control<QRadioButton>("OptionMiddle", "middle", 10, 68, 80, 22, UseCharsFrame);
    OptionLast = control<QRadioButton>("OptionLast", "last", 10, 92, 80, 22, UseCharsFrame);
    UseLastCharsTextBox = box("UseLastCharsTextBox", 110, 56, 60, UseCharsFrame);
    SkipCharsFrame = control<QGroupBox>("SkipCharsFrame", "Characters to skip", 255, 20, 235, 120, BarCodeFrame);
    SkipOptionFirst = control<QRadioButton>("SkipOptionFirst", "first", 10, 30, 80, 22, SkipCharsFrame);
    SkipOptionLast = control<QRadioButton>("SkipOptionLast", "last", 10, 60, 80, 22, SkipCharsFrame);
    SkipCharsTextBox = box("SkipCharsTextBox", 110, 45, 60, SkipCharsFrame);

    label("Card must have this many characters:", 10, 255, 260, 22, this);
    CharsInCard = box("CharsInCard", 275, 255, 80, this);
    label("(set to 0 to accept any length)", 10, 278, 300, 22, this);
    // This label is kept in a member because Form_Load hides it together with its box; the others
    // stay as they are.
    ReaderPortLabel = label("Comm Port for all HID, Cassi Rusco, and general RS232 readers:", 10, 305, 400, 22, this);
    ProxComPortTextBox = box("ProxComPortTextBox", 415, 305, 50, this);

    OKBut = control<QPushButton>("OKBut", "OK", 140, 350, 100, 32, this);
    CancelBut = control<QPushButton>("CancelBut", "Cancel", 280, 350, 100, 32, this);
    setCancelButton(CancelBut);

    QObject::connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    QObject::connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    // The clicked signal comes from the user's clicks and not from setChecked, so Form_Load has to
    // call these handlers itself.
    QObject::connect(OptionAll, &QRadioButton::clicked, this, [this] { OptionAll_Click(); });
    QObject::connect(OptionFirst, &QRadioButton::clicked, this, [this] { OptionFirst_Click(); });
    QObject::connect(OptionMiddle, &QRadioButton::clicked, this, [this] { OptionMiddle_Click(); });
    QObject::connect(OptionLast, &QRadioButton::clicked, this, [this] { OptionLast_Click(); });
}

void ConFigReaderForm::Form_Load() {
    // BarCodeFlag already holds the type last clicked in SelConfigForm, even before OK there, so
    // the groups fit that choice.
    const ReaderParamGroups groups = ReaderParamGroupsOf(G().BarCodeFlag);
    HidFrame->setVisible(groups.hid);
    BarCodeFrame->setVisible(groups.barCode);
    ReaderPortLabel->setVisible(groups.port);
    ProxComPortTextBox->setVisible(groups.port);

    const ReaderParamValues v = LoadReaderParamValues();
    // The count goes in before the switch, because OptionAll_Click then overwrites it with 0 and
    // the other handlers leave it alone.
    UseLastCharsTextBox->setText(toQ(v.useCount));
    SkipCharsTextBox->setText(toQ(v.skipCount));
    switch (v.use) {
    case UseChars::All: OptionAll->setChecked(true); OptionAll_Click(); break;
    case UseChars::First: OptionFirst->setChecked(true); OptionFirst_Click(); break;
    case UseChars::Middle: OptionMiddle->setChecked(true); OptionMiddle_Click(); break;
    case UseChars::Last: OptionLast->setChecked(true); OptionLast_Click(); break;
    }
    // With no skip option chosen neither may show as chosen.
    SkipOptionFirst->setAutoExclusive(false);
    // An exclusive radio button that is checked cannot be unchecked by code, so exclusivity is off
    // while both states are set.
    SkipOptionLast->setAutoExclusive(false);
    SkipOptionFirst->setChecked(v.skip == SkipFrom::First);
    SkipOptionLast->setChecked(v.skip == SkipFrom::Last);
    // Back on for the user, whose click on one option must clear the other.
    SkipOptionFirst->setAutoExclusive(true);
    SkipOptionLast->setAutoExclusive(true);
    ProxComPortTextBox->setText(toQ(v.proxPort));
    ProxSkipCharsTextBox->setText(toQ(v.proxSkipBits));
    ProxUseMiddleCharsTextBox->setText(toQ(v.proxMiddleBits));
    CharsInCard->setText(toQ(v.charsInCard));
}

// The frame and its controls keep their contents while greyed out, so a skip entered earlier is
// there again when the middle option is chosen.
void ConFigReaderForm::DisableSkipChars() {
    for (QWidget* w : std::initializer_list<QWidget*>{SkipCharsFrame, SkipOptionFirst, SkipOptionLast, SkipCharsTextBox})
        w->setEnabled(false);
}

void ConFigReaderForm::EnableSkipChars() {
    for (QWidget* w : std::initializer_list<QWidget*>{SkipCharsFrame, SkipOptionFirst, SkipOptionLast, SkipCharsTextBox})
        w->setEnabled(true);
}

void ConFigReaderForm::OptionAll_Click() {
    DisableSkipChars();
    // Taking all characters is stored as a count of 0, so the box shows that and takes no input.
    UseLastCharsTextBox->setText(QStringLiteral("0"));
    UseLastCharsTextBox->setEnabled(false);
}

void ConFigReaderForm::OptionFirst_Click() {
    // Skipping goes only with the middle choice; the first and last options need just the count.
    DisableSkipChars();
    UseLastCharsTextBox->setEnabled(true);
}

void ConFigReaderForm::OptionLast_Click() {
    DisableSkipChars();
    UseLastCharsTextBox->setEnabled(true);
}

void ConFigReaderForm::OptionMiddle_Click() {
    EnableSkipChars();
    UseLastCharsTextBox->setEnabled(true);
}

void ConFigReaderForm::OKBut_Click() {
    ReaderParamValues v;
    // With no option checked the result is the middle.
    v.use = OptionFirst->isChecked()    ? UseChars::First
            : OptionAll->isChecked()    ? UseChars::All
            : OptionLast->isChecked()   ? UseChars::Last
            : OptionMiddle->isChecked() ? UseChars::Middle
                                        : UseChars::Middle;
    // The skip options are read even when greyed out; ApplyReaderParamValues drops the count
    // unless the middle was chosen.
    v.skip = SkipOptionLast->isChecked() ? SkipFrom::Last : SkipOptionFirst->isChecked() ? SkipFrom::First : SkipFrom::None;
    v.useCount = fromQ(UseLastCharsTextBox->text());
    v.skipCount = fromQ(SkipCharsTextBox->text());
    v.proxPort = fromQ(ProxComPortTextBox->text());
    v.proxSkipBits = fromQ(ProxSkipCharsTextBox->text());
    v.proxMiddleBits = fromQ(ProxUseMiddleCharsTextBox->text());
    v.charsInCard = fromQ(CharsInCard->text());
    // The message is only a warning: the values are already stored and the form closes after it.
    if (ApplyReaderParamValues(v))
        host::Ask("The proximity reader com port must be different than the combo meter com port.", "Velmora",
                  host::Buttons::Ok);
    qtwin::Unload<ConFigReaderForm>();
}

// Nothing from this form reaches the global state before OK, so unloading is enough to discard the
// edits.
void ConFigReaderForm::CancelBut_Click() { qtwin::Unload<ConFigReaderForm>(); }

// --- employee selection and test configuration ------------------------------------------

SelConfigForm::SelConfigForm() {
    // Widgets are built once here and filled in Form_Load. The position of a button in Option and
    // Identify is also the number stored for it, so the order in both must stay as it is.
    setWindowTitle(QStringLiteral("Employee selection and test configuration window"));
    setFixedSize(760, 560);

    Frame1 = control<QGroupBox>("Frame1", "Enter employee identification via", 10, 10, 740, 150, this);
    for (int i = 0; i < 7; ++i) {
        const std::string name = "Option" + std::to_string(i + 1);
        // The first four types form the left column and the other three the right one: button 5
        // lands at x 260, y 22 + 28 * 1 = 50.
        const int x = i < 4 ? 10 : 260, y = 22 + 28 * (i < 4 ? i : i - 4);
        Option[static_cast<std::size_t>(i)] = control<QRadioButton>(
            name.c_str(), ReaderTypeTable[static_cast<std::size_t>(i)].caption, x, y, i == 6 ? 470 : 240, 24, Frame1);
        // The index is captured by value, as the loop variable is gone by the time of the click.
        QObject::connect(Option[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] { Option_Click(i); });
    }
    // The USB reader's long caption gets the width it needs; the frame and
    // the dialog grow with it.
    QRadioButton* usb = Option[6];
    // If the caption needs 600 pixels, the button gets 608, the frame 260 + 608 + 10 = 878 and the
    // dialog 898.
    const int usbWidth = std::max(470, usb->sizeHint().width() + 8);
    usb->resize(usbWidth, usb->height());
    Frame1->resize(std::max(740, 260 + usbWidth + 10), Frame1->height());
    setFixedSize(Frame1->width() + 20, 560);
    EditReaderBut1 = control<QPushButton>("EditReaderBut1", "Edit reader params", 260, 112, 150, 30, Frame1);
    HelpBut = control<QPushButton>("HelpBut", "Help", 420, 112, 100, 30, Frame1);

    label("Identify  Employee", 10, 170, 200, 22, this);
    // The place of a caption in this list is the value stored in EmployeeSelectionType.
    static const char* const identifyCaptions[5] = {
        "from list of names",
        "by scanning badge number or typing name or badge number",
        "by scanning badge number or or typing badge number",
        "by scanning badge number or typing ID number or badge number",
        "by scanning badge number or typing name, ID number, or badge number",
    };
    // One exclusive group, greyed-out members included.
    auto* modes = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Identify" + std::to_string(i);
        Identify[static_cast<std::size_t>(i)] =
            control<QRadioButton>(name.c_str(), identifyCaptions[i], 20, 192 + 24 * i, 560, 22, this);
        // The id given to the group equals the index, and the group makes the five buttons
        // exclusive.
        modes->addButton(Identify[static_cast<std::size_t>(i)], i);
    }

    // The pointer to the member pointer lets one loop both create a check box and store it in the
    // form.
    struct Check {
        QCheckBox** box;
        const char *name, *caption, *explanation;
    };
    // Shown from top to bottom in this order. The nine rows of 22 pixels run from y 318 to 516 in
    // a dialog 560 high, which leaves room for one more row.
    const Check checks[] = {
        {&NoNumbersCheck1, "NoNumbersCheck1", "Don't show numbers",
         "( Do not display badge or ID numbers while scanning badges )"},
        {&NoMonitorCheckBox1, "NoMonitorCheckBox1", "No Monitor",
         "( Will cause RS232 window to look for test data after test OK.)"},
        {&NoKeyboardCheckBox1, "NoKeyboardCheckBox1", "No Keyboard", "( Will cause some question boxes to default)"},
        {&EmployeeSelfChangeCheck1, "EmployeeSelfChangeCheck1", "Allow employee", "to change own sick time"},
        {&ShowNonRequiredStrapCheck1, "ShowNonRequiredStrapCheck1", "Show results", "of non required strap."},
        {&ShowLastPersonCheck1, "ShowLastPersonCheck1", "Show last person", "that tested"},
        {&TestPasswordCheck1, "TestPasswordCheck1", "Ask for password", "before each test"},
        {&SharedComPortCheck1, "SharedComPortCheck1", "Shared comm port",
         "(for new KM610 if card reader is plugged into meter)"},
        {&BlinkIfOkToTestCheck1, "BlinkIfOkToTestCheck1", "Blink if OK to test", "(for new KM610 and KM850)"},
    };
    int y = 318;
    for (const Check& c : checks) {
        *c.box = control<QCheckBox>(c.name, c.caption, 20, y, 170, 22, this);
        label(c.explanation, 195, y, 540, 22, this);
        y += 22;
    }
    OKBut = control<QPushButton>("OKBut", "OK", 560, 180, 90, 32, this);
    CancelBut = control<QPushButton>("CancelBut", "Cancel", 560, 220, 90, 32, this);
    setCancelButton(CancelBut);

    QObject::connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    QObject::connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    QObject::connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
    QObject::connect(EditReaderBut1, &QPushButton::clicked, this, [this] { EditReaderBut1_Click(); });
    // Modes 1 to 3 are greyed out until a double-click on the form has offered them; the two
    // others can be chosen from the start.
    for (int i : {1, 2, 3}) Identify[static_cast<std::size_t>(i)]->setEnabled(IdentifyModesOffered());
}

void SelConfigForm::Form_Load() {
    auto& g = G();
    // Each button is taken out of exclusivity to be unchecked, so that no earlier choice remains
    // before the stored type is set.
    for (QRadioButton* o : Option) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
    EditReaderBut1->setEnabled(true);
    // The flag is the index into Option on the next line, so a value outside 0 to 6 is replaced
    // with 0, in the global state too.
    if (g.BarCodeFlag < 0 || g.BarCodeFlag > 6) g.BarCodeFlag = 0;
    Option[static_cast<std::size_t>(g.BarCodeFlag)]->setChecked(true);

    NoNumbersCheck1->setChecked(isOn(g.HideCardEntryNumbers));
    NoMonitorCheckBox1->setChecked(isOn(g.NoMonitorFlag));
    NoKeyboardCheckBox1->setChecked(isOn(g.NoKeyboardFlag));
    EmployeeSelfChangeCheck1->setChecked(isOn(g.AllowEmployeeVacationChange));
    ShowNonRequiredStrapCheck1->setChecked(isOn(g.ShowNonRequiredStrapResults));
    ShowLastPersonCheck1->setChecked(isOn(g.ShowLastPerson));
    TestPasswordCheck1->setChecked(isOn(g.AskPasswordBeforeTest));
    SharedComPortCheck1->setChecked(isOn(g.SharedComPort));
    BlinkIfOkToTestCheck1->setChecked(isOn(g.BlinkIfOkToTest));

    // A greyed-out mode is still shown as chosen when it is the stored one, and OK keeps it. A
    // value outside 0 to 4 changes no button.
    if (g.EmployeeSelectionType >= 0 && g.EmployeeSelectionType <= 4)
        Identify[static_cast<std::size_t>(g.EmployeeSelectionType)]->setChecked(true);
}

void SelConfigForm::Option_Click(int barCodeFlag) {
    // Stored on the click and not only on OK, because ConFigReaderForm decides from this flag
    // which groups to show.
    G().BarCodeFlag = static_cast<int16_t>(barCodeFlag);
    if (barCodeFlag <= 5) EditReaderBut1->setEnabled(true);
}

// Returns a reference so that Form_DblClick can set it. The static outlives the form, so modes
// offered once stay offered until the program ends.
bool& SelConfigForm::IdentifyModesOffered() {
    static bool offered = false;
    return offered;
}

void SelConfigForm::Form_DblClick() {
    IdentifyModesOffered() = true;
    // The constructor has already run for this form, so the buttons are enabled here directly; the
    // flag takes care of later forms.
    for (int i : {1, 2, 3}) Identify[static_cast<std::size_t>(i)]->setEnabled(true);
}

void SelConfigForm::mouseDoubleClickEvent(QMouseEvent* event) {
    Form_DblClick();
    // Accepting the event stops Qt from passing it on to a parent widget.
    event->accept();
}

void SelConfigForm::EditReaderBut1_Click() { qtwin::ShowModal(qtwin::Instance<ConFigReaderForm>()); }

void SelConfigForm::HelpBut_Click() {
    // Without an installed shower the Help button does nothing.
    if (helpShower()) helpShower()();
}

// Stores the choices first and checks them afterwards, so when the shared-port warning keeps the
// form open the global state already holds them.
void SelConfigForm::OKBut_Click() {
    auto& g = G();
    g.NoMonitorFlag = flagOf(NoMonitorCheckBox1);
    g.NoKeyboardFlag = flagOf(NoKeyboardCheckBox1);
    // With no reader type checked the result is 0, the keyboard.
    int16_t type = 0;
    for (int i = 0; i < 7; ++i) {
        if (Option[static_cast<std::size_t>(i)]->isChecked()) {
            type = static_cast<int16_t>(i);
            break;
        }
    }
    g.BarCodeFlag = type;
    // A count and a skip of 0 mean that all characters are used, so a cut set for another reader
    // type does not carry over to the USB type.
    if (type == ReaderUsb) {
        g.BarcodeLastChars = 0;
        g.BarcodeSkipChars = 0;
    }
    g.ShowNonRequiredStrapResults = flagOf(ShowNonRequiredStrapCheck1);
    g.ShowLastPerson = flagOf(ShowLastPersonCheck1);
    g.AllowEmployeeVacationChange = flagOf(EmployeeSelfChangeCheck1);
    g.HideCardEntryNumbers = flagOf(NoNumbersCheck1);
    g.AskPasswordBeforeTest = flagOf(TestPasswordCheck1);
    g.SharedComPort = flagOf(SharedComPortCheck1);
    // The loop looks only at modes 0 to 3; mode 4 is what remains when none of them is checked.
    int16_t mode = 4;
    for (int i = 0; i < 4; ++i) {
        if (Identify[static_cast<std::size_t>(i)]->isChecked()) {
            mode = static_cast<int16_t>(i);
            break;
        }
    }
    g.EmployeeSelectionType = mode;
    // Must follow the new mode, so that the flags and EmployeeSelectionType do not disagree.
    SetSelectionFlags(mode);
    // A shared port goes only with the General RS232 type. Returning without the unload lets the
    // user change either setting and click OK again.
    if (g.SharedComPort != 0 && g.BarCodeFlag != ReaderGeneralRS232) {
        host::Ask("Warning - The shared com port box is checked in the Employee selection window, but the General "
                  "RS232 box is not checked.  Please correct this.",
                  "Velmora", host::Buttons::Ok);
        return;
    }
    qtwin::Unload<SelConfigForm>();
}

void SelConfigForm::CancelBut_Click() { qtwin::Unload<SelConfigForm>(); }

void SetReaderHelpShower(std::function<void()> shower) { helpShower() = std::move(shower); }

// The steps run in a fixed order: password, dialog, save, pending events, then the caller's
// follow-up, which therefore finds the new settings already written.
void RunSelectionConfiguration(const std::function<bool()>& checkPassWord, const std::function<void()>& afterwards) {
    // A refused or cancelled password ends the command before any window opens or the settings
    // file is written.
    if (!checkPassWord()) return;
    qtwin::ShowModal(qtwin::Instance<SelConfigForm>());
    // OK and Cancel unload the form themselves; this covers a form that is still loaded when the
    // modal run ends.
    if (qtwin::IsLoaded<SelConfigForm>()) qtwin::Unload<SelConfigForm>();
    // Written after Cancel as well, since the reader parameters may have been changed through
    // their own dialog in the meantime.
    WriteSettingsFile();
    // Lets the program handle waiting window events in several rounds before the follow-up runs.
    for (int i = 0; i < 11; ++i) {
        host::DoEvents();
        host::DoEvents(55);
    }
    // The follow-up is optional; an empty function is skipped, as calling one would throw.
    if (afterwards) afterwards();
}

}  // namespace velmora
