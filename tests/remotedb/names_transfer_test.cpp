// The certification update, the names import and the names export against a
// real employee table (SQLite through ODBC and PostgreSQL): dates compared
// as dates, the import read whole before it replaces anything, and the
// export in one transaction with a savepoint per statement.
#include <gtest/gtest.h>

#include "remote_fixture.h"
#include "remotedb/names_transfer.h"
#include "remotedb/remote_employees.h"
#include "remotedb/scrub.h"

using namespace velmora;
using namespace velmora::vtest::remote;

namespace {

using Transfer = RemoteTest;

TEST_P(Transfer, CertificationExpiryOnlyMovesForward) {
    SharedState& g = G();
    createTable();
    g.RemoteDbAuxCertExpireField = col("CERT");
    // The rows cover four cases: ID 7 already holds a later date than the one offered, ID 8 an
    // earlier one, ID 9 no date, and ID 10 is a bystander that no call names.
    insert({{"Lee", "Al", "1", "A", "7", {}, {}, "2025-10-01"},
            {"Ng", "Bo", "2", "A", "8", {}, {}, "2025-09-01"},
            {"Roe", "Cy", "3", "A", "9", {}, {}, std::nullopt},
            {"Kim", "Dee", "4", "A", "10", {}, {}, "2025-10-01"}});
    // The ID is pasted into the statement, so pass plain literals. at(0) throws when no row
    // matches, which fails the test instead of comparing against nothing.
    auto certOf = [&](const std::string& id) {
        return rows("SELECT CERT FROM ESD_EMP_BADGE WHERE EMPID = '" + id + "'").at(0);
    };
    // 9/1/2025 is earlier than 10/1/2025, whatever the text forms say.
    EXPECT_TRUE(UpdateRemoteCertExpiration("7", MakeDate(2025, 9, 1)));
    // The call returned true although the row kept its date: the result tells that the update was
    // carried out, not that a row changed.
    EXPECT_EQ(certOf("7"), "2025-10-01");
    EXPECT_TRUE(UpdateRemoteCertExpiration("8", MakeDate(2025, 10, 1)));
    EXPECT_EQ(certOf("8"), "2025-10-01");
    // In SQL a comparison with NULL is not true, so a bare "stored date < new date" would pass
    // over this row. An empty date has to count as earlier than the one offered.
    EXPECT_TRUE(UpdateRemoteCertExpiration("9", MakeDate(2026, 1, 31)));
    EXPECT_EQ(certOf("9"), "2026-01-31");
    EXPECT_TRUE(UpdateRemoteCertExpiration("77", MakeDate(2030, 1, 1))) << "no such row is no failure";
    // The bystander still has its first date, which shows that the updates above were limited to
    // the row with the given ID.
    EXPECT_EQ(certOf("10"), "2025-10-01");
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();

    // Mode 1 and a bare table name as the write prefix work too.
    g.RemoteDbUsage = 1;
    // The blanks around the name are part of the case: the table name has to come out trimmed,
    // with or without a leading INSERT INTO.
    g.RemoteDbSqlWritePrefix = " ESD_EMP_BADGE ";
    EXPECT_TRUE(UpdateRemoteCertExpiration("8", MakeDate(2025, 12, 24)));
    EXPECT_EQ(certOf("8"), "2025-12-24");
    EXPECT_EQ(TableOfWritePrefix("  INSERT INTO  ESD_EMP_BADGE "), "ESD_EMP_BADGE");

    // Nothing is sent without a certification column, an ID column, an ID,
    // or in mode 4.
    for (auto change : {+[] { G().RemoteDbAuxCertExpireField.clear(); }, +[] { G().RemoteDbIdField.clear(); },
                        +[] { G().RemoteDbUsage = 4; }, +[] { G().RemoteDbConnectString = "ab"; }}) {
        // The unary plus turns each lambda into a plain function pointer, as a braced list needs
        // one common type. Each change spoils one setting, so the texts are saved before it and
        // put back after it. The mode goes back to 2, not to the 1 set above, so later steps run
        // in mode 2.
        const std::string cert = g.RemoteDbAuxCertExpireField, id = g.RemoteDbIdField, c = g.RemoteDbConnectString;
        change();
        EXPECT_FALSE(UpdateRemoteCertExpiration("7", MakeDate(2031, 1, 1)));
        g.RemoteDbAuxCertExpireField = cert;
        g.RemoteDbIdField = id;
        g.RemoteDbConnectString = c;
        g.RemoteDbUsage = 2;
    }
    EXPECT_FALSE(UpdateRemoteCertExpiration("", MakeDate(2031, 1, 1)));
    EXPECT_EQ(certOf("7"), "2025-10-01");

    // Both updates refused: the details, then the message with the statement
    // for the administrator.
    g.AdminPasswordValid = -1;
    // An ID column the table lacks makes the conditional and the plain update fail alike. With
    // AdminPasswordValid at -1 the second message also carries the plain statement, with question
    // marks in place of the values.
    g.RemoteDbIdField = col("NO_SUCH");
    EXPECT_FALSE(UpdateRemoteCertExpiration("7", MakeDate(2031, 1, 1)));
    ASSERT_EQ(h.messages.size(), 2u);
    // rfind with position 0 tests for a prefix. The rest of the text comes from the driver and
    // differs between the two data bases.
    EXPECT_EQ(h.messages[0].text.rfind("Error # ", 0), 0u);
    EXPECT_EQ(h.messages[0].seconds, 4);
    EXPECT_EQ(h.messages[1].text, "Error updating the certification data in the Remote Names data base.\n\r SQL was: "
                                  "UPDATE ESD_EMP_BADGE SET " +
                                      col("CERT") + " = ? WHERE " + col("NO_SUCH") + " = ?\n\r");
    EXPECT_EQ(h.messages[1].seconds, 10);
}

TEST_P(Transfer, AServerThatCannotCompareTheDatesGetsThePlainUpdate) {
    if (!pg()) GTEST_SKIP() << "SQLite compares any two values";
    // An XML column has no "<": the conditional update is refused, the plain
    // one overwrites the later date.
    G().RemoteDbAuxCertExpireField = "cert";
    exec("CREATE TABLE esd_emp_badge (empid VARCHAR(20), cert XML)");
    exec("INSERT INTO esd_emp_badge VALUES ('7', '2030-01-01')");
    // True with no message: the refusal of the first statement is not shown when the second one
    // succeeds. The stored 2030 date is later than 2026, so the new value can only have come from
    // an update that does not compare.
    EXPECT_TRUE(UpdateRemoteCertExpiration("7", MakeDate(2026, 5, 1)));
    EXPECT_EQ(rows("SELECT cert FROM esd_emp_badge"), std::vector<std::string>{"2026-05-01"});
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
}

TEST_P(Transfer, ImportReplacesTheTableWithTheLegalRows) {
    SharedState& g = G();
    createTable();
    useAuxColumns();
    g.TrainingIntervalMonths = 12;
    // Lee is complete, Ng has a blank first name and is skipped with a message, and Roe has blanks
    // around the values and neither group nor ID. Two of the three rows are therefore imported.
    insert({{"Lee", "Al", "5001", "ASSY", "7", "1", "0", "2027-01-15"},
            {"Ng", "  ", "5002", "QA", "8"},
            {" Roe ", "Cy", " 5003 ", std::nullopt, std::nullopt}});
    // Three employees are seeded and two imported, so the list has to shrink. A leftover third
    // record or an old name in NAMES.TXT would show that the import merged instead of replacing.
    seed({Employee("Kim", "Dee", "GEN", "3", "300"), Employee("Ash", "Bea", "GEN", "4", "400"),
          Employee("Orr", "Cal", "GEN", "5", "500")});
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Will import names.txt file from Remote Database.",
                                                 "No first name found "}));
    EXPECT_EQ(h.messages[0].seconds, 1);
    ASSERT_EQ(g.EmployeeCount, 2);
    const EmployeeRecord& lee = g.Employees[0];
    const EmployeeRecord& roe = g.Employees[1];
    EXPECT_EQ(lee.FullName, "Lee, Al");
    EXPECT_EQ(lee.EmployeeId, "ASSY-7");
    EXPECT_EQ(lee.Badge, "5001");
    // The remote 1 becomes -1, the value these records use for "on"; 0 stays 0. The export turns
    // -1 back into 1.
    EXPECT_EQ(lee.WristEnable, -1);
    EXPECT_EQ(lee.FootEnable, 0);
    EXPECT_EQ(lee.CertExpiration, MakeDate(2027, 1, 15));
    EXPECT_EQ(roe.FullName, "Roe, Cy");
    // The missing group gives GEN. The badge is read as " 5003 ", and its leading blank separates
    // it from "ID", giving "ID 5003" once the end is trimmed. The look-up differs here: it refuses
    // a row with a NULL group.
    EXPECT_EQ(roe.EmployeeId, "GEN-ID 5003") << "no ID: \"ID\" and the badge as read";
    EXPECT_EQ(roe.Badge, "5003");
    // Twelve months back from this date is 2026-03-10, so the check relies on the test's "today"
    // being that day and not the real clock.
    EXPECT_EQ(roe.CertExpiration, MakeDate(2027, 3, 10)) << "today plus the training interval";
    for (const EmployeeRecord* r : {&lee, &roe}) {
        // The seeded records have a password and at least one other letter in the attendance text,
        // so these values show that new records were built and old ones not reused.
        EXPECT_EQ(r->Attendance, std::string(372, 'A'));
        EXPECT_EQ(r->Status, "A");
        EXPECT_TRUE(r->Password.empty()) << "nobody's password is carried over";
        EXPECT_EQ(r->CertWarning, 0);
        EXPECT_FALSE(r->UpdateFlag);
    }
    const std::string names = namesFile();
    EXPECT_NE(names.find("ASSY-7:5001"), std::string::npos);
    EXPECT_EQ(names.find("Kim"), std::string::npos);

    // A comma in a remote text would split the record's line in NAMES.TXT.
    exec("DELETE FROM ESD_EMP_BADGE");
    insert({{"Smith, Jr", "Bob", "6001", "QA", "61"}});
    h.messages.clear();
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Will import names.txt file from Remote Database.",
                                                 "Sorry, commas will be removed from: Smith, Jr"}));
    ASSERT_EQ(g.EmployeeCount, 1);
    // The comma is replaced by a blank. Together with the blank that followed it, that makes two
    // between "Smith" and "Jr", and the remaining comma is the one that separates last and first
    // name.
    EXPECT_EQ(g.Employees[0].FullName, "Smith  Jr, Bob");
    EXPECT_NE(namesFile().find("Smith  Jr, Bob"), std::string::npos);
}

// The default field names, in upper case, over a table whose columns were
// made in lower case, as a server that folds unquoted names reports them:
// the look-up, the import, the export and the scrub all find the columns.
TEST_P(Transfer, TheDefaultUpperCaseNamesFindLowerCaseColumns) {
    SharedState& g = G();
    g.RemoteDbLastNameField = "LAST_NAME";
    g.RemoteDbFirstNameField = "FIRST_NAME";
    g.RemoteDbBadgeField = "BADGE";
    g.RemoteDbGroupField = "DEPT";
    g.RemoteDbIdField = "EMPID";
    // Mixed case and a trailing blank on purpose: matching a setting to a column has to ignore
    // both.
    g.RemoteDbAuxCertExpireField = "Cert ";
    exec("CREATE TABLE esd_emp_badge (last_name VARCHAR(40), first_name VARCHAR(40), badge VARCHAR(20), dept "
         "VARCHAR(20), empid VARCHAR(20), cert DATE)");
    exec("INSERT INTO esd_emp_badge VALUES ('Lee', 'Al', '5001', 'ASSY', '7', '2027-01-15')");
    // The steps below build on each other. Kim is not in the remote table, so the import drops her
    // and leaves Lee alone for the export and the scrub.
    seed({Employee("Kim", "Dee", "GEN", "3", "300")});

    int16_t retry = 0;
    const int32_t found = LookUpRemoteEmployee("5001", retry);
    // A negative result means no record, and the value is used as an index on the next lines, so
    // the test has to stop here on failure.
    ASSERT_GE(found, 0) << h.lastMessage();
    EXPECT_EQ(g.Employees[found].FullName, "Lee, Al");
    EXPECT_EQ(g.Employees[found].CertExpiration, MakeDate(2027, 1, 15));

    h.messages.clear();
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), std::vector<std::string>{"Will import names.txt file from Remote Database."});
    ASSERT_EQ(g.EmployeeCount, 1);
    EXPECT_EQ(g.Employees[0].EmployeeId, "ASSY-7");

    // The row read so far must be deleted by the export, or Lee would be there twice and the
    // one-row check below would fail.
    g.RemoteDbSqlDeletePrefix = "DELETE FROM esd_emp_badge";
    h.messages.clear();
    ExportNamesToRemoteDb();
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
    // The single text "ASSY-7" in memory is split again into group ASSY and ID 7, so a row
    // survives import and export unchanged.
    EXPECT_EQ(rows("SELECT last_name, first_name, badge, dept, empid, cert FROM esd_emp_badge"),
              std::vector<std::string>{"Lee|Al|5001|ASSY|7|2027-01-15"});

    h.messages.clear();
    ScrubNamesWithRemoteDb();
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
    EXPECT_EQ(g.EmployeeCount, 1) << "found, so kept";
}

TEST_P(Transfer, AFailedImportLeavesTableAndNamesFileAsTheyWere) {
    SharedState& g = G();
    createTable();
    seed({Employee("Kim", "Dee", "GEN", "3", "300"), Employee("Ash", "Bea", "GEN", "4", "400")});
    const std::string before = namesFile();
    // Called after each failed import. The password and the 'V' in the attendance matter most: an
    // import clears the one and resets the other, so they prove that the old records themselves
    // are still there. The ASSERT leaves just this lambda, and the test goes on.
    auto unchanged = [&] {
        EXPECT_EQ(namesFile(), before);
        ASSERT_EQ(g.EmployeeCount, 2);
        EXPECT_EQ(g.Employees[0].FullName, "Kim, Dee");
        EXPECT_FALSE(g.Employees[1].Password.empty());
        EXPECT_EQ(g.Employees[1].Attendance[3], 'V');
    };
    const std::string opening = "Will import names.txt file from Remote Database.";

    // Empty table.
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{opening, "Could not find any names in the remote data base."}));
    unchanged();

    // A NULL badge in row 2 ends the import at that row.
    insert({{"Lee", "Al", "5001", "ASSY", "7"}, {"Ng", "Bo", std::nullopt, "QA", "8"}, {"Roe", "Cy", "5003", "A", "9"}});
    h.messages.clear();
    ImportNamesFromRemoteDb();
    // Lee's row was read without trouble before Ng's failed, yet the list is untouched: rows must
    // be gathered apart from the employee table until the last one has been read.
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           opening, "Problem getting query or finding employee Ng from the remote data base."}));
    unchanged();

    // A column the table does not have.
    h.messages.clear();
    // A missing name column is reported by its field. The missing aux column further down is
    // instead reported as a problem with the first employee, Lee. Each setting is put back so that
    // the next case fails for its own reason.
    g.RemoteDbLastNameField = col("SURNAME");
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{opening,
                                                 "The remote data base opened but did not find the Last Name field"}));
    unchanged();
    g.RemoteDbLastNameField = col("LAST_NAME");

    // A set aux column the result lacks.
    h.messages.clear();
    g.RemoteDbAuxFootUsedField = col("NO_SUCH");
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           opening, "Problem getting query or finding employee Lee from the remote data base."}));
    unchanged();
    g.RemoteDbAuxFootUsedField.clear();

    // A data base that cannot be opened.
    h.messages.clear();
    const std::string connect = g.RemoteDbConnectString;
    g.RemoteDbConnectString = "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=secret";
    ImportNamesFromRemoteDb();
    // The comparison covers the whole text, so the import adds no driver details here, and nothing
    // of the connect string with its password appears.
    EXPECT_EQ(shown(), (std::vector<std::string>{opening, "Could not open the remote base.  If there is no remote "
                                                          "data base then remove the connect string from the Setup "
                                                          "Remote data base window."}));
    unchanged();
    g.RemoteDbConnectString = connect;

    // A read prefix of 9 characters is not run.
    h.messages.clear();
    // The text is 11 characters long with its outer blanks and 9 without, so the length is judged
    // after trimming. The opening message still appears, as it comes before this check.
    g.RemoteDbSqlReadPrefix = " SELECT *F ";
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), std::vector<std::string>{opening});
    unchanged();
    g.RemoteDbSqlReadPrefix = "SELECT * FROM ESD_EMP_BADGE";

    // No legal name at all: the table is read again from NAMES.TXT.
    exec("DELETE FROM ESD_EMP_BADGE");
    insert({{" ", " ", "1", "A", "1"}});
    h.messages.clear();
    // Emptying the list first makes the check meaningful: the two employees expected by
    // unchanged() can then come only from NAMES.TXT.
    g.EmployeeCount = 0;
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{opening, "No first name found ", "No last name found",
                                                 "No legal names found so did not rewrite the names.txt file"}));
    unchanged();

    // More rows than the employee list holds.
    exec("DELETE FROM ESD_EMP_BADGE");
    // One row more than the 100,000 the message allows. The server generates the rows itself in a
    // single statement, in the syntax of each data base.
    exec(pg() ? "INSERT INTO esd_emp_badge (last_name, first_name, badge, dept, empid) "
                "SELECT 'L', 'F', i::text, 'G', i::text FROM generate_series(1, 100001) AS i"
              : "INSERT INTO ESD_EMP_BADGE (LAST_NAME, FIRST_NAME, BADGE, DEPT, EMPID) "
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100001) "
                "SELECT 'L', 'F', i, 'G', i FROM n");
    h.messages.clear();
    ImportNamesFromRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           opening, "The remote data base holds more than 100000 names, so no names were imported."}));
    unchanged();
}

// Seeds three employees whose fields exercise the export's conversions. The remote table is left
// to each test, because the constraints on it decide which statements fail.
class Export : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so without this check
        // the set-up would carry on without a data base.
        if (IsSkipped()) return;
        SharedState& g = G();
        useAuxColumns();
        g.RemoteDbSqlDeletePrefix = "DELETE FROM ESD_EMP_BADGE";
        EmployeeRecord kim = Employee("Kim", "Dee", "GEN", "3", "300");
        kim.WristEnable = -1;
        kim.FootEnable = 0;
        kim.CertExpiration = MakeDate(2026, 9, 1);
        // The empty badge reaches the table as a single blank, not as NULL or an empty text.
        EmployeeRecord lee = Employee("Lee", "Al", "ASSY", "7", "");
        lee.WristEnable = 0;
        lee.FootEnable = -1;
        lee.CertExpiration = MakeDate(2026, 10, 1);
        // The empty group is exported as GEN, and the apostrophe in the name would break a
        // statement that had the value pasted into it.
        EmployeeRecord obrien = Employee("O'Brien", "Pat", "", "12", "12");
        obrien.CertExpiration = MakeDate(2027, 1, 2);
        seed({kim, lee, obrien});
    }
    std::vector<std::string> remote() {
        // The IDs sort as text, so 12 comes before 3 and 7, and O'Brien is the first row expected
        // although he was seeded last.
        return rows("SELECT LAST_NAME, FIRST_NAME, BADGE, DEPT, EMPID, WRIST, FOOT, CERT FROM ESD_EMP_BADGE "
                    "ORDER BY EMPID");
    }
};

TEST_P(Export, EveryEmployeeBecomesOneRow) {
    createTable();
    insert({{"Old", "Row", "1", "X", "100"}});
    EXPECT_STREQ(ExportNamesQuestion(), ExportReplaceQuestion);
    ExportNamesToRemoteDb();
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
    EXPECT_EQ(remote(), (std::vector<std::string>{"O'Brien|Pat|12|GEN|12|1|1|2027-01-02",
                                                  "Kim|Dee|300|GEN|3|1|0|2026-09-01",
                                                  "Lee|Al| |ASSY|7|0|1|2026-10-01"}));

    // Appending with a delete prefix of 9 characters, and the single export
    // of an enrolled employee: nothing is deleted.
    G().RemoteDbSqlDeletePrefix = "DELETE FR";
    EXPECT_STREQ(ExportNamesQuestion(), ExportAppendQuestion);
    // Lee is written a second time, which this table accepts because it has no key: three rows
    // become four.
    ExportEmployeeToRemoteDb(1);
    EXPECT_EQ(remote().size(), 4u);
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();

    // Only the two names when no other column is set.
    SharedState& g = G();
    for (auto* f : {&g.RemoteDbGroupField, &g.RemoteDbIdField, &g.RemoteDbBadgeField, &g.RemoteDbAuxWristUsedField,
                    &g.RemoteDbAuxFootUsedField, &g.RemoteDbAuxCertExpireField})
        f->clear();
    // Columns and question marks have to stay equal in number: with the six optional fields
    // cleared, two of each remain.
    EXPECT_EQ(RemoteEmployeeInsertStatement(),
              "INSERT INTO ESD_EMP_BADGE (" + col("LAST_NAME") + ", " + col("FIRST_NAME") + ") VALUES (?, ?)");

    // A delete that fails is skipped: the rows are added to the old ones.
    h.messages.clear();
    // Group, ID and badge are set again, while the aux columns stay cleared for the rest of this
    // test.
    for (auto* f : {&g.RemoteDbGroupField, &g.RemoteDbIdField, &g.RemoteDbBadgeField})
        *f = col(f == &g.RemoteDbGroupField ? "DEPT" : f == &g.RemoteDbIdField ? "EMPID" : "BADGE");
    g.RemoteDbSqlDeletePrefix = "DELETE FROM NO_SUCH_TABLE";
    ExportNamesToRemoteDb();
    // The one message belongs to the delete, though it is worded as an insert and names the first
    // employee. All three inserts worked: 4 rows and 3 more make 7. PostgreSQL refuses further
    // statements after an error until a rollback, so the failed delete needs its own savepoint.
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "Error inserting names data Kim, Dee in the Remote Names data base.\n\rThis may be "
                                  "a duplicate.  Will quit after  1000 more tries.");
    EXPECT_EQ(remote().size(), 7u);

    // A data base that cannot be opened: the details, then the message.
    h.messages.clear();
    const std::string saved = g.RemoteDbConnectString;
    g.RemoteDbConnectString = "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=secret";
    ExportNamesToRemoteDb();
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0].text.rfind("Error # ", 0), 0u);
    EXPECT_EQ(h.messages[0].seconds, 4);
    EXPECT_EQ(h.messages[1].text, "Error opening Remote Names data base" + h.messages[0].text);
    EXPECT_EQ(h.messages[1].seconds, 2);
    for (const auto& m : h.messages) EXPECT_EQ(m.text.find("secret"), std::string::npos);
    g.RemoteDbConnectString = saved;
    EXPECT_EQ(remote().size(), 7u);

    // No connect string: the enrolment stays silent.
    h.messages.clear();
    // Too short to count as a connect string once trimmed. The trimmed text is also written back
    // to the shared settings, which the next check relies on.
    g.RemoteDbConnectString = " short ";
    ExportEmployeeToRemoteDb(1);
    EXPECT_EQ(g.RemoteDbConnectString, "short");
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(remote().size(), 7u);
}

TEST_P(Export, FailedStatementsAreSkippedOrTheWholeRunUndone) {
    SharedState& g = G();
    // A duplicate ID is skipped; the delete and the other rows are kept.
    createTable(", PRIMARY KEY (EMPID)");
    insert({{"Old", "Row", "1", "X", "100"}});
    // Dup has another group than Lee but the same ID 7, and the key column holds the ID without
    // the group. Lee is inserted first, so Dup is the one refused.
    EmployeeRecord dup = Employee("Dup", "Dan", "QA", "7", "77");
    G().Employees.SetRecord(3, dup);
    // SetRecord alone does not make the record count; the export goes by EmployeeCount.
    g.EmployeeCount = 4;
    g.AdminPasswordValid = -1;
    ExportNamesToRemoteDb();
    ASSERT_EQ(h.messages.size(), 1u);
    const std::string& text = h.messages[0].text;
    EXPECT_EQ(text.rfind("Error inserting names data Dup, Dan in the Remote Names data base.\n\rThis may be a "
                         "duplicate.  Will quit after  1000 more tries.\n\r SQL was: INSERT INTO ESD_EMP_BADGE (",
                         0),
              0u)
        << text;
    // Eight question marks for the eight columns set, followed by the driver's details. Both parts
    // depend on AdminPasswordValid being -1.
    EXPECT_NE(text.find("VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n\rError # "), std::string::npos) << text;
    EXPECT_EQ(h.messages[0].seconds, 10);
    EXPECT_EQ(remote().size(), 3u);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ESD_EMP_BADGE WHERE EMPID = '100'"), std::vector<std::string>{"0"});

    // Every insert refused: the old rows stay, the delete undone.
    exec("DROP TABLE ESD_EMP_BADGE");
    // The old name has 27 characters and passes the check, while Kim, Lee and O'Brien are too
    // short. The delete succeeds and every insert fails, so the old row can only be back through a
    // rollback of the whole transaction.
    createTable(", CHECK (LENGTH(LAST_NAME) > 20)");
    insert({{"Oldfield-Worthington-Smythe", "Row", "1", "X", "100"}});
    // With 0 the messages lose the statement and the driver's details, so they can be compared in
    // full. The count of 3 leaves Dup out again.
    g.AdminPasswordValid = 0;
    g.EmployeeCount = 3;
    h.messages.clear();
    ExportNamesToRemoteDb();
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Error inserting names data Kim, Dee in the Remote Names data base.\n\rThis may be a "
                           "duplicate.  Will quit after  1000 more tries.",
                           "Error inserting names data Lee, Al in the Remote Names data base.\n\rThis may be a "
                           "duplicate.  Will quit after  999 more tries.",
                           "Error inserting names data O'Brien, Pat in the Remote Names data base.\n\rThis may be a "
                           "duplicate.  Will quit after  998 more tries.",
                           "No names were written to the Remote Names data base, so it was left as it was."}));
    EXPECT_EQ(h.messages[1].seconds, -1);
    EXPECT_EQ(remote(), std::vector<std::string>{"Oldfield-Worthington-Smythe|Row|1|X|100|NULL|NULL|NULL"});

    // The thousandth failure stops the run: nothing is changed.
    const EmployeeRecord kim = g.Employees[0];
    // One record more than the limit. The first failure announces 1000 more tries and the n-th
    // 1001 - n, so the thousandth, at index 999, announces 1. A closing message brings the total
    // to 1001.
    for (int32_t i = 0; i < 1001; ++i) g.Employees.SetRecord(i, kim);
    g.EmployeeCount = 1001;
    h.messages.clear();
    ExportNamesToRemoteDb();
    EXPECT_EQ(h.messages.size(), 1001u);
    EXPECT_NE(h.messages[999].text.find("Will quit after  1 more tries."), std::string::npos);
    EXPECT_EQ(remote().size(), 1u);
}

// Without these two lines the TEST_P bodies would not run. Each suite runs once per data base, and
// BackendName supplies the ending of the test names.
INSTANTIATE_TEST_SUITE_P(Drivers, Transfer, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(Drivers, Export, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
