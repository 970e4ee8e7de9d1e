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
#include "platform/textfile.h"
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

namespace {

// Three users of one group who are not root, as numbers no user or group
// of this system has: the owner of the files and two others of its group,
// each with a primary group of his own.
struct GroupUsers {
    gid_t group = 0;
    uid_t owner = 0, second = 0, third = 0;
    bool found = false;
};

GroupUsers freeIds() {
    for (unsigned base = 47000; base < 60000; base += 100) {
        bool free = true;
        for (unsigned k = 0; k < 8 && free; ++k) free = !::getpwuid(base + k) && !::getgrgid(base + k);
        if (free) return {base, base + 1, base + 2, base + 3, true};
    }
    return {};
}

// Runs `body` in a process of user `uid`, a member of `group`, whose own
// primary group is uid's number: what it creates is not in `group` unless
// it gives it that group.
int asUser(uid_t uid, gid_t group, const std::function<int()>& body) {
    Program p([&] {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(uid) != 0) return 90;
        return body();
    });
    p.go();
    return p.wait();
}

struct stat statusOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

std::string logRecord(const char* name, const char* time) {
    return std::string(name) + ", Pat           , G1-100001          , 12-26-2026, " + time +
           ", W+ , L+ , R+ ,  12.50,   3.20,   3.30, A01, -5";
}

}  // namespace

// A station running as another user of the group rewrites NAMES.TXT and
// LOG.TXT: both keep their group and permissions (the owner only where the
// system lets that user give it: as root), so a third user of the group can
// still write both; what the second one created beside them (the names
// lock, the pending records) takes their group and permissions too.
TEST_F(TwoPrograms, UsersOfOneGroupRewriteTheSharedFilesByTurns) {
    if (::geteuid() != 0) GTEST_SKIP() << "other users of a group are set up as root";
    const GroupUsers u = freeIds();
    ASSERT_TRUE(u.found);
    G().LogFilePath = dir.str() + "LOG.TXT";
    dir.write("LOG.TXT", logRecord("Worker000002", "10:00:02") + "\r\n" + logRecord("Worker000001", "10:00:01") +
                             "\r\n" + logRecord("Worker000003", "10:00:03") + "\r\n");
    const fs::path names = dir.file("NAMES.TXT"), log = dir.file("LOG.TXT");
    for (const fs::path& p : {dir.path(), dir.file("stationA")})
        ASSERT_EQ(::chown(p.c_str(), 0, u.group), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0775), 0);
    for (const fs::path& p : {names, log, dir.file("VELMORA.INI")}) {
        ASSERT_EQ(::chown(p.c_str(), u.owner, u.group), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0664), 0);
    }

    auto rewriteNames = [](const std::string& first) {
        vtest::ScriptedHost h;
        if (!ReadNamesFile()) return 1;
        G().Employees.Modify(5, [&](EmployeeRecord& r) { r.FirstName = first; });
        return WriteNamesFile() == NamesWriteResult::Written ? 0 : 2;
    };
    EXPECT_EQ(asUser(u.second, u.group,
                     [&] {
                         if (const int failed = rewriteNames("Second")) return failed;
                         vtest::ScriptedHost h;
                         RepairLogFile();
                         if (!said(h, "records were out of order")) return 3;
                         // A record that finds the log held goes to the pending file.
                         UniqueFd holder(::open(LogFileInUse().c_str(), O_RDONLY | O_CLOEXEC));
                         if (::flock(holder.get(), LOCK_EX) != 0) return 4;
                         AppendLogLine(logRecord("Worker000004", "10:00:04"));
                         return fs::exists(LogPendingFileInUse()) ? 0 : 5;
                     }),
              0);
    for (const fs::path& p : {names, log, dir.file(".NAMES.TXT.lock"), dir.file(LogPendingFileName)}) {
        SCOPED_TRACE(p.filename().string());
        const struct stat st = statusOf(p);
        EXPECT_EQ(st.st_gid, u.group);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
    }
    EXPECT_EQ(statusOf(names).st_uid, u.second) << "a second user may not give the file to its owner";
    EXPECT_EQ(statusOf(names).st_gid, u.group);

    // The third user writes both, and the pending record goes in with his.
    EXPECT_EQ(asUser(u.third, u.group,
                     [&] {
                         if (const int failed = rewriteNames("Third")) return failed;
                         vtest::ScriptedHost h;
                         AppendLogLine(logRecord("Worker000005", "10:00:05"));
                         return h.messages.empty() ? 0 : 6;
                     }),
              0);
    EXPECT_EQ(dir.read("LOG.TXT"), logRecord("Worker000001", "10:00:01") + "\r\n" +
                                       logRecord("Worker000002", "10:00:02") + "\r\n" +
                                       logRecord("Worker000003", "10:00:03") + "\r\n" +
                                       logRecord("Worker000004", "10:00:04") + "\r\n" +
                                       logRecord("Worker000005", "10:00:05") + "\r\n");
    EXPECT_EQ(fs::file_size(dir.file(LogPendingFileName)), 0u);

    // Root's rewrite keeps the owner as well.
    ResetSharedState();
    settings();
    ASSERT_TRUE(ReadNamesFile());
    G().Employees.Modify(5, [](EmployeeRecord& r) { r.FirstName = "Root"; });
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    const struct stat st = statusOf(names);
    EXPECT_EQ(st.st_uid, u.third);
    EXPECT_EQ(st.st_gid, u.group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

namespace {

std::function<void()> gStopAtRename;
int gRenamesLeft = 0;

bool stopAtTheChosenRename(const fs::path&) {
    if (--gRenamesLeft == 0) gStopAtRename();
    return true;
}

}  // namespace

// The merges copy their two backups before they change anything; a kill at
// any of those copies leaves each backup a whole earlier file (and a run
// that is refused rotates none).
TEST_F(MaintenanceTest, AKillWhileTheMergesCopyTheirBackupsLeavesWholeBackups) {
    useProgramDir();
    G().LogFilePath = dir.str() + "LOG.TXT";
    fs::create_directory(dir.file("stationA"));
    dir.write("NetList.txt", "stationA\r\n");
    dir.write("stationA/Log.txt", "Station, Sam, G1-9, 12-26-2026, 09:00:00, W+ , L+ , R+ , 1.0, 2.0, 3.0\r\n");
    struct Merge {
        const char* what;
        const char* file;
        const char* newer;
        const char* older;
        std::function<void()> run;
    } merges[] = {
        {"names merge", "NAMES.TXT", "Namebak1.txt", "Namebak2.txt", [] { NamesMerge().Run(); }},
        {"log merge", "LOG.TXT", "logbak1.txt", "logbak2.txt", [] { LogMerge().Runit(); }},
    };
    for (const Merge& m : merges) {
        // Three generations, each a few hundred kilobytes.
        const std::string v1(300000, '1'), v2(310000, '2');
        std::string v3;
        for (int k = 0; k < 4000; ++k)
            v3 += "Worker" + std::to_string(k) + ", Pat, G1-" + std::to_string(k) +
                  ", 12-26-2026, 08:00:00, W+ , L+ , R+ , 1.0, 2.0, 3.0\r\n";
        for (int rename = 1; rename <= 2; ++rename) {
            SCOPED_TRACE(std::string(m.what) + ", killed before rename " + std::to_string(rename));
            dir.write(m.file, v3);
            dir.write(m.newer, v2);
            dir.write(m.older, v1);
            vtest::KilledChild child([&](const std::function<void()>& stop) {
                gStopAtRename = stop;
                gRenamesLeft = rename;
                SetRewriteInterruptHook(stopAtTheChosenRename);
                m.run();
            });
            ASSERT_TRUE(child.KillWhenStopped());
            EXPECT_EQ(dir.read(m.older), rename == 1 ? v1 : v2);
            EXPECT_EQ(dir.read(m.newer), v2);
            EXPECT_EQ(dir.read(m.file), v3);
        }
    }
}
