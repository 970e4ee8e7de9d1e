// Shared set-up of the maintenance tests: a temporary program directory with
// the settings defaults and the scripted host, the employee table written to
// NAMES.TXT, and the main window started on a fresh settings file.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "core/credentials.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/nameform.h"
#include "platform/qt/window.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora::vtest::maintenance {

// The process's current directory for the life of the object (the merges
// and resets name their files relative to it).
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// The records into the table and NAMES.TXT as the names file writer lays it out.
inline void writeTable(TempProgramDir& dir, const std::vector<EmployeeRecord>& records) {
    SharedState& g = G();
    EnsureEmployeeCapacity();
    for (std::size_t i = 0; i < records.size(); ++i) g.Employees.SetRecord(static_cast<int32_t>(i), records[i]);
    g.EmployeeCount = static_cast<int32_t>(records.size());
    std::string text = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
    for (int32_t i = 0; i < g.EmployeeCount; ++i) text += FormatNamesLine(i) + "\r\n";
    dir.write("NAMES.TXT", text);
}

// The texts of the messages shown, in order.
inline std::vector<std::string> messageTexts(const ScriptedHost& h) {
    std::vector<std::string> out;
    for (const auto& m : h.messages) out.push_back(m.text);
    return out;
}

// A new settings file with the administrator password "boss", written as the
// program does when it finds none, then the shared state reset.
inline void saveFreshSettings(ScriptedHost& h) {
    h.answers.push_back(host::Answer::Yes);  // save the new settings file
    LoadSettings();
    G().ComboComport = 0;
    G().AdminPassword = StorePassword("boss");
    WriteSettingsFile();
    ResetSharedState();
    h.questions.clear();
}

template <class Base>
class BasicMaintenanceTest : public Base {
protected:
    TempProgramDir dir;
    ScriptedHost h;

    // Settings defaults in the temporary program directory, the clock at
    // 12/26/2026 10:00:00 and a settings file, so the names directory is there.
    void useProgramDir() {
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        h.setClock(2026, 12, 26, 10, 0, 0);
        dir.write("VELMORA.INI", "settings\r\n");
    }

    // The records into the table and NAMES.TXT, read back as the program reads it.
    void seed(const std::vector<EmployeeRecord>& records) {
        writeTable(dir, records);
        ASSERT_TRUE(ReadNamesFile());
    }

    // The records into the table and NAMES.TXT by the program's own writer.
    void seedWritten(const std::vector<EmployeeRecord>& records) {
        EnsureEmployeeCapacity();
        for (std::size_t i = 0; i < records.size(); ++i) G().Employees.SetRecord(static_cast<int32_t>(i), records[i]);
        G().EmployeeCount = static_cast<int32_t>(records.size());
        h.answers = {host::Answer::Yes};
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        h.answers.clear();
        h.questions.clear();
    }
};

using MaintenanceTest = BasicMaintenanceTest<::testing::Test>;
using MaintenanceWindowTest = BasicMaintenanceTest<QtTest>;

// The main window with its menus; unloaded again after each test.
class MainWindowTest : public QtTest {
protected:
    TempProgramDir dir;
    ScriptedHost h;
    MainWindowTest() {
        NameForm::ResetProgramEnded();
        InstallProgramCommands();
    }
    ~MainWindowTest() override {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        NameForm::ResetProgramEnded();
    }
};

}  // namespace velmora::vtest::maintenance
