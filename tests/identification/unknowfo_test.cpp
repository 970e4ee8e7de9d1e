// The unknown-ID settings dialog UnKnowFo on real Qt widgets (offscreen) and
// its Setup command on the real main window.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

#include "controls/unitext.h"
#include "core/menu_commands.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/unknowfo.h"
#include "mainwindow/nameform.h"
#include "platform/qt/qthost.h"
#include "main_window_fixture.h"

using namespace velmora;

namespace {

// Drives the dialog through one cycle: a test fills the shared settings in G(), dialog() loads the
// form from them, okAfter() edits the widgets and presses OK, and the test then reads G() again.
// Message boxes end up in the lists of h, which keep growing within a test. The last test takes
// the longer way, through the menu command and the settings file.
class UnknownIdDialog : public vtest::identification::MainWindowTest {
protected:
    // G() outlives a single test, so its values are set again here; otherwise one test's limits or
    // mode would show up in the next test's dialog.
    UnknownIdDialog() {
        SetSettingsDefaults();
        auto& g = G();
        g.AddUnknownIdMode = 0;
        g.IdNotFoundMessage = "";
        g.WristRMinDefault = 0.75f;
        g.WristRMaxDefault = 35;
        g.FootRMinDefault = 0.75f;
        g.FootRMaxDefault = 35;
    }
    ~UnknownIdDialog() override {
        // A dialog can still be open here, after a failed ASSERT or a last dialog() call made just
        // to read a field. It goes before the main window does.
        if (qtwin::IsLoaded<UnKnowFo>()) qtwin::Unload<UnKnowFo>();
        closeMainWindow();
        ClearMenuCommands();
    }
    // Loads the form if none is loaded, and the form takes its contents from G() at that moment.
    // Settings must therefore be in place before the first call.
    static UnKnowFo& dialog() { return qtwin::Instance<UnKnowFo>(); }
    static std::string text(QLineEdit* e) { return host::fromQ(e->text()); }
    // OK on a freshly loaded dialog, after `edit`.
    void okAfter(const std::function<void(UnKnowFo&)>& edit = {}) {
        UnKnowFo& f = dialog();
        // An empty std::function throws when called, and okAfter() without an argument passes one.
        if (edit) edit(f);
        f.OkBut->click();
        // OK unloads the form, so f and any reference a test took earlier are dead from here on.
        // Were it still loaded, the next dialog() would return it with the old edits.
        EXPECT_FALSE(qtwin::IsLoaded<UnKnowFo>());
    }
};

}  // namespace

TEST_F(UnknownIdDialog, ModeBitsAndTheAllowBox) {
    // 10 is 2 + 8: ask for the name, and move the ID to the name. The allow bit, 1, is missing, so
    // OK shows the message and stores 10 + 1 = 11.
    G().AddUnknownIdMode = 10;
    UnKnowFo& f = dialog();
    EXPECT_EQ(f.windowTitle(), "UnRecognized Employee Configuration Window");
    EXPECT_FALSE(f.EnableUnkownCheck1->isChecked());
    EXPECT_TRUE(f.AskNameCheck1->isChecked());
    EXPECT_FALSE(f.AllowNameChangeCheck1->isChecked());
    EXPECT_TRUE(f.AllowIdChangeOnNameCheck1->isChecked());
    okAfter();
    EXPECT_EQ(G().AddUnknownIdMode, 11);
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, " You must have AllowUnrecognizedIDs checked if any others are checked.");
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::Ok);

    struct Case {
        bool allow, ask, rename, move;
        int16_t stored;
        bool message;
    };
    // The boxes weigh 1, 2, 4 and 8 in the order of the fields, so all four give 15. In the last
    // case rename alone is 4, and the forced allow bit makes it 5 with a message.
    for (const Case& c : {Case{true, false, false, false, 1, false}, Case{false, false, false, false, 0, false},
                          Case{true, true, true, true, 15, false}, Case{false, false, true, false, 5, true}}) {
        SCOPED_TRACE(c.stored);
        // Drops the messages of the mode 10 step and of earlier cases, so that the count below
        // belongs to this case alone.
        h.questions.clear();
        okAfter([&](UnKnowFo& d) {
            d.EnableUnkownCheck1->setChecked(c.allow);
            d.AskNameCheck1->setChecked(c.ask);
            d.AllowNameChangeCheck1->setChecked(c.rename);
            d.AllowIdChangeOnNameCheck1->setChecked(c.move);
        });
        EXPECT_EQ(G().AddUnknownIdMode, c.stored);
        EXPECT_EQ(h.questions.size(), c.message ? 1u : 0u);
    }
    // A greyed box counts as unchecked.
    okAfter([](UnKnowFo& d) {
        d.EnableUnkownCheck1->setTristate(true);
        // Qt's isChecked() is true for a partially checked box too, so this catches a dialog that
        // relies on it. The other boxes are cleared because the form loads with mode 5 from the
        // last case, and a checked one would force the allow bit.
        d.EnableUnkownCheck1->setCheckState(Qt::PartiallyChecked);
        d.AskNameCheck1->setChecked(false);
        d.AllowNameChangeCheck1->setChecked(false);
        d.AllowIdChangeOnNameCheck1->setChecked(false);
    });
    EXPECT_EQ(G().AddUnknownIdMode, 0);
}

TEST_F(UnknownIdDialog, LimitsShownAndStored) {
    auto& g = G();
    // Minimums of -1 and 0 both show as "DipSw", so the 0 does not survive OK: it comes back as
    // -1.
    g.WristRMinDefault = -1;
    g.FootRMinDefault = 0;
    g.WristRMaxDefault = 1500;
    g.FootRMaxDefault = 12.5f;
    g.WristRequiredDefault = -1;
    g.FootRequiredDefault = 0;
    UnKnowFo& f = dialog();
    EXPECT_EQ(text(f.WristLoText), "DipSw");
    EXPECT_EQ(text(f.FootLoText), "DipSw");
    EXPECT_EQ(text(f.WristHiText), "Exempt");
    EXPECT_EQ(text(f.FootHiText), "12.5");
    EXPECT_TRUE(f.WristCheck1->isChecked());
    EXPECT_FALSE(f.FootCheck1->isChecked());

    // OK without edits: the "DipSw" minimums become -1, the "Exempt" maximum
    // keeps what it stands for.
    okAfter();
    EXPECT_EQ(g.WristRMinDefault, -1.0f);
    EXPECT_EQ(g.FootRMinDefault, -1.0f);
    EXPECT_EQ(g.WristRMaxDefault, 1500.0f);
    EXPECT_EQ(g.FootRMaxDefault, 12.5f);
    EXPECT_EQ(g.WristRequiredDefault, -1);
    EXPECT_EQ(g.FootRequiredDefault, 0);

    okAfter([](UnKnowFo& d) {
        // A word that is not a number is stored as -1, while blanks around a number are ignored.
        d.WristLoText->setText(QStringLiteral("abc"));
        d.FootLoText->setText(QStringLiteral(" 0.075 "));
        d.WristHiText->setText(QStringLiteral("12.5"));
        d.FootHiText->setText(QStringLiteral("Exempt"));  // typed over 12.5: a word, so -1
        d.WristCheck1->setChecked(false);
        d.FootCheck1->setTristate(true);
        // The strap box treats grey the opposite way from the allow box: here it counts as checked
        // and is stored as -1.
        d.FootCheck1->setCheckState(Qt::PartiallyChecked);
    });
    EXPECT_EQ(g.WristRMinDefault, -1.0f);
    EXPECT_EQ(g.FootRMinDefault, 0.075f);
    EXPECT_EQ(g.WristRMaxDefault, 12.5f);
    EXPECT_EQ(g.FootRMaxDefault, -1.0f);
    EXPECT_EQ(g.WristRequiredDefault, 0);
    EXPECT_EQ(g.FootRequiredDefault, -1) << "a greyed strap box counts as required";
    EXPECT_EQ(text(dialog().FootLoText), "0.075");
}

TEST_F(UnknownIdDialog, WorkGroupAndTheNotFoundMessage) {
    auto& g = G();
    g.WorkGroupDefaultId = "QA";
    UnKnowFo& f = dialog();
    EXPECT_EQ(text(f.WorkGroupText), "QA");
    EXPECT_EQ(host::fromQ(f.UnknownIDmessageText->Text()),
              "Sorry your ID was not found.  Please contact your supervisor.")
        << "an empty setting shows the language's text";
    // Holds the text as shown, not the setting behind it. OK on this unedited text must not copy
    // it into the setting.
    EXPECT_EQ(f.Loaded.message, "Sorry your ID was not found.  Please contact your supervisor.");
    okAfter();
    EXPECT_EQ(g.IdNotFoundMessage, "") << "unedited: the setting stays empty";
    EXPECT_TRUE(h.questions.empty());
    EXPECT_TRUE(h.messages.empty());

    okAfter([](UnKnowFo& d) {
        d.WorkGroupText->setText(QStringLiteral("AB,C"));
        d.UnknownIDmessageText->setText(QStringLiteral("Not known, see the desk"));
    });
    EXPECT_EQ(g.WorkGroupDefaultId, "AB C");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "Sorry, commas will be removed from: AB,C");
    // Each comma turns into a blank, and the one already after it stays, hence two blanks in a
    // row.
    EXPECT_EQ(g.IdNotFoundMessage, "Not known  see the desk");
    // The work group's notice went to h.messages and this one to h.questions, so each list holds
    // exactly one entry.
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "Sorry, commas are not allowed in the unknown id message.");

    UnKnowFo& again = dialog();
    EXPECT_EQ(host::fromQ(again.UnknownIDmessageText->Text()), "Not known  see the desk");
    again.UnknownIDmessageText->setText(QStringLiteral("Changed"));
    again.CancelBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<UnKnowFo>());
    EXPECT_EQ(g.IdNotFoundMessage, "Not known  see the desk") << "Cancel stores nothing";
}

TEST_F(UnknownIdDialog, SetupCommandWritesTheSettingsWhicheverButtonClosed) {
    writeSettings([](SharedState& s) {
        s.AddUnknownIdMode = 0;
        s.WristRMaxDefault = 2000;
    });
    NameForm& w = start();
    InstallIdentificationCommands();
    QAction* item = w.Item("mnuUnknownID");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Unknown ID Configuration");
    EXPECT_TRUE(item->isEnabled());

    G().Simulation = -1;
    // Queued before trigger(), which does not return until the dialog has closed. The timer fires
    // in the event loop running meanwhile; queued afterwards, nothing would press OK.
    QTimer::singleShot(0, [] {
        UnKnowFo& f = qtwin::Instance<UnKnowFo>();
        f.EnableUnkownCheck1->setChecked(true);
        f.WristLoText->setText(QStringLiteral("0.5"));
        f.OkBut_Click();
    });
    item->trigger();
    EXPECT_FALSE(qtwin::IsLoaded<UnKnowFo>());
    EXPECT_EQ(G().Simulation, 0);
    // Reads the file back over G(), so the checks below see what was written, not what the dialog
    // left in memory.
    LoadSettings();
    EXPECT_EQ(G().AddUnknownIdMode, 1) << "VELMORA.INI was written";
    EXPECT_EQ(G().WristRMinDefault, 0.5f);
    EXPECT_EQ(G().WristRMaxDefault, 2000.0f) << "the Exempt maximum kept its value";

    // Cancel: the file is written all the same, with what was changed elsewhere.
    G().WorkGroupDefaultId = "ZZ";
    QTimer::singleShot(0, [] { qtwin::Instance<UnKnowFo>().CancelBut_Click(); });
    item->trigger();
    LoadSettings();
    EXPECT_EQ(G().WorkGroupDefaultId, "ZZ");
}
