/*
 * Checks the employee table from single text fields up to whole-table changes. Records live in the
 * shared state behind G(), so the fixture first sets the clock and the default limits, then its
 * tests fill slots through put. Filling a slot does not count it: a test sets EmployeeCount itself
 * before it expects a look-up to find the record. Look-up results are held against plain scans or
 * known positions, and deletion is followed through to NAMES.TXT, the current index and the host's
 * messages.
 */
#include "core/employee.h"

#include <gtest/gtest.h>

#include <random>

#include "core/formatting.h"
#include "core/names.h"
#include "platform/textfile.h"
#include "core/state.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// The dash is split off before the colon is looked for: "123:45-6" has the group "123:45", and the
// "6" left over has no colon, so it serves as both ID and badge. Blanks go at the ends of a part
// but stay inside it ("12 3"), and leading zeros are kept.
struct IdCase {
    const char* field;
    const char* group;
    const char* id;
    const char* badge;
};

TEST(EmployeeIdField, PartsOfTheIdField) {
    const IdCase cases[] = {
        {"7-123:456", "7", "123", "456"},  {"7-123", "7", "123", "123"},     {"123:456", "", "123", "456"},
        {"123", "", "123", "123"},         {"-123", "", "123", "123"},       {"123:45-6", "123:45", "6", "6"},
        {" 7 - 12 3 : 9 ", "7", "12 3", "9"}, {"", "", "", ""},              {"QA-0042:0042", "QA", "0042", "0042"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(GetGroupPart(c.field), c.group);
        EXPECT_EQ(GetIdPart(c.field), c.id);
        EXPECT_EQ(GetBadgePart(c.field), c.badge);
    }
}

TEST(EmployeeText, RemoveBlanksAndCommaName) {
    // Control characters such as \x01 go along with the blanks, while the bytes above 0x7F that
    // make up Ü must stay.
    EXPECT_EQ(RemoveBlanks(" 12\t34\r\n5 6\x01Ü"), "123456Ü");
    EXPECT_EQ(LastFirstToCommaName("Tobin Varrow"), "Varrow, Tobin");
    // The last blank marks off the last name, and the doubled blank leaves none behind the first
    // names. A text without a blank comes back unchanged, but a blank at the very end counts as
    // the separator, so "Cher " has an empty last name.
    EXPECT_EQ(LastFirstToCommaName("Mary Ann  Smith"), "Smith, Mary Ann");
    EXPECT_EQ(LastFirstToCommaName("Cher"), "Cher");
    EXPECT_EQ(LastFirstToCommaName("Cher "), ", Cher");
}

TEST(EmployeeText, LetterCaseBeyondAscii) {
    // ß stays as it is because it has no one-letter capital in the common mapping, and ÿ turns
    // into a letter outside Latin-1.
    EXPECT_EQ(UpperCaseText("müller straße ÿ ąę łódź ελένη юля"), "MÜLLER STRAßE Ÿ ĄĘ ŁÓDŹ ΕΛΈΝΗ ЮЛЯ");
    EXPECT_EQ(LowerCaseText("MÜLLER ŁÓDŹ ΕΛΈΝΗ ЮЛЯ Ё"), "müller łódź ελένη юля ё");
    EXPECT_EQ(FitAttendance("AB").size(), 372u);
    EXPECT_EQ(FitAttendance(std::string(400, 'X')), std::string(372, 'X'));
    // The fixed length counts UTF-16 units, not bytes. Ä and Ö take two bytes each in UTF-8, so
    // this text is longer than 372 bytes although it has 372 units.
    EXPECT_EQ(Utf16Length(FitAttendance("ÄÖ")), 372u);
}

class EmployeeTableTest : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    // The defaults must be in place before put, which copies them into the record, and the slots
    // must exist before a record is modified.
    void SetUp() override {
        host.setClock(2026, 12, 26);
        G().WristRMinDefault = 0.75f;
        G().WristRMaxDefault = 10.0f;
        G().FootRMinDefault = -1.0f;
        G().FootRMaxDefault = 99.98f;
        G().WristRequiredDefault = -1;
        G().FootRequiredDefault = 0;
        EnsureEmployeeCapacity();
    }
    // The names are stored first because SetNewEmployeeDefaults builds FullName from them.
    // EmployeeCount is left alone, so the record stays invisible to look-ups until the count
    // covers its slot.
    void put(int32_t i, const std::string& last, const std::string& first, const std::string& id,
             const std::string& badge) {
        G().Employees.Modify(i, [&](EmployeeRecord& r) {
            r.LastName = last;
            r.FirstName = first;
            r.EmployeeId = id;
            r.Badge = badge;
        });
        SetNewEmployeeDefaults(i);
    }
};

TEST_F(EmployeeTableTest, CapacityAndNewRecordDefaults) {
    EXPECT_EQ(G().MaxUsers, 100000);
    // One slot more than MaxUsers, so the indexes run from 0 to 100000.
    EXPECT_EQ(G().Employees.Slots(), 100001);
    // A slot that held another employee keeps no trace of him.
    G().Employees.Modify(5, [](EmployeeRecord& r) {
        r.CertWarning = 7;
        r.Password = "old";
        r.UpdateFlag = true;
        r.Status = "V";
    });
    put(5, "Doe", "Jane", "-55", "55");
    const EmployeeRecord& r = G().Employees[5];
    EXPECT_EQ(r.FullName, "Doe, Jane");
    EXPECT_FLOAT_EQ(r.WristMin, 0.75f);
    EXPECT_FLOAT_EQ(r.WristMax, 10.0f);
    EXPECT_FLOAT_EQ(r.FootMin, -1.0f);
    EXPECT_FLOAT_EQ(r.FootMax, 99.98f);
    EXPECT_EQ(r.WristEnable, -1);
    EXPECT_EQ(r.FootEnable, 0);
    EXPECT_EQ(r.Status, "A");
    EXPECT_EQ(r.StatusStart, MakeDate(2026, 12, 26));
    EXPECT_EQ(r.StatusStop, MakeDate(2026, 12, 26));
    EXPECT_EQ(r.Attendance, std::string(372, 'A'));
    EXPECT_EQ(r.CertType, "1");
    // Thirty days after the clock's December 26, which also takes the date across the end of the
    // year.
    EXPECT_EQ(r.CertExpiration, MakeDate(2027, 1, 25));
    EXPECT_EQ(r.CertWarning, 0);
    EXPECT_EQ(r.Password, "");
    EXPECT_FALSE(r.UpdateFlag);
    // A second call keeps the records.
    EnsureEmployeeCapacity();
    EXPECT_EQ(G().Employees[5].FullName, "Doe, Jane");
}

// Look-ups through the index agree with a scan in table order, through every
// kind of change, and never see slots at EmployeeCount and above.
TEST_F(EmployeeTableTest, IndexAgreesWithAScanInTableOrder) {
    // The fixed seed gives the same numbers in every run. The compiler picks the order in which
    // the arguments of put are evaluated, so a failing sequence is sure to repeat only with the
    // same build.
    std::mt19937 rng(7);
    const char* lasts[] = {"Doe", "DOE", "Müller", "MÜLLER", "Ng", "Smith"};
    const char* firsts[] = {"Jane", "jane", "Al", "Jürgen"};
    const char* ids[] = {"7-123", "7-ABC", "-abc", "123", "9-12", "-"};
    const char* badges[] = {"123", "abc", "ABC", "0123", " 5", "12.0", "", "x9"};
    // The array is taken by reference; by value it would decay to a pointer and sizeof would give
    // the wrong count.
    auto pick = [&](auto& arr) { return std::string(arr[rng() % (sizeof arr / sizeof arr[0])]); };
    const int n = 300;
    // The lists are short, so 300 records hold many duplicates and a look-up has to return the
    // lowest index. Twenty more records stand beyond the count as bait.
    for (int i = 0; i < n + 20; ++i) put(i, pick(lasts), pick(firsts), pick(ids), pick(badges));
    G().EmployeeCount = n;

    auto check = [&] {
        const int32_t count = G().EmployeeCount;
        // The reference result: the first match in table order, or -1 for none.
        auto scan = [&](auto match) {
            for (int32_t i = 0; i < count; ++i)
                if (match(G().Employees[i])) return i;
            return -1;
        };
        for (const char* b : badges) {
            std::string key = UpperCaseText(b);
            EXPECT_EQ(FindEmployeeByBadge(key), scan([&](auto& r) { return UpperCaseText(r.Badge) == key; })) << b;
        }
        // "123" and "0123" are different badges with the same value, so the earlier record wins.
        // No badge in the list has the value 9, which must give -1.
        for (double v : {123.0, 12.0, 5.0, 9.0}) {
            EXPECT_EQ(FindEmployeeByBadgeNumber(v), scan([&](auto& r) {
                          return IsPlainNumber(r.Badge) && LeadingNumberValue(r.Badge) == v;
                      })) << v;
        }
        // The part after the first dash counts, or the whole field without one. "7-ABC" and "-abc"
        // therefore share a key, and the ID "-" is found by the empty text.
        for (const char* id : {"123", "ABC", "12", "", "abc"}) {
            std::string key = LowerCaseText(id);
            EXPECT_EQ(FindEmployeeByIdNumber(id), scan([&](auto& r) {
                          auto d = r.EmployeeId.find('-');
                          std::string part = d == std::string::npos ? r.EmployeeId : r.EmployeeId.substr(d + 1);
                          return LowerCaseText(part) == key;
                      })) << id;
        }
        for (const char* name : {"doe, jane", "MÜLLER, JÜRGEN", "Ng, Al", "Smith, jane"}) {
            EXPECT_EQ(FindEmployeeByFullName(name),
                      scan([&](auto& r) { return LowerCaseText(r.FullName) == LowerCaseText(name); }))
                << name;
            // The exact look-up respects letter case: "doe, jane" finds nobody here, though the
            // look-up above accepts "Doe, Jane".
            EXPECT_EQ(FindEmployeeByFullNameExact(name), scan([&](auto& r) { return r.FullName == name; })) << name;
        }
    };
    check();
    for (int round = 0; round < 200; ++round) {
        int32_t i = static_cast<int32_t>(rng() % (n + 20));
        switch (rng() % 4) {
        case 0: put(i, pick(lasts), pick(firsts), pick(ids), pick(badges)); break;
        case 1: G().Employees.Modify(i, [&](EmployeeRecord& r) { r.Badge = pick(badges); }); break;
        case 2: G().Employees.CopyRecord(static_cast<int32_t>(rng() % n), i); break;
        // Gives 250 to 319, never more than the 320 slots filled above. Records thus drop out of
        // the look-ups and come back without being changed themselves.
        case 3: G().EmployeeCount = 250 + static_cast<int32_t>(rng() % 70); break;
        }
        // Checking only every twentieth round lets changes pile up between look-ups.
        if (round % 20 == 0) check();
    }
    G().Employees.MoveDown(3, G().EmployeeCount);
    check();
}

// A table taken over from a read: the records read stand first, the slots
// after them keep what they held, and the look-ups find the new records.
// The second take-over lets go of a table of thousands of records.
TEST_F(EmployeeTableTest, TakeOverPutsTheRecordsFirstAndKeepsTheSlotsAfterThem) {
    const int32_t slots = G().Employees.Slots();
    // A marker in the last slot, which has to survive both take-overs.
    put(slots - 1, "Last", "Slot", "-9", "999999");
    // The second read is shorter, so records of the first one still stand behind it.
    for (const int n : {3000, 2000}) {
        std::vector<EmployeeRecord> read(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            EmployeeRecord& r = read[static_cast<std::size_t>(i)];
            r.LastName = "Read" + std::to_string(n) + "-" + std::to_string(i);
            r.FirstName = "Name";
            // These records never pass through put, so the full name is filled in by hand.
            r.FullName = r.LastName + ", Name";
            r.EmployeeId = "1-" + std::to_string(i);
            // Gives 30000 to 32999 for the first read and 20000 to 21999 for the second. The
            // ranges do not meet, so a hit cannot come from the older table.
            r.Badge = std::to_string(n * 10 + i);
        }
        put(n, "Beyond", "Read", "-8", "888888");
        G().Employees.TakeOver(std::move(read));
        G().EmployeeCount = n;
        ASSERT_EQ(G().Employees.Slots(), slots);
        for (int i = 0; i < n; i += 97) {
            ASSERT_EQ(G().Employees[i].LastName, "Read" + std::to_string(n) + "-" + std::to_string(i));
            ASSERT_EQ(FindEmployeeByBadge(std::to_string(n * 10 + i)), i);
        }
        EXPECT_EQ(G().Employees[n].FullName, "Beyond, Read");
        EXPECT_EQ(G().Employees[slots - 1].FullName, "Last, Slot");
        EXPECT_EQ(FindEmployeeByBadge("888888"), -1);  // beyond the count
    }
}

TEST_F(EmployeeTableTest, DeleteMovesTheLaterRecordsDownAndRewrites) {
    host.setClock(2026, 12, 26);
    for (int i = 0; i < 4; ++i) put(i, "Name" + std::to_string(i), "F", "1-" + std::to_string(i), std::to_string(i));
    // The flag shows that the record moves to slot 1 whole, not just its names.
    G().Employees.Modify(2, [](EmployeeRecord& r) { r.UpdateFlag = true; });
    G().EmployeeCount = 4;
    host.answers.push_back(host::Answer::Yes);  // create NAMES.TXT
    // The names directory needs an ordinary file in it, or the write is refused as in the next
    // test.
    dir.write("other.txt", "x");
    // Index 3 is the last record and would lie outside the table once three are left.
    G().CurrentEmployeeIndex = 3;
    DeleteEmployee(1);
    EXPECT_EQ(G().EmployeeCount, 3);
    EXPECT_EQ(G().Employees[1].LastName, "Name2");
    EXPECT_TRUE(G().Employees[1].UpdateFlag);
    EXPECT_EQ(G().Employees[2].LastName, "Name3");
    EXPECT_EQ(G().CurrentEmployeeIndex, 0);
    EXPECT_EQ(FindEmployeeByBadge("1"), -1);
    EXPECT_EQ(FindEmployeeByBadge("3"), 2);
    // The file was rewritten and read back.
    EXPECT_NE(dir.read("NAMES.TXT").find("Name3, F"), std::string::npos);
    EXPECT_EQ(dir.read("NAMES.TXT").find("Name1, F"), std::string::npos);
    EXPECT_FALSE(G().NamesFileTimeStamp.empty());
}

TEST_F(EmployeeTableTest, DeleteWhoseRewriteFailsStillBringsTheIndexIntoRange) {
    put(0, "Only", "One", "1-1", "1");
    put(1, "Two", "Too", "1-2", "2");
    G().EmployeeCount = 2;
    G().CurrentEmployeeIndex = -1;
    // No ordinary file in the names directory: the write is refused.
    DeleteEmployee(0);
    EXPECT_EQ(G().EmployeeCount, 1);
    EXPECT_EQ(G().CurrentEmployeeIndex, 0);
    // With position 0, rfind only tests whether the message starts with this text.
    EXPECT_EQ(host.lastMessage().rfind("The names.txt file directory ", 0), 0u);

    // An index outside the table removes nobody.
    DeleteEmployee(1);
    DeleteEmployee(-1);
    EXPECT_EQ(G().EmployeeCount, 1);
    EXPECT_EQ(G().Employees[0].LastName, "Two");

    // Deleting the only employee leaves an empty table; the file is kept.
    G().CurrentEmployeeIndex = 0;
    DeleteEmployee(0);
    EXPECT_EQ(G().EmployeeCount, 0);
    EXPECT_EQ(G().CurrentEmployeeIndex, 0);
    EXPECT_EQ(host.lastMessage(), "There are no names to write, please enter a user name in the setup user window");
    EXPECT_EQ(host.messages.back().seconds, 5);
}

}  // namespace
