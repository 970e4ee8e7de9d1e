// The program as a multi-station server: VELMORA.INI and NAMES.TXT in a
// program directory, the main window started with the program's commands
// installed, one test station and one exit station on pseudo-terminals.
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>

#include "app/program_commands.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "station_fixture.h"
#include "stations/station_server.h"

using namespace velmora;
using namespace std::chrono_literals;
using vtest::SetStation;

namespace {

class StationProgram : public vtest::StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        NameForm::ResetProgramEnded();
        InstallProgramCommands();
        h.answers.push_back(host::Answer::Yes);  // save the new VELMORA.INI
        LoadSettings();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.BarCodeFlag = 4;
        g.PortStatusInterval = 10;
        g.StationCount = 2;
        SetStation(0, "3", "4", "Active");
        SetStation(1, "5", "0", "Active", "6230");
        g.StationTable[0].Name = "Test station";
        g.StationTable[1].Name = "Exit door";
        WriteSettingsFile();
        dir.write("LOG.TXT", "");
        g.EmployeeCount = 0;  // the settings' loading left the table empty
        addEmployee("Doe", "Jane", "A-17", "004567");
        addEmployee("Roe", "Rick", "B-22", "778899");
        h.answers.push_back(host::Answer::Yes);  // create NAMES.TXT
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        ResetSharedState();
        h.questions.clear();
        h.messages.clear();
        for (int p : {3, 4, 5, 6}) pty(p);
    }
    void TearDown() override {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        NameForm::ResetProgramEnded();
        StationFixture::TearDown();
    }
    NameForm& start() {
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        return qtwin::Instance<NameForm>();
    }
    std::string gridCell(const NameForm& w, int row, int col) const {
        QTableWidgetItem* i = w.StationStatusGrid->item(row, col);
        return i ? i->text().toUtf8().toStdString() : std::string();
    }
};

TEST_F(StationProgram, ATestStationAndAnExitStationServedByTheProgram) {
    NameForm& w = start();
    StationServer& s = Stations();
    ASSERT_TRUE(s.StationsReady);
    for (int e : {0, 1, 2, 3}) EXPECT_TRUE(s.StationComPort[e]->portOpen()) << e;
    EXPECT_TRUE(w.CheckClosedComportsTimer.enabled());
    EXPECT_EQ(w.CheckClosedComportsTimer.interval(), 10000);
    EXPECT_TRUE(w.BlinkIfOkToTestTimer.OnTimer);

    // Both grids show everything: every station row, no cell to edit.
    QTableWidget* grid = w.StationStatusGrid;
    EXPECT_FALSE(grid->isHidden());
    EXPECT_FALSE(w.LogGrid->isHidden());
    EXPECT_EQ(gridCell(w, 2, 1), "Exit door");
    int rows = 0;
    for (int r = 0; r < grid->rowCount(); ++r) rows += grid->rowHeight(r);
    EXPECT_LE(rows, grid->viewport()->height()) << "every station row is in view";
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w.LogGrid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A badge in three chunks, then the wrist-high reading: the test
    // station's meter alone is answered, one record for the employee.
    G().BlinkIfOkToTest = 0;
    port(3).sendChunks({"00", "4567", "\r\n"}, 100ms, [](int ms) { idle(ms); });
    EXPECT_TRUE(until([&] { return gridCell(w, 1, 3) == "Found name - waiting for test"; }));
    port(4).send(vtest::kWristHigh);
    EXPECT_EQ(hex(port(4).read(2, 3000ms, pump)), "FC 77");
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Doe"), std::string::npos);
    EXPECT_NE(lines[0].find("A010"), std::string::npos);
    EXPECT_NE(lines[0].find("Whi"), std::string::npos);

    // The exit station: the relay command once, one exit record.
    port(5).send("778899\r\n");
    EXPECT_EQ(hex(port(6).read(7, 3000ms, pump)), "FE 32 33 00 00 1E 01");
    port(5).send("778899\r\n");
    EXPECT_TRUE(port(6).readQuiet(300ms, 1000ms, pump).empty());
    lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("Out"), std::string::npos);
    EXPECT_NE(lines[1].find("A011"), std::string::npos);
    EXPECT_TRUE(port(3).readQuiet(100ms, 300ms, pump).empty());
    EXPECT_TRUE(port(5).readQuiet(100ms, 300ms, pump).empty());

    // Shutdown closes every station port: the far ends see the hang-up.
    for (int p : {3, 4, 5, 6}) port(p).releaseSlave();
    qtwin::Unload<NameForm>();
    for (int p : {3, 4, 5, 6}) EXPECT_TRUE(port(p).waitHangUp(2s, pump)) << "COM" << p;
}

// Sixteen stations fill the status grid; the measurement grid below still
// ends inside the window, so its newest row is seen whole at every height.
TEST_F(StationProgram, TheNewestMeasurementRowIsWholeAtEveryWindowHeight) {
    h.answers.push_back(host::Answer::Yes);
    LoadSettings();
    SharedState& g = G();
    g.StationCount = 16;
    g.AllowReduce = -1;
    for (int st = 2; st < 16; ++st) SetStation(st, std::to_string(40 + 2 * st), std::to_string(41 + 2 * st), "Inactive");
    WriteSettingsFile();
    ResetSharedState();
    NameForm& w = start();
    StationServer& s = Stations();
    ASSERT_EQ(w.StationStatusGrid->rowCount(), 17);
    s.StationEmployee[0] = 0;
    s.StationTest[0].test.WristStatus = "Wok";
    for (int height : {600, 768, 1024}) {
        SCOPED_TRACE(std::to_string(height) + " pixels high");
        w.showNormal();
        w.resize(1280, height);
        QCoreApplication::processEvents();
        QTableWidget* grid = w.LogGrid;
        for (int i = 0; i < 25; ++i) s.AddResultToLogGrid(0);
        QCoreApplication::processEvents();
        EXPECT_LE(grid->geometry().bottom(), grid->parentWidget()->height()) << "the grid ends inside the window";
        const int last = grid->rowCount() - 1;
        EXPECT_GE(grid->rowViewportPosition(last), 0);
        EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height())
            << "the newest row is whole";
    }
}

}  // namespace
