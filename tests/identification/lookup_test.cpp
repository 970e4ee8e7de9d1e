// The one look-up sequence of every identification: its order by the
// remote-data-base usage, the comparison rules, enrolment or the catch-all
// record, the leave letter, the length rule and empty readings. Run as a
// station would call it: no window, the shared state only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/employee.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "employees_fixture.h"
#include "identification/lookup.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

class LookUp : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    std::vector<std::string> remoteKeys;
    int32_t remoteAnswer = RemoteEmployeeNotFound;

    LookUp() {
        h.setClock(2026, 3, 10);
        SetSettingsDefaults();
        G().AddUnknownIdMode = 0;
        RemoteDb().LookUpRemoteEmployee = [this](const std::string& key, int16_t& flag) {
            EXPECT_EQ(flag, 0);
            remoteKeys.push_back(key);
            return remoteAnswer;
        };
    }
    ~LookUp() override { ResetRemoteDbHooks(); }

    // The table and NAMES.TXT with these IDs and badges.
    void employees(const std::vector<std::pair<std::string, std::string>>& idAndBadge) {
        vtest::identification::FillEmployees(dir, idAndBadge);
        h.messages.clear();
    }
};

}  // namespace

TEST_F(LookUp, OrderByRemoteDataBaseUsage) {
    employees({{"QA-1", "100"}, {"QA-2", "200"}, {"QA-3", "300"}});
    struct Case {
        int usage;
        int32_t remote;        // what the remote data base answers
        int32_t local;         // what the comparison rule answers
        int32_t expected;
        std::size_t remoteCalls;
        std::vector<int32_t> localSaw;  // remoteAnswer the rule was called with
    };
    const std::vector<Case> cases{
        {4, 0, 2, 2, 0, {-1}},    // names file only
        {4, 0, -1, -1, 0, {-1}},
        {1, 1, 2, 2, 0, {-1}},    // names file first ...
        {1, 1, -1, 1, 1, {-1}},   // ... then the remote data base
        {2, 1, 2, 1, 1, {}},      // remote always: the table is never searched
        {2, -1, 2, -1, 1, {}},
        {2, -2, 2, -2, 1, {}},
        {3, 0, 2, 0, 1, {}},      // remote first ...
        {3, -1, 2, -1, 1, {}},    // ... not found there: not searched here
        {3, -2, 2, 2, 1, {-2}},   // ... off line: the table, told so
        {3, -2, -1, -2, 1, {-2}},
        {0, 0, 2, -1, 0, {}},     // no usage at all: nobody
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("usage " + std::to_string(c.usage) + " remote " + std::to_string(c.remote) + " local " +
                     std::to_string(c.local));
        G().RemoteDbUsage = c.usage;
        remoteAnswer = c.remote;
        remoteKeys.clear();
        std::vector<int32_t> saw;
        LocalMatch rule = [&](int32_t count, int32_t remoteBefore) {
            EXPECT_EQ(count, 3);
            saw.push_back(remoteBefore);
            return c.local;
        };
        EXPECT_EQ(LookUpEmployee({"K1", rule, "K1", Enrolment::Silent}), c.expected);
        EXPECT_EQ(G().CurrentEmployeeIndex, c.expected);
        EXPECT_EQ(remoteKeys, std::vector<std::string>(c.remoteCalls, "K1"));
        EXPECT_EQ(saw, c.localSaw);
    }
    EXPECT_EQ(G().EmployeeCount, 3) << "enrolment is off: nobody was added";
}

TEST_F(LookUp, ComparisonRulesOfTheReaders) {
    employees({{"QA-1", "1234abc"}, {"QA-2", "000123"}, {"QA-3", "ABC123"}, {"QA-4", "123"}});
    G().RemoteDbUsage = 4;
    EXPECT_EQ(LookUpEmployee({"123", MatchBadgeNumber(123), "123", Enrolment::Never}), 1)
        << "leading zeros still match; a badge with letters is skipped";
    EXPECT_EQ(LookUpEmployee({"abc123", MatchBadgeText("abc123"), "abc123", Enrolment::Never}), 2)
        << "letter case is ignored";
    EXPECT_EQ(LookUpEmployee({"123", MatchBadgeText("123"), "123", Enrolment::Never}), 3)
        << "the text rule compares the text, not the number";
    EXPECT_EQ(LookUpEmployee({"1234", MatchBadgeNumber(1234), "1234", Enrolment::Never}), -1);
}

TEST_F(LookUp, UnknownBadgeIsEnrolledSilentlyOrTakesTheCatchAllRecord) {
    employees({{"GRP-???", ""}, {"QA-1", "100"}});
    auto& g = G();
    g.RemoteDbUsage = 4;
    g.WorkGroupDefaultId = "NEW";

    // Enrolment off: the catch-all record, whatever the caller's enrolment.
    for (Enrolment e : {Enrolment::Never, Enrolment::Silent}) {
        EXPECT_EQ(LookUpEmployee({"1F1234", MatchBadgeText("1F1234"), "1F1234", e}), 0);
    }
    // Enrolment on but not offered by the caller: still the catch-all record.
    g.AddUnknownIdMode = 1;
    EXPECT_EQ(LookUpEmployee({"1F1234", MatchBadgeText("1F1234"), "1F1234", Enrolment::Never}), 0);
    EXPECT_EQ(g.EmployeeCount, 2);

    // A station's silent enrolment: stored under the key, named after it.
    EXPECT_EQ(LookUpEmployee({"1F1234", MatchBadgeText("1F1234"), "1F1234", Enrolment::Silent}), 2);
    ASSERT_EQ(g.EmployeeCount, 3);
    EXPECT_EQ(g.Employees[2].Badge, "1F1234");
    EXPECT_EQ(g.Employees[2].FullName, "Employee, 1F1234");
    EXPECT_EQ(g.Employees[2].EmployeeId, "NEW-1F1234");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text,
              "Badge 1F1234 was not found so a new user Employee, 1F1234 has been added to the user list.");
    EXPECT_NE(dir.read("NAMES.TXT").find("1F1234"), std::string::npos) << "the new employee reached NAMES.TXT";

    // Read again: found, not enrolled twice.
    EXPECT_EQ(LookUpEmployee({"1F1234", MatchBadgeText("1F1234"), "1F1234", Enrolment::Silent}), 2);
    EXPECT_EQ(g.EmployeeCount, 3);

    // Record 0 whose ID part is not exactly "???" is no catch-all record.
    for (const char* id : {"GRP-???X", "GRP-??", "??" "?-1"}) {
        SCOPED_TRACE(id);
        g.AddUnknownIdMode = 0;
        g.Employees.Modify(0, [&](EmployeeRecord& r) { r.EmployeeId = id; });
        EXPECT_FALSE(IsCatchAllRecord0());
        EXPECT_EQ(LookUpEmployee({"999", MatchBadgeText("999"), "999", Enrolment::Silent}), -1);
    }
}

TEST_F(LookUp, LeaveLetterOfToday) {
    employees({{"QA-1", "1"}, {"QA-2", "2"}});
    const int day = DayOfYear(TodayValue());
    G().Employees.Modify(0, [&](EmployeeRecord& r) { r.Attendance[day - 1] = 'X'; });
    G().Employees.Modify(1, [&](EmployeeRecord& r) {
        r.Attendance[day - 1] = 'x';
        r.Attendance[day] = 'X';  // tomorrow
    });
    EXPECT_TRUE(LeaveLetterIsX(0));
    EXPECT_FALSE(LeaveLetterIsX(1)) << "lower case and tomorrow's letter do not stop him";
    EXPECT_FALSE(LeaveLetterIsX(2));
    EXPECT_FALSE(LeaveLetterIsX(-1));
}

TEST_F(LookUp, LengthRuleAndEmptyReadings) {
    EXPECT_EQ(RequiredBadgeLength(""), std::nullopt);
    EXPECT_EQ(RequiredBadgeLength("0"), std::nullopt);
    EXPECT_EQ(RequiredBadgeLength("8"), 8.0);
    EXPECT_EQ(RequiredBadgeLength("12"), 12.0);
    EXPECT_EQ(RequiredBadgeLength("##"), 0.0) << "one or two characters are a number";
    EXPECT_EQ(RequiredBadgeLength("XXXXXXXX"), 8.0);
    EXPECT_EQ(RequiredBadgeLength("\xC3\xA9\xC3\xA9\xC3\xA9"), 3.0) << "counted in characters, not bytes";
    EXPECT_EQ(BadgeLengthMessage("8", 6), "Expected 8 characters but received 6.  Please scan again.");
    EXPECT_EQ(BadgeLengthMessage("abcdefghij", 10), std::nullopt);

    for (const char* empty : {"", "****", "----", " - * ", "\r\n"}) {
        SCOPED_TRACE(empty);
        EXPECT_TRUE(HasNoBadgeCharacters(empty));
    }
    for (const char* badge : {"5", "12-34", "--a--", "\xE7\x8E\x8B\xE4\xBC\x9F"}) {
        SCOPED_TRACE(badge);
        EXPECT_FALSE(HasNoBadgeCharacters(badge));
    }
    EXPECT_FALSE(DropEmptyBadgeReading("0012345"));
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(DropEmptyBadgeReading("****"));
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "No badge characters were found in the reading.  Please scan again.");
    EXPECT_EQ(h.messages[0].seconds, 2);
}
