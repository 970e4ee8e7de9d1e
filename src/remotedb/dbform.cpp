/*
 * Builds the setup window for the remote names data base and carries its fields between the
 * widgets and the shared state G(). The constructor makes and places the widgets; Form_Load fills
 * them from LoadDbForm, and values() gathers them again for the buttons. OK applies everything and
 * closes, Import and Export store the texts and stay open, and Cancel only closes.
 * RemoteNamesDataBaseCommand runs the window modally, then writes the settings file and loads it
 * again however the window was closed.
 */
#include "remotedb/dbform.h"

#include <algorithm>

#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "remotedb/names_transfer.h"
#include "remotedb/setup_window_text.h"

namespace velmora {

using host::fromQ;
using host::toQ;

// The order is tied to the usage number: caption i belongs to the radio button for usage i + 1, so
// the third text describes usage 3. Moving a caption alone would make the window describe a
// different choice from the one it stores.
const char* const DbFormUsageCaptions[4] = {
    "Only read the name from the remote data base if it is not in the Names,txt file, then add it to the "
    "names.txt file.",
    "Only read the name from the remote data base, never from the names.txt file.",
    "Import the remote data base to the names.txt file on bootup.  Always try reading the name from the remote "
    "database but use the names.txt file if the database is unavailable.",
    "Never read the name from the remote data base, always use the names.txt file.",
};

DbForm::DbForm() {
    setWindowTitle(QStringLiteral("Names Data Base Setup Window"));
    auto box = [this](const char* caption, int x, int y, int labelWidth, int boxWidth) {
        return SetupTextBox(this, caption, x, y, labelWidth, boxWidth);
    };

    // The connect string and the three prefixes, wide, at the top.
    constexpr int left = 12, labelW = 132, wideW = 520;
    RemoteDbConnectStringText = box("Connect string", left, 12, labelW, wideW);
    SetupLabel(this, "Can leave connect string blank if data base does not exist.", left + labelW + 4, 35, wideW);
    SqlReadText = box("SQL read prefix", left, 60, labelW, wideW);
    SqlWriteText = box("SQL write prefix", left, 88, labelW, wideW);
    SqlDeleteText = box("SQL delete prefix", left, 116, labelW, wideW);

    // The column names in two columns.
    constexpr int fieldW = 150, rightX = 318, rightLabelW = 176;
    LastNameText = box("Last name field", left, 156, labelW, fieldW);
    FirstNameText = box("First name field", left, 184, labelW, fieldW);
    BadgeText = box("Badge field", left, 212, labelW, fieldW);
    IDText = box("Id field", left, 240, labelW, fieldW);
    GroupText = box("Group field", left, 268, labelW, fieldW);
    WristUsedText = box("aux Wrist used field", rightX, 212, rightLabelW, fieldW);
    FootUsedText = box("aux Foot used field", rightX, 240, rightLabelW, fieldW);
    CertificationExpirationText = box("aux Cert expire field", rightX, 268, rightLabelW, fieldW);

    // The usage options, and the buttons on their right.
    constexpr int frameW = 440, optionW = frameW - 40;
    UsageFrame = new QGroupBox(QStringLiteral("Usage"), this);
    UsageFrame->setGeometry(left, 306, frameW, 236);
    // The radio members are handed over by address and filled in here, so this has to come before
    // the tab order below reads them.
    AddUsageOptions(UsageFrame, DbFormUsageCaptions, optionW, 10,
                    {&UsageRadio1, &UsageRadio2, &UsageRadio3, &UsageRadio4});

    constexpr int buttonX = left + frameW + 16, buttonW = 176;
    auto button = [this](const char* caption, int top, int height) {
        return SetupButton(this, caption, buttonX, top, buttonW, height);
    };
    ImportNamesBut = button("Import names.txt file from remote database", 312, 44);
    ExportNamesBut = button("Export names.txt file to remote database", 364, 44);
    OKBut = button("OK", 416, 28);
    CancelBut = button("Cancel", 452, 28);
    HelpBut = button("Help", 488, 28);

    // The time-out at the bottom.
    const int bottom = std::max(UsageFrame->geometry().bottom(), HelpBut->geometry().bottom()) + 14;
    TimeoutText = box("Max database login secs", left, bottom, 176, 60);
    SetupLabel(this, "Note: some operating system may have an 8 sec min", left + 176 + 4 + 60 + 10, bottom, 330);
    // The width is the left margin, label, gap, wide box and right margin: 12 + 132 + 4 + 520 + 12
    // = 680.
    setFixedSize(left + labelW + 4 + wideW + 12, bottom + 21 + 14);

    QWidget* order[] = {RemoteDbConnectStringText, SqlReadText, SqlWriteText, SqlDeleteText, LastNameText,
                        FirstNameText, BadgeText, IDText, GroupText, WristUsedText, FootUsedText,
                        CertificationExpirationText, UsageRadio1, UsageRadio2, UsageRadio3, UsageRadio4,
                        ImportNamesBut, ExportNamesBut, OKBut, CancelBut, HelpBut, TimeoutText};
    // Each call links one neighbouring pair, so the chain must be built from front to back. Id
    // comes before Group here, as on the screen, unlike in TextBoxes().
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    setCancelButton(CancelBut);
    // With the form as context object, Qt drops these connections when the form is destroyed.
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
    connect(ExportNamesBut, &QPushButton::clicked, this, [this] { ExportNamesBut_Click(); });
    connect(ImportNamesBut, &QPushButton::clicked, this, [this] { ImportNamesBut_Click(); });
}

// The position in this array is the index into DbFormValues::texts, for loading and for reading
// back. Group stands before Id, so this order must not be rearranged to match the screen.
std::array<QLineEdit*, DbFormTextCount> DbForm::TextBoxes() const {
    return {RemoteDbConnectStringText, SqlReadText, SqlWriteText, SqlDeleteText, LastNameText, FirstNameText,
            BadgeText, GroupText, IDText, WristUsedText, FootUsedText, CertificationExpirationText};
}

void DbForm::Form_Load() {
    const DbFormValues v = LoadDbForm(G());
    const auto boxes = TextBoxes();
    for (std::size_t i = 0; i < DbFormTextCount; ++i) {
        boxes[i]->setText(toQ(v.texts[i]));
        boxes[i]->setCursorPosition(0);  // a long connect string shows its start
    }
    QRadioButton* radios[] = {UsageRadio1, UsageRadio2, UsageRadio3, UsageRadio4};
    // Usage counts from 1 and the array from 0: usage 3 checks radios[2]. The value must lie in 1
    // to 4.
    radios[v.usage - 1]->setChecked(true);
    TimeoutText->setText(toQ(v.timeout));
}

DbFormValues DbForm::values() const {
    DbFormValues v;
    const auto boxes = TextBoxes();
    for (std::size_t i = 0; i < DbFormTextCount; ++i) v.texts[i] = fromQ(boxes[i]->text());
    // Usage 4 is what remains when none of the first three is checked, so it also results when no
    // button is checked at all.
    v.usage = UsageRadio1->isChecked() ? 1 : UsageRadio2->isChecked() ? 2 : UsageRadio3->isChecked() ? 3 : 4;
    v.timeout = fromQ(TimeoutText->text());
    return v;
}

// The widgets are read first and the form is unloaded last, since values() needs them alive.
void DbForm::OKBut_Click() {
    ApplyDbFormOk(values(), G());
    if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().EnableMenues();
    TellRebootWhenImporting(G());
    qtwin::Unload<DbForm>();
}

void DbForm::CancelBut_Click() { qtwin::Unload<DbForm>(); }

void DbForm::HelpBut_Click() {
    const SharedState& g = G();
    if (!ShowHelpFileInViewer(QStringLiteral("Remote Data Base Help"), g.HelpRemoteNamesDataBasePath))
        host::Ask(" Error opening " + g.HelpRemoteNamesDataBasePath, "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
}

// The transfer takes no arguments, so the edited texts are put into G() before it is called. Only
// StoreDbFormTexts runs here, not ApplyDbFormOk, and a later Cancel does not itself put the former
// texts back.
void DbForm::ExportNamesBut_Click() {
    StoreDbFormTexts(values(), G());
    AskAndExportNames();
}

void DbForm::ImportNamesBut_Click() {
    StoreDbFormTexts(values(), G());
    AskAndImportNames();
}

// Saving waits for the modal window to close and does not ask which button closed it, so texts
// stored by Import or Export are in G() at that point even after Cancel. The write must precede
// LoadSettings, which would otherwise read the file as it was before the edits. The menus are set
// last, after the reload.
void RemoteNamesDataBaseCommand() {
    qtwin::ShowModal(qtwin::Instance<DbForm>());
    WriteSettingsFile();
    LoadSettings();
    if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().EnableMenues();
}

}  // namespace velmora
