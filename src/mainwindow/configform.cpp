/*
 * Shows the program's settings in a dialog and hands the edited values on when OK is pressed. The
 * constructor builds the controls without values; Form_Load fills them from the shared state
 * through LoadConfigForm, and Values gathers them again into the same kind of struct. OKBut_Click
 * passes that struct to ApplyConfigOk, which gets the shared state and the effects on the main
 * window as well. Editing a control changes nothing outside the dialog until then, so Cancel just
 * unloads the form.
 */
#include "mainwindow/configform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "core/language.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dialogform.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

// QLineEdit stops at 32767 characters by default; the maximum is raised so that the box itself
// does not cut a long text. The minimum width is measured in the box's own font, so it follows the
// font size.
QLineEdit* textBox(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(INT_MAX);
    // Room for a colour's eight hexadecimal digits, or a number.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("FFFFFFFF")) + 16);
    return e;
}

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// Shows a message with an OK button; the answer is of no interest and is dropped.
void say(const std::string& text, host::Icon icon = host::Icon::None) {
    host::Ask(text, "Velmora", host::Buttons::Ok, icon);
}

}  // namespace

// One object for the whole program, created on the first call and returned by reference, so that
// what is set in it from outside the dialog is there when OK is pressed.
ConfigOkEffects& Configform::MainWindowEffects() {
    static ConfigOkEffects effects;
    return effects;
}

// Creates and arranges the controls and connects the buttons. The fields stay empty until
// Form_Load runs.
Configform::Configform() {
    setWindowTitle(QStringLiteral("Configuration Window"));
    // Two columns, so that the dialog fits a 1024 x 768 screen: the text
    // settings on the left (caption, box, hint), the check boxes, the
    // language list and the colours on the right; the buttons under both.
    auto* grid = new QGridLayout;
    // The next free row of the left grid; add captures it by reference and moves it on after each
    // setting.
    int row = 0;
    // A hint wraps, but never gets narrower than the sample text, which keeps a long hint from
    // being squeezed into a tall column of single words.
    auto hintLabel = [this](const char* text) {
        QLabel* h = label(text, this);
        h->setWordWrap(true);
        h->setMinimumWidth(h->fontMetrics().horizontalAdvance(QStringLiteral("( Typically 7.5 , and set Landscape")));
        return h;
    };
    // A box without a hint reaches under the hints (long paths and messages).
    auto add = [&](const char* caption, QWidget* control, const char* hint = nullptr) {
        grid->addWidget(label(caption, this), row, 0);
        grid->addWidget(control, row, 1, 1, hint ? 1 : 2);
        if (hint) grid->addWidget(hintLabel(hint), row, 2);
        ++row;
    };
    CompanyNameTextBox = textBox(this);
    add("Company Name:", CompanyNameTextBox);
    ComPortTextBox = textBox(this);
    add("Comm Port:", ComPortTextBox, "( Usually 1-15 depending on which comm board.)");
    PrinterFontSizeTextBox = textBox(this);
    add("Printer Font Size:", PrinterFontSizeTextBox, "( Typically 7.5 , and set Landscape mode for monthly report.)");
    ChangeFontNameBut = new QPushButton(QStringLiteral("Change Font Name"), this);
    PrinterFontNameLabel = new QLabel(this);
    grid->addWidget(label("Printer Font Name:", this), row, 0);
    grid->addWidget(PrinterFontNameLabel, row, 1);
    // This row holds three widgets of its own and so bypasses add; the last of the three calls
    // moves the row on.
    grid->addWidget(ChangeFontNameBut, row++, 2, Qt::AlignLeft);
    IgnoreWorkGroupTextBox = textBox(this);
    add("Ignore workgroup:", IgnoreWorkGroupTextBox, "(The workgroup ID that will be ignored by exception reports.)");
    TagText = textBox(this);
    // The blanks of this hint push its end onto a line of its own.
    add("Print a tag of type:", TagText,
        "( Prints a tag when an employee passes, 0 for none, 1 for S600,                      2 for generic.)");
    PasswordExpirationTimeText = textBox(this);
    add("Password expire time:", PasswordExpirationTimeText, "( minutes.  0 = infinite.)");
    AltViewerText = textBox(this);
    add("Alt. viewer program", AltViewerText);
    RetestTimeText = textBox(this);
    add("Max retest time (secs):", RetestTimeText);
    TestTimeText = textBox(this);
    add("Max test time:", TestTimeText);
    GoodReadingStayOnTimeText = textBox(this);
    add("Good reading time:", GoodReadingStayOnTimeText);
    WelcomeText = textBox(this);
    add("Welcome message", WelcomeText);
    ScanBadgeText = textBox(this);
    add("Scan badge message", ScanBadgeText);
    // The empty row after the last setting takes up spare height, so the settings stay together at
    // the top.
    grid->setRowStretch(row, 1);

    auto* checks = new QGridLayout;
    int crow = 0;
    // Unlike add, this does not move crow on, so two boxes can share a row, one in column 0 and
    // one in column 2. The code after it has to advance the row, or the next box lands on top of
    // this one.
    auto check = [&](const char* text, int col) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        checks->addWidget(c, crow, col);
        return c;
    };
    AllowOfflineTestingCheck = check("Allow offline testing", 0);
    checks->addWidget(hintLabel("( Will not charge battery and will allow unauthorized door entry)"), crow, 1, 1, 3);
    ++crow;
    ShowFailedExceptionsCheck = check("Show failures only", 0);
    checks->addWidget(label(" on exception reports.", this), crow, 1, 1, 3);
    ++crow;
    DisableScreenSaverCheck = check("Disable screen saver", 0);
    ++crow;
    checks->addWidget(label("Language", this), crow++, 0);
    LanguageList = new QListWidget(this);
    LanguageList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list spans all four columns; its height is set in Form_Load, when the number of
    // languages is known.
    checks->addWidget(LanguageList, crow++, 0, 1, 4);
    MinimizingCheck = check("Allow minimizing form", 0);
    ExitCheck = check("Record exit times", 2);
    ++crow;
    DisableWristInReportsCheck = check("Disable wrist in reports*", 0);
    ReducingCheck = check("Allow reducing form", 2);
    ++crow;
    checks->addWidget(label("Station ID", this), crow, 2);
    StationIdText = textBox(this);
    checks->addWidget(StationIdText, crow, 3);
    DisableLFootInReportsCheck = check("Disable left foot in reports*", 0);
    ++crow;
    HideTitleOnBootCheck = check("Hide title form on boot", 2);
    DisableRFootInReportsCheck = check("Disable right foot in reports*", 0);
    ++crow;
    Format12HrCheck = check("Use 12Hr format in reports*", 0);
    ++crow;
    // Takes the member pointer by reference, because the box is created in here and the member has
    // to point to it afterwards. It moves the row on itself.
    auto colour = [&](const char* caption, QLineEdit*& box, const char* hint) {
        checks->addWidget(label(caption, this), crow, 0);
        box = textBox(this);
        checks->addWidget(box, crow, 1);
        checks->addWidget(label(hint, this), crow, 2, 1, 2);
        ++crow;
    };
    // In BBGGRR order FFFF80 means blue FF, green FF and red 80, a light cyan; FF0000 in the next
    // line is pure blue, not red.
    colour("Background color", BackgroundColorText, "(Typically FFFF80 in BBGGRR order)");
    colour("Font color", ForegroundColorText, "(Typically FF0000)");
    colour("Font blink color", ForegroundColorBlinkText, "(Typically 0)");
    checks->setRowStretch(crow, 1);

    OKBut = new QPushButton(QStringLiteral("OK"), this);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    HelpBut = new QPushButton(QStringLiteral("Help"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKBut);
    buttons->addWidget(CancelBut);
    buttons->addWidget(HelpBut);

    auto* columns = new QHBoxLayout;
    columns->addLayout(grid, 1);
    columns->addSpacing(12);
    columns->addLayout(checks);
    // Giving the outermost layout this form as its parent installs it; the layouts added to it are
    // then owned through it.
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);

    // The order in which Tab visits the controls. It differs in places from the layout, for
    // instance the background colour comes before the 12-hour box, so a new control has to be
    // entered here as well as placed above.
    QWidget* order[] = {CompanyNameTextBox, ComPortTextBox, PrinterFontSizeTextBox, ChangeFontNameBut,
                        IgnoreWorkGroupTextBox, TagText, PasswordExpirationTimeText, AltViewerText, RetestTimeText,
                        TestTimeText, GoodReadingStayOnTimeText, WelcomeText, ScanBadgeText, AllowOfflineTestingCheck,
                        ShowFailedExceptionsCheck, DisableScreenSaverCheck, LanguageList, MinimizingCheck, ExitCheck,
                        DisableWristInReportsCheck, ReducingCheck, StationIdText, DisableLFootInReportsCheck,
                        HideTitleOnBootCheck, DisableRFootInReportsCheck, BackgroundColorText, Format12HrCheck,
                        ForegroundColorText, ForegroundColorBlinkText, OKBut, CancelBut, HelpBut};
    // Links each control to the one before it. The pairs have to be set from front to back for the
    // chain to hold.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    setCancelButton(CancelBut);
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(ChangeFontNameBut, &QPushButton::clicked, this, [this] { ChangeFontNameBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
}

// Copies the settings into the controls. The language tables have to be set up before
// LoadConfigForm, which is given the mask and the names.
void Configform::Form_Load() {
    SharedState& g = G();
    // Before a settings file was ever read (the first start) the edition's
    // languages are not known yet; the list still offers them.
    if (g.LanguageMask == 0) SetLanguageTables();
    // The port as it was before any edit; OKBut_Click hands it to ApplyConfigOk next to the edited
    // values.
    portAtLoad_ = g.ComboComport;
    ConfigFormValues v = LoadConfigForm(g, g.LanguageMask, g.LanguageNames, EditionCode, g.ChineseLanguage);
    CompanyNameTextBox->setText(toQ(v.CompanyName));
    ComPortTextBox->setText(toQ(v.ComPort));
    PrinterFontSizeTextBox->setText(toQ(v.PrinterFontSize));
    PrinterFontNameLabel->setText(toQ(v.PrinterFontNameLabel));
    IgnoreWorkGroupTextBox->setText(toQ(v.IgnoreWorkGroup));
    PasswordExpirationTimeText->setText(toQ(v.PasswordExpirationTime));
    RetestTimeText->setText(toQ(v.RetestTime));
    TestTimeText->setText(toQ(v.TestTime));
    GoodReadingStayOnTimeText->setText(toQ(v.GoodReadingStayOnTime));
    AltViewerText->setText(toQ(v.AltViewer));
    WelcomeText->setText(toQ(v.Welcome));
    ScanBadgeText->setText(toQ(v.ScanBadge));
    AllowOfflineTestingCheck->setChecked(v.AllowOfflineTesting);
    ShowFailedExceptionsCheck->setChecked(v.ShowFailedExceptions);
    DisableScreenSaverCheck->setChecked(v.DisableScreenSaver);
    MinimizingCheck->setChecked(v.Minimizing);
    ReducingCheck->setChecked(v.Reducing);
    ExitCheck->setChecked(v.Exit);
    TagText->setText(toQ(v.TagText));
    // Emptied first, so that loading the form again does not list the languages twice.
    LanguageList->clear();
    for (const std::string& e : v.LanguageEntries) LanguageList->addItem(toQ(e));
    // Every entry shows, without a scroll bar.
    const int rows = std::max(1, LanguageList->count());
    // Rows times the height of the first row, plus the frame above and below: 4 entries of 18
    // pixels with a frame of 1 give 74. This counts on all rows being equally high.
    LanguageList->setFixedHeight(rows * LanguageList->sizeHintForRow(0) + 2 * LanguageList->frameWidth());
    LanguageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A negative index means that no entry is highlighted, and the list is then left alone.
    if (v.LanguageHighlighted >= 0) LanguageList->setCurrentRow(v.LanguageHighlighted);
    // Whether this box, the station ID and the title box can be edited is decided by
    // LoadConfigForm, not here.
    ExitCheck->setEnabled(v.ExitEnabled);
    StationIdText->setEnabled(v.StationIdEnabled);
    StationIdText->setText(toQ(v.StationId));
    BackgroundColorText->setText(toQ(v.BackgroundColor));
    ForegroundColorText->setText(toQ(v.ForegroundColor));
    ForegroundColorBlinkText->setText(toQ(v.ForegroundColorBlink));
    HideTitleOnBootCheck->setEnabled(v.HideTitleOnBootEnabled);
    HideTitleOnBootCheck->setChecked(v.HideTitleOnBoot);
    Format12HrCheck->setChecked(v.Format12Hr);
    DisableRFootInReportsCheck->setChecked(v.DisableRFootInReports);
    DisableLFootInReportsCheck->setChecked(v.DisableLFootInReports);
    DisableWristInReportsCheck->setChecked(v.DisableWristInReports);
}

// The counterpart of Form_Load: reads the controls into a plain struct, so that ApplyConfigOk
// needs no access to the widgets. A setting added to one of the two has to be added to the other,
// or it is shown but not passed on, or the reverse. Texts are handed over as typed, without any
// check.
ConfigFormValues Configform::Values() const {
    ConfigFormValues v;
    v.CompanyName = fromQ(CompanyNameTextBox->text());
    v.ComPort = fromQ(ComPortTextBox->text());
    v.PrinterFontSize = fromQ(PrinterFontSizeTextBox->text());
    v.PrinterFontNameLabel = fromQ(PrinterFontNameLabel->text());
    v.IgnoreWorkGroup = fromQ(IgnoreWorkGroupTextBox->text());
    v.TagText = fromQ(TagText->text());
    v.PasswordExpirationTime = fromQ(PasswordExpirationTimeText->text());
    v.AltViewer = fromQ(AltViewerText->text());
    v.RetestTime = fromQ(RetestTimeText->text());
    v.TestTime = fromQ(TestTimeText->text());
    v.GoodReadingStayOnTime = fromQ(GoodReadingStayOnTimeText->text());
    v.Welcome = fromQ(WelcomeText->text());
    v.ScanBadge = fromQ(ScanBadgeText->text());
    v.AllowOfflineTesting = AllowOfflineTestingCheck->isChecked();
    v.ShowFailedExceptions = ShowFailedExceptionsCheck->isChecked();
    v.DisableScreenSaver = DisableScreenSaverCheck->isChecked();
    for (int i = 0; i < LanguageList->count(); ++i) v.LanguageEntries.push_back(fromQ(LanguageList->item(i)->text()));
    // A list can have a current item that is not selected, so both are tested; -1 stands for no
    // highlighted language, as in Form_Load.
    v.LanguageHighlighted = LanguageList->currentItem() && LanguageList->currentItem()->isSelected()
                                ? LanguageList->currentRow()
                                : -1;
    // The entry under a point just inside the top left corner is the first visible one; an empty
    // list has none there and gives 0.
    QModelIndex top = LanguageList->indexAt(QPoint(1, 1));
    v.LanguageTopVisible = top.isValid() ? top.row() : 0;
    v.Minimizing = MinimizingCheck->isChecked();
    v.Exit = ExitCheck->isChecked();
    // The enabled states travel along with the values, so that a disabled box can be told from one
    // that was left unticked.
    v.ExitEnabled = ExitCheck->isEnabled();
    v.DisableWristInReports = DisableWristInReportsCheck->isChecked();
    v.Reducing = ReducingCheck->isChecked();
    v.StationId = fromQ(StationIdText->text());
    v.StationIdEnabled = StationIdText->isEnabled();
    v.DisableLFootInReports = DisableLFootInReportsCheck->isChecked();
    v.HideTitleOnBoot = HideTitleOnBootCheck->isChecked();
    v.HideTitleOnBootEnabled = HideTitleOnBootCheck->isEnabled();
    v.DisableRFootInReports = DisableRFootInReportsCheck->isChecked();
    v.BackgroundColor = fromQ(BackgroundColorText->text());
    v.Format12Hr = Format12HrCheck->isChecked();
    v.ForegroundColor = fromQ(ForegroundColorText->text());
    v.ForegroundColorBlink = fromQ(ForegroundColorBlinkText->text());
    return v;
}

void Configform::OKBut_Click() {
    // A copy, so that adding the comma routine here does not alter the shared object.
    ConfigOkEffects fx = MainWindowEffects();
    fx.removeCommas = [](const std::string& t) { return RemoveCommas(t); };
    ConfigOkOutcome out = ApplyConfigOk(Values(), portAtLoad_, G(), fx);
    // Brings the box in line with the outcome when ApplyConfigOk reports that it took the wrist
    // tick back.
    if (out.wristBoxUnticked) DisableWristInReportsCheck->setChecked(false);
    // Stays last, so that no control is touched after the form is unloaded.
    qtwin::Unload<Configform>();
}

void Configform::CancelBut_Click() { qtwin::Unload<Configform>(); }

// Lets the user pick a font and puts its name into the label. The shared state is not changed
// here; the name reaches it by way of Values when OK is pressed. A size picked in the dialog is
// not taken over, since the size has a text box of its own.
void Configform::ChangeFontNameBut_Click() {
    say("Please enter the printer Font Name (Courier or fixed width font) for the report. Setup printer for "
        "landscape mode.");
    SharedState& g = G();
    DialogForm& d = qtwin::Instance<DialogForm>();
    d.CMDialog1.Flags = 3 | 256;  // screen and printer fonts, effects
    // The dialog starts from the font in the shared state, so a name picked earlier but not yet
    // confirmed with OK is not preselected.
    d.CMDialog1.FontSize = g.PrinterFontSize;
    d.CMDialog1.FontName = g.PrinterFontName;
    bool chosen = d.CMDialog1.ShowFont();
    // Copied out before the dialog form is unloaded, as its fields are not to be read after that.
    std::string name = d.CMDialog1.FontName;
    qtwin::Unload<DialogForm>();
    // A confirmed dialog without a font name is treated like a cancelled one, so the label never
    // becomes empty this way.
    if (chosen && !name.empty())
        PrinterFontNameLabel->setText(toQ(name));
    else
        say(" Cancel pressed or error");
}

// Opens the configuration help in the viewer; if that reports failure, the message names the path
// that was tried.
void Configform::HelpBut_Click() {
    const SharedState& g = G();
    if (!ShowHelpFileInViewer(QStringLiteral("Help"), g.HelpConfigPath))
        say(" Error opening " + g.HelpConfigPath, host::Icon::Exclamation);
}

}  // namespace velmora
