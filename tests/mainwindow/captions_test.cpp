// Every caption of the main window and its dialogs is readable at its
// designed size: a one-line caption's text is no wider than its control, a
// word-wrapped label's wrapped text no higher than its control, and no
// caption runs into another control or out of its window. Checked on the
// real windows (offscreen) with the fonts the program uses, for the dialogs'
// fixed English texts and for the main screen's prompts in every language
// of this edition.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "controls/control_paint.h"
#include "controls/unicommand.h"
#include "controls/unilabel.h"
#include "core/language.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "leftovers.h"
#include "mainwindow/configform.h"
#include "mainwindow/dirform.h"
#include "mainwindow/dispform.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "mainwindow/wrapping_check_box.h"
#include "platform/qt/qthost.h"
#include "platform/serial/serial_port.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "testing/evaluation.h"
#include "testing/meter_port.h"
#include "testing/meter_reply.h"
#include "testing/result_code.h"
#include "testing/result_screens.h"
#include "testing/rs232form.h"

using namespace velmora;

namespace {

// Drops the ampersand that marks a shortcut letter and keeps the character after it, so a doubled
// one comes out single: "Save && E&xit" gives "Save & Exit". An ampersand at the very end has
// nothing to mark and stays. The button widths below are measured on this text, since a marker
// takes no room on the screen.
QString withoutMnemonic(QString text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// One control's caption: where it paints (in its parent's coordinates) and
// whether it fits its control.
struct Caption {
    // Also the identity by which misfits() keeps a control from being compared with itself.
    QWidget* widget;
    // Empty for a control without a caption. Such a control is not checked itself, but its whole
    // area still counts as an obstacle for the captions around it.
    QString text;
    QRect used;        // the caption's painted area, or the whole control
    QString misfit;    // empty when it fits
};

// The text `text` laid out in `room` with `flags`: fits when it stays inside.
QString fitOf(const QFontMetrics& fm, const QRect& room, int flags, const QString& text, QRect* painted) {
    // Picks the wording of the message; the wrapping itself comes from the flag, which stays in
    // the flags given to the measurement.
    const bool wrap = flags & Qt::TextWordWrap;
    // Measured from the top (Qt::TextSingleLine shares its bit with
    // Qt::AlignBaseline, so only the two other vertical alignments go).
    const int top = (flags & ~(Qt::AlignBottom | Qt::AlignVCenter)) | Qt::AlignTop;
    // The height is left practically open, so the result is the height the text needs at the
    // room's width. A single word wider than the room makes the result wider than the room, as
    // wrapping does not break it. The vertical alignment is then applied by hand: text 26 px high
    // centred in a room 20 px high moves by (20 - 26) / 2 = -3 and overhangs by 3 px at both ends.
    QRect br = fm.boundingRect(QRect(room.x(), room.y(), room.width(), 100000), top, text);
    if (flags & Qt::AlignVCenter) br.translate(0, (room.height() - br.height()) / 2);
    else if (flags & Qt::AlignBottom) br.translate(0, room.height() - br.height());
    *painted = br;
    // Stays empty when the text fits, which the callers take as the sign of success. Width is
    // tested first, so a text both too wide and too high is reported for its width.
    std::ostringstream why;
    if (br.width() > room.width())
        why << (wrap ? "a word is " : "text is ") << br.width() << " px wide in " << room.width() << " px";
    else if (br.height() > room.height())
        why << (wrap ? "wrapped text is " : "text is ") << br.height() << " px high in " << room.height() << " px";
    return QString::fromStdString(why.str());
}

// The caption of a control, or no text for a control without one.
Caption captionOf(QWidget* w) {
    // Starts as a control without a caption: no text, no misfit, the whole geometry as its area.
    // The early returns below hand back just that.
    Caption c{w, {}, w->geometry(), {}};
    QRect painted;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // A label showing a picture, or nothing, has no text to measure.
        if (!l->pixmap().isNull() || l->text().isEmpty()) return c;
        c.text = l->text();
        // The text's room is what the frame leaves, less the label's margin on all four sides.
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextShowMnemonic;
        c.misfit = fitOf(QFontMetrics(l->font()), room, flags, c.text, &painted);
        // The measurement is in the control's own coordinates. Adding its position brings it into
        // the parent's, where geometry() already is, so the areas of neighbours can be compared.
        c.used = painted.translated(l->pos());
    } else if (auto* u = qobject_cast<controls::UniLabel*>(w)) {
        if (u->Caption().isEmpty()) return c;
        c.text = u->Caption();
        // Takes edges, not sizes: a label 100 px wide with a right padding of 4 has its right edge
        // at 96. The font and the flags are also the label's own, the flags translated to Qt's for
        // the measurement.
        QRect room = controls::RectLTRB(u->PaddingLeft(), u->PaddingTop(), u->width() - u->PaddingRight(),
                                        u->height() - u->PaddingBottom());
        c.misfit = fitOf(QFontMetrics(u->LabelFont()), room, controls::QtTextFlags(u->TextFlags()), c.text, &painted);
        c.used = painted.translated(u->pos());
    } else if (auto* b = qobject_cast<controls::UniCommand*>(w)) {
        c.text = b->Caption();
        // The button works out its own caption area, which must be valid and lie inside the
        // button; the text must also be no wider than the button. The message gives the two widths
        // whichever of these conditions failed. The area for the overlap check stays the whole
        // button.
        QRect room = b->CaptionRect();
        QFontMetrics fm(b->font());
        int textWidth = fm.horizontalAdvance(withoutMnemonic(c.text));
        if (!room.isValid() || !b->rect().contains(room) || textWidth > b->width())
            c.misfit = QStringLiteral("caption is %1 px wide in a %2 px button").arg(textWidth).arg(b->width());
    } else if (auto* cb = qobject_cast<QCheckBox*>(w); cb || qobject_cast<QRadioButton*>(w)) {
        // Holds for both kinds, as check boxes and radio buttons are abstract buttons; a null cb
        // from here on means a radio button.
        auto* ab = static_cast<QAbstractButton*>(w);
        c.text = ab->text();
        QStyleOptionButton opt;
        // Copies state, rectangle and font metrics from the widget but not the text, which is
        // therefore set separately.
        opt.initFrom(ab);
        opt.text = ab->text();
        const bool check = cb != nullptr;
        QRect label = ab->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                                  &opt, ab);
        QRect indicator = ab->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, ab);
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        // This check box wraps its caption, so its own rectangle and flags replace those of the
        // style. With the one-line flags a caption that wraps properly would be reported as too
        // wide.
        if (auto* wrapping = qobject_cast<WrappingCheckBox*>(w)) {
            label = wrapping->captionRect();
            flags = WrappingCheckBox::CaptionFlags;
        }
        c.misfit = fitOf(ab->fontMetrics(), label, flags, c.text, &painted);
        // The indicator is part of the occupied area, so a neighbour lying over the tick box or
        // the radio circle is reported as well as one lying over the text.
        c.used = painted.united(indicator).translated(ab->pos());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // A frame's caption in the gap of its top line.
        c.text = g->title();
        if (c.text.isEmpty()) return c;
        // The style places the title from these options, so they have to describe the frame as it
        // is drawn: its title, its alignment, and both the label and the frame as parts.
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        opt.lineWidth = 1;
        opt.textAlignment = g->alignment();
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        const int textWidth = g->fontMetrics().horizontalAdvance(withoutMnemonic(c.text));
        // The title's strip alone, not the whole frame, is the area that must stay clear of the
        // neighbours.
        c.used = label.translated(g->pos());
        if (textWidth > label.width() || !g->rect().contains(label))
            c.misfit = QStringLiteral("caption is %1 px wide in a %2 px frame").arg(textWidth).arg(g->width());
    } else if (auto* pb = qobject_cast<QPushButton*>(w)) {
        c.text = pb->text();
        QStyleOptionButton opt;
        opt.initFrom(pb);
        opt.text = pb->text();
        // The room inside the button's border as the style gives it. It limits the width below,
        // while the height is held against the whole button less 2 px: a button 25 px high takes
        // text of up to 23 px.
        QRect room = pb->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pb);
        QFontMetrics fm = pb->fontMetrics();
        int textWidth = fm.horizontalAdvance(withoutMnemonic(c.text));
        // The frame may take the room of the descenders' leading.
        c.used = QRect(0, 0, textWidth, fm.ascent() + fm.descent());
        // A push button's text is painted in the middle of its contents, so the area is centred
        // there first and then moved into the parent's coordinates.
        c.used.moveCenter(room.center());
        c.used.translate(pb->pos());
        if (textWidth > room.width())
            c.misfit = QStringLiteral("text is %1 px wide in %2 px").arg(textWidth).arg(room.width());
        else if (fm.ascent() + fm.descent() > pb->height() - 2)
            c.misfit = QStringLiteral("text is %1 px high in a %2 px button").arg(fm.ascent() + fm.descent()).arg(pb->height());
    }
    return c;
}

// Every caption of the window that does not fit, one line each. The
// window's own controls are checked: those on the window and, for a main
// window, those on its central widget (the inner parts of a list, a grid or
// the menu bar are not captions of the window).
std::vector<std::string> misfits(QWidget& window, const std::string& where) {
    std::vector<std::string> out;
    // Controls without an object name go by their class name, as in QLabel "Names data file
    // Names.txt". The test of this check further down looks for lines in that form.
    auto name = [](QWidget* w, const QString& text) {
        QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        return (n + " \"" + text + "\"").toStdString();
    };
    // The title bar is compared by the width of the whole frame, as it spans the window's borders
    // too. A widget that is not a window, or has no title, skips this.
    if (window.isWindow() && !window.windowTitle().isEmpty() &&
        qtwin::TitleBarWidth(window) > window.frameGeometry().width())
        out.push_back(where + ": the title \"" + window.windowTitle().toStdString() + "\" needs " +
                      std::to_string(qtwin::TitleBarWidth(window)) + " px of title bar in a " +
                      std::to_string(window.frameGeometry().width()) + " px window");
    // A work list that grows while it is walked: frames found on the way are appended and get
    // their own round. The loop therefore goes by index and asks for the size again each time, as
    // an append may move the elements.
    std::vector<QWidget*> parents{&window};
    if (auto* mw = qobject_cast<QMainWindow*>(&window)) parents.push_back(mw->centralWidget());
    for (std::size_t i = 0; i < parents.size(); ++i) {
        QWidget* parent = parents[i];
        std::vector<Caption> caps;
        // The captions of one parent are all collected first and compared afterwards, because a
        // caption may run into a control that comes later in the list.
        for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Hidden controls are left out, so controls that share a place and show in turn do not
            // count as covering one another.
            if (w->isWindow() || !w->isVisibleTo(&window) || qobject_cast<QMenuBar*>(w)) continue;
            // The central widget lies under the controls placed on it and has its own entry in the
            // work list. Taken as a control here, it would count as an obstacle for whatever else
            // stands on the window.
            if (qobject_cast<QMainWindow*>(&window) && w == qobject_cast<QMainWindow*>(&window)->centralWidget())
                continue;
            // A frame's controls are checked in the frame.
            if (qobject_cast<QGroupBox*>(w)) parents.push_back(w);
            Caption c = captionOf(w);
            if (!c.misfit.isEmpty()) out.push_back(where + ": " + name(w, c.text) + ": " + c.misfit.toStdString());
            caps.push_back(c);
        }
        // Pairs are looked at from both sides, so two captions that overlap give two lines, while
        // a caption over a control without text gives one.
        for (const Caption& c : caps) {
            if (c.text.isEmpty()) continue;
            // The parent's rectangle starts at 0,0, in the same coordinates as the caption's area.
            // For controls inside a frame, the frame is the limit.
            if (!parent->rect().contains(c.used))
                out.push_back(where + ": " + name(c.widget, c.text) + ": runs out of its window");
            for (const Caption& other : caps) {
                if (other.widget == c.widget) continue;
                // Two captions share room only where neither paints; a
                // caption never runs into a control without one.
                QRect theirs = other.text.isEmpty() ? other.widget->geometry() : other.used;
                // A frame's caption runs into nothing inside it.
                if (qobject_cast<QGroupBox*>(c.widget) && qobject_cast<QGroupBox*>(c.widget)->isAncestorOf(other.widget))
                    continue;
                // Touching is allowed: a control at x 10 with a width of 60 covers 10 to 69, and a
                // neighbour starting at 70 shares no pixel with it.
                if (c.used.intersects(theirs))
                    out.push_back(where + ": " + name(c.widget, c.text) + ": runs into " +
                                  name(other.widget, other.text));
            }
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Gives each test a temporary program directory and a host whose answers are queued beforehand.
// Both members are built before the constructor's body runs, so the settings are loaded with them
// in place.
class Captions : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    Captions() {
        NameForm::ResetProgramEnded();
        h.answers.push_back(host::Answer::No);  // no VELMORA.INI: do not save one
        LoadSettings();
        // Fixed formats keep the measured texts from changing with the locale of the machine the
        // tests run on.
        h.formats = host::FormatsForLocale(QLocale(QStringLiteral("en_US")));
    }
    // Runs while the directory and the host still exist, as members are destroyed after the
    // destructor's body; windows still open are unloaded before either goes.
    ~Captions() override { vtest::UnloadMainWindowLeftovers(); }

    // Puts changed settings into the settings file for the next window to start from. The answer
    // is queued first, since the question comes up inside LoadSettings, and the file is written
    // before the shared state is reset, or the change would be lost.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        h.answers.push_back(host::Answer::Yes);
        LoadSettings();
        change(G());
        WriteSettingsFile();
        ResetSharedState();
        h.questions.clear();
    }
};

}  // namespace

TEST_F(Captions, TheDialogsFixedTextsFitTheirControls) {
    std::vector<std::string> bad;
    // The window has to be shown and its events handled before measuring, so that its controls
    // have their final places. Findings are gathered over all the windows, and one run then
    // reports every misfit instead of stopping at the first window.
    auto check = [&](QWidget& w, const std::string& where) {
        qtwin::Show(w);
        QCoreApplication::processEvents();
        auto found = misfits(w, where);
        bad.insert(bad.end(), found.begin(), found.end());
    };
    check(qtwin::Instance<DirForm>(), "Directories");
    check(qtwin::Instance<Configform>(), "Configuration Window");
    check(qtwin::Instance<DispForm>(), "viewer");
    check(qtwin::Instance<HelpForm>(), "help window");
    check(qtwin::Instance<TitleTarnic>(), "TitleTarnic");
    check(qtwin::Instance<TitleOmbrella>(), "TitleOmbrella");
    check(qtwin::Instance<TitleForm>(), "TitleForm");
    check(qtwin::Instance<TitleOther>(), "TitleOther");
    EXPECT_TRUE(bad.empty()) << joined(bad);
}

TEST_F(Captions, TheMessageWindowFitsShortAndLongMessages) {
    std::vector<std::string> bad;
    G().BarCodeFlag = 0;  // the OK button shows
    // The timer is set before the window is opened, because it must fire while the call that shows
    // the window is still running; it measures the window and then unloads it, which ends that
    // call. The place text is captured by copy, since the parameter is gone by the time the timer
    // fires.
    auto checkWhileShown = [&](const std::string& where) {
        QTimer::singleShot(100, qApp, [&, where] {
            auto found = misfits(MessageWindow(), where);
            bad.insert(bad.end(), found.begin(), found.end());
            qtwin::Unload<ErrMsgFrm>();
        });
    };
    for (int length : {40, 160, 640}) {
        std::string text;
        while (static_cast<int>(text.size()) < length) text += "Message text ";
        // Cuts to the exact length: the 13-character piece repeated up to at least 40 gives 52
        // characters, of which 40 stay.
        text.resize(static_cast<size_t>(length));
        checkWhileShown("message window, " + std::to_string(length) + " characters");
        ShowMessageWindow(text, 10);
    }
    checkWhileShown("Serial port problem");
    ShowCaptionedMessageWindow("Serial port problem", " Could not open port  12. No such file or directory", 16, false);
    EXPECT_TRUE(bad.empty()) << joined(bad);
}

TEST_F(Captions, TheMainScreensPromptsFitInEveryLanguageOfTheEdition) {
    std::vector<std::string> bad;
    struct Language {
        const char* name;
        int16_t id;
    } languages[] = {{"English", 1033}, {"Spanish", 1034}, {"Portuguese", 1046}, {"Polish", 1045}};
    // Two reader settings with four selection types make eight screens; with the name list that is
    // nine for each language, 36 in all.
    struct Mode {
        int reader, type;
    } modes[] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    for (const Language& lang : languages) {
        // The language goes through the settings file, so this has to come before the main window
        // of this round is made.
        writeSettings([&](SharedState& s) {
            s.ComboComport = 0;
            s.LanguageId = lang.id;
            s.EmployeeSelectionType = 1;
            s.ShowLastPerson = -1;
        });
        // One employee with a long double-barrelled name, to give the line with the last tested
        // person a wide text to hold.
        std::string names = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n" +
                            "Wojciechowska-Grzybowska, Małgorzata Katarzyna, 123\r\n";
        dir.write("NAMES.TXT", names);
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        NameForm& w = qtwin::Instance<NameForm>();
        // The clock's timer is stopped and its handler called by hand below, so the text is filled
        // in at a known point and does not change between the set-up and the measurement.
        w.Timer2.setEnabled(false);
        // Guards against measuring English four times over: for the other three languages the
        // offset must have left 0, the English value.
        ASSERT_NE(G().LanguageOffset, lang.id == 1033 ? 1 : 0);
        // Points the last-tested line at the one employee in NAMES.TXT; the names must have been
        // read by now.
        G().LastTestedPerson = 0;
        G().LastTestedName = G().Employees[0].FullName;
        for (const Mode& m : modes) {
            G().BarCodeFlag = static_cast<int16_t>(m.reader);
            G().EmployeeSelectionType = static_cast<int16_t>(m.type);
            // Lays the screen out from the two flags just set, so it has to follow each change of
            // them.
            w.SetUpMainScreen();
            w.Timer2_Timer();  // the clock and last-tested lines
            QCoreApplication::processEvents();
            auto found = misfits(w, std::string(lang.name) + ", reader " + std::to_string(m.reader) + ", type " +
                                        std::to_string(m.type));
            bad.insert(bad.end(), found.begin(), found.end());
        }
        // The name-list mode.
        G().DontShowNamesFlag = 0;
        // The flags of the last mode, reader 1 and type 4, are still set here.
        w.SetUpMainScreen();
        QCoreApplication::processEvents();
        auto found = misfits(w, std::string(lang.name) + ", name list");
        bad.insert(bad.end(), found.begin(), found.end());
        // The next language needs a newly made window. The event rounds let work left over from
        // the unloading finish first, and the ended state is cleared as in the fixture's
        // constructor.
        qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        NameForm::ResetProgramEnded();
    }
    EXPECT_TRUE(bad.empty()) << joined(bad);
}

// The test window and the two picture windows in every language of the
// screen-text table, for every choice of required straps and every kind of
// result the meter can bring: each caption whole, and at the screen sizes of
// a station the press-button window and the result picture beside the test
// window, never over it.
TEST_F(Captions, TheTestWindowAndThePictureWindowsFitInEveryLanguage) {
    // A pseudo-terminal pair stands in for the meter's line on port 3, the number put into the
    // settings below, so a test session can start without a meter.
    vtest::PtyPair meter(dir.path(), 3);
    serial::SerialPort comm1;
    MeterResultSender sender(comm1);
    ConnectTestStation({&comm1, &sender, {}, {}, {}});
    struct Language {
        const char* name;
        int16_t offset;
    } languages[] = {{"English", 0},   {"Spanish", 100},   {"Portuguese", 200}, {"Italian", 300},
                     {"Chinese", 400}, {"Polish", 500},    {"Hungarian", 600},  {"French", 700}};
    struct Straps {
        int16_t wrist, foot;
        // The foot limits are derived from these too: the minimum is shared, and the foot maximum
        // is 99.98 when wristMax is above 0, otherwise -1.
        float wristMin, wristMax;
    } straps[] = {{-1, -1, 0.754f, 10}, {-1, 0, -1, -1}, {0, -1, 0.754f, 9999}, {0, 0, -1, -1}};
    // Every judgement of each item: low, good, high; and a line the meter
    // cut short (a communications failure).
    std::vector<std::string> readings;
    // Three judgements for each of three items make 27 lines; with the short one that is 28
    // readings for each language and choice of straps.
    for (const char* w : {"00.40M=LO", "01.23M=OK", "12.00M=HI"})
        for (const char* l : {"00.40M=LO", "05.00M=OK", "99.99M=HI"})
            for (const char* r : {"00.40M=LO", "05.00M=OK", "99.99M=HI"})
                readings.push_back(std::string("W=") + w + ", L=" + l + ", R=" + r +
                                   "  00.75M<W<10.00   00.75M<F<99.98M");
    // Breaks off inside the second item, with no third item and no limits.
    readings.push_back("W=01.23M=OK, L=05");

    SharedState& g = G();
    g.ComboComport = 3;
    g.CompanyName = "Acme Manufacturing";
    g.TestTimeoutSeconds = 29;
    // Has results shown for straps that are not required too, so that those captions carry text to
    // be measured.
    g.ShowNonRequiredStrapResults = -1;
    // Each misfit once, with the first case that shows it.
    std::vector<std::string> bad;
    // A line names the language and the straps but not the reading, so a misfit that shows up with
    // many readings is listed once per such case, with the first reading that brought it out.
    std::set<std::string> seen;
    auto check = [&](QWidget& w, const std::string& where, const std::string& reading = {}) {
        for (const std::string& found : misfits(w, where)) {
            if (!seen.insert(found).second) continue;
            bad.push_back(reading.empty() ? found : found + " (reading " + reading + ")");
        }
    };
    // The three frames on a screen: inside it, and apart.
    auto checkPlaces = [&](const QRect& screen, const std::string& where) {
        // The sizes are those of the real windows, but the places are worked out for a given
        // screen rectangle, so screens of other sizes than the test machine's can be checked
        // without moving a window.
        const QSize press = qtwin::Instance<PressForm>().frameGeometry().size();
        const QSize cartoon = qtwin::Instance<CartoonForm>().frameGeometry().size();
        const QSize test = qtwin::Instance<RS232Form>().frameGeometry().size();
        const TestWindowPlaces at = PlaceTestWindows(screen, press, cartoon);
        const QRect p(at.press, press), c(at.cartoon, cartoon), t(at.test, test);
        const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        for (const auto& [rect, name] : {std::pair{p, "press-button window"}, {c, "result picture"}, {t, "test window"}})
            if (!screen.contains(rect)) bad.push_back(where + " at " + size + ": the " + name + " leaves the screen");
        if (p.intersects(t)) bad.push_back(where + " at " + size + ": the press-button window covers the test window");
        if (c.intersects(t)) bad.push_back(where + " at " + size + ": the result picture covers the test window");
        if (p.intersects(c)) bad.push_back(where + " at " + size + ": the result picture covers the press-button window");
    };
    int commFailures = 0;
    for (const Language& lang : languages) {
        g.LanguageOffset = lang.offset;
        g.ChineseLanguage = lang.offset == 400 ? -1 : 0;
        for (const Straps& st : straps) {
            EmployeeRecord e;
            e.LastName = "Wojciechowska-Grzybowska";
            e.FirstName = "Małgorzata Katarzyna";
            e.FullName = e.LastName + ", " + e.FirstName;
            e.EmployeeId = "QA-4711";
            e.WristEnable = st.wrist;
            e.FootEnable = st.foot;
            e.WristMin = st.wristMin;
            e.WristMax = st.wristMax;
            e.FootMin = st.wristMin;
            e.FootMax = st.wristMax > 0 ? 99.98f : -1;
            // The session tests the current employee, so the record, the count and the index must
            // be set before it starts.
            g.Employees.EnsureSlots(2);
            g.Employees.SetRecord(0, e);
            g.EmployeeCount = 1;
            g.CurrentEmployeeIndex = 0;
            const std::string where = std::string(lang.name) + ", wrist " + std::to_string(st.wrist) + " foot " +
                                      std::to_string(st.foot);
            StartTestSession();
            // Checked first, because asking for the instance would make a window even if the
            // session had opened none.
            ASSERT_TRUE(qtwin::IsLoaded<RS232Form>());
            RS232Form& test = qtwin::Instance<RS232Form>();
            QCoreApplication::processEvents();
            check(test, where);
            check(qtwin::Instance<PressForm>(), where + ", press-button window");
            // Compares the frames as they really stand on this screen; checkPlaces covers the
            // calculated places.
            if (test.frameGeometry().intersects(qtwin::Instance<PressForm>().frameGeometry()))
                bad.push_back(where + ": the press-button window stands on the test window");
            for (const std::string& line : readings) {
                // The reading is put in as text instead of being sent through the port, then goes
                // through parsing, judgement and display in that order, since each step works on
                // the result of the one before.
                g.MeterReplyText = line;
                ParseMeterReply();
                const Evaluation ev = EvaluateReading(e, g, g.ShowNonRequiredStrapResults, g.LanguageOffset);
                commFailures += ev.commFailure;
                ShowReadingResults(test, ev);
                test.RSinLabel->setCaption(QString::fromLatin1(line.c_str()));
                ShowResultMessage(test, ev.result);
                QCoreApplication::processEvents();
                check(test, where, line);
            }
            qtwin::Show(qtwin::Instance<CartoonForm>());
            QCoreApplication::processEvents();
            check(qtwin::Instance<CartoonForm>(), where + ", result picture");
            for (const QRect& screen : {QRect(0, 0, 1024, 768), QRect(0, 0, 1280, 1024)}) checkPlaces(screen, where);
            // The next choice of straps must start with a new test window, not with one still
            // showing these results.
            qtwin::Unload<RS232Form>();
            QCoreApplication::processEvents();
        }
    }
    // Takes the pointers to the local port and sender out of the station before those objects go
    // out of scope.
    ConnectTestStation({});
    // One short line for each of 8 languages and 4 choices of straps makes 32. The exact count
    // also shows that none of the 27 complete readings was taken for a failure.
    EXPECT_EQ(commFailures, 8 * 4) << "the short line is a communications failure";
    EXPECT_TRUE(bad.empty()) << bad.size() << " misfits:\n" << joined(bad);
}

// Tests the check itself on a window laid out wrongly on purpose, as the tests above would also
// pass if misfits() found nothing at all. It holds a label too narrow for its text, a check box
// reaching under a button, and a wrapped label too low for its lines.
TEST_F(Captions, TheCheckFindsWhatIsClippedOrCovered) {
    QWidget w;
    w.resize(300, 120);
    auto* narrow = new QLabel(QStringLiteral("Names data file Names.txt"), &w);
    narrow->setGeometry(10, 10, 60, 20);
    auto* box = new QCheckBox(QStringLiteral("Lock Names.txt file access when writing"), &w);
    box->move(10, 40);
    // Takes the full width of its caption, which carries it from x 10 past the button's left edge
    // at 120.
    box->adjustSize();
    auto* ok = new QPushButton(QStringLiteral("OK"), &w);
    ok->setGeometry(120, 40, 60, 25);
    auto* prompt = new controls::UniLabel(&w);
    prompt->InitProperties();
    prompt->setFontName(QStringLiteral("Arial"));
    prompt->setFontSize(24);
    prompt->setWordWrap(true);
    prompt->setCaption(QStringLiteral("Por favor, digite o número do seu crachá"));
    prompt->setGeometry(0, 70, 300, 40);
    w.show();
    QCoreApplication::processEvents();
    std::string found = joined(misfits(w, "test"));
    // The searched text stops before the pixel numbers, which depend on the fonts.
    EXPECT_NE(found.find("QLabel \"Names data file Names.txt\": text is"), std::string::npos) << found;
    EXPECT_NE(found.find("QCheckBox \"Lock Names.txt file access when writing\": runs into QPushButton \"OK\""),
              std::string::npos) << found;
    EXPECT_NE(found.find("\"Por favor, digite o número do seu crachá\": wrapped text is"), std::string::npos) << found;
}

// --- the help files ------------------------------------------------------------

namespace {

const char* const kHelpFiles[] = {"HELP.TXT",          "HelpConfig.TXT",
                                  "HelpReader.TXT",    "HelpMultipleStations.TXT",
                                  "HelpVacation.TXT",  "HelpAutoGen.TXT",
                                  "HelpSmtp.txt",      "HelpRemoteNamesDataBase.txt",
                                  "HelpRemoteResultsDataBase.txt", "HelpExternalController.txt"};

// The widest line of the text box's text, and the room the box shows.
struct Width {
    int widest = 0, room = 0;
};
// Measures each line unwrapped and compares it with the visible width less the document's margin
// on both sides: a viewport of 600 px with a margin of 4 leaves 592. A wider line would need
// sideways scrolling.
Width widthOf(QPlainTextEdit* box) {
    Width w;
    QFontMetrics fm(box->font());
    for (const QString& line : box->toPlainText().split(QLatin1Char('\n')))
        w.widest = std::max(w.widest, fm.horizontalAdvance(line));
    w.room = box->viewport()->width() - 2 * static_cast<int>(box->document()->documentMargin());
    return w;
}

}  // namespace

TEST_F(Captions, EveryHelpFileIsThereAndReadsWithoutSidewaysScrolling) {
    namespace fs = std::filesystem;
    for (const char* name : kHelpFiles) {
        SCOPED_TRACE(name);
        const fs::path source = fs::path(VELMORA_HELP_DIR) / name;
        ASSERT_TRUE(fs::is_regular_file(source)) << "help/" << name << " is missing";
        std::error_code ec;
        // The windows read the help files from the program directory, so the copies must be there
        // before the first one is opened. With an error code the copy reports a failure instead of
        // throwing.
        fs::copy_file(source, dir.file(name), fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // HELP.TXT in the simple help window, without a password.
    h.questions.clear();
    HelpForm& help = qtwin::Instance<HelpForm>();
    qtwin::Show(help);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.questions.empty()) << (h.questions.empty() ? std::string() : h.questions.front().text);
    EXPECT_TRUE(help.TextBox->toPlainText().startsWith("Velmora - simple operation help"));
    Width w = widthOf(help.TextBox);
    EXPECT_LE(w.widest, w.room) << "HELP.TXT";
    qtwin::Unload<HelpForm>();

    // The others in the viewer with the printer font, as their windows show them.
    for (const char* name : kHelpFiles) {
        if (std::string(name) == "HELP.TXT") continue;
        SCOPED_TRACE(name);
        Width seen;
        QString text;
        // Set before the viewer is opened, for it has to fire while ShowHelpFileInViewer is still
        // running; unloading the viewer lets that call return. The results are copied out first,
        // as the text box goes with its window.
        QTimer::singleShot(50, qApp, [&] {
            DispForm& v = qtwin::Instance<DispForm>();
            seen = widthOf(v.TextBox);
            text = v.TextBox->toPlainText();
            qtwin::Unload<DispForm>();
        });
        ASSERT_TRUE(ShowHelpFileInViewer(QStringLiteral("Help"), dir.file(name).string()));
        // Also fails if the timer's function never ran, as the text is then still empty. Without
        // this the width check would pass on its starting values, 0 against 0.
        EXPECT_GT(text.size(), 400) << "a help text, not an empty page";
        EXPECT_LE(seen.widest, seen.room);
    }
}
