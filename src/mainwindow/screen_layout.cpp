// The main window's screen layout: what a station shows for its
// identification mode or as a multi-station server, the controls' sizes and
// places as the window changes, and their colours.
#include "mainwindow/nameform.h"

#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

#include "controls/unilabel.h"
#include "controls/unilist.h"
#include "controls/unitext.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "mainwindow/nameform_internal.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::toQ;
using nameform::colorOf;
using nameform::px;
using nameform::setBackColor;
using nameform::setTextColor;

PromptTexts PromptTextIds(int barCodeFlag, int selectionType) {
    if (barCodeFlag > 0) {
        switch (selectionType) {
        case 1: return {161, 177};
        case 2: return {161, 179};
        case 3: return {161, 178};
        case 4: return {161, 180};
        default: return {161, 0};
        }
    }
    switch (selectionType) {
    case 1: return {162, 179};
    case 2: return {164, 0};
    case 3: return {163, 179};
    default: return {164, 180};
    }
}

int StatusGridRowsHeight(const QTableWidget* grid, int rows) {
    int h = 2 * grid->frameWidth();
    if (!grid->horizontalHeader()->isHidden()) h += grid->horizontalHeader()->height();
    for (int i = 0; i < rows; ++i)
        h += i < grid->rowCount() ? grid->rowHeight(i) : grid->verticalHeader()->defaultSectionSize();
    int columns = 0;
    for (int c = 0; c < grid->columnCount(); ++c) columns += grid->columnWidth(c);
    if (columns > grid->width() - 2 * grid->frameWidth() && grid->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        h += grid->horizontalScrollBar()->sizeHint().height();
    return h;
}

void FitColumnsToGrid(QTableWidget* grid) {
    int inside = grid->width() - 2 * grid->frameWidth() -
                 (grid->verticalHeader()->isHidden() ? 0 : grid->verticalHeader()->width());
    // Rows that do not all fit bring the vertical scroll bar.
    int rows = 0;
    for (int i = 0; i < grid->rowCount(); ++i) rows += grid->rowHeight(i);
    if (rows > grid->height() - 2 * grid->frameWidth() && grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        inside -= grid->verticalScrollBar()->sizeHint().width();
    const int n = grid->columnCount();
    long total = 0;
    for (int c = 0; c < n; ++c) total += grid->columnWidth(c);
    if (n == 0 || total <= 0 || inside <= 0 || total == inside) return;
    int used = 0;
    for (int c = 0; c < n; ++c) {
        int w = c == n - 1 ? inside - used : static_cast<int>(static_cast<long long>(grid->columnWidth(c)) * inside / total);
        grid->setColumnWidth(c, std::max(0, w));
        used += w;
    }
}

bool KeepsWindowState(Qt::WindowStates state, bool allowMinimize, bool allowReduce) {
    // The platform may report a minimized window as maximized too (the window
    // manager iconifies a maximized window and keeps its maximized flag).
    // Minimized counts first, whatever comes with it; a minimized window is
    // not maximized for the reduce rule either.
    if (state & Qt::WindowMinimized) return allowMinimize || allowReduce;
    if (state & Qt::WindowMaximized) return true;
    return allowReduce;
}

void NameForm::SetUpMainScreen() {
    auto& s = G();
    for (QWidget* w : std::initializer_list<QWidget*>{SelectYourNameLabel, NameOrIDTextN, List1N, NfTimeLabel,
                                                       WelcomeLabel, LastPersonLabel, MoreNameLabel, StationStatusGrid,
                                                       LogGrid, StationStatusLabel, LogLabel, TypeYourNameLabel})
        w->hide();
    LastPersonLabel->setCaption(QString());
    CustomerImage->show();

    if (s.StationCount > 1) {
        if (PortsReady) SetUpMultipleStations();
        return;
    }
    CheckClosedComportsTimer.setEnabled(false);
    // Stations served before the count went down to one are served no more.
    if (PortsReady && MainWindowHooks().RetireStations) MainWindowHooks().RetireStations();

    int offset = s.LanguageOffset;
    if (s.DontShowNamesFlag) {
        NfTimeLabel->show();
        NameOrIDTextN->show();
        TypeYourNameLabel->show();
        WelcomeLabel->show();
        WelcomeLabel->setCaption(toQ(s.WelcomeMessage.empty() ? ScreenText(159 + offset) : s.WelcomeMessage));
        if (s.ShowLastPerson) LastPersonLabel->show();
        PromptTexts ids = PromptTextIds(s.BarCodeFlag, s.EmployeeSelectionType);
        TypeYourNameLabel->setCaption(toQ(ScreenText(ids.typeYourName + offset)));
        if (ids.moreName) {
            MoreNameLabel->setCaption(toQ(ScreenText(ids.moreName + offset)));
            MoreNameLabel->show();
        }
        if (!s.SecondMessage.empty()) TypeYourNameLabel->setCaption(toQ(s.SecondMessage));
    } else {
        List1N->show();
        SelectYourNameLabel->show();
        CustomerImage->hide();
    }
    if ((s.RemoteDbUsage == 2 || s.RemoteDbUsage == 3) && s.EmployeeSelectionType < 4) MoreNameLabel->hide();
    if (!NameOrIDTextN->isHidden()) NameOrIDTextN->setFocus();
    NameOrIDTextN->setForeColor(s.HideCardEntryNumbers ? NameOrIDTextN->BackColor() : 0);
}

int NameForm::outerWidthTwips() const { return frameGeometry().width() * TwipsPerPixel; }
int NameForm::outerHeightTwips() const { return frameGeometry().height() * TwipsPerPixel; }

void NameForm::Form_Resize() {
    if (inResize_) return;
    inResize_ = true;
    const auto& s = G();
    const int W = outerWidthTwips(), H = outerHeightTwips();
    auto setW = [](QWidget* w, int twips) { w->resize(px(twips), w->height()); };
    auto setH = [](QWidget* w, int twips) { w->resize(w->width(), px(twips)); };
    auto tw = [](int pixels) { return pixels * TwipsPerPixel; };

    if (W - 370 > 0) setW(List1N, W - 370);
    if (H - 1120 > 0) setH(List1N, H - 1120);
    if (W - 100 > 0) {
        setW(SelectYourNameLabel, W - 100);
        setW(StationStatusGrid, static_cast<int>((W - 100) * 0.985));
        setW(LogGrid, static_cast<int>((W - 100) * 0.985));
    }
    if (H > 100) {
        setH(StationStatusGrid, static_cast<int>(H * 1.9 / 3));
        // The heading row and one row per station, with room for the frame,
        // so every row shows whole and no scroll bar is needed.
        const int rows = StatusGridRowsHeight(StationStatusGrid, s.StationCount + 1);
        if (rows < StationStatusGrid->height()) StationStatusGrid->resize(StationStatusGrid->width(), rows);
        FitColumnsToGrid(StationStatusGrid);
        double g = (H - tw(StationStatusGrid->height())) * 0.85;
        if (g > 0) {
            setH(LogGrid, static_cast<int>(g));
            int top = tw(StationStatusGrid->y()) + tw(StationStatusGrid->height()) + static_cast<int>(H * 0.04);
            LogGrid->move(LogGrid->x(), px(top));
            // The outer height counts the title and menu bars: the grid ends
            // inside the window, so its newest row is always seen whole.
            const int room = LogGrid->parentWidget()->height() - LogGrid->y() - px(60);
            if (room > 0 && LogGrid->height() > room) LogGrid->resize(LogGrid->width(), room);
        }
    }
    StationStatusLabel->move(px((W - 100) / 2 - tw(StationStatusLabel->width()) / 2), StationStatusLabel->y());
    LogLabel->move(px((W - 100) / 2 - tw(LogLabel->width()) / 2), LogLabel->y());
    CustomerImage->move(NameOrIDTextN->x() + NameOrIDTextN->width() / 2 - CustomerImage->width() / 2,
                        CustomerImage->y());
    const int screenH = screen() ? tw(screen()->geometry().height()) : 0;
    const int top = tw(y());
    const int logoH = tw(CustomerImage->height());
    if (!LastPersonLabel->isHidden()) {
        int y = tw(LastPersonLabel->y()) + tw(LastPersonLabel->height()) + 150;
        if (H > y + logoH + 200 || screenH > top + y + logoH + 1000) CustomerImage->move(CustomerImage->x(), px(y));
    }
    int y2 = tw(CustomerImage->y()) + logoH + 1000;
    bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (normal && H < y2 && screenH > top + y2 + logoH + 1000) resize(width(), px(y2) - (H / TwipsPerPixel - height()));
    if (tw(LogGrid->y()) - 200 > 0) LogLabel->move(LogLabel->x(), LogGrid->y() - px(350));

    if (!s.AdminPasswordValid && !KeepsWindowState(windowState(), s.AllowMinimize != 0, s.AllowReduce != 0))
        setWindowState(Qt::WindowMaximized);
    inResize_ = false;
    if (s.StationCount <= 1) SetUpMainScreen();
}

void NameForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) Form_Resize();
}

void NameForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible()) Form_Resize();
}

void NameForm::SetTextBoxColors() {
    const auto& s = G();
    QColor back = colorOf(s.BackGroundColor), fore = colorOf(s.ForeGroundColor);
    // The window's own area is its central widget: the menu bar above it
    // keeps the desktop's colours, readable whatever the background is.
    setBackColor(centralWidget(), back);
    for (QLabel* l : {SelectYourNameLabel, StationStatusLabel, LogLabel}) {
        setBackColor(l, back);
        setTextColor(l, fore);
    }
    for (controls::UniLabel* l : {NfTimeLabel, LastPersonLabel, MoreNameLabel, TypeYourNameLabel, WelcomeLabel}) {
        l->setBackColor(s.BackGroundColor);
        l->setForeColor(s.ForeGroundColor);
    }
    setTextColor(centralWidget(), fore);
    SelectPromptColor = s.ForeGroundColor;
    TypePromptColor = TypeYourNameLabel->ForeColor();
}

}  // namespace velmora
