// The names merge and the log merge on real station directories in a
// temporary program directory: the update-flag and duplicate rules of the
// names merge, the time order and repeated-line rule of the log merge,
// stations that cannot be reached, failed reads that leave every file as it
// was, and the windows and menu commands that start both.
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/program_commands.h"
#include "core/credentials.h"
#include "core/employee.h"
#include "core/employee_table.h"
#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/names.h"
#include "core/names_lock.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "maintenance/log_merge.h"
#include "maintenance/merge_forms.h"
#include "maintenance/names_merge.h"
#include "maintenance/setup_merges.h"
#include "support/kill_point.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "maintenance_fixture.h"

using namespace velmora;
using namespace velmora::vtest::maintenance;
using host::Answer;
namespace fs = std::filesystem;

namespace {

std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(RewriteFileAtomic(p, bytes));
}

std::string readFile(const fs::path& p) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(p, bytes)) << p;
    return bytes;
}

// A names line as the names file writer makes it, update flag last.
std::string person(const std::string& last, const std::string& first, const std::string& id, int flag,
                   const std::string& password = "pw") {
    return last + ", " + first + ", " + id + ", .075, 10.12, .05, 50.0, -1, 0, A, 01/01/2024, 01/01/2024, 1, " +
           "12/31/2026, AAAA, 0, " + password + ", " + std::to_string(flag);
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t c = line.find(',', start);
        out.push_back(Trim(line.substr(start, c == std::string::npos ? std::string::npos : c - start)));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}

class NamesMergeTest : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    WorkingDirectory cwd{dir.path()};

    void SetUp() override {
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        G().NamesDirectory = "";
        G().UnicodeOutputFiles = 0;
    }
    fs::path names() const { return dir.file("NAMES.TXT"); }
    void server(const std::vector<std::string>& lines) {
        writeFile(names(), crlf({NamesHeaderLine1, NamesHeaderLine2}) + crlf(lines));
    }
    fs::path station(const std::string& name, const std::vector<std::string>& lines) {
        writeFile(dir.file(name) / "Names.txt", crlf(lines));
        return dir.file(name);
    }
    void netList(const std::vector<std::string>& lines) { writeFile(dir.file("NetList.txt"), crlf(lines)); }
    // The data lines of NAMES.TXT after the two header lines.
    std::vector<std::string> written() const {
        TextFileContent c;
        EXPECT_TRUE(ReadTextFile(names(), c));
        EXPECT_GE(c.lines.size(), 2u);
        if (c.lines.size() >= 2) {
            EXPECT_EQ(c.lines[0], NamesHeaderLine1);
            EXPECT_EQ(c.lines[1], NamesHeaderLine2);
        }
        return std::vector<std::string>(c.lines.begin() + std::min<std::size_t>(2, c.lines.size()), c.lines.end());
    }
    std::vector<std::string> messages() const { return messageTexts(h); }
};

}  // namespace

TEST(NamesMergeRest, UpdateFlagTakenFromTheFieldAfterTheFourteenthComma) {
    struct Case {
        std::string rest;
        bool found, on;
        std::string after;
    } cases[] = {
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14, 1", true, true, "1,2,3,4,5,6,7,8,9,10,11,12,13,14, 0"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14, 0, tail", true, false, "1,2,3,4,5,6,7,8,9,10,11,12,13,14, 0, tail"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,-1 ,x", true, true, "1,2,3,4,5,6,7,8,9,10,11,12,13,14, 0,x"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14, yes", false, false, "1,2,3,4,5,6,7,8,9,10,11,12,13,14, yes"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,", false, false, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13, 1", false, false, "1,2,3,4,5,6,7,8,9,10,11,12,13, 1"},
    };
    for (const auto& c : cases) {
        std::string rest = c.rest;
        bool on = true;
        EXPECT_EQ(TakeStationUpdateFlag(rest, on), c.found) << c.rest;
        EXPECT_EQ(on, c.on) << c.rest;
        EXPECT_EQ(rest, c.after) << c.rest;
    }
    EXPECT_EQ(FitRestOfLine("abc"), "abc" + std::string(RestOfLineLength - 3, ' '));
    // A longer rest (a stored password hash makes one) is carried whole.
    EXPECT_EQ(FitRestOfLine(std::string(600, 'x')), std::string(600, 'x'));
}

TEST_F(NamesMergeTest, StationRecordsMergedByTheUpdateFlag) {
    server({
        person("Doe", "Jane", "G1-100", 1),   // the server's own flag is cleared
        person("Smyth", "Anna", "G1-200", 0),
        person("Early", "Ed", "G1-300", 0),
        person("Late", "Lou", "G1-400", 0),
        person("Kept", "Kim", "G1-500", 0),
    });
    const fs::path a = station("stationA", {
                                               "# a comment, with, commas",
                                               person("Doe", "Jane", "G1-101", 1, "newpw"),      // by name, flag on
                                               person("Smith", "Anna", "G1-200", 1, "annapw"),   // by ID, flag on
                                               person("Late", "Lou", "G1-300", 1, "loupw"),      // name of 4, ID of 3
                                           });
    const fs::path b = station("stationB", {
                                               person("Kept", "Kim", "G1-999", 0, "ignored"),    // flag off: no change
                                               person("Roe", "Rick", "G1-600", 0),               // new: appended
                                               person("New", "Nia", "G1-700", 1),                // new with flag on
                                               "NoId, Ned",                                      // no ID: ignored
                                               "NoComma, Nat, G1-800",                           // no comma after ID
                                           });
    netList({a.string(), "", b.string()});

    NamesMerge merge;
    merge.Run();

    const auto lines = written();
    std::map<std::string, std::vector<std::string>> byName;
    for (const auto& l : lines) {
        auto f = fieldsOf(l);
        ASSERT_GE(f.size(), 18u) << l;
        EXPECT_EQ(f[17], "0") << l;  // every update flag is 0 afterwards
        byName[f[0] + "|" + f[1]] = f;
    }
    EXPECT_EQ(byName.size(), 6u);
    EXPECT_EQ(byName["Doe|Jane"][2], "G1-101");
    EXPECT_EQ(byName["Doe|Jane"][16], "newpw");
    EXPECT_EQ(byName.count("Smyth|Anna"), 0u);
    EXPECT_EQ(byName["Smith|Anna"][2], "G1-200");
    EXPECT_EQ(byName["Smith|Anna"][16], "annapw");
    // The earlier record (Early, Ed by ID) took the station's names, so the
    // later Late, Lou is now a duplicate name and goes.
    EXPECT_EQ(byName.count("Early|Ed"), 0u);
    EXPECT_EQ(byName["Late|Lou"][2], "G1-300");
    EXPECT_EQ(byName["Late|Lou"][16], "loupw");
    EXPECT_EQ(byName["Kept|Kim"][2], "G1-500");
    EXPECT_EQ(byName["Kept|Kim"][16], "pw");
    EXPECT_EQ(byName["Roe|Rick"][2], "G1-600");
    EXPECT_EQ(byName["New|Nia"][2], "G1-700");
    EXPECT_EQ(byName.count("NoId|Ned"), 0u);
    EXPECT_EQ(byName.count("NoComma|Nat"), 0u);
    // Sorted by name; every line carries the 500-character rest.
    std::vector<std::string> order;
    for (const auto& l : lines) order.push_back(fieldsOf(l)[0]);
    const std::vector<std::string> sorted = {"Doe", "Kept", "Late", "New", "Roe", "Smith"};
    EXPECT_EQ(order, sorted);
    for (const auto& l : lines) EXPECT_GE(l.size(), 21u + 6u + 2u + 500u) << l;
    EXPECT_NE(std::find(messages().begin(), messages().end(), "Removing duplicate name Late, Lou"), messages().end());
    // The station files were only read.
    EXPECT_EQ(readFile(b / "Names.txt").find("G1-999") != std::string::npos, true);
}

// A station line finds each record by the names and the ID the earlier
// lines of the run left it, never by ones it had before.
TEST_F(NamesMergeTest, LaterStationLinesSeeTheChangesOfEarlierOnes) {
    server({person("Ash", "Ann", "G1-1", 0), person("Bay", "Bob", "G1-2", 0)});
    const fs::path a = station("stationA", {
                                               person("Cole", "Cyd", "G1-1", 1, "c1"),  // by ID: record 1 renamed
                                               person("Ash", "Ann", "G1-9", 1, "a9"),   // its old names: new record
                                               person("Cole", "Cyd", "G1-5", 1, "c5"),  // its new names: ID changed
                                               person("Dunn", "Dee", "G1-1", 1, "d1"),  // its old ID: new record
                                               person("Bay", "Bob", "G1-5", 1, "b5"),   // ID of record 1 comes first
                                           });
    netList({a.string()});
    NamesMerge merge;
    merge.Run();
    std::vector<std::string> got;
    for (const auto& l : written()) {
        const auto f = fieldsOf(l);
        ASSERT_GE(f.size(), 18u) << l;
        got.push_back(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[16]);
    }
    // Record 1 took Bay, Bob's names from the last line; the later Bay, Bob
    // (record 2) is a duplicate and goes.
    const std::vector<std::string> expected = {"Ash|Ann|G1-9|a9", "Bay|Bob|G1-5|b5", "Dunn|Dee|G1-1|d1"};
    EXPECT_EQ(got, expected);
}

// Thousands of changes to one record: the index keeps finding it by the
// names and ID it has now, never by the many it had on the way.
TEST_F(NamesMergeTest, ARecordChangedThousandsOfTimesIsFoundByItsLatestKeysOnly) {
    server({person("Ash", "Ann", "G1-1", 0)});
    std::vector<std::string> lines;
    for (int k = 1; k <= 3000; ++k) lines.push_back(person("Name" + std::to_string(k), "Ann", "G1-1", 1));
    lines.push_back(person("Name1500", "Ann", "G1-7", 0));     // names it had: a new record
    lines.push_back(person("Name3000", "Ann", "G1-2", 1, "x"));  // names it has: its ID changes
    lines.push_back(person("Zed", "Zoe", "G1-1", 0));          // the ID it had: a new record
    netList({station("stationA", lines).string()});
    NamesMerge merge;
    merge.Run();
    std::vector<std::string> got;
    for (const auto& l : written()) {
        const auto f = fieldsOf(l);
        ASSERT_GE(f.size(), 18u) << l;
        got.push_back(f[0] + "|" + f[2] + "|" + f[16]);
    }
    const std::vector<std::string> expected = {"Name1500|G1-7|pw", "Name3000|G1-2|x", "Zed|G1-1|pw"};
    EXPECT_EQ(got, expected);
}

// A names file that opens but cannot be read (an input/output error) is
// told and changes nothing; the other stations are merged.
TEST_F(NamesMergeTest, AStationFileThatCannotBeReadChangesNothing) {
    server({person("Doe", "Jane", "G1-100", 0)});
    const fs::path bad = dir.file("stationA");
    fs::create_directories(bad);
    fs::create_symlink("/proc/self/mem", bad / "Names.txt");  // opens, every read fails
    const fs::path good = station("stationB", {person("Roe", "Rick", "G1-600", 0)});
    netList({bad.string(), good.string()});
    NamesMerge merge;
    merge.Run();
    EXPECT_NE(std::find(messages().begin(), messages().end(),
                        "Error reading test station file " + (bad / "Names.txt").string()),
              messages().end());
    std::vector<std::string> got;
    for (const auto& l : written()) got.push_back(fieldsOf(l)[0]);
    EXPECT_EQ(got, (std::vector<std::string>{"Doe", "Roe"}));
}

TEST_F(NamesMergeTest, StoredPasswordsSurviveAndUpdateFlagsReadZero) {
    // Records as the program writes them: 372 attendance letters, a stored
    // password hash, the update flag set by an edit.
    EmployeeRecord jane;
    jane.LastName = "Doe";
    jane.FirstName = "Jane";
    jane.FullName = "Doe, Jane";
    jane.EmployeeId = "G1-100";
    jane.Badge = "100";
    ApplyStrapDefaults(jane);
    jane.Status = "A";
    jane.StatusStart = jane.StatusStop = jane.CertExpiration = MakeDate(2026, 12, 1);
    jane.CertType = "1";
    jane.Attendance = std::string(AttendanceLength, 'A');
    jane.Password = HashTypedPassword("secret");
    jane.UpdateFlag = true;
    EmployeeRecord rick = jane;
    rick.LastName = "Roe";
    rick.FirstName = "Rick";
    rick.FullName = "Roe, Rick";
    rick.EmployeeId = "G1-600";
    rick.Password = HashTypedPassword("station");
    writeTable(dir, {rick});
    const fs::path s = station("st", {});
    writeFile(s / "Names.txt", readFile(names()) + "; the station's copy\r\n");
    writeTable(dir, {jane});
    ASSERT_GT(written().at(0).size(), 600u);
    netList({s.string()});

    NamesMerge merge;
    merge.Run();
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(G().EmployeeCount, 2);
    EXPECT_EQ(G().Employees[0].LastName, "Doe");
    EXPECT_TRUE(PasswordMatches("secret", G().Employees[0].Password));
    EXPECT_FALSE(G().Employees[0].UpdateFlag);
    EXPECT_EQ(G().Employees[1].LastName, "Roe");
    EXPECT_TRUE(PasswordMatches("station", G().Employees[1].Password));
    EXPECT_FALSE(G().Employees[1].UpdateFlag);
    EXPECT_EQ(G().Employees[0].Attendance, std::string(AttendanceLength, 'A'));
}

TEST_F(NamesMergeTest, ARecordAddedMeanwhileByAnotherProcessIsKept) {
    server({person("Doe", "Jane", "G1-100", 0)});
    const fs::path b = station("stationB", {person("Roe", "Rick", "G1-600", 0)});
    const std::string missing = dir.file("gone").string();
    netList({missing, b.string()});
    const std::string found = readFile(names());
    // While the 3-second message about the missing station is up, another
    // program (a card-reader enrolment at this station) adds an employee.
    bool added = false;
    h.onMessage = [&](const std::string& text, int seconds) {
        if (added || text.find(" can not be accessed for names.") == std::string::npos) return;
        EXPECT_EQ(seconds, 3);
        // The backup is in place before the first station is looked at.
        EXPECT_EQ(readFile(dir.file("Namebak1.txt")), found);
        added = true;
        vtest::KilledChild other([&](const std::function<void()>&) {
            AppendRecord(names(), person("New", "Nia", "G1-700", 1) + "\r\n");
        });
        EXPECT_EQ(other.WaitForExit(), 0);
    };
    NamesMerge merge;
    merge.Run();
    h.onMessage = nullptr;
    ASSERT_TRUE(added);
    const auto msgs = messages();
    EXPECT_NE(std::find(msgs.begin(), msgs.end(),
                        "The names.txt file has been modified, so will reread it before rewriting it."),
              msgs.end());
    std::vector<std::string> order;
    for (const auto& l : written()) order.push_back(fieldsOf(l)[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"Doe", "New", "Roe"}));
    // The backups were made once, of the file as the run found it.
    EXPECT_EQ(readFile(dir.file("Namebak1.txt")).find("New, Nia"), std::string::npos);
}

TEST_F(NamesMergeTest, AFailedBackupStopsTheRunBeforeAnyRewrite) {
    server({person("Doe", "Jane", "G1-100", 0)});
    const std::string before = readFile(names());
    writeFile(dir.file("Namebak1.txt"), "older");
    fs::create_directories(dir.file("Namebak2.txt") / "in");
    const fs::path b = station("stationB", {person("Roe", "Rick", "G1-600", 0)});
    netList({b.string()});
    NamesMerge merge;
    merge.Run();
    const auto msgs = messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].rfind("Could not copy Namebak1.txt to Namebak2.txt (", 0), 0u) << msgs[0];
    EXPECT_NE(msgs[0].find("so the names were not merged."), std::string::npos);
    EXPECT_EQ(readFile(names()), before);
    EXPECT_EQ(readFile(dir.file("Namebak1.txt")), "older");
}

TEST_F(NamesMergeTest, TheNamesWritersRefusalsHoldAndALinkStaysALink) {
    server({person("Roe", "Rick", "G1-600", 0), person("Doe", "Jane", "G1-100", 0)});
    const std::string before = readFile(names());
    struct Case {
        const char* name;
        std::function<void()> set, unset;
        const char* message;
    } cases[] = {
        {"the last read failed", [] { G().NamesReadFailed = true; }, [] { G().NamesReadFailed = false; },
         NamesReadFailedText},
        {"read-only", [&] { fs::permissions(names(), fs::perms(0444)); },
         [&] { fs::permissions(names(), fs::perms(0644)); }, NamesReadOnlyText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.messages.clear();
        c.set();
        NamesMerge merge;
        merge.Run();
        c.unset();
        EXPECT_EQ(messages(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(readFile(names()), before);
        EXPECT_FALSE(fs::exists(dir.file("Namebak1.txt")));
    }

    fs::create_directory(dir.file("shared"));
    fs::rename(names(), dir.file("shared") / "NAMES.TXT");
    fs::create_symlink(dir.file("shared") / "NAMES.TXT", names());
    NamesMerge merge;
    merge.Run();
    EXPECT_TRUE(fs::is_symlink(names()));
    std::vector<std::string> order;
    for (const auto& l : written()) order.push_back(fieldsOf(l)[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"Doe", "Roe"}));
}

TEST_F(NamesMergeTest, UnreachableStationReportedAndTheOthersMerged) {
    server({person("Doe", "Jane", "G1-100", 0)});
    const fs::path b = station("stationB", {person("Roe", "Rick", "G1-600", 0)});
    fs::create_directories(dir.file("emptyStation"));
    const std::string missing = dir.file("gone").string();
    netList({missing, dir.file("emptyStation").string(), b.string()});

    NamesMerge merge;
    merge.Run();

    const auto msgs = messages();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], missing + " can not be accessed for names.  Please check the network connections");
    EXPECT_EQ(msgs[1],
              dir.file("emptyStation").string() + " can not be accessed for names.  Please check the network connections");
    EXPECT_EQ(h.messages[0].seconds, 3);
    const auto lines = written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fieldsOf(lines[0])[0], "Doe");
    EXPECT_EQ(fieldsOf(lines[1])[0], "Roe");

    // A station directory without a names file: told, and the rest goes on.
    fs::remove(b / "Names.txt");
    writeFile(b / "other.txt", "x");
    h.messages.clear();
    NamesMerge again;
    again.Run();
    EXPECT_NE(std::find(messages().begin(), messages().end(),
                        "Error opening test station file " + (b / "Names.txt").string()),
              messages().end());
    EXPECT_EQ(written().size(), 2u);
}

TEST_F(NamesMergeTest, StationFileWithTheServersStampIsSkipped) {
    // Same length, same modification time: the station holds the server's copy.
    server({person("Doe", "Jane", "G1-100", 0)});
    const fs::path s = station("st", {});
    writeFile(s / "Names.txt", crlf({NamesHeaderLine1, NamesHeaderLine2}) + crlf({person("Roe", "Jane", "G1-101", 0)}));
    fs::last_write_time(s / "Names.txt", fs::last_write_time(names()));
    netList({s.string()});
    NamesMerge merge;
    merge.Run();
    auto lines = written();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fieldsOf(lines[0])[0], "Doe");

    // Touched at the station: merged.
    fs::last_write_time(s / "Names.txt", fs::last_write_time(names()) - std::chrono::seconds(5));
    NamesMerge again;
    again.Run();
    EXPECT_EQ(written().size(), 2u);
}

TEST_F(NamesMergeTest, DuplicatesRemovedTheFirstStays) {
    server({
        person("Ash", "Al", "G1-1", 0, "first"),
        person("Bay", "Bo", "G1-1", 0, "second"),  // same ID as Ash
        person("Ash", "Al", "G1-3", 0, "third"),   // same names as the first
        person("ash", "al", "G1-4", 0),            // differs in case only: kept
        "Lonely,",                                 // only a last name and a comma
        "NoCommaAtAll",                            // skipped
        "; a comment",
    });
    NamesMerge merge;
    merge.Run();
    const auto msgs = messages();
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), "Removing duplicate name Ash, Al"), msgs.end());
    EXPECT_NE(std::find(msgs.begin(), msgs.end(),
                        "Removing the duplicate ID employee: Bay, Bo, G1-1\r\n and leaving \r\nAsh, Al, G1-1"),
              msgs.end());
    const auto lines = written();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(fieldsOf(lines[0])[0], "Ash");
    EXPECT_EQ(fieldsOf(lines[0])[16], "first");
    EXPECT_EQ(fieldsOf(lines[1])[0], "ash");
    // The record of "Lonely," : first name zzz, its index (4 when read) as ID.
    EXPECT_EQ(lines[2].substr(0, 21), "Lonely, zzz,         ");
    EXPECT_EQ(fieldsOf(lines[2])[2], "4");
    EXPECT_EQ(lines[2].size(), 21u + 2u + 2u + 500u);
    // The station merge found no NetList.txt, yet the file was rewritten and
    // the backups rotated.
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), "Could not find the file list file NetList.txt"), msgs.end());
    EXPECT_TRUE(fs::exists(dir.file("Namebak1.txt")));
    const std::string firstBackup = readFile(dir.file("Namebak1.txt"));
    NamesMerge again;
    again.Run();
    EXPECT_EQ(readFile(dir.file("Namebak2.txt")), firstBackup);
}

TEST_F(NamesMergeTest, UnicodeOutputWhenSet) {
    G().UnicodeOutputFiles = 1;
    server({person("Müller", "Jörg", "G1-1", 0)});
    NamesMerge merge;
    merge.Run();
    const std::string bytes = readFile(names());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    const auto lines = written();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fieldsOf(lines[0])[0], "Müller");

    // A table whose text is written in several parts: one byte order mark,
    // at the start, and every line as the plain file has it.
    std::vector<std::string> people;
    for (int k = 0; k < 6000; ++k) people.push_back(person("Müller" + std::to_string(k), "Jörg", "G1-" + std::to_string(k), 0));
    G().UnicodeOutputFiles = 0;
    server(people);
    NamesMerge().Run();
    const std::string plain = readFile(names());
    ASSERT_GT(plain.size(), std::size_t{3} << 20);
    G().UnicodeOutputFiles = 1;
    server(people);
    NamesMerge().Run();
    EXPECT_TRUE(readFile(names()) == EncodeUtf16LeWithBom(plain));
}

// A stop asked while the new file is written: it is dropped, NAMES.TXT and
// its backups' places stay as they were, and the run says so.
TEST_F(NamesMergeTest, AStopWhileTheFileIsWrittenLeavesItAsItWas) {
    struct StopAtTheWrite : NamesMergeView {
        bool writing = false;
        void SetOutFileLabel(const std::string&) override { writing = true; }
        bool StopAsked() override { return writing; }
    } view;
    server({person("Roe", "Rick", "G1-600", 0), person("Doe", "Jane", "G1-100", 0)});
    const std::string before = readFile(names());
    netList({station("st", {person("Poe", "Pam", "G1-700", 1)}).string()});
    NamesMerge merge(&view);
    merge.Run();
    EXPECT_TRUE(merge.Stopped());
    EXPECT_EQ(readFile(names()), before);
    EXPECT_TRUE(LeftoverNamesTempFiles(names()).empty());
    const auto msgs = messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], "The names merge was stopped before it was done, so " + names().string() + " was not changed.");
}

TEST_F(NamesMergeTest, FailedServerReadLeavesTheFileAsItWas) {
    // Missing: told, nothing created, no station merged.
    const fs::path s = station("st", {person("Roe", "Rick", "G1-6", 0)});
    netList({s.string()});
    {
        NamesMerge merge;
        merge.Run();
    }
    EXPECT_EQ(messages().at(0), "Error opening server file " + names().string());
    EXPECT_FALSE(fs::exists(names()));

    // More records than the table holds: told, the file stays byte for byte.
    std::string big = crlf({NamesHeaderLine1, NamesHeaderLine2});
    for (std::size_t i = 0; i < MergeCapacity + 1; ++i) big += "L" + std::to_string(i) + ", F, " + std::to_string(i) + "\r\n";
    writeFile(names(), big);
    h.messages.clear();
    {
        NamesMerge merge;
        merge.Run();
    }
    EXPECT_EQ(messages().at(0), "Error 2 reading server file " + names().string() +
                                    " . Make sure there are no extra carrage returns at the end of the file, and that "
                                    "there are less than the maximim number of names.");
    EXPECT_EQ(readFile(names()), big);
    // The backup's copy, made while the file was read, is not put in place
    // and not left beside it.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("Namebak"), std::string::npos) << e.path();
}

// --- the log merge -----------------------------------------------------------

namespace {

std::string logRec(const std::string& name, const std::string& date, const std::string& time,
                   const std::string& station = "A010") {
    return name + ", G1-1, " + date + ", " + time + ", Wok, Lok, Rok, 1.0, 2.0, 3.0, " + station + ", -5";
}

class RecordingLogView : public LogMergeView {
public:
    bool duplicates = false;
    void ShowDuplicatesRemoved() override { duplicates = true; }
};

class LogMergeTest : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    WorkingDirectory cwd{dir.path()};

    void SetUp() override {
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        G().LogFilePath = dir.str() + "LOG.TXT";
    }
    fs::path log() const { return FindFileNoCase(dir.path(), "log.txt"); }
    fs::path station(const std::string& name, const std::vector<std::string>& lines) {
        const fs::path d = dir.file(name);
        writeFile(d / "Log.txt", crlf(lines));
        return d;
    }
    void netList(const std::vector<std::string>& lines) { writeFile(dir.file("NetList.txt"), crlf(lines)); }
    std::vector<std::string> messages() const { return messageTexts(h); }
};

}  // namespace

TEST(LogMergeOrder, KeysAndYears) {
    EXPECT_EQ(LogMergeKey("a, b, c, 01-02-2024, 10:00:00, x"), "01-02-2024, 10:00:00, x");
    EXPECT_EQ(LogMergeKey("a, b, c,   "), "");
    EXPECT_EQ(LogMergeKey("a, b"), "");
    struct Case {
        const char* key1;
        const char* key2;
        bool input2First;
    } cases[] = {
        {"01-02-2024, 10:00:00", "01-02-2024, 09:00:00", true},
        {"01-02-2024, 10:00:00", "01-02-2024, 10:00:00", true},   // equal: the station's first
        {"01-02-2024, 08:00:00", "01-02-2024, 09:00:00", false},
        {"12-30-2023, 08:00:00", "01-02-2024, 09:00:00", false},  // earlier year first
        {"01-02-2025, 08:00:00", "12-30-2024, 09:00:00", true},   // later year after
        {"short", "shorter", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Input2First(c.key1, c.key2), c.input2First) << c.key1 << " / " << c.key2;
}

TEST_F(LogMergeTest, StationLogsMergedInTimeOrderIntoTheLog) {
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string l2 = logRec("Bay, Bo", "03-01-2024", "10:00:00");
    const std::string s1 = logRec("Cole, Cy", "03-01-2024", "09:00:00", "A011");
    writeFile(dir.file("log.txt"), crlf({l1, l2}));
    // The station repeats log.txt's last line, has a short line and a blank one.
    const fs::path a = station("stA", {s1, "too, short", "", l2});
    const fs::path b = station("stB", {logRec("Eve, Em", "02-28-2024", "23:00:00", "A012")});
    netList({a.string(), b.string()});

    RecordingLogView view;
    LogMerge merge(&view);
    merge.Runit();

    const std::string expected =
        crlf({logRec("Eve, Em", "02-28-2024", "23:00:00", "A012"), l1, s1, l2});
    EXPECT_EQ(readFile(log()), expected);
    EXPECT_TRUE(view.duplicates);
    // The station lines went to the histories unchanged; the station logs are gone.
    EXPECT_EQ(readFile(a / "LogHist.txt"), crlf({s1, "too, short", "", l2}));
    EXPECT_FALSE(fs::exists(a / "Log.txt"));
    EXPECT_FALSE(fs::exists(b / "Log.txt"));
    // log.txt as it was at the start is the first backup; log1.txt holds the
    // log before the merge, which took in every station at once.
    EXPECT_EQ(readFile(dir.file("logbak1.txt")), crlf({l1, l2}));
    EXPECT_EQ(readFile(dir.file("log1.txt")), crlf({l1, l2}));
    EXPECT_TRUE(h.messages.empty()) << messages().front();

    // Equal keys: the station's line comes first.
    const std::string x1 = "Fox, Fa, G1-9, 03-02-2024, 07:00:00, one";
    const std::string x2 = "Gul, Gi, G1-8, 03-02-2024, 07:00:00, one";
    writeFile(dir.file("log.txt"), crlf({"Fox, Fa, G1-9, 03-02-2024, 07:00:00, one"}));
    const fs::path c = station("stC", {"Gul, Gi, G1-8, 03-02-2024, 07:00:00, one"});
    netList({c.string()});
    LogMerge again;
    again.Runit();
    // Keys equal only after the third comma: "03-02-2024, 07:00:00, one".
    EXPECT_EQ(readFile(log()), crlf({x2, x1}));
}

TEST_F(LogMergeTest, NoLogYetTheFirstStationLogBecomesIt) {
    const std::vector<std::string> lines = {logRec("Ash, Al", "03-01-2024", "08:00:00"), "short line",
                                            logRec("Ash, Al", "03-01-2024", "08:00:00")};
    const fs::path a = station("stA", lines);
    netList({a.string()});
    LogMerge merge;
    merge.Runit();
    EXPECT_EQ(readFile(log()), crlf(lines));  // unchanged: nothing dropped
    EXPECT_EQ(readFile(a / "LogHist.txt"), crlf(lines));
    EXPECT_FALSE(fs::exists(a / "Log.txt"));
    EXPECT_FALSE(fs::exists(dir.file("logbak1.txt")));
}

TEST_F(LogMergeTest, UnreachableStationsReportedTheOthersMerged) {
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    writeFile(dir.file("log.txt"), crlf({l1}));
    const std::string gone = dir.file("gone").string();
    fs::create_directories(dir.file("noLog"));
    writeFile(dir.file("noLog") / "other.txt", "x");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    const fs::path b = station("stB", {s1});
    netList({gone, dir.file("noLog").string(), b.string()});

    LogMerge merge;
    merge.Runit();

    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0].text, gone + " can not be accessed for logsort.  Please check the network connections");
    EXPECT_EQ(h.messages[0].seconds, 1);
    EXPECT_EQ(h.messages[1].text, (dir.file("noLog") / "Log.txt").string() + " can not be found.");
    EXPECT_EQ(h.messages[1].seconds, 2);
    EXPECT_EQ(readFile(log()), crlf({l1, s1}));
}

TEST_F(LogMergeTest, WithoutNetListTheDrivesAreTried) {
    writeFile(dir.file("log.txt"), "a, b, c, 03-01-2024, 08:00:00\r\n");
    writeFile(dir.file("logbak1.txt"), "older\r\n");
    LogMerge merge;
    merge.Runit();
    ASSERT_EQ(h.messages.size(), 4u);
    const char* drives[] = {"i:\\", "j:\\", "k:\\", "l:\\"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(h.messages[k].text,
                  std::string(drives[k]) + " can not be accessed for logsort.  Please check the network connections");
        EXPECT_EQ(h.messages[k].seconds, 1);
    }
    EXPECT_EQ(readFile(dir.file("logbak2.txt")), "older\r\n");
    EXPECT_EQ(readFile(dir.file("logbak1.txt")), "a, b, c, 03-01-2024, 08:00:00\r\n");
    EXPECT_EQ(readFile(log()), "a, b, c, 03-01-2024, 08:00:00\r\n");
}

TEST_F(LogMergeTest, FailedStepsLoseNothing) {
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    writeFile(dir.file("log.txt"), crlf({l1}));

    // A station log that cannot be read: the log stays, the station keeps it.
    const fs::path bad = dir.file("stBad");
    fs::create_directories(bad / "Log.txt");  // a directory where the log should be
    // A history that cannot be opened: the lines are in the log, the station
    // keeps its log for the next run.
    const fs::path noHist = station("stNoHist", {s1});
    fs::create_directories(noHist / "LogHist.txt");
    netList({bad.string(), noHist.string()});

    LogMerge merge;
    merge.Runit();

    const auto msgs = messages();
    EXPECT_NE(std::find(msgs.begin(), msgs.end(),
                        " The sort did not produce a log.txt file, so will revert to old one."),
              msgs.end());
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), "Could not open " + (noHist / "LogHist.txt").string()), msgs.end());
    EXPECT_EQ(readFile(log()), crlf({l1, s1}));
    EXPECT_TRUE(fs::is_directory(bad / "Log.txt"));
    EXPECT_EQ(readFile(noHist / "Log.txt"), crlf({s1}));
    EXPECT_FALSE(fs::exists(dir.file(LogMergeWorkFileName)));

    // The next run merges it again; the repeat of the line just written goes.
    fs::remove(noHist / "LogHist.txt");
    netList({noHist.string()});
    h.messages.clear();
    LogMerge again;
    again.Runit();
    EXPECT_EQ(readFile(log()), crlf({l1, s1}));
    EXPECT_FALSE(fs::exists(noHist / "Log.txt"));
    EXPECT_EQ(readFile(noHist / "LogHist.txt"), crlf({s1}));
}

TEST_F(LogMergeTest, WithoutALogAnUnreadableStationLeavesNoEmptyLogBehind) {
    const fs::path bad = dir.file("stBad");
    fs::create_directories(bad / "Log.txt");  // a directory where the log should be
    netList({bad.string()});
    LogMerge merge;
    merge.Runit();
    EXPECT_FALSE(fs::exists(FindFileNoCase(dir.path(), "log.txt"))) << "the file made for the lock stays behind";
    EXPECT_TRUE(fs::is_directory(bad / "Log.txt"));
}

TEST_F(LogMergeTest, AFailedBackupStopsTheRunBeforeAnyRewrite) {
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    writeFile(dir.file("log.txt"), crlf({l1}));
    writeFile(dir.file("logbak1.txt"), "older\r\n");
    fs::create_directories(dir.file("logbak2.txt") / "in");  // cannot be copied over
    const fs::path a = station("stA", {s1});
    netList({a.string()});
    LogMerge merge;
    merge.Runit();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text.rfind("Could not copy logbak1.txt to logbak2.txt (", 0), 0u) << h.messages[0].text;
    EXPECT_NE(h.messages[0].text.find("so no station log was merged."), std::string::npos);
    EXPECT_EQ(readFile(log()), crlf({l1}));
    EXPECT_EQ(readFile(dir.file("logbak1.txt")), "older\r\n");
    EXPECT_EQ(readFile(a / "Log.txt"), crlf({s1}));
}

TEST_F(LogMergeTest, LinesTheStationAddsDuringTheMergeStayForTheNextRun) {
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    const std::string late = logRec("Cole, Cy", "03-01-2024", "09:30:00");
    writeFile(dir.file("log.txt"), crlf({l1}));
    const fs::path a = station("stA", {s1});
    netList({a.string()});

    // The station appends a record once the merge has read its log: its
    // writer waits for the station log's lock until the hand-over is done.
    struct AppendingView : LogMergeView {
        fs::path stationLog;
        std::string line;
        std::thread writer;
        void SetCounts(const std::string&, const std::string&, const std::string& written) override {
            if (writer.joinable() || written != "2") return;
            struct stat st {};
            ASSERT_EQ(::stat(stationLog.c_str(), &st), 0);
            writer = std::thread([this] { EXPECT_TRUE(AppendRecord(stationLog, line + "\r\n")); });
            EXPECT_TRUE(vtest::WaitForLockWaiter(st.st_ino));
        }
    } view;
    view.stationLog = a / "Log.txt";
    view.line = late;
    LogMerge merge(&view);
    merge.Runit();
    ASSERT_TRUE(view.writer.joinable());
    view.writer.join();
    EXPECT_EQ(readFile(log()), crlf({l1, s1}));
    EXPECT_EQ(readFile(a / "LogHist.txt"), crlf({s1}));
    EXPECT_EQ(readFile(a / "Log.txt"), crlf({late}));

    LogMerge again;
    again.Runit();
    EXPECT_EQ(readFile(log()), crlf({l1, s1, late}));
    EXPECT_EQ(readFile(a / "LogHist.txt"), crlf({s1, late}));
    EXPECT_FALSE(fs::exists(a / "Log.txt"));
}

TEST_F(LogMergeTest, TestRecordWrittenDuringTheMergeIsNotLost) {
    // log.txt of the current directory is the program's own log.
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    const std::string now = logRec("Dix, Di", "03-01-2024", "11:00:00");
    writeFile(dir.file("log.txt"), crlf({l1}));
    ASSERT_EQ(LogFileInUse(), dir.file("log.txt"));
    const fs::path a = station("stA", {s1});
    netList({a.string()});

    struct TestingView : LogMergeView {
        std::string line;
        bool done = false;
        void SetCounts(const std::string&, const std::string&, const std::string& written) override {
            if (done || written != "2") return;
            done = true;
            AppendLogLine(line);  // a station test ends while the log is held
        }
    } view;
    view.line = now;
    LogMerge merge(&view);
    merge.Runit();
    ASSERT_TRUE(view.done);
    AppendPendingLogRecords();
    EXPECT_EQ(readFile(log()), crlf({l1, s1, now}));
}

TEST_F(LogMergeTest, AKillAtAnyPointOfTheLogReplacementLosesNothing) {
    // 3,000 records in log.txt and 8,000 at the station, interleaved in
    // time: the merged log is over a megabyte.
    std::vector<std::string> all, local, remote;
    for (int k = 0; k < 11000; ++k) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", 8 + k / 3600, (k / 60) % 60, k % 60);
        std::string name = "Worker" + std::to_string(k) + ", Pat";
        name.resize(20, ' ');
        std::string id = "G1-" + std::to_string(1000 + k);
        id.resize(19, ' ');
        all.push_back(name + ", " + id + ", 03-04-2025, " + time + ", W+ , L+ , R+ ,  12.50,   3.20,   3.30, A010, -5");
        (k % 11 < 3 ? local : remote).push_back(all.back());
    }
    ASSERT_EQ(local.size(), 3000u);
    const std::string before = crlf(local), stationBefore = crlf(remote), merged = crlf(all);
    struct Point {
        const char* name;
        LogReplaceStage stage;
        std::uint64_t bytes;
    } points[] = {
        {"1 KB into the write", LogReplaceStage::Writing, 1024},
        {"64 KB into the write", LogReplaceStage::Writing, 64 * 1024},
        {"1024 KB into the write", LogReplaceStage::Writing, 1024 * 1024},
        {"after the new file is written", LogReplaceStage::Written, 0},
        {"between the flush and the rename", LogReplaceStage::Flushed, 0},
    };
    ASSERT_GT(merged.size(), 1024u * 1024u);
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        writeFile(dir.file("log.txt"), before);
        const fs::path a = dir.file("stA");
        writeFile(a / "Log.txt", stationBefore);
        std::error_code ec;
        fs::remove(a / "LogHist.txt", ec);
        netList({a.string()});

        vtest::KilledChild child([&](const std::function<void()>& stop) {
            SetLogReplaceTestHook({p.bytes, [&](LogReplaceStage stage, std::uint64_t) {
                                       if (stage == p.stage) stop();
                                   }});
            LogMerge merge;
            merge.Runit();
        });
        ASSERT_TRUE(child.KillWhenStopped());
        // Every record is where it was: the log whole, the station log kept.
        EXPECT_EQ(readFile(log()), before);
        EXPECT_EQ(readFile(a / "Log.txt"), stationBefore);

        // The next run names what the killed one left (until the message
        // is closed) and changes nothing, its backups included.
        h.messages.clear();
        h.questions.clear();
        const std::string backup = readFile(dir.file("logbak1.txt"));
        ASSERT_TRUE(RewriteFileAtomic(dir.file("logbak2.txt"), "second generation\r\n"));
        {
            LogMerge again;
            again.Runit();
        }
        EXPECT_EQ(readFile(log()), before);
        EXPECT_EQ(readFile(a / "Log.txt"), stationBefore);
        EXPECT_EQ(readFile(dir.file("logbak1.txt")), backup);
        EXPECT_EQ(readFile(dir.file("logbak2.txt")), "second generation\r\n");
        EXPECT_TRUE(h.messages.empty()) << messages().front();
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_NE(h.questions[0].text.find(dir.file(LogMergeWorkFileName).string() + " is left from an interrupted run"),
                  std::string::npos)
            << h.questions[0].text;

        // Moved away, the merge runs whole.
        fs::rename(dir.file(LogMergeWorkFileName), dir.file("looked-at.tmp"));
        h.messages.clear();
        {
            LogMerge whole;
            whole.Runit();
        }
        EXPECT_EQ(readFile(log()), merged);
        EXPECT_EQ(readFile(a / "LogHist.txt"), stationBefore);
        EXPECT_FALSE(fs::exists(a / "Log.txt"));
        EXPECT_TRUE(h.messages.empty()) << messages().front();
        fs::remove(dir.file("looked-at.tmp"));
    }
}

TEST_F(LogMergeTest, MissingInputOfAMergeIsAskedAboutAndNoOutputMade) {
    LogMerge merge;
    writeFile(dir.file("one.txt"), "a, b, c, d\r\n");
    EXPECT_FALSE(merge.MergeLogFiles(dir.file("one.txt"), dir.file("two.txt"), dir.file("out.txt")));
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, dir.file("two.txt").string() + " not exist");
    EXPECT_FALSE(fs::exists(dir.file("out.txt")));
    writeFile(dir.file("two.txt"), "");
    EXPECT_FALSE(merge.MergeLogFiles(dir.file("one.txt"), dir.file("two.txt"), fs::path()));
    EXPECT_EQ(h.questions.back().text, "No output file specified");
}

// --- the windows and the commands -------------------------------------------

namespace {

// The main window's unload ends the program by telling the application to
// quit; until the application's own loop has run once more, every modal wait
// would return at once. One short round of it clears that.
void ClearPendingQuit() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class MergeCommands : public vtest::QtTest {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    WorkingDirectory cwd{dir.path()};
    MergeCommands() {
        NameForm::ResetProgramEnded();
        InstallProgramCommands();
        ClearPendingQuit();
    }
    ~MergeCommands() override {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        NameForm::ResetProgramEnded();
        ClearPendingQuit();
    }
    NameForm& start() {
        saveFreshSettings(h);
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        NameForm& w = qtwin::Instance<NameForm>();
        // The start-up (title window and all) is over before a command runs.
        EXPECT_TRUE(vtest::WaitUntil([] { return !qtwin::IsLoaded<TitleTarnic>(); }, 3000));
        return w;
    }
};

}  // namespace

TEST_F(MergeCommands, AddNamesFromStationsRunsTheWindowAndRereadsTheNames) {
    writeFile(dir.file("NAMES.TXT"), crlf({NamesHeaderLine1, NamesHeaderLine2, person("Doe", "Jane", "G1-1", 0)}));
    NameForm& w = start();
    const fs::path s = dir.file("st");
    writeFile(s / "Names.txt", crlf({person("Roe", "Rick", "G1-2", 0)}));
    writeFile(dir.file("NetList.txt"), crlf({s.string()}));
    QAction* item = w.Item("mnuGetNames");
    ASSERT_NE(item, nullptr);

    // A refused password: no window.
    h.inputs = {std::string("wrong")};
    item->trigger();
    EXPECT_FALSE(qtwin::IsLoaded<NamesForm>());
    EXPECT_EQ(readFile(dir.file("NAMES.TXT")).find("Roe"), std::string::npos);

    h.inputs = {std::string("boss")};
    const auto began = std::chrono::steady_clock::now();
    item->trigger();  // returns when the window has closed itself
    EXPECT_FALSE(qtwin::IsLoaded<NamesForm>());
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1900));
    ASSERT_EQ(G().EmployeeCount, 2);
    EXPECT_EQ(G().Employees[1].LastName, "Roe");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MergeCommands, NamesWindowShowsItsProgressAndOkClosesIt) {
    writeFile(dir.file("NAMES.TXT"), crlf({NamesHeaderLine1, NamesHeaderLine2, person("Doe", "Jane", "G1-1", 0)}));
    NamesForm& w = qtwin::Instance<NamesForm>();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Combine Name Information"));
    EXPECT_TRUE(w.Timer1->enabled());
    EXPECT_FALSE(w.Timer2->enabled());
    qtwin::Show(w);
    ASSERT_TRUE(vtest::WaitUntil([&] { return w.Timer2->enabled(); }, 3000));
    EXPECT_EQ(w.StatusLabel->text(), QStringLiteral("Done."));
    EXPECT_EQ(w.OutLinesLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(w.OutFileLabel->text().toStdString(), NamesFilePathNow().string());
    w.OkBut->click();
    EXPECT_FALSE(qtwin::IsLoaded<NamesForm>());
}

TEST_F(MergeCommands, RunLogSortFromToolsAndReports) {
    NameForm& w = start();
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    writeFile(dir.file("log.txt"), crlf({l1}));
    const fs::path s = dir.file("st");
    writeFile(s / "Log.txt", crlf({s1}));
    writeFile(dir.file("NetList.txt"), crlf({s.string()}));

    QAction* tools = w.Item("mnuRunLogSort2");
    QAction* reports = w.Item("mnuRunLogSort");
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(reports, nullptr);

    // Tools: refused password, then No to the question: nothing happens.
    h.inputs = {std::string("wrong")};
    tools->trigger();
    EXPECT_TRUE(h.questions.empty() || h.questions.back().text != RunLogSortQuestion);
    h.inputs = {std::string("boss")};
    h.answers = {Answer::No};
    tools->trigger();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text, RunLogSortQuestion);
    EXPECT_EQ(h.questions.back().buttons, host::Buttons::YesNo);
    EXPECT_TRUE(fs::exists(s / "Log.txt"));

    // Reports: Yes runs the merge in its window, which closes by itself.
    h.answers = {Answer::Yes};
    reports->trigger();
    EXPECT_FALSE(qtwin::IsLoaded<LogSortForm>());
    EXPECT_EQ(readFile(FindFileNoCase(dir.path(), "log.txt")), crlf({l1, s1}));
    EXPECT_FALSE(fs::exists(s / "Log.txt"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MergeCommands, RunLogSortWithTheAdministratorPasswordRefusedDoesNothing) {
    NameForm& w = start();
    ASSERT_FALSE(G().AdminPassword.empty());
    const std::string l1 = logRec("Ash, Al", "03-01-2024", "08:00:00");
    const std::string s1 = logRec("Bay, Bo", "03-01-2024", "09:00:00");
    writeFile(dir.file("log.txt"), crlf({l1}));
    const fs::path s = dir.file("st");
    writeFile(s / "Log.txt", crlf({s1}));
    writeFile(dir.file("NetList.txt"), crlf({s.string()}));
    QAction* reports = w.Item("mnuRunLogSort");
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->text(), QStringLiteral("Run Log&Sort"));

    h.questions.clear();
    h.inputs = {std::string("wrong"), std::string("wrong again")};
    h.answers = {Answer::Yes, Answer::Yes};
    reports->trigger();
    for (const auto& q : h.questions) EXPECT_NE(q.text, RunLogSortQuestion);
    EXPECT_FALSE(qtwin::IsLoaded<LogSortForm>());
    EXPECT_EQ(readFile(s / "Log.txt"), crlf({s1}));
    EXPECT_FALSE(fs::exists(s / "LogHist.txt"));
    EXPECT_EQ(readFile(dir.file("log.txt")), crlf({l1}));
    EXPECT_FALSE(fs::exists(dir.file("logbak1.txt")));
}

TEST_F(MergeCommands, LogSortOkBeforeTheRunWritesTheDoneFile) {
    LogSortForm& w = qtwin::Instance<LogSortForm>();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Log Sort"));
    EXPECT_FALSE(w.DuplicateLab->isVisible());
    w.Command1->click();
    EXPECT_FALSE(qtwin::IsLoaded<LogSortForm>());
    EXPECT_EQ(readFile(dir.file(LogSortDoneFileName)), "Done \r\n");
}

// Either merge window closed from its title bar while its merge runs: the
// merge stops at its next safe point and says so, the window goes when it
// has, and every file is as it was. The host here lets the window's own
// events run, deferred deletions included, as the program's does.
TEST_F(MergeCommands, ClosingAMergeWindowDuringItsRunStopsTheRunAndChangesNothing) {
    std::vector<std::string> server{NamesHeaderLine1, NamesHeaderLine2}, stationNames, local, remote;
    for (int k = 0; k < 3000; ++k) server.push_back(person("Server" + std::to_string(k), "Sam", "G1-" + std::to_string(k), 0));
    for (int k = 0; k < 20000; ++k) stationNames.push_back(person("Station" + std::to_string(k), "Sue", "G2-" + std::to_string(k), 1));
    for (int k = 0; k < 200000; ++k) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", k / 3600 % 24, (k / 60) % 60, k % 60);
        (k % 3 ? remote : local).push_back(logRec("Worker" + std::to_string(k) + ", Pat", "03-01-2024", time));
    }
    const fs::path st = dir.file("st");
    writeFile(dir.file("NAMES.TXT"), crlf(server));
    writeFile(st / "Names.txt", crlf(stationNames));
    writeFile(dir.file("log.txt"), crlf(local));
    writeFile(st / "Log.txt", crlf(remote));
    writeFile(dir.file("NetList.txt"), crlf({st.string()}));
    const std::string names = readFile(dir.file("NAMES.TXT")), log = readFile(dir.file("log.txt")),
                      stationLog = readFile(st / "Log.txt");

    struct Window {
        const char* what;
        std::function<QWidget*()> window;
        std::function<void()> run;
        const char* said;
    } windows[] = {
        {"Combine Name Information", [] { return qtwin::IsLoaded<NamesForm>() ? &qtwin::Instance<NamesForm>() : nullptr; },
         [] { qtwin::ShowModal(qtwin::Instance<NamesForm>()); }, "The names merge was stopped before it was done"},
        {"Log Sort", [] { return qtwin::IsLoaded<LogSortForm>() ? &qtwin::Instance<LogSortForm>() : nullptr; },
         [] { RunLogSort(); }, "The log merge was stopped before it was done, so no log was changed."},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.what);
        h.messages.clear();
        int rounds = 0;
        h.onDoEvents = [&](int) {
            if (++rounds == 2) {
                QWidget* w = win.window();
                ASSERT_NE(w, nullptr);
                w->close();
            }
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        win.run();
        h.onDoEvents = nullptr;
        EXPECT_GE(rounds, 2) << "closed while it ran";
        EXPECT_FALSE(qtwin::IsLoaded<NamesForm>());
        EXPECT_FALSE(qtwin::IsLoaded<LogSortForm>());
        const auto msgs = messageTexts(h);
        EXPECT_NE(std::find_if(msgs.begin(), msgs.end(), [&](const std::string& m) { return m.rfind(win.said, 0) == 0; }),
                  msgs.end());
        EXPECT_EQ(readFile(dir.file("NAMES.TXT")), names);
        EXPECT_EQ(readFile(dir.file("log.txt")), log);
        EXPECT_EQ(readFile(st / "Log.txt"), stationLog);
        EXPECT_FALSE(fs::exists(st / "LogHist.txt"));
    }
}

namespace {

class StationsView : public NamesMergeView {
public:
    std::vector<std::string> files;
    void SetFileLabel(const std::string& t) override { files.push_back(t); }
};

}  // namespace

// NetList.txt, the station directories it names with relative paths, the
// server's log.txt and its backups are the program directory's, whatever
// the current directory holds. Names sent to the stations keep the server
// file's time, so the next names merge passes over every unchanged copy.
TEST(MaintenanceFiles, FoundInTheProgramDirectoryAndSentCopiesKeepTheServersTime) {
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    vtest::TempDir elsewhere;
    WorkingDirectory cwd{elsewhere.path()};
    SetSettingsDefaults();
    G().AppDirectory = dir.str();
    G().LogFilePath = dir.str() + "LOG.TXT";
    writeFile(elsewhere.path() / "NetList.txt", crlf({"decoy"}));
    fs::create_directory(elsewhere.path() / "decoy");
    writeFile(elsewhere.path() / "decoy" / "Log.txt", crlf({logRec("Decoy, Dan", "03-01-2024", "07:00:00")}));
    std::vector<std::string> stations;
    for (int s = 0; s < 16; ++s) {
        stations.push_back("station" + std::to_string(s));
        writeFile(dir.file(stations.back()) / "Log.txt", crlf({logRec("Worker, W" + std::to_string(s), "03-01-2024",
                                                                      "09:00:" + std::to_string(10 + s))}));
    }
    writeFile(dir.file("NetList.txt"), crlf(stations));
    writeFile(dir.file("NAMES.TXT"), crlf({NamesHeaderLine1, NamesHeaderLine2, person("Doe", "Jane", "G1-1", 0),
                                           person("Roe", "Rick", "G1-2", 0)}));
    writeFile(dir.file("LOG.TXT"), crlf({logRec("Ash, Al", "03-01-2024", "08:00:00")}));

    SendNamesToStations();
    struct stat server {};
    ASSERT_EQ(::stat(dir.file("NAMES.TXT").c_str(), &server), 0);
    for (const std::string& s : stations) {
        SCOPED_TRACE(s);
        struct stat copy {};
        ASSERT_EQ(::stat(dir.file(s + "/Names.txt").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtim.tv_sec, server.st_mtim.tv_sec);
        EXPECT_EQ(copy.st_mtim.tv_nsec, server.st_mtim.tv_nsec);
        EXPECT_EQ(readFile(dir.file(s + "/Names.txt")), readFile(dir.file("NAMES.TXT")));
    }
    StationsView view;
    NamesMerge(&view).Run();
    EXPECT_EQ(view.files, (std::vector<std::string>{dir.file("NAMES.TXT").string()})) << "no station copy merged";
    // The merge rewrote the server's file: sent again, and then one station
    // enrols someone: only its copy is merged.
    SendNamesToStations();
    writeFile(dir.file("station3/Names.txt"),
              readFile(dir.file("station3/Names.txt")) + crlf({person("New", "Nia", "G1-3", 0)}));
    view.files.clear();
    NamesMerge(&view).Run();
    EXPECT_EQ(view.files, (std::vector<std::string>{dir.file("NAMES.TXT").string(),
                                                    dir.file("station3/Names.txt").string()}));
    EXPECT_NE(readFile(dir.file("NAMES.TXT")).find("New, Nia"), std::string::npos);

    LogMerge().Runit();
    const std::string merged = readFile(dir.file("LOG.TXT"));
    EXPECT_NE(merged.find("Ash, Al"), std::string::npos);
    for (int s = 0; s < 16; ++s) EXPECT_NE(merged.find("Worker, W" + std::to_string(s)), std::string::npos) << s;
    EXPECT_EQ(merged.find("Decoy"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("logbak1.txt")));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "log.txt"));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "logbak1.txt"));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "decoy" / "Log.txt"));
}
