// The employee table of an identification test: records "Worker<i>, Ann"
// with the given IDs and badges and the defaults of new employees, written
// to NAMES.TXT and read back as the program holds them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/state.h"
#include "support/temp_dir.h"

namespace velmora::vtest::identification {

inline void FillEmployees(TempProgramDir& dir, const std::vector<std::pair<std::string, std::string>>& idAndBadge) {
    EnsureEmployeeCapacity();
    int32_t i = 0;
    for (const auto& entry : idAndBadge) {
        G().Employees.Modify(i, [&](EmployeeRecord& r) {
            r = EmployeeRecord{};
            r.LastName = "Worker" + std::to_string(i);
            r.FirstName = "Ann";
            r.EmployeeId = entry.first;
            r.Badge = entry.second;
        });
        SetNewEmployeeDefaults(i);
        ++i;
    }
    G().EmployeeCount = i;
    if (!std::filesystem::exists(dir.file("NAMES.TXT"))) dir.write("NAMES.TXT", "");
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    ASSERT_TRUE(ReadNamesFile());
}

}  // namespace velmora::vtest::identification
