#include "core/names.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/names_list.h"
#include "core/names_lock.h"
#include "core/names_reapply.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "support/kill_point.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(__FILE__).parent_path() / "fixtures";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string header() { return std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n"; }

// The list control of the main window as the names code sees it.
class RecordingList : public NameListControl {
public:
    std::vector<std::string> items;
    int selected = -2;
    int clears = 0;
    void Clear() override {
        ++clears;
        items.clear();
        selected = -1;
    }
    void SetListItem(int index, const std::string& text) override {
        ASSERT_EQ(index, static_cast<int>(items.size())) << "items are set in turn on an emptied list";
        items.push_back(text);
    }
    int AddItem(const std::string& text) override {
        items.push_back(text);
        return static_cast<int>(items.size()) - 1;
    }
    void SetListIndex(int index) override { selected = index; }
};

class NamesTest : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    RecordingList list;

    void SetUp() override {
        host.setClock(2026, 12, 26, 10, 0, 0);
        SharedState& g = G();
        g.WristRMinDefault = g.WristRMaxDefault = g.FootRMinDefault = g.FootRMaxDefault = -1.0f;
        g.WristRequiredDefault = g.FootRequiredDefault = -1;
        InstallNameList(&list);
    }
    void TearDown() override { InstallNameList(nullptr); }

    fs::path names() const { return dir.file("NAMES.TXT"); }
    void writeNames(const std::string& body) const { dir.write("NAMES.TXT", body); }
    const EmployeeRecord& rec(int i) const { return G().Employees[i]; }
    std::vector<std::string> fileLines() const { return DecodeTextBytes(slurp(names())).lines; }
    // Record i as the writer puts it in a file of its own.
    std::string lineOf(int i) { return FormatNamesLine(i); }
    bool messageShown(const std::string& text) const {
        for (auto& m : host.messages)
            if (m.text == text) return true;
        return false;
    }
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> found;
        for (auto& e : fs::directory_iterator(dir.path())) {
            std::string n = e.path().filename().string();
            if (n.find("tmp") != std::string::npos || n.rfind("NamesTemp", 0) == 0) found.push_back(n);
        }
        return found;
    }
    void table(int n, const std::string& prefix = "Name") {
        EnsureEmployeeCapacity();
        for (int i = 0; i < n; ++i) {
            G().Employees.Modify(i, [&](EmployeeRecord& r) {
                r.LastName = prefix + std::to_string(i);
                r.FirstName = "F";
                r.EmployeeId = "1-" + std::to_string(i);
                r.Badge = std::to_string(i);
            });
            SetNewEmployeeDefaults(i);
        }
        G().EmployeeCount = n;
    }
};

// --- the golden files ----------------------------------------------------------

TEST_F(NamesTest, GoldenFilesReadAndRewriteByteForByte) {
    struct Golden {
        const char* file;
        int16_t unicode;
    };
    for (Golden gf : {Golden{"names_golden_cp.txt", 0}, Golden{"names_golden_utf16.txt", -1}}) {
        SCOPED_TRACE(gf.file);
        const std::string golden = slurp(kFixtures / gf.file);
        ASSERT_FALSE(golden.empty());
        writeNames(golden);
        G().UnicodeOutputFiles = gf.unicode;
        ASSERT_TRUE(ReadNamesFile());
        EXPECT_EQ(G().EmployeeCount, 4);
        EXPECT_EQ(G().CurrentEmployeeIndex, 0);
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        EXPECT_EQ(slurp(names()), golden);
        EXPECT_EQ(slurp(dir.file("NameModRot1.txt")), golden);
        EXPECT_TRUE(tempFiles().empty());
        ASSERT_TRUE(ReadNamesFile());
    }
    // Values of the last golden (UTF-16) file.
    EXPECT_EQ(rec(0).FullName, "张, 伟");
    EXPECT_EQ(rec(0).EmployeeId, "5-1001");
    EXPECT_EQ(rec(0).Badge, "1001");
    EXPECT_EQ(rec(1).LastName, "Müller");
    EXPECT_EQ(rec(1).Badge, "AB12");
    EXPECT_EQ(rec(1).CertWarning, 3);
    EXPECT_TRUE(rec(1).UpdateFlag);
    EXPECT_TRUE(IsHashedPassword(rec(1).Password));
    EXPECT_EQ(rec(2).EmployeeId, "-77");
    EXPECT_EQ(rec(3).FirstName, "Ελένη 😀");

    // And of the single-byte one.
    writeNames(slurp(kFixtures / "names_golden_cp.txt"));
    ASSERT_TRUE(ReadNamesFile());
    const EmployeeRecord& v = rec(0);
    EXPECT_EQ(v.FullName, "Varrow, Tobin");
    EXPECT_EQ(v.EmployeeId, "123-456");
    EXPECT_EQ(v.Badge, "78");
    EXPECT_FLOAT_EQ(v.WristMin, 0.075f);
    EXPECT_FLOAT_EQ(v.WristMax, 10.12f);
    EXPECT_EQ(v.WristEnable, -1);
    EXPECT_EQ(v.FootEnable, 0);
    EXPECT_EQ(v.Status, "V");
    EXPECT_EQ(v.StatusStart, MakeDate(1997, 10, 14));
    EXPECT_EQ(v.CertExpiration, MakeDate(2001, 10, 20));
    EXPECT_EQ(v.Attendance.substr(40, 5), "VVVVV");
    EXPECT_EQ(rec(1).CertWarning, -2);
    EXPECT_FLOAT_EQ(rec(2).WristMax, 1234.5f);
    EXPECT_EQ(rec(2).WristEnable, 1);
}

// --- the line format and the ID field -------------------------------------------

TEST_F(NamesTest, ShortLineTakesTheDefaultsAndIsWrittenInFull) {
    writeNames("Doe, Jane, 123\r\n");
    ASSERT_TRUE(ReadNamesFile());
    const EmployeeRecord& r = rec(0);
    EXPECT_EQ(r.FullName, "Doe, Jane");
    EXPECT_EQ(r.EmployeeId, "-123");
    EXPECT_EQ(r.Badge, "123");
    EXPECT_FLOAT_EQ(r.WristMin, -1.0f);
    EXPECT_EQ(r.WristEnable, -1);
    EXPECT_EQ(r.Status, "E");
    EXPECT_EQ(r.StatusStart, MakeDate(2026, 12, 26));
    EXPECT_EQ(r.CertExpiration, MakeDate(2026, 12, 26));
    EXPECT_EQ(r.CertType, "1");
    EXPECT_EQ(r.Attendance, std::string(372, 'A'));
    std::string line = FormatNamesLine(0);
    EXPECT_EQ(line.size(), 503u);
    EXPECT_EQ(line.substr(0, 43), "Doe, Jane,           -123:123,             ");
    EXPECT_EQ(line.substr(43, 80),
              "-1.000, -1.00, -1.000, -1.00, -1, -1, E, 12/26/2026, 12/26/2026, 1, 12/26/2026, ");
    EXPECT_EQ(line.substr(line.size() - 9), "A, 0, , 0");
}

TEST_F(NamesTest, IdFieldCarriesTheBadgeUnlessItEqualsTheIdNumber) {
    struct Case {
        const char* id;
        const char* badge;
        const char* written;
        const char* idRead;
        const char* badgeRead;
    };
    const Case cases[] = {
        {"7-123", "123", "7-123:123", "7-123", "123"},
        {"7-123", "999", "7-123:999", "7-123", "999"},
        {"7-123", "-123", "7-123", "7-123", "123"},  // the comparison text keeps its "-"
        {"123", "123", "123", "-123", "123"},
        {"", "", "0", "-0", "0"},  // an empty field would end the line
        {"", "55", ":55", "-", "55"},
    };
    EnsureEmployeeCapacity();
    G().EmployeeCount = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        G().Employees.Modify(0, [&](EmployeeRecord& r) {
            r.LastName = "Doe";
            r.FirstName = "Jane";
            r.EmployeeId = c.id;
            r.Badge = c.badge;
        });
        SetNewEmployeeDefaults(0);
        std::string line = FormatNamesLine(0);
        EXPECT_EQ(Trim(line.substr(21, 22)), std::string(c.written) + ",");
        writeNames(header() + line + "\r\n");
        ASSERT_TRUE(ReadNamesFile());
        EXPECT_EQ(rec(0).EmployeeId, c.idRead);
        EXPECT_EQ(rec(0).Badge, c.badgeRead);
    }
    // The default work group goes before an ID without one.
    G().WorkGroupDefaultId = "7";
    writeNames("A, B, 123\r\nC, D, -123\r\nE, F, 8-1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(rec(0).EmployeeId, "7-123");
    EXPECT_EQ(rec(1).EmployeeId, "7-123");
    EXPECT_EQ(rec(1).Badge, "123");
    EXPECT_EQ(rec(2).EmployeeId, "8-1");
}

TEST_F(NamesTest, EmptyFieldsAreWrittenAsTheReaderDefaultsSoLaterFieldsSurvive) {
    table(1);
    G().Employees.Modify(0, [](EmployeeRecord& r) {
        r.FirstName = "";
        r.Status = "";
        r.CertType = " ";
        r.CertWarning = 4;
        r.UpdateFlag = true;
        r.Attendance = "AX";  // padded to its width
    });
    writeNames(header() + FormatNamesLine(0) + "\r\n");
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(rec(0).FirstName, "zzz");
    EXPECT_EQ(rec(0).Status, "E");
    EXPECT_EQ(rec(0).CertType, "1");
    EXPECT_EQ(rec(0).CertWarning, 4);
    EXPECT_TRUE(rec(0).UpdateFlag);
    // Blanks that pad the attendance letters are part of the field.
    EXPECT_EQ(rec(0).Attendance, "AX" + std::string(370, ' '));
}

TEST_F(NamesTest, PaddingCountsCharactersNotBytes) {
    table(1);
    G().Employees.Modify(0, [](EmployeeRecord& r) {
        r.LastName = "Wiśniewska";
        r.FirstName = "Łucja";
        r.EmployeeId = "1-1";
        r.Badge = "1";
    });
    std::string line = FormatNamesLine(0);
    std::u16string u = Utf8ToUtf16(line);
    EXPECT_EQ(Utf16ToUtf8(u.substr(21, 5)), "1-1:1");
    EXPECT_EQ(u[43], u'-');
}

// --- the reader ------------------------------------------------------------------

TEST_F(NamesTest, ReaderFieldRules) {
    const std::string att(372, 'V');
    const std::string body =
        "\r\n"
        "no comma here\r\n"
        ", starts with a comma\r\n"
        "   # comment\r\n"
        "/ comment\r\n"
        "; comment\r\n"
        "' comment\r\n"
        "Solo,\r\n"                                                                         // 0
        "Short, Att, 1-1, 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 1/4/2020, " +
        std::string(371, 'V') + ", 5, pw, 1\r\n" +                                            // 1
        "Long, Att, 1-2, 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 1/4/2020, " + std::string(373, 'V') +
        ", 5, pw, 1\r\n" +                                                                    // 2
        "Tail, Ok, 1-3, 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 1/4/2020, " + att + ", 0, , 1\r\n" +  // 3
        "Last, Date, 1-4, 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 12-31-2030\r\n"          // 4
        "Bad, Number, 1-5, 1, 2, 3, 4x\r\n"                                                   // 5
        "Bad, Date, 1-6, 1, 2, 3, 4, 0, 0, S, 13/45, 1/3/2020\r\n"                            // 6
        "Pw, Last, 1-7, 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 1/4/2020, " + att + ", 0, kelp\r\n" +  // 7
        "Extra, Fields, 1-8, 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 1/4/2020, " + att +
        ", 0, p, 1, more, more\r\n" +                                                         // 8
        "Half, Even, 1-9, 1, 2, 3, 4, 2.5, -0.5\r\n";                                        // 9
    writeNames(body);
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(G().EmployeeCount, 10);

    EXPECT_EQ(rec(0).FullName, "Solo, zzz");
    EXPECT_EQ(rec(0).EmployeeId, "-0");
    EXPECT_EQ(rec(0).Status, "E");
    EXPECT_FLOAT_EQ(rec(0).WristMin, -1.0f);

    for (int i : {1, 2}) {
        EXPECT_EQ(rec(i).Attendance, std::string(372, 'A')) << i;
        EXPECT_EQ(rec(i).CertWarning, 0) << i;
        EXPECT_EQ(rec(i).Password, "") << i;
        EXPECT_FALSE(rec(i).UpdateFlag) << i;
        EXPECT_EQ(rec(i).CertExpiration, MakeDate(2020, 1, 4)) << i;
    }
    EXPECT_EQ(rec(3).Attendance, att);
    EXPECT_EQ(rec(3).CertWarning, 0);
    EXPECT_EQ(rec(3).Password, "");
    EXPECT_TRUE(rec(3).UpdateFlag);

    EXPECT_EQ(rec(4).CertExpiration, MakeDate(2030, 12, 31));
    EXPECT_FLOAT_EQ(rec(5).FootMin, 3.0f);
    EXPECT_FLOAT_EQ(rec(5).FootMax, -1.0f);  // "4x" as the last field is no number
    EXPECT_EQ(rec(6).StatusStart, MakeDate(2026, 12, 26));
    EXPECT_EQ(rec(6).StatusStop, MakeDate(2026, 12, 26));  // the line ended at the bad date
    EXPECT_EQ(rec(7).Password, "kelp");
    EXPECT_FALSE(rec(7).UpdateFlag);
    EXPECT_EQ(rec(8).Password, "p");
    EXPECT_TRUE(rec(8).UpdateFlag);
    EXPECT_EQ(rec(9).WristEnable, 2);
    EXPECT_EQ(rec(9).FootEnable, 0);
    EXPECT_EQ(list.items.size(), 10u);
    EXPECT_TRUE(host.messages.empty());
}

// A file of several megabytes is read in parts on several cores: every
// record lands in its place, a record without ID takes its place as ID,
// and a bad line or a full table is told as in a small file.
TEST_F(NamesTest, ALargeFileReadsAndWritesAsASmallOne) {
    const std::string att(372, 'V');
    const std::string hash = StorePassword("kelp");
    auto group = [&](int k) {
        const std::string n = std::to_string(k);
        return "# comment " + n + "\r\n\r\nSolo" + n + ",\r\nM\xFC" + n + ", J\xFCrgen, 5-" + n + "\r\nFull" + n +
               ", Att, 1-" + n + ", 1, 2, 3, 4, 0, 0, S, 1/2/2020, 1/3/2020, 2, 1/4/2020, " + att + ", 5, " + hash +
               ", 1\r\nNo comma " + n + "\r\n";
    };
    const int groups = 9000;  // about 4.5 MB
    std::string body = header();
    for (int k = 0; k < groups; ++k) body += group(k);
    ASSERT_GT(body.size(), 4u << 20);
    writeNames(body);
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(G().EmployeeCount, 3 * groups);
    for (int k = 0; k < groups; ++k) {
        const std::string n = std::to_string(k);
        const int at = 3 * k;
        ASSERT_EQ(rec(at).FullName, "Solo" + n + ", zzz") << k;
        ASSERT_EQ(rec(at).EmployeeId, "-" + std::to_string(at)) << k;
        ASSERT_EQ(rec(at).Badge, std::to_string(at)) << k;
        ASSERT_EQ(rec(at + 1).FullName, "Mü" + n + ", Jürgen") << k;
        ASSERT_EQ(rec(at + 1).EmployeeId, "5-" + n) << k;
        ASSERT_EQ(rec(at + 2).Password, hash) << k;
        ASSERT_EQ(rec(at + 2).Attendance, att) << k;
        ASSERT_TRUE(rec(at + 2).UpdateFlag) << k;
    }
    EXPECT_EQ(FindEmployeeByFullName("full8999, att"), 3 * groups - 1);
    EXPECT_TRUE(host.messages.empty());
    // What a later write compares with is each record as it was read, the
    // ID a record without one was given included.
    ASSERT_EQ(G().NamesBaseFingerprints.size(), static_cast<std::size_t>(3 * groups));
    for (int i = 0; i < 3 * groups; ++i)
        ASSERT_EQ(G().NamesBaseFingerprints[static_cast<std::size_t>(i)], detail::RecordFingerprint(rec(i))) << i;

    // Written back in order (in runs, on several cores), the file it
    // replaced kept whole as the newest copy.
    const std::string before = slurp(names());
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    EXPECT_TRUE(slurp(dir.file("NameModRot1.txt")) == before);  // megabytes: not printed
    std::string expected = header();
    for (int i = 0; i < G().EmployeeCount; ++i) expected += FormatNamesLine(i) + "\r\n";
    EXPECT_TRUE(slurp(names()) == expected);
    body = slurp(names());

    // The same file written in UTF-16, whose lines the read cuts itself,
    // reads as the same records.
    std::vector<std::string> lines;
    for (int i = 0; i < G().EmployeeCount; ++i) lines.push_back(FormatNamesLine(i));
    G().UnicodeOutputFiles = -1;
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    ASSERT_EQ(slurp(names()).substr(0, 2), "\xFF\xFE");
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(G().EmployeeCount, 3 * groups);
    for (int i = 0; i < G().EmployeeCount; ++i) ASSERT_EQ(FormatNamesLine(i), lines[static_cast<std::size_t>(i)]) << i;
    G().UnicodeOutputFiles = 0;

    // A bad line near the end, and one record more than the table holds.
    std::string full = header();
    full.reserve(100002 * 48);
    const std::string pad(30, 'f');
    for (int i = 0; i <= 100001; ++i) full += "N" + std::to_string(i) + ", " + pad + ", " + std::to_string(i) + "\r\n";
    struct Case {
        std::string body, reason;
    };
    const Case cases[] = {
        {body + "G, H, 1-1, 1, 2, 3, 4, 0, 99999\r\n" + group(groups), "Overflow"},
        {full, "Subscript out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeNames(c.body);
        host.messages.clear();
        EXPECT_FALSE(ReadNamesFile());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text,
                  "Error reading Names.txt . Make sure there are no extra carrage returns at the end of the file, and "
                  "that there are less than the maximim number of names. " + c.reason);
        EXPECT_EQ(G().EmployeeCount, 3 * groups);
        EXPECT_EQ(rec(3 * groups - 1).FullName, "Full8999, Att");
    }
}

TEST_F(NamesTest, WindowsCodePageLinesAreRead) {
    writeNames("M\xFCller, J\xFCrgen, 5-1\r\nPlain, Name, 5-2\r\n");
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(rec(0).FullName, "Müller, Jürgen");
    EXPECT_EQ(rec(1).FullName, "Plain, Name");
}

TEST_F(NamesTest, FailedReadsTellTheUserAndKeepTheTable) {
    writeNames("Keep, Me, 1-1\r\nKeep, Too, 1-2\r\n");
    ASSERT_TRUE(ReadNamesFile());
    const std::string stamp = G().NamesFileTimeStamp;
    const std::string readError5 =
        "Error reading Names.txt . Make sure there are no extra carrage returns at the end of the file, and that there "
        "are less than the maximim number of names. Overflow";
    struct Case {
        std::string body, message;
    };
    const Case cases[] = {
        {"", "Error reading Names.txt . Make sure there is at least one name in the file. "},
        {header(), "Did not find any names in the names.txt file.  Please add some by clicking Setup "
                   "All_User_Information."},
        {"A, B, 1-1, 1, 2, 3, 4, 40000, 0\r\n",
         "Error reading Names.txt . Make sure there is at least one name in the file. Overflow"},
        {header() + "A, B\r\nC, D\r\nE, F\r\nG, H, 1-1, 1, 2, 3, 4, 0, 0, S, 1/1/2020, 1/1/2020, 1, 1/1/2020, " +
             std::string(372, 'A') + ", 99999\r\n",
         readError5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        host.messages.clear();
        writeNames(c.body);
        EXPECT_FALSE(ReadNamesFile());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.message);
        EXPECT_EQ(host.messages[0].seconds, 180);
        EXPECT_EQ(G().EmployeeCount, 2);
        EXPECT_EQ(rec(1).FullName, "Keep, Too");
        EXPECT_EQ(FindEmployeeByFullName("keep, me"), 0);
        EXPECT_EQ(G().NamesFileTimeStamp, stamp);
        EXPECT_EQ(G().CurrentEmployeeIndex, -1);  // nobody is current
    }
}

TEST_F(NamesTest, OpeningRetriesTwentyTimesLettingEventsRun) {
    // Empty table: the user is told.
    EXPECT_FALSE(ReadNamesFile());
    EXPECT_EQ(host.doEventsCalls, 20);
    EXPECT_EQ(host.waitedMs, 5000);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string p = names().string();
    EXPECT_EQ(host.messages[0].text, "Error opening " + p + ".  Either add the " + p +
                                         " file, or set the path to the correct Names.txt file location in the "
                                         "directories window, or manually generate a new file by entering names in "
                                         "the Setup User information window. File not found");
    EXPECT_EQ(G().CurrentEmployeeIndex, -1);

    // The file appears while the reader waits.
    host.messages.clear();
    host.doEventsCalls = 0;
    host.onDoEvents = [&](int) {
        if (host.doEventsCalls == 3) writeNames("Late, Comer, 1-1\r\n");
    };
    EXPECT_TRUE(ReadNamesFile());
    EXPECT_EQ(host.doEventsCalls, 3);
    EXPECT_EQ(rec(0).FullName, "Late, Comer");

    // A table in memory: silent.
    host.onDoEvents = nullptr;
    fs::remove(names());
    host.messages.clear();
    EXPECT_FALSE(ReadNamesFile());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(G().EmployeeCount, 1);
}

TEST_F(NamesTest, CapacityIsOneHundredThousandAndOneRecords) {
    std::string body = header();
    body.reserve(100002 * 16);
    for (int i = 0; i <= 100000; ++i) body += "N" + std::to_string(i) + ", F, " + std::to_string(i) + "\r\n";
    writeNames(body);
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(G().EmployeeCount, 100001);
    EXPECT_EQ(rec(100000).FullName, "N100000, F");
    EXPECT_EQ(FindEmployeeByBadge("100000"), 100000);
    EXPECT_EQ(list.items.size(), 100002u);
    EXPECT_EQ(list.items[99999], " 100000. N99999, F");

    writeNames(body + "One, Toomany, 5\r\n");
    host.messages.clear();
    EXPECT_FALSE(ReadNamesFile());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Error reading Names.txt . Make sure there are no extra carrage returns at the end of the file, and that "
              "there are less than the maximim number of names. Subscript out of range");
    EXPECT_EQ(G().EmployeeCount, 100001);
}

// --- the writer ------------------------------------------------------------------

TEST_F(NamesTest, WriterRefusalsInOrder) {
    // Nothing to write.
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    EXPECT_EQ(host.lastMessage(), "There are no names to write, please enter a user name in the setup user window");

    // The names directory is missing, or holds no ordinary file.
    table(2);
    G().NamesDirectory = dir.str() + "missing/";
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    EXPECT_EQ(host.lastMessage(), "The names.txt file directory " + dir.str() +
                                      "missing/ can not be found.  Check the set directories window or the startup "
                                      "icon start location.");
    EXPECT_EQ(host.messages.back().seconds, 2);
    G().NamesDirectory = "";
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    EXPECT_FALSE(fs::exists(names()));

    // NAMES.TXT missing: the question decides.
    dir.write("README", "x");
    host.answers.push_back(host::Answer::No);
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text,
              "The names.txt file " + names().string() + " could not be found, so will create a new one.  Is this OK?");
    EXPECT_EQ(host.questions[0].buttons, host::Buttons::YesNo);
    EXPECT_FALSE(fs::exists(names()));
    host.answers.push_back(host::Answer::Yes);
    list.clears = 0;
    G().CurrentEmployeeIndex = 1;
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    EXPECT_EQ(fileLines().size(), 4u);
    EXPECT_EQ(list.clears, 1);
    EXPECT_EQ(G().CurrentEmployeeIndex, 0);
    EXPECT_TRUE(G().NamesFileTimeStamp.empty());  // the writer leaves it to the re-read

    // Read-only.
    ASSERT_TRUE(ReadNamesFile());
    ::chmod(names().c_str(), 0444);
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    EXPECT_EQ(host.lastMessage(), "The names.txt file is read only, so can not be modified.");
    ::chmod(names().c_str(), 0644);
}

TEST_F(NamesTest, FileNamesAreMatchedWithoutRegardToCase) {
    dir.write("Names.txt", "Lower, Case, 1-1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    EXPECT_FALSE(fs::exists(dir.file("NAMES.TXT")));
    EXPECT_NE(dir.read("Names.txt").find("Lower, Case"), std::string::npos);
    // The path the settings give is matched the same way.
    G().NamesFilePath = dir.str() + "NAMES.TXT";
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(rec(0).FullName, "Lower, Case");
}

// The writer's changes and another program's, both against the file they
// started from, as one table. Records are numbers here (their
// fingerprints); the result names where each record comes from.
TEST(NamesMergeOfChanges, EachSidesChangesKeptInPlaceOrNoneOnAClash) {
    using V = std::vector<uint64_t>;
    const V base{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        V ours, theirs;
        const char* merged;  // o<i>: our record i, t<i>: theirs; "clash": not merged
    } cases[] = {
        {"we add one, they add one", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 8}, "o0 o1 o2 o3 o4 o5 t6 o6"},
        {"we change everybody, they add one", {11, 12, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 6, 8},
         "o0 o1 o2 o3 o4 o5 t6"},
        {"we add one, they change everybody", {1, 2, 3, 4, 5, 6, 7}, {21, 22, 23, 24, 25, 26},
         "t0 t1 t2 t3 t4 t5 o6"},
        {"we add one, they sort and clear flags", {1, 2, 3, 4, 5, 6, 7}, {36, 35, 34, 33, 32, 31},
         "t0 t1 t2 t3 t4 t5 o6"},
        {"we change one, they delete another", {1, 12, 3, 4, 5, 6}, {1, 2, 3, 4, 6}, "o0 o1 o2 o3 o5"},
        {"we delete one, they insert before the next", {1, 2, 4, 5, 6}, {1, 2, 3, 9, 4, 5, 6},
         "o0 o1 t3 o2 o3 o4"},
        {"we insert after one they changed", {1, 2, 7, 3, 4, 5, 6}, {1, 22, 3, 4, 5, 6}, "o0 t1 o2 o3 o4 o5 o6"},
        {"both change one the same way", {1, 12, 3, 4, 5, 6}, {1, 12, 3, 4, 5, 6}, "o0 o1 o2 o3 o4 o5"},
        {"both add the same one", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, "o0 o1 o2 o3 o4 o5 o6"},
        {"we change nothing", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 9, 5}, "o0 o1 o2 t3 o4"},
        {"both change one differently", {1, 12, 3, 4, 5, 6}, {1, 22, 3, 4, 5, 6}, "clash"},
        {"we delete one they changed", {1, 2, 4, 5, 6}, {1, 2, 33, 4, 5, 6}, "clash"},
        {"we insert inside a run they replaced", {1, 2, 7, 3, 4, 5, 6}, {1, 22, 33, 4, 5, 6}, "clash"},
        {"we change everybody, they change one", {11, 12, 13, 14, 15, 16}, {1, 2, 3, 44, 5, 6}, "clash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto merged = detail::MergeRecordChanges(base, c.ours, c.theirs);
        std::string got = "clash";
        if (merged) {
            got.clear();
            for (const auto& m : *merged) got += (got.empty() ? "" : " ") + std::string(m.ours ? "o" : "t") + std::to_string(m.index);
        }
        EXPECT_EQ(got, c.merged);
    }
    // Equal records count as equal, whatever else: a fingerprint of every
    // field the file keeps.
    EmployeeRecord a;
    a.LastName = "Varrow";
    a.Attendance = std::string(AttendanceLength, 'A');
    EmployeeRecord b = a;
    EXPECT_EQ(detail::RecordFingerprint(a), detail::RecordFingerprint(b));
    b.FullName = "rebuilt by the reader";
    EXPECT_EQ(detail::RecordFingerprint(a), detail::RecordFingerprint(b));
    for (auto change : std::vector<std::function<void(EmployeeRecord&)>>{
             [](EmployeeRecord& r) { r.Attendance[200] = 'V'; }, [](EmployeeRecord& r) { r.UpdateFlag = true; },
             [](EmployeeRecord& r) { r.WristMax = 10; }, [](EmployeeRecord& r) { r.Password = "x"; },
             [](EmployeeRecord& r) { r.LastName = "Varro"; r.FirstName = "w"; }}) {
        EmployeeRecord c = a;
        change(c);
        EXPECT_NE(detail::RecordFingerprint(a), detail::RecordFingerprint(c));
    }
}

// A station saves NAMES.TXT while this one waits for the names lock with its
// new file made: once it has the lock, it reads that station's file and
// writes both changes, and keeps the file it replaced as the newest backup.
TEST_F(NamesTest, AChangeFoundUnderTheLockIsAppliedToTheFileNotWrittenOver) {
    writeNames(header() + "Ash, Al, 1-1:1\r\nBay, Bo, 1-2:2\r\n");
    ASSERT_TRUE(ReadNamesFile());
    G().Employees.Modify(0, [](EmployeeRecord& r) { r.FirstName = "Alan"; });
    const std::string theirs = header() + "Ash, Al, 1-1:1\r\nBay, Bo, 1-2:2\r\nCox, Cy, 1-3:3\r\n";
    NamesFileLock held(names());
    ASSERT_TRUE(held.Acquire());
    int waits = 0;
    host.onDoEvents = [&](int) {
        if (++waits != 1) return;
        // The other station: its enrolment, then its lock let go.
        ASSERT_TRUE(RewriteFileAtomic(names(), theirs));
        held.Release();
    };
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    host.onDoEvents = nullptr;
    EXPECT_GE(waits, 1);
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(G().EmployeeCount, 3);
    EXPECT_EQ(rec(0).FullName, "Ash, Alan");
    EXPECT_EQ(rec(2).FullName, "Cox, Cy");
    EXPECT_EQ(slurp(dir.file("NameModRot1.txt")), theirs);
    EXPECT_TRUE(messageShown("The names.txt file has been modified, so will reread it before rewriting it."));
    EXPECT_TRUE(LeftoverNamesTempFiles(names()).empty());
    EXPECT_TRUE(tempFiles().empty());

    // A lock another program never lets go: the write is given up after the
    // wait, saying so, and the file stays as it was.
    NamesFileLock stuck(names());
    ASSERT_TRUE(stuck.Acquire());
    SetNamesLockWait(std::chrono::milliseconds(300));
    G().Employees.Modify(1, [](EmployeeRecord& r) { r.FirstName = "Bob"; });
    const std::string before = slurp(names());
    host.messages.clear();
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    EXPECT_EQ(slurp(names()), before);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, stuck.BusyText());
    EXPECT_NE(host.messages[0].text.find("so it was not written"), std::string::npos);
    EXPECT_TRUE(tempFiles().empty());
    SetNamesLockWait(std::chrono::seconds(15));
}

TEST_F(NamesTest, AnotherProcessChangingTheFileIsReadInsteadOfTheRewrite) {
    writeNames(header() + "Mine, Old, 1-1:1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    G().Employees.Modify(0, [](EmployeeRecord& r) { r.FirstName = "Changed"; });

    // Another station saves the file, within the same second.
    std::string theirs = header() + "Mine, Th3, 1-1:1\r\nOther, Station, 2-2:2\r\n";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(RewriteFileAtomic(names(), theirs) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The caller hears that its change was lost: the file is read, not
    // written, and the table holds the other station's records.
    const std::string before = slurp(names());
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::ChangeLost);
    EXPECT_TRUE(messageShown("The names.txt file has been modified, so will reread it before rewriting it."));
    EXPECT_EQ(slurp(names()), before);
    EXPECT_FALSE(fs::exists(dir.file("NameModRot1.txt")));
    EXPECT_EQ(G().EmployeeCount, 2);
    EXPECT_EQ(rec(0).FullName, "Mine, Th3");
    EXPECT_EQ(G().NamesFileTimeStamp, NamesFileStamp(names()));
    // Told by the caller, not by the writer.
    host.messages.clear();
    TellNamesChangeNotMade(NamesWriteResult::ChangeLost, "The reset of the vacation and sick time");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, NamesChangeLostText("The reset of the vacation and sick time"));
    EXPECT_EQ(host.messages[0].text.rfind("The reset of the vacation and sick time was not saved", 0), 0u);
    TellNamesChangeNotMade(NamesWriteResult::NotWritten, "x");
    TellNamesChangeNotMade(NamesWriteResult::Written, "x");
    EXPECT_EQ(host.messages.size(), 1u);
    // The next write, on what was read, goes through.
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::Written);

    // A change that cannot be read back refuses the write: the other
    // station's file stays as it is.
    ASSERT_TRUE(ReadNamesFile());
    writeNames(header());
    host.messages.clear();
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::ChangeLost);
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(slurp(names()), header());
}

TEST_F(NamesTest, ReloadOnlyWhenTheFileChanged) {
    writeNames("A, B, 1-1\r\n");
    int reads = 0;
    list.clears = 0;
    ReloadNamesFileIfChanged();  // no stamp yet: read
    EXPECT_EQ(list.clears, ++reads);
    ReloadNamesFileIfChanged();
    EXPECT_EQ(list.clears, reads);
    // Two changes within one second, of equal size, saved the way the
    // stations save it.
    ASSERT_TRUE(RewriteFileAtomic(names(), "C, D, 1-1\r\n"));
    ReloadNamesFileIfChanged();
    EXPECT_EQ(list.clears, ++reads);
    EXPECT_EQ(rec(0).FullName, "C, D");
    ASSERT_TRUE(RewriteFileAtomic(names(), "E, F, 1-1\r\n"));
    ReloadNamesFileIfChanged();
    EXPECT_EQ(rec(0).FullName, "E, F");
    // Gone: nothing happens, nothing is said.
    fs::remove(names());
    host.messages.clear();
    ReloadNamesFileIfChanged();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.doEventsCalls, 0);
}

TEST_F(NamesTest, EveryRewriteKeepsFiveRotatingCopies) {
    writeNames("V0, F, 1-1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    std::vector<std::string> versions{slurp(names())};
    for (int k = 1; k <= 6; ++k) {
        G().Employees.Modify(0, [&](EmployeeRecord& r) { r.LastName = "V" + std::to_string(k); });
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        ASSERT_TRUE(ReadNamesFile());
        versions.push_back(slurp(names()));
    }
    // versions[6] is NAMES.TXT; NameModRot1 is the one before it, and so on.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(slurp(dir.file("NameModRot" + std::to_string(k) + ".txt")), versions[6 - k]) << k;
    EXPECT_FALSE(fs::exists(dir.file("NameModRot6.txt")));
    EXPECT_TRUE(tempFiles().empty());

    // Another program adds a line to NAMES.TXT in place: the backups stay as
    // they were. What a killed rewrite left beside NameModRot1.txt goes with
    // the next rewrite, which keeps the file with that line.
    ASSERT_TRUE(AppendRecord(names(), "V9, F, 1-9\r\n"));
    EXPECT_EQ(slurp(dir.file("NameModRot1.txt")), versions[5]);
    const std::string appended = slurp(names());
    dir.write(".NameModRot1.txt.tmp123", "left");
    ASSERT_TRUE(ReadNamesFile());
    G().Employees.Modify(0, [&](EmployeeRecord& r) { r.LastName = "V7"; });
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    EXPECT_EQ(slurp(dir.file("NameModRot1.txt")), appended);
    EXPECT_EQ(slurp(dir.file("NameModRot2.txt")), versions[5]);
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(NamesTest, BackupStepThatKeepsFailingIsReportedOnceAndTheWriteGoesOn) {
    writeNames("A, B, 1-1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    fs::create_directory(dir.file("NameModRot5.txt"));
    dir.write("NameModRot5.txt/block", "x");  // a full directory cannot be deleted
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("Could not back up " + names().string() + " because ", 0), 0u);
    EXPECT_EQ(host.messages[0].seconds, 2);
    // The rotation of a rewrite happens under the names lock, which no wait
    // may hold up: a failing step is not tried again.
    EXPECT_EQ(host.doEventsCalls, 0);
    EXPECT_TRUE(tempFiles().empty());
    // The Tools command's rotation still tries every step again after a second.
    host.messages.clear();
    RotateNameModBackups();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("Could not back up " + names().string() + " because ", 0), 0u);
    EXPECT_EQ(host.doEventsCalls, 16);
    EXPECT_EQ(host.waitedMs, 16000);
}

// The message says what happened: the new content is gone with its
// temporary file, and NAMES.TXT is as it was.
TEST_F(NamesTest, FailedRenameIsReportedWithTheRenameMessage) {
    table(1);
    dir.write("other", "x");
    fs::create_directories(dir.file("NAMES.TXT") / "in the way");
    host.answers.push_back(host::Answer::Yes);  // NAMES.TXT is no file: create it?
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    ASSERT_EQ(host.questions.size(), 2u);
    const std::string& t = host.questions[1].text;
    EXPECT_EQ(t.rfind(" Could not rename the new names file to " + names().string() + " . ", 0), 0u) << t;
    EXPECT_NE(t.find(".  The names.txt file was left as it was, so the change was not saved."), std::string::npos)
        << t;
    EXPECT_EQ(t.find("NameModRot1"), std::string::npos) << t;
    EXPECT_EQ(t.find("NamesTemp"), std::string::npos) << t;
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(fs::exists(dir.file("NAMES.TXT") / "in the way"));
}

TEST_F(NamesTest, ReadOrWriteDuringAnotherIsRefused) {
    table(1);
    dir.write("other", "x");
    host.answers.push_back(host::Answer::Yes);
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    fs::rename(names(), dir.file("held"));
    // The read waits for the missing file; a timer handler tries a write and
    // a read meanwhile.
    NamesWriteResult nestedWrite = NamesWriteResult::Written;
    bool nestedRead = true;
    host.onDoEvents = [&](int) {
        if (host.doEventsCalls == 1) {
            nestedWrite = WriteNamesFile();
            nestedRead = ReadNamesFile();
            ReloadNamesFileIfChanged();
            fs::rename(dir.file("held"), names());
        }
    };
    host.messages.clear();
    EXPECT_TRUE(ReadNamesFile());
    EXPECT_EQ(nestedWrite, NamesWriteResult::NotWritten);
    EXPECT_FALSE(nestedRead);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, host.messages[1].text);
    EXPECT_NE(host.messages[0].text.find("being read or written"), std::string::npos);
    // Afterwards both run again.
    host.onDoEvents = nullptr;
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::Written);
}

// --- the writer's contract ------------------------------------------------------

// A file that failed to read (one flag of 40000 among five good lines)
// leaves the table empty; a write then would replace the six lines by what
// the table holds. Every write is refused until a read succeeds.
TEST_F(NamesTest, AfterAFailedReadEveryWriteIsRefusedUntilAReadSucceeds) {
    table(5);
    std::string good = header();
    for (int i = 0; i < 5; ++i) good += FormatNamesLine(i) + "\r\n";
    const std::string bad = good + "Flag, Big, 1-9, 000.750, 010.00, 000.750, 010.00, 40000, -1, A\r\n";
    ResetSharedState();
    G().AppDirectory = dir.str();
    writeNames(bad);
    EXPECT_FALSE(ReadNamesFile());
    EXPECT_EQ(G().EmployeeCount, 0);

    // The editor's Append: one new record in the empty table.
    table(1, "New");
    host.messages.clear();
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, NamesReadFailedText);
    EXPECT_EQ(host.messages[0].text,
              "The names.txt file could not be read, so it will not be written until it reads correctly.");
    // So is the sort.
    host.answers.push_back(host::Answer::Yes);
    EXPECT_FALSE(SortNamesFile());
    EXPECT_EQ(host.lastMessage(), NamesReadFailedText);
    EXPECT_EQ(slurp(names()), bad);
    EXPECT_FALSE(fs::exists(dir.file("NameModRot1.txt")));

    // A read that fails again keeps it so; one that succeeds ends it.
    EXPECT_FALSE(ReadNamesFile());
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
    writeNames(good);
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(G().EmployeeCount, 5);
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    EXPECT_EQ(slurp(names()), good);
}

// The busy flag covers the read or write itself, not the messages and
// questions that follow it: another read meanwhile is not refused.
TEST_F(NamesTest, TheBusyFlagIsDownDuringMessagesAndQuestions) {
    auto busyShown = [&] {
        for (auto& m : host.messages)
            if (m.text.find("being read or written") != std::string::npos) return true;
        return false;
    };
    // The 180-second message of an empty file.
    writeNames("");
    bool nestedRead = false, once = false;
    host.onMessage = [&](const std::string&, int seconds) {
        if (seconds != 180 || once) return;
        once = true;
        writeNames("Read, Meanwhile, 1-1\r\n");
        nestedRead = ReadNamesFile();
    };
    EXPECT_FALSE(ReadNamesFile());
    EXPECT_TRUE(nestedRead);
    EXPECT_EQ(rec(0).FullName, "Read, Meanwhile");
    EXPECT_FALSE(busyShown());

    // The question whether to create a missing NAMES.TXT.
    host.onMessage = nullptr;
    fs::remove(names());
    dir.write("README", "x");
    table(2);
    host.onAsk = [&](const std::string&) { ReloadNamesFileIfChanged(), ReadNamesFile(); };
    host.answers.push_back(host::Answer::Yes);
    EXPECT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    host.onAsk = nullptr;
    EXPECT_FALSE(busyShown());
    EXPECT_EQ(fileLines().size(), 4u);
}

// The reader skips a line whose last name is blank or begins with #, /, ;
// or ', so such a record would vanish at the next rewrite: the writer
// refuses it, and a comma in any field, which would split the line.
TEST_F(NamesTest, ARecordTheReaderWouldNotTakeBackIsNeverWritten) {
    for (const char* name : {"", "   ", "#Marrow", "/Marrow", ";Marrow", "'Marrow", "  ;Marrow", "Mar,row"})
        EXPECT_FALSE(IsStorableLastName(name)) << '"' << name << '"';
    for (const char* name : {"Marrow", "O'Neil", "  Marrow ", "Dü#rer"})
        EXPECT_TRUE(IsStorableLastName(name)) << name;

    table(3);
    dir.write("README", "x");
    host.answers.push_back(host::Answer::Yes);
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    ASSERT_TRUE(ReadNamesFile());
    const std::string before = slurp(names());
    struct Case {
        const char* what;
        std::function<void(EmployeeRecord&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"comment", [](EmployeeRecord& r) { r.LastName = ";Marrow"; }, LastNameRefusedText},
        {"blanks", [](EmployeeRecord& r) { r.LastName = "   "; }, LastNameRefusedText},
        {"attendance", [](EmployeeRecord& r) { r.Attendance[5] = ','; }, "A field holds a comma or a line break."},
        {"first name", [](EmployeeRecord& r) { r.FirstName = "An\r\nn"; }, "A field holds a comma or a line break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ReadNamesFile());
        G().Employees.Modify(1, c.change);
        host.messages.clear();
        EXPECT_EQ(WriteNamesFile(), NamesWriteResult::NotWritten);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text.rfind("The names.txt file was not written, because record 2 (", 0), 0u)
            << host.messages[0].text;
        EXPECT_NE(host.messages[0].text.find(c.reason), std::string::npos) << host.messages[0].text;
        EXPECT_EQ(slurp(names()), before);
    }
    // The sort writes records too.
    host.answers.push_back(host::Answer::Yes);
    EXPECT_FALSE(SortNamesFile());
    EXPECT_EQ(slurp(names()), before);
}

// One read-only test: no write bit (which counts for root, whom access()
// lets write anything), or a file this process may not write.
TEST_F(NamesTest, ReadOnlyIsTheWriteBitsOrTheRightToWrite) {
    writeNames("A, B, 1-1\r\n");
    EXPECT_FALSE(IsReadOnlyFile(names()));
    EXPECT_FALSE(IsReadOnlyFile(dir.file("missing.txt")));
    ASSERT_EQ(::chmod(names().c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnlyFile(names()));
    ASSERT_EQ(::chmod(names().c_str(), 0644), 0);
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to set up";
    // A file of root's, 0644, as another user sees it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        _exit(IsReadOnlyFile(names()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An older file's plain passwords are hashed for the rewrite, spread over
// the machine's cores; the table keeps the hashed forms so the next write
// does not hash again.
TEST_F(NamesTest, PlainPasswordsAreHashedOnceForTheRewrite) {
    const int n = 40;
    table(n);
    for (int i = 0; i < n; ++i) G().Employees.Modify(i, [&](EmployeeRecord& r) { r.Password = "pw" + std::to_string(i); });
    G().Employees.Modify(7, [](EmployeeRecord& r) { r.Password.clear(); });
    dir.write("README", "x");
    host.answers.push_back(host::Answer::Yes);
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    std::vector<std::string> held;
    for (int i = 0; i < n; ++i) held.push_back(rec(i).Password);
    EXPECT_EQ(held[7], "");
    ASSERT_TRUE(ReadNamesFile());
    for (int i = 0; i < n; ++i) {
        if (i == 7) continue;
        EXPECT_TRUE(IsHashedPassword(rec(i).Password)) << i;
        EXPECT_EQ(rec(i).Password, held[static_cast<std::size_t>(i)]) << i;
        EXPECT_TRUE(PasswordMatches("pw" + std::to_string(i), rec(i).Password)) << i;
        EXPECT_FALSE(PasswordMatches("pw" + std::to_string(i + 1), rec(i).Password)) << i;
    }
    EXPECT_EQ(slurp(names()).find(", pw1, "), std::string::npos);
    EXPECT_TRUE(tempFiles().empty());
}

// A rewrite killed at any moment leaves NAMES.TXT whole: the old content
// until the rename, the new one after it.
TEST_F(NamesTest, RewriteKilledMidwayLeavesAReadableFile) {
    writeNames(header() + "Old, Content, 1-1:1\r\n");
    const std::string old = slurp(names());
    table(100000, "New");
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipefd[0]);
            static int out;
            out = pipefd[1];
            if (variant == 0) {
                // Stop just before the rename.
                SetRewriteInterruptHook([](const fs::path&) {
                    (void)!write(out, "x", 1);
                    for (;;) pause();
                    return true;
                });
            } else {
                (void)!write(out, "x", 1);
            }
            G().NamesFileTimeStamp.clear();
            WriteNamesFile();
            _exit(0);
        }
        close(pipefd[1]);
        pollfd pfd{pipefd[0], POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 60000), 1);
        char c;
        ASSERT_EQ(read(pipefd[0], &c, 1), 1);
        if (variant == 1) {
            // Kill while the temporary file is being written.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (tempFiles().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipefd[0]);
        const std::string now = slurp(names());
        if (variant == 0) {
            EXPECT_EQ(now, old);
        }
        // Whatever the moment, the file reads.
        EnsureEmployeeCapacity();
        G().EmployeeCount = 0;
        host.messages.clear();
        EXPECT_TRUE(ReadNamesFile());
        EXPECT_TRUE(G().EmployeeCount == 1 || G().EmployeeCount == 100000) << G().EmployeeCount;
        for (auto& t : tempFiles()) fs::remove(dir.file(t));
        table(100000, "New");
    }
}

// A rewrite killed before its rename leaves its new file beside NAMES.TXT.
// The next start names it and, once NAMES.TXT was read whole, removes it;
// after a read that fails it is kept, and the message, which asks the user
// to look at it, stays until it is closed. A file a living writer holds is
// nobody's leftover.
std::function<void()> gStopRewrite;

TEST_F(NamesTest, ALeftoverOfAKilledRewriteIsNamedAtTheNextStartAndRemovedAfterAWholeRead) {
    writeNames(header() + "Old, Content, 1-1:1\r\n");
    const std::string old = slurp(names());
    table(2000, "New");
    // Two rewrites killed before their renames.
    for (int k = 0; k < 2; ++k) {
        vtest::KilledChild child([&](const std::function<void()>& stop) {
            gStopRewrite = stop;
            SetRewriteInterruptHook([](const fs::path&) {
                gStopRewrite();
                return true;
            });
            G().NamesFileTimeStamp.clear();
            WriteNamesFile();
        });
        ASSERT_TRUE(child.KillWhenStopped());
    }
    EXPECT_EQ(slurp(names()), old);
    const std::vector<fs::path> left = LeftoverNamesTempFiles(names());
    ASSERT_EQ(left.size(), 2u) << "the new files of both";

    // A writer of another program at work: its file is not touched.
    NamesTempFile living;
    std::string error;
    ASSERT_TRUE(living.Write(names(), "being written", names(), {}, error)) << error;
    EXPECT_EQ(LeftoverNamesTempFiles(names()), left);

    struct Start {
        const char* what;
        bool readable;
    } starts[] = {{"a file that fails to read keeps them", false}, {"a whole read removes them", true}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        if (!start.readable) writeNames(old + "Flag, Big, 1-9, 000.750, 010.00, 000.750, 010.00, 40000, -1, A\r\n");
        else writeNames(old);
        ResetSharedState();
        host.messages.clear();
        host.questions.clear();
        EXPECT_EQ(ReadNamesFile(), start.readable);
        std::string names;
        for (const fs::path& p : left) names += (names.empty() ? "" : ", ") + p.string();
        if (start.readable) {
            EXPECT_EQ(host.lastMessage(), "An interrupted rewrite of the names file left " + names + " behind.  " +
                                              this->names().string() + " was read whole, so they have been removed.");
            for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
        } else {
            ASSERT_EQ(host.questions.size(), 1u);
            EXPECT_EQ(host.questions[0].buttons, host::Buttons::Ok);
            EXPECT_EQ(host.questions[0].text.rfind("An interrupted rewrite of the names file left " + names +
                                                       " behind.  They were kept, because ",
                                                   0),
                      0u)
                << host.questions[0].text;
            for (const fs::path& p : left) EXPECT_TRUE(fs::exists(p)) << p;
            // Named once a run: the clock's next re-read says nothing more.
            host.questions.clear();
            ReadNamesFile();
            EXPECT_TRUE(host.questions.empty());
        }
        EXPECT_TRUE(fs::exists(living.Path()));
    }
    SetRewriteInterruptHook(nullptr);
}

// --- small routines -----------------------------------------------------------

// A date field before 1900 (month or day 0, as some tools write an unset
// date) is no date: the rest of the line is read on, and the field is written
// 00/00/0000, which reads as no date again, so no date moves on a rewrite.
TEST_F(NamesTest, NoDateFormsReadAsNoDateAndComeBackUnchanged) {
    writeNames("Start, F, 1-1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    table(3);
    G().Employees.Modify(0, [](EmployeeRecord& r) {
        r.CertWarning = 3;
        r.UpdateFlag = true;
        r.Attendance[7] = 'V';
    });
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    std::vector<std::string> lines = fileLines();
    ASSERT_EQ(lines.size(), 5u);
    auto replaceNth = [](std::string& line, const std::string& from, const std::string& to, int nth) {
        std::size_t at = std::string::npos;
        for (int k = 0; k <= nth; ++k) at = line.find(from, at == std::string::npos ? 0 : at + 1);
        ASSERT_NE(at, std::string::npos) << line;
        line.replace(at, from.size(), to);
    };
    replaceNth(lines[2], "01/25/2027", "00/00/0000", 0);   // certification expiry
    replaceNth(lines[3], "12/26/2026", "0/0/1900", 1);      // status stop
    replaceNth(lines[4], "12/26/2026", "00/00/0000", 0);    // status start
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    writeNames(text);

    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(G().EmployeeCount, 3);
    EXPECT_EQ(rec(0).CertExpiration, 0);
    EXPECT_EQ(rec(0).CertWarning, 3);
    EXPECT_TRUE(rec(0).UpdateFlag);
    EXPECT_EQ(rec(0).Attendance[7], 'V');
    EXPECT_EQ(rec(1).StatusStop, 0);
    EXPECT_EQ(rec(1).CertExpiration, MakeDate(2027, 1, 25));
    EXPECT_EQ(rec(2).StatusStart, 0);
    EXPECT_EQ(rec(2).StatusStop, MakeDate(2026, 12, 26));

    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    const std::string once = slurp(names());
    replaceNth(lines[3], "0/0/1900", "00/00/0000", 0);
    EXPECT_EQ(fileLines(), lines);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ReadNamesFile());
        ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
        EXPECT_EQ(slurp(names()), once);
    }
    EXPECT_EQ(rec(0).CertExpiration, 0);
}

TEST_F(NamesTest, DateAndCommaRoutines) {
    EXPECT_TRUE(IsValidDateText("12/31/2024"));
    EXPECT_TRUE(IsValidDateText("1-2-99"));
    EXPECT_FALSE(IsValidDateText("12/31"));
    EXPECT_FALSE(IsValidDateText(""));
    host.setClock(2024, 6, 1);
    EXPECT_EQ(FixTwoDigitYear(MakeDate(1993, 5, 17)), MakeDate(2093, 5, 17));
    EXPECT_EQ(FixTwoDigitYear(MakeDate(1994, 5, 17)), MakeDate(1994, 5, 17));
    EXPECT_EQ(FixTwoDigitYear(MakeDate(1993, 5, 17) + 0.5), MakeDate(2093, 5, 17) + 0.5);

    EXPECT_EQ(RemoveCommas("no commas"), "no commas");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(RemoveCommas("a,b,,c"), "a b  c");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Sorry, commas will be removed from: a,b,,c");
    EXPECT_EQ(host.messages[0].seconds, 2);
}

// --- upkeep ----------------------------------------------------------------------

TEST_F(NamesTest, NameListHoldsOneItemPerEmployeeAndABlankOneFromSixty) {
    for (int n : {0, 1, 59, 60}) {
        SCOPED_TRACE(n);
        table(n);
        G().CurrentEmployeeIndex = -1;
        FillNameList();
        EXPECT_EQ(G().CurrentEmployeeIndex, 0);
        ASSERT_EQ(list.items.size(), static_cast<std::size_t>(n >= 60 ? n + 1 : n));
        if (n >= 1) {
            EXPECT_EQ(list.items[0], "     1. Name0, F");
            EXPECT_EQ(list.selected, 0);
        } else {
            EXPECT_EQ(list.selected, -1);
        }
        if (n >= 60) {
            EXPECT_EQ(list.items.back(), "   ");
        }
    }
    EXPECT_EQ(NameListItemText(99999, "Doe, Jane"), " 100000. Doe, Jane");
    EXPECT_EQ(NameListItemText(9, "X"), "    10. X");
}

TEST_F(NamesTest, SortAsksThenWritesSortedWithoutDuplicates) {
    struct R {
        const char* last;
        const char* first;
        const char* id;
    };
    const R rows[] = {
        {"smith", "anna", "1-5"},  // 0
        {"Brown", "Zed", "1-1"},   // 1
        {"SMITH", "ANNA", "1-6"},  // 2: same name as 0 in capitals: dropped
        {"Adams", "Bob", "1-1"},   // 3: same ID as 1, sorts first: 1 is dropped
        {"Clark", "Cy", "1-a"},    // 4
        {"Clark", "Al", "1-A"},    // 5: IDs differ in case: both stay
        {"Ärger", "Eve", "1-9"},   // 6: sorts after the ASCII letters
    };
    EnsureEmployeeCapacity();
    for (int i = 0; i < 7; ++i) {
        G().Employees.Modify(i, [&](EmployeeRecord& r) {
            r.LastName = rows[i].last;
            r.FirstName = rows[i].first;
            r.EmployeeId = rows[i].id;
            r.Badge = "b";
        });
        SetNewEmployeeDefaults(i);
    }
    G().EmployeeCount = 7;
    const std::string before = header() + "Untouched, File, 1-1\r\n";
    writeNames(before);

    host.answers.push_back(host::Answer::No);
    SortNamesFile();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text,
              "Are you sure you want to put the users names in alphabetical order?  This will also delete duplicate "
              "names and duplicate ID numbers.");
    EXPECT_EQ(host.questions[0].buttons, host::Buttons::YesNo);
    EXPECT_EQ(slurp(names()), before);

    host.answers.push_back(host::Answer::Yes);
    G().UnicodeOutputFiles = -1;
    list.clears = 0;
    SortNamesFile();
    const std::string bytes = slurp(names());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    auto lines = DecodeTextBytes(bytes).lines;
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], SortedNamesHeaderLine1);
    EXPECT_NE(lines[0].find("string of 365 attendance chars"), std::string::npos);
    EXPECT_EQ(lines[1], "# Example:  Varrow, Tobin, 1234, .075, 10.12, .05, 50.0, -1, 0, V 10/14/1997, 10/20/1997, 1, "
                        "10/20/2001");
    const char* expected[] = {"Adams, Bob", "Clark, Al", "Clark, Cy", "smith, anna", "Ärger, Eve"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(lines[2 + k].rfind(expected[k], 0), 0u) << lines[2 + k];
    EXPECT_TRUE(tempFiles().empty());
    // The list is refilled from the table, which keeps its order.
    EXPECT_EQ(list.clears, 1);
    EXPECT_EQ(list.items[1], "     2. Brown, Zed");

    // The sorted file reads back.
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(G().EmployeeCount, 5);
    EXPECT_EQ(rec(4).FullName, "Ärger, Eve");
}

TEST_F(NamesTest, BackupRotationKeepsSevenGenerations) {
    writeNames("current");
    for (int k = 1; k <= 7; ++k) dir.write("NameBakRot" + std::to_string(k) + ".txt", "gen" + std::to_string(k));
    RotateNameBakBackups();
    EXPECT_EQ(dir.read("NameBakRot1.txt"), "current");
    for (int k = 2; k <= 7; ++k) EXPECT_EQ(dir.read("NameBakRot" + std::to_string(k) + ".txt"), "gen" + std::to_string(k - 1));
    EXPECT_FALSE(fs::exists(dir.file("NameBakRot8.txt")));
    EXPECT_TRUE(host.messages.empty());
}

class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
    ~WorkingDirectory() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST_F(NamesTest, NamesAreSentToEveryReachableStation) {
    vtest::TempDir s1, s2;
    std::ofstream(s1.path() / "LOG.TXT") << "x";
    std::ofstream(s2.path() / "names.TXT") << "old names";
    const fs::path missing = dir.file("nowhere");
    WorkingDirectory wd(dir.path());

    SendNamesToStations();
    EXPECT_EQ(host.lastMessage(), "Could not find the file list file NetList.txt");
    EXPECT_EQ(host.messages.back().seconds, 3);

    writeNames("the names\r\n");
    dir.write("netlist.txt", s1.path().string() + "\r\n\r\n" + missing.string() + "\r\n" + s2.path().string() + "\r\n");
    host.messages.clear();
    SendNamesToStations();
    EXPECT_EQ(slurp(s1.path() / "Names.txt"), "the names\r\n");
    EXPECT_EQ(slurp(s2.path() / "names.TXT"), "the names\r\n");
    EXPECT_FALSE(fs::exists(s2.path() / "Names.txt"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, missing.string() +
                                         " can not be accessed to send the names.txt file to, or their are no other "
                                         "files in the directory.  Please check the network connections");
    // Nothing else is left beside the station's file but the names lock.
    int entries = 0;
    for (auto& e : fs::directory_iterator(s2.path()))
        if (e.path() != NamesLockFileOf(s2.path() / "names.TXT")) ++entries;
    EXPECT_EQ(entries, 1);
}

// The sort and the sending honour write protection as the writer does: a
// rename over a file ignores its permissions.
TEST_F(NamesTest, SortAndSendLeaveWriteProtectedFilesAlone) {
    const std::string before = header() + "Zeta, Zed, 1-2\r\nAlpha, Al, 1-1\r\n";
    writeNames(before);
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_EQ(::chmod(names().c_str(), 0444), 0);
    host.answers.push_back(host::Answer::Yes);
    EXPECT_FALSE(SortNamesFile());
    EXPECT_EQ(host.lastMessage(), "The names.txt file is read only, so can not be modified.");
    EXPECT_EQ(slurp(names()), before);
    ASSERT_EQ(::chmod(names().c_str(), 0644), 0);

    vtest::TempDir station;
    const fs::path theirs = station.path() / "Names.txt";
    std::ofstream(theirs) << "station names";
    ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
    WorkingDirectory wd(dir.path());
    dir.write("NetList.txt", station.path().string() + "\r\n");
    host.messages.clear();
    SendNamesToStations();
    EXPECT_EQ(slurp(theirs), "station names");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Could not copy Names.txt to " + theirs.string() +
                                         ".  Make sure the test station names.txt file is not open or write protected.");
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    SendNamesToStations();
    EXPECT_EQ(slurp(theirs), before);
}

// The sort works on the table in memory: after another station saved the
// file, it sorts what that station saved instead of writing over it.
TEST_F(NamesTest, SortAfterAnotherStationSavedSortsWhatItSaved) {
    writeNames(header() + "Mine, Only, 1-1\r\n");
    ASSERT_TRUE(ReadNamesFile());
    ASSERT_TRUE(RewriteFileAtomic(names(), header() + "Zeta, Zed, 1-2\r\nMine, Only, 1-1\r\nAlpha, Al, 1-3\r\n"));
    host.answers.push_back(host::Answer::Yes);
    ASSERT_TRUE(SortNamesFile());
    EXPECT_TRUE(messageShown("The names.txt file has been modified, so will reread it before rewriting it."));
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("Alpha, Al", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Mine, Only", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Zeta, Zed", 0), 0u);
}

// A NAMES.TXT that is a symbolic link to a shared file stays a link: the
// rewrite, the sort and the sending replace the file it names, in that
// file's directory.
TEST_F(NamesTest, ALinkedNamesFileStaysALink) {
    vtest::TempDir shared;
    const fs::path target = shared.path() / "shared_names.txt";
    std::ofstream(target, std::ios::binary) << header() << "Zeta, Zed, 1-2\r\nAlpha, Al, 1-1\r\n";
    fs::create_symlink(target, names());
    ASSERT_TRUE(ReadNamesFile());
    G().Employees.Modify(0, [](EmployeeRecord& r) { r.FirstName = "Zack"; });
    ASSERT_EQ(WriteNamesFile(), NamesWriteResult::Written);
    EXPECT_TRUE(fs::is_symlink(names()));
    EXPECT_EQ(fs::read_symlink(names()), target);
    EXPECT_NE(slurp(target).find("Zeta, Zack"), std::string::npos);
    EXPECT_TRUE(tempFiles().empty());
    ASSERT_TRUE(ReadNamesFile());

    host.answers.push_back(host::Answer::Yes);
    ASSERT_TRUE(SortNamesFile());
    EXPECT_TRUE(fs::is_symlink(names()));
    EXPECT_EQ(DecodeTextBytes(slurp(target)).lines.at(2).rfind("Alpha, Al", 0), 0u);

    // A station's Names.txt that links elsewhere.
    vtest::TempDir station, elsewhere;
    const fs::path stationFile = elsewhere.path() / "names_of_station.txt";
    std::ofstream(stationFile) << "old";
    fs::create_symlink(stationFile, station.path() / "Names.txt");
    WorkingDirectory wd(dir.path());
    dir.write("NetList.txt", station.path().string() + "\r\n");
    SendNamesToStations();
    EXPECT_TRUE(fs::is_symlink(station.path() / "Names.txt"));
    EXPECT_EQ(slurp(stationFile), slurp(target));
}

}  // namespace
