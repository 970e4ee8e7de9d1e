// The timed message window and OPERATION.TXT on real widgets (offscreen) in
// a temporary program directory; the scripted host forwards every message to
// the window, counts beeps and holds the clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/display_dates.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/errmsgfrm.h"
#include "platform/qt/qthost.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

void ensureApp() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) vtest::QtApp();
}

void pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

const std::string Stamp = "03/04/2026 05:06:07";

class MessageWindowTest : public ::testing::Test {
protected:
    MessageWindowTest() {
        ensureApp();
        host.setClock(2026, 3, 4, 5, 6, 7);
        host.onMessage = [this](const std::string& text, int seconds) {
            if (beforeWindow) beforeWindow(text);
            ShowMessageWindow(text, seconds);
        };
        SetCaptionedMessageHandler(ShowCaptionedMessageWindow);
        // Bounds every wait: a window still up after 20 s is closed, and the case fails.
        watchdog.setInterval(20000);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            watchdogFired = true;
            watchdog.setInterval(500);
            qtwin::Unload<ErrMsgFrm>();
        });
        watchdog.start();
    }
    ~MessageWindowTest() override {
        watchdog.stop();
        EXPECT_FALSE(watchdogFired) << "a message window did not close by itself";
        SetCaptionedMessageHandler(nullptr);
        qtwin::Unload<ErrMsgFrm>();
        for (int i = 0; i < 5; ++i) pumpEvents();
    }
    std::string record() const { return dir.read("OPERATION.TXT"); }
    // Runs `f` `ms` milliseconds from now, inside whatever wait is running.
    static void at(int ms, std::function<void()> f) { QTimer::singleShot(ms, qApp, std::move(f)); }
    static qint64 timed(const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        f();
        return t.elapsed();
    }

    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    std::function<void(const std::string&)> beforeWindow;
    QTimer watchdog;
    bool watchdogFired = false;
};

}  // namespace

TEST_F(MessageWindowTest, ShowMessageClosesAfterItsTicksAndRecordsTheTextWithTheSystemSeparators) {
    G().BarCodeFlag = 0;
    bool sawWindow = false;
    at(1000, [&] {
        ErrMsgFrm& w = MessageWindow();
        sawWindow = w.isVisible() && w.windowTitle().isEmpty() && w.LabelText->text() == "x";
    });
    qint64 ms = timed([] { ShowMessage("x", 2); });
    EXPECT_TRUE(sawWindow);
    EXPECT_GE(ms, 2200);  // nine ticks of 250 ms
    EXPECT_LT(ms, 4000);
    EXPECT_FALSE(G().MessageWindowOpen);
    EXPECT_FALSE(qtwin::IsLoaded<ErrMsgFrm>());
    EXPECT_EQ(host.beeps, 0);
    // The first message of an installation creates the file.
    EXPECT_EQ(record(), "\r\n" + Stamp + ", x");

    // Date and time take the system's separators, in month/day/year order.
    host.formats.shortDate = "dd.MM.yyyy";
    host.formats.timeSeparator = ".";
    ms = timed([] { ShowMessage("quarter", -1); });
    EXPECT_GE(ms, 450);  // two ticks
    EXPECT_EQ(record(), "\r\n" + Stamp + ", x\r\n03.04.2026 05.06.07, quarter");
}

TEST_F(MessageWindowTest, AFileOverTheLimitMovesToTheOldFileBeforeTheEntry) {
    struct Case {
        std::size_t size;
        bool rotates;
    };
    for (const Case& c : {Case{20000, false}, Case{20001, true}}) {
        std::string old(c.size, 'a');
        dir.write("OPERATION.TXT", old);
        dir.write("OPERATION_OLD.TXT", "older generation");
        ShowMessage("entry", -1);
        const std::string entry = "\r\n" + Stamp + ", entry";
        if (c.rotates) {
            EXPECT_EQ(dir.read("OPERATION_OLD.TXT"), old);
            EXPECT_EQ(record(), entry);
        } else {
            EXPECT_EQ(dir.read("OPERATION_OLD.TXT"), "older generation");
            EXPECT_EQ(record(), old + entry);
        }
    }
    // The reports directory holds the files once it is set; names match without regard to case.
    fs::create_directory(dir.path() / "reports");
    G().ReportTxtDirectory = (dir.path() / "reports").string() + "/";
    SetDirectoryPaths();
    dir.write("reports/Operation.txt", "\r\nearlier");
    ShowMessage("there", -1);
    EXPECT_EQ(dir.read("reports/Operation.txt"), "\r\nearlier\r\n" + Stamp + ", there");
    EXPECT_FALSE(fs::exists(dir.path() / "reports" / "OPERATION.TXT") &&
                 !fs::equivalent(dir.path() / "reports" / "OPERATION.TXT", dir.path() / "reports" / "Operation.txt"));
}

TEST_F(MessageWindowTest, AtAKeyboardStationNoTickCountWaitsForOkAndABadgeStationClosesAfterThirteenTicks) {
    G().BarCodeFlag = 0;
    bool stillOpen = false;
    at(3600, [&] {
        ErrMsgFrm& w = MessageWindow();
        stillOpen = w.isVisible() && w.OKBut->isVisible() && !fs::exists(dir.file("OPERATION.TXT"));
        QTest::mouseClick(w.OKBut, Qt::LeftButton);
    });
    ShowMessage("press OK", 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(host.beeps, 0);
    EXPECT_EQ(record(), "\r\n" + Stamp + ", press OK");

    // Filled directly with no tick count and beeps on: eight beeps, then it waits.
    int beepsAtWait = -1;
    at(3600, [&] {
        beepsAtWait = host.beeps;
        QTest::mouseClick(MessageWindow().OKBut, Qt::LeftButton);
    });
    ShowCaptionedMessage("ID not found", "1234", 0, true);
    EXPECT_EQ(beepsAtWait, 8);
    EXPECT_EQ(record(), "\r\n" + Stamp + ", press OK\r\n" + Stamp + ", ID not found. 1234");

    G().BarCodeFlag = 2;
    bool okHidden = false;
    at(500, [&] { okHidden = !MessageWindow().OKBut->isVisible() && !MessageWindow().OKBut->isEnabled(); });
    qint64 ms = timed([] { ShowMessage("badge", 0); });
    EXPECT_TRUE(okHidden);
    EXPECT_GE(ms, 3200);
    EXPECT_LT(ms, 6000);
}

TEST_F(MessageWindowTest, AMessageRaisedWhileAnotherIsOpenRecordsBothTheFirstFirst) {
    std::vector<std::string> returned;
    at(300, [&] {
        ShowMessage("second", -2);
        returned.push_back("second");
    });
    qint64 ms = timed([&] { ShowMessage("first", 8); });
    returned.push_back("first");
    EXPECT_LT(ms, 4000);  // the first window was closed when the second came
    EXPECT_EQ(returned, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(record(), "\r\n" + Stamp + ", first\r\n" + Stamp + ", second");
    EXPECT_FALSE(G().MessageWindowOpen);
}

TEST_F(MessageWindowTest, CaptionedMessagesKeepTheDesignedLookAndChangeAnOpenWindowInPlace) {
    bool designed = false;
    at(300, [&] {
        ErrMsgFrm& w = MessageWindow();
        designed = w.palette().color(QPalette::Window) == QColor(255, 0, 0) &&
                   w.LabelText->palette().color(QPalette::WindowText) == QColor(255, 255, 255) &&
                   w.LabelText->font().bold() && w.windowTitle() == "Setup problem.";
    });
    qint64 ms = timed([] { ShowCaptionedMessage(CaptionedMessage::SetupProblem, "T"); });
    EXPECT_TRUE(designed);
    EXPECT_GE(ms, 2200);  // 8 ticks, then the closing tick
    EXPECT_EQ(host.beeps, 0);
    EXPECT_EQ(record(), "\r\n" + Stamp + ", Setup problem.. T");

    // A captioned message beeps on its first ticks, at most eight.
    ShowCaptionedMessage("Serial port problem", "COM3", 4, true);
    EXPECT_EQ(host.beeps, 4);

    // Into an open ShowMessage window: same window, new text, caption and ticks;
    // the text it replaces is recorded when it goes, the new one when the
    // window closes.
    dir.write("OPERATION.TXT", "");
    ErrMsgFrm* first = nullptr;
    bool sameWindow = false, menuColour = false;
    at(300, [&] {
        first = &MessageWindow();
        ShowCaptionedMessage("Badge Not Found", "77", 2, true);
    });
    at(500, [&] {
        sameWindow = qtwin::IsLoaded<ErrMsgFrm>() && &MessageWindow() == first;
        menuColour = MessageWindow().palette().color(QPalette::Window) == QColor(240, 240, 240);
    });
    ms = timed([] { ShowMessage("plain", 8); });
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(sameWindow);
    EXPECT_TRUE(menuColour);
    EXPECT_EQ(record(), "\r\n" + Stamp + ", plain\r\n" + Stamp + ", Badge Not Found. 77");
}

TEST_F(MessageWindowTest, ALongTextEnlargesTheWindowByTheSquareRootOfItsLengthOver160) {
    QSize designed, enlarged;
    QRect label, ok;
    QColor background, text;
    at(200, [&] {
        ErrMsgFrm& w = MessageWindow();
        enlarged = w.size();
        label = w.LabelText->geometry();
        ok = w.OKBut->geometry();
        background = w.palette().color(QPalette::Window);
        text = w.LabelText->palette().color(QPalette::WindowText);
    });
    ShowMessage(std::string(640, 'm'), -1);
    designed = QSize(351, 226);  // 5265 by 3390 twips
    EXPECT_EQ(enlarged, designed * 2);
    EXPECT_EQ(label, QRect(16, 16, 682, 371));  // (10530 - 300) by (6780 - 615 - 600) twips
    EXPECT_EQ(ok, QRect(104, 378, 113, 41));    // top 6780 - 615 - 500 twips
    EXPECT_EQ(background, QColor(240, 240, 240));
    EXPECT_EQ(text, QColor(0, 0, 0));

    // 160 characters keep the designed size, and the next window is designed again.
    at(200, [&] { enlarged = MessageWindow().size(); });
    ShowMessage(std::string(160, 'm'), -1);
    EXPECT_EQ(enlarged, designed);
}

TEST_F(MessageWindowTest, AnUnwritableOperationFileIsShownOnceAndTheFailureIsNeverRecorded) {
    struct Case {
        std::string name;
        std::function<void()> breakIt;
        std::string failure;
    };
    const std::string file = dir.str() + "OPERATION.TXT";
    std::vector<Case> cases = {
        {"a directory in the way", [&] { fs::create_directory(dir.file("OPERATION.TXT")); },
         " Problem writing to file " + file},
        {"no such directory",
         [&] {
             dir.write("plain", "x");
             G().ReportTxtDirectory = dir.str() + "plain/";
             SetDirectoryPaths();
         },
         " Could not create text file " + dir.str() + "plain/OPERATION.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        host.messages.clear();
        c.breakIt();
        ShowMessage("a", -1);
        ShowMessage("b", -1);
        ASSERT_EQ(host.messages.size(), 3u);
        EXPECT_EQ(host.messages[0].text, "a");
        EXPECT_EQ(host.messages[1].text, c.failure);
        EXPECT_EQ(host.messages[1].seconds, 2);
        EXPECT_EQ(host.messages[2].text, "b");
        EXPECT_FALSE(G().MessageWindowOpen);
        fs::remove_all(dir.file("OPERATION.TXT"));
    }

    // The file becomes writable while the failure is on the screen: the
    // failure itself is still not recorded, the next message is.
    ResetSharedState();
    fs::create_directory(dir.file("OPERATION.TXT"));
    beforeWindow = [&](const std::string& text) {
        if (text.rfind(" Problem writing", 0) == 0) fs::remove_all(dir.file("OPERATION.TXT"));
    };
    ShowMessage("lost", -1);
    ShowMessage("kept", -1);
    EXPECT_EQ(record(), "\r\n" + Stamp + ", kept");
}

TEST(MessageWindowHost, TheQtHostsMessageHookShowsTheWindow) {
    ensureApp();
    vtest::TempProgramDir dir;
    host::QtHost qtHost;
    InstallMessageWindow(qtHost);
    host::install(&qtHost);
    bool shown = false;
    QTimer::singleShot(100, qApp, [&] { shown = MessageWindow().isVisible(); });
    host::ShowMessageHook("through the host", -1);
    ShowCaptionedMessage(CaptionedMessage::IdNotFound, "42");  // 16 ticks: the start of a 4.25 s window
    host::install(nullptr);
    SetCaptionedMessageHandler(nullptr);
    EXPECT_TRUE(shown);
    std::string rec = dir.read("OPERATION.TXT");
    EXPECT_NE(rec.find(", through the host\r\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find(", ID not found. 42"), std::string::npos) << rec;
}

TEST(DatesForPeople, FourDigitYearsAndTheSlashUnderTheCLocale) {
    struct Case {
        QLocale locale;
        const char *shortDate, *separator, *shown;  // shown: 4 March 2026
    } cases[] = {
        {QLocale::c(), "M/d/yyyy", "/", "3/4/2026"},
        {QLocale(QStringLiteral("en_US")), "M/d/yyyy", "/", "3/4/2026"},
        {QLocale(QStringLiteral("es_ES")), "d/M/yyyy", "/", "4/3/2026"},
        {QLocale(QStringLiteral("pt_BR")), "dd/MM/yyyy", "/", "04/03/2026"},
        {QLocale(QStringLiteral("pl_PL")), "d.MM.yyyy", ".", "4.03.2026"},
        {QLocale(QStringLiteral("ko_KR")), "yyyy. M. d.", ".", "2026. 3. 4."},
    };
    const DateValue march4 = MakeDate(2026, 3, 4);
    for (const auto& c : cases) {
        host::LocaleFormats f = host::FormatsForLocale(c.locale);
        EXPECT_EQ(f.shortDate, c.shortDate) << host::fromQ(c.locale.name());
        EXPECT_EQ(DateSeparatorOf(f.shortDate), c.separator) << f.shortDate;
        EXPECT_EQ(FormatDatePattern(march4, f.shortDate), c.shown) << f.shortDate;
    }
    // The C locale keeps its own long date and time forms.
    EXPECT_EQ(host::FormatsForLocale(QLocale::c()).timeSeparator, ":");
    // Quoted letters are no separator and stay as they are.
    EXPECT_EQ(DateSeparatorOf("d'de'M-yy"), "-");
    EXPECT_EQ(PeopleShortDatePattern("d 'yy' yy", false), "d 'yy' yyyy");
    EXPECT_EQ(PeopleShortDatePattern("yyyy-MM-dd", false), "yyyy-MM-dd");
}

TEST_F(MessageWindowTest, StampsUnderTheCLocaleAreMonthDayYearWithSlashes) {
    host.formats = host::FormatsForLocale(QLocale::c());
    ShowMessage("under C", -1);
    EXPECT_EQ(record(), "\r\n" + Stamp + ", under C");
}

// Keys typed while messages show (a badge from a keyboard-wedge reader, a
// typed ID) are kept and handed to the keyboard's home once the last message
// of a row has closed; Return takes OK only when it ends no typed text.
TEST_F(MessageWindowTest, KeysTypedWhileMessagesShowGoHomeAfterTheLastOfARow) {
    std::vector<std::string> home;  // what the home was handed, each time
    bool homeTakes = true;
    SetKeyboardHome([&](QString& typed) {
        home.push_back(typed.toStdString());
        if (homeTakes) typed.clear();
        return homeTakes;
    });
    auto settle = [] {
        for (int i = 0; i < 5; ++i) pumpEvents();
    };

    struct Case {
        const char* name;
        int16_t barCode;
        std::vector<std::string> keys;  // typed into the second message; "\r" is Return, "\b" Backspace
        bool twoMessages;
        std::string handed;
        bool okClosesIt;  // the window waits for OK, which one of the keys gives
    } cases[] = {
        {"a reader's badge during the second of two messages", 1, {"1002", "\r"}, true, "1002\r", false},
        {"typed with a slip, mended", 1, {"12x", "\b", "3", "\r"}, true, "123\r", false},
        {"Return alone is OK's", 0, {"\r"}, false, "", true},
        {"an ID and Return are kept, a second Return is OK's", 0, {"Doe", "\r", "\r"}, false, "Doe\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G().BarCodeFlag = c.barCode;
        home.clear();
        bool typedIn = false, stillOpen = false;
        auto type = [&] {
            ErrMsgFrm& w = MessageWindow();
            for (std::size_t i = 0; i < c.keys.size(); ++i) {
                // Before the last key of a window that waits for OK: still there.
                if (i + 1 == c.keys.size()) stillOpen = qtwin::IsLoaded<ErrMsgFrm>();
                QWidget* target = w.OKBut->isVisible() ? static_cast<QWidget*>(w.OKBut) : &w;
                if (c.keys[i] == "\r")
                    QTest::keyClick(target, Qt::Key_Return);
                else if (c.keys[i] == "\b")
                    QTest::keyClick(target, Qt::Key_Backspace);
                else
                    QTest::keyClicks(target, QString::fromStdString(c.keys[i]));
            }
            typedIn = true;
        };
        if (c.twoMessages) {
            beforeWindow = [&](const std::string& text) {
                if (text == "second") at(300, type);
            };
            ShowMessage("first", 1);
            EXPECT_TRUE(home.empty()) << "a row of messages is not over while the next one shows";
            ShowMessage("second", 1);
        } else {
            beforeWindow = [&](const std::string&) { at(300, type); };
            ShowMessage("waits for OK", 0);
        }
        beforeWindow = nullptr;
        settle();
        EXPECT_TRUE(typedIn);
        EXPECT_TRUE(stillOpen) << "no key before the last one closed the window";
        ASSERT_EQ(home.size(), 1u);
        EXPECT_EQ(home[0], c.handed);
    }

    // A home that cannot take the keys now keeps them for the next time.
    G().BarCodeFlag = 1;
    home.clear();
    homeTakes = false;
    beforeWindow = [&](const std::string&) { at(300, [] { QTest::keyClicks(&MessageWindow(), "77\r"); }); };
    ShowMessage("busy", 1);
    beforeWindow = nullptr;
    settle();
    homeTakes = true;
    ReturnKeyboardHome();
    EXPECT_EQ(home, (std::vector<std::string>{"77\r", "77\r"}));

    // Keys typed into a message over a dialog's text box were the dialog's:
    // the dialog gets the keyboard back and nobody gets them.
    QDialog dialog;
    QLineEdit box(&dialog);
    dialog.show();
    dialog.activateWindow();
    box.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &dialog, 5000);
    home.clear();
    beforeWindow = [&](const std::string&) { at(300, [] { QTest::keyClicks(&MessageWindow(), "abc\r"); }); };
    ShowMessage("over a dialog", 1);
    beforeWindow = nullptr;
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &dialog, 5000);
    EXPECT_TRUE(home.empty());
    EXPECT_TRUE(box.text().isEmpty());
    dialog.hide();
    ReturnKeyboardHome();
    EXPECT_EQ(home, std::vector<std::string>{""});
    SetKeyboardHome(nullptr);
}
