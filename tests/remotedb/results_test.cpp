// The remote test-result data base against a real results table (SQLite
// through ODBC and PostgreSQL): the row of each usage with its status words
// and resistance texts, duplicates that count as stored, LOG.TXT as the
// buffer while the server is away, a line the server refuses set aside after
// three tries, the drop of exactly the lines sent (also under a kill), and the
// log rebuilt from the table in its fixed layout.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/bridge_hooks.h"
#include "remotedb/dblogfrm_steps.h"
#include "results_fixture.h"
#include "support/kill_point.h"

using namespace velmora;
using namespace velmora::vtest::remote;

namespace {

using Results = ResultsTest;
namespace fs = std::filesystem;

// The start of a log line for the fixture's employee. The name is padded to 20 characters and the
// ID to 19, so "Doe, Jane" takes 11 blanks and "7-123" takes 14. A change in either width breaks
// each comparison built on it.
const std::string kHead = "Doe, Jane           , 7-123              , 03-10-2026, ";

// A full table row as results() joins it. The ID 7-123 is split at the dash: 123 goes to the ID
// column and 7 to the group column, which is why 7 stands after the names. The rest holds the
// eight remaining columns, from the wrist status to the time difference.
std::string row(const std::string& time, const std::string& rest) { return "03-10-2026 " + time + "|123|Doe|Jane|7|" + rest; }

// --- the row --------------------------------------------------------------------

TEST_P(Results, UsageOneGivesARowAndALinePerRecord) {
    // The table's key is date-time and ID, and the employee stays the same, so each record needs a
    // second of its own to be a new row.
    at(1);
    // The blanks inside the station ID are taken out on the way: " A 01" arrives as A01 in the
    // table and in the log.
    WriteTestRecord(" A 01");
    at(2);
    setTest("Whi", "Lok", "Rok", 12.0f, 5.0f, 5.0f);
    WriteTestRecord("A01");
    at(3);
    WriteExitRecord("A01");
    // The codes are stored as words: Wok gives Pass, Whi gives High, and an exit gives Exit with
    // stars in the other five strap columns. The -5 comes from the fixture's zone Etc/GMT+5, whose
    // sign is the reverse of the usual one: it lies five hours west.
    EXPECT_EQ(results(), (std::vector<std::string>{row("10:00:01", "Pass|Pass|Pass|01.23|05.00|05.00|A01|-5"),
                                                   row("10:00:02", "High|Pass|Pass|12.00|05.00|05.00|A01|-5"),
                                                   row("10:00:03", "Exit|*|*|*|*|*|A01|-5")}));
    // The log keeps the codes instead of the words. On an exit line the stars are right-aligned,
    // to three characters for a status and five for a resistance, so the columns stay in line with
    // those of a normal test.
    EXPECT_EQ(logLines(), (std::vector<std::string>{kHead + "10:00:01, Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, -5",
                                                    kHead + "10:00:02, Whi, Lok, Rok, 12.00, 05.00, 05.00, A01, -5",
                                                    kHead + "10:00:03, Out,  *,  *,     *,     *,     *, A01, -5"}));
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();

    // The same second again is a duplicate: told, and the line written.
    at(3);
    // Usage 1 writes the log whatever the table answers. The key 10:00:03 with 123 is taken, so
    // the table stays at three rows while the log grows to four lines.
    WriteExitRecord("A01");
    // The message gives the ID as the table holds it, 123 without its group, so that it can be
    // looked up there.
    EXPECT_EQ(shown(), std::vector<std::string>{"Duplicate record exists in data base for DateTime= 03-10-2026 "
                                                "10:00:03 ID= 123"});
    EXPECT_EQ(results().size(), 3u);
    EXPECT_EQ(logLines().size(), 4u);
}

// This needs no server: RemoteTestResultColumns turns a record and the settings into name and
// value pairs, and both the statement and the bound values come from that list.
TEST(ResultRow, StatusWordsFlagsAndResistanceTexts) {
    vtest::TempProgramDir dir;
    SetSettingsDefaults();
    // A copy of the settings part of the shared state. The column names cleared further down
    // change only this copy, and assigning G() again brings them back.
    SettingsBlock s = G();
    auto rec = [](const char* w, const char* l, const char* r, float wr, float lr, float rr, bool range100) {
        RemoteTestRecord x;
        x.Date = "03-10-2026";
        x.Time = "10:00:00";
        x.EmployeeId = "7-123";
        x.WristStatus = w;
        x.LeftFootStatus = l;
        x.RightFootStatus = r;
        x.WristResistance = wr;
        x.LeftFootResistance = lr;
        x.RightFootResistance = rr;
        // Flags in this program are -1 for true and 0 for false, so the bool is translated here.
        x.Range100Meg = range100 ? -1 : 0;
        return x;
    };
    // Status and resistance columns, "|"-joined.
    auto straps = [&](const RemoteTestRecord& x) {
        std::string out;
        for (const auto& c : RemoteTestResultColumns(x, s)) {
            // The columns are picked by their names, so this relies on the default column names
            // containing STATUS or RESISTANCE. A column whose name setting is empty is not in the
            // list at all and leaves no gap in the joined text.
            if (c.name.find("STATUS") == std::string::npos && c.name.find("RESISTANCE") == std::string::npos) continue;
            out += (out.empty() ? "" : "|") + c.value;
        }
        return out;
    };
    // The last argument of rec chooses the number layout: true gives two decimals (5.37 is 05.37),
    // false gives one decimal and three leading digits (12.5 is 012.5). Zero is written unpadded
    // as 0.00, and -3 comes out as -1.0. For the unused code "W- " a reading of 120 with the flag,
    // or 999.9 without it, becomes a dash, while 99.98 is still written. The code "W--" keeps its
    // number, 120.00.
    struct Case {
        RemoteTestRecord record;
        const char* expected;
    } cases[] = {
        {rec("Wok", "Lok", "Rok", 5.37f, 6.1f, 0.0f, true), "Pass|Pass|Pass|05.37|06.10|0.00"},
        {rec("Whi", "Llo", "Rhi", 12.5f, 0.5f, 2000.0f, false), "High|Low|High|012.5|000.5|2000.0"},
        {rec("Wlo", "Lok", "Rok", -3.0f, 1.0f, 1.0f, false), "Low|Pass|Pass|-1.0|001.0|001.0"},
        {rec("Out", "Out", "Out", 0, 0, 0, true), "Exit|*|*|*|*|*"},
        {rec("W- ", "Lok", "Rok", 120.0f, 1.0f, 1.0f, true), "NotUsed|Pass|Pass|-|01.00|01.00"},
        {rec("W- ", "Lok", "Rok", 99.98f, 1.0f, 1.0f, true), "NotUsed|Pass|Pass|99.98|01.00|01.00"},
        {rec("W- ", "Lok", "Rok", 999.9f, 1.0f, 1.0f, false), "NotUsed|Pass|Pass|-|001.0|001.0"},
        {rec("W--", "L--", "R--", 120.0f, 150.0f, 1.0f, true), "NotUsed|NotUsed|NotUsed|120.00|150.00|01.00"},
        {rec("Lok", "Lok", "Rok", 1.0f, 1.0f, 1.0f, true), "ComFail|Pass|Pass|*|*|*"},
        {rec("ComFail", "*", "*", 1.0f, 1.0f, 1.0f, true), "ComFail|*|*|*|*|*"},
        {rec("Wok", "*", "Rok", 1.0f, 1.0f, 1.0f, true), "Pass|*|Pass|*|*|*"},
    };
    // The last three cases are communication failures. A wrist code that is not one of the
    // wrist's, such as Lok, gives ComFail and stars for all three resistances although both feet
    // read Pass. One star in a foot's status is enough to blank the three resistances too.
    for (const Case& c : cases)
        EXPECT_EQ(straps(c.record), c.expected) << c.record.WristStatus << c.record.LeftFootStatus;

    // Only the configured status columns raise the flags.
    s.RemoteDbLogLFootStatField.clear();
    // With no foot status columns, the stars in the feet's codes no longer count, so the readings
    // 1, 2 and 3 are written as numbers. The wrist column is still there, so an Out in it still
    // turns the resistances into stars.
    s.RemoteDbLogRFootStatField.clear();
    EXPECT_EQ(straps(rec("Out", "Out", "Out", 0, 0, 0, true)), "Exit|*|*|*");
    EXPECT_EQ(straps(rec("Wok", "*", "*", 1, 2, 3, true)), "Pass|01.00|02.00|03.00");
    // With the wrist status column gone as well, nothing marks the exit any more, and its zero
    // readings are written as plain numbers in the layout of the range flag.
    s.RemoteDbLogWristStatField.clear();
    EXPECT_EQ(straps(rec("Out", "Out", "Out", 0, 0, 0, true)), "0.00|0.00|0.00");
    EXPECT_EQ(straps(rec("Out", "Out", "Out", 0, 0, 0, false)), "0.0|0.0|0.0");

    // The other columns: ID and group parts, a blank for an empty value.
    s = G();
    // Joins the values of every column that has a name. The lambda reads s by reference, so later
    // changes to the column names show in its result.
    auto all = [&](RemoteTestRecord x) {
        std::string out;
        for (const auto& c : RemoteTestResultColumns(x, s)) out += (out.empty() ? "" : "|") + c.value;
        return out;
    };
    RemoteTestRecord x = rec("Wok", "Lok", "Rok", 1, 1, 1, true);
    // The ID is cut at the dash and at the colon and the parts are trimmed: " ASSY - 42 :9911"
    // gives group ASSY and ID 42, and what follows the colon is dropped. The first name was left
    // empty, so a single blank is expected in its place.
    x.EmployeeId = " ASSY - 42 :9911";
    x.LastName = "Lee";
    x.StationId = "A013";
    x.GmtDiff = "-5";
    EXPECT_EQ(all(x), "03-10-2026 10:00:00|42|Lee| |ASSY|Pass|Pass|Pass|01.00|01.00|01.00|A013|-5");
    // Without a dash there is no group. The whole text before the colon is the ID, 42, and the
    // group column gets the blank that stands for an empty value.
    x.EmployeeId = " 42 :9911";
    x.LastName.clear();
    x.StationId.clear();
    x.GmtDiff.clear();
    EXPECT_EQ(all(x), "03-10-2026 10:00:00|42| | | |Pass|Pass|Pass|01.00|01.00|01.00| | ");

    // The statement names the columns set, in the table's order.
    EXPECT_EQ(RemoteTestResultInsertSql(s.RemoteDbLogSqlWritePrefix, RemoteTestResultColumns(x, s)),
              "INSERT INTO ESD_RESULTS (DATE_TIME, EMPID, LAST_NAME, FIRST_NAME, DEPT, WRIST_STATUS, LFOOT_STATUS, "
              "RFOOT_STATUS, WRIST_RESISTANCE, LFOOT_RESISTANCE, RFOOT_RESISTANCE, STATION, GMT_DIFF) VALUES (?, ?, "
              "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Pointers to members let one loop clear the twelve optional column names. Only the date-time
    // column keeps its name.
    for (std::string SettingsBlock::*f :
         {&SettingsBlock::RemoteDbLogIdField, &SettingsBlock::RemoteDbLogLastNameField,
          &SettingsBlock::RemoteDbLogFirstNameField, &SettingsBlock::RemoteDbLogGroupField,
          &SettingsBlock::RemoteDbLogWristStatField, &SettingsBlock::RemoteDbLogLFootStatField,
          &SettingsBlock::RemoteDbLogRFootStatField, &SettingsBlock::RemoteDbLogWristResField,
          &SettingsBlock::RemoteDbLogLFootResField, &SettingsBlock::RemoteDbLogRFootResField,
          &SettingsBlock::RemoteDbLogStationIdField, &SettingsBlock::RemoteDbLogGmtDiffField})
        s.*f = "";
    // The names and the question marks come from the same list, so their numbers agree: one column
    // left, one marker.
    EXPECT_EQ(RemoteTestResultInsertSql("INSERT INTO R", RemoteTestResultColumns(x, s)),
              "INSERT INTO R (DATE_TIME) VALUES (?)");
    EXPECT_EQ(all(x), "03-10-2026 10:00:00");
    s.RemoteDbLogDateTimeField = " ";  // a blank is a name
    EXPECT_EQ(RemoteTestResultColumns(x, s).size(), 1u);
}

TEST(ResultRow, TheCurrentTestAndWhatIsNeverTried) {
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    SetSettingsDefaults();
    SharedState& g = G();
    // Single-digit hour, minute and second, so the expected 09:08:07 also shows that the time is
    // padded with zeros. The date and time are part of the table's key, and the table holds them
    // as text that is sorted as text.
    h.setClock(2026, 3, 10, 9, 8, 7);
    EmployeeRecord e;
    e.LastName = "Doe";
    e.FirstName = "Jane";
    e.EmployeeId = "7-123";
    g.Employees.EnsureSlots(1);
    g.Employees.SetRecord(0, e);
    g.CurrentEmployeeIndex = 0;
    g.WristStatus = "Wok";
    g.LeftFootStatus = "Lok";
    g.RightFootStatus = "Rok";
    g.WristResistance = 2.5f;
    // Builds the record from the shared state of the test just done. The blank within "A01 2"
    // survives here, so the removal of blanks seen with WriteTestRecord does not happen in this
    // step.
    RemoteTestRecord r = CurrentTestRecord("A01 2", -1);
    EXPECT_EQ(r.Date, "03-10-2026");
    EXPECT_EQ(r.Time, "09:08:07");
    EXPECT_EQ(r.EmployeeId, "7-123");
    EXPECT_EQ(r.WristStatus, "Wok");
    EXPECT_EQ(r.WristResistance, 2.5f);
    EXPECT_EQ(r.StationId, "A01 2") << "the caller's station as given";
    // This test sets no time zone, so the difference is compared with GmtDiffText and not with a
    // fixed number.
    EXPECT_EQ(r.GmtDiff, GmtDiffText());
    // A reading that could not be read is a communications failure, as in
    // the log, whatever codes an earlier test left.
    g.ReplyFormatError = -1;
    // The shared state still holds Wok, Lok and Rok, yet the error flag wins: ComFail for the
    // wrist and a star for each foot, which joined give "ComFail**".
    r = CurrentTestRecord("", 0);
    EXPECT_EQ(r.WristStatus + r.LeftFootStatus + r.RightFootStatus, "ComFail**");

    // -3 without a message: a connect string under 10 characters after
    // trimming (the setting keeps it trimmed), a write prefix under 8, no
    // date-time column name.
    g.RemoteDbLogConnectString = "  DSN=abcde  ";
    // Trimmed, "DSN=abcde" has nine characters, one short of the least length. Being trimmed back
    // into the setting is a side effect the caller sees.
    EXPECT_EQ(WriteTestRecordToRemoteDb(RemoteTestRecord{}), RemoteDbNotConfigured);
    EXPECT_EQ(g.RemoteDbLogConnectString, "DSN=abcde");
    // Long enough to pass the length check, but it points into a directory that does not exist. An
    // attempt to open it would give a message, so the empty message list below proves that the
    // next two refusals come before any connection is tried.
    g.RemoteDbLogConnectString = "DRIVER=SQLite3;Database=" + dir.file("gone").string() + "/x.db";
    g.RemoteDbLogSqlWritePrefix = "INSERT ";
    EXPECT_EQ(WriteTestRecordToRemoteDb(RemoteTestRecord{}), RemoteDbNotConfigured);
    g.RemoteDbLogSqlWritePrefix = "INSERT INTO ESD_RESULTS";
    g.RemoteDbLogDateTimeField.clear();
    // The connect string and the write prefix are good by now, so the empty date-time name is the
    // only cause left. It is the one column name that has to be set; the others may be empty.
    EXPECT_EQ(WriteTestRecordToRemoteDb(RemoteTestRecord{}), RemoteDbNotConfigured);
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();

    // A data base that cannot be opened: -1, told even when quiet, the
    // details for the administrator only.
    vtest::UsePrivateOdbcDrivers();
    g.RemoteDbLogDateTimeField = "DATE_TIME";
    // The prefix is exactly at the limit, so the checks let it through and the missing directory
    // is what fails.
    g.RemoteDbLogSqlWritePrefix = "INSERT I";  // 8 characters are used
    // The last argument asks for quiet, which silences duplicates but not this: a data base that
    // cannot be opened is told in both modes.
    EXPECT_EQ(InsertRemoteTestRecord(RemoteTestRecord{}, nullptr, true), RemoteDbNotAvailable);
    EXPECT_EQ(h.lastMessage(), "Error opening Remote Test Result data base. ");
    g.AdminPasswordValid = -1;
    EXPECT_EQ(InsertRemoteTestRecord(RemoteTestRecord{}, nullptr, false), RemoteDbNotAvailable);
    // Only the start is compared, since the number and the words that follow come from the driver.
    // A result of 0 from rfind with position 0 means that the text begins with the given words.
    EXPECT_EQ(h.lastMessage().rfind("Error opening Remote Test Result data base. Error # ", 0), 0u) << h.lastMessage();
    EXPECT_EQ(h.messages.back().seconds, 2);
}

// The verdict decides what becomes of a buffered line: Duplicate counts as stored, Own lets the
// line be set aside once the server takes others, and Passing leaves it in the log for a later
// try. Calling a passing trouble Own would move good records out of the log.
TEST(ResultRow, FailuresAreTakenByTheirNumbersAndStates) {
    using odbc::Diagnostic;
    // Builds the error a failed statement would raise, from entries of SQL state, native number
    // and text, so each driver's answer can be tried without its server.
    auto kind = [](std::vector<Diagnostic> d) { return ClassifyInsertFailure(odbc::OdbcError("SQLExecute", d)); };
    using K = RemoteInsertFailure;
    // 23505 is PostgreSQL's state for a broken unique key. Its native number is 1 here as for
    // other errors, so only the state tells them apart.
    EXPECT_EQ(kind({{"23505", 1, "duplicate key value violates unique constraint"}}), K::Duplicate);
    // State 23000 covers every kind of broken constraint, so the native number decides: 2601 is
    // SQL Server's duplicate key, while 547 with the same state is a foreign key and is Own.
    EXPECT_EQ(kind({{"23000", 2601, "Cannot insert duplicate key row"}}), K::Duplicate);
    // A driver may put a warning before the real error, so the list has to be searched beyond its
    // first entry.
    EXPECT_EQ(kind({{"01004", 0, "truncated"}, {"HY000", 2601, "duplicate"}}), K::Duplicate);
    // SQLite through ODBC gives the general state HY000 and the number 19 for any broken
    // constraint. Only the words tell a unique key from NOT NULL or CHECK, which carry the same
    // number and are Own.
    EXPECT_EQ(kind({{"HY000", 19, "UNIQUE constraint failed: ESD_RESULTS.DATE_TIME (19)"}}), K::Duplicate);
    // The rest of class 23 is a constraint the row breaks, not a row that is there.
    EXPECT_EQ(kind({{"23000", 547, "FOREIGN KEY constraint"}}), K::Own);
    EXPECT_EQ(kind({{"23502", 1, "null value in column"}}), K::Own);
    EXPECT_EQ(kind({{"HY000", 19, "NOT NULL constraint failed: ESD_RESULTS.DATE_TIME (19)"}}), K::Own);
    EXPECT_EQ(kind({{"HY000", 19, "CHECK constraint failed: x (19)"}}), K::Own);
    // Class 22 is a fault in the data itself, here a text longer than its column. Sending the same
    // row again would fail again.
    EXPECT_EQ(kind({{"22001", 1, "value too long"}}), K::Own);
    // HY000 does not settle the matter by itself: number 20, a value of the wrong type, belongs to
    // the row, while numbers 1 and 5 with the same state are passing troubles.
    EXPECT_EQ(kind({{"HY000", 20, "datatype mismatch (20)"}}), K::Own);
    // What the statement or the server lacks is no fault of the row.
    for (const char* state : {"42P01", "42S02", "42501", "42703", "42S22", "42601", "57014", "40001", "53300"})
        EXPECT_EQ(kind({{state, 1, "refused"}}), K::Passing) << state;
    // A missing table has the same general state as SQLite's constraint errors, and only its
    // number sets it apart. It must be Passing, or a table renamed for a while would cost every
    // buffered record its place in the log.
    EXPECT_EQ(kind({{"HY000", 1, "no such table: ESD_RESULTS (1)"}}), K::Passing);
    EXPECT_EQ(kind({{"08S01", 0, "communication link failure"}}), K::Passing);
    EXPECT_EQ(kind({{"08001", 101, "connection refused"}}), K::Passing);
    EXPECT_EQ(kind({{"HYT00", 0, "timeout expired"}}), K::Passing);
    // A locked data base is free again later, so the line is kept and tried again.
    EXPECT_EQ(kind({{"HY000", 5, "database is locked (5)"}}), K::Passing);
}

// Calls the insert directly, without the log, to see the result codes and messages by themselves.
TEST_P(Results, DuplicatesCountAsStoredAndFailuresTellTheServersReason) {
    RemoteTestRecord r;
    r.Date = "12-26-2026";
    r.Time = "08:00:00";
    r.EmployeeId = "DEF-9";
    r.LastName = "Kell";
    r.FirstName = "Ada";
    r.WristStatus = "Wok";
    r.LeftFootStatus = "Lok";
    r.RightFootStatus = "R- ";
    r.WristResistance = 5.37f;
    r.LeftFootResistance = 6.1f;
    // 120 with the code "R- " and the wide range flag is the reading that is stored as a dash.
    r.RightFootResistance = 120.0f;
    r.StationId = "A01";
    r.GmtDiff = "-5";
    r.Range100Meg = -1;
    EXPECT_EQ(InsertRemoteTestRecord(r, nullptr, false), RemoteDbInserted);
    EXPECT_EQ(rows("SELECT * FROM ESD_RESULTS"),
              std::vector<std::string>{"12-26-2026 08:00:00|9|Kell|Ada|DEF|Pass|Pass|NotUsed|05.37|06.10|-|A01|-5"});
    // The same key again has a result of its own, apart from Inserted, so the callers can count
    // duplicates while treating the record as stored.
    EXPECT_EQ(InsertRemoteTestRecord(r, nullptr, false), RemoteDbDuplicate);
    EXPECT_EQ(shown(), std::vector<std::string>{"Duplicate record exists in data base for DateTime= 12-26-2026 "
                                                "08:00:00 ID= 9"});
    // Quiet changes only the message: the result is the same, and the number of messages stays at
    // one.
    EXPECT_EQ(InsertRemoteTestRecord(r, nullptr, true), RemoteDbDuplicate);
    EXPECT_EQ(h.messages.size(), 1u) << "quiet";

    // A row the table refuses: the failure's number, the server's reason.
    r.LastName = "Poison";
    // A new time makes the key free, so the refusal can only come from the check on the last name
    // and not from the unique key.
    r.Time = "08:00:01";
    RemoteInsertOutcome refused = InsertRemoteTestRecordOutcome(r, nullptr, false);
    // A refusal returns the failure's own number, which is above zero, unlike the negative results
    // for a data base that is not set up or not available.
    EXPECT_GT(refused.Result, 0);
    EXPECT_EQ(refused.Failure, RemoteInsertFailure::Own);
    EXPECT_NE(refused.Reason.find("constraint"), std::string::npos) << refused.Reason;
    ASSERT_EQ(h.messages.size(), 2u);
    const std::string told = h.messages[1].text;
    EXPECT_EQ(told.rfind("Error inserting test data in the Remote Test Result data base. ", 0), 0u) << told;
    EXPECT_NE(told.find("constraint"), std::string::npos) << told;
    EXPECT_EQ(told.find("SQL was"), std::string::npos) << "the statement for the administrator only";
    G().AdminPasswordValid = -1;
    // Sent once more with the administrator's flag set: the message now adds the error number and
    // the statement, with the column names spelled as the settings hold them.
    InsertRemoteTestRecord(r, nullptr, false);
    EXPECT_NE(h.lastMessage().find("Error # "), std::string::npos);
    EXPECT_NE(h.lastMessage().find("\r\n SQL was: INSERT INTO ESD_RESULTS (" + col("DATE_TIME") + ", "),
              std::string::npos)
        << h.lastMessage();
    // Only the part from the statement on is searched for the name, because the server's own
    // reason before it may quote the refused row.
    const std::string statement = h.lastMessage().substr(h.lastMessage().find(" SQL was: "));
    EXPECT_EQ(statement.find("Poison"), std::string::npos) << "values are never in the statement: " << statement;
    EXPECT_NE(statement.find("VALUES (?, ?, ?"), std::string::npos) << statement;
    EXPECT_EQ(rows("SELECT LAST_NAME FROM ESD_RESULTS").size(), 1u);
}

TEST_P(Results, TheExternalControllerEditionNotesEachWriteInTheBridgeLog) {
    RemoteTestRecord r;
    r.Date = "12-26-2026";
    r.Time = "08:00:00";
    r.EmployeeId = "DEF-9";
    r.LastName = "Kell";
    r.FirstName = "Ada";
    r.WristStatus = "Wok";
    r.LeftFootStatus = "Lok";
    r.RightFootStatus = "Rok";
    r.StationId = "A01";
    r.GmtDiff = "-5";
    std::vector<std::string> logged;
    // The hook takes the place of the bridge's log and collects what would be written there.
    ControllerBridge().AddTextToLog = [&](const std::string& text) { logged.push_back(text); };
    // Puts the hooks and the edition back even when the test ends early. It is declared after the
    // list the hook writes to, so it is destroyed first, and the hook is gone before the list it
    // refers to.
    struct Reset {
        ~Reset() {
            ResetControllerBridgeHooks();
            G().ExternalControlEdition = 0;
        }
    } reset;
    // Another edition: nothing goes to the bridge.
    EXPECT_EQ(WriteTestRecordToRemoteDb(r), RemoteDbInserted);
    EXPECT_TRUE(logged.empty());
    G().ExternalControlEdition = -1;
    r.Time = "08:00:01";
    EXPECT_EQ(WriteTestRecordToRemoteDb(r), RemoteDbInserted);
    // The same record a second time, so that the log shows a status other than Inserted.
    EXPECT_EQ(WriteTestRecordToRemoteDb(r), RemoteDbDuplicate);
    // Each write gives two lines, one before the attempt and one with the numeric result. A write
    // that hangs would therefore still leave its first line.
    EXPECT_EQ(logged, (std::vector<std::string>{"   Will write test data to remote database...",
                                                "   Remote database returned status = " + std::to_string(RemoteDbInserted),
                                                "   Will write test data to remote database...",
                                                "   Remote database returned status = " +
                                                    std::to_string(RemoteDbDuplicate)}));
}

// --- usage 2 and 3 ---------------------------------------------------------------

TEST_P(Results, UsageTwoKeepsWhatTheDataBaseDidNotTake) {
    // With usage 2 the log is only the fallback: a record goes there when the data base did not
    // take it. A duplicate counts as taken, so the second write at 10:00:01 must not create
    // LOG.TXT.
    G().RemoteDbLogUsage = 2;
    at(1);
    WriteTestRecord("A01");
    at(1);
    WriteTestRecord("A01");  // already there: stored all the same
    EXPECT_EQ(results(), std::vector<std::string>{row("10:00:01", "Pass|Pass|Pass|01.23|05.00|05.00|A01|-5")});
    EXPECT_FALSE(fs::exists(dir.file("LOG.TXT")));
    h.messages.clear();

    // From here the open fails, so each record goes to the log with the time of its own test.
    takeAway();
    at(2);
    WriteTestRecord("A01");
    at(3);
    WriteExitRecord("A01");
    EXPECT_EQ(logLines(), (std::vector<std::string>{kHead + "10:00:02, Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, -5",
                                                    kHead + "10:00:03, Out,  *,  *,     *,     *,     *, A01, -5"}));
    const std::string kept = "The record did not reach the remote data base, so it is kept in the log.txt file.";
    // Two messages for each record: the insert tells why it failed, and the writer then tells
    // where the record went.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Error opening Remote Test Result data base. ", kept,
                                                 "Error opening Remote Test Result data base. ", kept}));
    bringBack();
    // The return of the server sends nothing by itself: the table still has its one row from
    // before.
    EXPECT_EQ(results().size(), 1u);

    // Not set up at all: kept as well, and said.
    h.messages.clear();
    // Five characters are too few for a connect string, and that refusal has no message of its
    // own. So the notice that the record was kept is the only one shown.
    G().RemoteDbLogConnectString = "DSN=x";
    at(4);
    WriteTestRecord("A01");
    EXPECT_EQ(logLines().size(), 3u);
    EXPECT_EQ(shown(), std::vector<std::string>{kept});
}

TEST_P(Results, UsageThreeBuffersWhileTheServerIsAwayAndSendsTheBacklogInOrder) {
    G().RemoteDbLogUsage = 3;
    takeAway();
    // Different wrist codes, and a resistance equal to the second, make each row recognisable, so
    // a line sent twice or with another line's values would show.
    const char* wrist[] = {"Wok", "Whi", "Wlo", "Wok", "Whi"};
    for (int s = 1; s <= 5; ++s) {
        at(s);
        setTest(wrist[s - 1], "Lok", "Rok", 1.0f * s, 5.0f, 5.0f);
        WriteTestRecord("A01");
    }
    EXPECT_EQ(logLines().size(), 5u);
    // One message for each of the five tests. The notice about keeping the record belongs to usage
    // 2: with usage 3 the log is the regular buffer.
    EXPECT_EQ(shown(), std::vector<std::string>(5, "Error opening Remote Test Result data base. "));
    EXPECT_EQ(h.messages[0].seconds, 3);
    bringBack();
    // The third is in the table already.
    exec("INSERT INTO ESD_RESULTS (DATE_TIME, EMPID, LAST_NAME) VALUES ('03-10-2026 10:00:03', '123', 'There')");
    h.messages.clear();

    at(6);
    setTest("Wok", "Lok", "Rok", 6.0f, 5.0f, 5.0f);
    WriteTestRecord("A01");
    // The sixth test goes through the same buffer: its line joins the five, and the one upload
    // empties the log. The file itself remains, with no content.
    EXPECT_EQ(logText(), "");
    // The row put in by hand still says There and NULL, so a duplicate leaves the existing row as
    // it was and does not overwrite it.
    EXPECT_EQ(results(), (std::vector<std::string>{
                             row("10:00:01", "Pass|Pass|Pass|01.00|05.00|05.00|A01|-5"),
                             row("10:00:02", "High|Pass|Pass|02.00|05.00|05.00|A01|-5"),
                             "03-10-2026 10:00:03|123|There|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                             row("10:00:04", "Pass|Pass|Pass|04.00|05.00|05.00|A01|-5"),
                             row("10:00:05", "High|Pass|Pass|05.00|05.00|05.00|A01|-5"),
                             row("10:00:06", "Pass|Pass|Pass|06.00|05.00|05.00|A01|-5"),
                         }));
    // The duplicate was the third line, and single duplicates are told only for the first line of
    // an upload, so it appears only in the sum.
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Data was found in the log.txt data base, so will transfer it to the remote database.",
                           "There were 1 duplicate records already in the remote log data base that were not inserted"}));
    EXPECT_EQ(h.messages[0].seconds, 1);
    EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
    EXPECT_FALSE(fs::exists(dir.file(LogRejectedFileName)));
}

// Another connection holds the results table locked for a minute: every
// statement gives up after the data base time-out, so the test is over long
// before the lock goes, and its record stays in LOG.TXT.
TEST_P(Results, ATableLockedByAnotherConnectionHoldsNoTestLongerThanTheTimeOut) {
    SharedState& g = G();
    g.RemoteDbLoginTimeout = 2;
    for (int usage : {2, 3}) {
        SCOPED_TRACE(usage);
        g.RemoteDbLogUsage = usage;
        // Empties the log between the two usages, so that one line is the right count in both
        // rounds.
        dir.write("LOG.TXT", "");
        std::mutex m;
        std::condition_variable cv;
        // The three flags are shared by both threads and are read and written under m: locked
        // tells the test to start, release tells the holder to end, and released shows whether the
        // holder had already ended.
        bool locked = false, release = false, released = false;
        // The lock has to belong to another connection, or it would not hinder the program's own.
        // The thread keeps that connection open until it is told to let go.
        std::thread holder([&] {
            odbc::Environment env;
            odbc::Connection c(env);
            c.open(cs, 5);
            // With automatic commits each statement would end its own transaction and drop the
            // lock at once. Off, the lock lasts until the rollback, both for PostgreSQL's table
            // lock and for SQLite's uncommitted insert.
            c.setAutoCommit(false);
            if (pg())
                c.executeDirect("LOCK TABLE ESD_RESULTS IN ACCESS EXCLUSIVE MODE");
            else
                c.execute("INSERT INTO ESD_RESULTS (DATE_TIME, EMPID) VALUES ('locked', 'locked')");
            std::unique_lock<std::mutex> l(m);
            locked = true;
            cv.notify_all();
            // Waiting gives up the mutex, so the test can read the flags meanwhile. The limit of
            // 60 seconds is far above the time-out of 2, so a write that waits for the lock finds
            // released set to true.
            cv.wait_for(l, std::chrono::seconds(60), [&] { return release; });
            released = true;
            l.unlock();
            // Undoes the SQLite row 'locked', which is why the table is expected empty in both
            // rounds.
            c.rollback();
        });
        {
            std::unique_lock<std::mutex> l(m);
            // The condition is checked before waiting, so a signal sent before this point is not
            // missed.
            ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return locked; }));
        }
        at(usage);
        WriteTestRecord("A01");
        {
            std::lock_guard<std::mutex> l(m);
            // Still false means that WriteTestRecord came back while the table was locked, so it
            // gave up by its own time-out.
            EXPECT_FALSE(released) << "the test waited for the lock to go";
            release = true;
        }
        cv.notify_all();
        // The table may be read only after the holder has ended and rolled back. Before that, the
        // query would run into the same lock.
        holder.join();
        EXPECT_EQ(logLines().size(), 1u);
        EXPECT_TRUE(results().empty());
    }
}

TEST_P(Results, ALineRefusedWhileTheServerTakesOthersIsSetAsideAndOneRefusedAloneIsNot) {
    SharedState& g = G();
    g.RemoteDbLogUsage = 3;
    const std::string junk = "not a record at all";
    // A well-formed line whose last name breaks the table's check. The program can read and send
    // it, and only the server refuses it, unlike the junk line, which cannot be sent at all.
    const std::string poison =
        "Poison, Ivy          , 7-666              , 03-10-2026, 09:00:00, Wok, Lok, Rok, 01.00, 01.00, 01.00, A01, -5";
    dir.write("LOG.TXT", CrLf({junk, poison}));
    // Earlier content, to show that new lines are added after it and do not replace it.
    dir.write(LogRejectedFileName, "kept from before\r\n");

    // Every line that can be sent is refused, the test's own too: the
    // server takes nothing, so only the unreadable line leaves the log.
    g.Employees.Modify(0, [](EmployeeRecord& r) {
        r.LastName = "Poison";
        r.FullName = "Poison, Jane";
    });
    at(10);
    WriteTestRecord("A01");
    // The unreadable line moves at once, since no later try could send it. The two refused lines
    // stay, because a server that takes nothing may itself be the cause.
    EXPECT_EQ(dir.read(LogRejectedFileName), "kept from before\r\n" + junk + "\r\n");
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_EQ(logLines()[0], poison);
    // Kept as the exact text, to find the same line again in LogRejected.txt after the next test.
    const std::string refusedTest = logLines()[1];
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(shownContaining("Error inserting test data in the Remote Test Result data base. ").size(), 1u)
        << "the pass tells its first refusal only";

    // The next test is taken: the two refused lines are set aside, told with
    // the server's words.
    g.Employees.Modify(0, [](EmployeeRecord& r) {
        r.LastName = "Doe";
        r.FullName = "Doe, Jane";
    });
    h.messages.clear();
    at(11);
    // One accepted row shows that the server works, so the refusals are now put down to the lines.
    // The order in LogRejected.txt is that of the moves: the old content, the junk from the first
    // pass, then the two lines in log order.
    WriteTestRecord("A01");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(dir.read(LogRejectedFileName), CrLf({"kept from before", junk, poison, refusedTest}));
    EXPECT_EQ(rows("SELECT DATE_TIME, LAST_NAME FROM ESD_RESULTS ORDER BY DATE_TIME"),
              std::vector<std::string>{"03-10-2026 10:00:11|Doe"});
    const auto reasons =
        shownContaining("The remote data base refused 2 lines of the log.txt file while it took the others");
    ASSERT_EQ(reasons.size(), 1u) << h.lastMessage();
    EXPECT_NE(reasons[0].find(poison), std::string::npos);
    EXPECT_NE(reasons[0].find("The data base said: "), std::string::npos);
    EXPECT_NE(reasons[0].find("constraint"), std::string::npos) << reasons[0];
    // The move to the file is told in a message of its own, apart from the one with the server's
    // reasons.
    EXPECT_EQ(shownContaining("2 lines of the log.txt file could not be sent to the remote data base and were moved to " +
                              LogRejectedFileInUse().string())
                  .size(),
              1u);
}

// A value too long for its column (PostgreSQL; SQLite keeps no lengths, its
// check refuses the name instead) goes to LogRejected.txt while the other
// lines are taken. Once the table takes it, Export sends it first.
TEST_P(Results, ExportSendsTheSetAsideLinesAgainOnceTheTableTakesThem) {
    SharedState& g = G();
    g.RemoteDbLogUsage = 3;
    // 45 letters do not fit LAST_NAME with its 40 characters on PostgreSQL. SQLite does not
    // enforce the length, so there the name refused by the check is used.
    const std::string name = pg() ? std::string(45, 'L') : "Poison";
    // The fields are not padded as the log writer pads them. The reader splits at the commas, so
    // the line still counts as a record.
    const std::string refused =
        name + ", Ivy, 7-666, 03-10-2026, 09:00:00, Wok, Lok, Rok, 01.00, 01.00, 01.00, A01, -5";
    dir.write("LOG.TXT", CrLf({refused}));
    at(10);
    // The test's own record is accepted in the same pass, which is what lets the refused line be
    // set aside at once.
    WriteTestRecord("A01");
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(dir.read(LogRejectedFileName), CrLf({refused}));
    const auto told = shownContaining("refused this line of the log.txt file while it took the others");
    ASSERT_EQ(told.size(), 1u) << h.lastMessage();
    if (pg()) {
        EXPECT_NE(told[0].find("value too long"), std::string::npos) << told[0];
    }

    // The table made anew with room for the name and no check.
    exec("ALTER TABLE ESD_RESULTS RENAME TO OLD_RESULTS");
    exec("CREATE TABLE ESD_RESULTS (DATE_TIME VARCHAR(30) NOT NULL, EMPID VARCHAR(20), LAST_NAME VARCHAR(80), "
         "FIRST_NAME VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS VARCHAR(10), LFOOT_STATUS VARCHAR(10), RFOOT_STATUS "
         "VARCHAR(10), WRIST_RESISTANCE VARCHAR(10), LFOOT_RESISTANCE VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), "
         "STATION VARCHAR(20), GMT_DIFF VARCHAR(6), UNIQUE (DATE_TIME, EMPID))");
    // SELECT * copies by position, so the new table must list its columns in the same order as the
    // old one. The row of the earlier test is carried over and appears in the final list.
    exec("INSERT INTO ESD_RESULTS SELECT * FROM OLD_RESULTS");
    exec("DROP TABLE OLD_RESULTS");

    h.questions.clear();
    // One Yes for the question whether to append. The other two texts in the list below only tell
    // results.
    h.answers = {host::Answer::Yes};
    ExportLogToRemoteDbAsked();
    std::vector<std::string> asked;
    for (const auto& q : h.questions) asked.push_back(q.text);
    // The set-aside line goes first and is told by itself. LOG.TXT is empty by then, so its own
    // part of the export reports no lines.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Append the Log.txt file data to the remote data base?",
                         "The line of " + LogRejectedFileInUse().string() + " reached the remote data base and left it.",
                         "No lines were transferred"}));
    // The file is emptied and not deleted once its last line has been taken.
    EXPECT_EQ(dir.read(LogRejectedFileName), "");
    EXPECT_EQ(rows("SELECT DATE_TIME, LAST_NAME FROM ESD_RESULTS ORDER BY DATE_TIME"),
              (std::vector<std::string>{"03-10-2026 09:00:00|" + name, "03-10-2026 10:00:10|Doe"}));
    EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
}

// A table renamed away for seven tests (missing: no fault of the lines) and
// back: every record reaches it and nothing is set aside.
TEST_P(Results, ATableAwayForSevenTestsLosesNoRecordAndSetsNothingAside) {
    G().RemoteDbLogUsage = 3;
    // The server still answers, but each insert fails for lack of the table. That failure is a
    // passing one, so the lines stay however often they are tried.
    exec("ALTER TABLE ESD_RESULTS RENAME TO ESD_RESULTS_AWAY");
    for (int second = 1; second <= 7; ++second) {
        at(second);
        WriteTestRecord("A01");
    }
    EXPECT_EQ(logLines().size(), 7u);
    exec("ALTER TABLE ESD_RESULTS_AWAY RENAME TO ESD_RESULTS");
    // The first of these two tests sends the backlog of seven with its own record, the second only
    // its own: nine rows in total.
    for (int second = 8; second <= 9; ++second) {
        at(second);
        WriteTestRecord("A01");
    }
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(results().size(), 9u);
    EXPECT_FALSE(fs::exists(dir.file(LogRejectedFileName)));
    EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
}

// Kills at ten points of the drop of a 20,000-line upload (1,000 over
// SQLite, which commits each row to disk), each followed by six tests, on a
// table without a unique index: every record once in the table, none left
// in LOG.TXT, the unreadable line once in LogRejected.txt.
TEST_P(Results, AKillAnywhereInTheDropOfABigUploadDoublesNoRecord) {
    SharedState& g = G();
    g.RemoteDbLogUsage = 3;
    // Without a unique key the table would store a record sent twice as two rows. The counts below
    // therefore prove that the program itself sends each line once.
    exec("DROP TABLE ESD_RESULTS");
    exec("CREATE TABLE ESD_RESULTS (DATE_TIME VARCHAR(30), EMPID VARCHAR(20), LAST_NAME VARCHAR(40), FIRST_NAME "
         "VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS VARCHAR(10), LFOOT_STATUS VARCHAR(10), RFOOT_STATUS VARCHAR(10), "
         "WRIST_RESISTANCE VARCHAR(10), LFOOT_RESISTANCE VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), STATION "
         "VARCHAR(20), GMT_DIFF VARCHAR(6))");
    const int count = pg() ? 20000 : 1000;
    const std::string junk = "a line that is no record";
    std::vector<std::string> lines;
    for (int k = 0; k < count; ++k) {
        char line[200];
        // Each k gives a name and a second of its own: k = 19999 is Worker19999 at 05:33:19. Equal
        // rows in the table can then only come from a double send.
        std::snprintf(line, sizeof line,
                      "Worker%05d, Pat                , G1-%05d           , 03-09-2026, %02d:%02d:%02d, Wok, Lok, Rok, "
                      "01.00, 02.00, 03.00, A01, -5",
                      k, k, k / 3600, k / 60 % 60, k % 60);
        lines.push_back(line);
        // In the middle, so that sent lines stand both before and after the line that has to be
        // set aside.
        if (k == count / 2) lines.push_back(junk);
    }
    const std::string before = CrLf(lines);
    // Lines another station appends while the upload runs: they stay for
    // the next one, so the drop has a new log to write.
    std::vector<std::string> later;
    for (int k = 0; k < count / 4; ++k) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "Later%05d, Sam                 , G2-%05d           , 03-09-2026, %02d:%02d:%02d, Wok, Lok, Rok, "
                      "01.00, 02.00, 03.00, B02, -5",
                      k, k, k / 3600, k / 60 % 60, k % 60);
        later.push_back(line);
    }
    const std::string appended = CrLf(later);

    // A point names either a step of the removal or a step in writing the new log. With neither,
    // the child stops between the upload and the drop. The number of bytes matters only for the
    // points within the writing.
    struct Point {
        const char* name;
        std::optional<LogUploadStage> stage;      // a step of the removal
        std::optional<LogReplaceStage> writing;   // or of the new log's writing
        std::uint64_t bytes = 0;
    } points[] = {
        {"the upload done, the drop not begun", std::nullopt, std::nullopt},
        {"the log locked", LogUploadStage::DropBegun, std::nullopt},
        {"LogRejected.txt's length noted", LogUploadStage::SetAsideNoted, std::nullopt},
        {"the unreadable line set aside", LogUploadStage::SetAside, std::nullopt},
        {"a tenth of the new log", std::nullopt, LogReplaceStage::Writing, appended.size() / 10},
        {"half of the new log", std::nullopt, LogReplaceStage::Writing, appended.size() / 2},
        {"the new log written", std::nullopt, LogReplaceStage::Written},
        {"the new log flushed", std::nullopt, LogReplaceStage::Flushed},
        {"the new log noted in the work file", LogUploadStage::NewLogNoted, std::nullopt},
        {"the log replaced, the work file still there", LogUploadStage::Replaced, std::nullopt},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        // Every point starts from the same state: an empty table, the full log and no
        // LogRejected.txt, so its one junk line must come from this round.
        exec("DELETE FROM ESD_RESULTS");
        dir.write("LOG.TXT", before);
        fs::remove(dir.file(LogRejectedFileName));
        // Runs in a process of its own, which is killed where it calls stop. No destructor or
        // clean-up runs there, so what is left on disk is what a real interruption would leave.
        vtest::KilledChild child([&](const std::function<void()>& stop) {
            if (p.stage) {
                SetLogUploadTestHook([&](LogUploadStage s, int) {
                    if (s == *p.stage) stop();
                });
            }
            if (p.writing) SetLogReplaceTestHook({p.bytes, [&](LogReplaceStage s, std::uint64_t) {
                                                      if (s == *p.writing) stop();
                                                  }});
            // The result of the upload is what the drop goes by. The lines are appended after it
            // is made, so they are not in it and must survive the drop.
            const UploadedLogLines u = UploadLogToRemoteDb();
            std::ofstream(dir.file("LOG.TXT"), std::ios::binary | std::ios::app) << appended;
            if (!p.stage && !p.writing) stop();
            DropUploadedLogLines(u);
        });
        ASSERT_TRUE(child.KillWhenStopped(300000));
        // The old log whole, or the new one.
        EXPECT_EQ(dir.read("LOG.TXT"), p.stage == LogUploadStage::Replaced ? appended : before + appended);

        h.messages.clear();
        // The first of these tests has to finish the interrupted removal before it sends anything,
        // or the old lines would go to the table a second time. The others show that nothing is
        // left to repeat.
        for (int second = 1; second <= 6; ++second) {
            at(second);
            WriteTestRecord("A01");
        }
        EXPECT_EQ(logText(), "");
        EXPECT_EQ(dir.read(LogRejectedFileName), junk + "\r\n");
        // The uploaded lines, the appended quarter and the six tests: 20000 + 5000 + 6 = 25006 on
        // PostgreSQL and 1000 + 250 + 6 = 1256 on SQLite. The junk line is not among them.
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ESD_RESULTS"),
                  std::vector<std::string>{std::to_string(count + later.size() + 6)});
        EXPECT_EQ(rows("SELECT DATE_TIME, LAST_NAME FROM ESD_RESULTS GROUP BY DATE_TIME, LAST_NAME HAVING COUNT(*) > 1"),
                  std::vector<std::string>{});
        EXPECT_TRUE(shownContaining("interrupted").empty()) << "its own work file, whole: finished quietly";
        EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
        EXPECT_FALSE(fs::exists(dir.file(LogUploadNewLogFileName)));
    }
}

TEST_P(Results, TheUploadReadsEachKindOfLine) {
    SharedState& g = G();
    // Fills in for lines that end after the resistances. The line with C07 and 2 at its end keeps
    // its own station and time difference.
    g.TestStationId = "B02";
    const std::string p = "Roe, Cy              , Q-5                , 03-10-2026, ";
    // The readings are written anew in one layout for the whole line. "12.34, 123.4, 5" has a
    // two-decimal reading and becomes 12.34, 123.40 and 05.00; "12.5, 1000, 3" has none and
    // becomes 012.5, 1000.0 and 003.0. The line beginning with a star cannot be read as a record.
    // The ID -5 has nothing before its dash, so it stays whole and the group is blank.
    dir.write("LOG.TXT", CrLf({p + "08:00:01, Wok, Lok, Rok, 12.34, 123.4, 5",
                               p + "08:00:02, Out,  *,  *,     *,     *,     *",
                               p + "08:00:03, ComFail, *, *,     *,     *,     *, C07, 2",
                               p + "08:00:04, W- , Lok, Rok,     -, 012.50, 2",
                               p + "08:00:05, Wok, Lok, Rok, 12.5, 1000, 3",
                               "*, nobody, 1, 2, 3, 4, 5, 6, 7, 8",
                               "Roe, Cy, -5, 03-10-2026, 08:00:06, Wok, Lok, Rok, 1.00, 1.00, 1.00"}));
    const UploadedLogLines u = UploadLogToRemoteDb();
    // Six of the seven lines: the unreadable one is named in Rejected, so that the drop can move
    // it to LogRejected.txt.
    EXPECT_EQ(u.Count(), 6);
    EXPECT_EQ(u.Duplicates, 0);
    EXPECT_EQ(u.Rejected, std::vector<std::string>{"*, nobody, 1, 2, 3, 4, 5, 6, 7, 8"});
    EXPECT_EQ(results(), (std::vector<std::string>{
                             "03-10-2026 08:00:01|5|Roe|Cy|Q|Pass|Pass|Pass|12.34|123.40|05.00|B02|-5",
                             "03-10-2026 08:00:02|5|Roe|Cy|Q|Exit|*|*|*|*|*|B02|-5",
                             "03-10-2026 08:00:03|5|Roe|Cy|Q|ComFail|*|*|*|*|*|C07|2",
                             "03-10-2026 08:00:04|5|Roe|Cy|Q|NotUsed|Pass|Pass|-|12.50|02.00|B02|-5",
                             "03-10-2026 08:00:05|5|Roe|Cy|Q|Pass|Pass|Pass|012.5|1000.0|003.0|B02|-5",
                             "03-10-2026 08:00:06|-5|Roe|Cy| |Pass|Pass|Pass|01.00|01.00|01.00|B02|-5",
                         }));
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "Data was found in the log.txt data base, so will transfer it to the remote database."});
    // The log is untouched until the drop.
    EXPECT_EQ(logLines().size(), 7u);

    // Again: every line is there already; the first one is told, the rest
    // quietly, and the sum at the end.
    h.messages.clear();
    // The lines are still in the log, as no drop was done. Duplicates are in the count of sent
    // lines as well as in their own, which lets the drop remove them.
    const UploadedLogLines again = UploadLogToRemoteDb();
    EXPECT_EQ(again.Count(), 6);
    EXPECT_EQ(again.Duplicates, 6);
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Data was found in the log.txt data base, so will transfer it to the remote database.",
                           "Duplicate record exists in data base for DateTime= 03-10-2026 08:00:01 ID= 5",
                           "There were 6 duplicate records already in the remote log data base that were not inserted"}));

    // A line refused for its own sake after two lines: passed over, the
    // fourth sent, the refused one named for LogRejected.txt.
    exec("DELETE FROM ESD_RESULTS");
    // Breaks the check on the last name and stands third of four, to show that the pass goes on
    // behind a refused line.
    const std::string refused = "Poison, P, 1-2, 03-10-2026, 08:00:03, Wok, Lok, Rok, 1.00, 1.00, 1.00";
    dir.write("LOG.TXT", CrLf({p + "08:00:01, Wok, Lok, Rok, 1.00, 1.00, 1.00",
                               p + "08:00:02, Wok, Lok, Rok, 1.00, 1.00, 1.00", refused,
                               p + "08:00:04, Wok, Lok, Rok, 1.00, 1.00, 1.00"}));
    h.messages.clear();
    const UploadedLogLines passed = UploadLogToRemoteDb();
    // Lines one, two and four. A refused line is not counted as sent, but it is named in Rejected
    // because the others were taken.
    EXPECT_EQ(passed.Count(), 3);
    EXPECT_EQ(passed.Rejected, std::vector<std::string>{refused});
    EXPECT_TRUE(shownContaining("Error inserting").empty()) << "quiet after the first record";
    EXPECT_EQ(shownContaining("refused this line of the log.txt file while it took the others").size(), 1u);
    EXPECT_EQ(results().size(), 3u);
    // A table that is not there stops the pass at its first line: no fault
    // of a line, nothing named.
    exec("DELETE FROM ESD_RESULTS");
    // The write prefix carries the table's name, so changing it is enough to make the table
    // missing while the connection still works.
    g.RemoteDbLogSqlWritePrefix = "INSERT INTO NO_SUCH_TABLE";
    EXPECT_FALSE(UploadLogToRemoteDb().Any());
    g.RemoteDbLogSqlWritePrefix = "INSERT INTO ESD_RESULTS";
    EXPECT_TRUE(results().empty());

    // An empty log: nothing sent, nothing said. No log: said.
    dir.write("LOG.TXT", "");
    h.messages.clear();
    EXPECT_FALSE(UploadLogToRemoteDb().Any());
    EXPECT_TRUE(h.messages.empty());
    fs::remove(dir.file("LOG.TXT"));
    EXPECT_FALSE(UploadLogToRemoteDb().Any());
    EXPECT_EQ(shown(), std::vector<std::string>{" Error opening Log file to read"});
    EXPECT_EQ(h.messages[0].seconds, 2);
}

// Whatever a last name begins with, and an ID with nothing after its work
// group, the log writer writes the record: the upload sends it.
TEST_P(Results, RecordsOfEveryNameAndIdAreSent) {
    G().TestStationId = "B02";
    // Builds a line with the log writer's widths. The larger of the two sizes is used because
    // resize with a smaller number would cut a long name or ID short instead of leaving it as it
    // is.
    auto line = [](const std::string& name, const std::string& id, const char* time) {
        std::string head = name;
        head.resize(std::max<std::size_t>(head.size(), 20), ' ');
        std::string idField = id;
        idField.resize(std::max<std::size_t>(idField.size(), 19), ' ');
        return head + ", " + idField + ", 03-10-2026, " + time + ", Wok, Lok, Rok, 01.50, 01.50, 01.50, A01, 0";
    };
    // Names that begin with a bracket, an ampersand and a digit are records, unlike the line
    // beginning with a star that the upload refuses. "7-" still gives the group 7 although nothing
    // follows its dash.
    dir.write("LOG.TXT", CrLf({line("(Temp) Smith, Al", "G1-11", "08:00:01"), line("&, Bo", "G1-12", "08:00:02"),
                               line("0Smith, Cy", "G1-13", "08:00:03"), line("Voss, Gus", "7-", "08:00:04")}));
    const UploadedLogLines u = UploadLogToRemoteDb();
    EXPECT_EQ(u.Count(), 4);
    EXPECT_TRUE(u.Rejected.empty());
    EXPECT_EQ(rows("SELECT LAST_NAME, FIRST_NAME, DEPT FROM ESD_RESULTS ORDER BY DATE_TIME"),
              (std::vector<std::string>{"(Temp) Smith|Al|G1", "&|Bo|G1", "0Smith|Cy|G1", "Voss|Gus|7"}));
}

// A kill in the middle of an upload, with a line sent but its answer not
// yet noted, or noted but not yet sent: the next upload asks the table for
// that line, so on a table without a unique index no record is stored twice.
TEST_P(Results, AKillInTheMiddleOfAnUploadSendsNoLineTwice) {
    G().RemoteDbLogUsage = 3;
    exec("DROP TABLE ESD_RESULTS");
    exec("CREATE TABLE ESD_RESULTS (DATE_TIME VARCHAR(30), EMPID VARCHAR(20), LAST_NAME VARCHAR(40), FIRST_NAME "
         "VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS VARCHAR(10), LFOOT_STATUS VARCHAR(10), RFOOT_STATUS VARCHAR(10), "
         "WRIST_RESISTANCE VARCHAR(10), LFOOT_RESISTANCE VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), STATION "
         "VARCHAR(20), GMT_DIFF VARCHAR(6))");
    // Each line has a second of its own between 09:00:00 and 09:03:19, so a date-time found twice
    // in the table means a line sent twice. The test's own record at 10:00:01 lies outside that
    // range.
    std::vector<std::string> lines;
    for (int k = 0; k < 200; ++k)
        lines.push_back(kHead + "09:" + (k / 60 < 10 ? "0" : "") + std::to_string(k / 60) + ":" +
                        (k % 60 < 10 ? "0" : "") + std::to_string(k % 60) +
                        ", Wok, Lok, Rok, 01.00, 02.00, 03.00, A01, -5");
    // The two sides of the insert. At Sending the line is noted but not yet in the table; at Sent
    // it is in the table but its answer is not noted. The work file looks the same in both cases,
    // so only the table can tell them apart.
    for (LogUploadStage stage : {LogUploadStage::Sending, LogUploadStage::Sent}) {
        SCOPED_TRACE(stage == LogUploadStage::Sending ? "noted, not sent" : "sent, not noted");
        exec("DELETE FROM ESD_RESULTS");
        dir.write("LOG.TXT", CrLf(lines));
        vtest::KilledChild child([&](const std::function<void()>& stop) {
            SetLogUploadTestHook([&](LogUploadStage s, int line) {
                if (s == stage && line == 100) stop();
            });
            UploadLogToRemoteDb();
        });
        ASSERT_TRUE(child.KillWhenStopped(60000));
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ESD_RESULTS"),
                  std::vector<std::string>{stage == LogUploadStage::Sending ? "99" : "100"});
        at(1);
        WriteTestRecord("A01");
        EXPECT_EQ(logText(), "");
        // 200 lines and the new test. A line sent twice would give 202, a line given up as sent
        // 200.
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ESD_RESULTS"), std::vector<std::string>{"201"});
        EXPECT_EQ(rows("SELECT DATE_TIME FROM ESD_RESULTS GROUP BY DATE_TIME HAVING COUNT(*) > 1"),
                  std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
    }
}

// The results window's Test, on the names as typed: whether the table has a
// unique index that makes a record sent twice be stored once, and which
// named columns it lacks.
TEST_P(Results, TheWindowsTestTellsTheUniqueIndexAndTheMissingColumns) {
    // Starts from the stored settings, as the window does when it opens, and changes only this
    // copy. The test has to work on what is typed before anything is saved.
    DbLogFrmValues typed = LoadDbLogFrm(G());
    // Typed in the defaults' upper case, whatever the data base reports.
    for (std::size_t i = 4; i < DbLogFrmTextCount; ++i) typed.texts[i] = ToUpperAscii(typed.texts[i]);
    const std::string opened = "The remote data base opened. Its table ESD_RESULTS has a column for every field name.";
    const std::string once = TestResultsDataBase(typed);
    EXPECT_EQ(once.rfind(opened + " It has the unique index ", 0), 0u) << once;
    // The index's name differs between the data bases and is left out of the comparison. The
    // columns are expected as the data base spells them, although upper case was typed.
    EXPECT_NE(once.find(" on " + col("DATE_TIME") + ", " + col("EMPID") +
                        ": a record sent again after an interruption is stored once."),
              std::string::npos)
        << once;

    exec("DROP TABLE ESD_RESULTS");
    // The table lacks GMT_DIFF, and its one unique index is on a column the program does not
    // write. Such an index cannot stop a record sent twice, so it has to be reported as if there
    // were none.
    exec("CREATE TABLE ESD_RESULTS (DATE_TIME VARCHAR(30), EMPID VARCHAR(20), LAST_NAME VARCHAR(40), FIRST_NAME "
         "VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS VARCHAR(10), LFOOT_STATUS VARCHAR(10), RFOOT_STATUS VARCHAR(10), "
         "WRIST_RESISTANCE VARCHAR(10), LFOOT_RESISTANCE VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), STATION "
         "VARCHAR(20), OTHER VARCHAR(6), UNIQUE (OTHER))");
    EXPECT_EQ(TestResultsDataBase(typed),
              "The remote data base opened. Its table ESD_RESULTS has no column for: GMT time difference (opt) "
              "(GMT_DIFF). It has no unique index on columns that are written (such as one on DATE_TIME and EMPID): "
              "a record sent again after an interruption would be stored twice. See Help.");

    // A server that does not answer. The error text comes from the driver, so the check below
    // makes sure that the password from the typed connect string is not in what the user sees.
    typed.texts[0] = "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=secret";
    const std::string away = TestResultsDataBase(typed);
    EXPECT_EQ(away.rfind("Could not open the remote data base. Error # ", 0), 0u) << away;
    EXPECT_EQ(away.find("secret"), std::string::npos);
    EXPECT_EQ(G().RemoteDbLogConnectString, cs) << "nothing typed is stored";
}

// --- the drop ----------------------------------------------------------------------

class LogDrop : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    // The drop works on files only, so this fixture has no data base: the settings at their
    // defaults and the program directory set to a temporary one.
    LogDrop() {
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        SetDirectoryPaths();
    }
    // The hook is shared by the whole process. Clearing it here keeps it from reaching the next
    // test even when an assertion ended this one.
    ~LogDrop() override { SetLogReplaceTestHook({}); }
    // Stands in for the result of an upload, so a drop can be tried on lines that no data base has
    // seen.
    static UploadedLogLines sent(std::vector<std::string> lines, std::vector<std::string> rejected = {}) {
        UploadedLogLines u;
        u.Sent = std::move(lines);
        u.Rejected = std::move(rejected);
        return u;
    }
};

TEST_F(LogDrop, RemovesExactlyTheLinesSentWhereverTheyStand) {
    // Lines are matched by their text, each named line once: with x standing twice and sent once,
    // one x stays. A removed line takes its own line end with it, while the ends of the others,
    // LF, CR LF or a lone CR, stay as they were. Names beyond what the log holds are passed over.
    struct Case {
        const char* name;
        std::string before;
        UploadedLogLines uploaded;
        std::string after;
        std::string rejected;
    } cases[] = {
        {"sent lines between others, one appended since", "a\r\nb\r\nc\r\nd\r\ne\r\n", sent({"b", "d"}),
         "a\r\nc\r\ne\r\n", ""},
        {"a line passed over at the top stays; the sent ones go", "*, skipped\r\nr1\r\nr2\r\nr3\r\n",
         sent({"r1", "r2"}), "*, skipped\r\nr3\r\n", ""},
        {"the same line twice, sent once", "x\r\nx\r\ny\r\n", sent({"x"}), "x\r\ny\r\n", ""},
        {"line ends as they were", "a\nb\r\nc\rd", sent({"b"}), "a\nc\rd", ""},
        {"lines that cannot be sent move to LogRejected.txt", "junk\r\nr1\r\nr2\r\n", sent({"r1"}, {"junk"}),
         "r2\r\n", "junk\r\n"},
        {"more lines named than the log holds", "r1\r\n", sent({"r1", "r2", "r3"}), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("LOG.TXT", c.before);
        fs::remove(dir.file(LogRejectedFileName));
        DropUploadedLogLines(c.uploaded);
        EXPECT_EQ(dir.read("LOG.TXT"), c.after);
        // A missing LogRejected.txt counts as empty, as the file is made only when a line has to
        // move.
        EXPECT_EQ(fs::exists(dir.file(LogRejectedFileName)) ? dir.read(LogRejectedFileName) : "", c.rejected);
        EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
    }
    // The messages are not cleared between the cases, so this covers the six drops together: only
    // the one that moved the junk line said anything.
    const bool toldOnlyOfTheMove =
        h.messages.size() == 1 && h.messages[0].text.rfind("1 line of the log.txt file could not be sent", 0) == 0;
    EXPECT_TRUE(toldOnlyOfTheMove) << h.lastMessage();

    // Nothing named is there any more: the log is not rewritten.
    dir.write("LOG.TXT", "p\r\nq\r\n");
    // The new log takes the old one's place as a new file, which would have another inode number.
    // The same number before and after shows that the file was left alone.
    struct stat before {}, after {};
    ASSERT_EQ(stat(dir.file("LOG.TXT").c_str(), &before), 0);
    DropUploadedLogLines(sent({"gone"}));
    ASSERT_EQ(stat(dir.file("LOG.TXT").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // A work file that cannot be read whole (here: no work file of this
    // program at all) is kept aside under the name the message gives, and
    // the drop goes on.
    h.messages.clear();
    // The name for the file kept aside is made from the clock: 2026-03-10 10:00:00 gives
    // 20260310-100000.
    h.setClock(2026, 3, 10, 10, 0, 0);
    dir.write(LogUploadWorkFileName, "half");
    // The unreadable work file must not block the drop: p still goes, and the old content can be
    // found under the new name.
    DropUploadedLogLines(sent({"p"}));
    EXPECT_EQ(dir.read("LOG.TXT"), "q\r\n");
    const std::string aside = dir.file("LogUpload-unreadable-20260310-100000.tmp").string();
    EXPECT_EQ(dir.read("LogUpload-unreadable-20260310-100000.tmp"), "half");
    EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, dir.file(LogUploadWorkFileName).string() +
                                      " was left by an interrupted upload and cannot be read whole, so it is kept as " +
                                      aside + " and the upload goes on. The lines it named may reach the remote data "
                                              "base twice.");
}

TEST_F(LogDrop, AKillLeavesTheOldLogOrTheNewOneWhole) {
    std::vector<std::string> lines, kept, gone;
    // Each third line, beginning with the first, counts as sent: 134 go and 266 stay.
    for (int k = 0; k < 400; ++k) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Worker%03d, Pat         , G1-%04d            , 03-10-2026, 08:%02d:%02d, Wok, Lok, Rok, 01.00, "
                      "02.00, 03.00, A01, -5",
                      k, k, k / 60, k % 60);
        lines.push_back(line);
        (k % 3 == 0 ? gone : kept).push_back(line);
    }
    const std::string before = CrLf(lines), after = CrLf(kept);
    // The second point stops 16 KB into the new log. With a shorter one that stop would not be
    // reached and the child would run to its end.
    ASSERT_GT(after.size(), 16u * 1024u);
    struct Point {
        const char* name;
        LogReplaceStage stage;
        std::uint64_t bytes;
    } points[] = {
        {"1 KB into the new log", LogReplaceStage::Writing, 1024},
        {"16 KB into the new log", LogReplaceStage::Writing, 16 * 1024},
        {"the new log written", LogReplaceStage::Written, 0},
        {"the new log flushed, before it takes the old one's place", LogReplaceStage::Flushed, 0},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        dir.write("LOG.TXT", before);
        vtest::KilledChild child([&](const std::function<void()>& stop) {
            // The byte count tells the writer how far to go before it calls the hook, and the hook
            // stops only at the wanted stage, since it is called at others too.
            SetLogReplaceTestHook({p.bytes, [&](LogReplaceStage stage, std::uint64_t) {
                                       if (stage == p.stage) stop();
                                   }});
            DropUploadedLogLines(sent(gone));
        });
        ASSERT_TRUE(child.KillWhenStopped());
        // All four points lie before the replacement, so the old log has to be there unchanged,
        // however much of the new one was written.
        EXPECT_EQ(dir.read("LOG.TXT"), before);
        // The work file is what tells the next run that a removal was under way and which lines it
        // concerned, so it must outlive the kill.
        EXPECT_TRUE(fs::exists(dir.file(LogUploadWorkFileName)));
        // The next drop finishes what the work file says, without a word,
        // and leaves no file of its own behind.
        h.messages.clear();
        // The same lines are named a second time, as a caller that does not know of the
        // interruption would do. The result is still the log without them, and no further line
        // goes.
        DropUploadedLogLines(sent(gone));
        EXPECT_EQ(dir.read("LOG.TXT"), after);
        EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
        EXPECT_FALSE(fs::exists(dir.file(LogUploadWorkFileName)));
        EXPECT_FALSE(fs::exists(dir.file(LogUploadNewLogFileName)));
    }
    // Run to its end in a child of its own: the new log whole.
    dir.write("LOG.TXT", before);
    // Nothing calls stop here. The exit code 0 shows that the child got to its end without a
    // failure.
    vtest::KilledChild whole([&](const std::function<void()>&) { DropUploadedLogLines(sent(gone)); });
    EXPECT_EQ(whole.WaitForExit(), 0);
    EXPECT_EQ(dir.read("LOG.TXT"), after);
}

// --- the import ---------------------------------------------------------------------

class Import : public ResultsTest {
protected:
    // Puts a row in the table with its values bound in the order of the columns named. An empty
    // optional stands for NULL, which the import treats differently from a text in several
    // columns.
    void add(std::vector<RemoteValue> values) {
        exec("INSERT INTO ESD_RESULTS (DATE_TIME, EMPID, LAST_NAME, FIRST_NAME, DEPT, WRIST_STATUS, LFOOT_STATUS, "
             "RFOOT_STATUS, WRIST_RESISTANCE, LFOOT_RESISTANCE, RFOOT_RESISTANCE, STATION, GMT_DIFF) VALUES (?, ?, ?, "
             "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             values);
    }
    void SetUp() override {
        ResultsTest::SetUp();
        // A skip or a fatal failure in the base set-up does not end this function by itself, so it
        // has to be asked for before the settings are changed.
        if (IsSkipped() || HasFatalFailure()) return;
        // The import writes its lines in the order of the query, so the log is in order of time
        // only through this ORDER BY.
        G().RemoteDbLogSqlReadPrefix = "SELECT * FROM ESD_RESULTS ORDER BY DATE_TIME";
        // The station given to rows that have none of their own.
        G().TestStationId = "ST9";
    }
};

TEST_P(Import, RowsBecomeLinesInTheLogLayout) {
    add({"12-26-2026 08:00:00", "9", "Kell", "Ada", "DEF", "Pass", "Pass", "NotUsed", "05.37", "06.10", "-", "A01", "-5"});
    add({"12-26-2026 09:00:00", "9", "Kell", "Ada", "DEF", "Exit", "*", "*", "*", "*", "*", "A01", "-5"});
    // Blanks round a value are trimmed, so "Pass " is Wok, but the case counts: "pass" stays as it
    // is. Exit becomes Out only for the wrist, so the right foot keeps Exit. A NULL resistance is
    // a star, and a NULL station and time difference become ST9 and -5.
    add({"12-26-2026 10:00:00", "10", " Lin ", "Bo", "DEF", "Pass ", "pass", "Exit", "1.00", std::nullopt, "2.00",
         std::nullopt, std::nullopt});
    // The name has 25 characters, 5 more than its field. It is not cut: the padding of the ID
    // gives way, 14 characters instead of 19, so the date still begins in the same column as on
    // the other lines.
    add({"12-26-2026 11:00:00", "11", "Abcdefghijklmnop", "Qrstuvw", "G", "High", "Low", "High", "99.00", "98.00",
         "97.00", "B", "3"});
    // An empty first name is told but does not stop the import, and the comma after the last name
    // stays. NULL in the foot statuses gives stars, as for a communication failure.
    add({"12-26-2026 12:00:00", "12", "Nof", "", "G", "ComFail", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, "B", "3"});
    // The import replaces the log and does not add to it, so this line must be gone afterwards.
    dir.write("LOG.TXT", "an old line\r\n");
    EXPECT_TRUE(ImportLogFromRemoteDb());
    const std::string expected =
        "Kell, Ada" + std::string(11, ' ') + ", DEF-9" + std::string(14, ' ') +
        ", 12-26-2026, 08:00:00, Wok, Lok, R--, 05.37, 06.10, -, A01, -5\r\n"
        "Kell, Ada           , DEF-9              , 12-26-2026, 09:00:00, Out, *, *, *, *, *, A01, -5\r\n"
        "Lin, Bo             , DEF-10             , 12-26-2026, 10:00:00, Wok, pass, Exit, 1.00, *, 2.00, ST9, -5\r\n"
        "Abcdefghijklmnop, Qrstuvw, G-11          , 12-26-2026, 11:00:00, Whi, Llo, Rhi, 99.00, 98.00, 97.00, B, 3\r\n"
        "Nof,                , G-12               , 12-26-2026, 12:00:00, ComFail, *, *, *, *, *, B, 3\r\n";
    EXPECT_EQ(logText(), expected);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Will import log.txt file from Remote Log Database.", "No first name found "}));
    EXPECT_EQ(h.messages[0].seconds, 1);
    EXPECT_FALSE(fs::exists(dir.file(LogImportWorkFileName)));

    // Without a station of its own the lines end after the resistances; a
    // station column the table does not have gives the station's own.
    G().TestStationId.clear();
    // The first row has station A01 in the table, but both it and the time difference are left out
    // of the line when the program has no station ID.
    EXPECT_TRUE(ImportLogFromRemoteDb());
    EXPECT_EQ(CrLfLines(logText())[0],
              "Kell, Ada           , DEF-9              , 12-26-2026, 08:00:00, Wok, Lok, R--, 05.37, 06.10, -");
    G().TestStationId = "ST9";
    G().RemoteDbLogStationIdField = "NO_SUCH";
    G().RemoteDbLogGmtDiffField = "NOR_THIS";
    // Missing station and time difference columns are tolerated. A strap column that is missing
    // stops the import, as the test of the failures shows.
    EXPECT_TRUE(ImportLogFromRemoteDb());
    EXPECT_EQ(CrLfLines(logText())[1],
              "Kell, Ada           , DEF-9              , 12-26-2026, 09:00:00, Out, *, *, *, *, *, ST9, -5");
}

TEST_P(Import, WhatTheProgramWroteComesBackAsItsOwnLines) {
    // A date-time column of the server's own type (PostgreSQL) or text.
    exec("DROP TABLE ESD_RESULTS");
    // A TIMESTAMP comes back in the server's own layout, with the year first, and not as the text
    // that was sent, so the import has to rearrange it for the log.
    exec(std::string("CREATE TABLE ESD_RESULTS (DATE_TIME ") + (pg() ? "TIMESTAMP" : "VARCHAR(30)") +
         ", EMPID VARCHAR(20), LAST_NAME VARCHAR(40), FIRST_NAME VARCHAR(40), DEPT VARCHAR(20), WRIST_STATUS "
         "VARCHAR(10), LFOOT_STATUS VARCHAR(10), RFOOT_STATUS VARCHAR(10), WRIST_RESISTANCE VARCHAR(10), "
         "LFOOT_RESISTANCE VARCHAR(10), RFOOT_RESISTANCE VARCHAR(10), STATION VARCHAR(20), GMT_DIFF VARCHAR(6))");
    at(1);
    WriteTestRecord("ST9");
    at(2);
    // The unused right foot makes the whole way round: "R- " with 120 is stored as NotUsed and a
    // dash, and comes back as R-- and a dash.
    setTest("Wok", "Lok", "R- ", 1.5f, 2.5f, 120.0f);
    WriteTestRecord("ST9");
    at(3);
    WriteExitRecord("ST9");
    // Usage 1 wrote these records to the log as well. Without removing it, the check could pass on
    // the lines written there and not on those imported.
    fs::remove(dir.file("LOG.TXT"));
    EXPECT_TRUE(ImportLogFromRemoteDb());
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              kHead + "10:00:01, Wok, Lok, Rok, 01.23, 05.00, 05.00, ST9, -5",
                              kHead + "10:00:02, Wok, Lok, R--, 01.50, 02.50, -, ST9, -5",
                              kHead + "10:00:03, Out, *, *, *, *, *, ST9, -5"}));
}

// The default field names, in upper case, over a table made in lower case:
// the row is written and read back.
TEST_P(Import, TheDefaultUpperCaseNamesFindLowerCaseColumns) {
    SharedState& g = G();
    exec("DROP TABLE ESD_RESULTS");
    // PostgreSQL turns unquoted names into lower case and reports them that way, so upper-case
    // names work in the statement, but the import has to match the reported column names without
    // regard to case.
    exec("CREATE TABLE esd_results (date_time VARCHAR(30), empid VARCHAR(20), last_name VARCHAR(40), first_name "
         "VARCHAR(40), dept VARCHAR(20), wrist_status VARCHAR(10), lfoot_status VARCHAR(10), rfoot_status "
         "VARCHAR(10), wrist_resistance VARCHAR(10), lfoot_resistance VARCHAR(10), rfoot_resistance VARCHAR(10), "
         "station VARCHAR(20), gmt_diff VARCHAR(6))");
    // Replaces the names the fixture chose for each data base with the upper-case ones, through
    // pointers to the settings' members.
    for (auto [field, name] : std::initializer_list<std::pair<std::string SettingsBlock::*, const char*>>{
             {&SettingsBlock::RemoteDbLogDateTimeField, "DATE_TIME"}, {&SettingsBlock::RemoteDbLogIdField, "EMPID"},
             {&SettingsBlock::RemoteDbLogLastNameField, "LAST_NAME"},
             {&SettingsBlock::RemoteDbLogFirstNameField, "FIRST_NAME"}, {&SettingsBlock::RemoteDbLogGroupField, "DEPT"},
             {&SettingsBlock::RemoteDbLogWristStatField, "WRIST_STATUS"},
             {&SettingsBlock::RemoteDbLogLFootStatField, "LFOOT_STATUS"},
             {&SettingsBlock::RemoteDbLogRFootStatField, "RFOOT_STATUS"},
             {&SettingsBlock::RemoteDbLogWristResField, "WRIST_RESISTANCE"},
             {&SettingsBlock::RemoteDbLogLFootResField, "LFOOT_RESISTANCE"},
             {&SettingsBlock::RemoteDbLogRFootResField, "RFOOT_RESISTANCE"},
             {&SettingsBlock::RemoteDbLogStationIdField, "STATION"}, {&SettingsBlock::RemoteDbLogGmtDiffField, "GMT_DIFF"}})
        g.*field = name;
    at(1);
    WriteTestRecord("ST9");
    EXPECT_EQ(rows("SELECT date_time, last_name FROM esd_results"),
              std::vector<std::string>{"03-10-2026 10:00:01|Doe"});
    fs::remove(dir.file("LOG.TXT"));
    EXPECT_TRUE(ImportLogFromRemoteDb()) << h.lastMessage();
    EXPECT_EQ(logLines(), std::vector<std::string>{kHead + "10:00:01, Wok, Lok, Rok, 01.23, 05.00, 05.00, ST9, -5"});
}

TEST_P(Import, RefusalsAndFailuresLeaveTheLogAsItWas) {
    SharedState& g = G();
    const std::string old = "old line one\r\nold line two\r\n";
    dir.write("LOG.TXT", old);
    // The import, which must leave the log as it was; what it said last.
    auto attempt = [&](bool result = false) {
        // Cleared for each attempt, so the message returned belongs to this one and an import that
        // says nothing gives an empty text.
        h.messages.clear();
        EXPECT_EQ(ImportLogFromRemoteDb(), result);
        EXPECT_EQ(logText(), old);
        EXPECT_FALSE(fs::exists(dir.file(LogImportWorkFileName)));
        return h.lastMessage();
    };

    // With usage 3 the log holds records that may not have reached the table. Replacing it with
    // the table's rows would lose them, so the import refuses before it looks at anything else
    // here.
    g.RemoteDbLogUsage = 3;
    const std::string buffer =
        "Can not import the log file if the log.txt file used as a remote database buffer.  Modify the usage parameter "
        "in the remote database setup window.";
    EXPECT_EQ(attempt(), buffer);
    g.RemoteDbLogUsage = 1;
    // Too short for a connect string: the import ends without a word, like the insert in the same
    // case.
    g.RemoteDbLogConnectString = "ab";
    EXPECT_EQ(attempt(), "");
    EXPECT_TRUE(h.messages.empty());
    g.RemoteDbLogConnectString = cs;
    // A select with no table in it counts as no query, and is refused before the data base is
    // opened.
    g.RemoteDbLogSqlReadPrefix = "  SELECT * ";
    const std::string noQuery = " The SQL Read query has not been defined in the Remote Log data base setup window";
    EXPECT_EQ(attempt(), noQuery);
    g.RemoteDbLogSqlReadPrefix = "SELECT * FROM ESD_RESULTS ORDER BY DATE_TIME";
    // Two names are cleared at once to show that one message lists every missing setting, not only
    // the first.
    g.RemoteDbLogGroupField.clear();
    g.RemoteDbLogGmtDiffField.clear();
    const std::string unset = " RemoteDbLogGroupField,  RemoteDbLogGmtDiffField,  has not been defined in the Remote "
                              "Log data base setup window";
    EXPECT_EQ(attempt(), unset);
    g.RemoteDbLogGroupField = col("DEPT");
    g.RemoteDbLogGmtDiffField = col("GMT_DIFF");

    const std::string none = "Could not find any log data in the remote log data base.";
    // A query without rows is a success, yet the log is not replaced by an empty one. This is the
    // one attempt here that returns true.
    EXPECT_EQ(attempt(true), none);

    // The setting has a name but the table has no such column, which can be seen only after the
    // query has been opened.
    g.RemoteDbLogRFootResField = col("RIGHT_RES");
    const std::string missing =
        "The remote log data base opened but did not find the Right foot resistance  field";
    EXPECT_EQ(attempt(), missing);
    g.RemoteDbLogRFootResField = col("RFOOT_RESISTANCE");

    add({"12-26-2026 08:00:00", "9", "Kell", "Ada", "DEF", "Pass", "Pass", "Pass", "1", "1", "1", "A", "1"});
    // The second row has no last name. The first is good and could be written, but a failure at
    // any row must leave the old log whole, not a log with some of the rows. The message counts
    // rows from 1.
    add({"12-26-2026 09:00:00", "9", std::nullopt, "Ada", "DEF", "Pass", "Pass", "Pass", "1", "1", "1", "A", "1"});
    const std::string nullName =
        "Problem getting query or finding log data from the remote log data base at record#  2. ";
    EXPECT_EQ(attempt(), nullName);
    g.AdminPasswordValid = -1;
    const std::string withDetails = attempt();
    EXPECT_EQ(withDetails.rfind(nullName + "Error # ", 0), 0u) << withDetails;
    EXPECT_NE(withDetails.find("\r\n SQL was: SELECT * FROM ESD_RESULTS ORDER BY DATE_TIME"), std::string::npos);
    // Back to an ordinary user, since the next messages are compared in full and must not carry
    // the details.
    g.AdminPasswordValid = 0;

    exec("DELETE FROM ESD_RESULTS");
    add({"12-26-2026 08:00:00", "9", "Kell", "Ada", "DEF", "Pass", "Pass", "Pass", "1", "1", "1", "A", "1"});
    // A text that is no date ends the import, again after a good first row, and the message quotes
    // the value so that it can be found in the table.
    add({"yesterday", "9", "Kell", "Ada", "DEF", "Pass", "Pass", "Pass", "1", "1", "1", "A", "1"});
    const std::string badDate = "Error converting data while importing from remote log data base: yesterday";
    EXPECT_EQ(attempt(), badDate);

    const std::string cannotOpen = " Could not open the remote log data base.  Check the connect and select strings in "
                                   "the Remote log data base window.";
    // Leaves out the bad row, so that the absent server is the only cause of the next failure. The
    // same query then succeeds in the last import.
    g.RemoteDbLogSqlReadPrefix = "SELECT * FROM ESD_RESULTS WHERE DATE_TIME <> 'yesterday'";
    takeAway();
    EXPECT_EQ(attempt(), cannotOpen);
    bringBack();

    // A work file left from an interrupted run is named and kept.
    dir.write(LogImportWorkFileName, "half");
    h.messages.clear();
    EXPECT_FALSE(ImportLogFromRemoteDb());
    EXPECT_EQ(logText(), old);
    EXPECT_EQ(dir.read(LogImportWorkFileName), "half");
    // The message names the work file, the one that failed, and keeps its
    // sentences apart.
    const std::string work = dir.file(LogImportWorkFileName).string();
    EXPECT_EQ(h.lastMessage().rfind("Could not open the file " + work + " for writing the data base data to it. " +
                                        work + " is left from an interrupted run",
                                    0),
              0u)
        << h.lastMessage();
    // With the file out of the way the same import goes through, and the two old lines give way to
    // the one good row.
    fs::remove(dir.file(LogImportWorkFileName));
    EXPECT_TRUE(ImportLogFromRemoteDb());
    EXPECT_EQ(logLines().size(), 1u);
}

TEST(ImportLine, DateTimesStatusWordsAndTheLayout) {
    // The date may stand month first or year first. A fraction of a second and a zone are dropped
    // without shifting the time: 08:00:05.25+01 stays 08:00:05. 1:05:07 PM is 13:05:07, and a date
    // alone means midnight. A month 13 or an hour 25 is refused and not carried over into the next
    // year or day.
    struct Case {
        const char* text;
        const char* stamp;  // "" when it is no date and time
    } cases[] = {
        {"12-26-2026 08:00:00", "12-26-2026 08:00:00"}, {"2026-12-26 08:00:00", "12-26-2026 08:00:00"},
        {"2026-12-26T08:00:05.25+01", "12-26-2026 08:00:05"}, {"12/26/2026 1:05:07 PM", "12-26-2026 13:05:07"},
        {"2026-12-26", "12-26-2026 00:00:00"}, {"yesterday", ""}, {"2026-13-01 08:00:00", ""},
        {"12-26-2026 25:00:00", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        const auto v = RemoteDateTime(c.text);
        // An empty expected text marks the cases that must give no value, and those have nothing
        // to compare further.
        if (!*c.stamp) {
            EXPECT_FALSE(v) << c.text;
            continue;
        }
        ASSERT_TRUE(v) << c.text;
        const LogStamp s = LogStampOf(*v);
        EXPECT_EQ(s.date + " " + s.time, c.stamp) << c.text;
    }
    // The letter is the strap's and begins the code, so Low for the left foot is Llo. Exit is
    // turned into Out only for the wrist. A word that does not match exactly, such as PASS, comes
    // back unchanged and is not lost.
    EXPECT_EQ(CodeOfStatusWord("Pass", 'W'), "Wok");
    EXPECT_EQ(CodeOfStatusWord("Low", 'L'), "Llo");
    EXPECT_EQ(CodeOfStatusWord("High", 'R'), "Rhi");
    EXPECT_EQ(CodeOfStatusWord("NotUsed", 'R'), "R--");
    EXPECT_EQ(CodeOfStatusWord("Exit", 'W'), "Out");
    EXPECT_EQ(CodeOfStatusWord("Exit", 'L'), "Exit");
    EXPECT_EQ(CodeOfStatusWord("PASS", 'W'), "PASS");
    EXPECT_EQ(CodeOfStatusWord("ComFail", 'W'), "ComFail");
    RemoteLogRow r;
    // "Müller, Jürgen" has 14 characters but 16 bytes in UTF-8. Six blanks bring it to 20
    // characters; counting bytes would add only four and shift the columns after it.
    r.LastName = "Müller";  // counted in characters, as the writers count
    r.FirstName = "Jürgen";
    r.Group = "A";
    r.Id = "1";
    r.When = MakeDate(2026, 1, 2) + MakeTime(3, 4, 5);
    r.WristCode = "Wok";
    r.LeftFootCode = r.RightFootCode = "*";
    r.WristRes = r.LeftFootRes = r.RightFootRes = "*";
    // With false the line ends after the resistances, without a station and a time difference.
    EXPECT_EQ(RemoteRowLogLine(r, false),
              "Müller, Jürgen      , A-1                , 01-02-2026, 03:04:05, Wok, *, *, *, *, *");
}

// A parameterised test runs only through an instantiation like this one, which makes each test run
// once on SQLite and once on PostgreSQL, with the backend in its name.
INSTANTIATE_TEST_SUITE_P(Drivers, Results, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
// The import tests form a suite of their own, although their fixture derives from the other one,
// so they need their own instantiation.
INSTANTIATE_TEST_SUITE_P(Drivers, Import, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
