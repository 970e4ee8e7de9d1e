#include "mainwindow/nameform.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScreen>
#include <QTableWidget>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "controls/control_services.h"
#include "controls/instances.h"
#include "controls/unilabel.h"
#include "controls/unilist.h"
#include "controls/unitext.h"
#include "core/menu_commands.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/screen_texts.h"
#include "mainwindow/setup_general.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/textfile.h"
#include "identification/entry_connection.h"
#include "identification/passform.h"
#include "identification/readers_dialogs.h"
#include "platform/qt/outside_programs.h"
#include "identification/readers_identify.h"
#include "identification/readers_port.h"
#include "identification/unknowfo.h"
#include "mainwindow/dispform.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/screensaver.h"
#include "mainwindow/titles.h"
#include "platform/host.h"
#include "platform/printer/printer.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"
#include "testing/meter_port.h"
#include "testing/rs232form.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

bool programEnded = false;

std::function<void()>& programEndAction() {
    static std::function<void()> action;
    return action;
}

constexpr int px(int twips) { return twips / TwipsPerPixel; }

// Tells the person at the station something, for the given seconds.
void say(const std::string& text, int seconds) { ShowMessage(text, static_cast<int16_t>(seconds)); }

// The meter port's failure at start-up: the message window with its
// caption, 16 ticks and beeps.
void showSerialPortProblem(const std::string& text) {
    ShowCaptionedMessage(CaptionedMessage::SerialPortProblem, text);
}

QFont formFont(const char* face, double points, bool bold = true) {
    QString family = QString::fromLatin1(face);
    if (family == QLatin1String("Arial") || family == QLatin1String("MS Sans Serif"))
        family = QStringLiteral("Liberation Sans");
    else if (family == QLatin1String("Times New Roman"))
        family = QStringLiteral("Liberation Serif");
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The list control the names code fills.
class ListAdapter : public NameListControl {
public:
    explicit ListAdapter(controls::UniList* list) : list_(list) {}
    void Clear() override { list_->Clear(); }
    void SetListItem(int index, const std::string& text) override { list_->setList(index, toQ(text)); }
    int AddItem(const std::string& text) override { return list_->AddItem(toQ(text)); }
    void SetListIndex(int index) override { list_->setListIndex(index); }

private:
    controls::UniList* list_;
};


QColor colorOf(int32_t value) { return controls::ToQColor(controls::ResolveColor(value)); }

void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void setBackColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

}  // namespace

NameFormHooks& MainWindowHooks() {
    static NameFormHooks hooks;
    return hooks;
}

// --- texts ---------------------------------------------------------------------

std::string MainTitleText() {
    int offset = G().ChineseLanguage ? 0 : G().LanguageOffset;
    return " " + ScreenText(101 + offset);
}

std::string MainWindowCaption() { return G().CompanyName + G().TitleText; }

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

std::string ClockLineText() {
    const host::LocaleFormats& f = host::current().locale();
    std::time_t t = std::chrono::system_clock::to_time_t(host::Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::string sep = f.timeSeparator;
    std::string time;
    if (f.twentyFourHour) {
        std::snprintf(buf, sizeof buf, "%02d", tm.tm_hour);
        time = buf;
    } else {
        int h = tm.tm_hour % 12;
        time = std::to_string(h == 0 ? 12 : h);
    }
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_min);
    time += sep + buf;
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_sec);
    time += sep + buf;
    if (!f.twentyFourHour) time += " " + (tm.tm_hour < 12 ? f.amText : f.pmText);
    QDate date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::string day = fromQ(QLocale().toString(date, toQ(f.longDate)));
    if (day.empty()) throw std::runtime_error("date");
    return time + "   " + day;
}

// --- construction --------------------------------------------------------------

NameForm::NameForm()
    : Passwords({[this](int ms) {
                     PasswordExpirationTimer.setInterval(ms);
                     PasswordExpirationTimer.setEnabled(true);
                 },
                 [this] { PasswordExpirationTimer.setEnabled(false); }}),
      PasswordMinutesLeft(Passwords.PasswordMinutesLeft) {
    setWindowTitle(QStringLiteral("Velmora"));
    buildControls();
    buildMenus();
    // The window's inner area as it is built.
    resize(px(9135), px(5970) + menuBar()->sizeHint().height());

    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    Timer2.setInterval(1000);
    Timer2.OnTimer = [this] { Timer2_Timer(); };
    PasswordExpirationTimer.setEnabled(false);
    PasswordExpirationTimer.OnTimer = [this] { PasswordExpirationTimer_Timer(); };
    CheckClosedComportsTimer.setEnabled(false);
    SendResultsTimer.setEnabled(false);
    BlinkIfOkToTestTimer.setInterval(500);  // acts only for stations waiting for a test

    listAdapter_ = std::make_unique<ListAdapter>(List1N);
    InstallNameList(listAdapter_.get());
    // The keyboard comes back to the entry box after message windows and
    // when the window takes input again after a test.
    SetKeyboardHome([this](QString& typed) { return GiveKeyboardToEntryBox(NameOrIDTextN, typed); });
    auto enable = [this](bool on) {
        setEnabled(on);
        if (!on) return;
        // The box is the window's focus at once, so keys that come with its
        // activation are its own; what was typed meanwhile follows.
        if (!NameOrIDTextN->isHidden()) {
            activateWindow();
            NameOrIDTextN->setFocus();
        }
        QTimer::singleShot(0, this, [] { ReturnKeyboardHome(); });
    };
    ConnectTestStation({&Comm1, nullptr, enable, [] { HandleGeneralRS232Reading(); },
                        [] { qtwin::Unload<ErrMsgFrm>(); }, this});
    ConnectCardReader({&ProxComm, &Timer1, NameOrIDTextN, [] { if (G().MessageWindowOpen) qtwin::Unload<ErrMsgFrm>(); },
                       [] { qtwin::Unload<RS232Form>(); },
                       [] { MessageWindow().OKBut->setVisible(true); MessageWindow().OKBut->setEnabled(true); }, this});
}

NameForm::~NameForm() {
    SetKeyboardHome(nullptr);
    if (InstalledNameList() == listAdapter_.get()) InstallNameList(nullptr);
}

QAction* NameForm::Item(const std::string& name) const {
    auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

QMenu* NameForm::Menu(const std::string& name) const {
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

void NameForm::buildControls() {
    auto* c = new QWidget(this);
    setCentralWidget(c);
    auto label = [c](const QString& text, int l, int t, int w, int h, QFont font, bool wrap) {
        auto* lab = new QLabel(text, c);
        lab->setGeometry(px(l), px(t), px(w), px(h));
        lab->setFont(font);
        lab->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lab->setWordWrap(wrap);
        return lab;
    };
    SelectYourNameLabel = label(QStringLiteral("Please Select Your Name (click with mouse, or use arrow keys, or type "
                                               "in name or line number, and press Enter)"),
                                0, 75, 9015, 240, formFont("Times New Roman", 9), true);
    List1N = new controls::UniList(c);
    controls::SetUpUniList(*List1N, QStringLiteral("NameForm.List1N"));
    List1N->setGeometry(px(120), px(360), px(8895), px(255));
    StationStatusLabel = label(QStringLiteral("Station status"), 3240, 0, 1455, 255, formFont("Times New Roman", 12), false);
    StationStatusGrid = new QTableWidget(c);
    StationStatusGrid->move(px(120), px(360));
    auto uniLabel = [c](int l, int t, int w, int h, float points, bool wrap) {
        auto* lab = new controls::UniLabel(c);
        lab->InitProperties();
        lab->setFontName(QStringLiteral("Arial"));
        lab->setFontSize(points);
        lab->setFontBold(true);
        lab->setAlignment(2);  // centred
        lab->setWordWrap(wrap);
        lab->setGeometry(px(l), px(t), px(w), px(h));
        return lab;
    };
    NfTimeLabel = uniLabel(0, 720, 8895, 615, 14.25f, false);
    WelcomeLabel = uniLabel(0, 1680, 8895, 615, 14.25f, true);
    TypeYourNameLabel = uniLabel(0, 2520, 8895, 1215, 24, true);
    MoreNameLabel = uniLabel(0, 3840, 8895, 495, 9.75f, true);
    LogLabel = label(QStringLiteral("Measurement Log"), 120, 3600, 2175, 375, formFont("Arial", 12), false);
    LogGrid = new QTableWidget(c);
    LogGrid->move(px(120), px(4200));
    NameOrIDTextN = new controls::UniText(c);
    controls::SetUpUniText(*NameOrIDTextN, QStringLiteral("NameForm.NameOrIDTextN"));
    NameOrIDTextN->setGeometry(px(1800), px(4680), px(5175), px(375));
    LastPersonLabel = uniLabel(0, 5280, 8895, 615, 12, true);
    CustomerImage = new QLabel(c);
    CustomerImage->setGeometry(px(1800), px(5400), px(1095), px(495));
    CustomerImage->setScaledContents(false);
    // The logo lies under every other control: at a multi-station server the
    // measurement log covers it.
    CustomerImage->lower();
    ConnectNameList(List1N);
    ConnectEntryBox(NameOrIDTextN);
}

void NameForm::buildMenus() {
    for (const MenuRow& menu : MenuBarTable()) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(menu.caption));
        m->setObjectName(QString::fromLatin1(menu.name));
        menus_[menu.name] = m;
    }
    for (const MenuItemRow& row : MenuItemTable()) {
        QMenu* m = menus_[row.menu];
        const std::string name = row.name;
        QAction* a = std::string(row.caption) == "-" ? m->addSeparator() : m->addAction(QString::fromUtf8(row.caption));
        a->setObjectName(QString::fromLatin1(row.name));
        items_[name] = a;
        if (a->isSeparator()) continue;
        available_[name] = true;
        QObject::connect(a, &QAction::triggered, this, [name] { RunMenuCommand(name); });
    }
    available_["mnuRunViaExternalControllers"] = false;
    available_["mnuSetupExternalControllers"] = false;

    // Opening these menus asks for the administrator password; the menu
    // drops down whatever the answer.
    QObject::connect(menus_["mnuReports"], &QMenu::aboutToShow, this, [this] { mnuReports_Click(); });
    QObject::connect(menus_["mnuSetup"], &QMenu::aboutToShow, this, [this] { mnuSetup_Click(); });
    QObject::connect(menus_["mnuTools"], &QMenu::aboutToShow, this, [this] { mnuTools_Click(); });

    SetMenuPasswordCheck([] { return qtwin::IsLoaded<NameForm>() && qtwin::Instance<NameForm>().CheckPassWord(); });
    SetMenuInstallListener([](const std::string& item) {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().applyAvailability(item);
    });
    SetReaderHelpShower(ShowReaderHelp);
    SetMainScreenRefresh([] {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().SetUpMainScreen();
    });
    ConnectSetupGeneral(*this);
    InstallMainWindowCommands();
    for (const auto& [name, on] : available_) applyAvailability(name);
}

void NameForm::applyAvailability(const std::string& item) {
    auto it = items_.find(item);
    auto want = available_.find(item);
    if (it == items_.end() || want == available_.end()) return;
    it->second->setEnabled(want->second && MenuCommandInstalled(item));
}

bool NameForm::ItemAvailable(const std::string& item) const {
    auto want = available_.find(item);
    return want != available_.end() && want->second;
}

void NameForm::mnuSelConfig_Click() {
    RunSelectionConfiguration([this] { return CheckPassWord(); }, [this] {
        SetUpMainScreen();
        if (G().BarCodeFlag >= 2 && G().BarCodeFlag <= 5) OpenProxComPort();
    });
}

void ShowReaderHelp() {
    const SharedState& g = G();
    if (!ShowHelpFileInViewer(QStringLiteral("Reader Help"), g.HelpReaderPath))
        host::Ask(" Error opening " + g.HelpReaderPath, "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
}

// --- menus -------------------------------------------------------------------------

void NameForm::EnableMenues() {
    const auto& s = G();
    auto set = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* n : names) {
            available_[n] = on;
            applyAvailability(n);
        }
    };
    set({"mnuName", "mnuCertification", "mnuAttendance", "mnuVacation", "mnuScrub", "mnuBackupNames", "mnuGetNames",
         "mnuSortNamesFile", "mnuSendNames", "mnuResetSickTime"},
        s.RemoteDbUsage != 2);
    set({"mnuViewLog", "mnuDaily", "mnuResetLog", "mnuFixLog"}, s.RemoteDbLogUsage != 2);
    set({"mnuPrintReport", "mnuDisplayReport", "mnuIndividualLog", "mnuExceptions", "mnuExceptions2", "mnuRunLogSort",
         "mnuRunLogSort2"},
        s.RemoteDbLogUsage != 2 && s.RemoteDbUsage != 2);
    set({"mnuDirectories"}, s.RemoteDbLogUsage != 2 || s.RemoteDbUsage != 2);
    set({"mnuImportNamesFromRemoteDatabase", "mnuExportNamesToRemoteDatabase"}, s.RemoteDbUsage != 4);
    set({"mnuRunViaExternalControllers", "mnuSetupExternalControllers"}, s.ExternalControlEdition != 0);
    if (EditionCode == 6) set({"mnuUserManual", "mnuCheckUpdates", "mnuNewProducts"}, false);
}

// --- layout ----------------------------------------------------------------------------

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

void NameForm::closeEvent(QCloseEvent* event) {
    if (MainWindowHooks().MayEndProgram && !MainWindowHooks().MayEndProgram()) {
        event->ignore();
        return;
    }
    qtwin::Form<NameForm, QMainWindow>::closeEvent(event);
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

// --- clock ------------------------------------------------------------------------------

void NameForm::Timer2_Timer() {
    host::DoEvents(0);
    auto& s = G();
    if (ClockTicks < 15) {
        ++ClockTicks;
    } else {
        Timer2.setEnabled(false);
        bool ok = false;
        try {
            ok = ReloadNamesFileIfChanged();
        } catch (...) {
        }
        Timer2.setEnabled(true);
        if (!ok) return;  // ClockTicks stays at 15: the next tick tries again
        ClockTicks = 0;
    }
    if (s.StationCount > 1) return;
    if (s.DontShowNamesFlag) {
        try {
            NfTimeLabel->setCaption(toQ(ClockLineText()));
        } catch (...) {
            NfTimeLabel->setCaption(QStringLiteral("DATE CONVERSION ERROR"));
            return;
        }
        if (s.ShowLastPerson && s.LastTestedPerson >= 0 && !s.LastTestedName.empty()) {
            std::string head = Trim(ScreenText(116 + s.LanguageOffset));
            if (head.empty()) head = " Last tested:";
            LastPersonLabel->setCaption(toQ(head + " " + s.LastTestedName));
        }
        BlinkOn = !BlinkOn;
        TypeYourNameLabel->setForeColor(BlinkOn ? TypePromptColor : s.BlinkingForeGroundColor);
    } else {
        BlinkOn = !BlinkOn;
        setTextColor(SelectYourNameLabel, colorOf(BlinkOn ? SelectPromptColor : s.BlinkingForeGroundColor));
    }
}

// --- ports ------------------------------------------------------------------------------

void NameForm::OpenProxComPort() {
    if (ProxComm.portOpen()) return;  // an open port keeps its number and settings
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto& s = G();
    if (OpenCardReaderPort(ProxComm, s.ProximityComport, s.BarCodeFlag)) s.ReaderInputText.clear();
    QApplication::restoreOverrideCursor();
}

bool NameForm::OpenMeterPortAtStartup() {
    auto& s = G();
    if (Comm1.portOpen()) Comm1.setPortOpen(false);
    Comm1.setCommPort(s.ComboComport);
    std::string line = (s.bUse8DataBits || s.SharedComPort) ? "9600,N,8,1" : "9600,N,7,1";
    Comm1.setSettings(line);
    Comm1.setHandshaking(0);
    Comm1.setNullDiscard(true);
    Comm1.setInputLen(0);
    Comm1.setInputMode(serial::InputMode::Text);
    Comm1.setRThreshold(1);

    bool failed = Comm1.commPort() != s.ComboComport;
    auto dtrPair = [&] {
        Comm1.setRTSEnable(false);
        if (s.AllowOfflineTesting) {
            Comm1.setDTREnable(true);
            Comm1.setDTREnable(false);
        } else {
            Comm1.setDTREnable(false);
            Comm1.setDTREnable(true);
        }
    };
    if (!failed) {
        dtrPair();
        failed = !Comm1.setPortOpen(true);
    }
    if (!failed) {
        dtrPair();
        failed = Comm1.commPort() != s.ComboComport || !Comm1.portOpen();
    }
    if (!failed) {
        s.MeterReplyText = Comm1.input();
        s.MeterReplyText.clear();
        return true;
    }
    std::string text = " Could not open port  " + std::to_string(s.ComboComport) + ". " + Comm1.lastError();
    showSerialPortProblem(text);
    return false;
}

void NameForm::SetUpMultipleStations() {
    if (MainWindowHooks().SetUpStationPorts && MainWindowHooks().SetUpStationPorts(*this)) PortsReady = true;
    FitColumnsToGrid(StationStatusGrid);
    if (isVisible()) Form_Resize();  // the grid's height follows its rows
}

void NameForm::CloseRemoteComStations() {
    if (MainWindowHooks().CloseStationPorts) MainWindowHooks().CloseStationPorts();
}

// --- start-up and shutdown --------------------------------------------------------------

bool NameForm::ProgramEnded() { return programEnded; }
void NameForm::ResetProgramEnded() { programEnded = false; }

void NameForm::SetProgramEndAction(std::function<void()> action) { programEndAction() = std::move(action); }

void NameForm::endProgram() {
    programEnded = true;
    if (programEndAction()) programEndAction()();
}

void NameForm::runPrinterCheck() {
    auto* check = new QWidget(nullptr, Qt::Window);
    check->setWindowTitle(QStringLiteral("Check printer and printer driver"));
    check->resize(px(4800), px(1200));
    check->show();
    using namespace std::chrono;
    auto start = host::Now();
    auto limit = start + seconds(15);
    bool passed = false;
    while (host::Now() >= start && host::Now() < limit) {
        if (printer::ProbeDefaultPrinter(G().AppDirectory).passed) {
            passed = true;
            break;
        }
        host::DoEvents(250);
    }
    if (!passed) say("Printer problem - Make sure a printer is selected and has the proper driver", 15);
    check->close();
    delete check;
}

void NameForm::Form_Load() {
    startUp();
}

void NameForm::startUp() {
    auto& s = G();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    s.AdminPasswordValid = 0;
    s.SettingsLoaded = 0;
    PortsReady = false;
    CheckClosedComportsTimer.setEnabled(false);

    runPrinterCheck();
    LoadSettings();
    s.TitleText = MainTitleText();

    if (lock_.acquire(s.AppDirectory, MainWindowCaption()) == InstanceLock::Result::AlreadyRunning) {
        say("An instance of the Velmora program is alreading running.  Change the company name to continue.", 2);
        QApplication::restoreOverrideCursor();
        // The shutdown, then the end of the program (the window is still
        // loading, so it stays in its slot until the program ends).
        Form_Unload();
        hide();
        return;
    }

    s.ScreenSaverWasActive = IsScreenSaverActive() ? -1 : 0;
    if (s.DisableScreenSaver) screenSaverSuspended_ = SetScreenSaverActive(false, winId());
    if (s.AdminPassword.empty()) s.AdminPasswordValid = -1;
    s.Simulation = 0;
    s.EntryReadyFlag = -1;
    EnableMenues();
    if (s.RemoteDbUsage == 3 && MainWindowHooks().ImportNamesFromRemoteDb) MainWindowHooks().ImportNamesFromRemoteDb();
    ReadNamesFile();
    setWindowTitle(toQ(MainWindowCaption()));

    Qt::WindowStates state = Qt::WindowMaximized;
    if (s.ExternalControlEdition) state = Qt::WindowNoState;
    if (s.AutoStartEmailServer && s.AllowMinimizedStartup) state = Qt::WindowMinimized;
    // A station display may run without a window manager, which would leave
    // "maximized" unheeded: the window then takes the screen itself.
    if (state == Qt::WindowMaximized && screen()) setGeometry(screen()->availableGeometry());
    setWindowState(state);

    SetUpMainScreen();
    QPixmap logo;
    if (!s.CustomerLogoPath.empty() && logo.load(toQ(ResolveNoCase(s.CustomerLogoPath).string()))) {
        // The box takes the picture's size, so the centring and height rules
        // of the layout work on the whole picture.
        CustomerImage->setPixmap(logo);
        CustomerImage->resize(logo.deviceIndependentSize().toSize());
    }
    SetTextBoxColors();
    qtwin::Show(*this);
    Form_Resize();

    ShowTitleWindow(StartupTitleWindow(EditionCode, s.LanguageOffset, s.ShowTitleForm != 0));
    if (!qtwin::IsLoaded<NameForm>()) {  // closed while the title was up
        QApplication::restoreOverrideCursor();
        return;
    }

    Passwords.ResetCountdown();

    if (s.StationCount > 1) {
        SetUpMultipleStations();
        say("Allow several minutes for connecting if using wireless connections.", 2);
        if (s.AutoStartEmailServer) {
            say("The AutoEmail task scheduler will be restarted but hidden.", 2);
            if (MainWindowHooks().ShowScheduler) MainWindowHooks().ShowScheduler(s.AllowMinimizedStartup != 0);
            activateWindow();
            NameOrIDTextN->setFocus();
        }
        QApplication::restoreOverrideCursor();
        return;
    }

    PortsReady = true;
    if (!NameOrIDTextN->isHidden()) NameOrIDTextN->setFocus();
    Timer1.setEnabled(false);
    if (s.BarCodeFlag >= 2 && s.BarCodeFlag <= 5) OpenProxComPort();
    if (s.ComboComport < 1 || s.ComboComport >= 255)
        say("The meter meter serial port is set to " + std::to_string(s.ComboComport) +
                " so this station can only be used as a server.",
            4);
    else
        OpenMeterPortAtStartup();
    if (s.AutoStartEmailServer) {
        bool entry = !NameOrIDTextN->isHidden();
        if (entry)
            say("The AutoEmail task scheduler will be restarted but hidden since the employee selection mode is set "
                "for badge scanning.",
                2);
        if (MainWindowHooks().ShowScheduler) MainWindowHooks().ShowScheduler(s.AllowMinimizedStartup != 0);
        if (entry) {
            activateWindow();
            NameOrIDTextN->setFocus();
        }
    }
    if (s.ExternalControlEdition) {
        setWindowState(Qt::WindowNoState);
        if (MainWindowHooks().ShowControllerBridge) MainWindowHooks().ShowControllerBridge();
    }
    ClockTicks = 0;
    Timer2.setInterval(1000);
    Timer2.setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void NameForm::Form_Unload() {
    auto& s = G();
    for (qtwin::Timer* t :
         {&BlinkIfOkToTestTimer, &CheckClosedComportsTimer, &SendResultsTimer, &PasswordExpirationTimer, &Timer1, &Timer2})
        t->setEnabled(false);
    if (s.ScreenSaverWasActive && s.DisableScreenSaver) SetScreenSaverActive(true, winId());
    screenSaverSuspended_ = false;
    CloseRemoteComStations();
    Comm1.setPortOpen(false);
    ProxComm.setPortOpen(false);
    if (MainWindowHooks().UnloadControllerBridge) MainWindowHooks().UnloadControllerBridge();
    for (QWidget* w : std::initializer_list<QWidget*>{TypeYourNameLabel, SelectYourNameLabel, NameOrIDTextN, List1N,
                                                       CustomerImage, NfTimeLabel, WelcomeLabel, LastPersonLabel,
                                                       MoreNameLabel, StationStatusGrid, LogGrid, StationStatusLabel,
                                                       LogLabel})
        w->hide();
    lock_.release();
    endProgram();
}

// --- commands ----------------------------------------------------------------------------

void NameForm::mnuMinimizw_Click() {
    if (!G().AllowMinimize && !CheckPassWord()) return;
    setWindowState(Qt::WindowMinimized);
}

void NameForm::mnuExit_Click() {
    if (!CheckPassWord()) return;
    if (MainWindowHooks().MayEndProgram && !MainWindowHooks().MayEndProgram()) return;
    qtwin::Unload<NameForm>();
}

void NameForm::mnuAbout_Click() { ShowTitleWindow(AboutTitleWindow(EditionCode)); }

void NameForm::mnuSimpleHelp_Click() {
    if (MainWindowHooks().ShowHelpForm) MainWindowHooks().ShowHelpForm();
}

bool NameForm::openWebAddress(const std::string& address) {
    if (OpenInDefaultBrowser(address)) return true;
    say("Could not open browser. Please open your web browser manually and go to " + address, 0);
    return false;
}

void NameForm::mnuCheckUpdates_Click() {
    if (!CheckPassWord()) return;
    const auto& s = G();
    if (EditionCode == 7) {
        host::Ask("This is a custom Velmora version " + s.VersionText +
                      ", ask your local administrator if there is an upgrade.",
                  "Velmora", host::Buttons::Ok);
        return;
    }
    std::string address = EditionCode == 5 ? s.ProductWebSiteAlt : s.ProductWebSite;
    host::Ask("This is Velmora version " + s.VersionText + ".\nPlease close this Velmora program before installing any "
              "updates.\nIf your web browser does not automatically open, then go to \n " + address,
              "Velmora", host::Buttons::Ok);
    openWebAddress(address);
}

void NameForm::mnuNewProducts_Click() {
    if (!CheckPassWord()) return;
    const auto& s = G();
    openWebAddress(EditionCode == 5 ? s.DistributorWebSite : s.DistributorWebSiteAlt);
}

void NameForm::mnuUserManual_Click() {
    if (!CheckPassWord()) return;
    const auto& s = G();
    std::string file = EditionCode == 5 ? s.ManualPathAlt : s.ManualPath;
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(ResolveNoCase(file), ec)) {
        if (EditionCode == 5)
            say("Could not locate the file " + s.DistributorManualPath + " nor " + s.ManualPathAlt, 0);
        else
            say("Could not locate the file " + s.ManualPath, 0);
        return;
    }
    if (!DesktopOpen(ResolveNoCase(file).string()))
        say("Could not automaticaly open Adobe Acrobat.  Please open it manually to read " + file, 0);
}

}  // namespace velmora
