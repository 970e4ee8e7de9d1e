// The look-up at identification against a real employee table (SQLite
// through ODBC and PostgreSQL): the badge, ID and name alternatives, the add
// and update paths of each usage mode with their messages, the not-found
// messages and the retry, the column and null checks, values kept out of the
// statement text, and indices past 32767.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/remotedb_hooks.h"
#include "remote_fixture.h"
#include "remotedb/remote_employees.h"

using namespace velmora;
using namespace velmora::vtest::remote;

namespace {

class LookUp : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        if (IsSkipped()) return;
        createTable();
        useAuxColumns();
        insert({{"Lee", "Al", "5001", "ASSY", "7", "1", "0", "2027-01-15"},
                {"Ng", "Bo", "5002", "QA", "8", std::nullopt, std::nullopt, std::nullopt},
                {"O'Hara", "Cy", "5003", "ASSY", "9", "0", "2", std::nullopt}});
    }
    int32_t lookUp(const std::string& key) {
        int16_t retry = 0;
        const int32_t r = LookUpRemoteEmployee(key, retry);
        EXPECT_EQ(retry, 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is always given back";
        return r;
    }
    // Identification by badge (keyboard), by ID (serial reader, ID on) or by
    // "Last, First" (serial reader, names on).
    void identifyBy(char kind) {
        SharedState& g = G();
        g.BarCodeFlag = kind == 'b' ? 0 : 2;
        g.UseBadgeToIdentifyFlag = 0;
        g.IdentifyByIdFlag = kind == 'i' ? 1 : 0;
        g.IdentifyByNameFlag = kind == 'n' ? 1 : 0;
    }
};

TEST_P(LookUp, BadgeIdAndNameAddTheEmployeeInEachMode) {
    struct Case {
        int mode;
        char kind;
        const char* key;
    };
    const Case cases[] = {{1, 'b', "5001"}, {1, 'i', "7"}, {1, 'n', "Lee, Al"}, {2, 'b', "5001"},
                          {2, 'i', "7"},    {2, 'n', "Lee,Al"}, {3, 'b', "5001"}, {3, 'n', " Lee ,  Al "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " key " + c.key);
        seed({Employee("Kim", "Dee", "GEN", "3", "300")});
        G().RemoteDbUsage = c.mode;
        identifyBy(c.kind);
        ASSERT_EQ(lookUp(c.key), 1);
        const EmployeeRecord& r = G().Employees[1];
        EXPECT_EQ(G().EmployeeCount, 2);
        EXPECT_EQ(r.FullName, "Lee, Al");
        EXPECT_EQ(r.EmployeeId, "ASSY-7");
        EXPECT_EQ(r.Badge, "5001");
        EXPECT_EQ(r.WristEnable, -1);
        EXPECT_EQ(r.FootEnable, 0);
        EXPECT_EQ(r.CertExpiration, MakeDate(2027, 1, 15));
        EXPECT_EQ(r.Attendance, std::string(372, 'A'));
        EXPECT_TRUE(r.Password.empty());
        std::vector<std::string> greeting;
        if (c.mode == 1) greeting = {"Welcome Al Lee.  You have been added to the Velmora data base."};
        EXPECT_EQ(shown(), greeting);
        EXPECT_NE(namesFile().find("ASSY-7:5001"), std::string::npos) << "written to NAMES.TXT";
    }

    // A comma in a remote text would split the record's line in NAMES.TXT.
    seed({Employee("Kim", "Dee", "GEN", "3", "300")});
    insert({{"Smith, Jr", "Bob", "6001", "QA", "61"}});
    identifyBy('b');
    ASSERT_EQ(lookUp("6001"), 1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Sorry, commas will be removed from: Smith, Jr"});
    EXPECT_NE(namesFile().find("Smith  Jr, Bob"), std::string::npos);

    // Without an aux row value the defaults hold: the strap settings and
    // today plus 30 days.
    seed({Employee("Kim", "Dee", "GEN", "3", "300")});
    G().WristRequiredDefault = 0;
    G().FootRequiredDefault = -1;
    identifyBy('b');
    ASSERT_EQ(lookUp("5002"), 1);
    EXPECT_EQ(G().Employees[1].WristEnable, 0);
    EXPECT_EQ(G().Employees[1].FootEnable, -1);
    EXPECT_EQ(G().Employees[1].CertExpiration, MakeDate(2026, 4, 9));
    // An aux value of 2 counts as "tested".
    ASSERT_EQ(lookUp("5003"), 2);
    EXPECT_EQ(G().Employees[2].EmployeeId, "ASSY-9");
    EXPECT_EQ(G().Employees[2].FootEnable, -1);
    EXPECT_EQ(G().Employees[2].WristEnable, 0);
}

TEST_P(LookUp, UpdatePathsOfEachModeAndTheirMessages) {
    identifyBy('b');
    EmployeeRecord lee = Employee("Lee", "Al", "GEN", "7", "111");
    lee.WristEnable = 0;
    const EmployeeRecord kim = Employee("Kim", "Dee", "GEN", "3", "300");

    // Mode 1, the ID known with another badge: the new badge, written to
    // NAMES.TXT so that it survives the next reload.
    G().RemoteDbUsage = 1;
    seed({kim, lee});
    ASSERT_EQ(lookUp("5001"), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Hello Al Lee, Your new badge number has been updated.  If this is "
                                                 "not your name, then please see your supervisor."}));
    EXPECT_NE(namesFile().find("ASSY-7:5001"), std::string::npos);
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(G().Employees[1].Badge, "5001");
    EXPECT_EQ(G().Employees[1].Password, lee.Password) << "the rest of the record stays";

    // Mode 1, the same name under another ID: refused, nothing changed.
    seed({kim, Employee("Lee", "Al", "GEN", "99", "111")});
    const std::string before = namesFile();
    EXPECT_EQ(lookUp("5001"), -1);
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "The name Lee, Al is already in use with a different ID#.  Please see your supervisor."}));
    EXPECT_EQ(namesFile(), before);
    EXPECT_EQ(G().EmployeeCount, 2);

    // Modes 2 and 3: the record with the ID takes the row's values.
    for (int mode : {2, 3}) {
        G().RemoteDbUsage = mode;
        seed({kim, lee});
        ASSERT_EQ(lookUp("5001"), 1);
        EXPECT_TRUE(shown().empty());
        EXPECT_EQ(G().Employees[1].Badge, "5001");
        EXPECT_EQ(G().Employees[1].EmployeeId, "ASSY-7");
        EXPECT_EQ(G().Employees[1].WristEnable, -1);
        EXPECT_EQ(G().Employees[1].Attendance, lee.Attendance);
        EXPECT_NE(namesFile().find("ASSY-7:5001"), std::string::npos);
    }
    // Another station rewrote NAMES.TXT meanwhile (Ash first, then Kim):
    // the writer reads that file instead, and the look-up finds his record
    // there again and makes the change once more.
    seed({kim});
    std::string theirs = namesFile();
    const std::size_t firstRecord = theirs.find("Kim, Dee");
    const EmployeeRecord ash = Employee("Ash", "Bea", "GEN", "4", "400");
    G().Employees.SetRecord(0, ash);
    theirs.insert(firstRecord, FormatNamesLine(0) + "\r\n");
    G().Employees.SetRecord(0, kim);
    dir.write("NAMES.TXT", theirs);
    ASSERT_EQ(lookUp("5001"), 2);
    EXPECT_EQ(G().Employees[2].FullName, "Lee, Al");
    EXPECT_EQ(G().Employees[0].FullName, "Ash, Bea");
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "The names.txt file has been modified, so will reread it before rewriting it."});
    EXPECT_NE(namesFile().find("Ash, Bea"), std::string::npos);
    EXPECT_NE(namesFile().find("ASSY-7:5001"), std::string::npos);

    // Nothing but the expiry differs: NAMES.TXT is not rewritten.
    const std::string written = namesFile();
    h.messages.clear();
    ASSERT_EQ(lookUp("5001"), 2);
    EXPECT_EQ(namesFile(), written);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(G().Employees[2].CertExpiration, MakeDate(2027, 1, 15));
}

TEST_P(LookUp, UnknownBadgeAndStatementValuesChangeNothing) {
    exec("CREATE TABLE x (n INTEGER)");
    seed({Employee("Kim", "Dee", "GEN", "3", "300")});
    const std::string before = namesFile();

    // An unknown badge with ID identification on: the retry with the badge
    // alternative, and the messages in order.
    identifyBy('b');
    G().IdentifyByIdFlag = 1;
    EXPECT_EQ(lookUp("424242"), -1);
    const std::vector<std::string> expected = {
        "Sorry, could not find your badge number in the remote data base.  ",
        "Sorry, could not find your badge number in the remote data base.  ",
        "Sorry, could not find your badge number in the remote data base.",
        "And could not find your id number in the remote data base.",
        "Sorry, could not find your badge number in the remote data base.",
    };
    EXPECT_EQ(shown(), expected);
    for (const auto& m : h.messages) EXPECT_EQ(m.seconds, 2);

    // Text that would change the statement is only a value.
    h.messages.clear();
    G().IdentifyByIdFlag = 0;
    EXPECT_EQ(lookUp("O'Brien'); DROP TABLE x;--"), -1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Sorry, could not find your badge number in the remote data base.  ",
                                                 "Sorry, could not find your badge number in the remote data base."}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM x"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ESD_EMP_BADGE"), std::vector<std::string>{"3"});
    EXPECT_EQ(namesFile(), before);
    EXPECT_EQ(G().EmployeeCount, 1);

    // A typed name that is not there, by name only.
    h.messages.clear();
    identifyBy('n');
    EXPECT_EQ(lookUp("Lee, Zed"), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Sorry, could not find your name in the remote data base."});

    // A comma at character 3 never makes a name look-up: the badge
    // alternative alone, which finds nothing.
    h.messages.clear();
    EXPECT_EQ(lookUp("Le, Al"), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Sorry, could not find your badge number in the remote data base."});

    // Not used: no connect string, mode 4, a short read prefix.
    h.messages.clear();
    G().RemoteDbUsage = 4;
    EXPECT_EQ(lookUp("5001"), -2);
    G().RemoteDbUsage = 2;
    G().RemoteDbSqlReadPrefix = " SELECT *F ";
    EXPECT_EQ(lookUp("5001"), -2);
    G().RemoteDbSqlReadPrefix = "SELECT * FROM ESD_EMP_BADGE";
    G().RemoteDbConnectString = "ab";
    EXPECT_EQ(lookUp("5001"), -2);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(namesFile(), before);
}

TEST_P(LookUp, ColumnNullAndValueChecks) {
    seed({Employee("Kim", "Dee", "GEN", "3", "300")});
    const std::string before = namesFile();
    identifyBy('b');
    insert({{"Pym", "Ed", "6001", std::nullopt, "21"}, {" ", "Flo", "6002", "QA", "22"},
            {"Roe", "  ", "6003", "QA", "23"}});
    SharedState& g = G();
    struct Case {
        const char* key;
        std::string SettingsBlock::*field;  // a setting changed for the case
        std::string value;
        int32_t result;
        std::string message;
    };
    const std::string lastName = g.RemoteDbLastNameField;
    const Case cases[] = {
        {"5001", &SettingsBlock::RemoteDbLastNameField, col("SURNAME"), -2,
         "The remote data base opened but did not find the Last Name field"},
        {"5001", &SettingsBlock::RemoteDbGroupField, col("NO_SUCH"), -2,
         "The remote data base opened but did not find the Group field"},
        {"6001", nullptr, "", -2, "The remote data base Group field is blank"},
        {"6003", nullptr, "", -1, "No first name found "},
        {"6002", nullptr, "", -1, "No last name found"},
        {"5001", &SettingsBlock::RemoteDbAuxWristUsedField, col("DEPT"), -1,
         "Problem getting field from the remote data base. Make sure there are no null values in LastName, "
         "FirstName, Badge#, ID# and Group# . Type mismatch: ASSY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string saved = c.field ? g.*c.field : std::string();
        if (c.field) g.*c.field = c.value;
        h.messages.clear();
        EXPECT_EQ(lookUp(c.key), c.result);
        EXPECT_EQ(shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(g.EmployeeCount, 1);
        EXPECT_EQ(namesFile(), before);
        if (c.field) g.*c.field = saved;
    }
    EXPECT_EQ(g.RemoteDbLastNameField, lastName);

    // A data base that cannot be reached.
    h.messages.clear();
    g.RemoteDbConnectString = "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=secret";
    EXPECT_EQ(lookUp("5001"), -2);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text.rfind("Could not open the remote base.  If there is no remote data base then "
                                       "remove the connect string from the Setup Remote data base window. [08001]",
                                       0),
              0u)
        << h.messages[0].text;
    EXPECT_EQ(h.messages[0].text.find("secret"), std::string::npos);
}

TEST_P(LookUp, IndicesPast32767AndAFullTable) {
    SharedState& g = G();
    identifyBy('b');
    // 40,000 employees: the one added is record 40,000.
    std::vector<EmployeeRecord> many(40000, Employee("Kim", "Dee", "GEN", "3", "300"));
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].EmployeeId = "GEN-" + std::to_string(10000 + i);
        many[i].Badge = std::to_string(900000 + i);
        many[i].Password.clear();
    }
    seed(many);
    ASSERT_EQ(lookUp("5001"), 40000);
    EXPECT_EQ(g.EmployeeCount, 40001);
    EXPECT_EQ(g.Employees[40000].FullName, "Lee, Al");
    ASSERT_TRUE(ReadNamesFile());
    EXPECT_EQ(g.Employees[40000].Badge, "5001");
    // Found again, it is updated in place at the same index.
    ASSERT_EQ(lookUp("5001"), 40000);

    // A full table (100,001 records) refuses the new employee and overwrites
    // nobody.
    many.resize(MaxUsersCapacity + 1, many.back());
    many.back().LastName = "Last";
    many.back().FullName = "Last, Dee";
    EnsureEmployeeCapacity();
    g.Employees.TakeOver(std::move(many));
    g.EmployeeCount = MaxUsersCapacity + 1;
    const std::string before = namesFile();
    h.messages.clear();
    EXPECT_EQ(lookUp("5002"), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "The employee list is full (100001 names), so no new employee can be added."});
    EXPECT_EQ(g.EmployeeCount, MaxUsersCapacity + 1);
    EXPECT_EQ(g.Employees[MaxUsersCapacity].FullName, "Last, Dee");
    EXPECT_EQ(namesFile(), before);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LookUp, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
