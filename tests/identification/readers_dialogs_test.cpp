// The identification settings dialog and the reader settings dialog it
// opens: what they show for the stored settings, what OK and Cancel store,
// the warnings, and the Setup command that writes VELMORA.INI afterwards.
// Runs offscreen.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "identification/certexform.h"
#include "identification/passform.h"
#include "identification/readers_dialogs.h"
#include "identification/unknowfo.h"
#include "mainwindow/dispform.h"
#include "platform/qt/qthost.h"
#include "mainwindow/nameform.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Tests the reader settings at three levels: the plain functions that turn stored numbers into
// dialog values and back, the two dialogs themselves, and the command that opens the selection
// dialog and then writes the settings file. The dialogs read the shared state when they are
// loaded, so a test sets G() first and then asks for the window. OK and Cancel unload a dialog,
// and the next Instance call gives a freshly loaded one. Where a call waits for a window to close,
// a timer started beforehand plays the user.
class ReaderDialogs : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    ReaderDialogs() {
        h.answers.push_back(host::Answer::Yes);  // save the new settings file
        LoadSettings();
        // Loading in an empty directory asks about the new file. That question is forgotten here,
        // so asked() finds only what the test itself caused.
        h.questions.clear();
        h.messages.clear();
    }
    ~ReaderDialogs() override {
        // The plus signs turn the lambdas into plain function pointers, giving the list the single
        // element type it needs.
        for (auto unload : {+[] { qtwin::Unload<ConFigReaderForm>(); }, +[] { qtwin::Unload<SelConfigForm>(); },
                            +[] { qtwin::Unload<DispForm>(); }})
            unload();
        // The hook is global, so it is removed before the next test, which may not want help
        // windows.
        SetReaderHelpShower(nullptr);
    }
    // Compares the whole text with every question since the set-up, so it tells that a warning
    // came but not when or how often.
    bool asked(const std::string& text) const {
        for (const auto& q : h.questions)
            if (q.text == text) return true;
        return false;
    }
};

const char* kPortWarning = "The proximity reader com port must be different than the combo meter com port.";
const char* kSharedWarning =
    "Warning - The shared com port box is checked in the Employee selection window, but the General RS232 box is "
    "not checked.  Please correct this.";

}  // namespace

TEST_F(ReaderDialogs, CutSettingsLoadAndStoreAsChosen) {
    struct Case {
        int16_t last, skip;
        UseChars use;
        SkipFrom from;
        std::string useCount, skipCount;
    };
    // The signs carry the choice. A negative first number means the first characters; a positive
    // one means the last, or the middle once something is skipped. A negative skip counts from the
    // end. So 8 and -3 give 8 middle characters with 3 skipped at the end, and 0 means all unless
    // a skip is set. The texts show the numbers without signs.
    const std::vector<Case> cases{
        {-6, 0, UseChars::First, SkipFrom::None, "6", "0"},
        {8, -3, UseChars::Middle, SkipFrom::Last, "8", "3"},
        {4, 2, UseChars::Middle, SkipFrom::First, "4", "2"},
        {5, 0, UseChars::Last, SkipFrom::None, "5", "0"},
        {0, 0, UseChars::All, SkipFrom::None, "0", "0"},
        {0, 3, UseChars::Middle, SkipFrom::First, "0", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " " + std::to_string(c.skip));
        G().BarcodeLastChars = c.last;
        G().BarcodeSkipChars = c.skip;
        ReaderParamValues v = LoadReaderParamValues();
        EXPECT_EQ(v.use, c.use);
        EXPECT_EQ(v.skip, c.from);
        EXPECT_EQ(v.useCount, c.useCount);
        EXPECT_EQ(v.skipCount, c.skipCount);
        // Has to put back the signs that the texts lost, from the chosen options: "6" with First
        // becomes -6 again.
        ApplyReaderParamValues(v);
        EXPECT_EQ(G().BarcodeLastChars, c.last) << "OK without changes stores the same";
        EXPECT_EQ(G().BarcodeSkipChars, c.skip);
    }

    ReaderParamValues v = LoadReaderParamValues();
    v.use = UseChars::Middle;
    v.skip = SkipFrom::None;
    v.useCount = "4";
    v.skipCount = "2";
    ApplyReaderParamValues(v);
    EXPECT_EQ(G().BarcodeLastChars, 4);
    EXPECT_EQ(G().BarcodeSkipChars, 2) << "no skip option: skipped from the front";
    v.use = UseChars::All;
    v.skip = SkipFrom::Last;
    ApplyReaderParamValues(v);
    EXPECT_EQ(G().BarcodeLastChars, 0);
    EXPECT_EQ(G().BarcodeSkipChars, 0) << "\"all\" stores 0 and 0 whatever the skip fields hold";
    v.use = UseChars::Last;
    // The number at the start of the text is read and the rest ignored: -2.5 becomes 2.5, which
    // rounds to the even 2.
    v.useCount = "-2.5x";
    ApplyReaderParamValues(v);
    EXPECT_EQ(G().BarcodeLastChars, 2) << "made positive, halves to even";
    v.useCount = "abc";
    ApplyReaderParamValues(v);
    EXPECT_EQ(G().BarcodeLastChars, 0) << "text that is no number gives 0";

    v.proxPort = "3";
    v.proxSkipBits = "-4";
    v.proxMiddleBits = "44";
    v.charsInCard = "XXXXXX";
    // The meter is on port 1 and the reader on 3, so there is no clash and the result is false.
    // Typing "1" for the reader below makes it true.
    G().ComboComport = 1;
    EXPECT_FALSE(ApplyReaderParamValues(v));
    EXPECT_EQ(G().ProximityComport, 3);
    EXPECT_EQ(G().SkipProxBits, -4) << "a typed negative bit count stays negative";
    EXPECT_EQ(G().UseProxMiddleBits, 44);
    EXPECT_EQ(G().BadgeCharacterMask, "XXXXXX");
    EXPECT_EQ(LoadReaderParamValues().proxSkipBits, "4") << "the dialog shows absolute values";
    v.proxPort = "1";
    EXPECT_TRUE(ApplyReaderParamValues(v)) << "the meter's port";
}

TEST_F(ReaderDialogs, ReaderDialogShowsTheGroupsOfTheReaderAndStores) {
    struct Groups {
        int type;
        bool hid, barCode, port;
    };
    // One row for each reader type from 0 to 6. The HID group belongs to 2, 3 and 5, the bar code
    // group to 1 and 4, and the port to 2 through 5.
    for (const Groups& c : std::vector<Groups>{{0, false, false, false}, {1, false, true, false}, {2, true, false, true},
                                               {3, true, false, true}, {4, false, true, true}, {5, true, false, true},
                                               {6, false, false, false}}) {
        const ReaderParamGroups g = ReaderParamGroupsOf(c.type);
        EXPECT_EQ(g.hid, c.hid) << c.type;
        EXPECT_EQ(g.barCode, c.barCode) << c.type;
        EXPECT_EQ(g.port, c.port) << c.type;
    }

    // A reference to the shared state, so the checks after a click on OK see what the dialog has
    // just stored.
    auto& g = G();
    g.BarCodeFlag = 4;
    g.BarcodeLastChars = 8;
    g.BarcodeSkipChars = -3;
    g.ComboComport = 2;
    g.ProximityComport = 3;
    // Loads the dialog, which takes its values from the state at this moment; the settings above
    // must be in place before it.
    ConFigReaderForm& f = qtwin::Instance<ConFigReaderForm>();
    EXPECT_EQ(f.windowTitle(), "Configure badge readers");
    EXPECT_TRUE(f.HidFrame->isHidden());
    EXPECT_FALSE(f.BarCodeFrame->isHidden());
    EXPECT_FALSE(f.ProxComPortTextBox->isHidden());
    EXPECT_TRUE(f.OptionMiddle->isChecked());
    EXPECT_TRUE(f.SkipOptionLast->isChecked());
    EXPECT_EQ(f.SkipCharsTextBox->text(), "3");
    EXPECT_EQ(f.UseLastCharsTextBox->text(), "8");
    EXPECT_TRUE(f.SkipCharsFrame->isEnabled());

    // Choosing all characters leaves nothing to count or skip, so the count goes to 0 and both
    // boxes are locked until another option is chosen.
    f.OptionAll->click();
    EXPECT_EQ(f.UseLastCharsTextBox->text(), "0");
    EXPECT_FALSE(f.UseLastCharsTextBox->isEnabled());
    EXPECT_FALSE(f.SkipCharsTextBox->isEnabled());
    f.OptionFirst->click();
    EXPECT_TRUE(f.UseLastCharsTextBox->isEnabled());
    f.UseLastCharsTextBox->setText("5");
    f.ProxComPortTextBox->setText("2");
    f.OKBut->click();
    // "5" with the First option is stored as -5, and the earlier skip of -3 gives way to 0.
    EXPECT_EQ(g.BarcodeLastChars, -5);
    EXPECT_EQ(g.BarcodeSkipChars, 0);
    EXPECT_EQ(g.ProximityComport, 2);
    EXPECT_TRUE(asked(kPortWarning)) << "same port as the meter: warned, stored anyway";
    EXPECT_FALSE(qtwin::IsLoaded<ConFigReaderForm>());

    // The USB type shows only the badge length; OK stores the hidden fields as loaded.
    g.BarCodeFlag = 6;
    g.SkipProxBits = -2;
    g.BarcodeLastChars = -5;
    // The OK above unloaded the first dialog, so `f` must not be used any more and a new window is
    // loaded for type 6.
    ConFigReaderForm& u = qtwin::Instance<ConFigReaderForm>();
    EXPECT_TRUE(u.HidFrame->isHidden());
    EXPECT_TRUE(u.BarCodeFrame->isHidden());
    EXPECT_TRUE(u.ReaderPortLabel->isHidden());
    EXPECT_FALSE(u.CharsInCard->isHidden());
    u.CharsInCard->setText("8");
    u.OKBut->click();
    // The hidden box was loaded with 2, the absolute value of -2, and OK stores it without the
    // sign.
    EXPECT_EQ(g.SkipProxBits, 2);
    EXPECT_EQ(g.BarcodeLastChars, -5);
    EXPECT_EQ(g.BadgeCharacterMask, "8");

    // Cancel stores nothing.
    ConFigReaderForm& c = qtwin::Instance<ConFigReaderForm>();
    c.CharsInCard->setText("12");
    c.CancelBut->click();
    EXPECT_EQ(g.BadgeCharacterMask, "8");
}

TEST_F(ReaderDialogs, SelectionDialogLoadsAndStores) {
    auto& g = G();
    g.BarCodeFlag = 9;
    g.EmployeeSelectionType = 2;
    g.BlinkIfOkToTest = 0;
    g.ShowLastPerson = 1;
    // This switch outlives the dialog and so also a single test. It is set here so that the result
    // does not depend on which test ran before.
    SelConfigForm::IdentifyModesOffered() = false;  // as at the program's start
    SelConfigForm& f = qtwin::Instance<SelConfigForm>();
    EXPECT_EQ(f.windowTitle(), "Employee selection and test configuration window");
    EXPECT_TRUE(f.Option[0]->isChecked());
    // The valid types end at 6, so 9 is replaced while the dialog loads, before OK or Cancel is
    // pressed.
    EXPECT_EQ(g.BarCodeFlag, 0) << "an unknown reader type becomes Keyboard at once";
    EXPECT_TRUE(f.Identify[2]->isChecked());
    EXPECT_FALSE(f.Identify[2]->isEnabled());
    EXPECT_TRUE(f.ShowLastPersonCheck1->isChecked()) << "1 counts as on";
    EXPECT_EQ(f.Option[6]->text().toStdString(),
              "USB interface readers (includes HID, Casi-Rusco, Indala, Mifare, etc. proximity cards)");
    f.BlinkIfOkToTestCheck1->setChecked(true);
    f.OKBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<SelConfigForm>());
    EXPECT_EQ(g.EmployeeSelectionType, 2) << "a greyed-out mode is kept";
    // Any nonzero value loads as ticked, but OK writes -1 for a ticked box, so the 1 from above is
    // changed.
    EXPECT_EQ(g.ShowLastPerson, -1);
    // The box was ticked before OK and the setting is still 0, so OK does not store this one.
    EXPECT_EQ(g.BlinkIfOkToTest, 0) << "shown only";

    // The modes 1 to 3 after a double-click on the background.
    SelConfigForm& d = qtwin::Instance<SelConfigForm>();
    d.Form_DblClick();
    ASSERT_TRUE(d.Identify[3]->isEnabled());
    d.Identify[3]->click();
    ASSERT_TRUE(d.Identify[3]->isChecked());
    ASSERT_FALSE(d.Identify[2]->isChecked());
    d.OKBut->click();
    EXPECT_EQ(g.EmployeeSelectionType, 3);
    EXPECT_NE(g.IdentifyByIdFlag, 0);
    EXPECT_EQ(g.IdentifyByNameFlag, 0);
    // Instance loads the dialog once more just to look at it, which is why it is unloaded by hand
    // afterwards.
    EXPECT_TRUE(qtwin::Instance<SelConfigForm>().Identify[1]->isEnabled()) << "still offered at the next opening";
    qtwin::Unload<SelConfigForm>();

    // The USB reader resets the cut.
    g.BarcodeLastChars = 4;
    g.BarcodeSkipChars = 2;
    SelConfigForm& u = qtwin::Instance<SelConfigForm>();
    u.Option[6]->click();
    // The reader type is written by the click itself, not by OK.
    EXPECT_EQ(g.BarCodeFlag, 6);
    u.OKBut->click();
    EXPECT_EQ(g.BarcodeLastChars, 0);
    EXPECT_EQ(g.BarcodeSkipChars, 0);

    // A shared port with another reader: warned, the dialog stays.
    SelConfigForm& s = qtwin::Instance<SelConfigForm>();
    s.Option[2]->click();
    s.SharedComPortCheck1->setChecked(true);
    // The refused OK leaves the same window loaded, so `s` stays valid and the box can be cleared
    // for a second try.
    s.OKBut->click();
    EXPECT_TRUE(asked(kSharedWarning));
    EXPECT_TRUE(qtwin::IsLoaded<SelConfigForm>());
    s.SharedComPortCheck1->setChecked(false);
    s.OKBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<SelConfigForm>());
    EXPECT_EQ(g.BarCodeFlag, 2);
}

TEST_F(ReaderDialogs, CommandWritesTheReaderTypeAlsoAfterCancel) {
    G().BarCodeFlag = 0;
    int afterwards = 0;
    QTimer click;  // plays the user once the dialog is up
    click.setInterval(5);
    // Looks every 5 ms until the dialog is visible, then stops itself first so that the clicks are
    // made once.
    QObject::connect(&click, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<SelConfigForm>() || !qtwin::Instance<SelConfigForm>().isVisible()) return;
        click.stop();
        SelConfigForm& f = qtwin::Instance<SelConfigForm>();
        f.Option[5]->click();
        // Cancel does not take back the reader type, because the click on the option has already
        // put 5 into the state.
        f.CancelBut->click();
    });
    click.start();
    // The first function stands for the password check and the second is run after the command.
    // The call returns once the timer has closed the dialog.
    RunSelectionConfiguration([] { return true; }, [&] { ++afterwards; });
    EXPECT_EQ(afterwards, 1);
    EXPECT_EQ(G().BarCodeFlag, 5);
    // Empties the state before loading, so the 5 found below must come from the file.
    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(G().BarCodeFlag, 5) << "written to VELMORA.INI";

    // The clicking timer is stopped by now, so a dialog opened here would find nobody to close it;
    // the refusal has to come before any window.
    RunSelectionConfiguration([] { return false; }, [&] { ++afterwards; });
    EXPECT_EQ(afterwards, 1) << "a refused password opens nothing";
}

TEST_F(ReaderDialogs, HelpShowsTheReaderHelpOrSaysItIsMissing) {
    SetReaderHelpShower(ShowReaderHelp);
    SelConfigForm& f = qtwin::Instance<SelConfigForm>();
    f.HelpBut->click();
    // No help file has been written to the temporary directory yet, so the command can only report
    // the path it tried.
    EXPECT_TRUE(asked(" Error opening " + G().HelpReaderPath));
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());

    dir.write("HelpReader.TXT", "Readers\r\nline two\r\n");
    QTimer close;
    close.setInterval(5);
    std::string caption, text;
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (!qtwin::IsLoaded<DispForm>() || !qtwin::Instance<DispForm>().isVisible()) return;
        close.stop();
        // Caption and text are copied before the window is unloaded, since its controls are not to
        // be touched afterwards.
        caption = qtwin::Instance<DispForm>().windowTitle().toStdString();
        text = qtwin::Instance<DispForm>().TextBox->toPlainText().toStdString();
        qtwin::Unload<DispForm>();
    });
    close.start();
    f.HelpBut->click();
    EXPECT_EQ(caption, "Reader Help");
    // The file's line ends come out as plain newlines, and the one after the last line adds no
    // empty line.
    EXPECT_EQ(text, "Readers\nline two");
}

// Every caption of the identification's dialogs fits its control, and every
// control lies inside its parent.
TEST_F(ReaderDialogs, EveryCaptionFitsItsControl) {
    auto check = [](QWidget& form) {
        SCOPED_TRACE(form.windowTitle().toStdString());
        qtwin::Show(form);  // laid out as it is shown
        QCoreApplication::processEvents();
        // The search also goes into the frames, so a nested control is held against its own frame,
        // in that frame's coordinates, and not against the whole dialog.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (!w->parentWidget() || w->isWindow()) continue;
            const QRect inside = w->parentWidget()->rect();
            EXPECT_TRUE(inside.contains(w->geometry())) << w->metaObject()->className() << " " << w->objectName().toStdString() << " " << host::fromQ(qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text() : QString()) << " leaves its parent " << w->parentWidget()->metaObject()->className();
            QString caption;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
            // A label that wraps may be narrower than its text on one line, so its caption is left
            // out of the width check.
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) caption = l->text();
            if (caption.isEmpty()) continue;
            // The size hint is the width the control would like for its caption: one that needs
            // 120 pixels fails in a control 100 wide.
            EXPECT_LE(w->sizeHint().width(), w->width()) << caption.toStdString();
        }
    };
    check(qtwin::Instance<SelConfigForm>());
    // Types 2 and 4 between them bring up the HID, bar code and port groups. The dialog is
    // unloaded after each, because the layout follows the type found at loading.
    for (int16_t type : {int16_t{2}, int16_t{4}}) {
        G().BarCodeFlag = type;
        check(qtwin::Instance<ConFigReaderForm>());
        qtwin::Unload<ConFigReaderForm>();
    }
    // The fixture's destructor does not unload this window or the two after it, so each is
    // unloaded right after its check.
    check(qtwin::Instance<UnKnowFo>());
    qtwin::Unload<UnKnowFo>();
    check(qtwin::Instance<PassForm>());
    qtwin::Unload<PassForm>();
    check(qtwin::Instance<CertExForm>());
    qtwin::Unload<CertExForm>();
}
