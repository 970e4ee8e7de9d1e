// The log repair on a real LOG.TXT: which lines count as records, the order
// by universal time, repeats, the messages, every early stop leaving the log
// byte for byte as it was, and the Tools command with its question.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

#include "core/credentials.h"
#include "core/log_replace.h"
#include "core/logline.h"
#include "core/logrecord.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "maintenance/log_repair.h"
#include "maintenance/setup_tools.h"
#include "reports/occupancy.h"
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

std::string pad(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// A test record as the program writes it; `station` adds the station and
// GMT difference columns.
std::string rec(const std::string& name, const std::string& id, const std::string& date, const std::string& time,
                const std::string& station = "", const std::string& gmt = "") {
    std::string line = pad(name, 20) + ", " + pad(id, 19) + ", " + date + ", " + time +
                       ", W+ , L+ , R+ ,  12.50,   3.20,   3.30";
    if (!station.empty()) line += ", " + station + ", " + gmt;
    return line;
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

class LogRepair : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;

    void SetUp() override {
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        G().LogFilePath = dir.str() + "LOG.TXT";
        h.setClock(2026, 12, 26, 10, 0, 0);
    }
    std::string path() const { return dir.file("LOG.TXT").string(); }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& m : h.messages) {
            EXPECT_EQ(m.seconds, 2) << m.text;
            out.push_back(m.text);
        }
        return out;
    }
};

}  // namespace

TEST(LogRepairLines, WhichLinesAreRecords) {
    struct Case {
        std::string line;
        bool legitimate;
    };
    const std::string tail = ", W+ , L+ , R+ ,  12.50,   3.20,   3.30";
    const Case cases[] = {
        {rec("Doe, Jane", "G1-123", "03-04-2024", "08:15:00"), true},
        {rec("Doe, Jane", "G1-123", "03-04-2024", "08:15:00", "A010", "-5"), true},
        {"Doe, Jane, G1-123, 03-04-2024, 08:15:00, ComFail, *, *,     *,     *,     *, A011, 1", true},
        {"Doe, Jane, G1-123, 03-04-2024, 08:15:00, Out,  *,  *,     *,     *,     *", true},
        {"Doe, Jane, G1-123, 03-04-2024, 08:15:00, Out, ", true},  // empty after the last comma
        {"Doe, Jane, G1-123, 03-04-2024, 08:15:00", false},        // four commas only
        // The writer writes an empty first name or ID like any other.
        {"Doe, , G1-123, 03-04-2024, 08:15:00" + tail, true},
        {"Doe, Jane, , 03-04-2024, 08:15:00" + tail, true},
        {"Doe, Jane, G1-123, , 08:15:00" + tail, false},          // empty date
        {rec("Doe, Jane", "G1-123", "03-04-2024", "08:15:00") + ", , 0", false},  // blank station
        // Whatever a last name begins with.
        {"0Doe, Jane, G1-123, 03-04-2024, 08:15:00" + tail, true},
        {"*Doe, Jane, G1-123, 03-04-2024, 08:15:00" + tail, true},
        {"(Doe, Jane, G1-123, 03-04-2024, 08:15:00" + tail, true},
        {"-Doe, Jane, G1-123, 03-04-2024, 08:15:00" + tail, true},
        {"\x01" "Doe, Jane, G1-123, 03-04-2024, 08:15:00" + tail, true},
        {", Jane, G1-123, 03-04-2024, 08:15:00" + tail, false},   // no last name
        {"1Doe, Jane, G1-123, 03-04-2024, 08:15:00" + tail, true},
        {"Doe, Jane, G1-123, 13-45-2024, 08:15:00" + tail, false},  // no such date
        {"Doe, Jane, G1-123, 02-29-2023, 08:15:00" + tail, false},
        {"Doe, Jane, G1-123, 02-29-2024, 08:15:00" + tail, true},
        {"Doe, Jane, G1-123, 3/4/2024, 08:15:00" + tail, true},
        {"Doe, Jane, G1-123, 03-04, 08:15:00" + tail, false},
        {"Doe, Jane, G1-123, 03-04-2024, 25:15:00" + tail, false},  // no such time
        {"Doe, Jane, G1-123, 12-31-1999, 23:59:59" + tail, false},  // before 2000
        {"a,b,c,d,e,", false},                                      // ten characters
        // The GMT difference in whole hours, halves to the even neighbour:
        // 0.5 counts 0, 1.5 counts 2, and the first moment of 2000 is too early.
        {"Doe, Jane, G1-123, 01-01-2000, 00:30:00" + tail + ", A010, 0.5", true},
        {"Doe, Jane, G1-123, 01-01-2000, 00:30:00" + tail + ", A010, 1.5", false},
        {"Doe, Jane, G1-123, 01-01-2000, 01:00:00" + tail + ", A010, 1", false},
        {"Doe, Jane, G1-123, 01-01-2000, 00:00:01" + tail, true},
    };
    for (const Case& c : cases) {
        DateValue t = 0;
        EXPECT_EQ(IsLegitimateLogLine(c.line, t), c.legitimate) << c.line;
    }
    DateValue t = 0;
    ASSERT_TRUE(IsLegitimateLogLine(rec("Doe, Jane", "G1-123", "03-04-2024", "08:15:00", "A010", "-5"), t));
    EXPECT_NEAR(t, MakeDate(2024, 3, 4) + MakeTime(13, 15, 0), 1e-9);
}

TEST(LogRepairLines, SortIsStableAndOnePassWhenInOrder) {
    std::vector<DateValue> times = {10, 9, 10, 10.5, 9};
    std::vector<int32_t> order = {0, 1, 2, 3, 4};
    EXPECT_EQ(SortByUniversalTime(times, order), 4);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 4, 0, 2, 3}));

    std::vector<DateValue> sorted(2000);
    std::vector<int32_t> idx(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<double>(i / 3), idx[i] = int32_t(i);
    EXPECT_EQ(SortByUniversalTime(sorted, idx), 0);
    for (std::size_t i = 0; i < idx.size(); ++i) ASSERT_EQ(idx[i], int32_t(i));

    // Reverse order: every pair out of place is swapped once.
    std::vector<DateValue> rev = {5, 4, 3, 2, 1};
    std::vector<int32_t> r = {0, 1, 2, 3, 4};
    EXPECT_EQ(SortByUniversalTime(rev, r), 10);
    EXPECT_EQ(r, (std::vector<int32_t>{4, 3, 2, 1, 0}));

    EXPECT_EQ(LogRepairCapacity(40), 0);
    EXPECT_EQ(LogRepairCapacity(120), 2);  // 1.5 goes to 2
    EXPECT_EQ(LogRepairCapacity(200), 2);  // 2.5 goes to 2
    EXPECT_EQ(LogRepairCapacity(281), 4);
}

TEST_F(LogRepair, GoodMalformedOutOfOrderAndRepeatedLines) {
    const std::string a = rec("Alder, Ann", "G1-101", "01-05-2024", "10:00:00");
    const std::string b = rec("Birch, Ben", "G1-102", "01-05-2024", "09:00:00");
    const std::string s1 = rec("Cedar, Cal", "G2-103", "01-05-2024", "05:30:00", "A010", "-5");  // 10:30 universal
    const std::string s2 = rec("Dogwood, Di", "G2-104", "01-05-2024", "12:00:00", "A011", "3");  // 09:00 universal
    std::string log = a + "\r\n" +                                         //
                      "hello\n" +                                          // short
                      "  " + b + "   \r\n" +                               // out of order, blanks around
                      "*** Log restarted, 1, 2, 3, 4, 5\r\n" +             // not a record
                      "   " + a + "\r\n" +                                 // repeats the first
                      "Elm, Eve, G3-1, 01-05-2024, 11:00:00, W+ , , R+ , 1, 2, 3\r\n" +  // empty status
                      "Fir, Fay, G3-2, 13-45-2024, 11:00:00, W+ , L+ , R+ , 1, 2, 3\r\n" +
                      rec("Gum, Gil", "G3-3", "06-30-1999", "11:00:00") + "\r" +  // before 2000
                      s1 + "\n" + s2;                                     // no final line end
    dir.write("LOG.TXT", log);

    // Each message comes once the repaired log is in place and its lock is
    // free: another program's append never waits behind a message.
    int lockFreeDuringMessages = 0;
    h.onMessage = [&](const std::string&, int) {
        int fd = ::open(path().c_str(), O_WRONLY | O_APPEND);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && dir.read("LOG.TXT") == crlf({b, s2, a, s1}))
            ++lockFreeDuringMessages;
        if (fd >= 0) ::close(fd);
    };
    RepairLogFile();
    h.onMessage = nullptr;
    EXPECT_EQ(lockFreeDuringMessages, 3);

    EXPECT_EQ(dir.read("LOG.TXT"), crlf({b, s2, a, s1}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Found  5 illegitimate lines in " + path(),
                                                  "4 records were out of order.",
                                                  "Found  1 duplicate lines in " + path()}));
    EXPECT_FALSE(fs::exists(dir.file(LogRepairCopyFileName)));
}

// Records the log writer itself writes, for names and IDs of every kind,
// survive a repair, read back whole, and reach the occupancy report.
TEST_F(LogRepair, EveryRecordTheWriterWritesIsKeptAndReadBack) {
    struct Person {
        const char* last;
        const char* first;
        const char* id;
        bool inOccupancy;  // the report keeps one line per ID: the later "" ID wins
    };
    const Person people[] = {
        {"(Temp) Smith", "Al", "G1-11", true}, {"&", "Bo", "G1-12", true},  {"0Smith", "Cy", "G1-13", true},
        {"*Star", "Di", "G1-14", true},            {"\x07" "Bell", "Ed", "G1-15", true}, {"Nemo", "Fay", "", false},
        {"Voss", "Gus", "7-", true},           {"Wren", "", "G1-16", true},
    };
    SharedState& g = G();
    g.LogExitTime = -1;
    g.Employees.EnsureSlots(static_cast<int>(std::size(people)) + 1);
    int k = 0;
    for (const Person& p : people) {
        EmployeeRecord r;
        r.LastName = p.last;
        r.FirstName = p.first;
        r.FullName = std::string(p.last) + ", " + p.first;
        r.EmployeeId = p.id;
        g.Employees.SetRecord(k, r);
        g.EmployeeCount = ++k;
    }
    g.WristStatus = "Wok";
    g.LeftFootStatus = "Lok";
    g.RightFootStatus = "Rok";
    g.WristResistance = g.LeftFootResistance = g.RightFootResistance = 1.5f;
    g.ReplyFormatError = 0;
    // Written out of order, so the repair has work to do: later ones first.
    for (int i = k - 1; i >= 0; --i) {
        h.setClock(2026, 12, 26, 9, 0, i);
        g.CurrentEmployeeIndex = i;
        WriteTestRecord("A01");
    }
    const std::vector<std::string> written = crlfLines(dir.read("LOG.TXT"));
    ASSERT_EQ(written.size(), std::size(people));

    RepairLogFile();
    const std::vector<std::string> kept = crlfLines(dir.read("LOG.TXT"));
    ASSERT_EQ(kept.size(), std::size(people)) << dir.read("LOG.TXT");
    EXPECT_EQ(shown(), std::vector<std::string>{std::to_string(std::size(people) * (std::size(people) - 1) / 2) +
                                                " records were out of order."});
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(people[i].last);
        EXPECT_EQ(kept[i], Trim(written[written.size() - 1 - i]));
        LogLine l;
        ASSERT_TRUE(l.ParseLine(kept[i]));
        EXPECT_EQ(l.LName, people[i].last);
        EXPECT_EQ(l.FName, people[i].first);
        EXPECT_EQ(l.Workgroup + "-" + l.ID, std::string(people[i].id).find('-') == std::string::npos
                                                ? "-" + std::string(people[i].id)
                                                : std::string(people[i].id));
        EXPECT_EQ(l.LogDateTime, MakeDate(2026, 12, 26) + MakeTime(9, 0, static_cast<int>(i)));
    }

    BuildOccupancyReport(MakeDate(2026, 12, 26), MakeDate(2026, 12, 26) + MakeTime(23, 0, 0), "", "");
    const std::string report = dir.read("OCCUPANCY.TXT");
    for (const Person& p : people) {
        SCOPED_TRACE(p.last);
        EXPECT_EQ(report.find(std::string(p.last) + ", " + p.first + ", ") != std::string::npos, p.inOccupancy)
            << report;
    }
}

TEST_F(LogRepair, LogInOrderAndNeighboursOnly) {
    // Already in order, without repeats: the same lines, trimmed, CR LF ends,
    // and no message at all.
    const std::string a = rec("Alder, Ann", "G1-101", "01-05-2024", "08:00:00");
    const std::string b = rec("Birch, Ben", "G1-102", "01-05-2024", "09:00:00");
    dir.write("LOG.TXT", a + "  \n" + b + "\n");
    RepairLogFile();
    EXPECT_EQ(dir.read("LOG.TXT"), crlf({a, b}));
    EXPECT_TRUE(h.messages.empty());

    // Two identical records with another of the same time between them both
    // stay; a record without station columns counts its local time, one with
    // them its universal time.
    h.messages.clear();
    const std::string c = rec("Cedar, Cal", "G2-103", "01-05-2024", "09:00:00");
    const std::string station = rec("Dogwood, Di", "G2-104", "01-05-2024", "04:30:00", "A010", "-5");  // 09:30
    const std::string late = rec("Elm, Eve", "G2-105", "01-05-2024", "09:15:00");
    dir.write("LOG.TXT", crlf({station, c, b, c, late}));
    RepairLogFile();
    EXPECT_EQ(dir.read("LOG.TXT"), crlf({c, b, c, late, station}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"4 records were out of order."}));
}

TEST_F(LogRepair, EarlyStopsLeaveTheLogByteForByte) {
    const std::string longA = rec("Alder, Ann", "G1-101", "01-05-2024", "08:00:00");
    struct Case {
        std::string name, bytes, message;
    };
    std::string shortLines;  // records of under 80 characters: the capacity is reached
    for (int i = 0; i < 6; ++i) shortLines += "Ab, C, D" + std::to_string(i) + ", 01-05-2024, 08:00:0" + std::to_string(i) + ", P\r\n";
    std::string oneAmongMany = "garbage line one\r\n" + longA + "\r\n";
    for (int i = 0; i < 20; ++i) oneAmongMany += "*** not a record, at all, " + std::to_string(i) + "\r\n";
    const Case cases[] = {
        {"capacity", shortLines, "Error - More than  " + std::to_string(LogRepairCapacity(shortLines.size())) + " in "},
        {"none", "just text\r\n\r\n0123456789, a, b, c, d, e\r\n", "Error - no legitamate data found in "},
        {"empty", "", "Error - no legitamate data found in "},
        {"one", oneAmongMany, "Only one legitimate line found in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.messages.clear();
        dir.write("LOG.TXT", c.bytes);
        struct stat before {};
        ASSERT_EQ(::stat(path().c_str(), &before), 0);
        RepairLogFile();
        EXPECT_EQ(dir.read("LOG.TXT"), c.bytes);
        EXPECT_EQ(shown(), (std::vector<std::string>{c.message + path()}));
        struct stat after {};
        ASSERT_EQ(::stat(path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

TEST_F(LogRepair, FailuresToReadOrWriteLeaveTheLog) {
    const std::string a = rec("Alder, Ann", "G1-101", "01-05-2024", "10:00:00");
    const std::string b = rec("Birch, Ben", "G1-102", "01-05-2024", "09:00:00");
    const std::string bytes = a + "\r\n" + b + "\r\n";
    const std::string errorPrefix = " Error opening " + path() + " while trying to repair it, due to Error # ";

    // No log at all: reported, and none is made.
    RepairLogFile();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.lastMessage().rfind(errorPrefix + std::to_string(ENOENT) + " was generated by ", 0), 0u)
        << h.lastMessage();
    EXPECT_FALSE(fs::exists(path()));

    // The log held locked by a writer that does not let go: it cannot be read
    // now; nothing changes.
    dir.write("LOG.TXT", bytes);
    h.messages.clear();
    int holder = ::open(path().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    RepairLogFile();
    ::close(holder);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.lastMessage().rfind(errorPrefix, 0), 0u) << h.lastMessage();
    EXPECT_EQ(dir.read("LOG.TXT"), bytes);

    // A repaired log left by an interrupted repair: named, not read, not
    // removed, and the log stays as it was. The message asks the user to
    // look at it, so it stays until it is closed; the path stands on a line
    // of its own, not glued to the text before it.
    h.messages.clear();
    h.questions.clear();
    fs::create_directory(dir.file(LogRepairCopyFileName));
    fs::create_directory(dir.file(LogRepairCopyFileName) / "inside");
    RepairLogFile();
    EXPECT_EQ(dir.read("LOG.TXT"), bytes);
    EXPECT_TRUE(h.messages.empty());
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::Ok);
    const std::string& stays = h.questions[0].text;
    EXPECT_EQ(stays.rfind(errorPrefix + std::to_string(EEXIST) + " was generated by Velmora \r\n" +
                              dir.file(LogRepairCopyFileName).string() + " is left from an interrupted run",
                          0),
              0u)
        << stays;
    EXPECT_NE(dir.read("OPERATION.TXT").find(dir.file(LogRepairCopyFileName).string() + " is left from"),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir.file(LogRepairCopyFileName) / "inside"));
    fs::remove_all(dir.file(LogRepairCopyFileName));

    // The repaired log cannot be written (a file-size limit, as a full disk):
    // the message names the file, the log stays, no half file is left.
    h.messages.clear();
    {
        vtest::FileSizeLimit full(100);
        RepairLogFile();
    }
    EXPECT_EQ(dir.read("LOG.TXT"), bytes);
    ASSERT_FALSE(h.messages.empty());
    EXPECT_EQ(h.lastMessage().rfind("Error writing " + path() + " while trying to repair it, due to Error # ", 0), 0u)
        << h.lastMessage();
    EXPECT_NE(h.lastMessage().find(dir.file(LogRepairCopyFileName).string() + " could not be written"),
              std::string::npos)
        << h.lastMessage();
    EXPECT_FALSE(fs::exists(dir.file(LogRepairCopyFileName)));
}

TEST_F(LogRepair, PendingRecordsGoInFirstAndWaitingWritersReachTheRepairedLog) {
    const std::string a = rec("Alder, Ann", "G1-101", "01-05-2024", "10:00:00");
    const std::string b = rec("Birch, Ben", "G1-102", "01-05-2024", "09:00:00");
    const std::string pending = rec("Cedar, Cal", "G2-103", "01-05-2024", "09:30:00");
    const std::string after = rec("Dogwood, Di", "G2-104", "01-06-2024", "07:00:00");
    dir.write("LOG.TXT", crlf({a, b}));
    dir.write(LogPendingFileName, crlf({pending}));

    // A writer that opened the log while the repair held it waits for the
    // lock and then appends to the repaired log, after its lines.
    std::thread writer;
    SetLogReplaceTestHook({0, [&](LogReplaceStage stage, std::uint64_t) {
                               if (stage != LogReplaceStage::Written || writer.joinable()) return;
                               struct stat st {};
                               ASSERT_EQ(::stat(path().c_str(), &st), 0);
                               writer = std::thread([&] { EXPECT_TRUE(AppendRecord(path(), after + "\r\n")); });
                               EXPECT_TRUE(vtest::WaitForLockWaiter(st.st_ino));
                           }});
    RepairLogFile();
    SetLogReplaceTestHook({});
    ASSERT_TRUE(writer.joinable());
    writer.join();

    EXPECT_EQ(dir.read("LOG.TXT"), crlf({b, pending, a, after}));
    EXPECT_EQ(dir.read(LogPendingFileName), "");
}

namespace {

class RepairFromToolsMenu : public vtest::maintenance::MainWindowTest {
protected:
    NameForm& start() {
        saveFreshSettings(h);
        dir.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\nDoe, Jane, G1-123\r\n");
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        return qtwin::Instance<NameForm>();
    }
};

}  // namespace

TEST_F(RepairFromToolsMenu, PasswordThenQuestionThenRepair) {
    NameForm& w = start();
    const std::string a = rec("Alder, Ann", "G1-101", "01-05-2024", "10:00:00");
    const std::string b = rec("Birch, Ben", "G1-102", "01-05-2024", "09:00:00");
    const fs::path log = LogFileInUse();
    ASSERT_TRUE(RewriteFileAtomic(log, crlf({a, b})));
    QAction* item = w.Item("mnuFixLog");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Repair log file"));

    // A refused password: nothing asked, nothing done.
    h.inputs = {std::string("wrong")};
    item->trigger();
    EXPECT_TRUE(h.questions.empty() || h.questions.back().text != RepairLogQuestion);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(log, bytes));
    EXPECT_EQ(bytes, crlf({a, b}));

    // No to the question: the log stays.
    h.questions.clear();
    h.inputs = {std::string("boss")};
    h.answers = {Answer::No};
    item->trigger();
    ASSERT_FALSE(h.questions.empty());
    EXPECT_EQ(h.questions.back().text, RepairLogQuestion);
    EXPECT_EQ(h.questions.back().buttons, host::Buttons::YesNo);
    ASSERT_TRUE(ReadFileBytes(log, bytes));
    EXPECT_EQ(bytes, crlf({a, b}));

    // Yes: repaired (the password is still accepted).
    h.answers = {Answer::Yes};
    item->trigger();
    ASSERT_TRUE(ReadFileBytes(log, bytes));
    EXPECT_EQ(bytes, crlf({b, a}));
    EXPECT_EQ(h.lastMessage(), "1 records were out of order.");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// --- kill safety ---------------------------------------------------------------

namespace {

// `n` records a second apart, from 08:00:00.
std::vector<std::string> timedRecords(int n) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", 8 + k / 3600, (k / 60) % 60, k % 60);
        out.push_back(rec("Worker" + std::to_string(k) + ", Pat", "G1-" + std::to_string(1000 + k), "03-04-2025", time));
    }
    return out;
}

}  // namespace

TEST_F(LogRepair, AKillAtAnyPointOfTheRewriteLosesNothing) {
    struct Point {
        const char* name;
        LogReplaceStage stage;
        std::uint64_t bytes;
        int records;  // the log must be longer than the point
    } points[] = {
        {"1 KB into the write", LogReplaceStage::Writing, 1024, 3000},
        {"64 KB into the write", LogReplaceStage::Writing, 64 * 1024, 3000},
        {"1024 KB into the write", LogReplaceStage::Writing, 1024 * 1024, 12000},
        {"after the new file is written", LogReplaceStage::Written, 0, 3000},
        {"between the flush and the rename", LogReplaceStage::Flushed, 0, 3000},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        // The two halves of the log swapped: the repair puts them in order.
        const std::vector<std::string> sorted = timedRecords(p.records);
        std::vector<std::string> swapped(sorted.begin() + p.records / 2, sorted.end());
        swapped.insert(swapped.end(), sorted.begin(), sorted.begin() + p.records / 2);
        const std::string before = crlf(swapped), repaired = crlf(sorted);
        ASSERT_GT(repaired.size(), p.bytes);
        dir.write("LOG.TXT", before);

        vtest::KilledChild child([&](const std::function<void()>& stop) {
            SetLogReplaceTestHook({p.bytes, [&](LogReplaceStage stage, std::uint64_t) {
                                       if (stage == p.stage) stop();
                                   }});
            RepairLogFile();
        });
        ASSERT_TRUE(child.KillWhenStopped());
        EXPECT_EQ(dir.read("LOG.TXT"), before);

        // The next repair finds what the killed one left, names it (until
        // the message is closed), reads and removes nothing.
        h.messages.clear();
        h.questions.clear();
        RepairLogFile();
        EXPECT_EQ(dir.read("LOG.TXT"), before);
        EXPECT_TRUE(h.messages.empty());
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_NE(h.questions[0].text.find(dir.file(LogRepairCopyFileName).string()), std::string::npos)
            << h.questions[0].text;
        ASSERT_TRUE(fs::exists(dir.file(LogRepairCopyFileName)));

        // Once it is moved away the repair runs whole.
        fs::rename(dir.file(LogRepairCopyFileName), dir.file("looked-at.tmp"));
        h.messages.clear();
        RepairLogFile();
        EXPECT_EQ(dir.read("LOG.TXT"), repaired);
        const long long half = p.records / 2;
        EXPECT_EQ(shown(), (std::vector<std::string>{std::to_string(half * half) + " records were out of order."}));
        fs::remove(dir.file("looked-at.tmp"));
    }
}
