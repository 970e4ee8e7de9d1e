// The identification on the real main window: keys typed into the entry box
// NameOrIDTextN and the name list List1N, the message window and
// OPERATION.TXT, and the certification settings dialog with its Setup
// command. Runs offscreen.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/unilist.h"
#include "controls/unitext.h"
#include "core/credentials.h"
#include "core/datetime.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/certexform.h"
#include "identification/certification.h"
#include "identification/password.h"
#include "identification/identify.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "platform/qt/qthost.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "main_window_fixture.h"

using namespace velmora;

namespace {

// Fixture shared by the tests below. The base class supplies the host h, the directory dir and the
// list started, which collects the employee index of each test that was started.
class EntryWindow : public vtest::identification::MainWindowTest {
protected:
    // Runs even when an ASSERT leaves a test early, so hooks and dialogs do not leak into the next
    // test. The IsLoaded guards keep it from unloading a form that this test did not open.
    ~EntryWindow() override {
        SetTestStarter(nullptr);
        SetCaptionedMessageHandler(nullptr);
        if (qtwin::IsLoaded<ErrMsgFrm>()) qtwin::Unload<ErrMsgFrm>();
        if (qtwin::IsLoaded<CertExForm>()) qtwin::Unload<CertExForm>();
        closeMainWindow();
    }

    // Hides the base start(): the window is built first and the clock is moved afterwards. Tests
    // set 10:00:00 on the same day before calling it, so the step to 10:00:05 is a step forward.
    NameForm& start() {
        NameForm& w = MainWindowTest::start();
        // A second later than the start-up, so the list takes its first Enter.
        h.setClock(2026, 12, 26, 10, 0, 5);
        return w;
    }
    // Sends the main Enter key; the keypad's Enter is a different Qt key code and has to be sent
    // separately.
    void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
    // The edit window of the entry box and the list window of the name list.
    static QWidget* edit(NameForm& w) { return w.NameOrIDTextN->hWnd(); }
    // The cast is unchecked, so it relies on the window behind List1N being a QListWidget.
    static QListWidget* view(NameForm& w) { return static_cast<QListWidget*>(w.List1N->hWnd()); }
};

}  // namespace

TEST_F(EntryWindow, TypedNameIdAndBadgeInTheEntryBox) {
    h.setClock(2026, 12, 26, 10, 0, 0);
    // Settings and names are written before start(), because the window shows its entry box or
    // list according to what it finds at start-up.
    writeSettings([](SharedState& s) { s.EmployeeSelectionType = 4; });
    writeNames({"Doe, Jane, QA-1001:55501", "Varrow, Tobin, QA-1002:77"});
    NameForm& w = start();
    ASSERT_FALSE(w.NameOrIDTextN->isHidden());
    ASSERT_EQ(G().EmployeeCount, 2);

    QTest::keyClicks(edit(w), "Doe, Jane");
    enter(edit(w));
    EXPECT_EQ(started, std::vector<int32_t>{0});
    // The box must be empty again, otherwise the next keys would be appended to the old entry.
    EXPECT_EQ(w.NameOrIDTextN->Text(), "");

    // "1002" is the part of the ID QA-1002 after the dash and gives index 1; "55501" is the badge
    // after the colon in the first line and gives index 0.
    QTest::keyClicks(edit(w), "1002");
    QTest::keyClick(edit(w), Qt::Key_Enter);  // the keypad's Enter
    QTest::keyClicks(edit(w), "55501");
    enter(edit(w));
    EXPECT_EQ(started, (std::vector<int32_t>{0, 1, 0})) << "one test for each Enter";
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(G().EntryBoxBusy, 0);
}

TEST_F(EntryWindow, RefusedNameGoesToOperationTxtWithItsCaption) {
    h.setClock(2026, 12, 26, 10, 0, 0);
    // With type 3 a typed name is refused, whereas type 4 in the test above accepts it.
    writeSettings([](SharedState& s) { s.EmployeeSelectionType = 3; });
    writeNames({"Doe, Jane, QA-1001:55501"});
    NameForm& w = start();
    // Passes captioned messages on to the real message window, so that the watch can see them; the
    // fixture's destructor removes the handler.
    SetCaptionedMessageHandler([](const std::string& caption, const std::string& text, int16_t ticks, bool beep) {
        ShowCaptionedMessageWindow(caption, text, ticks, beep);
    });

    QTest::keyClicks(edit(w), "Varrow Tobin");
    // The watch has to exist before Enter is sent, because the message is shown while enter() is
    // still running.
    vtest::identification::MessageWindowWatch watch;
    enter(edit(w));
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(watch.shown.size(), 1u);
    EXPECT_EQ(watch.shown[0].caption, "Incorrect entry");
    EXPECT_GE(watch.shown[0].ticks, 15);
    EXPECT_LE(watch.shown[0].ticks, 16);
    const std::string log = dir.read("OPERATION.TXT");
    // The search text starts at the comma, so whatever precedes the caption on the log line does
    // not matter.
    EXPECT_NE(log.find(", Incorrect entry. Sorry, names are not accepted, please enter your badge#"), std::string::npos)
        << log;
    EXPECT_EQ(w.NameOrIDTextN->Text(), "");
}

TEST_F(EntryWindow, NameListByNumberPrefixAndEnter) {
    h.setClock(2026, 12, 26, 10, 0, 0);
    writeSettings([](SharedState& s) { s.EmployeeSelectionType = 0; });
    std::vector<std::string> lines;
    // Number i stands at index i - 1, so Name250 is at 249, and the two replaced lines at 120 and
    // 200 were numbers 121 and 201.
    for (int i = 1; i <= 250; ++i) lines.push_back("Name" + std::to_string(i) + ", F, G-" + std::to_string(i));
    lines[120] = "Varrow, Tobin, G-121";
    lines[200] = "vale, Ron, G-201";
    writeNames(lines);
    NameForm& w = start();
    ASSERT_FALSE(w.List1N->isHidden());
    ASSERT_EQ(w.List1N->ListCount(), 251) << "250 names and the blank item";

    view(w)->setFocus();
    // Typed digits select by position counted from 1: "250" gives index 249.
    QTest::keyClicks(view(w), "250");
    EXPECT_EQ(w.List1N->ListIndex(), 249);
    enter(view(w));
    EXPECT_EQ(started, std::vector<int32_t>{249});

    // The Enter before has ended the earlier input, so this is matched as "va" and not "250va".
    // Letter case is ignored, and Varrow at 120 comes before vale at 200.
    QTest::keyClicks(view(w), "va");
    EXPECT_EQ(w.List1N->ListIndex(), 120);
    // The letter extends the prefix to "val", which Varrow no longer fits, so the selection moves
    // on to index 200.
    QTest::keyClicks(view(w), "l");
    EXPECT_EQ(w.List1N->ListIndex(), 200);
    enter(view(w));
    EXPECT_EQ(started.back(), 200);

    // The blank item at the end means the last employee; a mouse-up runs the tail.
    view(w)->scrollToItem(view(w)->item(250));
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport, and only
    // after scrolling has brought the item into view.
    QTest::mouseClick(view(w)->viewport(), Qt::LeftButton, {}, view(w)->visualItemRect(view(w)->item(250)).center());
    EXPECT_EQ(w.List1N->ListIndex(), 249);
    EXPECT_EQ(started.back(), 249);
    EXPECT_EQ(G().CurrentEmployeeIndex, 249);
}

// --- the certification settings dialog ---------------------------------------------

TEST_F(EntryWindow, CertificationDialogShowsStoresAndRefuses) {
    // No main window is needed here: the dialog takes its contents from the shared state, which
    // must therefore be filled before Instance creates it.
    SetSettingsDefaults();
    auto& g = G();
    g.CertWarningDays = 30;
    g.CertWarningIntervalDays = 7;
    g.CertExpiredAccess = 2;
    g.CertExpiredPassword = StorePassword("Sup3r");
    g.TrainingDataBasePath = "/srv/training.mdb";
    g.TrainingIntervalMonths = 12;

    CertExForm& f = qtwin::Instance<CertExForm>();
    EXPECT_EQ(f.windowTitle(), "Certificatiion Expiration Notification Configuration");
    EXPECT_EQ(f.CertExEdit1->text(), "30");
    EXPECT_EQ(f.CertExEdit2->text(), "7");
    EXPECT_TRUE(f.CertExRadio2->isChecked());
    EXPECT_EQ(f.CertExEdit3->text(), "") << "the password box starts empty";
    EXPECT_EQ(f.CertExEdit3->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.DataBaseFilePathEdit->text(), "/srv/training.mdb");
    EXPECT_EQ(f.RetrainingIntervalMonthsEdit->text(), "12");

    // Letters, an empty box and numbers out of range are refused; the dialog stays.
    for (const char* bad : {"abc", "", "40000", "1.5"}) {
        f.CertExEdit1->setText(bad);
        f.CertExOKBut->click();
        EXPECT_TRUE(qtwin::IsLoaded<CertExForm>()) << bad;
        EXPECT_EQ(g.CertWarningDays, 30) << bad;
    }
    // One question for each of the four refused entries.
    EXPECT_EQ(h.questions.size(), 4u);

    // Blanks around the number are ignored and a negative value is accepted.
    f.CertExEdit1->setText(" -1 ");
    f.CertExEdit2->setText("0");
    f.CertExRadio1->setChecked(true);
    // This box is read more leniently than the warning days: the leading 18 counts and the word
    // after it is dropped.
    f.RetrainingIntervalMonthsEdit->setText("18 months");
    f.CertExOKBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<CertExForm>());
    EXPECT_EQ(g.CertWarningDays, -1);
    EXPECT_EQ(g.CertWarningIntervalDays, 0);
    EXPECT_EQ(g.CertExpiredAccess, 1);
    EXPECT_EQ(g.TrainingIntervalMonths, 18);
    EXPECT_TRUE(PasswordMatches("Sup3r", g.CertExpiredPassword)) << "an empty box keeps the stored password";

    // The accepted OK unloaded the form, so a new instance is fetched and f is not used again.
    CertExForm& f2 = qtwin::Instance<CertExForm>();
    EXPECT_TRUE(f2.CertExRadio1->isChecked());
    f2.CertExEdit3->setText("N3w");
    f2.CertExRadio2->setChecked(true);
    f2.CertExOKBut->click();
    EXPECT_TRUE(PasswordMatches("N3w", g.CertExpiredPassword));
    // The setting holds a hash, which is why the password is checked with PasswordMatches and not
    // by comparing strings.
    EXPECT_TRUE(IsHashedPassword(g.CertExpiredPassword));
    EXPECT_EQ(g.CertExpiredAccess, 2);

    CertExForm& f3 = qtwin::Instance<CertExForm>();
    f3.CertExEdit1->setText("5");
    f3.CertExCancelBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<CertExForm>());
    EXPECT_EQ(g.CertWarningDays, -1) << "Cancel changes nothing";
}

TEST_F(EntryWindow, CertificationConfigurationCommandWritesTheSettings) {
    h.setClock(2026, 12, 26, 10, 0, 0);
    writeSettings([](SharedState& s) { s.EmployeeSelectionType = 1; });
    writeNames({"Doe, Jane, QA-1001:55501"});
    NameForm& w = start();
    QAction* item = w.Item("mnuCertExp");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Certification Configuration");

    // Queued before the trigger, because trigger() returns only after the dialog has closed; the
    // timer fires while it is open and operates it.
    QTimer::singleShot(0, [] {
        CertExForm& f = qtwin::Instance<CertExForm>();
        f.CertExEdit1->setText("21");
        f.CertExOKBut_Click();
    });
    item->trigger();
    EXPECT_FALSE(qtwin::IsLoaded<CertExForm>());
    EXPECT_EQ(G().CertWarningDays, 21);
    // Reloading replaces the values in memory, so the 21 checked next can only come from the file.
    LoadSettings();
    EXPECT_EQ(G().CertWarningDays, 21) << "VELMORA.INI was written";

    // Closed by Cancel, the file is written all the same.
    G().CertWarningIntervalDays = 9;  // changed elsewhere, not yet written
    QTimer::singleShot(0, [] { qtwin::Instance<CertExForm>().CertExCancelBut_Click(); });
    item->trigger();
    LoadSettings();
    EXPECT_EQ(G().CertWarningIntervalDays, 9);
}

// --- the certification check in the message window -----------------------------------

TEST_F(EntryWindow, CertificationMessagesCloseAnOpenMessageFirstAndThePromptHasItsTitle) {
    h.setClock(2026, 12, 26, 10, 0, 0);
    writeSettings([](SharedState& s) { s.EmployeeSelectionType = 1; });
    writeNames({"Doe, Jane, QA-1001:55501"});
    start();
    SetCaptionedMessageHandler([](const std::string& caption, const std::string& text, int16_t ticks, bool beep) {
        ShowCaptionedMessageWindow(caption, text, ticks, beep);
    });
    auto& g = G();
    g.CurrentEmployeeIndex = 0;

    // An earlier message still up, as a card reading leaves one.
    auto earlierMessage = [] {
        // An ASSERT in here leaves only this lambda, not the test that calls it.
        ErrMsgFrm& m = MessageWindow();
        m.setWindowTitle(QStringLiteral("Badge Not Found"));
        m.LabelText->setText(QStringLiteral("Earlier text"));
        qtwin::Show(m);
        ASSERT_NE(G().MessageWindowOpen, 0);
    };

    // The warning before expiry.
    g.CertWarningDays = 30;
    g.CertWarningIntervalDays = 0;
    // Ten days ahead lies within the 30 warning days, so the check warns but still returns 1.
    g.Employees.Modify(0, [](EmployeeRecord& r) { r.CertExpiration = TodayValue() + 10; });
    earlierMessage();
    vtest::identification::MessageWindowWatch watch;
    EXPECT_EQ(CheckCertificationExpiry(), 1);
    // The refusal after it.
    g.CertExpiredAccess = 1;
    // Expired yesterday: with access 1 the check refuses with 0 and asks for no password.
    g.Employees.Modify(0, [](EmployeeRecord& r) { r.CertExpiration = TodayValue() - 1; });
    earlierMessage();
    EXPECT_EQ(CheckCertificationExpiry(), 0);
    watch.stop();
    ASSERT_EQ(watch.shown.size(), 2u);
    EXPECT_EQ(watch.shown[0].caption, "Certificate Will Expire Soon!");
    EXPECT_EQ(watch.shown[1].caption, "Certificate Expired!");

    const std::string log = dir.read("OPERATION.TXT");
    const auto first = log.find(", Badge Not Found. Earlier text");
    const auto warning = log.find(", Certificate Will Expire Soon!. Your training certification will expire in  10 days.");
    // The same text is logged twice, so the search resumes one character after the first hit;
    // otherwise it would find that one again.
    const auto second = log.find(", Badge Not Found. Earlier text", first + 1);
    const auto expired = log.find(", Certificate Expired!. Sorry, your training certification has expired.");
    // These checks come before the order is compared, because npos is the largest value and a
    // missing last entry would pass as "later".
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(warning, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(expired, std::string::npos) << log;
    EXPECT_LT(first, warning);
    EXPECT_LT(warning, second);
    EXPECT_LT(second, expired);

    // The supervisor's prompt carries its own title.
    std::vector<std::string> titles;
    // Returning no value stands for a prompt closed without a password, so the check below yields
    // 0.
    SetPassFormShower([&](const std::string&, const std::string& title) {
        titles.push_back(title);
        return std::optional<std::string>();
    });
    g.CertExpiredAccess = 2;
    EXPECT_EQ(CheckCertificationExpiry(), 0);
    // The lambda refers to the local titles, so it must be removed before the test ends; the
    // fixture's destructor does not do it.
    SetPassFormShower(nullptr);
    EXPECT_EQ(titles, std::vector<std::string>{"Enter password for expired certificates"});
}
