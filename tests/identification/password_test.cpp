// The administrator password, its expiry, the password commands and the
// prompt window.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "core/credentials.h"
#include "core/state.h"
#include "identification/passform.h"
#include "identification/password.h"
#include "platform/qt/qthost.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using host::Answer;

namespace {

// Checks the administrator and employee passwords at two levels: the guard's commands against a
// scripted host, and the prompt window itself with real key and mouse events. In the fixture tests
// each prompt takes the next queued input, so the inputs must be queued in the order the code will
// ask. Results are read from the shared state in G(), from the guard's minute counter and from the
// prompts and questions the host has recorded. The expiry timer is replaced by a log that notes
// starts and stops but never fires, so the tests deliver its ticks by hand.
struct TimerLog {
    std::vector<int> starts;
    int stops = 0;
    bool running = false;
    // Both callbacks keep a pointer to this log, so the log must stay where it is and outlive the
    // guard that receives them.
    AdminPasswordGuard::ExpiryTimer timer() {
        return {[this](int ms) { starts.push_back(ms); running = true; }, [this] { ++stops; running = false; }};
    }
};

class Passwords : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    TimerLog log;
    // Members are built in the order they are declared and destroyed in reverse. The log has to
    // stand above the guard, because this initializer calls into it.
    AdminPasswordGuard guard{log.timer()};

    // Puts the stored form in the state, not the typed text, so tests must compare with
    // PasswordMatches instead of with the plain string.
    void setAdmin(const std::string& typed) { G().AdminPassword = StorePassword(typed); }
    // Queues the answer to one prompt. An empty string is OK on an empty box, while nullopt is
    // Cancel, and the two lead to different results.
    void type(std::optional<std::string> text) { h.inputs.push_back(std::move(text)); }
    // No recorded text of any window may hold one of the passwords.
    void expectNoPasswordShown(std::initializer_list<std::string> secrets) {
        // The search is a case-sensitive substring search. Each spelling needs its own entry, and
        // a secret must not be part of ordinary wording: "word" would be found in "password" and
        // fail the check.
        for (const auto& s : secrets) {
            for (const auto& m : h.messages) EXPECT_EQ(m.text.find(s), std::string::npos) << m.text;
            for (const auto& q : h.questions) EXPECT_EQ(q.text.find(s), std::string::npos) << q.text;
            for (const auto& p : h.prompts) EXPECT_EQ(p.find(s), std::string::npos) << p;
        }
    }
};

// Runs `act` on the prompt window at every tick of `driver` while it is up.
void whilePassFormShows(QTimer& driver, std::function<void(PassForm&)> act) {
    // The connection lasts as long as the driver, so whatever `act` refers to must live at least
    // as long as the driver keeps ticking.
    QObject::connect(&driver, &QTimer::timeout, [act = std::move(act)] {
        // Asked before Instance, which loads a window that is not loaded yet; without this test a
        // tick could bring up the prompt it is waiting for.
        if (!qtwin::IsLoaded<PassForm>()) return;
        PassForm& form = qtwin::Instance<PassForm>();
        if (form.isVisible()) act(form);
    });
}

}  // namespace

TEST_F(Passwords, NoAdministratorPasswordAsksNothingUntilSomethingElseWasTyped) {
    EXPECT_TRUE(guard.CheckPassWord());
    EXPECT_TRUE(h.prompts.empty());
    EXPECT_EQ(G().AdminPasswordValid, -1);

    // A cancelled prompt elsewhere left the sentinel: asked once, OK on an empty box passes.
    G().EnteredPassword = PasswordCancelSentinel;
    // The empty answer matches the missing password and takes the sentinel's place, so the second
    // check below finds nothing to ask and the count stays at 1.
    type("");
    EXPECT_TRUE(guard.CheckPassWord());
    ASSERT_EQ(h.prompts.size(), 1u);
    EXPECT_EQ(h.prompts[0], "Please enter the Administrator password.");
    EXPECT_TRUE(guard.CheckPassWord());
    EXPECT_EQ(h.prompts.size(), 1u);
    EXPECT_TRUE(log.starts.empty()) << "PasswordMinutes 0: no countdown";
}

TEST_F(Passwords, WrongAnswersCancelsAndTheStoredHashedForm) {
    setAdmin("s3cret");
    ASSERT_TRUE(IsHashedPassword(G().AdminPassword));

    type(std::nullopt);  // Cancel in the prompt: False without a message
    EXPECT_FALSE(guard.CheckPassWord());
    EXPECT_TRUE(h.questions.empty());
    EXPECT_EQ(G().AdminPasswordValid, 0);

    type("wrong");  // wrong, then Cancel in the question
    h.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(guard.CheckPassWord());
    // The cancelled prompt before this raised no question, so the one counted here belongs to
    // "wrong".
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "The password is incorrect.  Please try again.");
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::OkCancel);

    // One call of CheckPassWord uses all three entries: "S3CRET" fails, OK leads back to the
    // prompt, and "s3cret" is accepted.
    type("S3CRET");  // case matters; OK asks again
    h.answers.push_back(Answer::Ok);
    type("s3cret");
    EXPECT_TRUE(guard.CheckPassWord());
    EXPECT_EQ(G().AdminPasswordValid, -1);
    EXPECT_EQ(G().EnteredPassword, "s3cret");
    // Four prompts by now: the cancelled one, "wrong", "S3CRET" and "s3cret".
    size_t asked = h.prompts.size();
    EXPECT_TRUE(guard.CheckPassWord());
    EXPECT_EQ(h.prompts.size(), asked) << "an accepted password is not asked again";
    expectNoPasswordShown({"s3cret", "S3CRET", "wrong"});
}

TEST_F(Passwords, AcceptedPasswordExpiresAfterPasswordMinutesOfDisuse) {
    setAdmin("pw");
    G().PasswordMinutes = 3;
    // Nothing has been accepted yet, so the reset fills the counter with 3 but leaves the timer
    // off.
    guard.ResetCountdown();
    EXPECT_EQ(guard.PasswordMinutesLeft, 3);
    EXPECT_FALSE(log.running);

    type("pw");
    ASSERT_TRUE(guard.CheckPassWord());
    // The timer ticks once a minute (60000 ms) whatever PasswordMinutes is; the 3 minutes are
    // counted down in PasswordMinutesLeft, not put into the interval.
    ASSERT_EQ(log.starts, std::vector<int>{60000});
    // Two ticks take the counter from 3 to 1. The check after them asks nothing, sets it back to 3
    // and starts the timer a second time.
    guard.PasswordExpirationTimer_Timer();
    guard.PasswordExpirationTimer_Timer();
    EXPECT_EQ(guard.PasswordMinutesLeft, 1);
    EXPECT_TRUE(guard.CheckPassWord()) << "still valid, and its use restarts the countdown";
    EXPECT_EQ(guard.PasswordMinutesLeft, 3);
    EXPECT_EQ(log.starts.size(), 2u);

    // From 3 the ticks go to 2, 1 and 0. Reaching 0 stops the timer, withdraws the acceptance and
    // clears the typed password.
    for (int i = 0; i < 3; ++i) guard.PasswordExpirationTimer_Timer();
    EXPECT_FALSE(log.running);
    EXPECT_EQ(G().AdminPasswordValid, 0);
    EXPECT_EQ(G().EnteredPassword, "");
    type(std::nullopt);
    EXPECT_FALSE(guard.CheckPassWord()) << "expired: asked again";
    // Two prompts in the whole test: the first "pw" and the one after expiry. The check made
    // between them added none.
    EXPECT_EQ(h.prompts.size(), 2u);
}

TEST_F(Passwords, PromptRefusesCommasAndTurnsTheSentinelIntoEmptyText) {
    // One AskPassForm call uses both inputs: "a,b" is refused with a message, the same prompt
    // comes again, and "fine" is taken.
    type("a,b");
    type("fine");
    AskPassForm("Q?");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text,
              "Sorry, commas are not allowed in the password string, please enter another password");
    EXPECT_EQ(G().EnteredPassword, "fine");
    EXPECT_EQ(h.prompts, (std::vector<std::string>{"Q?", "Q?"}));

    // Someone could type the very text that marks a cancel. It is turned into an empty answer, so
    // that the sentinel in EnteredPassword still means a real Cancel, as in the last case.
    type(PasswordCancelSentinel);
    AskPassForm("Q?");
    EXPECT_EQ(G().EnteredPassword, "");
    type(std::nullopt);
    AskPassForm("Q?");
    EXPECT_EQ(G().EnteredPassword, PasswordCancelSentinel);
}

TEST_F(Passwords, LockNowWithAndWithoutAPassword) {
    // With no password stored there is nothing to lock: the command explains this and the
    // administrator remains accepted.
    guard.mnuUsePassWord_Click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text,
              " There is no password entered.  Please use the Change Password item to create a password.");
    EXPECT_EQ(G().AdminPasswordValid, -1);

    setAdmin("pw");
    type("pw");
    ASSERT_TRUE(guard.CheckPassWord());
    guard.mnuUsePassWord_Click();
    EXPECT_EQ(G().AdminPasswordValid, 0);
    // Still the one question from the first half, so locking with a password set shows no message.
    EXPECT_EQ(h.questions.size(), 1u);
    type(std::nullopt);
    EXPECT_FALSE(guard.CheckPassWord()) << "locked: the next guarded command asks";
}

TEST_F(Passwords, ChangeAdministratorPassword) {
    setAdmin("0ld!");
    type("nope");  // wrong old password
    guard.mnuChangePassWord_Click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "Old password is incorrect");
    EXPECT_TRUE(PasswordMatches("0ld!", G().AdminPassword));

    // Differing confirmation: the new-password question again, no message.
    type("0ld!");
    // "new1" and "new2" differ, so the pair is asked again and "new3" twice settles it. The old
    // password is not asked a second time.
    type("new1");
    type("new2");
    type("new3");
    type("new3");
    guard.mnuChangePassWord_Click();
    // The host's record runs over both attempts: the first entry is the prompt answered with
    // "nope", the other five belong to the successful change.
    EXPECT_EQ(h.prompts, (std::vector<std::string>{
                             "Enter the old administrator password.", "Enter the old administrator password.",
                             "Enter the new administrator password.", "Confirm the new administrator password.",
                             "Enter the new administrator password.", "Confirm the new administrator password."}));
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text,
              "The password has been set.  To use it now, click Tools, UseMainAdministratorPassword.");
    EXPECT_TRUE(PasswordMatches("new3", G().AdminPassword));
    EXPECT_EQ(G().AdminPasswordValid, -1);
    size_t asked = h.prompts.size();
    EXPECT_TRUE(guard.CheckPassWord());
    EXPECT_EQ(h.prompts.size(), asked) << "the administrator stays accepted";

    // A cancelled confirmation changes nothing.
    type("x");
    type(std::nullopt);
    guard.mnuChangePassWord_Click();
    EXPECT_TRUE(PasswordMatches("new3", G().AdminPassword));
    expectNoPasswordShown({"0ld!", "nope", "new1", "new2", "new3"});
}

TEST_F(Passwords, ChangeEmployeePasswordKeepsTheTypedAdministratorPassword) {
    setAdmin("boss");
    type("wrong");
    guard.mnuChangeEmployeePassword_Click();
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "Administrator password is incorrect");

    type("boss");
    type("v1");
    type("v1");
    guard.mnuChangeEmployeePassword_Click();
    EXPECT_TRUE(IsHashedPassword(G().VacationPassword)) << "held as its hash from the moment it was typed";
    EXPECT_TRUE(PasswordMatches("v1", G().VacationPassword));
    // Kept as the exact stored string, so that the comparison after the cancel shows the value was
    // not touched at all, not even hashed anew.
    const std::string v1Held = G().VacationPassword;
    // After the command the state must hold the administrator's text again and not the employee's
    // "v1", or the acceptance checked below would rest on the wrong password.
    EXPECT_EQ(G().EnteredPassword, "boss") << "the typed password, not the stored hash";
    size_t asked = h.prompts.size();
    EXPECT_TRUE(guard.CheckPassWord());
    EXPECT_EQ(h.prompts.size(), asked);

    // Already accepted: no administrator question; a cancel keeps the old
    // employee password and the administrator accepted.
    type("v2");
    type(std::nullopt);
    guard.mnuChangeEmployeePassword_Click();
    // The last prompt is the confirmation, which shows that "v2" answered the new-password
    // question and was not used up by an administrator prompt.
    EXPECT_EQ(h.prompts.back(), "Confirm the new Employee password.");
    EXPECT_EQ(G().VacationPassword, v1Held);
    EXPECT_EQ(G().EnteredPassword, "boss");
    EXPECT_TRUE(guard.CheckPassWord());
    expectNoPasswordShown({"boss", "v1", "v2"});
}

TEST(PassFormWindow, TypingStarsCommasOkAndCancel) {
    vtest::QtApp();
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    // The test body sets the even steps before opening a prompt, and the driver moves to the odd
    // ones as it acts. Odd steps match no branch, so further ticks leave a closing window alone.
    int step = 0;
    QTimer driver;
    whilePassFormShows(driver, [&](PassForm& form) {
        if (step == 0) {
            EXPECT_EQ(form.windowTitle(), "Password");
            EXPECT_EQ(form.PassOKBut->text(), "&OK");
            EXPECT_EQ(form.PassCancelBut->text(), "&Cancel");
            EXPECT_EQ(form.PassFormLabel->text(), "Who?");
            EXPECT_EQ(G().EnteredPassword, PasswordCancelSentinel) << "the load puts the sentinel";
            QTest::keyClicks(form.PassEdit, "a,b");
            EXPECT_EQ(form.PassEdit->displayText(), "***");
            // The state follows the box while the user types, before OK is pressed.
            EXPECT_EQ(G().EnteredPassword, "a,b");
            QTest::mouseClick(form.PassOKBut, Qt::LeftButton);
            EXPECT_TRUE(form.isVisible()) << "a comma keeps the window open";
            EXPECT_EQ(form.PassEdit->text(), "");
            EXPECT_EQ(G().EnteredPassword, "");
            QTest::keyClicks(form.PassEdit, "pw");
            // Moved on before the key press, because Return can end the prompt and no later tick
            // may type into it again.
            step = 1;
            QTest::keyClick(form.PassEdit, Qt::Key_Return);
        } else if (step == 2) {
            EXPECT_EQ(form.PassEdit->text(), "") << "a fresh load has an empty box";
            QTest::keyClicks(form.PassEdit, "zz");
            step = 3;
            QTest::mouseClick(form.PassCancelBut, Qt::LeftButton);
        } else if (step == 4) {
            step = 5;
            QTest::keyClick(&form, Qt::Key_Escape);
        } else if (step == 6) {
            step = 7;
            form.close();  // the title bar's close box
        }
    });
    // Must run before ShowPassFormWindow is called: that call returns only with an answer, and the
    // ticks that give the answer arrive while it waits.
    driver.start(20);
    QTimer bound;  // ends a wait that would otherwise never end
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { qtwin::Unload<PassForm>(); });
    bound.start(10000);

    EXPECT_EQ(ShowPassFormWindow("Who?"), std::optional<std::string>("pw"));
    EXPECT_EQ(G().EnteredPassword, "pw");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_NE(h.questions[0].text.find("commas are not allowed"), std::string::npos);

    step = 2;
    // Cancel, Escape and the close box must all end alike, with nullopt returned and the sentinel
    // in the state.
    EXPECT_EQ(ShowPassFormWindow("Again?"), std::nullopt);
    EXPECT_EQ(G().EnteredPassword, PasswordCancelSentinel);
    step = 4;
    EXPECT_EQ(ShowPassFormWindow("Esc?"), std::nullopt);
    EXPECT_EQ(G().EnteredPassword, PasswordCancelSentinel);
    step = 6;
    EXPECT_EQ(ShowPassFormWindow("Close?"), std::nullopt);
    EXPECT_EQ(G().EnteredPassword, PasswordCancelSentinel);
    // Step 7 is set in the close-box branch alone. Had the bounding timer removed the last prompt
    // before the driver acted, the step would still be 6.
    EXPECT_EQ(step, 7);
}

TEST(PassFormWindow, EnterRunsOkOnceACommaKeepsThePromptOpenAndTheTitleIsTheCallers) {
    vtest::QtApp();
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    int step = 0;
    // These three start with values the checks below reject, so the test fails if the comma branch
    // never runs.
    bool openAfterComma = false;
    std::string boxAfterComma = "?";
    std::size_t questionsAfterComma = 0;
    QTimer driver;
    whilePassFormShows(driver, [&](PassForm& form) {
        if (step == 0) {
            EXPECT_EQ(form.windowTitle(), "Enter password for expired certificates");
            // The title is measured in bold and 100 pixels are added: a title 250 pixels wide
            // needs a window of at least 350.
            QFont bold = form.font();
            bold.setBold(true);
            EXPECT_GE(form.width(), QFontMetrics(bold).horizontalAdvance(form.windowTitle()) + 100)
                << "the window is wide enough for its title";
            QTest::keyClicks(form.PassEdit, "a,b");
            step = 1;
            QTest::keyClick(form.PassEdit, Qt::Key_Return);
            // The Enter was handled whole: one comma message, the prompt open and empty.
            openAfterComma = qtwin::IsLoaded<PassForm>() && qtwin::Instance<PassForm>().isVisible();
            if (openAfterComma) boxAfterComma = host::fromQ(qtwin::Instance<PassForm>().PassEdit->text());
            questionsAfterComma = h.questions.size();
            // If Enter had closed the prompt, `form` might no longer exist, so nothing below may
            // touch it. The test then fails on openAfterComma.
            if (!openAfterComma) return;
            step = 2;
            QTest::keyClicks(form.PassEdit, "ok1");
            QTest::keyClick(form.PassEdit, Qt::Key_Enter);  // the keypad's Enter
        } else if (step == 3) {
            EXPECT_EQ(form.windowTitle(), "Password") << "a fresh prompt has the program's title";
            step = 4;
            QTest::keyClick(form.PassEdit, Qt::Key_Return);  // Enter on an empty box: the empty answer
        }
    });
    driver.start(20);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { qtwin::Unload<PassForm>(); });
    bound.start(10000);

    EXPECT_EQ(ShowPassFormWindow("Who?", "Enter password for expired certificates"), std::optional<std::string>("ok1"));
    EXPECT_TRUE(openAfterComma);
    EXPECT_EQ(boxAfterComma, "");
    EXPECT_EQ(questionsAfterComma, 1u);
    // An Enter handled twice would press OK again on the emptied box, and the prompt would return
    // "" instead of "ok1".
    ASSERT_EQ(h.questions.size(), 1u) << "one Enter, one OK";
    EXPECT_EQ(h.questions[0].text,
              "Sorry, commas are not allowed in the password string, please enter another password");

    step = 3;
    // An optional holding an empty string: OK on an empty box counts as an answer, unlike the
    // nullopt of a cancel.
    EXPECT_EQ(ShowPassFormWindow("Again?"), std::optional<std::string>(""));
    EXPECT_EQ(step, 4);
    EXPECT_EQ(h.questions.size(), 1u);
}
