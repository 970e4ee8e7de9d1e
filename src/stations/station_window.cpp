/*
 * Builds the station table dialog and joins the multi-station server to the main window. The
 * widgets hold no editing logic: keys, cell changes and box texts go to the StationDialog member,
 * and ShowCells then redraws the whole grid from its cells, so text is never read back out of the
 * grid. The second half fills the main window's hooks and the menu item. Through them
 * SetUpStationPorts gives the server its grids, labels, ports and timers, which must happen before
 * the server's own set-up runs.
 */
#include "stations/station_window.h"

#include "core/menu_commands.h"

#include <QAction>
#include <QPointer>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>

#include <cmath>

#include "controls/unilabel.h"
#include "controls/unitext.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"
#include "stations/station_server.h"

namespace velmora {

using host::fromQ;
using host::toQ;

StationForm::StationForm() {
    setWindowTitle(QStringLiteral("Configure multiple reader window"));
    ConfigGrid = new QTableWidget(this);
    ConfigGrid->setGeometry(8, 8, 760, 300);
    // The table's own cell editor stays off, because typed characters are edited by the dialog
    // object and an open editor would hold a second copy of the text.
    ConfigGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row 0 of the cells carries the headings, so the table's built-in headers would only repeat
    // them.
    ConfigGrid->horizontalHeader()->hide();
    ConfigGrid->verticalHeader()->hide();
    // The filter sees the grid's keys before the table does, which lets eventFilter take Return,
    // Esc and typed characters away from it.
    ConfigGrid->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("Number of reader stations"), this);
    Label1->setGeometry(80, 318, 300, 21);
    NumberOfStationsText = new QLineEdit(this);
    NumberOfStationsText->setGeometry(8, 318, 64, 21);
    Label2 = new QLabel(QStringLiteral("Port status check interval (normally 60 secs, 0 to disable)"), this);
    Label2->setGeometry(80, 346, 420, 21);
    IntervalText = new QLineEdit(this);
    IntervalText->setGeometry(8, 346, 64, 21);
    OKbut = new QPushButton(QStringLiteral("OK"), this);
    OKbut->setGeometry(520, 318, 72, 27);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setGeometry(600, 318, 72, 27);
    HelpBut = new QPushButton(QStringLiteral("Help"), this);
    HelpBut->setGeometry(680, 318, 72, 27);
    setFixedSize(776, 380);
    setCancelButton(CancelBut);
    connect(OKbut, &QPushButton::clicked, this, [this] { OKbut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
    connect(HelpBut, &QPushButton::clicked, this, [this] { HelpBut_Click(); });
    connect(NumberOfStationsText, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Form_Load fills the box with setText, which also emits textChanged; without this test
        // the dialog would treat its own loaded count as a change by the operator.
        if (loading_) return;
        dialog.NumberOfStationsText_Change(fromQ(text));
        ShowCells();
    });
    // Entering a cell, also by clicking the current one again, selects it:
    // the next key replaces its text.
    ConfigGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt reports -1 for row and column when no cell is current, and such a position must not reach
    // the dialog as an edit cell.
    connect(ConfigGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (row >= 0 && col >= 0) enterCell(row, col);
    });
    // A click on the cell that is already current emits no currentCellChanged, so this second
    // connection is what catches it.
    connect(ConfigGrid, &QTableWidget::cellClicked, this, [this](int row, int col) { enterCell(row, col); });
}

void StationForm::Form_Load() {
    dialog.Form_Load();
    loading_ = true;
    NumberOfStationsText->setText(toQ(dialog.countText));
    IntervalText->setText(toQ(dialog.intervalText));
    loading_ = false;
    ShowCells();
}

// Safe to call after every change: it sizes the grid to the cells, creates items just where none
// exist yet and overwrites the text of the rest.
void StationForm::ShowCells() {
    const auto& cells = dialog.cells;
    // Resizing the table can move its current cell, and the signal for that would enter a cell
    // nobody chose.
    const QSignalBlocker block(ConfigGrid);
    ConfigGrid->setColumnCount(StationGridColumns);
    ConfigGrid->setRowCount(static_cast<int>(cells.size()));
    const int width = ConfigGrid->width();
    // The widths are fractions of the grid's width: a fraction of 0.1 in the 760 pixel grid gives
    // a column of 76 pixels.
    for (int c = 0; c < StationGridColumns; ++c)
        ConfigGrid->setColumnWidth(c, static_cast<int>(std::lround(width * StationGridWidths[c])));
    for (int r = 0; r < static_cast<int>(cells.size()); ++r)
        for (int c = 0; c < StationGridColumns; ++c) {
            QTableWidgetItem* item = ConfigGrid->item(r, c);
            if (!item) {
                // setItem passes ownership to the table, which deletes the item itself when its
                // row is removed.
                item = new QTableWidgetItem;
                ConfigGrid->setItem(r, c, item);
            }
            item->setText(toQ(cells[r][c]));
            if (r == 0 || c == 0) item->setBackground(palette().button());
        }
}

// Turns key presses into the character codes ConfigGrid_KeyPress expects, 8, 13 and 27 or a
// printable character below 256, so "A" arrives as 65. A true return consumes the key and keeps
// the table from acting on it as well.
bool StationForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ConfigGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = 0;
        if (key->key() == Qt::Key_Backspace)
            code = 8;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            code = 13;
        else if (key->key() == Qt::Key_Escape)
            code = 27;
        else if (!key->text().isEmpty() && key->text().at(0).unicode() < 256 && key->text().at(0).isPrint())
            code = key->text().at(0).unicode();
        // Code 0 means the key is no edit key. Arrow keys therefore still reach the table, move
        // the current cell and enter the new one through currentCellChanged.
        if (code) {
            // Esc with no edit under way is the dialog's Cancel.
            if (code == 27 && !dialog.Editing()) return QDialog::eventFilter(watched, event);
            dialog.ConfigGrid_KeyPress(static_cast<int16_t>(code));
            ShowCells();
            showEditState();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void StationForm::enterCell(int row, int col) {
    dialog.ConfigGrid_EnterCell(row, col);
    showEditState();
}

void StationForm::showEditState() {
    // Selected while the next key replaces the text; plain while it is typed.
    const QSignalBlocker block(ConfigGrid);
    // item() gives null for a position outside the grid, for instance when the remembered row has
    // gone after the count was lowered.
    QTableWidgetItem* item = ConfigGrid->item(dialog.EditRow, dialog.EditCol);
    ConfigGrid->clearSelection();
    if (item && dialog.ReplaceOnKey) item->setSelected(true);
}

void StationForm::OKbut_Click() {
    // The interval box has no change handler, so its text is fetched here, before the checks run
    // on it; the station count has already arrived through textChanged.
    dialog.intervalText = fromQ(IntervalText->text());
    const bool close = dialog.OKbut_Click();
    ShowCells();
    // Unloading comes last, so nothing here touches the form afterwards. When the checks refuse,
    // the form stays open with its cells redrawn.
    if (close) qtwin::Unload<StationForm>();
}

void StationForm::CancelBut_Click() { qtwin::Unload<StationForm>(); }

void StationForm::HelpBut_Click() { ShowStationHelp(); }

void ShowStationHelp() {
    const SharedState& g = G();
    if (!ShowHelpFileInViewer(QStringLiteral("Help"), g.HelpMultipleStationsPath))
        host::Ask(" Error opening " + g.HelpMultipleStationsPath, "Velmora", host::Buttons::Ok,
                  host::Icon::Exclamation);
}

void MultipleReaderConfigurationCommand(const std::function<bool()>& checkPassWord,
                                        const std::function<void()>& setUpMainScreen) {
    if (!checkPassWord()) return;
    qtwin::ShowModal(qtwin::Instance<StationForm>());
    // OK and Cancel have already unloaded the form; this catches a dialog closed in some other
    // way.
    if (qtwin::IsLoaded<StationForm>()) qtwin::Unload<StationForm>();
    WriteSettingsFile();
    if (setUpMainScreen) setUpMainScreen();
}

void InstallStationCommands() {
    MainWindowHooks().SetUpStationPorts = [](NameForm& form) { return SetUpStationPorts(form); };
    MainWindowHooks().CloseStationPorts = [] { CloseStationPorts(); };
    MainWindowHooks().RetireStations = [] { Stations().RetireAllStations(); };
    InstallMenuCommand("mnuMultipleReaders", [] {
        MultipleReaderConfigurationCommand(MenuPasswordCheck, [] { qtwin::Instance<NameForm>().SetUpMainScreen(); });
    });
}

bool SetUpStationPorts(NameForm& form) {
    StationServer& server = Stations();
    StationScreen& sc = server.screen;
    sc.StationStatusGrid = form.StationStatusGrid;
    sc.LogGrid = form.LogGrid;
    sc.StationStatusLabel = form.StationStatusLabel;
    sc.LogLabel = form.LogLabel;
    sc.MoreNameLabel = form.MoreNameLabel;
    sc.pointerWindow = &form;
    sc.Comm1 = &form.Comm1;
    sc.ProxComm = &form.ProxComm;
    sc.CheckClosedComportsTimer = &form.CheckClosedComportsTimer;
    // The server keeps the callback below, so the box is held through a QPointer, which turns null
    // when the widget is destroyed, and the callback then does nothing.
    QPointer<controls::UniText> entryBox = form.NameOrIDTextN;
    sc.ClearEntryBox = [entryBox] {
        if (entryBox) entryBox->setText(QString());
    };
    form.CheckClosedComportsTimer.OnTimer = [] { Stations().CheckClosedComportsTimer_Timer(); };
    form.BlinkIfOkToTestTimer.OnTimer = [] { Stations().BlinkIfOkToTestTimer_Timer(); };
    // The grids' heights follow the station count, also when a setup
    // command has just changed it.
    form.Form_Resize();
    // The set-up runs last because it works with the screen pointers and timers assigned above.
    return server.SetUpMultipleStations();
}

void CloseStationPorts() { Stations().CloseRemoteComStations(); }

}  // namespace velmora
