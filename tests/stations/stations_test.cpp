// The station table dialog of the multi-station server: its logic without a
// window, and the window itself.
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "core/bridge_hooks.h"
#include "core/menu_commands.h"
#include "mainwindow/nameform.h"
#include "stations/bridge_form.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/dispform.h"
#include "stations/station_table.h"
#include "stations/station_window.h"
#include "station_fixture.h"

using namespace velmora;
using vtest::SetStation;

namespace {

// --- the dialog's logic -----------------------------------------------------------------

class StationDialogLogic : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    // Most tests drive this dialog by calling its handlers and reading its cells. Row 0 of the
    // cells holds the headings and row n station n. Columns 1 to 7 are name, reader port, meter
    // port, status, door port, relay and relay seconds.
    StationDialog d;

    // The stations are set up in the shared state because Form_Load fills the dialog from there.
    // Station 1 gets a relay code and station 2 none, so both forms of a row are at hand.
    void SetUp() override {
        G().StationCount = 2;
        G().PortStatusInterval = 60;
        G().BarCodeFlag = 4;  // General RS232 readers on the reader ports
        SetStation(0, "3", "4", "Active", "3105");
        SetStation(1, "5", "6", "Active");
    }
    // Entering the cell first matters: it makes the first key replace the old text instead of
    // adding to it. The cast through unsigned char keeps a byte above 127 from arriving as a
    // negative key code.
    void type(int row, int col, const std::string& text) {
        d.ConfigGrid_EnterCell(row, col);
        for (char c : text) d.ConfigGrid_KeyPress(static_cast<int16_t>(static_cast<unsigned char>(c)));
    }
};

// The code is read as decimal digits: the last two are the seconds, the one before them the relay,
// and the rest the door port. So 3105 is 3 * 1000 + 1 * 100 + 5, and 12230 gives door 12, relay 2,
// 30 seconds. Text without a number decodes to zeros.
TEST_F(StationDialogLogic, RelayCodeParts) {
    struct Case {
        const char* code;
        int door, relay, seconds;
    } cases[] = {{"3105", 3, 1, 5}, {"", 0, 0, 0}, {"0", 0, 0, 0}, {"99999", 99, 9, 99}, {"abc", 0, 0, 0},
                 {" 12230", 12, 2, 30}};
    for (const Case& c : cases) {
        RelayParts p = DecodeRelayCode(c.code);
        EXPECT_EQ(p.doorPort, c.door) << c.code;
        EXPECT_EQ(p.relay, c.relay) << c.code;
        EXPECT_EQ(p.seconds, c.seconds) << c.code;
    }
}

TEST_F(StationDialogLogic, NumbersAreReadWithExponentsAndRangeCheckedBeforeUse) {
    struct Value {
        const char* text;
        double value;
    } values[] = {{"3105", 3105}, {" 1 2", 12}, {"+7", 7}, {"-2.5x", -2.5}, {".5", 0.5}, {"1e3", 1000},
                  {"2E+2", 200}, {"5e", 5}, {"abc", 0}, {"", 0}, {"1e-400", 0}};
    // Blanks are skipped even between digits, so " 1 2" is 12. Reading stops at the first
    // character that cannot continue the number, and an exponent without digits is dropped, so
    // "5e" is 5. A value too small for a double becomes 0.
    for (const Value& v : values) EXPECT_DOUBLE_EQ(StationNumberValue(v.text), v.value) << v.text;
    // A number too large for a double becomes infinity, whether by its exponent or by its 400
    // digits. It then fails any upper limit, so the range check can refuse it before a conversion
    // to an integer, which would be undefined for such a value.
    EXPECT_TRUE(std::isinf(StationNumberValue("1e400")));
    EXPECT_TRUE(std::isinf(StationNumberValue(std::string(400, '9'))));

    // A hand-edited VELMORA.INI: such a station is refused with a message
    // that names it and the number, never converted.
    struct Case {
        const char* reader;
        const char* meter;
        const char* relay;
        // The upper limit of the relay code follows from its parts: 256999 is door port 256, relay
        // 9 and 99 seconds, while 257000 would need door port 257.
        const char* problem;  // nullptr: in range
    } cases[] = {
        {"3", "4", "6230", nullptr},
        {"3", "-1", "6230", nullptr},  // below 1: no meter port
        {"3", "0", "", nullptr},
        {"70000", "4", "", "Station 2 is not used: its reader port \"70000\" is outside 0 to 256."},
        {"3", "257", "", "Station 2 is not used: its meter port \"257\" is outside 0 to 256."},
        {"3", "4", "1e300", "Station 2 is not used: its relay code \"1e300\" is outside 0 to 256999."},
        {"3", "4", "257000", "Station 2 is not used: its relay code \"257000\" is outside 0 to 256999."},
        {"3", "4", "-5", "Station 2 is not used: its relay code \"-5\" is outside 0 to 256999."},
        {"-3", "4", "", "Station 2 is not used: its reader port \"-3\" is outside 0 to 256."},
    };
    for (const Case& c : cases) {
        StationRecord r{"North", c.reader, c.meter, "A", c.relay};
        // The index counts from 0 but the message counts from 1, so index 1 is reported as
        // "Station 2".
        const StationNumbers n = CheckStationNumbers(1, r);
        if (!c.problem) {
            EXPECT_EQ(n.problem, "") << c.reader << "/" << c.meter << "/" << c.relay;
        } else {
            // rfind with position 0 matches only at the start of the text, so this compares the
            // beginning of the message. What follows it is checked just for the name of the dialog
            // where the user can correct the number.
            EXPECT_EQ(n.problem.rfind(c.problem, 0), 0u) << n.problem;
            EXPECT_NE(n.problem.find("Multiple reader configuration"), std::string::npos);
        }
    }
    // An exit station has meter port 0 and a relay code instead: 6230 splits into door port 6,
    // relay 2 and 30 seconds.
    const StationNumbers exit = CheckStationNumbers(0, {"Exit", "5", "0", "A", "6230"});
    EXPECT_EQ(exit.readerPort, 5);
    EXPECT_EQ(exit.meterPort, 0);
    EXPECT_EQ(exit.relay.doorPort, 6);
    EXPECT_EQ(exit.relay.relay, 2);
    EXPECT_EQ(exit.relay.seconds, 30);
    // A code out of range is marked as not valid and its door port stays 0, so a caller that looks
    // only at the port finds no door to open.
    EXPECT_FALSE(DecodeRelayCode("1e300").valid);
    EXPECT_EQ(DecodeRelayCode("1e300").doorPort, 0);
}

TEST_F(StationDialogLogic, OpeningShowsTheRowsInSignedForm) {
    d.Form_Load();
    ASSERT_EQ(d.cells.size(), 3u);
    EXPECT_EQ(d.cells[0][4], "Status (Active or Inactive)");
    // Numbers the dialog writes itself carry a leading blank in the place of a minus sign, as do
    // the count and interval below. The ports and relay parts are shown without it.
    EXPECT_EQ(d.cells[1][0], " 1");
    EXPECT_EQ(d.cells[2][0], " 2");
    EXPECT_EQ(d.cells[1][4], "Active");
    EXPECT_EQ(d.cells[1][5], "3");
    EXPECT_EQ(d.cells[1][6], "1");
    EXPECT_EQ(d.cells[1][7], "5");
    EXPECT_EQ(d.cells[2][5], "0");
    EXPECT_EQ(d.countText, " 2");
    EXPECT_EQ(d.intervalText, " 60");

    // The count of 0 still gives a heading and one blank row, so the user has a line to type in.
    G().StationCount = 0;
    StationDialog empty;
    empty.Form_Load();
    EXPECT_EQ(empty.cells.size(), 2u);  // one empty station row
    EXPECT_EQ(empty.cells[1][1], "");
}

TEST_F(StationDialogLogic, CountOutsideTheTableIsIgnored) {
    d.Form_Load();
    // The table holds 16 stations, so 17 is the first count refused. A refused count leaves both
    // RowCount and the rows as they were.
    for (const char* text : {"17", "-1", "99999"}) {
        d.NumberOfStationsText_Change(text);
        EXPECT_EQ(d.RowCount, 2) << text;
        EXPECT_EQ(d.cells.size(), 3u) << text;
    }
    d.NumberOfStationsText_Change("16");
    EXPECT_EQ(d.cells.size(), 17u);
    // The typed name is only in the cells and not yet in the station table, so refilling the rows
    // loses it.
    type(1, 1, "Edited");
    d.NumberOfStationsText_Change("16");
    EXPECT_EQ(d.cells[1][1], "Station 1");  // the same count refills the rows
    // An empty box, as while the user retypes the count, sets RowCount to 0 but keeps all 17 rows
    // of cells.
    d.NumberOfStationsText_Change("");
    EXPECT_EQ(d.RowCount, 0);
    EXPECT_EQ(d.cells.size(), 17u);
}

TEST_F(StationDialogLogic, KeysReplaceThenAppend) {
    d.Form_Load();
    d.ConfigGrid_KeyPress('Q');  // no cell entered yet: the heading stays
    EXPECT_EQ(d.cells[0][0], "#");
    type(1, 1, "North");
    EXPECT_EQ(d.cells[1][1], "North");
    // Key 8 is the backspace. Within an edit it takes off the last character, here turning "North"
    // into "Nort".
    d.ConfigGrid_KeyPress(8);
    EXPECT_EQ(d.cells[1][1], "Nort");
    d.ConfigGrid_EnterCell(2, 1);
    d.ConfigGrid_KeyPress(8);  // a backspace first leaves the cell as it was
    EXPECT_EQ(d.cells[2][1], "Station 2");
    d.ConfigGrid_KeyPress('X');  // later keys add to the old text
    EXPECT_EQ(d.cells[2][1], "Station 2X");
}

TEST_F(StationDialogLogic, ReturnEndsAnEditAndEscUndoesItNeitherIsStored) {
    struct Case {
        int col;
        const char* keys;
        const char* cell;
        bool editing;  // an edit is still under way
    } cases[] = {
        {1, "Press room\r", "Press room", false},
        {2, "5\x1b", "3", false},      // undone: the text on entering comes back
        {2, "5\r\x1b", "5", false},    // ended by Return: nothing left to undo
        {2, "5\r7", "7", true},        // after Return the next key starts afresh
        {1, "ab\b\x1b", "Station 1", false},
        {1, "\x01x\x7f", "x", true},  // other control characters are dropped
    };
    for (const Case& c : cases) {
        // One dialog serves all the cases. Loading it again refills the cells from the station
        // table, which no key press has changed, so each case starts from "Station 1" and reader
        // port "3".
        d.Form_Load();
        type(1, c.col, c.keys);
        EXPECT_EQ(d.cells[1][c.col], c.cell) << c.keys;
        EXPECT_EQ(d.Editing(), c.editing) << c.keys;
    }
}

TEST_F(StationDialogLogic, OkRefusesAReaderPortWhileTheReaderTypeReadsNoPort) {
    struct Case {
        int16_t readerType;
        int16_t sharedComPort;
        const char* status;
        bool refused;
    } cases[] = {
        {0, 0, "Active", true},   {1, 0, "Active", true},  {6, 0, "Active", true},
        {2, 0, "Active", false},  {3, 0, "Active", false}, {5, 0, "Active", false},
        {0, -1, "Active", false},  // the readers come through the meter ports
        {0, 0, "Inactive", false},  // a station at rest opens no reader port
    };
    // With the ports not shared, reader types 0, 1 and 6 are refused for an active station, while
    // 2, 3 and 5 pass. A shared port or an inactive status lifts the check even for type 0.
    for (const Case& c : cases) {
        G().BarCodeFlag = c.readerType;
        G().SharedComPort = c.sharedComPort;
        StationDialog dlg;
        dlg.Form_Load();
        dlg.cells[1][4] = c.status;
        dlg.cells[2][4] = c.status;
        h.questions.clear();
        // Closing with inactive stations brings questions, so two Yes answers are ready. Using
        // assign instead of adding drops answers that an earlier case left unused.
        h.answers.assign(2, host::Answer::Yes);
        const bool closed = dlg.OKbut_Click();
        EXPECT_EQ(closed, !c.refused) << c.readerType << "/" << c.sharedComPort << "/" << c.status;
        if (c.refused) {
            // Both stations have the same status and reader type, yet one message appears: the
            // check stops at the first station it refuses.
            ASSERT_EQ(h.questions.size(), 1u);
            EXPECT_EQ(h.questions[0].text.rfind("Station 1 has a card reader on com port 3, but the reader type is", 0),
                      0u)
                << h.questions[0].text;
            EXPECT_NE(h.questions[0].text.find("Setup Employee selection"), std::string::npos);
        }
        // OK writes the cells back to the station table, so both stations are restored before the
        // next case loads them.
        SetStation(0, "3", "4", "Active", "3105");
        SetStation(1, "5", "6", "Active");
    }
    // SetUp does not set this flag, so the test clears what its shared-port case left behind.
    G().SharedComPort = 0;
}

TEST_F(StationDialogLogic, OkChecksEveryLine) {
    struct Case {
        const char* reader;
        const char* meter;
        const char* door;
        const char* message;  // nullptr: the line passes
    } cases[] = {
        {"0", "4", "0", "A meter or The comport values must be between 1-256 in line  2"},
        {"257", "4", "0", "A meter or The comport values must be between 1-256 in line  2"},
        {"256", "256", "0", "A meter or relay comport value must be between 1-256 in line  2"},
        {"5", "0", "0", "A meter or relay comport value must be between 1-256 in line  2"},
        {"256", "256", "7", nullptr},
        {"5", "0", "7", nullptr},
    };
    for (const Case& c : cases) {
        StationDialog dlg;
        dlg.Form_Load();
        dlg.cells[2][2] = c.reader;
        dlg.cells[2][3] = c.meter;
        dlg.cells[2][5] = c.door;
        h.questions.clear();
        const bool closed = dlg.OKbut_Click();
        EXPECT_EQ(closed, c.message == nullptr) << c.reader << "/" << c.meter << "/" << c.door;
        if (c.message) {
            ASSERT_EQ(h.questions.size(), 1u);
            EXPECT_EQ(h.questions[0].text, c.message);
        }
        SetStation(1, "5", "6", "Active");
    }
}

TEST_F(StationDialogLogic, OkStoresClampedRelayStatusAndInterval) {
    d.Form_Load();
    // Each relay part is clamped on its own before the code is put together: door 150 becomes 99,
    // relay 12 becomes 9 and 150 seconds become 99. That gives 99 * 1000 + 9 * 100 + 99 = 99999,
    // and the cell shows the clamped value too.
    d.cells[1][5] = "150";
    d.cells[1][6] = "12";
    d.cells[1][7] = "150";
    d.cells[1][4] = "anything";
    d.cells[2][4] = "Not Active";
    d.intervalText = "100";
    h.answers.push_back(host::Answer::No);
    EXPECT_FALSE(d.OKbut_Click());  // No keeps the dialog open, with the values stored
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, "There are some stations marked as inactive, do you still wish to leave?");
    EXPECT_EQ(G().StationTable[0].RelayCode, "99999");
    EXPECT_EQ(d.cells[1][5], "99");
    EXPECT_EQ(G().StationTable[0].Status, "ANYTHING");
    EXPECT_EQ(G().StationTable[1].Status, "NOT ACTIVE");
    // The interval has an upper limit of 65, so 100 is cut down to it. The values below show that
    // smaller ones are kept, a negative one included, and that a fraction is not.
    EXPECT_EQ(G().PortStatusInterval, 65);

    for (auto [typed, stored] : {std::pair{"5", 5}, {"-3", -3}, {"2.5", 2}}) {
        d.intervalText = typed;
        // The second station is still inactive, so every OK asks again and needs its own answer.
        h.answers.push_back(host::Answer::Yes);
        EXPECT_TRUE(d.OKbut_Click());
        EXPECT_EQ(G().PortStatusInterval, stored) << typed;
    }
}

TEST_F(StationDialogLogic, NoStationsLeadsToTheSingleStationMessage) {
    G().StationCount = 0;
    d.Form_Load();
    // Only the question about leaving needs the Yes. The text after it is a notice, and the dialog
    // closes whatever the queue holds.
    h.answers.push_back(host::Answer::Yes);
    EXPECT_TRUE(d.OKbut_Click());
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[0].text, "No stations are marked as active, do you still wish to leave?");
    EXPECT_EQ(h.questions[1].text.rfind("You have only selected one station so the the normal single station", 0), 0u);
    EXPECT_EQ(G().StationCount, 0);
}

// --- the dialog window ---------------------------------------------------------------------

class StationFormWindow : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    // The window goes while the scripted host and the directory still exist, as members are
    // destroyed only after TearDown. This also runs when a test has already closed the window with
    // OK.
    void TearDown() override {
        qtwin::Unload<StationForm>();
        QCoreApplication::processEvents();
    }
};

TEST_F(StationFormWindow, CountBoxAndOkStoreTheTable) {
    G().BarCodeFlag = 4;
    G().StationCount = 2;
    SetStation(0, "3", "4", "Active");
    SetStation(1, "5", "6", "Active");
    StationForm& f = qtwin::Instance<StationForm>();
    EXPECT_EQ(f.windowTitle().toStdString(), "Configure multiple reader window");
    EXPECT_EQ(f.ConfigGrid->rowCount(), 3);
    EXPECT_EQ(f.NumberOfStationsText->text().toStdString(), " 2");
    // Changing the text is enough to resize the grid, with no key or button needed: three stations
    // and the heading make four rows.
    f.NumberOfStationsText->setText("3");
    EXPECT_EQ(f.ConfigGrid->rowCount(), 4);
    f.show();
    f.ConfigGrid->setFocus();
    // Making a cell current enters it, so the key that follows replaces the cell's text.
    f.ConfigGrid->setCurrentCell(3, 2);
    QTest::keyClicks(f.ConfigGrid, "7");
    f.ConfigGrid->setCurrentCell(3, 3);
    QTest::keyClicks(f.ConfigGrid, "9");
    // The backspace comes after a typed key, so it edits: "9" becomes empty and the next key gives
    // "8". As the first key in the cell it would have changed nothing.
    QTest::keyClick(f.ConfigGrid, Qt::Key_Backspace);
    QTest::keyClicks(f.ConfigGrid, "8");
    f.ConfigGrid->setCurrentCell(3, 4);
    QTest::keyClicks(f.ConfigGrid, "A");
    EXPECT_EQ(f.ConfigGrid->item(3, 3)->text().toStdString(), "8");
    // OK unloads the form, so f must not be used after this call. The checks that follow read the
    // shared state instead.
    f.OKbut_Click();
    EXPECT_FALSE(qtwin::IsLoaded<StationForm>());
    EXPECT_EQ(G().StationCount, 3);
    EXPECT_EQ(G().StationTable[2].ReaderPort, "7");
    EXPECT_EQ(G().StationTable[2].Status, "A");
}

// Typed as a user types: Return and Esc end and undo an edit and never
// reach a cell or VELMORA.INI; clicking the current cell again selects it,
// so the next key replaces its text.
TEST_F(StationFormWindow, ReturnAndEscEndAndUndoACellEditAndAClickSelectsTheCell) {
    h.answers.push_back(host::Answer::Yes);  // save the new VELMORA.INI
    // The settings are loaded before the stations are set, so the stations below are the ones
    // later written to the file.
    LoadSettings();
    G().BarCodeFlag = 4;
    G().StationCount = 2;
    SetStation(0, "3", "4", "Active");
    SetStation(1, "5", "6", "Active");
    StationForm& f = qtwin::Instance<StationForm>();
    f.show();
    // Qt gives keyboard focus only within the active window, and a window shown in a test is not
    // sure to be activated by itself.
    QApplication::setActiveWindow(&f);
    f.ConfigGrid->setFocus();
    auto click = [&](int row, int col) {
        // The item's rectangle is in the coordinates of the viewport, so the click has to go to
        // the viewport and not to the grid.
        const QPoint at = f.ConfigGrid->visualItemRect(f.ConfigGrid->item(row, col)).center();
        QTest::mouseClick(f.ConfigGrid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    auto text = [&](int row, int col) { return f.ConfigGrid->item(row, col)->text().toStdString(); };

    click(1, 1);
    EXPECT_TRUE(f.ConfigGrid->item(1, 1)->isSelected()) << "the entered cell shows selected";
    QTest::keyClicks(f.ConfigGrid, "Press room");
    QTest::keyClick(f.ConfigGrid, Qt::Key_Return);
    EXPECT_EQ(text(1, 1), "Press room");

    click(1, 2);
    QTest::keyClicks(f.ConfigGrid, "0");
    click(1, 2);  // the current cell again
    QTest::keyClicks(f.ConfigGrid, "7");
    // Without the second click's new selection the cell would read "07".
    EXPECT_EQ(text(1, 2), "7");

    click(2, 3);
    QTest::keyClicks(f.ConfigGrid, "5");
    QTest::keyClick(f.ConfigGrid, Qt::Key_Escape);
    EXPECT_EQ(text(2, 3), "6");
    EXPECT_TRUE(qtwin::IsLoaded<StationForm>()) << "Esc undid the edit and left the dialog open";

    f.OKbut_Click();
    EXPECT_FALSE(qtwin::IsLoaded<StationForm>());
    EXPECT_EQ(G().StationTable[0].Name, "Press room");
    EXPECT_EQ(G().StationTable[0].ReaderPort, "7");
    EXPECT_EQ(G().StationTable[1].MeterPort, "6");
    WriteSettingsFile();
    const std::string ini = dir.read("VELMORA.INI");
    EXPECT_EQ(ini.find('\x1b'), std::string::npos);
    // Each CR must be followed by LF. A CR as the very last byte is handled as well: reading a
    // std::string at its size gives a null character, so the check fails without reading past the
    // end.
    for (std::size_t i = ini.find('\r'); i != std::string::npos; i = ini.find('\r', i + 1))
        EXPECT_EQ(ini[i + 1], '\n') << "a CR only ends a line";
    EXPECT_NE(ini.find("Press room, "), std::string::npos) << ini.substr(0, 300);

    // Esc with no edit under way is the dialog's Cancel.
    StationForm& again = qtwin::Instance<StationForm>();
    again.show();
    again.ConfigGrid->setFocus();
    QTest::keyClick(again.ConfigGrid, Qt::Key_Escape);
    EXPECT_FALSE(qtwin::IsLoaded<StationForm>());
}

TEST_F(StationFormWindow, MissingHelpFileIsReported) {
    // Nothing writes this file into the temporary directory, so opening it must fail. The error is
    // shown as a message and the display window is never loaded.
    G().HelpMultipleStationsPath = (dir.path() / "HelpMultipleStations.TXT").string();
    ShowStationHelp();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text, " Error opening " + G().HelpMultipleStationsPath);
    EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
}

}  // namespace

// The standard program (edition 5) has no bridge: its installer leaves the
// two menu items without a command, and the hooks stay empty.
TEST(ControllerBridge, TheStandardEditionInstallsNoBridge) {
    // The checks below hold for edition 5 only, so a build of another edition stops here with a
    // clear failure.
    ASSERT_EQ(EditionCode, 5);
    InstallControllerBridgeCommands();
    EXPECT_FALSE(MenuCommandInstalled("mnuRunViaExternalControllers"));
    EXPECT_FALSE(MenuCommandInstalled("mnuSetupExternalControllers"));
    // The hook is a callable tested as a bool: false means nothing was put into it, so the main
    // window has no bridge to show.
    EXPECT_FALSE(MainWindowHooks().ShowControllerBridge);
    // The bridge object can still be asked for its state without being installed, and answers 0.
    EXPECT_EQ(ControllerBridge().TestState(), 0);
}
