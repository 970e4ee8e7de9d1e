// Single-instance windows, the modal wait and the window timer, on real Qt
// widgets (offscreen).
#include "platform/qt/window.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <string>
#include <vector>

#include "platform/qt/qthost.h"
#include "platform/qt/window_timer.h"
#include "support/qt_app.h"

using namespace velmora;

namespace {

// Runs pending events for a moment, deferred deletes among them (a test
// pumps outside any event loop, where Qt would keep them back).
void pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

[[maybe_unused]] bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= limitMs) return done();
        pumpEvents();
    }
    return true;
}

std::vector<std::string> journal;

class SampleForm : public qtwin::Form<SampleForm> {
public:
    SampleForm() {
        Caption = new QLabel(QStringLiteral("designed"), this);
        CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
        QObject::connect(CancelBut, &QPushButton::clicked, [] { journal.push_back("cancel"); });
        Timer1 = new qtwin::Timer(this);
    }
    void Form_Load() {
        ++loads;
        journal.push_back("load");
        // A touch from inside the load handler finds this window.
        journal.push_back(&qtwin::Instance<SampleForm>() == this ? "same" : "other");
    }
    void Form_Unload() {
        journal.push_back("unload " + Caption->text().toStdString());
        lastUnloadedCaption = Caption->text().toStdString();
    }
    QLabel* Caption;
    QPushButton* CancelBut;
    qtwin::Timer* Timer1;
    static inline int loads = 0;
    static inline std::string lastUnloadedCaption;
};

class OtherForm : public qtwin::Form<OtherForm> {
public:
    void Form_Unload() { journal.push_back("unload other"); }
};

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        vtest::QtApp();
        journal.clear();
        SampleForm::loads = 0;
    }
    void TearDown() override {
        qtwin::Unload<SampleForm>();
        qtwin::Unload<OtherForm>();
        pumpUntil([] { return false; }, 20);  // lets deferred deletes run
    }
};

}  // namespace

TEST_F(Windows, FirstTouchLoadsWithoutShowingAndUnloadGivesAFreshWindowNextTime) {
    EXPECT_FALSE(qtwin::IsLoaded<SampleForm>());
    SampleForm& w = qtwin::Instance<SampleForm>();
    EXPECT_TRUE(qtwin::IsLoaded<SampleForm>());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(&qtwin::Instance<SampleForm>(), &w);
    EXPECT_EQ(SampleForm::loads, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"load", "same"}));

    w.Caption->setText(QStringLiteral("changed"));
    QPointer<SampleForm> old(&w);
    qtwin::Unload<SampleForm>();
    qtwin::Unload<SampleForm>();  // a second unload does nothing
    EXPECT_FALSE(qtwin::IsLoaded<SampleForm>());
    EXPECT_EQ(SampleForm::lastUnloadedCaption, "changed");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "unload changed"), 1);
    pumpUntil([&] { return old.isNull(); }, 1000);
    EXPECT_TRUE(old.isNull());

    // Touching a control of the unloaded window loads a new one, as designed.
    EXPECT_EQ(qtwin::Instance<SampleForm>().Caption->text(), QStringLiteral("designed"));
    EXPECT_EQ(SampleForm::loads, 2);
}

TEST_F(Windows, ModalWaitsNestAndEachReturnsWhenItsWindowGoes) {
    // A shows modally; its timer opens B modally on top; while B is up, A is
    // unloaded. A's wait returns only after B's, as a window raised during a
    // wait does.
    SampleForm& a = qtwin::Instance<SampleForm>();
    a.Timer1->OnTimer = [&] {
        a.Timer1->setEnabled(false);
        OtherForm& b = qtwin::Instance<OtherForm>();
        QTimer::singleShot(50, [] { qtwin::Unload<SampleForm>(); });
        QTimer::singleShot(150, [] { qtwin::Unload<OtherForm>(); });
        qtwin::ShowModal(b);
        journal.push_back("B returned");
    };
    a.Timer1->setInterval(30);
    bool bounded = false;  // a wait that never ended is cut short here, and the case fails
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        bounded = true;
        qtwin::Unload<OtherForm>();
        qtwin::Unload<SampleForm>();
    });
    guard.start(10000);
    QElapsedTimer t;
    t.start();
    qtwin::ShowModal(a);
    journal.push_back("A returned");
    guard.stop();
    EXPECT_FALSE(bounded);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(journal, (std::vector<std::string>{"load", "same", "unload designed", "unload other", "B returned",
                                                 "A returned"}));
}

TEST_F(Windows, TitleBarCloseUnloadsAndEscClicksOnlyANamedCancelButton) {
    SampleForm& w = qtwin::Instance<SampleForm>();
    qtwin::Show(w);
    ASSERT_TRUE(w.isVisible());

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(qtwin::IsLoaded<SampleForm>());
    w.setCancelButton(w.CancelBut);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "cancel"), 1);

    w.close();
    EXPECT_FALSE(qtwin::IsLoaded<SampleForm>());
    EXPECT_EQ(journal.back(), "unload designed");
}

TEST_F(Windows, TimerIntervalZeroStopsAndSettingItRestartsTheFullPeriod) {
    qtwin::Timer timer;
    int ticks = 0;
    QElapsedTimer t;
    qint64 firstTick = -1;
    timer.OnTimer = [&] {
        if (++ticks == 1) firstTick = t.elapsed();
    };
    EXPECT_TRUE(timer.enabled());
    EXPECT_FALSE(timer.running());  // interval 0

    t.start();
    timer.setInterval(200);
    pumpUntil([] { return false; }, 120);
    timer.setInterval(200);  // a fresh full period from here
    ASSERT_TRUE(pumpUntil([&] { return ticks > 0; }, 3000));
    EXPECT_GE(firstTick, 320);

    timer.setEnabled(false);
    EXPECT_FALSE(timer.running());
    int before = ticks;
    pumpUntil([] { return false; }, 250);
    EXPECT_EQ(ticks, before);
    timer.setEnabled(true);
    EXPECT_TRUE(timer.running());
    timer.setInterval(0);
    EXPECT_FALSE(timer.running());
}

TEST_F(Windows, AMessageBoxOutlivesTheWindowThatWasActiveAndWaitsForItsAnswer) {
    // A box is asked while a window that closes by itself is active (the
    // timed message window, a merge window); that window goes while the box
    // is open. The box stays, belonging to the main window when there is
    // one, and the answer is the button pressed.
    for (bool withMainWindow : {true, false}) {
        SCOPED_TRACE(withMainWindow ? "main window on screen" : "no main window");
        host::QtHost qt;
        std::unique_ptr<QMainWindow> main;
        if (withMainWindow) {
            main = std::make_unique<QMainWindow>();
            main->resize(400, 300);
            main->show();
        }
        QPointer<QDialog> passing = new QDialog;
        passing->show();
        passing->activateWindow();
        QApplication::setActiveWindow(passing);
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == passing.data(); }, 2000));

        bool seenAfterwards = false;
        QWidget* owner = nullptr;
        QTimer::singleShot(50, [&] { delete passing.data(); });
        QTimer::singleShot(300, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seenAfterwards = box->isVisible() && !passing;
            owner = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        QTimer guard;  // a box nobody answered is closed here, and the case fails
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
        });
        guard.start(10000);
        const host::Answer answer =
            qt.ask("Ea- failed to send email with error: RCPT failed: 550", "Velmora", host::Buttons::Ok,
                   host::Icon::None);
        guard.stop();
        EXPECT_TRUE(seenAfterwards);
        EXPECT_EQ(answer, host::Answer::Ok);
        EXPECT_EQ(owner, main.get());
        main.reset();
        pumpUntil([] { return false; }, 20);
    }
}

TEST_F(Windows, AnInputBoxWithALongPromptFitsTheSmallestScreenAndShowsAllOfIt) {
    // The prompt of the reports' work group question, and a short one.
    const std::string longPrompt =
        "Please enter a work group designator of the employees to include in the report, or leave blank to "
        "include all employees.  You can append workgroups together with semi-colons, e.g. ABC;CBS;NBC";
    for (const std::string& prompt : {longPrompt, std::string("Please enter the date")}) {
        SCOPED_TRACE(prompt);
        host::QtHost qt;
        int width = 0;
        bool whole = false;
        QTimer::singleShot(200, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            width = box->frameGeometry().width();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == QString::fromStdString(prompt))
                    whole = label->width() >= label->minimumSizeHint().width() &&
                            label->height() >= label->heightForWidth(label->width());
            box->reject();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) box->reject();
        });
        guard.start(10000);
        EXPECT_FALSE(qt.inputBox(prompt, "Work group designator", "").has_value());
        guard.stop();
        EXPECT_GT(width, 0);
        EXPECT_LE(width, 1024);
        EXPECT_TRUE(whole);
    }
}

// A write to a pipe whose reader has gone fails with EPIPE and the program
// goes on; a program it starts afterwards has the default again (a broken
// pipe ends it, as such programs expect). Run in a child of its own, so the
// test process keeps its own signal dispositions.
TEST(BrokenPipes, AWriteFailsAndTheProgramGoesOnWhileProgramsItStartsGetTheDefault) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        velmora::host::SurviveBrokenPipes();
        int p[2];
        if (pipe(p) != 0) _exit(10);
        close(p[0]);
        if (write(p[1], "x", 1) != -1 || errno != EPIPE) _exit(11);
        if (raise(SIGPIPE) != 0) _exit(12);
        const pid_t started = fork();
        if (started == 0) {
            execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 0", static_cast<char*>(nullptr));
            _exit(13);
        }
        int status = 0;
        if (started < 0 || waitpid(started, &status, 0) != started) _exit(14);
        _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE ? 0 : 15);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-12: the write or the signal; 13-15: the started program";
}
