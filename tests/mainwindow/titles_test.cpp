// The edition title windows.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/unicommand.h"
#include "controls/unilabel.h"
#include "core/screen_texts.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/titles.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

TEST(TitleChoice, ByEditionLanguageAndSetting) {
    // One row gives the inputs and the window expected at start-up and from About. Edition 1 shows
    // how they part: offset 100 without the setting starts with TitleOther, while About, which
    // takes the edition alone, still gives TitleForm. Edition 3 starts with no window but has one
    // for About.
    struct Case {
        int edition, offset;
        bool show;
        TitleWindow startup, about;
    } cases[] = {
        {5, 0, false, TitleWindow::TitleTarnic, TitleWindow::TitleTarnic},
        {5, 100, true, TitleWindow::TitleTarnic, TitleWindow::TitleTarnic},
        {6, 0, false, TitleWindow::TitleOmbrella, TitleWindow::TitleOmbrella},
        {7, 0, false, TitleWindow::TitleForm, TitleWindow::TitleForm},
        {1, 100, false, TitleWindow::TitleOther, TitleWindow::TitleForm},
        {1, 0, true, TitleWindow::TitleForm, TitleWindow::TitleForm},
        {3, 0, false, TitleWindow::None, TitleWindow::TitleForm},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartupTitleWindow(c.edition, c.offset, c.show), c.startup) << c.edition << "/" << c.offset;
        EXPECT_EQ(AboutTitleWindow(c.edition), c.about) << c.edition;
    }
    // Indexed by edition, 0 to 7: edition 1 gives "s", edition 5 "a" and edition 6 "e".
    const char* letters[] = {"", "s", "b", "c", "d", "a", "e", ""};
    for (int e = 0; e < 8; ++e) EXPECT_EQ(TitleFormLetter(e), letters[e]) << e;
}

class Titles : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    Titles() {
        // The answer must be queued before LoadSettings runs, since that is the call that asks.
        h.answers.push_back(host::Answer::No);  // no VELMORA.INI: do not save one
        LoadSettings();
    }
};

TEST_F(Titles, TarnicShowsItsVersionLineAndClosesOnOk) {
    // Instance gives the same window that ShowTitleWindow shows later, so a test can look at it or
    // change it first. The reference is dead once the window is unloaded.
    auto& w = qtwin::Instance<TitleTarnic>();
    EXPECT_EQ(w.windowTitle(), "ISO-9000 ESD PROTECTION TEST LOG");
    EXPECT_EQ(w.VersionLabel->text(), "ISO-9000 ESD Protection Test Log Ver 11.11a");
    EXPECT_EQ(w.Label5->text(), "Contact our Tarnic sales department");
    EXPECT_EQ(w.Label6->text(), "for information on our entire line of static control products.");
    EXPECT_EQ(w.size(), QSize(480, 360));
    EXPECT_EQ(w.Command1->geometry(), QRect(176, 328, 105, 25));
    EXPECT_EQ(w.Command1->text(), "Ok");

    // The picture: darker to the right, the logo's yellow across the top.
    QImage pic = w.background();
    // Two points in one row near the left and right edges, so their difference comes from the
    // shading across the picture.
    QColor left = pic.pixelColor(4, 340), right = pic.pixelColor(475, 340);
    EXPECT_GT(left.lightness(), right.lightness());
    // Looks through rows 8 to 49 and stops at the first pixel with strong red and green and little
    // blue.
    bool yellow = false;
    for (int x = 0; x < 480 && !yellow; ++x)
        for (int y = 8; y < 50 && !yellow; ++y) {
            QColor c = pic.pixelColor(x, y);
            yellow = c.red() > 200 && c.green() > 160 && c.blue() < 80;
        }
    EXPECT_TRUE(yellow);

    // ShowTitleWindow doesn't return until the window closes, so the click is put on a timer
    // beforehand and arrives while the window is up.
    QTimer::singleShot(200, [&] { QTest::mouseClick(w.Command1, Qt::LeftButton); });
    QElapsedTimer t;
    t.start();
    ShowTitleWindow(TitleWindow::TitleTarnic);
    // The bound lies well under the five seconds after which the window goes by itself, so a pass
    // means the click closed it.
    EXPECT_LT(t.elapsed(), 3000) << "Ok closes it at once";
    EXPECT_FALSE(qtwin::IsLoaded<TitleTarnic>());
}

TEST_F(Titles, EveryWindowClosesByItselfAfterFiveSeconds) {
    QElapsedTimer t;
    t.start();
    ShowTitleWindow(TitleWindow::TitleTarnic);
    qint64 ms = t.elapsed();
    // The lower bound leaves 100 ms for a timer that fires a little early, the upper one 3 seconds
    // for a slow machine.
    EXPECT_GE(ms, 4900);
    EXPECT_LT(ms, 8000);
    EXPECT_FALSE(qtwin::IsLoaded<TitleTarnic>());

    // The others share the timer; shorten it to see each one go.
    auto runShort = [](auto& w, TitleWindow which) {
        // Set before the window is shown, so the display runs with 50 ms in place of the full
        // time. The lambda is generic because the three windows are different types that each have
        // a Timer1.
        w.Timer1->setInterval(50);
        QElapsedTimer e;
        e.start();
        ShowTitleWindow(which);
        return e.elapsed();
    };
    EXPECT_LT(runShort(qtwin::Instance<TitleOmbrella>(), TitleWindow::TitleOmbrella), 3000);
    EXPECT_LT(runShort(qtwin::Instance<TitleForm>(), TitleWindow::TitleForm), 3000);
    EXPECT_LT(runShort(qtwin::Instance<TitleOther>(), TitleWindow::TitleOther), 3000);
}

TEST_F(Titles, OtherWindowsFillTheirLines) {
    auto& om = qtwin::Instance<TitleOmbrella>();
    EXPECT_EQ(om.VersionLabel->text(), "ISO-9000 ESD Protection Test Log Ver 11.11e");
    QColor red = om.background().pixelColor(470, 350);
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 60);
    // This window was built but not shown, so nothing has closed it; it is unloaded by hand.
    qtwin::Unload<TitleOmbrella>();

    auto& f = qtwin::Instance<TitleForm>();
    EXPECT_EQ(f.size(), QSize(472, 355));
    EXPECT_EQ(f.FirmLabel->text(), "Tarnic Fenwold Inc.");
    EXPECT_EQ(f.ProductLabel->text(), "Fenwold model 520 Combo-Tester");
    EXPECT_EQ(f.VersionLabel->text(), "ISO-9000 ESD Protection Test Log Ver 11.11a");
    QTimer::singleShot(100, [&] { QTest::keyClick(&f, Qt::Key_A); });
    ShowTitleWindow(TitleWindow::TitleForm);
    EXPECT_FALSE(qtwin::IsLoaded<TitleForm>()) << "any key closes TitleForm";
    // The first TitleForm was unloaded when it closed, so f must not be used again and a new
    // window is fetched.
    auto& f2 = qtwin::Instance<TitleForm>();
    QTimer::singleShot(100, [&] { QTest::mouseClick(&f2, Qt::LeftButton, {}, QPoint(30, 200)); });
    ShowTitleWindow(TitleWindow::TitleForm);
    EXPECT_FALSE(qtwin::IsLoaded<TitleForm>()) << "a click anywhere closes TitleForm";

    // TitleOther: no logo file, no message; the caption of the chosen language.
    G().LanguageOffset = 600;  // Hungarian
    auto& o = qtwin::Instance<TitleOther>();
    EXPECT_EQ(o.windowTitle(), "Velmora");
    EXPECT_EQ(o.Label2->Caption(), "Velmora Ver 11.11b");
    // "&Kilépés" shows as "Kilépés"; without a Hungarian text, the English one.
    EXPECT_EQ(o.CommandButton1->Caption(),
              HasScreenText(744) ? QString::fromUtf8("Kil\u00e9p\u00e9s") : QStringLiteral("Cancel"));
    EXPECT_TRUE(o.Image1->pixmap().isNull());
    // A missing logo leaves the picture blank without telling the user.
    EXPECT_TRUE(h.messages.empty());
    QTimer::singleShot(100, [&] {
        QTest::mouseMove(o.CommandButton1, QPoint(20, 10));
        QTest::mouseClick(o.CommandButton1, Qt::LeftButton, {}, QPoint(20, 10));
    });
    QElapsedTimer t;
    t.start();
    ShowTitleWindow(TitleWindow::TitleOther);
    EXPECT_LT(t.elapsed(), 3000) << "its button closes it";
    EXPECT_FALSE(qtwin::IsLoaded<TitleOther>());
    // The state behind G() is shared, so the offset goes back to 0. The window built next must
    // then show the English caption, which proves the texts are read afresh for a new window.
    G().LanguageOffset = 0;
    EXPECT_EQ(qtwin::Instance<TitleOther>().CommandButton1->Caption(), "Cancel");
    qtwin::Unload<TitleOther>();
}
