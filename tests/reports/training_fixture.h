// The training report's fixture: a program directory with four employees
// in NAMES.TXT, the expected report rows, and what the training data base
// of the fixture rows must give (shared by the SQLite stand-in and the real
// Access file).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "report_fixture.h"

namespace velmora::vtest::reports {

namespace fs = std::filesystem;

inline std::string sp(std::size_t n) { return std::string(n, ' '); }

inline EmployeeRecord employee(const std::string& last, const std::string& first, const std::string& id, DateValue expiry) {
    EmployeeRecord r = Employee(last, first, id);
    r.CertExpiration = expiry;
    return r;
}


// A report row: name to 30 characters, group and a blank to 35, ID and a
// blank to 45, the pass date.
inline std::string row(const std::string& name, const std::string& group, const std::string& id, const std::string& date) {
    std::string r = name;
    r += sp(30 - r.size()) + group + " ";
    r += sp(35 - r.size()) + id + " ";
    return r + sp(45 - r.size()) + date;
}

class TrainingReportTest : public ReportTest {
protected:
    const DateValue kOld = MakeDate(2026, 1, 1);
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.TrainingIntervalMonths = 12;
        g.RemoteDbUsage = 4;
        g.ReportWorkGroups.clear();
        h.setClock(2026, 12, 26, 9, 0, 0);
        seed({employee("Varrow", "Tobin", "ABC-42", kOld), employee("Quill", "Ada", "XYZ-0043", kOld),
              employee("Noor", "Ben", "CBS-9", MakeDate(2028, 1, 1)), employee("Lee", "Al", "A-7", kOld)});
        dir.write("README", "x");  // the names directory is there when it holds a file
        h.answers.push_back(host::Answer::Yes);  // create NAMES.TXT
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        ASSERT_TRUE(ReadNamesFile());
        h.questions.clear();
        h.answers.clear();
    }
    void TearDown() override { ResetRemoteDbHooks(); }

    std::vector<std::string> txt() { return lines(dir.read("TRAINING.TXT")); }
    std::vector<std::string> csv() { return lines(dir.read("TRAINING.CSV")); }
    std::vector<std::string> heading() {
        return {"Acme Certification Training Report as of 12-26-2026",
                "LastName, FirstName            Grp  ID       Date course was passed", ""};
    }
    DateValue expiryOf(int32_t i) { return G().Employees[i].CertExpiration; }

    // The report of the training data base of the fixture rows (in the
    // SQLite stand-in and in the real Access file alike).
    void expectDataBaseReport() {
        EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
        EXPECT_EQ(expiryOf(0), MakeDate(2027, 5, 1));  // the later of Varrow's two courses
        EXPECT_EQ(expiryOf(1), MakeDate(2027, 4, 1));
        EXPECT_EQ(expiryOf(2), MakeDate(2028, 1, 1));  // Noor's rows do not count
        EXPECT_EQ(expiryOf(3), MakeDate(2027, 6, 1));
        const auto t = txt();
        ASSERT_EQ(t.size(), 6u);
        // The pass date is that of the last of Varrow's rows read.
        EXPECT_TRUE(t[3] == row("Varrow, Tobin", "ABC", "42", "05/01/2026") ||
                    t[3] == row("Varrow, Tobin", "ABC", "42", "03/15/2026"))
            << t[3];
        EXPECT_EQ(t[4], row("Quill, Ada", "XYZ", "0043", "04/01/2026"));
        EXPECT_EQ(t[5], row("Lee, Al", "A", "7", "06/01/2026"));
        EXPECT_EQ(csv()[1], "Quill, Ada, XYZ, 0043, 04/01/2026");
    }

    // The record directory, with one file per entry.
    std::string records(const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path d = dir.path() / "Quennick" / "ESD" / "Records";
        fs::create_directories(d);
        for (const auto& [name, text] : files) dir.write("Quennick/ESD/Records/" + name, text);
        return d.string();
    }
};

}  // namespace velmora::vtest::reports
