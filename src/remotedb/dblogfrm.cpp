#include "remotedb/dblogfrm.h"

#include <QPointer>

#include <algorithm>

#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "platform/host.h"
#include "platform/qt/hourglass.h"
#include "platform/qt/qthost.h"
#include "remotedb/results_import.h"
#include "remotedb/setup_window_text.h"

namespace velmora {

using host::fromQ;
using host::toQ;

const char* const DbLogFrmUsageCaptions[4] = {
    "Add test data to log.txt file and remote data base",
    "Add test data to remote data base only",
    "Add test data to remote data base only, but use Log.txt as a buffer if remote data base is not available",
    "Add test data to log.txt file only",
};

DbLogFrm::DbLogFrm() {
    setWindowTitle(QStringLiteral("Test Results data base configuration form"));
    const auto& rows = DbLogFrmTextRows();
    std::size_t next = 0;
    auto box = [&](int x, int y, int labelWidth, int boxWidth) {
        return SetupTextBox(this, rows[next++].label, x, y, labelWidth, boxWidth);
    };

    // The connect string and the three prefixes, wide, at the top.
    constexpr int left = 12, labelW = 132, wideW = 560;
    RemoteDbConnectStringText = box(left, 12, labelW, wideW);
    SqlWriteText = box(left, 40, labelW, wideW);
    SqlReadText = box(left, 68, labelW, wideW);
    SqlDeleteText = box(left, 96, labelW, wideW);

    // The column names in two columns, the right one starting level with the
    // date-time box.
    constexpr int top = 136, step = 28, colLabelW = 180, fieldW = 150, rightX = 364;
    DateTimeText = box(left, top, colLabelW, fieldW);
    LastNameText = box(left, top + 2 * step, colLabelW, fieldW);
    FirstNameText = box(left, top + 3 * step, colLabelW, fieldW);
    GroupText = box(left, top + 4 * step, colLabelW, fieldW);
    IDText = box(left, top + step, colLabelW, fieldW);
    // The boxes above were made in the rows' order, the ID box placed second.
    QLineEdit** right[] = {&WristStatText,  &LeftFootStatText, &RightFootStatText, &WristResText,
                           &LeftFootResText, &RightFootResText, &StationIdText,     &GmtDiffText};
    for (int i = 0; i < 8; ++i) *right[i] = box(rightX, top + i * step, colLabelW, fieldW);
    const int columnsBottom = top + 7 * step + 21;

    // The usage options at the bottom left.
    constexpr int frameW = 336, optionW = frameW - 44;
    const int frameTop = top + 5 * step + 4;
    UsageFrame = new QGroupBox(QStringLiteral("Usage"), this);
    UsageFrame->setGeometry(left, frameTop, frameW, 0);
    AddUsageOptions(UsageFrame, DbLogFrmUsageCaptions, optionW, 8,
                    {&UsageRadio1, &UsageRadio2, &UsageRadio3, &UsageRadio4});

    // Under the right column: Import, Export and Delete, and beside them OK,
    // Cancel, Help and Test.
    constexpr int buttonW = 190, smallW = 110;
    const int buttonsTop = columnsBottom + 16;
    ImportDataBut = SetupButton(this, "Import data from remote data base", rightX, buttonsTop, buttonW, 44);
    ExportDataBut = SetupButton(this, "Export data to remote data base", rightX, buttonsTop + 52, buttonW, 44);
    DeleteRemoteDataBut = SetupButton(this, "Delete data from remote data base", rightX, buttonsTop + 104, buttonW, 44);
    const int smallX = rightX + buttonW + 16;
    OKBut = SetupButton(this, "OK", smallX, buttonsTop, smallW, 30);
    CancelBut = SetupButton(this, "Cancel", smallX, buttonsTop + 38, smallW, 30);
    HelpBut = SetupButton(this, "Help", smallX, buttonsTop + 76, smallW, 30);
    TestBut = SetupButton(this, "Test", smallX, buttonsTop + 114, smallW, 30);

    const int bottom = std::max(UsageFrame->geometry().bottom(), DeleteRemoteDataBut->geometry().bottom()) + 14;
    setFixedSize(std::max(left + labelW + 4 + wideW, smallX + smallW) + 12, bottom);

    QWidget* order[] = {RemoteDbConnectStringText, SqlWriteText, SqlReadText, SqlDeleteText, DateTimeText, IDText,
                        LastNameText, FirstNameText, GroupText, WristStatText, LeftFootStatText, RightFootStatText,
                        WristResText, LeftFootResText, RightFootResText, StationIdText, GmtDiffText, UsageRadio1,
                        UsageRadio2, UsageRadio3, UsageRadio4, ImportDataBut, ExportDataBut, DeleteRemoteDataBut,
                        OKBut, CancelBut, HelpBut, TestBut};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    setCancelButton(CancelBut);
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
    connect(ExportDataBut, &QPushButton::clicked, this, [this] { ExportDataBut_Click(); });
    connect(ImportDataBut, &QPushButton::clicked, this, [this] { ImportDataBut_Click(); });
    connect(DeleteRemoteDataBut, &QPushButton::clicked, this, [this] { DeleteRemoteDataBut_Click(); });
    connect(TestBut, &QPushButton::clicked, this, [this] { TestBut_Click(); });
}

std::array<QLineEdit*, DbLogFrmTextCount> DbLogFrm::TextBoxes() const {
    return {RemoteDbConnectStringText, SqlWriteText,     SqlReadText,       SqlDeleteText, DateTimeText,
            LastNameText,              FirstNameText,    GroupText,         IDText,        WristStatText,
            LeftFootStatText,          RightFootStatText, WristResText,     LeftFootResText, RightFootResText,
            StationIdText,             GmtDiffText};
}

void DbLogFrm::Form_Load() {
    const DbLogFrmValues v = LoadDbLogFrm(G());
    const auto boxes = TextBoxes();
    for (std::size_t i = 0; i < DbLogFrmTextCount; ++i) {
        boxes[i]->setText(toQ(v.texts[i]));
        boxes[i]->setCursorPosition(0);  // a long connect string shows its start
    }
    DeleteRemoteDataBut->setEnabled(v.deleteEnabled);
    QRadioButton* radios[] = {UsageRadio1, UsageRadio2, UsageRadio3, UsageRadio4};
    radios[v.usage - 1]->setChecked(true);
}

DbLogFrmValues DbLogFrm::values() const {
    DbLogFrmValues v;
    const auto boxes = TextBoxes();
    for (std::size_t i = 0; i < DbLogFrmTextCount; ++i) v.texts[i] = fromQ(boxes[i]->text());
    v.usage = UsageRadio1->isChecked() ? 1 : UsageRadio2->isChecked() ? 2 : UsageRadio3->isChecked() ? 3 : 4;
    return v;
}

void DbLogFrm::OKBut_Click() {
    ApplyDbLogFrmOk(values(), G());
    if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().EnableMenues();
    qtwin::Unload<DbLogFrm>();
}

void DbLogFrm::CancelBut_Click() { qtwin::Unload<DbLogFrm>(); }

void DbLogFrm::HelpBut_Click() {
    const SharedState& g = G();
    if (!ShowHelpFileInViewer(QStringLiteral("Remote Test Storage Data Base Help"), g.HelpRemoteResultsDataBasePath))
        host::Ask(" Error opening " + g.HelpRemoteResultsDataBasePath, "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
}

void DbLogFrm::ExportDataBut_Click() { ExportLogToRemoteDbAsked(); }

void DbLogFrm::ImportDataBut_Click() {
    if (!AskToReplaceLogFromRemoteDb()) return;
    QPointer<QPushButton> button = ImportDataBut;
    button->setEnabled(false);
    ImportLogFromRemoteDb();
    if (button) button->setEnabled(true);
}

void DbLogFrm::DeleteRemoteDataBut_Click() { DeleteRemoteTestDataAsked(); }

void DbLogFrm::TestBut_Click() { TestResultsDataBaseAsked(values()); }

void RemoteResultsDataBaseCommand() {
    qtwin::ShowModal(qtwin::Instance<DbLogFrm>());
    WriteSettingsFile();
    LoadSettings();
    if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().EnableMenues();
}

void ImportLogCommand() {
    if (!AskToReplaceLogFromRemoteDb()) return;
    qtwin::Hourglass hourglass;
    ImportLogFromRemoteDb();
}

}  // namespace velmora
