// The main window itself: its controls and menus as they are built, the
// menus' availability, and its own commands. Its start-up and shutdown, its
// screen layout and its clock line stand in startup.cpp, screen_layout.cpp
// and clock_line.cpp.
#include "mainwindow/nameform.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "controls/instances.h"
#include "controls/unilabel.h"
#include "controls/unilist.h"
#include "controls/unitext.h"
#include "core/menu_commands.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/entry_connection.h"
#include "identification/readers_dialogs.h"
#include "identification/readers_identify.h"
#include "identification/readers_port.h"
#include "identification/unknowfo.h"
#include "mainwindow/dispform.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform_internal.h"
#include "mainwindow/setup_general.h"
#include "mainwindow/titles.h"
#include "platform/host.h"
#include "platform/qt/outside_programs.h"
#include "platform/qt/qthost.h"
#include "testing/meter_port.h"
#include "testing/rs232form.h"

namespace velmora {

using host::toQ;
using nameform::px;
using nameform::say;

namespace {

// Liberation Sans and Liberation Serif have the character widths of Arial and Times New Roman, so
// texts keep their designed width. A face not listed here is passed to Qt under its own name.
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
    // The adapter only borrows the list, which is a child of the window's central widget and is
    // deleted with it.
    explicit ListAdapter(controls::UniList* list) : list_(list) {}
    void Clear() override { list_->Clear(); }
    void SetListItem(int index, const std::string& text) override { list_->setList(index, toQ(text)); }
    int AddItem(const std::string& text) override { return list_->AddItem(toQ(text)); }
    void SetListIndex(int index) override { list_->setListIndex(index); }

private:
    controls::UniList* list_;
};

}  // namespace

NameFormHooks& MainWindowHooks() {
    // Made on first use and empty until somebody fills it, so a hook has to be tested before it is
    // called, as closeEvent does.
    static NameFormHooks hooks;
    return hooks;
}

// --- construction --------------------------------------------------------------

NameForm::NameForm()
    : Passwords({[this](int ms) {
                     // The interval goes in before the timer is enabled, so the first tick already
                     // comes after the time asked for.
                     PasswordExpirationTimer.setInterval(ms);
                     PasswordExpirationTimer.setEnabled(true);
                 },
                 [this] { PasswordExpirationTimer.setEnabled(false); }}),
      PasswordMinutesLeft(Passwords.PasswordMinutesLeft) {
    setWindowTitle(QStringLiteral("Velmora"));
    buildControls();
    // The menus have to be filled before the resize below, which adds the menu bar's height to
    // that of the inner area.
    buildMenus();
    // The window's inner area as it is built.
    resize(px(9135), px(5970) + menuBar()->sizeHint().height());

    // The timers switched off here stay off while the window is being built, so no tick meets
    // half-made controls. Timer2 ticks once a second when it is enabled.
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
    // The names code gets a plain pointer while listAdapter_ keeps the ownership, so the
    // destructor has to take the pointer back.
    InstallNameList(listAdapter_.get());
    // The keyboard comes back to the entry box after message windows and
    // when the window takes input again after a test.
    SetKeyboardHome([this](QString& typed) { return GiveKeyboardToEntryBox(NameOrIDTextN, typed); });
    // Disabling the window shuts its controls off from keyboard and mouse; enabling it also has to
    // bring the keyboard back to the entry box, unless that box is hidden.
    auto enable = [this](bool on) {
        setEnabled(on);
        if (!on) return;
        // The box is the window's focus at once, so keys that come with its
        // activation are its own; what was typed meanwhile follows.
        if (!NameOrIDTextN->isHidden()) {
            activateWindow();
            NameOrIDTextN->setFocus();
        }
        // Runs from the event loop, once the caller has finished and the activation has had its
        // turn. With this as the context, the call is dropped if the window is gone by then.
        // ReturnKeyboardHome does nothing while a modal window is up.
        QTimer::singleShot(0, this, [] { ReturnKeyboardHome(); });
    };
    ConnectTestStation({&Comm1, nullptr, enable, [] { HandleGeneralRS232Reading(); },
                        [] { qtwin::Unload<ErrMsgFrm>(); }, this});
    // The last callback brings OK back because ErrMsgFrm::Form_Load hides and disables it whenever
    // BarCodeFlag is not 0. A message window is unloaded only while MessageWindowOpen says that
    // one is up.
    ConnectCardReader({&ProxComm, &Timer1, NameOrIDTextN, [] { if (G().MessageWindowOpen) qtwin::Unload<ErrMsgFrm>(); },
                       [] { qtwin::Unload<RS232Form>(); },
                       [] { MessageWindow().OKBut->setVisible(true); MessageWindow().OKBut->setEnabled(true); }, this});
}

NameForm::~NameForm() {
    // The stored function captures this window, so it must not outlive it.
    SetKeyboardHome(nullptr);
    // Taken out only while it is still this window's adapter; a list installed by somebody else in
    // the meantime stays.
    if (InstalledNameList() == listAdapter_.get()) InstallNameList(nullptr);
}

QAction* NameForm::Item(const std::string& name) const {
    // Looked up with find because [] would add an empty entry for an unknown name. The caller gets
    // null for such a name and has to check for it.
    auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

QMenu* NameForm::Menu(const std::string& name) const {
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

void NameForm::buildControls() {
    // Every control below has this widget as its parent, so Qt deletes them with the window and
    // the destructor has no need to. Positions and sizes are given in design units and go through
    // px on their way to Qt.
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
    // The grid starts at the same corner as List1N. Only its place is set here, not its size.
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
    // As with the station grid, only the place is fixed here.
    LogGrid->move(px(120), px(4200));
    NameOrIDTextN = new controls::UniText(c);
    controls::SetUpUniText(*NameOrIDTextN, QStringLiteral("NameForm.NameOrIDTextN"));
    NameOrIDTextN->setGeometry(px(1800), px(4680), px(5175), px(375));
    LastPersonLabel = uniLabel(0, 5280, 8895, 615, 12, true);
    CustomerImage = new QLabel(c);
    CustomerImage->setGeometry(px(1800), px(5400), px(1095), px(495));
    // A picture keeps its own size instead of being stretched to the label.
    CustomerImage->setScaledContents(false);
    // The logo lies under every other control: at a multi-station server the
    // measurement log covers it.
    CustomerImage->lower();
    // The list and the entry box are connected last, when all the controls of the window exist.
    ConnectNameList(List1N);
    ConnectEntryBox(NameOrIDTextN);
}

void NameForm::buildMenus() {
    // The menus come first because each item row finds its menu by name. A row naming a menu that
    // is not in MenuBarTable would get a null pointer from menus_ and fail at the next step.
    for (const MenuRow& menu : MenuBarTable()) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(menu.caption));
        m->setObjectName(QString::fromLatin1(menu.name));
        menus_[menu.name] = m;
    }
    for (const MenuItemRow& row : MenuItemTable()) {
        QMenu* m = menus_[row.menu];
        const std::string name = row.name;
        // A caption of "-" makes a separator. It is kept in items_ under its name but gets no
        // entry in available_, so applyAvailability passes it by.
        QAction* a = std::string(row.caption) == "-" ? m->addSeparator() : m->addAction(QString::fromUtf8(row.caption));
        a->setObjectName(QString::fromLatin1(row.name));
        items_[name] = a;
        if (a->isSeparator()) continue;
        available_[name] = true;
        // The name is captured by value, since the loop's variable is gone by the time the item is
        // chosen.
        QObject::connect(a, &QAction::triggered, this, [name] { RunMenuCommand(name); });
    }
    // These two start switched off, and EnableMenues turns them on when ExternalControlEdition is
    // not 0.
    available_["mnuRunViaExternalControllers"] = false;
    available_["mnuSetupExternalControllers"] = false;

    // Opening these menus asks for the administrator password; the menu
    // drops down whatever the answer.
    QObject::connect(menus_["mnuReports"], &QMenu::aboutToShow, this, [this] { mnuReports_Click(); });
    QObject::connect(menus_["mnuSetup"], &QMenu::aboutToShow, this, [this] { mnuSetup_Click(); });
    QObject::connect(menus_["mnuTools"], &QMenu::aboutToShow, this, [this] { mnuTools_Click(); });

    // The callbacks installed from here on hold no pointer to the window but look it up at each
    // call, so they may be called after it has gone. IsLoaded is asked first so that the question
    // does not itself load a window. Without a window the password check answers false.
    SetMenuPasswordCheck([] { return qtwin::IsLoaded<NameForm>() && qtwin::Instance<NameForm>().CheckPassWord(); });
    // Set before InstallMainWindowCommands, so that a command installed there or later can update
    // its menu item at once.
    SetMenuInstallListener([](const std::string& item) {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().applyAvailability(item);
    });
    SetReaderHelpShower(ShowReaderHelp);
    SetMainScreenRefresh([] {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Instance<NameForm>().SetUpMainScreen();
    });
    ConnectSetupGeneral(*this);
    InstallMainWindowCommands();
    // A last pass over all items, after the commands are in: those still without a command are
    // greyed. The loop may run over available_ because applyAvailability only searches the maps
    // and adds nothing to them.
    for (const auto& [name, on] : available_) applyAvailability(name);
}

void NameForm::applyAvailability(const std::string& item) {
    auto it = items_.find(item);
    auto want = available_.find(item);
    if (it == items_.end() || want == available_.end()) return;
    // An item needs both: it must be wanted in available_ and have a command installed. With one
    // of the two missing it shows greyed, and a later change of either calls this again.
    it->second->setEnabled(want->second && MenuCommandInstalled(item));
}

bool NameForm::ItemAvailable(const std::string& item) const {
    // Answers for the wish alone: an item can be available here and still be greyed because no
    // command is installed for it. An unknown name counts as not available.
    auto want = available_.find(item);
    return want != available_.end() && want->second;
}

void NameForm::mnuSelConfig_Click() {
    // The password check and the follow-up are handed over as callbacks. The follow-up lays out
    // the screen anew for the changed configuration and opens the reader's port only for a
    // BarCodeFlag from 2 to 5, both included.
    RunSelectionConfiguration([this] { return CheckPassWord(); }, [this] {
        SetUpMainScreen();
        if (G().BarCodeFlag >= 2 && G().BarCodeFlag <= 5) OpenProxComPort();
    });
}

void ShowReaderHelp() {
    const SharedState& g = G();
    // The viewer says nothing about a file it cannot read, so the message has to come from here.
    if (!ShowHelpFileInViewer(QStringLiteral("Reader Help"), g.HelpReaderPath))
        host::Ask(" Error opening " + g.HelpReaderPath, "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
}

// --- menus -------------------------------------------------------------------------

void NameForm::EnableMenues() {
    const auto& s = G();
    // Stores the wish first and then applies it, so the choice also holds for an item whose
    // command is installed later. As an example, RemoteDbUsage 2 with RemoteDbLogUsage 0 greys the
    // names items and the reports, which need both, but leaves the log items and mnuDirectories
    // on; mnuDirectories goes off only when both are 2.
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
    // These items are only ever switched off here; in other editions they keep the true they got
    // in buildMenus.
    if (EditionCode == 6) set({"mnuUserManual", "mnuCheckUpdates", "mnuNewProducts"}, false);
}

void NameForm::closeEvent(QCloseEvent* event) {
    // Without a hook the window may close. An ignored event makes Qt keep the window open.
    if (MainWindowHooks().MayEndProgram && !MainWindowHooks().MayEndProgram()) {
        event->ignore();
        return;
    }
    qtwin::Form<NameForm, QMainWindow>::closeEvent(event);
}

// --- commands ----------------------------------------------------------------------------

void NameForm::mnuMinimizw_Click() {
    // The password is asked for only when AllowMinimize is off.
    if (!G().AllowMinimize && !CheckPassWord()) return;
    setWindowState(Qt::WindowMinimized);
}

void NameForm::mnuExit_Click() {
    if (!CheckPassWord()) return;
    // Comes after the password, so a refused password leaves the hook uncalled.
    if (MainWindowHooks().MayEndProgram && !MainWindowHooks().MayEndProgram()) return;
    qtwin::Unload<NameForm>();
}

void NameForm::mnuAbout_Click() { ShowTitleWindow(AboutTitleWindow(EditionCode)); }

void NameForm::mnuSimpleHelp_Click() {
    if (MainWindowHooks().ShowHelpForm) MainWindowHooks().ShowHelpForm();
}

bool NameForm::openWebAddress(const std::string& address) {
    // The address is shown only when the browser could not be started, so that it can be typed by
    // hand.
    if (OpenInDefaultBrowser(address)) return true;
    say("Could not open browser. Please open your web browser manually and go to " + address, 0);
    return false;
}

void NameForm::mnuCheckUpdates_Click() {
    if (!CheckPassWord()) return;
    const auto& s = G();
    // This edition ends with the message: no address is shown and no browser is started.
    if (EditionCode == 7) {
        host::Ask("This is a custom Velmora version " + s.VersionText +
                      ", ask your local administrator if there is an upgrade.",
                  "Velmora", host::Buttons::Ok);
        return;
    }
    std::string address = EditionCode == 5 ? s.ProductWebSiteAlt : s.ProductWebSite;
    // Shown before the browser is started, so the request to close the program and the address are
    // read first.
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
    // An empty path is tested first, so it is never looked up. With the error code, a path that
    // cannot be examined counts as missing instead of throwing an exception.
    if (file.empty() || !std::filesystem::exists(ResolveNoCase(file), ec)) {
        if (EditionCode == 5)
            say("Could not locate the file " + s.DistributorManualPath + " nor " + s.ManualPathAlt, 0);
        else
            say("Could not locate the file " + s.ManualPath, 0);
        return;
    }
    // The spelling found on disk is opened, while the message names the path as it stands in the
    // settings.
    if (!DesktopOpen(ResolveNoCase(file).string()))
        say("Could not automaticaly open Adobe Acrobat.  Please open it manually to read " + file, 0);
}

}  // namespace velmora
