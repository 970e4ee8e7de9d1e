/*
 * Shows the names editor and the smaller leave window, and carries text between their boxes and
 * the Editor objects that do the work on the records. The buttons that work on a record first pull
 * the boxes into the editor and then call one of its operations; where the result must show, the
 * editor's texts are pushed back into the boxes. The editor knows only its own copy of the texts,
 * so a pull left out loses what was typed. The functions at the end guard and open these windows
 * for the rest of the program.
 */
#include "maintenance/modform.h"

#include <QLabel>
#include <QStringList>

#include "controls/instances.h"
#include "core/display_dates.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/hourglass.h"
#include "platform/qt/qthost.h"
#include "testing/rs232_commands.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

QLabel* label(QWidget* parent, const char* text, int x, int y, int w = 110) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

// A text box of the editor read from its stored property set (bold Arial
// 9.75 points, a single border), as the form loads it.
controls::UniText* uniText(QWidget* parent, const char* name, int x, int y, int w) {
    auto* t = new controls::UniText(parent);
    // The name is part of the key of the stored property set: "LastNameText" is looked up as
    // "ModForm.LastNameText". Renaming a box here without its stored set breaks that link.
    controls::SetUpUniText(*t, QStringLiteral("ModForm.") + QString::fromLatin1(name));
    t->setGeometry(x, y, w, 22);
    return t;
}

QLineEdit* lineEdit(QWidget* parent, int x, int y, int w) {
    auto* t = new QLineEdit(parent);
    t->setGeometry(x, y, w, 22);
    return t;
}

QPushButton* button(QWidget* parent, const char* caption, int x, int y, int w = 90) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(x, y, w, 24);
    // In a Qt dialog the Enter key can press an auto-default button; with this off, Enter in a
    // text box does not set off Delete or another button that way.
    b->setAutoDefault(false);
    return b;
}

std::string text(const controls::UniText* t) { return fromQ(t->Text()); }
std::string text(const QLineEdit* t) { return fromQ(t->text()); }

// The thirteen letter buttons in a frame, four to a row.
std::vector<QPushButton*> letterButtons(QWidget* frame, int top, const std::function<void(const std::string&)>& click) {
    std::vector<QPushButton*> buttons;
    int k = 0;
    for (const LeaveLetter& l : LeaveLetters) {
        // Columns are 95 pixels apart and rows 28. With top 120, button k = 5 lands in column 1 of
        // row 1, at x 105, y 148. The thirteenth, k = 12, starts row 3 at y 204 and ends at 228,
        // above the Update button at 250; a fifth row would run into it.
        QPushButton* b = button(frame, l.caption, 10 + (k % 4) * 95, top + (k / 4) * 28);
        b->setObjectName(QString::fromUtf8(l.button));
        std::string letter = l.letter;
        // Both the handler and the letter are captured by copy, because the click comes long after
        // this function's parameters and loop variables are gone.
        QObject::connect(b, &QPushButton::clicked, frame, [click, letter] { click(letter); });
        buttons.push_back(b);
        ++k;
    }
    return buttons;
}

// A "Leave Status" frame at x with the label of its status box.
QGroupBox* leaveFrame(QWidget* parent, int x) {
    auto* frame = new QGroupBox(QStringLiteral("Leave Status"), parent);
    frame->setGeometry(x, 10, 400, 290);
    label(frame, "Status =", 10, 25, 60);
    return frame;
}

// The rows of a leave frame under its status box: the two dates, the letter
// buttons and the Update and Yearly summary buttons.
void leaveRows(QWidget* frame, QLineEdit*& start, QLineEdit*& stop, std::vector<QPushButton*>& letters,
               const std::function<void(const std::string&)>& letterClick, QPushButton*& use, QPushButton*& summary) {
    // The pointers come back through reference parameters because they are members of the calling
    // form; both leave windows get the same rows this way.
    label(frame, "Leave date from:", 10, 55);
    start = lineEdit(frame, 120, 55, 100);
    label(frame, "through date:", 10, 85);
    stop = lineEdit(frame, 120, 85, 100);
    letters = letterButtons(frame, 120, letterClick);
    use = button(frame, "&Update", 10, 250);
    summary = button(frame, "&Yearly summary", 110, 250, 130);
}

// Today's date in both date boxes of a leave frame.
void showTodayIn(QLineEdit* start, QLineEdit* stop) {
    // Read once for both boxes, so they can not differ when midnight passes between the two.
    const QString today = toQ(DisplayShortDate(TodayValue()));
    start->setText(today);
    stop->setText(today);
}

}  // namespace

// --- ModForm -------------------------------------------------------------------

ModForm::ModForm() {
    setWindowTitle(QStringLiteral("Modify Names"));
    resize(830, 520);  // the leave frame ends 10 pixels before the right edge, as the others start

    UserFrame = new QGroupBox(QStringLiteral("User Information"), this);
    UserFrame->setGeometry(10, 10, 400, 190);
    label(UserFrame, "Last Name:", 10, 25);
    LastNameText = uniText(UserFrame, "LastNameText", 120, 25, 200);
    label(UserFrame, "First Name:", 10, 55);
    FirstNameText = uniText(UserFrame, "FirstNameText", 120, 55, 200);
    label(UserFrame, "Grp:", 10, 85, 40);
    GroupText = uniText(UserFrame, "GroupText", 50, 85, 60);
    label(UserFrame, "ID:", 120, 85, 30);
    IDText = uniText(UserFrame, "IDText", 150, 85, 170);
    label(UserFrame, "Badge:", 10, 115);
    BadgeText = uniText(UserFrame, "BadgeText", 120, 115, 200);
    label(UserFrame, "Line", 10, 150, 40);
    UserNumText = lineEdit(UserFrame, 50, 150, 80);
    UserNumScroll = new QScrollBar(Qt::Vertical, UserFrame);
    UserNumScroll->setGeometry(340, 25, 20, 150);

    StrapFrame = new QGroupBox(QStringLiteral("Strap Parameters"), this);
    StrapFrame->setGeometry(10, 210, 400, 160);
    WristCheck1 = new QCheckBox(QStringLiteral("Wrist Strap?"), StrapFrame);
    WristCheck1->setGeometry(10, 25, 150, 20);
    FootCheck1 = new QCheckBox(QStringLiteral("Foot Straps?"), StrapFrame);
    FootCheck1->setGeometry(200, 25, 150, 20);
    label(StrapFrame, "Wrist Low Megs:", 10, 55);
    WristLoText = lineEdit(StrapFrame, 120, 55, 80);
    label(StrapFrame, "Wrist Hi Megs:", 10, 85);
    WristHiText = lineEdit(StrapFrame, 120, 85, 80);
    label(StrapFrame, "Foot Low Megs:", 210, 55, 100);
    FootLoText = lineEdit(StrapFrame, 310, 55, 80);
    label(StrapFrame, "Foot Hi Megs:", 210, 85, 100);
    FootHiText = lineEdit(StrapFrame, 310, 85, 80);

    CertFrame = new QGroupBox(QStringLiteral("Certification"), this);
    CertFrame->setGeometry(10, 380, 400, 80);
    label(CertFrame, "Type", 10, 25, 50);
    CertificationTypeText = uniText(CertFrame, "CertificationTypeText", 60, 25, 60);
    label(CertFrame, "Expiration Date", 140, 25, 110);
    CertificationDateText = lineEdit(CertFrame, 250, 25, 120);

    LeaveFrame = leaveFrame(this, 420);
    StatusText = uniText(LeaveFrame, "StatusText", 80, 25, 60);
    leaveRows(
        LeaveFrame, StatusStartDateText, StatusStopDateText, LetterButtons,
        [this](const std::string& letter) {
            // Without this pull, the push two lines on would put the editor's older texts over
            // whatever was typed since the last button.
            PullFields();
            Editor.LetterButton(letter);
            PushFields(false);
        },
        UseBut, SummaryBut);

    AppendBut = button(this, "Append", 430, 320);
    InsertBut = button(this, "Insert", 530, 320);
    DeleteBut = button(this, "Delete", 630, 320);
    ModifyBut = button(this, "&Modify", 430, 360);
    CancelBut = button(this, "&Cancel", 530, 360);

    connect(UserNumScroll, &QScrollBar::valueChanged, this, [this] {
        // setRange and setValue in setScroll raise this same signal; only a move by the user may
        // go on to Browse.
        if (!settingScroll_) UserNumScroll_Change();
    });
    connect(AppendBut, &QPushButton::clicked, this, [this] { AppendBut_Click(); });
    connect(InsertBut, &QPushButton::clicked, this, [this] { InsertBut_Click(); });
    connect(DeleteBut, &QPushButton::clicked, this, [this] { DeleteBut_Click(); });
    connect(ModifyBut, &QPushButton::clicked, this, [this] { ModifyBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(UseBut, &QPushButton::clicked, this, [this] { UseBut_Click(); });
    connect(SummaryBut, &QPushButton::clicked, this, [this] { SummaryBut_Click(); });
}

void ModForm::Form_Load() {
    Editor.Open();
    PushFields();
}

// Copies the boxes as typed; nothing is checked or converted to a date or number here. PullFields
// and PushFields must cover the same boxes: one missing here would have its typing overwritten by
// the next push, one missing there would go on showing the old text.
void ModForm::PullFields() {
    RecordFieldTexts& f = Editor.Fields;
    f.LastNameText = text(LastNameText);
    f.FirstNameText = text(FirstNameText);
    f.GroupText = text(GroupText);
    f.IDText = text(IDText);
    f.BadgeText = text(BadgeText);
    f.WristLoText = text(WristLoText);
    f.WristHiText = text(WristHiText);
    f.FootLoText = text(FootLoText);
    f.FootHiText = text(FootHiText);
    f.WristCheck1 = WristCheck1->isChecked();
    f.FootCheck1 = FootCheck1->isChecked();
    f.StatusText = text(StatusText);
    f.StatusStartDateText = text(StatusStartDateText);
    f.StatusStopDateText = text(StatusStopDateText);
    f.CertificationTypeText = text(CertificationTypeText);
    f.CertificationDateText = text(CertificationDateText);
    f.UserNumText = text(UserNumText);
}

// Rewrites all the boxes from the editor. With moveScroll false the scroll bar takes up a changed
// range but is not sent to the editor's position.
void ModForm::PushFields(bool moveScroll) {
    const RecordFieldTexts& f = Editor.Fields;
    LastNameText->setText(toQ(f.LastNameText));
    FirstNameText->setText(toQ(f.FirstNameText));
    GroupText->setText(toQ(f.GroupText));
    IDText->setText(toQ(f.IDText));
    BadgeText->setText(toQ(f.BadgeText));
    WristLoText->setText(toQ(f.WristLoText));
    WristHiText->setText(toQ(f.WristHiText));
    FootLoText->setText(toQ(f.FootLoText));
    FootHiText->setText(toQ(f.FootHiText));
    WristCheck1->setChecked(f.WristCheck1);
    FootCheck1->setChecked(f.FootCheck1);
    StatusText->setText(toQ(f.StatusText));
    StatusStartDateText->setText(toQ(f.StatusStartDateText));
    StatusStopDateText->setText(toQ(f.StatusStopDateText));
    CertificationTypeText->setText(toQ(f.CertificationTypeText));
    CertificationDateText->setText(toQ(f.CertificationDateText));
    UserNumText->setText(toQ(f.UserNumText));
    setScroll(moveScroll);
}

void ModForm::setScroll(bool movePosition) {
    // The bar's signals arrive during the calls below, so the flag has to stay set until both are
    // done.
    settingScroll_ = true;
    // The range goes first, because Qt limits a value to the range in force: with the maximum
    // still 10, setValue(11) would stop at 10. A shrinking range can move the bar by itself, for
    // instance from 12 to a new maximum of 11, and that move must not count as browsing.
    UserNumScroll->setRange(0, PersonnelEditor::ScrollMaximum());
    if (movePosition) UserNumScroll->setValue(Editor.ScrollPosition());
    settingScroll_ = false;
}

// Carries out what the editor answered: on Close the window goes and nothing is pushed to it,
// otherwise it stays open with the texts the editor left.
void ModForm::finish(PersonnelEditor::After after) {
    if (after == PersonnelEditor::After::Close) {
        qtwin::Unload<ModForm>();
        return;
    }
    PushFields(false);
}

void ModForm::UserNumScroll_Change() {
    // The bar has already moved, but the boxes still hold the record being left, so they are
    // pulled before Browse is told the new position.
    PullFields();
    if (Editor.Browse(UserNumScroll->value()) == PersonnelEditor::After::Close) {
        qtwin::Unload<ModForm>();
        return;
    }
    PushFields();
}

void ModForm::AppendBut_Click() {
    PullFields();
    Editor.Append();
    // The range is read again, so a table that has grown can be scrolled to its new end, while the
    // bar stays where it was.
    PushFields(false);
}

void ModForm::InsertBut_Click() {
    PullFields();
    Editor.Insert();
    PushFields(false);
}

void ModForm::DeleteBut_Click() {
    PullFields();
    Editor.Delete();
    PushFields();
}

void ModForm::ModifyBut_Click() {
    PullFields();
    finish(Editor.Modify());
}

void ModForm::CancelBut_Click() {
    // Pulled even here, so that the editor's Cancel sees the boxes as they stand and not as they
    // were last pushed.
    PullFields();
    Editor.Cancel();
    qtwin::Unload<ModForm>();
}

void ModForm::UseBut_Click() {
    PullFields();
    Editor.Update();
    PushFields(false);
}

void ModForm::SummaryBut_Click() {
    PullFields();
    // Nothing is pushed back: the result goes to the viewer only, and the boxes keep what was
    // typed.
    ShowLeaveSummary(Editor.SummaryText());
}

// Changes the boxes only; the editor learns of the dates at the next PullFields.
void ModForm::SetLeaveDatesToday() { showTodayIn(StatusStartDateText, StatusStopDateText); }

// --- SickForm ------------------------------------------------------------------

SickForm::SickForm() {
    setWindowTitle(QStringLiteral("Modify sick and vacation time"));
    resize(420, 360);
    LeaveFrame = leaveFrame(this, 10);
    StatusText = lineEdit(LeaveFrame, 80, 25, 60);
    leaveRows(
        LeaveFrame, StatusStartDateText, StatusStopDateText, LetterButtons,
        [this](const std::string& letter) {
            PullBoxes();
            Editor.LetterButton(letter);
            PushBoxes();
        },
        UseBut, SummaryBut);
    // Replaces the name letterButtons gave this button. It goes by position, so a letter added at
    // the end of LeaveLetters would take the name over.
    LetterButtons.back()->setObjectName(QStringLiteral("Command1"));
    HelpBut = button(this, "Help", 10, 315);
    CancelBut = button(this, "Cancel", 210, 315);
    OKBut = button(this, "OK", 310, 315);
    connect(UseBut, &QPushButton::clicked, this, [this] { UseBut_Click(); });
    connect(SummaryBut, &QPushButton::clicked, this, [this] { SummaryBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
}

void SickForm::Form_Load() {
    Editor.Load();
    PushBoxes();
}

void SickForm::PullBoxes() {
    Editor.Boxes.StatusText = text(StatusText);
    Editor.Boxes.StatusStartDateText = text(StatusStartDateText);
    Editor.Boxes.StatusStopDateText = text(StatusStopDateText);
}

void SickForm::PushBoxes() {
    StatusText->setText(toQ(Editor.Boxes.StatusText));
    StatusStartDateText->setText(toQ(Editor.Boxes.StatusStartDateText));
    StatusStopDateText->setText(toQ(Editor.Boxes.StatusStopDateText));
}

void SickForm::UseBut_Click() {
    PullBoxes();
    // The boxes stay as typed: in this window only loading and the letter buttons push texts back.
    Editor.Update();
}

void SickForm::SummaryBut_Click() {
    PullBoxes();
    ShowLeaveSummary(Editor.SummaryText());
}

void SickForm::OKBut_Click() {
    // Picks up what was typed since the last button, and Store has to run before the unload
    // because the editor belongs to this window.
    PullBoxes();
    Editor.Store();
    qtwin::Unload<SickForm>();
}

// Neither pulls nor stores, so typing not yet taken by another button is dropped with the window.
void SickForm::CancelBut_Click() { qtwin::Unload<SickForm>(); }

void SickForm::HelpBut_Click() {
    const SharedState& g = G();
    if (!ShowHelpFileInViewer(QStringLiteral("Help"), g.HelpVacationPath))
        host::Ask(" Error opening " + g.HelpVacationPath, "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
}

void SickForm::SetLeaveDatesToday() { showTodayIn(StatusStartDateText, StatusStopDateText); }

// --- commands ------------------------------------------------------------------

void ShowLeaveSummary(const std::string& summary) {
    SharedState& g = G();
    // Set before the viewer is fetched, so that whatever runs while it is created or shown already
    // finds Leave here.
    g.ViewerBatchFile = ViewerBatch::Leave;
    DispForm& viewer = qtwin::Instance<DispForm>();
    viewer.setWindowTitle(QStringLiteral("Leave Status"));
    viewer.SetTextBoxFont(g.PrinterFontName, g.PrinterFontSize);
    printer::SetPrinterFontSize(g.PrinterFontSize);
    QStringList lines;
    // Splitting and joining gives the text box a single newline between lines, whatever line ends
    // SplitLines took away.
    for (const std::string& l : SplitLines(summary)) lines << toQ(l);
    viewer.TextBox->setPlainText(lines.join(QLatin1Char('\n')));
    qtwin::ShowModal(viewer);
}

void ShowSickForm() { qtwin::ShowModal(qtwin::Instance<SickForm>()); }

namespace {
// The test window's Vacation button opens this window: offered as the
// program starts, before any window is shown.
[[maybe_unused]] const bool leaveWindowOffered = [] {
    // The constant exists only to make this call happen during static initialisation. The order
    // between source files is not fixed there, so the setter must not rely on an object that
    // another file builds at start-up.
    SetTestWindowLeaveWindow(&ShowSickForm);
    return true;
}();
}  // namespace

void AllUserInformationCommand(const std::function<bool()>& checkPassWord, qtwin::Timer& clockTimer) {
    // The password comes first: when it is refused, neither the file test nor its message is
    // reached, and the clock is not touched.
    if (!checkPassWord()) return;
    // The writer's own test: what it would refuse, the editor does not open for.
    if (IsReadOnlyFile(NamesFilePathNow())) {
        ShowMessage(NamesReadOnlyText, 2);
        return;
    }
    // The clock's reload of NAMES.TXT must not replace the table under the editor.
    const bool wasEnabled = clockTimer.enabled();
    // Switched off only after both tests have passed, so the early returns have nothing to
    // restore. ShowModal holds this function until the editor has closed, which keeps the clock
    // off for the whole edit.
    clockTimer.setEnabled(false);
    qtwin::ShowModal(qtwin::Instance<ModForm>());
    // Puts back the state found, not simply on: a clock that was off before the command stays off
    // after it.
    clockTimer.setEnabled(wasEnabled);
}

void ResetSickTimeCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    // Both questions must be answered Yes; any other answer to either one returns before a record
    // is changed.
    if (host::Ask("Reset all employees sick and vacation time for the rest of the year?", "Velmora",
                  host::Buttons::YesNo) != host::Answer::Yes)
        return;
    if (host::Ask("Are you absolutely sure you want to loose all employees sick and vacation time for the rest of "
                  "the year? You may want to finish generating any reports you need for last year first, or you "
                  "might want to back up the Names.txt file first in case you ever need to generate any reports "
                  "for last year.",
                  "Velmora", host::Buttons::YesNo) != host::Answer::Yes)
        return;
    // Made after the questions, so they are asked with the normal cursor, and kept to the end of
    // the function so that it spans the reset.
    qtwin::Hourglass busy;
    ResetLeaveAfterToday();
}

}  // namespace velmora
