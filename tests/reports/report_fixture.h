// Shared set-up of the report tests: the fixture files beside them, a
// temporary program directory holding every report directory, the scripted
// host and a seeded employee table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora::vtest::reports {

inline const std::filesystem::path kFixtures = std::filesystem::path(__FILE__).parent_path() / "fixtures";

// The bytes of a file; empty when it is missing.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a CR LF text.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// A record as the table holds it: full name, attendance of 372 "A", status
// "A", certification type "1", both straps tested unless told.
inline velmora::EmployeeRecord Employee(const std::string& last, const std::string& first, const std::string& id,
                                        int16_t wrist = -1, int16_t foot = -1) {
    velmora::EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.WristEnable = wrist;
    r.FootEnable = foot;
    r.Attendance = std::string(velmora::AttendanceLength, 'A');
    r.Status = "A";
    r.CertType = "1";
    return r;
}

template <class Base>
class BasicReportTest : public Base {
protected:
    TempProgramDir dir;
    ScriptedHost h;

    // Settings defaults with the program, log, names and report directories in
    // the temporary program directory; with `subfolders` the TXT reports go to
    // txt/ and the CSV reports to csv/ below it.
    void useProgramDir(bool subfolders = false) {
        velmora::SetSettingsDefaults();
        velmora::SharedState& g = velmora::G();
        g.AppDirectory = dir.str();
        g.LogDirectory = dir.str();
        g.NamesDirectory = dir.str();
        g.ReportTxtDirectory = dir.str() + (subfolders ? "txt/" : "");
        g.ReportCsvDirectory = dir.str() + (subfolders ? "csv/" : "");
        if (subfolders) {
            std::filesystem::create_directories(dir.path() / "txt");
            std::filesystem::create_directories(dir.path() / "csv");
        }
        velmora::SetDirectoryPaths();
    }

    // Puts the records in the employee table, in order.
    void seed(const std::vector<velmora::EmployeeRecord>& records) {
        velmora::SharedState& g = velmora::G();
        velmora::EnsureEmployeeCapacity();
        for (std::size_t i = 0; i < records.size(); ++i) g.Employees.SetRecord(static_cast<int32_t>(i), records[i]);
        g.EmployeeCount = static_cast<int32_t>(records.size());
    }
};

using ReportTest = BasicReportTest<::testing::Test>;

}  // namespace velmora::vtest::reports
