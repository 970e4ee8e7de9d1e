/*
 * Takes an employee through one test: password, windows, meter reading, verdict, log record and
 * pass tag. StartTestSession clears the old values and shows the windows; Form_Load then fills the
 * test window and StartReading opens the port and starts the leave timer. When Timer1 runs out,
 * CheckReadings parses the reply, answers the meter, shows and logs the result, then either
 * re-arms the reading or lets the window close after a delay. The steps share their state through
 * G(), where MeterReplyText holds the reply, ReadingEvaluated blocks a second evaluation and
 * TestFailCode decides what follows. CheckReadings lets events run while it works, so the window
 * can vanish midway and has to be looked up again after each wait.
 */
#include "testing/rs232form.h"

#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "controls/control_paint.h"
#include "controls/unicommand.h"
#include "controls/unilabel.h"
#include "core/bridge_hooks.h"
#include "core/datetime.h"
#include "core/formatting.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/screen_texts.h"
#include "platform/textfile.h"
#include "core/credentials.h"
#include "identification/password.h"
#include "platform/host.h"
#include "platform/serial/serial_port.h"
#include "testing/evaluation.h"
#include "testing/meter_port.h"
#include "testing/meter_reply.h"
#include "testing/passtag.h"
#include "testing/result_code.h"
#include "testing/result_screens.h"
#include "testing/rs232_commands.h"

namespace velmora {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// Maps each byte to one character, so a raw meter reply with bytes that are not valid UTF-8 still
// shows; Q would put replacement characters in their place.
QString Latin(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Rounds instead of cutting off, because a float such as 0.7 is stored slightly low: 0.7 s gives
// 699.99999 and so 700 ms, where a plain cast would give 699.
int WholeMs(float seconds) { return static_cast<int>(std::lround(static_cast<double>(seconds) * 1000.0)); }

// An index outside the table yields one shared blank record, so callers can read the name and
// limits without checking the index themselves.
const EmployeeRecord& CurrentEmployee() {
    static const EmployeeRecord none;
    const SharedState& g = G();
    if (g.CurrentEmployeeIndex < 0 || g.CurrentEmployeeIndex >= g.Employees.Slots()) return none;
    return g.Employees[g.CurrentEmployeeIndex];
}

// Reads the language offset at each call, so a window takes the language in force when it loads.
std::string Text(int id) { return ChosenText(id, G().LanguageOffset); }

controls::UniLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, const QString& caption = {}) {
    auto* l = new controls::UniLabel(parent);
    l->InitProperties();
    l->setGeometry(x, y, w, h);
    if (!caption.isEmpty()) l->setCaption(caption);
    return l;
}

// The parent widget owns the label, so nothing here deletes it. These three labels are plain
// QLabels with a fixed-pitch font, and ArrangeControls gives them a fixed size instead of
// measuring them.
QLabel* MakeResultLabel(QWidget* parent, int x, int y, int w, int h) {
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, h);
    QFont f(QStringLiteral("Liberation Mono"));
    f.setPointSize(10);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The extent of a label's caption as it paints it: on one line, or wrapped
// in `width` when the label wraps (0: unwrapped).
QSize CaptionExtent(const controls::UniLabel* l, int width = 0) {
    // The padding is taken off before the text is wrapped and added back to the result, so the
    // caller passes and receives outer sizes: a width of 528 with 4 pixels of padding on each side
    // wraps the text at 520. The lower bound of 1 keeps a very narrow width from becoming 0, which
    // would mean no wrapping.
    const int pads = l->PaddingLeft() + l->PaddingRight();
    const int room = width > 0 ? std::max(1, width - pads) : 0;
    const QSize s = controls::MeasureText(l->LabelFont(), l->Caption(), l->TextFlags(), room);
    return s + QSize(pads, l->PaddingTop() + l->PaddingBottom());
}

// Gives one width for a whole column: the widest caption plus 2 spare pixels, but not less than
// `least`. A column of short texts therefore keeps its minimum, and a long translation widens it.
int WidestCaption(std::initializer_list<const controls::UniLabel*> labels, int least = 0) {
    int w = least;
    for (const controls::UniLabel* l : labels) w = std::max(w, CaptionExtent(l).width() + 2);
    return w;
}

int TallestCaption(std::initializer_list<const controls::UniLabel*> labels, int least) {
    int h = least;
    for (const controls::UniLabel* l : labels) h = std::max(h, CaptionExtent(l).height());
    return h;
}

// Instance loads the form when it is not there, so this belongs only where the test window is
// meant to be open.
void MoveFocusToCancel() {
    RS232Form& f = qtwin::Instance<RS232Form>();
    f.CancelButton->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// --- RS232Form ----------------------------------------------------------------

RS232Form::RS232Form() {
    // The texts and coordinates in this constructor are starting values. Form_Load replaces most
    // captions, and ArrangeControls, called at the end here and after later caption changes, sets
    // every position again.
    setWindowTitle(QStringLiteral("ESD Protection Test Results"));

    OperatorFrame = new QGroupBox(QStringLiteral("Operator Information"), this);
    OperatorFrame->setGeometry(8, 4, 544, 176);
    // Holds the addresses of the member pointers so that the loop below can assign them; the order
    // must match the english array, entry by entry.
    controls::UniLabel** captions[] = {&Label104, &Label105, &Label106, &Label107, &Label108,
                                       &Label109, &Label110, &Label111, &Label112};
    const char* english[] = {"Operator's Name:", "Date:", "Time:", "Wrist Strap:", "Foot Strap:",
                             "Wrist Low Setting:", "Foot low Setting:", "Wrist high setting:", "Foot high Setting:"};
    // Name across the top; then two columns of four rows.
    *captions[0] = MakeLabel(OperatorFrame, 8, 20, 120, 17, QString::fromLatin1(english[0]));
    NameLabel = MakeLabel(OperatorFrame, 130, 20, 400, 17);
    for (int i = 1; i < 9; ++i) {
        // Odd indices go to the left column and even ones to the right: i = 6 gives column 1 and
        // row 2, so x is 278 and y is 104.
        int col = (i - 1) % 2, row = (i - 1) / 2;
        *captions[i] = MakeLabel(OperatorFrame, 8 + col * 270, 44 + row * 30, 130, 17, QString::fromLatin1(english[i]));
    }
    // Takes the same index as the caption arrays, which puts a value 132 pixels to the right of
    // its caption. valueAt(5) must therefore be the wrist low value, because caption 5 is the
    // wrist low setting.
    auto valueAt = [&](int i) {
        int col = (i - 1) % 2, row = (i - 1) / 2;
        return MakeLabel(OperatorFrame, 140 + col * 270, 44 + row * 30, 120, 17);
    };
    DateLabel = valueAt(1);
    RsTimeLabel = valueAt(2);
    WristUsedLabel = valueAt(3);
    FootUsedLabel = valueAt(4);
    WristLoLabel = valueAt(5);
    FootLoLabel = valueAt(6);
    WristHiLabel = valueAt(7);
    FootHiLabel = valueAt(8);

    ActionFrame = new QGroupBox(QStringLiteral("Action"), this);
    ActionFrame->setGeometry(8, 184, 544, 130);
    Label121 = MakeLabel(ActionFrame, 8, 20, 70, 17, QStringLiteral("Received:"));
    RSinLabel = MakeLabel(ActionFrame, 80, 20, 456, 17);
    RSinLabel->setWordWrap(true);
    InsTitleLabel = MakeLabel(ActionFrame, 8, 42, 528, 20);
    InsLabel = MakeLabel(ActionFrame, 8, 64, 528, 60);
    InsLabel->setWordWrap(true);

    ResultsFrame = new QGroupBox(QStringLiteral("Results"), this);
    ResultsFrame->setGeometry(8, 318, 360, 84);
    Label141 = MakeLabel(ResultsFrame, 8, 18, 80, 17, QStringLiteral("Wrist:"));
    Label142 = MakeLabel(ResultsFrame, 8, 38, 80, 17, QStringLiteral("Left foot:"));
    Label143 = MakeLabel(ResultsFrame, 8, 58, 80, 17, QStringLiteral("Right foot:"));
    WristResultLabel = MakeResultLabel(ResultsFrame, 90, 18, 260, 18);
    LeftResultLabel = MakeResultLabel(ResultsFrame, 90, 38, 260, 18);
    RightResultLabel = MakeResultLabel(ResultsFrame, 90, 58, 260, 18);

    OtherStrapLabel = MakeLabel(this, 8, 406, 360, 17);
    CancelButton = new controls::UniCommand(this);
    CancelButton->InitProperties();
    CancelButton->setCaption(QStringLiteral("Cancel"));
    CancelButton->setGeometry(380, 326, 170, 28);
    PasswordBut = new QPushButton(QStringLiteral("Modify &Password"), this);
    PasswordBut->setGeometry(380, 358, 170, 24);
    VacationBut = new QPushButton(QStringLiteral("Modify &Sick time"), this);
    VacationBut->setGeometry(380, 386, 170, 24);
    QObject::connect(CancelButton, &controls::UniCommand::Click, this, [this] { CancelButton_Click(); });
    // LeaveFormTimer is created further down. The lambda reads the member only when the button is
    // clicked, by which time the constructor has set it.
    QObject::connect(PasswordBut, &QPushButton::clicked, this, [this] { ChangeEmployeeTestPassword(*LeaveFormTimer); });
    QObject::connect(VacationBut, &QPushButton::clicked, this, [this] { VacationButtonCommand(*LeaveFormTimer); });
    InstallTestWindowKeys({this, CancelButton, PasswordBut, VacationBut, [this] { CancelButton_Click(); },
                           [] { qtwin::Unload<RS232Form>(); }});

    // The three timers are created switched off, so none can fire before the window is filled;
    // Form_Load turns on the blinking and StartReading the leave timer.
    BlinkIfOkToTestTimer = new qtwin::Timer(this);
    BlinkIfOkToTestTimer->setInterval(500);
    BlinkIfOkToTestTimer->setEnabled(false);
    BlinkIfOkToTestTimer->OnTimer = [this] { BlinkIfOkToTestTimer_Timer(); };
    Timer1 = new qtwin::Timer(this);
    Timer1->setEnabled(false);
    Timer1->OnTimer = [this] { Timer1_Timer(); };
    LeaveFormTimer = new qtwin::Timer(this);
    LeaveFormTimer->setEnabled(false);
    LeaveFormTimer->OnTimer = [this] { LeaveFormTimer_Timer(); };
    ArrangeControls();
}

// First measures the captions to find the column and frame widths, then places the controls from
// top to bottom. Within a frame, y counts from the frame's own top. Code that changes a caption or
// its font size has to call this afterwards, or the new text may not fit its label.
void RS232Form::ArrangeControls() {
    // Pixels: the margin of the window and of each frame, the room of a
    // frame's title, the gap from a caption to its value and between columns.
    constexpr int M = 8, FrameTitle = 20, Gap = 4, ColumnGap = 16, Least = 560;
    const int row = TallestCaption({Label104, NameLabel, Label105, Label106, Label107, Label108, Label109, Label110,
                                    Label111, Label112, DateLabel, RsTimeLabel, WristUsedLabel, FootUsedLabel,
                                    WristLoLabel, FootLoLabel, WristHiLabel, FootHiLabel, Label121, Label141,
                                    Label142, Label143, OtherStrapLabel},
                                   17);
    // With the usual row height of 17 this gives the 30 pixel spacing of the constructor; a taller
    // font spreads the rows evenly.
    const int step = row + 13;

    // Operator information: the name across the top, then two columns of
    // four rows, each a caption and its value.
    const int capName = WidestCaption({Label104});
    const int cap0 = WidestCaption({Label105, Label107, Label109, Label111});
    const int cap1 = WidestCaption({Label106, Label108, Label110, Label112});
    const int val0 = WidestCaption({DateLabel, WristUsedLabel, WristLoLabel, WristHiLabel}, 120);
    const int val1 = WidestCaption({RsTimeLabel, FootUsedLabel, FootLoLabel, FootHiLabel}, 120);
    const int x0 = M, v0 = x0 + cap0 + Gap, x1 = v0 + val0 + ColumnGap, v1 = x1 + cap1 + Gap;
    const int nameAt = M + capName + Gap;
    const int resultsCaption = WidestCaption({Label141, Label142, Label143}, 80);
    const int resultsWidth = M + resultsCaption + 2 + 260 + M;
    const int buttons = std::max({170, CancelButton->fontMetrics().horizontalAdvance(CancelButton->Caption()) + 24,
                                  PasswordBut->sizeHint().width(), VacationBut->sizeHint().width()});
    // The widest need decides. With both caption columns at 130 and both value columns at 120, v1
    // is 412 and the columns need 540, so the minimum of 544 holds and the window is 560 wide. A
    // right caption column of 150 needs 560 and widens the window to 576.
    const int frame = std::max({Least - 2 * M, v1 + val1 + M, nameAt + WidestCaption({NameLabel}) + M,
                                M + WidestCaption({Label121}) + Gap + 120 + M, resultsWidth + 12 + buttons});
    const int width = frame + 2 * M;

    int y = FrameTitle;
    Label104->setGeometry(M, y, capName, row);
    NameLabel->setGeometry(nameAt, y, frame - nameAt - M, row);
    y += row + 7;
    controls::UniLabel* left[] = {Label105, Label107, Label109, Label111};
    controls::UniLabel* right[] = {Label106, Label108, Label110, Label112};
    controls::UniLabel* leftValues[] = {DateLabel, WristUsedLabel, WristLoLabel, WristHiLabel};
    controls::UniLabel* rightValues[] = {RsTimeLabel, FootUsedLabel, FootLoLabel, FootHiLabel};
    for (int r = 0; r < 4; ++r, y += step) {
        left[r]->setGeometry(x0, y, cap0, row);
        leftValues[r]->setGeometry(v0, y, val0, row);
        right[r]->setGeometry(x1, y, cap1, row);
        rightValues[r]->setGeometry(v1, y, val1, row);
    }
    // The loop leaves y one step below the last row, so a step is taken off again: with rows of
    // 17, y ends at 164 and the frame becomes 164 - 30 + 17 + 8 = 159 high.
    OperatorFrame->setGeometry(M, 4, frame, y - step + row + 8);

    // Action: the meter's text and the instructions wrap in the frame.
    const int inner = frame - 2 * M;
    const int received = WidestCaption({Label121});
    const int textAt = M + received + Gap;
    // The previous height takes part in the maximum, so a shorter reply after a long one does not
    // make the frames below jump up.
    receivedHeight_ = std::max({receivedHeight_, row, CaptionExtent(RSinLabel, frame - textAt - M).height()});
    Label121->setGeometry(M, FrameTitle, received, row);
    RSinLabel->setGeometry(textAt, FrameTitle, frame - textAt - M, receivedHeight_);
    y = FrameTitle + receivedHeight_ + 5;
    const int title = TallestCaption({InsTitleLabel}, 20);
    InsTitleLabel->setGeometry(M, y, inner, title);
    y += title + 2;
    // The height is measured with the label's current font size, so the size must be set before
    // this runs. The minimum of 60 keeps room for several lines even when the text is empty.
    instructionsHeight_ = std::max({instructionsHeight_, 60, CaptionExtent(InsLabel, inner).height() + 4});
    InsLabel->setGeometry(M, y, inner, instructionsHeight_);
    y += instructionsHeight_ + 6;
    // QRect::bottom() is the last row inside the rectangle, hence the 1 before the gap of 4: a
    // frame at y = 4 with height 159 has its bottom at 162, and the next frame starts at 167.
    const int actionTop = OperatorFrame->geometry().bottom() + 1 + 4;
    ActionFrame->setGeometry(M, actionTop, frame, y);

    // Results, with the buttons beside them.
    const int resultsTop = ActionFrame->geometry().bottom() + 1 + 4;
    // The result labels keep a height of 18 whatever the caption font, so a line never gets less
    // than 20 pixels.
    const int line = std::max(20, row + 3);
    Label141->setGeometry(M, 18, resultsCaption, row);
    Label142->setGeometry(M, 18 + line, resultsCaption, row);
    Label143->setGeometry(M, 18 + 2 * line, resultsCaption, row);
    const int resultAt = M + resultsCaption + 2;
    WristResultLabel->setGeometry(resultAt, 18, 260, 18);
    LeftResultLabel->setGeometry(resultAt, 18 + line, 260, 18);
    RightResultLabel->setGeometry(resultAt, 18 + 2 * line, 260, 18);
    ResultsFrame->setGeometry(M, resultsTop, resultsWidth, 18 + 3 * line + 6);
    const int buttonsAt = width - M - buttons;
    CancelButton->setGeometry(buttonsAt, resultsTop + 8, buttons, 28);
    PasswordBut->setGeometry(buttonsAt, resultsTop + 40, buttons, 24);
    VacationBut->setGeometry(buttonsAt, resultsTop + 68, buttons, 24);
    // Either column may be the lower one. With rows of 17 the results frame ends 84 pixels below
    // resultsTop but the last button ends at 92, so the note starts at 96; with taller captions
    // the frame takes over.
    const int noteTop = std::max(ResultsFrame->geometry().bottom(), VacationBut->geometry().bottom()) + 1 + 4;
    OtherStrapLabel->setGeometry(M, noteTop, inner + M, row);
    setFixedSize(width, noteTop + row + 7);
}

void RS232Form::Form_Load() {
    SharedState& g = G();
    const EmployeeRecord& e = CurrentEmployee();
    // In Chinese the window title comes from ScreenText, and the three group boxes keep the
    // English titles given by the constructor.
    const bool chinese = g.ChineseLanguage != 0;
    const std::string group = WorkGroupOf(e.EmployeeId);

    setWindowTitle(Q(g.CompanyName + " " + (chinese ? ScreenText(102) : Text(102))));
    if (!chinese) OperatorFrame->setTitle(Q(Text(103)));
    controls::UniLabel* captions[] = {Label104, Label105, Label106, Label107, Label108,
                                      Label109, Label110, Label111, Label112};
    // The text ids run from 104 to 112 in the order of the array, so a label moved in it would get
    // another label's caption.
    for (int i = 0; i < 9; ++i) captions[i]->setCaption(Q(Text(104 + i)));
    RSinLabel->setCaption(QString());
    if (!chinese) ActionFrame->setTitle(Q(Text(120)));
    Label121->setCaption(Q(Text(121)));
    if (!chinese) ResultsFrame->setTitle(Q(Text(140)));
    Label141->setCaption(Q(Text(141)));
    Label142->setCaption(Q(Text(142)));
    Label143->setCaption(Q(Text(143)));
    // An empty text in the chosen language falls back to the general screen text. One leading
    // ampersand is then dropped, so "&Cancel" is shown as "Cancel".
    std::string cancel = Text(144);
    if (cancel.empty()) cancel = ScreenText(144);
    if (!cancel.empty() && cancel[0] == '&') cancel.erase(0, 1);
    CancelButton->setCaption(Q(cancel));

    StartClockSynchronisation(g.AppDirectory);

    // The main window is locked while the test window is up, and Form_Unload unlocks it again. The
    // hook may be unset, so it is tested before each call.
    if (TestStation().enableMainWindow) TestStation().enableMainWindow(false);
    NameLabel->setCaption(Q(e.FullName));
    g.LastTestedPerson = g.CurrentEmployeeIndex;
    g.LastTestedName = e.FullName;

    WristLoLabel->setCaption(Q(LoadedLimitLabel(e.WristMin, true)));
    WristHiLabel->setCaption(Q(LoadedLimitLabel(e.WristMax, false)));
    FootLoLabel->setCaption(Q(LoadedLimitLabel(e.FootMin, true)));
    FootHiLabel->setCaption(Q(LoadedLimitLabel(e.FootMax, false)));
    // Runs after the limits are filled in, because it overwrites both high values; the low ones
    // stay as loaded.
    if (HighLabelsExempt(e)) {
        WristHiLabel->setCaption(QStringLiteral("Exempt"));
        FootHiLabel->setCaption(QStringLiteral("Exempt"));
    }

    InsTitleLabel->setBackColor(SystemMenuColour);
    InsTitleLabel->setCaption(QString());
    OtherStrapLabel->setVisible(false);
    InsLabel->setBackColor(ColourLightYellow);
    InsLabel->setFontSize(12);
    const StrapLabels straps = StrapLabelsFor(e.WristEnable, e.FootEnable, g.LanguageOffset);
    InsLabel->setCaption(Q(straps.instructions));
    WristUsedLabel->setCaption(Q(straps.wristUsed));
    FootUsedLabel->setCaption(Q(straps.footUsed));
    // The colours are optional: without one, the label keeps the colour it already has.
    if (straps.wristColour) WristUsedLabel->setForeColor(*straps.wristColour);
    if (straps.footColour) FootUsedLabel->setForeColor(*straps.footColour);
    if (straps.wristGreyed) {
        WristLoLabel->setForeColor(SystemActiveBorderColour);
        WristHiLabel->setForeColor(SystemActiveBorderColour);
    }
    if (straps.footGreyed) {
        FootLoLabel->setForeColor(SystemActiveBorderColour);
        FootHiLabel->setForeColor(SystemActiveBorderColour);
    }

    const DateValue now = NowValue();
    DateLabel->setCaption(Q(TestDateText(now)));
    RsTimeLabel->setCaption(Q(TestTimeText(now)));

    StartReading();

    VacationBut->setVisible(g.AllowEmployeeVacationChange != 0);
    PasswordBut->setEnabled(g.AskPasswordBeforeTest != 0);
    PasswordBut->setVisible(g.AskPasswordBeforeTest != 0);

    // While this stays nonzero, closing the window counts as leaving without a reading, and
    // Form_Unload writes an exit record if LogExitTime is on.
    g.NoMeterReplyYet = -1;
    BlinkIfOkToTestTimer->setEnabled(g.BlinkIfOkToTest != 0);
    // The captions set above decide the window's size, so the layout has to be finished before the
    // window is placed.
    ArrangeControls();
    PlaceTestWindow(*this);
}

// Puts the reading back to its start: nothing evaluated, no reply text, time not up. These flags
// use -1 for set and 0 for clear, so test them for nonzero rather than for 1.
void RS232Form::StartReading() {
    SharedState& g = G();
    OpenMeterPort();
    g.ReadingEvaluated = 0;
    g.MeterReplyText.clear();
    Timer1->setEnabled(false);
    g.ReadingTimeUp = 0;
    g.ArmReadingTimer = -1;
    const int s = g.TestTimeoutSeconds;
    // Only 1 to 29 seconds are taken as given; zero, negative and larger values all mean 30
    // seconds. A setting of 12 gives 12000 ms, and 45 gives 30000.
    LeaveFormTimer->setInterval(s >= 1 && s <= 29 ? s * 1000 : 30000);
    LeaveFormTimer->setEnabled(true);
}

void RS232Form::OpenMeterPort() {
    SharedState& g = G();
    serial::SerialPort& port = MeterPort();
    setCursor(Qt::WaitCursor);
    // An open port is left alone: no settings are applied again and waiting bytes are not dropped.
    // Changed port settings therefore take effect only after the port has been closed.
    if (port.portOpen()) {
        unsetCursor();
        return;
    }
    auto failed = [&g] {
        const std::string text = "Error trying to read Com port " + ShortNumberText(g.ComboComport) +
                                 ".  Please make sure the correct com port is selected in the setup menu.";
        host::current().beep();
        ShowCaptionedMessage("Com port problem.", text, 8, false);
    };
    // Each failing step is told, and the next step runs.
    if (!port.setCommPort(g.ComboComport) || !port.setSettings(g.bUse8DataBits ? "9600,N,8,1" : "9600,N,7,1"))
        failed();
    // A shared port runs with 8 data bits whatever bUse8DataBits says, because this call replaces
    // the settings made just above.
    if (g.SharedComPort) {
        port.setSettings("9600,N,8,1");
        port.setNullDiscard(true);
        port.setInputLen(0);
        port.setInputMode(serial::InputMode::Text);
    }
    port.setHandshaking(0);
    port.setRThreshold(1);
    if (!port.setPortOpen(true)) {
        failed();
    } else {
        // Lowering DTR before raising it gives a rising edge whatever state the line was in; it
        // then stays high while RTS stays low. The result of input() is dropped, so bytes that
        // came in while the port opened are not taken for a reading.
        port.setDTREnable(false);
        port.setDTREnable(true);
        port.setRTSEnable(false);
        port.input();
    }
    g.MeterReplyText.clear();
    unsetCursor();
}

// The leave timer and the cancel key also end here, so all of them mark the time as up before the
// window unloads.
void RS232Form::CancelButton_Click() {
    G().ReadingTimeUp = -1;
    qtwin::Unload<RS232Form>();
}

// Works as a single shot: the timer is switched off before CheckReadings, which lets events run
// and could otherwise be entered again by the next tick. A reading already evaluated is not judged
// twice.
void RS232Form::Timer1_Timer() {
    G().ReadingTimeUp = -1;
    Timer1->setEnabled(false);
    if (!G().ReadingEvaluated) CheckReadings();
}

void RS232Form::LeaveFormTimer_Timer() {
    LeaveFormTimer->setEnabled(false);
    CancelButton_Click();
}

// Runs every 500 ms while blinking is on. With the port closed the tick does nothing; it does not
// try to open it.
void RS232Form::BlinkIfOkToTestTimer_Timer() {
    serial::SerialPort& port = MeterPort();
    if (port.portOpen()) port.output(OkToTestText);
}

// Undoes what loading did: stops the blinking, unloads the two companion windows and unlocks the
// main window. The port is not closed but opened if necessary, so it is normally open between
// tests.
void RS232Form::Form_Unload() {
    SharedState& g = G();
    BlinkIfOkToTestTimer->setEnabled(false);
    if (g.LogExitTime && g.NoMeterReplyYet) WriteExitRecord(g.TestStationId);
    qtwin::Unload<PressForm>();
    qtwin::Unload<CartoonForm>();
    g.EntryReadyFlag = -1;
    if (TestStation().enableMainWindow) TestStation().enableMainWindow(true);
    if (!MeterPort().portOpen()) OpenMeterPort();
    if (g.AllowOfflineTesting) {
        // The pulse ends with DTR low, the reverse of OpenMeterPort, which leaves it high.
        MeterPort().setDTREnable(true);
        MeterPort().setDTREnable(false);
    }
    g.TestWindowClosedAt = NowValue();
}

// --- the test's course ------------------------------------------------------------

void ClearTestValues() {
    SharedState& g = G();
    // Default values are assigned over the CurrentTestBlock part of the shared state only. A field
    // added to that block is thus cleared for each test unless it is copied here like these three.
    CurrentTestBlock fresh;
    fresh.TestInProgress = g.TestInProgress;
    fresh.LastTestedPerson = g.LastTestedPerson;
    fresh.TestWindowClosedAt = g.TestWindowClosedAt;
    static_cast<CurrentTestBlock&>(g) = fresh;
}

bool StartTestSession() {
    SharedState& g = G();
    // Whatever an earlier test left (its evaluated reading, its time-up, its
    // codes) goes first, also when this start goes no further.
    ClearTestValues();
    if (g.CurrentEmployeeIndex < 0) return false;
    // Holds a copy, so the comparisons below do not depend on the employee table while the
    // password window is open. An empty password means no question is asked.
    const std::string password = CurrentEmployee().Password;
    if (!password.empty() && g.AskPasswordBeforeTest) {
        std::string prompt = "Please enter your employee password.";
        bool accepted = false;
        for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
            // AskPassForm hands the typed text back through the shared EnteredPassword. The
            // earlier value is put back at once, so the typed password does not stay in the shared
            // state.
            const std::string remembered = g.EnteredPassword;
            AskPassForm(prompt);
            const std::string typed = G().EnteredPassword;
            G().EnteredPassword = remembered;
            // Cancelling ends the start immediately and does not use up an attempt; a wrong
            // password gets up to three tries, with a changed prompt after the first.
            if (typed == PasswordCancelSentinel) return false;
            if (PasswordMatches(typed, password))
                accepted = true;
            else
                prompt = "Sorry, that is not the correct password. Please try again.";
        }
        if (!accepted) return false;
    }
    // Set only once the password is settled, so a refused or cancelled start does not mark a test
    // as running.
    g.TestInProgress = 1;
    qtwin::Unload<CartoonForm>();
    qtwin::Show(qtwin::Instance<PressForm>());
    qtwin::Show(qtwin::Instance<RS232Form>());
    // Comes after the windows are shown, because loading the test window opens the port; bytes and
    // reply text that arrived up to here are dropped.
    ResetMeterReading();
    ResetMeterReading();
    RS232Form& form = qtwin::Instance<RS232Form>();
    form.activateWindow();
    form.CancelButton->setFocus(Qt::OtherFocusReason);
    return true;
}

void ResetMeterReading() {
    SharedState& g = G();
    serial::SerialPort& port = MeterPort();
    // The bytes read are thrown away on purpose: leftovers of the last reply would otherwise
    // become the start of the next one.
    if (port.portOpen()) port.input();
    MoveFocusToCancel();
    // Instance loads a window that has gone, so a caller that has waited must check
    // LoadedTestWindow first, as CheckReadings does.
    RS232Form& form = qtwin::Instance<RS232Form>();
    g.ReadingEvaluated = 0;
    g.MeterReplyText.clear();
    form.Timer1->setEnabled(false);
    g.ReadingTimeUp = 0;
    g.ArmReadingTimer = -1;
    form.BlinkIfOkToTestTimer->setEnabled(g.BlinkIfOkToTest != 0);
}

void BeepNineTimes() {
    for (int i = 0; i < 9; ++i) host::current().beep();
}

// Uses Instance as well, so the window must still be loaded. The beeps come after the message is
// set, because ShowResultMessage itself makes no sound.
void ShowFailedTest(const std::string& message, const std::string& title) {
    ResultMessage failed;
    failed.title = title;
    failed.message = message;
    failed.colour = ColourRed;
    failed.fontSize = FailedMessageFontSize(message);
    failed.failed = true;
    ShowResultMessage(qtwin::Instance<RS232Form>(), failed);
    BeepNineTimes();
}

void ShowResultMessage(RS232Form& form, const ResultMessage& result) {
    form.InsTitleLabel->setCaption(Q(result.title));
    form.InsTitleLabel->setBackColor(result.colour);
    form.InsLabel->setBackColor(result.colour);
    form.InsLabel->setFontSize(result.fontSize);
    form.InsLabel->setCaption(Q(result.message));
    form.ArrangeControls();
}

void ShowReadingResults(RS232Form& form, const Evaluation& ev) {
    form.WristResultLabel->setText(Q(ev.wristLabel));
    form.LeftResultLabel->setText(Q(ev.leftLabel));
    form.RightResultLabel->setText(Q(ev.rightLabel));
    // A limit without a value leaves its label as Form_Load filled it.
    if (ev.limits.wristLo) form.WristLoLabel->setCaption(Q(*ev.limits.wristLo));
    if (ev.limits.wristHi) form.WristHiLabel->setCaption(Q(*ev.limits.wristHi));
    if (ev.limits.footLo) form.FootLoLabel->setCaption(Q(*ev.limits.footLo));
    if (ev.limits.footHi) form.FootHiLabel->setCaption(Q(*ev.limits.footHi));
    if (ev.otherStrapNote) {
        form.OtherStrapLabel->setCaption(Q(*ev.otherStrapNote));
        // Nothing here hides the note again, so it stays visible until the window is next loaded.
        form.OtherStrapLabel->setVisible(true);
    }
    form.ArrangeControls();
}

// The test window while it is loaded, nullptr once it has gone. The
// evaluation waits (the line pulse to the meter, the events it lets run);
// the employee may close the window meanwhile, and touching it then would
// load a fresh one that nobody sees.
RS232Form* LoadedTestWindow() { return qtwin::IsLoaded<RS232Form>() ? &qtwin::Instance<RS232Form>() : nullptr; }

void CheckReadings() {
    SharedState& g = G();
    // Set before anything else, so that a Timer1 tick arriving during the waits below finds the
    // reading already taken.
    g.ReadingEvaluated = -1;

    serial::SerialPort& port = MeterPort();
    // The reply has to be completed before ParseMeterReply reads it; the external control edition
    // also passes the text to the bridge's log.
    if (g.ExternalControlEdition)
        CompleteShortMeterReply(port, [](const std::string& text) { ControllerBridge().AddTextToLog(text); });
    else
        CompleteShortMeterReply(port);
    ParseMeterReply();
    const EmployeeRecord& e = CurrentEmployee();
    Evaluation ev = EvaluateReading(e, g, g.ShowNonRequiredStrapResults, g.LanguageOffset);
    // The meter has its answer before any window changes; the windows are
    // brought up to date while the gap before its line pulse runs.
    const bool answered = !ev.commFailure && ResultSender().SendResultBytes();

    qtwin::Unload<PressForm>();
    qtwin::Unload<CartoonForm>();
    if (TestStation().closeMessageWindow) TestStation().closeMessageWindow();
    RS232Form* form = LoadedTestWindow();
    if (form) form->RSinLabel->setCaption(Latin(g.MeterReplyText));
    // A communications failure changes no limit and brings no note.
    if (form) ShowReadingResults(*form, ev);

    if (ev.commFailure) {
        // The record is written before the message, so the failure is logged even if the window
        // has gone by then.
        WriteTestRecord(g.TestStationId);
        if (LoadedTestWindow()) ShowFailedTest(ev.result.message, ev.result.title);
    } else {
        if (form) {
            // Touching the press window's timer loads it again, hidden.
            qtwin::Instance<PressForm>().Timer1->setEnabled(false);
        }
        // The pulse follows only when the result bytes were sent.
        if (answered) ResultSender().FinishResultPulse();
        // Events ran during the pulse: the window may have gone with its
        // press window, which must then stay gone.
        form = LoadedTestWindow();
        if (form) {
            qtwin::Instance<PressForm>().Timer1->setEnabled(true);
            // A failed test brings the cartoon window to the front, with the press window lowered
            // beneath it.
            if (g.TestFailCode > 0) {
                qtwin::Instance<PressForm>().lower();
                CartoonForm& cartoon = qtwin::Instance<CartoonForm>();
                qtwin::Show(cartoon);
                cartoon.raise();
                qtwin::Instance<PressForm>().lower();
            }
            ShowResultMessage(*form, ev.result);
            if (ev.result.failed) BeepNineTimes();
            // Lets the result paint before the slower logging starts. The employee may close the
            // window during these events, so the pointer is fetched again.
            host::DoEvents(0);
            form = LoadedTestWindow();
        }
        // The reading is logged whether or not the window is still there.
        if (form) {
            // The leave timer is held while the record is written, so it cannot close the window
            // in the middle. Its earlier state is restored, so a timer that was off stays off.
            const bool leaveOn = form->LeaveFormTimer->enabled();
            form->LeaveFormTimer->setEnabled(false);
            WriteTestRecord(g.TestStationId);
            form->LeaveFormTimer->setEnabled(leaveOn);
        } else {
            WriteTestRecord(g.TestStationId);
        }
    }

    if (g.TestFailCode == 0) PrintPassTag();
    if (g.ExternalControlEdition) {  // the controller bridge leads the window from here
        TellBridgeReadingEvaluated(g.TestFailCode == 16);
        return;
    }

    RS232Form* f = LoadedTestWindow();
    if (!f) return;  // closed meanwhile: nothing to re-arm or keep open
    // After a failure, or with NoMonitorFlag at -1, the same window waits for another reading. The
    // leave timer starts afresh with the retest time, so 2.5 seconds become 2500 ms.
    if (g.TestFailCode > 0 || g.NoMonitorFlag == -1) {
        ResetMeterReading();
        qtwin::Show(qtwin::Instance<PressForm>());
        ResetMeterReading();
        f->CancelButton->setFocus(Qt::OtherFocusReason);
        f->LeaveFormTimer->setEnabled(false);
        f->LeaveFormTimer->setInterval(WholeMs(g.SecondsToRetest));
        f->LeaveFormTimer->setEnabled(true);
    } else if (g.NoMonitorFlag == 0) {
        // After a pass the reading stays marked as evaluated, so Timer1 starts no further
        // evaluation while the result is shown. With any other NoMonitorFlag value the leave timer
        // keeps the interval it had.
        g.ReadingEvaluated = -1;
        f->LeaveFormTimer->setEnabled(false);
        f->LeaveFormTimer->setInterval(WholeMs(g.Rs232StayOpenSeconds));
        f->LeaveFormTimer->setEnabled(true);
    }
}

// --- helpers ---------------------------------------------------------------------

bool StartClockSynchronisation(const std::string& appDirectory) {
    // NET.BAT and NET.PIF ask for the platform's network time command; the
    // system keeps its own clock here, so nothing is started for them.
    std::error_code ec;
    // An empty program directory means the current one.
    const std::filesystem::path dir(appDirectory.empty() ? std::string(".") : appDirectory);
    const std::filesystem::path file = FindFileNoCase(dir, "SYNCH.BAT");
    // The error code overload reports a failed lookup as false instead of throwing, and the window
    // then simply loads without the script.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
    // The directory is checked along with the file, because whoever can write to it can put
    // another file under the same name.
    if (WritableByOthers(file) || WritableByOthers(dir)) return false;
    // The path is passed as its own argument, so spaces in it need no quoting.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {Q(file.string())}, Q(dir.string()));
}

// Pads with zeros to a fixed width: 5 March 2024 becomes "03-05-2024".
std::string TestDateText(double now) {
    const CivilDate d = DatePart(now);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month, d.day, d.year);
    return buf;
}

// The hour is padded too, so seven seconds past 9:05 in the morning reads "09:05:07".
std::string TestTimeText(double now) {
    const ClockTime t = TimePart(now);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

}  // namespace velmora
