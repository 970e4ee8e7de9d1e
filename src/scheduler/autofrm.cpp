/*
 * Runs the scheduler window: the schedule is edited here as text, and once started a one-second
 * timer walks its lines and runs those that are due. The schedule lives in three places:
 * ReadAutoFile fills the table from the file, DisplayVars writes the table into the editor, and
 * SaveAutoGenFile writes the editor to the file. Typed edits therefore reach the table by being
 * saved and read again. The stop flag, shared with the mail side, ends a run between two lines.
 * One window object is kept in a slot; closing it unloads and hides it, and loaded_ tells the two
 * states apart.
 */
#include "scheduler/autofrm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <climits>
#include <cmath>

#include "controls/unitext.h"
#include "core/display_dates.h"
#include "core/menu_commands.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "platform/qt/window.h"
#include "scheduler/mail_transports.h"
#include "scheduler/scheduler_box.h"
#include "scheduler/scheduler_run.h"
#include "scheduler/smtpform.h"

namespace velmora {

namespace {

using host::fromQ;
using host::toQ;

// CR LF and a lone CR both become one LF, so "a\r\nb\rc" gives three editor lines and no empty one
// between them.
std::string toEditor(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

// The way back from toEditor: every LF becomes CR LF, the form the schedule file and the undo
// texts are kept in.
std::string fromEditor(const QString& text) {
    std::string out;
    for (char c : fromQ(text)) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// The clock to the second (to the millisecond first, so a value a hair
// below a whole second counts as that second).
DateValue wholeSecond(DateValue v) {
    // A DateValue counts days, so noon is 0.5 or 43200000 ms. A noon stored a hair low still
    // rounds to 43200000 and gives second 43200, where cutting straight to seconds would give
    // 43199. The integer division then drops the real milliseconds.
    const long long ms = std::llround(v * 86400000.0);
    return static_cast<DateValue>(ms / 1000) / 86400.0;
}

std::string clockText(DateValue now) {
    ClockTime t = TimePart(now);
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// The sign is written apart from the size, so -5 gives "Gmt-5" and 0 gives "Gmt+0".
std::string zoneText(double g) {
    const long hours = std::lround(std::fabs(g));
    return std::string("Gmt") + (g < 0 ? "-" : "+") + std::to_string(hours);
}

// The same job in both lines, whatever their last runs.
bool sameJob(ScheduleLine a, ScheduleLine b) {
    // Both lines came in by value, so clearing their last runs leaves the table alone.
    a.LastRunDate = a.LastRunTime = b.LastRunDate = b.LastRunTime = 0;
    return a == b;
}

// The QPointer turns null by itself when the window is destroyed, so the slot never holds a
// dangling pointer.
QPointer<AutoFrm>& autoFrmSlot() {
    static QPointer<AutoFrm> slot;
    return slot;
}

constexpr int kMargin = 8;
constexpr int kButtonW = 100, kButtonH = 28, kButtonStep = 110;
constexpr int kEditorTop = 40, kEditorH = 376;  // two rows of headings above the editor
constexpr int kHeadingRow = 17;
constexpr int kWindowW = 900, kWindowH = 590;

// The index counts places from the left: index 3 stands at x = 8 + 3 * 110 = 338.
QPushButton* button(QWidget* parent, const char* caption, int index, int top) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(kMargin + index * kButtonStep, top, kButtonW, kButtonH);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& where) {
    auto* l = new QLabel(text, parent);
    // Texts from outside, such as a server's answer, are shown as they are and never read as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(where);
    return l;
}

}  // namespace

// --- the window ---------------------------------------------------------------

AutoFrm::AutoFrm() : QWidget(nullptr, Qt::Window) {
    setWindowTitle(QStringLiteral("Automatically generate and email reports"));
    setFixedSize(kWindowW, kWindowH);

    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSize(9);
    // The headings are placed by counting characters, which holds only in a fixed-pitch font; if
    // Courier resolves to a proportional one, the system's fixed font takes over.
    if (!QFontInfo(mono).fixedPitch()) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    GenEdit = new QPlainTextEdit(this);
    GenEdit->setFont(mono);
    // Without wrapping one schedule line stays one row, as the columns under the headings need.
    GenEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    GenEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    GenEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    GenEdit->setGeometry(kMargin, kEditorTop, kWindowW - 2 * kMargin, kEditorH);
    GenEdit->setTabChangesFocus(false);
    // Comes after the font and the geometry are set, since the headings copy the font and are
    // placed from the editor's text area.
    makeHeadings();

    // Each row's top follows from the row above it: buttons at 40 + 376 + 10 = 426, check boxes at
    // 464, the clock at 496, the status at 522. The status text ends at 580, inside the window's
    // 590.
    const int buttons = kEditorTop + kEditorH + 10;
    StartBut = button(this, "Start", 0, buttons);
    PauseBut = button(this, "Pause / Edit", 1, buttons);
    CancelBut = button(this, "Cancel", 2, buttons);
    SaveBut = button(this, "Save", 3, buttons);
    UndoBut = button(this, "Undo", 4, buttons);
    ClearBut = button(this, "Clear times", 5, buttons);
    SetupBut = button(this, "Setup email", 6, buttons);
    HelpBut = button(this, "Help", 7, buttons);

    const int checks = buttons + kButtonH + 10;
    AttachBodyCheck = new QCheckBox(QStringLiteral("Include message"), this);
    AttachBodyCheck->setGeometry(kMargin, checks, 170, 22);
    AttachCsvFileCheck = new QCheckBox(QStringLiteral("Attach .csv file"), this);
    AttachCsvFileCheck->setGeometry(kMargin + 180, checks, 170, 22);
    AttachTxtFileCheck = new QCheckBox(QStringLiteral("Attach .txt file"), this);
    AttachTxtFileCheck->setGeometry(kMargin + 360, checks, 170, 22);

    const int clock = checks + 32;
    label(this, QStringLiteral("Date:"), {kMargin, clock, 44, 20});
    DateLabel = label(this, QString(), {kMargin + 46, clock, 130, 20});
    label(this, QStringLiteral("Time:"), {kMargin + 190, clock, 44, 20});
    AfTimeLabel = label(this, QString(), {kMargin + 236, clock, 90, 20});
    label(this, QStringLiteral("Local zone:"), {kMargin + 340, clock, 90, 20});
    ZoneLabel = label(this, QString(), {kMargin + 432, clock, 80, 20});
    const int status = clock + 26;
    label(this, QStringLiteral("Smtp status:"), {kMargin, status, 100, 20});
    // A server's answer can be long, with a hint after it: the status wraps
    // onto three lines.
    SmtpStatusLabel = label(this, QString(), {kMargin + 102, status + 2, kWindowW - 2 * kMargin - 102, 56});
    SmtpStatusLabel->setWordWrap(true);
    SmtpStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Timer1.setInterval(1000);
    Timer1.setEnabled(false);
    Timer1.OnTimer = [this] { Timer1_Timer(); };

    // Texts set by the program raise settingText_ and are skipped here; SetEditorText then reports
    // the change itself, so one replacement makes one undo step however many signals it causes.
    connect(GenEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) GenEdit_Change();
    });
    connect(StartBut, &QPushButton::clicked, this, [this] { StartBut_Click(); });
    connect(PauseBut, &QPushButton::clicked, this, [this] { PauseBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(SaveBut, &QPushButton::clicked, this, [this] { SaveBut_Click(); });
    connect(UndoBut, &QPushButton::clicked, this, [this] { UndoBut_Click(); });
    connect(ClearBut, &QPushButton::clicked, this, [this] { ClearBut_Click(); });
    connect(SetupBut, &QPushButton::clicked, this, [this] { SetupBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
    connect(AttachBodyCheck, &QCheckBox::clicked, this, [this] { AttachBodyCheck_Click(); });
    connect(AttachCsvFileCheck, &QCheckBox::clicked, this, [this] { AttachCsvFileCheck_Click(); });
    connect(AttachTxtFileCheck, &QCheckBox::clicked, this, [this] { AttachTxtFileCheck_Click(); });
}

AutoFrm::~AutoFrm() = default;

void AutoFrm::makeHeadings() {
    // A strip over the editor's text area: the headings move with the text
    // when it scrolls sideways, and what scrolls out of it is not drawn.
    headingStrip_ = new QWidget(this);
    // The order must match the columns array in placeHeadings, which is indexed by the same
    // position.
    for (const char* text : {"Days", "Time", "Report", "WorkGroup", "Email Address", "Last Executed"}) {
        QLabel* l = label(headingStrip_, QString::fromUtf8(text), {0, 0, 10, 20});
        l->setFont(GenEdit->font());
        l->adjustSize();
        headings_.push_back(l);
    }
    connect(GenEdit->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeHeadings(); });
    placeHeadings();
}

void AutoFrm::placeHeadings() {
    if (!headingStrip_) return;
    // The columns (from 0) of the canonical lines: days, time, report and
    // work group stand at fixed places; the address follows the group and
    // the last run the address, so those two stand where the first line of
    // the schedule has them.
    int address = 47, lastRun = 56;
    // The first line without RawText serves as the sample, taken as a copy so that the table keeps
    // its address and last run. If its canonical text without them is 48 characters long, the
    // address starts at column 47, and a 20-character address puts the last run at 47 + 20 + 1 =
    // 68. With no such line the preset columns stand.
    for (int i = 0; i <= LastScheduleLine; ++i) {
        ScheduleLine line = Schedule.Lines[i];
        if (!line.RawText.empty()) continue;
        const std::string addresses = line.AddressList;
        line.AddressList.clear();
        line.LastRunDate = 0;
        address = static_cast<int>(CanonicalScheduleLine(line).size()) - 1;  // the blank after an empty address
        lastRun = std::max(56, address + static_cast<int>(addresses.size()) + 1);
        break;
    }
    const int columns[] = {0, 15, 25, 42, address, lastRun};
    QWidget* view = GenEdit->viewport();
    const QPoint topLeft = view->mapTo(this, QPoint(0, 0));
    headingStrip_->setGeometry(topLeft.x(), kEditorTop - 2 * kHeadingRow - 4, view->width(), 2 * kHeadingRow + 2);
    // Where the editor draws column 0 (margins and scrolling included), and
    // the width of one character of its fixed-pitch font.
    const qreal left = GenEdit->cursorRect(QTextCursor(GenEdit->document())).left();
    const qreal cell = QFontMetricsF(GenEdit->font()).horizontalAdvance(QLatin1Char('M'));
    // Each heading starts over its column, on the lower row unless it would
    // run into the heading before it there (a short work group puts the
    // address close behind it): then on the upper row.
    const int gap = static_cast<int>(std::lround(cell));
    int rowEnd[2] = {INT_MIN, INT_MIN};  // lower, upper
    for (std::size_t i = 0; i < headings_.size(); ++i) {
        QLabel* h = headings_[i];
        int x = static_cast<int>(std::lround(left + columns[i] * cell));
        // With cells 8 pixels wide and column 0 at x = 0, "WorkGroup" at column 42 covers 336 to
        // 408. An address column of 47 starts at 376, too close behind it, so that heading takes
        // the upper row, which is still free. INT_MIN marks a free row, and adding the positive
        // gap to it cannot overflow.
        int row = x >= rowEnd[0] + gap ? 0 : x >= rowEnd[1] + gap ? 1 : 0;
        if (x < rowEnd[row] + gap) x = rowEnd[row] + gap;  // both taken: just behind the lower one
        h->move(x, row == 0 ? kHeadingRow + 1 : 0);
        rowEnd[row] = x + h->width();
    }
}

// The text area's position and size can still change up to the first showing, so the headings are
// placed again here.
void AutoFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeHeadings();
}

// A reference to the mail side's own flag, so assigning to the result stops or frees both the tick
// and the mail.
bool& AutoFrm::SchedulerStopFlag() { return SchedulerMail().SchedulerStopFlag; }

std::string AutoFrm::EditorText() const { return fromEditor(GenEdit->toPlainText()); }

void AutoFrm::SetEditorText(const std::string& text) {
    const QString next = toQ(toEditor(text));
    // An unchanged text returns before anything is touched: no undo step is made and Modified
    // stays as it was.
    if (next == GenEdit->toPlainText()) return;
    settingText_ = true;
    GenEdit->setPlainText(next);
    settingText_ = false;
    GenEdit_Change();
}

// The wait cursor is itself the state; there is no separate flag to keep in step with setBusy.
bool AutoFrm::Busy() const { return testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::WaitCursor; }

void AutoFrm::setBusy(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void AutoFrm::showClock(DateValue now, double gmtDiff) {
    DateLabel->setText(toQ(DisplayShortDate(now)));
    AfTimeLabel->setText(toQ(clockText(now)));
    ZoneLabel->setText(toQ(zoneText(gmtDiff)));
}

void AutoFrm::showMode() { SchedulerMail().ShowEmailStatus(G().UseSmtp ? "SMTP mode" : "MAPI mode"); }

// --- the schedule file ----------------------------------------------------------

void AutoFrm::ReadAutoFile() {
    const std::filesystem::path path = ResolveNoCase(G().GenReportsPath);
    const ScheduleReadOutcome outcome = ReadScheduleFile(path, Schedule, path.string());
    // The tick asks this before it writes the schedule back, so a table that was only partly read
    // cannot replace the file.
    scheduleComplete_ = outcome.ok();
    if (outcome.ok()) {
        G().ScheduleFileTimeStamp = ScheduleFileStamp(path);
        return;
    }
    // After any failed read the scheduler stays stopped, so the partial
    // table is never written back.
    SchedulerStopFlag() = true;
    SchedulerBox(outcome.message);
}

// An empty stamp on either side, from a schedule not yet read or a file that gives none now,
// leaves the table alone. Otherwise any difference, earlier or later, causes a new read.
void AutoFrm::ReReadAutoFileIfNeeded() {
    const std::string& stamp = G().ScheduleFileTimeStamp;
    if (stamp.empty()) return;
    const std::string now = ScheduleFileStamp(ResolveNoCase(G().GenReportsPath));
    if (now.empty() || now == stamp) return;
    ReadAutoFile();
    DisplayVars();
}

// Replaces whatever the editor holds, unsaved typing included. When the text differs it also
// counts as a change, so Modified is set and an undo step is added.
void AutoFrm::DisplayVars() {
    SetEditorText(CanonicalScheduleText(Schedule));
    placeHeadings();
}

void AutoFrm::SaveAutoGenFile() {
    const std::filesystem::path path = ResolveNoCase(G().GenReportsPath);
    std::string error;
    // It is the editor's text that is written, not the table; a caller that changed the table must
    // call DisplayVars first. On failure Modified and the old stamp stay, so the save can be tried
    // again.
    if (!WriteScheduleFile(path, EditorText(), error)) {
        SchedulerBox(" Error saving " + path.string() + "  " + error);
        return;
    }
    Modified = false;
    // Taken after the write, so that the next tick does not mistake this save for a change from
    // outside.
    G().ScheduleFileTimeStamp = ScheduleFileStamp(path);
    SaveBut->setEnabled(false);
}

// --- load, activation, unload -------------------------------------------------------

void AutoFrm::Form_Load() {
    SharedState& g = G();
    // A window loaded again starts as it was designed.
    settingText_ = true;
    GenEdit->clear();
    settingText_ = false;
    GenEdit->setEnabled(true);
    StartBut->setEnabled(true);
    CancelBut->setEnabled(true);
    HelpBut->setEnabled(true);
    Timer1.setEnabled(false);
    setBusy(false);

    g.ShowEmailStatusFlag = 0;
    // The callback holds this window; Form_Unload takes it out again.
    SchedulerMail().SmtpStatusLabel = [this](const std::string& text) {
        SmtpStatusLabel->setText(toQ(text));
        SmtpStatusLabel->setToolTip(toQ(text));
    };
    SchedulerWindowActive = false;
    // One bit for each box: a value of 5 checks the message and the .txt file. Setting the boxes
    // here does not write the settings, as their handlers are tied to clicked, which setChecked
    // does not emit.
    AttachBodyCheck->setChecked((g.EmailAttachments & 1) != 0);
    AttachCsvFileCheck->setChecked((g.EmailAttachments & 2) != 0);
    AttachTxtFileCheck->setChecked((g.EmailAttachments & 4) != 0);
    g.ExceptionWindowStart = 0;
    g.DailyWindowStart = 0;
    UndoCount = 0;
    UndoRingSize = 64;
    for (auto& t : UndoTexts) t.clear();
    PauseBut->setEnabled(false);  // the editor's first text counts as a change while stopped
    ReadAutoFile();
    DisplayVars();
    // DisplayVars has just counted the loaded text as a change; these lines take that back. The
    // text itself stays in the undo ring as the state that the first undo returns to.
    SaveBut->setEnabled(false);
    UndoBut->setEnabled(false);
    Modified = false;
    ClearBut->setEnabled(true);
    SetupBut->setEnabled(true);
    showClock(wholeSecond(SchedulerTime().Now()), SchedulerTime().GmtDiff());
    showMode();
    // Comes last because a start needs the loaded schedule and, with Modified already false, asks
    // no question about saving.
    if (g.AutoStartEmailServer != 0) StartBut_Click();
}

void AutoFrm::Form_Activate() {
    SchedulerWindowActive = true;
    G().ShowEmailStatusFlag = 0;
}

void AutoFrm::Form_Deactivate() { SchedulerWindowActive = false; }

void AutoFrm::Form_Unload() {
    Timer1.setEnabled(false);
    // Cleared in the shared state only; unlike Pause and Cancel, unloading does not write the
    // settings file here.
    G().AutoStartEmailServer = 0;
    setBusy(false);
    // A tick under way ends at its next line.
    SchedulerStopFlag() = true;
    try {
        MailTransports& mail = SchedulerMail();
        if (mail.oSmtp) mail.oSmtp->Terminate();
        mail.ReleaseMailClients();
        mail.SmtpStatusLabel = nullptr;
    } catch (...) {
    }
}

// The event is refused so that Qt does not close the window itself; UnloadAutoFrm hides it and
// keeps the object for the next showing.
void AutoFrm::closeEvent(QCloseEvent* event) {
    event->ignore();
    UnloadAutoFrm();
}

void AutoFrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // The event tells only that the activation changed, not which way, so the window is asked.
    if (isActiveWindow())
        Form_Activate();
    else
        Form_Deactivate();
}

// --- buttons ------------------------------------------------------------------------

void AutoFrm::AskToSaveSchedule() {
    if (host::Ask(SaveScheduleQuestion, SchedulerTitle(), host::Buttons::YesNo, host::Icon::Question) ==
        host::Answer::Yes)
        SaveAutoGenFile();
}

void AutoFrm::StartBut_Click() {
    // Must come before the file is read again below, which replaces the editor's text; answering
    // no gives up the edits.
    if (Modified) AskToSaveSchedule();
    for (QWidget* w : {static_cast<QWidget*>(StartBut), static_cast<QWidget*>(SaveBut), static_cast<QWidget*>(UndoBut),
                       static_cast<QWidget*>(GenEdit), static_cast<QWidget*>(ClearBut),
                       static_cast<QWidget*>(SetupBut)})
        w->setEnabled(false);
    // Enabled before DisplayVars, because GenEdit_Change takes a disabled Pause to mean stopped
    // and would enable Save and Undo again.
    PauseBut->setEnabled(true);
    // Cleared before the read, since a failed read sets it again. The timer is started even then,
    // and its first tick finds the flag, stops and enables Start.
    SchedulerStopFlag() = false;
    G().AutoStartEmailServer = -1;
    WriteSettingsFile();
    ReadAutoFile();
    DisplayVars();
    setBusy(true);
    Timer1.setEnabled(true);
}

void AutoFrm::PauseBut_Click() {
    if (!MenuPasswordCheck()) return;
    Timer1.setEnabled(false);
    PauseBut->setEnabled(false);
    // The editor is locked during a run, but a tick changes its text, and Modified stays set when
    // the save after it failed.
    if (Modified) SaveBut->setEnabled(true);
    GenEdit->setEnabled(true);
    // Going back takes two texts, the one shown and the one before it.
    if (UndoCount > 1) UndoBut->setEnabled(true);
    SchedulerStopFlag() = true;
    G().AutoStartEmailServer = 0;
    WriteSettingsFile();
    setBusy(false);
    StartBut->setEnabled(true);
    ClearBut->setEnabled(true);
    SetupBut->setEnabled(true);
}

void AutoFrm::CancelBut_Click() {
    if (!MenuPasswordCheck()) return;
    // Set first, so that a tick waiting between its lines ends at its next look at the flag.
    SchedulerStopFlag() = true;
    G().AutoStartEmailServer = 0;
    StartBut->setEnabled(true);
    ClearBut->setEnabled(true);
    Timer1.setEnabled(false);
    SetupBut->setEnabled(true);
    WriteSettingsFile();
    if (Modified) AskToSaveSchedule();
    // Brings the table and the editor back to what the file holds, dropping edits that were not
    // saved.
    ReadAutoFile();
    DisplayVars();
    setBusy(false);
    UnloadAutoFrm();
}

void AutoFrm::SaveBut_Click() { SaveAutoGenFile(); }

void AutoFrm::UndoBut_Click() {
    const int ring = UndoRingSize - 1;
    // The newest slot holds the text now shown, so the count goes back by two and the text put
    // back is counted again. With texts in slots 0, 1 and 2 the count is 3: it drops to 1, slot 1
    // is shown and stored again, the count becomes 2, and slot 2, the text undone, is cleared.
    if (UndoCount >= 2) {
        UndoCount -= 2;
        const int k = UndoCount % ring;
        // An empty slot offers nothing to go back to; the editor then keeps its text.
        if (!UndoTexts[k].empty()) {
            SetEditorText(UndoTexts[k]);
            // The text just undone is never brought back.
            UndoTexts[UndoCount % ring].clear();
        }
    }
    if (UndoCount < 2) UndoBut->setEnabled(false);
}

void AutoFrm::ClearBut_Click() {
    if (host::Ask(ClearTimesQuestion, SchedulerTitle(), host::Buttons::YesNo, host::Icon::Question) ==
        host::Answer::No)
        return;
    // Only the table and the editor change here. The file keeps the old times until the text is
    // saved, and a Start that declines the save reads them back.
    for (int i = 0; i <= LastScheduleLine; ++i) {
        Schedule.Lines[i].LastRunDate = 0;
        Schedule.Lines[i].LastRunTime = 0;
    }
    DisplayVars();
    if (Modified) SaveBut->setEnabled(true);
}

void AutoFrm::SetupBut_Click() {
    if (!MenuPasswordCheck()) return;
    EmailMethodsCommand();
    // The setup may have switched between SMTP and MAPI, so the mode is shown anew.
    showMode();
}

void AutoFrm::HelpBut_Click() {
    const std::string& path = G().HelpAutoGenPath;
    if (!ShowHelpFileInViewer(QStringLiteral("Help"), path))
        SchedulerBox(" Error opening " + path, host::Icon::Exclamation);
}

// Changes one bit and leaves the others: unchecking bit 2 in 7 gives 5. The choice is written to
// the settings at once.
void AutoFrm::attachmentBox(QCheckBox* check, int bit) {
    int16_t& a = G().EmailAttachments;
    if (check->isChecked())
        a = static_cast<int16_t>(a | bit);
    else
        a = static_cast<int16_t>(a & ~bit);
    WriteSettingsFile();
}

void AutoFrm::AttachBodyCheck_Click() { attachmentBox(AttachBodyCheck, 1); }
void AutoFrm::AttachCsvFileCheck_Click() { attachmentBox(AttachCsvFileCheck, 2); }
void AutoFrm::AttachTxtFileCheck_Click() { attachmentBox(AttachTxtFileCheck, 4); }

void AutoFrm::GenEdit_Change() {
    Modified = true;
    // A disabled Pause means the scheduler is stopped. During a run the tick's own changes of the
    // text must not enable Save and Undo.
    if (!PauseBut->isEnabled()) {
        SaveBut->setEnabled(true);
        UndoBut->setEnabled(true);
    }
    // The text after the change is stored. The count runs on while the slot wraps: with a ring
    // size of 64 the modulus is 63, so count 65 writes slot 2 over its oldest text. UndoBut_Click
    // must use the same modulus.
    UndoTexts[UndoCount % (UndoRingSize - 1)] = EditorText();
    ++UndoCount;
}

// --- the tick ---------------------------------------------------------------------

void AutoFrm::Timer1_Timer() {
    // A Start pressed while a tick waits between its lines must not start a
    // second tick inside the first.
    if (tickDepth_ > 0) return;
    // Lowers the depth on every way out of the tick, the early returns included.
    struct Depth {
        int& d;
        explicit Depth(int& d) : d(d) { ++d; }
        ~Depth() { --d; }
    } depth(tickDepth_);

    // Remembered so that the tick can tell whether the scheduler window became active while it
    // ran.
    const bool wasActive = SchedulerWindowActive;
    // Off for the whole tick, however long a report or its mail takes; it is turned on again at
    // the end if the window is still loaded.
    Timer1.setEnabled(false);
    ReReadAutoFileIfNeeded();
    const double g = SchedulerTime().GmtDiff();
    const DateValue now = wholeSecond(SchedulerTime().Now());
    showClock(now, g);

    // Leaves Pause enabled and the editor locked; pressing Pause unlocks the editor.
    auto stopped = [this] {
        Timer1.setEnabled(false);
        StartBut->setEnabled(true);
        ClearBut->setEnabled(true);
        setBusy(false);
    };

    for (int i = 0; i <= LastScheduleLine; ++i) {
        // Lets button presses through between lines. A Pause, a Cancel or a close may be handled
        // here, so the flag and the line count are looked at again after it.
        host::DoEvents(0);
        if (SchedulerStopFlag()) {
            stopped();
            return;
        }
        setBusy(true);
        if (i > LastScheduleLine) break;  // the schedule was read again meanwhile
        ScheduleLine& line = Schedule.Lines[i];
        if (!line.RawText.empty()) continue;
        ScheduleMoments moments;
        // Every line is judged by the clock read at the start of the tick, even after an earlier
        // line has run for minutes.
        if (!LineIsDue(line, now, g, &moments)) continue;
        // Splits the moment into day and time of day: 45000.25 gives 45000 and 0.25.
        line.LastRunDate = std::floor(now);
        line.LastRunTime = now - std::floor(now);
        SetReportParametersForLine(line, moments, now);
        // A copy, because the table can be read again while the task handles events, and the
        // reference could then show another line.
        const ScheduleLine ran = line;
        if (!RunScheduledTask(ran)) {
            SchedulerBox(NoSuchCaseText);
            stopped();
            SetupBut->setEnabled(true);
            return;
        }
        // The line's mail is over, its outcome known (a failure has stopped
        // the scheduler), before the next line is looked at.
        SchedulerMail().FinishSending();
        // A Cancel during the task reads the file again; the run stays
        // recorded in the line that ran.
        if (i <= LastScheduleLine && sameJob(Schedule.Lines[i], ran)) {
            Schedule.Lines[i].LastRunDate = ran.LastRunDate;
            Schedule.Lines[i].LastRunTime = ran.LastRunTime;
        }
        if (scheduleComplete_) {
            // The save writes the editor's text, so the new last run has to be shown first. Saving
            // after each line keeps the runs already made on file if a later one stops the
            // scheduler.
            DisplayVars();
            SaveAutoGenFile();
        }
        host::DoEvents(0);
        if (!wasActive && SchedulerWindowActive && loaded_ && qtwin::IsLoaded<NameForm>()) {
            NameForm& main = qtwin::Instance<NameForm>();
            if (main.NameOrIDTextN->isVisible()) {
                ShowMessage(RehiddenText, 1);
                main.raise();
                main.activateWindow();
                main.NameOrIDTextN->setFocus();
            }
        }
    }
    // With an empty schedule the loop above never looks at the flag, so it is checked here.
    if (SchedulerStopFlag() && LastScheduleLine < 0) {
        stopped();
        return;
    }
    if (loaded_) Timer1.setEnabled(true);
}

// --- the one window ------------------------------------------------------------------

AutoFrm& TheAutoFrm() {
    auto& slot = autoFrmSlot();
    if (!slot) slot = new AutoFrm();
    if (!slot->loaded_) {
        // Set before Form_Load, so that a call made while the form loads gets this window and does
        // not load it a second time.
        slot->loaded_ = true;
        slot->Form_Load();
    }
    return *slot;
}

bool AutoFrmLoaded() { return autoFrmSlot() && autoFrmSlot()->Loaded(); }

void UnloadAutoFrm() {
    AutoFrm* w = autoFrmSlot().data();
    if (!w || !w->loaded_) return;
    // Cleared first: a second call returns at once, and a tick under way does not start the timer
    // again.
    w->loaded_ = false;
    w->Timer1.setEnabled(false);
    w->hide();
    w->Form_Unload();
}

void EndAutoFrm() {
    UnloadAutoFrm();
    AutoFrm* w = autoFrmSlot().data();
    if (!w) return;
    // The slot is emptied before the window goes, so a later TheAutoFrm makes a new one. A running
    // tick still uses the object's members, and the deletion is then left to the event loop.
    autoFrmSlot() = nullptr;
    if (w->TickRunning())
        w->deleteLater();
    else
        delete w;
}

void ShowSchedulerWindow() {
    AutoFrm& f = TheAutoFrm();
    // Brings a minimized window back to its normal size before it is raised.
    f.setWindowState(Qt::WindowNoState);
    f.show();
    f.raise();
    f.activateWindow();
}

void StartSchedulerAtStartup(bool minimized) {
    AutoFrm& f = TheAutoFrm();
    f.show();
    if (minimized) f.setWindowState(Qt::WindowMinimized);
}

}  // namespace velmora
