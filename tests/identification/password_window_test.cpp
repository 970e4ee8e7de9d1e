// The administrator password on the real main window: its prompt window
// driven by keys, the password commands of the menus, VELMORA.INI as they
// leave it and a restart. Runs offscreen.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/credentials.h"
#include "core/menu_commands.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/certexform.h"
#include "identification/passform.h"
#include "identification/password.h"
#include "mainwindow/nameform.h"
#include "platform/qt/qthost.h"
#include "main_window_fixture.h"

using namespace velmora;

namespace {

// Follows the administrator password through the whole program: menu commands are triggered on the
// real main window, and the outcome is read from the prompts, the shared state and the settings
// file. Each test writes a settings file with a hashed password first and then starts the window,
// which loads it. A guarded command serves as the probe for whether the administrator is accepted.
// A restart is played by closing the window, resetting the shared state and starting again, so
// that what survives must have come from the file.
class AdminPasswordWindow : public vtest::identification::MainWindowTest {
protected:
    ~AdminPasswordWindow() override {
        SetPassFormShower(nullptr);
        // The starter set by the base class holds a pointer to this fixture, so it must be taken
        // out before the fixture is gone.
        SetTestStarter(nullptr);
        if (qtwin::IsLoaded<PassForm>()) qtwin::Unload<PassForm>();
        if (qtwin::IsLoaded<CertExForm>()) qtwin::Unload<CertExForm>();
        closeMainWindow();
    }
    // The value text of the administrator password's row of VELMORA.INI.
    std::string adminRow() {
        const std::string ini = dir.read("VELMORA.INI");
        std::size_t at = 0;
        // Each pass moves `at` past one line end, so six passes reach the start of the seventh
        // line; the file must have that many. The value then runs up to the first ", ", so "abc,
        // label" gives "abc".
        for (int line = 0; line < 6; ++line) at = ini.find("\r\n", at) + 2;
        return ini.substr(at, ini.find(", ", at) - at);
    }
    // A guarded Setup command: true when it ran (its dialog opened).
    bool guardedCommandRuns() {
        bool opened = false;
        // The timer ends with this call when the command opened nothing, so
        // it never runs after `opened` is gone.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            if (!qtwin::IsLoaded<CertExForm>()) return;
            opened = true;
            qtwin::Instance<CertExForm>().CertExCancelBut_Click();
        });
        // The timer set above fires once events are handled, which happens while the dialog waits
        // to be closed. It must therefore be armed before the command runs.
        RunMenuCommand("mnuCertExp");
        if (qtwin::IsLoaded<CertExForm>()) qtwin::Unload<CertExForm>();
        return opened;
    }
};

}  // namespace

TEST_F(AdminPasswordWindow, ACommaInTheNewPasswordKeepsTheOldOneInForceAndInTheFile) {
    writeSettings([](SharedState& s) { s.AdminPassword = HashTypedPassword("old"); });
    NameForm& w = start();
    const std::string iniBefore = dir.read("VELMORA.INI");
    const std::string rowBefore = adminRow();
    ASSERT_TRUE(IsHashedPassword(rowBefore));
    // Sends the prompts to the real window instead of the scripted inputs, because the point here
    // is what the window does with a comma.
    SetPassFormShower([](const std::string& prompt, const std::string& title) {
        return ShowPassFormWindow(prompt, title);
    });

    std::vector<std::string> asked;
    bool stayedOpen = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<PassForm>() || !qtwin::Instance<PassForm>().isVisible()) return;
        PassForm& form = qtwin::Instance<PassForm>();
        const std::string label = host::fromQ(form.PassFormLabel->text());
        // A label seen twice in a row means that Return did not end the prompt. After "old" the
        // label changes, so this is reached for the refused "new,pw".
        if (!asked.empty() && asked.back() == label) {
            // Still the new-password question after the comma: give up.
            stayedOpen = true;
            EXPECT_EQ(form.PassEdit->text(), "");
            QTest::mouseClick(form.PassCancelBut, Qt::LeftButton);
            return;
        }
        asked.push_back(label);
        QTest::keyClicks(form.PassEdit, label == "Enter the old administrator password." ? "old" : "new,pw");
        QTest::keyClick(form.PassEdit, Qt::Key_Return);
    });
    driver.start(20);
    w.Item("mnuChangePassWord")->trigger();
    driver.stop();

    EXPECT_EQ(asked, (std::vector<std::string>{"Enter the old administrator password.",
                                               "Enter the new administrator password."}))
        << "no confirmation was asked for an empty answer";
    EXPECT_TRUE(stayedOpen) << "the comma kept the prompt open";
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text,
              "Sorry, commas are not allowed in the password string, please enter another password");
    EXPECT_TRUE(PasswordMatches("old", G().AdminPassword));
    EXPECT_EQ(dir.read("VELMORA.INI"), iniBefore) << "VELMORA.INI was not written";
    // Reads the file back over the state, so the checks after it speak for the stored password and
    // not for the one in memory.
    LoadSettings();
    EXPECT_TRUE(PasswordMatches("old", G().AdminPassword));
    EXPECT_FALSE(G().AdminPassword.empty());
}

TEST_F(AdminPasswordWindow, APasswordThatBeginsWithTheHashMarkerWorksNowLockedAndAfterARestart) {
    writeSettings([](SharedState& s) { s.AdminPassword = HashTypedPassword("old"); });
    NameForm& w = start();

    // Old password, new password and confirmation. The new one looks like a stored hash at its
    // start, and it must still be hashed as typed text instead of being taken for a finished hash.
    h.inputs = {std::string("old"), std::string("#A2ID#x"), std::string("#A2ID#x")};
    w.Item("mnuChangePassWord")->trigger();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text,
              "The password has been set.  To use it now, click Tools, UseMainAdministratorPassword.");
    const std::string row = adminRow();
    EXPECT_TRUE(IsHashedPassword(row)) << row;
    EXPECT_EQ(row.find("#A2ID#x"), std::string::npos) << "stored hashed, not as typed";
    EXPECT_TRUE(guardedCommandRuns()) << "still accepted: nothing asked";
    // All three belong to the change itself; the guarded command added none.
    EXPECT_EQ(h.prompts.size(), 3u);

    // Locked: the next guarded command asks, and the new password opens it.
    w.Item("mnuUsePassWord")->trigger();
    EXPECT_EQ(G().AdminPasswordValid, 0);
    h.inputs = {std::string("#A2ID#x")};
    EXPECT_TRUE(guardedCommandRuns());
    ASSERT_EQ(h.prompts.size(), 4u);
    EXPECT_EQ(h.prompts.back(), "Please enter the Administrator password.");
    EXPECT_EQ(h.questions.size(), 1u) << "no \"The password is incorrect\"";

    // After a restart, read back from VELMORA.INI.
    closeMainWindow();
    // Drops the password held in memory, so the window started next can have it from VELMORA.INI
    // alone.
    ResetSharedState();
    NameForm& again = start();
    // The stored hash is taken over as it stands, not hashed a second time.
    EXPECT_EQ(G().AdminPassword, row);
    h.inputs = {std::string("old")};
    // Declines the retry after "old" is refused, which ends the check without using another input.
    h.answers = {host::Answer::Cancel};
    EXPECT_FALSE(guardedCommandRuns()) << "the old password is gone";
    h.inputs = {std::string("#A2ID#x")};
    EXPECT_TRUE(guardedCommandRuns());
    (void)again;
}
