// The bridge window over real pseudo-terminals: the host controller on COM8,
// the door controller on COM10 and the meter on COM3 of a temporary program
// directory, in the external-controller edition, with the test playing the
// three devices.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bridge_frames.h"
#include "core/bridge_hooks.h"
#include "core/menu_commands.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/password.h"
#include "mainwindow/nameform.h"
#include "platform/qt/window.h"
#include "platform/serial/serial_port.h"
#include "stations/bridge_door.h"
#include "stations/bridge_form.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "testing/meter_port.h"
#include "testing/result_code.h"
#include "testing/result_screens.h"
#include "testing/rs232form.h"

namespace velmora::vtest::bridge {

using namespace std::chrono_literals;

// Drives the bridge window and plays its devices on one thread, so each wait in a helper has to
// run Qt events or the bridge could not react. SetUp resets the global settings, makes the
// pseudo-terminals and fills the employee table. A test then calls start(), sends host frames
// through answer() and reads the door line or the log. TearDown unloads the forms before it resets
// the hooks and pointers that lead into the fixture.
inline const std::string kDoorCode = "1234567890";
// A meter line in which all three readings pass: W at 01.23 lies between 00.75 and 10.00, L and R
// at 05.00 between 00.75 and 99.98.
inline const std::string kGood = "W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M";

// Handles pending events for at most 5 ms, then sleeps 1 ms so that waiting loops do not spin. It
// is passed to the pty reads as the work to do while they wait.
inline void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
}

class BridgeTest : public QtTest {
protected:
    // Members are destroyed in reverse order, so the directory outlives the pseudo-terminals made
    // in it, and comm1 outlives the sender built on it.
    TempProgramDir dir;
    ScriptedHost h;
    std::unique_ptr<PtyPair> hostPty, doorPty, meterPty;
    serial::SerialPort comm1;  // the main window's meter port
    std::unique_ptr<MeterResultSender> sender;
    int passwordAsks = 0;
    bool passwordOk = true;

    void SetUp() override {
        h.onDoEvents = [](int) { Pump(); };
        // Comes before the assignments to G() below, which override some of the defaults. The
        // state is global and would otherwise carry values over from an earlier test.
        SetSettingsDefaults();
        hostPty = std::make_unique<PtyPair>(dir.path(), 8);
        doorPty = std::make_unique<PtyPair>(dir.path(), 10);
        meterPty = std::make_unique<PtyPair>(dir.path(), 3);
        // The installation's door code: without one the bridge does not start.
        std::string why;
        // A failure here ends SetUp and skips the test body, but TearDown still runs, with sender
        // still null.
        ASSERT_TRUE(StoreDoorCode(dir.path(), kDoorCode, why)) << why;
        // Reads passwordOk at each call, so a test can change the answer midway. The lambda holds
        // this, which is why TearDown replaces it.
        DravikForm::PasswordCheck() = [this] {
            ++passwordAsks;
            return passwordOk;
        };
        InstallControllerBridgeCommands();
        SharedState& g = G();
        g.ComboComport = 3;
        g.TestTimeoutSeconds = 20;
        g.NoMonitorFlag = 0;
        g.BlinkIfOkToTest = 0;
        // With usage 4 the employee is found in the local table filled below, without a remote
        // call.
        g.RemoteDbUsage = 4;
        sender = std::make_unique<MeterResultSender>(comm1);
        ConnectTestStation({&comm1, sender.get(), {}, {}, {}});
        g.Employees.EnsureSlots(4);
        employee(0, "G1-1001", "B77");
        employee(1, "G1-1002", "C88");
        // Set by hand, since employee() only writes the record and leaves the count alone.
        g.EmployeeCount = 2;
    }
    void TearDown() override {
        qtwin::Unload<DravikForm>();
        qtwin::Unload<RS232Form>();
        qtwin::Unload<PressForm>();
        qtwin::Unload<CartoonForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // Drops the raw pointers to comm1 and sender before those members are destroyed.
        ConnectTestStation({});
        ResetControllerBridgeHooks();
        ClearMenuCommands();
        MainWindowHooks().ShowControllerBridge = nullptr;
        MainWindowHooks().UnloadControllerBridge = nullptr;
        DravikForm::PasswordCheck() = [] { return MenuPasswordCheck(); };
        SetPassFormShower(nullptr);
    }

    // The badge doubles as first name: "B77" gives the full name "Doe, B77". Slot i must already
    // exist through EnsureSlots.
    static void employee(int i, const std::string& id, const std::string& badge) {
        EmployeeRecord e;
        e.LastName = "Doe";
        e.FirstName = badge;
        e.FullName = "Doe, " + badge;
        e.EmployeeId = id;
        e.Badge = badge;
        e.WristEnable = -1;
        e.FootEnable = -1;
        e.WristMin = -1;
        e.WristMax = -1;
        e.FootMin = -1;
        e.FootMax = -1;
        G().Employees.SetRecord(i, e);
    }

    DravikForm& bridge() { return qtwin::Instance<DravikForm>(); }
    std::string log1() const { return dir.read(CommLogName1); }
    // Searches the whole log each time, so an earlier occurrence of the text also counts.
    bool logged(const std::string& text, int ms = 3000) {
        return WaitUntil([&] { return log1().find(text) != std::string::npos; }, ms);
    }
    // A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
    // the failure.
    void start() {
        bridge().ButStartRespondingToExternalControl->click();
        ASSERT_TRUE(bridge().SComm1.portOpen()) << bridge().TextStatus->text().toStdString();
        ASSERT_TRUE(bridge().SComm2.portOpen()) << bridge().TextStatus->text().toStdString();
    }
    // What the bridge answers the host controller, `count` bytes.
    std::string answer(const std::string& frame, std::size_t count, int ms = 2000) {
        hostPty->send(frame);
        return hostPty->read(count, std::chrono::milliseconds(ms), Pump);
    }
    // The door line until `queries` status queries have come after the
    // first open-door frame (or, with none, after the start), at most 8 s.
    std::string doorHeartbeats(int queries, const std::string& openDoor) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + 8s;
        while (std::chrono::steady_clock::now() < end) {
            // Reading one byte at a time ends the loop right at the last byte of the query that
            // completes the count, leaving later bytes for the next read.
            got += doorPty->read(1, 100ms, Pump);
            const std::size_t at = got.find(openDoor);
            // The count is redone from scratch on each pass, because queries seen before the
            // open-door frame stop counting once that frame is complete. An empty openDoor matches
            // at 0, so everything counts.
            const std::string after = at == std::string::npos ? got : got.substr(at + openDoor.size());
            int n = 0;
            for (std::size_t p = after.find(E3M200StatusQueryMsg); p != std::string::npos;
                 p = after.find(E3M200StatusQueryMsg, p + 1))
                ++n;
            if (n >= queries) break;
        }
        // Returns all bytes read, including those before the open-door frame. Running out of time
        // is not reported, so the caller has to check the content.
        return got;
    }
    std::string doorBytes(int ms) { return doorPty->readQuiet(std::chrono::milliseconds(ms), std::chrono::milliseconds(ms), Pump); }
};

}  // namespace velmora::vtest::bridge
