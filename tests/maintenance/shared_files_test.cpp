// NAMES.TXT and LOG.TXT as stations share them: two real programs (forked
// processes) on one program directory of 90,000 employees, one merging the
// stations' names, changing everybody's limits or rewriting a record in the
// editor while the other enrols a badge, none losing the other's change;
// users of one group rewriting the files by turns; kills while the merges
// copy their backups.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/names.h"
#include "core/names_lock.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/textfile.h"
#include "identification/enrolment.h"
#include "maintenance/limits.h"
#include "maintenance/log_merge.h"
#include "maintenance/log_repair.h"
#include "maintenance/names_merge.h"
#include "maintenance/personnel_editor.h"
#include "support/kill_point.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "maintenance_fixture.h"

using namespace velmora;
using namespace velmora::vtest::maintenance;
namespace fs = std::filesystem;

namespace {

// Employee k as the program writes him: a stored password hash, all 372
// attendance letters, every tenth one with his update flag set.
EmployeeRecord worker(int k, const std::string& hash) {
    EmployeeRecord r;
    char last[16];
    std::snprintf(last, sizeof last, "Worker%06d", k);
    r.LastName = last;
    r.FirstName = "Pat";
    r.FullName = r.LastName + ", Pat";
    r.EmployeeId = "G1-" + std::to_string(100000 + k);
    r.Badge = std::to_string(100000 + k);
    r.WristMin = 0.75f;
    r.WristMax = 35.0f;
    r.FootMin = 0.75f;
    r.FootMax = 99.98f;
    r.WristEnable = r.FootEnable = -1;
    r.Status = "A";
    r.StatusStart = r.StatusStop = MakeDate(2026, 12, 1);
    r.Attendance = std::string(AttendanceLength, 'A');
    r.Attendance[static_cast<std::size_t>(k % 300)] = 'V';
    r.CertType = "1";
    r.CertExpiration = MakeDate(2027, 6, 30);
    r.Password = hash;
    r.UpdateFlag = k % 10 == 0;
    return r;
}

// A forked process that runs `body` once it is told to go, and ends with
// its result as exit code.
class Program {
public:
    explicit Program(const std::function<int()>& body) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[1]);
            char c;
            const bool go = ::read(fds[0], &c, 1) == 1;
            ::_exit(go ? body() : 99);
        }
        ::close(fds[0]);
        go_ = fds[1];
    }
    ~Program() {
        if (go_ >= 0) ::close(go_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    void go() {
        if (::write(go_, "g", 1) != 1) ADD_FAILURE() << "the program was not started";
    }
    // Its exit code, or -1 when it did not end within `ms` (it is killed).
    int wait(int ms = 120000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

bool said(const vtest::ScriptedHost& h, const std::string& part) {
    for (const auto& m : h.messages)
        if (m.text.find(part) != std::string::npos) return true;
    for (const auto& q : h.questions)
        if (q.text.find(part) != std::string::npos) return true;
    return false;
}

// Every refusal a writer of the names file reports.
bool reportedNotWritten(const vtest::ScriptedHost& h) {
    return said(h, "was not saved") || said(h, "not rewritten") || said(h, "was not written") ||
           said(h, "being read or written") || said(h, "could not be read");
}

class TwoPrograms : public MaintenanceTest {
protected:
    static constexpr int kEmployees = 90000;

    // The program directory's settings: badges not found are enrolled.
    void settings() {
        useProgramDir();
        G().AddUnknownIdMode = 1;
        G().WorkGroupDefaultId = "G9";
    }

    void SetUp() override {
        settings();
        const std::string hash = StorePassword("pat-secret");
        std::vector<EmployeeRecord> staff;
        staff.reserve(kEmployees);
        for (int k = 0; k < kEmployees; ++k) staff.push_back(worker(k, hash));
        writeTable(dir, staff);
        fs::create_directory(dir.file("stationA"));
        dir.write("NetList.txt", "stationA\r\n");
    }

    // The other program enrols `badge`, as a server station does silently.
    static int enrol(const std::string& badge) {
        vtest::ScriptedHost h;
        if (!ReadNamesFile()) return 20;
        std::string b = badge;
        const int32_t index = AddUnknownIdSilently(b);
        if (index < 0 || reportedNotWritten(h)) return 21;
        return G().Employees[index].FullName == "Employee, " + badge ? 0 : 22;
    }

    // Both programs start on the file as it is and meet at the names lock,
    // which this test holds until each has its new file made: one of them
    // then finds the other's change under the lock.
    void race(const std::function<int()>& first, const std::string& badge) {
        NamesFileLock lock(dir.file("NAMES.TXT"));
        Program a(first), b([&] { return enrol(badge); });
        ASSERT_TRUE(lock.Acquire());
        a.go();
        b.go();
        ASSERT_TRUE(vtest::WaitForFlockHolders({a.pid(), b.pid()}, 120000))
            << "both programs make their new files before the lock";
        lock.Release();
        EXPECT_EQ(a.wait(), 0);
        EXPECT_EQ(b.wait(), 0);
        ResetSharedState();
        settings();
        ASSERT_TRUE(ReadNamesFile());
        EXPECT_GE(FindEmployeeByFullNameExact("Employee, " + badge), 0) << "the enrolment is in NAMES.TXT";
        EXPECT_TRUE(LeftoverNamesTempFiles(dir.file("NAMES.TXT")).empty());
    }
};

}  // namespace

TEST_F(TwoPrograms, NoEnrolmentIsLostToAMergeALimitsChangeOrAnEditorRewrite) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // A names merge: the station changed one employee and enrolled one.
        const std::string changed = "Worker" + std::string(6 - std::to_string(round * 7).size(), '0') +
                                    std::to_string(round * 7);
        const std::string fresh = "Station" + std::to_string(round);
        dir.write("stationA/Names.txt", changed + ", Pat, G1-X" + std::to_string(round) +
                                            ", 000.750, 035.00, 000.750, 099.98, -1, -1, A, 12/01/2026, "
                                            "12/01/2026, 1, 06/30/2027, " +
                                            std::string(AttendanceLength, 'S') + ", 0, , 1\r\n" + fresh +
                                            ", Sam, G1-S" + std::to_string(round) + ", 000.750\r\n");
        race(
            [] {
                vtest::ScriptedHost h;
                NamesMerge merge;
                merge.Run();
                return reportedNotWritten(h) ? 1 : 0;
            },
            "M" + std::to_string(round));
        EXPECT_GE(FindEmployeeByFullNameExact(fresh + ", Sam"), 0) << "the merge's newcomer";
        const int32_t c = FindEmployeeByFullNameExact(changed + ", Pat");
        ASSERT_GE(c, 0);
        EXPECT_EQ(G().Employees[c].EmployeeId, "G1-X" + std::to_string(round)) << "the merge's change";

        // Everybody's wrist maximum.
        const float wristHigh = 20.0f + static_cast<float>(round);
        race(
            [wristHigh] {
                vtest::ScriptedHost h;
                if (!ReadNamesFile()) return 2;
                LimitsBoxes boxes = FirstEmployeeLimits();
                boxes.WristHiText = std::to_string(static_cast<int>(wristHigh));
                boxes.ChangeWristHiCheck1 = true;
                return ApplyLimitsAndSave(boxes) && !reportedNotWritten(h) ? 0 : 1;
            },
            "L" + std::to_string(round));
        for (int32_t i = 0; i < G().EmployeeCount; ++i) {
            if (G().Employees[i].LastName.rfind("Employee", 0) == 0) continue;
            ASSERT_EQ(G().Employees[i].WristMax, wristHigh) << G().Employees[i].FullName;
        }

        // One record's ID in the editor.
        const int32_t shown = 1000 + round * 5000;
        const std::string name = G().Employees[shown].FullName;
        race(
            [shown, round] {
                vtest::ScriptedHost h;
                PersonnelEditor e;
                e.Open();
                e.RecordIndex = shown;
                e.ShowRecord();
                e.Fields.IDText = "E" + std::to_string(round);
                return e.Modify() == PersonnelEditor::After::Stay && !reportedNotWritten(h) ? 0 : 1;
            },
            "E" + std::to_string(round));
        const int32_t edited = FindEmployeeByFullNameExact(name);
        ASSERT_GE(edited, 0);
        EXPECT_EQ(G().Employees[edited].EmployeeId, "G1-E" + std::to_string(round)) << "the editor's change";
    }
    // Nothing of the enrolments went missing in later rounds either.
    for (int round = 0; round < 10; ++round)
        for (const char* kind : {"M", "L", "E"})
            EXPECT_GE(FindEmployeeByFullNameExact("Employee, " + std::string(kind) + std::to_string(round)), 0)
                << kind << round;
    EXPECT_GE(G().EmployeeCount, kEmployees + 30);
}
