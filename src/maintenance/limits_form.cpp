/*
 * Builds a fixed-position dialog whose values travel as one LimitsBoxes: loading fills the widgets
 * from FirstEmployeeLimits, and the button handlers read them back through PullBoxes. Each setting
 * has its own "Use this setting" box, and OK stays disabled until one of those is clicked. OK
 * passes a single snapshot through a refusal check and a confirmation before ApplyLimitsAndSave,
 * while the defaults button only rewrites the widgets.
 */
#include "maintenance/limits_form.h"

#include <QLabel>

#include "core/names.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

using velmora::host::fromQ;
using velmora::host::toQ;

namespace velmora {

namespace {

// The parent given to the constructor owns the label, so nobody deletes it. The default width of
// 110 from x = 15 ends at 125, short of the edit boxes at 140.
QLabel* label(QWidget* parent, const char* text, int x, int y, int w = 110) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, 22);
    return l;
}

QLineEdit* lineEdit(QWidget* parent, int x, int y) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(x, y, 90, 22);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* caption, int x, int y, int w = 150) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setGeometry(x, y, w, 22);
    return c;
}

QPushButton* button(QWidget* parent, const char* caption, int x, int y, int w) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(x, y, w, 28);
    return b;
}

// Hands over the raw text with no trimming or number parsing, so an empty box gives an empty
// string.
std::string text(const QLineEdit* e) { return fromQ(e->text()); }

}  // namespace

LimitsForm::LimitsForm() {
    setWindowTitle(QStringLiteral("Change all limits"));
    resize(470, 300);
    constexpr int useX = 320;
    int y = 15;
    // box and use are references to the member pointers, so each call sets two members, and y
    // moves on for the next row. Four calls from y = 15 land on 15, 47, 79 and 111, leaving 143
    // for the wrist strap row.
    auto row = [&](const char* caption, QLineEdit*& box, QCheckBox*& use) {
        label(this, caption, 15, y);
        box = lineEdit(this, 140, y);
        use = checkBox(this, "Use this setting", useX, y);
        y += 32;
    };
    row("Wrist Low Megs:", WristLoText, ChangeWristLoCheck1);
    row("Wrist Hi Megs:", WristHiText, ChangeWristHiCheck1);
    row("Foot Low Megs:", FootLoText, ChangeFootLoCheck1);
    row("Foot Hi Megs:", FootHiText, ChangeFootHiCheck1);
    WristCheck1 = checkBox(this, "Wrist strap required?", 15, y, 220);
    ChangeWristStrapCheck1 = checkBox(this, "Use this setting", useX, y);
    y += 32;
    FootCheck1 = checkBox(this, "Foot strap required?", 15, y, 220);
    ChangeFootStrapCheck1 = checkBox(this, "Use this setting", useX, y);
    y += 40;
    SetDefaultsBut = button(this, "Use default combo tester limits", 15, y, 230);
    OKBut = button(this, "OK", 260, y, 90);
    CancelBut = button(this, "Cancel", 360, y, 90);
    OKBut->setEnabled(false);
    setCancelButton(CancelBut);

    // clicked comes from the user and not from setChecked, so filling the form in PushBoxes leaves
    // OK disabled. Unticking a box again does not disable it.
    for (QCheckBox* use : {ChangeWristLoCheck1, ChangeWristHiCheck1, ChangeFootLoCheck1, ChangeFootHiCheck1,
                           ChangeWristStrapCheck1, ChangeFootStrapCheck1})
        connect(use, &QCheckBox::clicked, this, [this] { OKBut->setEnabled(true); });
    connect(SetDefaultsBut, &QPushButton::clicked, this, [this] { SetDefaultsBut_Click(); });
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
}

void LimitsForm::Form_Load() { PushBoxes(FirstEmployeeLimits()); }

LimitsBoxes LimitsForm::PullBoxes() const {
    LimitsBoxes b;
    b.WristLoText = text(WristLoText);
    b.WristHiText = text(WristHiText);
    b.FootLoText = text(FootLoText);
    b.FootHiText = text(FootHiText);
    b.WristCheck1 = WristCheck1->isChecked();
    b.FootCheck1 = FootCheck1->isChecked();
    b.ChangeWristLoCheck1 = ChangeWristLoCheck1->isChecked();
    b.ChangeWristHiCheck1 = ChangeWristHiCheck1->isChecked();
    b.ChangeFootLoCheck1 = ChangeFootLoCheck1->isChecked();
    b.ChangeFootHiCheck1 = ChangeFootHiCheck1->isChecked();
    b.ChangeWristStrapCheck1 = ChangeWristStrapCheck1->isChecked();
    b.ChangeFootStrapCheck1 = ChangeFootStrapCheck1->isChecked();
    return b;
}

// Must cover the same fields as PullBoxes: one missing there would be written back here with its
// default when the defaults button is pressed.
void LimitsForm::PushBoxes(const LimitsBoxes& b) {
    WristLoText->setText(toQ(b.WristLoText));
    WristHiText->setText(toQ(b.WristHiText));
    FootLoText->setText(toQ(b.FootLoText));
    FootHiText->setText(toQ(b.FootHiText));
    WristCheck1->setChecked(b.WristCheck1);
    FootCheck1->setChecked(b.FootCheck1);
    ChangeWristLoCheck1->setChecked(b.ChangeWristLoCheck1);
    ChangeWristHiCheck1->setChecked(b.ChangeWristHiCheck1);
    ChangeFootLoCheck1->setChecked(b.ChangeFootLoCheck1);
    ChangeFootHiCheck1->setChecked(b.ChangeFootHiCheck1);
    ChangeWristStrapCheck1->setChecked(b.ChangeWristStrapCheck1);
    ChangeFootStrapCheck1->setChecked(b.ChangeFootStrapCheck1);
}

void LimitsForm::SetDefaultsBut_Click() {
    // Starting from the current widgets keeps the user's entries in whatever fields
    // SetDipSwitchLimits does not set.
    LimitsBoxes b = PullBoxes();
    SetDipSwitchLimits(b);
    PushBoxes(b);
    host::Ask(DipSwitchLimitsNote, "Velmora", host::Buttons::Ok);
}

void LimitsForm::OKBut_Click() {
    const LimitsBoxes b = PullBoxes();
    const std::string refusal = LimitsRefusedText(b);
    // A refusal, like a declined question below, returns with the form open and the entries
    // intact.
    if (!refusal.empty()) {
        host::Ask(refusal, "Velmora", host::Buttons::Ok);
        return;
    }
    if (host::Ask(ChangeLimitsQuestion, "Velmora", host::Buttons::OkCancel) != host::Answer::Ok) return;
    ApplyLimitsAndSave(b);
    qtwin::Unload<LimitsForm>();
}

void LimitsForm::CancelBut_Click() {
    // Cancel reads the names file again before the form is unloaded.
    ReadNamesFile();
    qtwin::Unload<LimitsForm>();
}

}  // namespace velmora
