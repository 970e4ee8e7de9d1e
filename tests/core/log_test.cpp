// The test log: LogLine parsing and display forms, the record writers and the
// append to LOG.TXT against real files and real competing processes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "core/employee_table.h"
#include "core/logline.h"
#include "core/logrecord.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "support/random_log_line.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Name padded to 20 characters, ID padded to 19, then the date month first, so 03-05-2024 is the
// fifth of March. The writer tests build their expected lines on it, so the employee put in by
// SetUp and the clock given to the host must go on matching it.
const std::string kHead = "Doe, Jane           , 7-123              , 03-05-2024, 14:07:09, ";

// A file that isn't there reads as an empty string, like an empty one. A check that the pending
// file equals "" therefore says that no record waits, not that the file exists; tests for which
// that matters ask the file system as well.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A strict split: a tail without CR LF is marked, so that a torn record can't pass for a whole
// one. "a\r\nb" gives "a" and "b<no CR LF>", and empty input gives no lines.
std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(bytes.substr(start) + "<no CR LF>");
            break;
        }
        out.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Waits for a child with a deadline; kills it when the deadline passes.
int waitChild(pid_t pid, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        // An ordinary exit hands back the child's own code, and the children in these tests use
        // small ones such as 0, 3 or 9. Codes from 200 up are those of the wait itself: 200 for an
        // end by a signal, 201 for a failed waitpid and 202 for the deadline.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        if (r < 0) return 201;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Without WNOHANG this time: the child has just been killed, and waiting here reaps it
            // so that it doesn't stay behind as a zombie.
            waitpid(pid, &status, 0);
            return 202;
        }
        usleep(2000);
    }
}

// Sets TZ for the life of the object.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            had_ = true;
            // Copied at once, because the setenv below may invalidate the pointer getenv gave.
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        // A TZ that was unset and one that was set to an empty text are different states, so a
        // flag and not the text decides how the old state comes back. tzset then makes the C
        // library take up the change, here as in the constructor.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

struct RemoteCalls {
    std::vector<RemoteTestRecord> writes;
    int uploads = 0;
    std::vector<int> drops;
};

// Installs recording remote-DB hooks; puts the defaults back at the end.
class RemoteDbRecorder {
public:
    // writeStatus is the answer to each row written, and uploaded is the number of lines the
    // upload claims to have sent. The hooks hold this object's address, so it must stay in place
    // until its destructor puts the default hooks back.
    explicit RemoteDbRecorder(int writeStatus, int uploaded = 0) {
        RemoteDb().WriteTestRecordToRemoteDb = [this, writeStatus](const RemoteTestRecord& r) {
            calls.writes.push_back(r);
            return writeStatus;
        };
        RemoteDb().UploadLogToRemoteDb = [this, uploaded] {
            ++calls.uploads;
            UploadedLogLines u;
            u.Sent.assign(static_cast<std::size_t>(uploaded), "sent");
            return u;
        };
        // Notes the count and leaves LOG.TXT alone, so the log tests still find their lines in the
        // file after a "drop".
        RemoteDb().DropUploadedLogLines = [this](const UploadedLogLines& u) { calls.drops.push_back(u.Count()); };
    }
    ~RemoteDbRecorder() { ResetRemoteDbHooks(); }
    RemoteCalls calls;
};

}  // namespace

// --- LogLine -----------------------------------------------------------------

TEST(LogLineParse, FieldCutting) {
    struct Case {
        std::string in, delim;
        bool ok;
        std::string parsed, rest;
    } cases[] = {
        {"Doe , Jane, 7", ",", true, "Doe", "Jane, 7"},
        {" ,y", ",", true, "", "y"},          // the comma is at position 2
        {", y", ",", false, "", ", y"},        // begins with the delimiter
        {"no comma", ",", false, "", "no comma"},
        {"7-123, 03", "-", true, "7", "123, 03"},
        {"a, ", ",", true, "a", ""},
    };
    for (const auto& c : cases) {
        // The target starts with old text to show that a failed cut clears it, while the rest
        // stays as it was: ", y" gives false, an empty field and ", y" again. A cut that works
        // drops the blanks around the delimiter, so "Doe , Jane, 7" gives "Doe" and leaves "Jane,
        // 7".
        std::string rest = c.in, parsed = "old";
        EXPECT_EQ(LogLine::ParseField(rest, parsed, c.delim), c.ok) << c.in;
        EXPECT_EQ(parsed, c.parsed) << c.in;
        EXPECT_EQ(rest, c.rest) << c.in;
    }
}

TEST(LogLineParse, RecordsAsTheWritersProduceThem) {
    // One object reads all the records in turn, so the test also shows that nothing carries over:
    // the record with station B7 and no GMT item must give an empty difference and 0 after the -5
    // of the record before it.
    LogLine l;
    // Test record without station: RRes is the last item.
    ASSERT_TRUE(l.ParseLine(kHead + "Wok, Lok, Rok, 01.23, 05.00, 05.00"));
    EXPECT_EQ(l.LName, "Doe");
    EXPECT_EQ(l.FName, "Jane");
    EXPECT_EQ(l.Workgroup, "7");
    EXPECT_EQ(l.ID, "123");
    EXPECT_EQ(l.LogDateS, "03-05-2024");
    EXPECT_EQ(l.LogTimeS, "14:07:09");
    EXPECT_DOUBLE_EQ(l.LogDate, MakeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(l.LogTime, MakeTime(14, 7, 9));
    EXPECT_DOUBLE_EQ(l.LogDateTime, MakeDate(2024, 3, 5) + MakeTime(14, 7, 9));
    EXPECT_EQ(l.WStat, "Wok");
    // Resistances are brought to six columns, filled on the left, so "01.23" becomes " 01.23".
    // Statuses are filled on the right to three, which is why the "*" of an exit record reads "*
    // " further down.
    EXPECT_EQ(l.WRes, " 01.23");
    EXPECT_EQ(l.LRes, " 05.00");
    EXPECT_EQ(l.RRes, " 05.00");
    EXPECT_EQ(l.Station, "");
    EXPECT_EQ(l.GmtTimeDiff, "");
    EXPECT_FALSE(l.bExit);
    EXPECT_FALSE(l.bComFail);
    EXPECT_EQ(l.ExitDate, 0);

    // Not-measured right foot with its trailing blank, no station.
    ASSERT_TRUE(l.ParseLine(kHead + "Wok, Lok, R- , 01.23, 05.00,     - "));
    EXPECT_EQ(l.RStat, "R- ");
    EXPECT_EQ(l.RRes, "     -");

    // Exit record with station and GMT difference.
    ASSERT_TRUE(l.ParseLine(kHead + "Out,  *,  *,     *,     *,     *, A01, -5"));
    EXPECT_TRUE(l.bExit);
    EXPECT_FALSE(l.bComFail);
    EXPECT_EQ(l.WStat, "Out");
    EXPECT_EQ(l.LStat, "*  ");
    EXPECT_EQ(l.WRes, "     *");
    EXPECT_EQ(l.Station, "A01");
    EXPECT_EQ(l.GmtTimeDiff, "-5");
    EXPECT_EQ(l.iGmtTimeDiff, -5);
    // An exit record is its own exit: date, time and their sum are copied from the log fields. In
    // the test record above, which is no exit, the exit date stays 0.
    EXPECT_DOUBLE_EQ(l.ExitDate, l.LogDate);
    EXPECT_DOUBLE_EQ(l.ExitTime, l.LogTime);
    EXPECT_DOUBLE_EQ(l.ExitDateTime, l.LogDateTime);

    // Communications failure; a station without GMT item; extra items after GMT.
    ASSERT_TRUE(l.ParseLine(kHead + "ComFail, *, *,     *,     *,     *, B7"));
    EXPECT_TRUE(l.bComFail);
    EXPECT_EQ(l.Station, "B7");
    EXPECT_EQ(l.GmtTimeDiff, "");
    EXPECT_EQ(l.iGmtTimeDiff, 0);
    ASSERT_TRUE(l.ParseLine(kHead + "Wok, Lok, Rok, 1, 2, 3, S, 4.5, later"));
    EXPECT_EQ(l.GmtTimeDiff, "4.5");
    EXPECT_EQ(l.iGmtTimeDiff, 4);  // halves to the even neighbour

    // An ID that begins with "-": no work group, the dash stays in ID.
    ASSERT_TRUE(l.ParseLine("Doe, Jane, -123, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3"));
    // A delimiter in first place cuts nothing off, as with ", y" in the field-cutting cases, so
    // the whole "-123" remains as the ID.
    EXPECT_EQ(l.Workgroup, "");
    EXPECT_EQ(l.ID, "-123");
    // A dash only after the ID item is not a work group.
    ASSERT_TRUE(l.ParseLine("Doe, Jane, 123, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3"));
    EXPECT_EQ(l.Workgroup, "");
    EXPECT_EQ(l.ID, "123");
}

TEST(LogLineParse, MalformedLinesGiveFalseWithTheFieldsCleared) {
    LogLine l;
    ASSERT_TRUE(l.ParseLine(kHead + "Out,  *,  *,     *,     *,     *, A01, 5"));
    // These three are set by hand, so that the failing parse below has something to clear or keep:
    // the flag must go back to false, while both exit texts must outlast it.
    l.bExitDateAlreadyNoted = true;
    l.ExitDateS = "kept";
    l.ExitTimeS = "kept too";

    EXPECT_FALSE(l.ParseLine("*, 5, header line"));
    EXPECT_EQ(l.LName, "");
    EXPECT_EQ(l.WStat, "");
    EXPECT_EQ(l.Station, "");
    EXPECT_EQ(l.LogDate, 0);
    EXPECT_EQ(l.ExitDate, 0);
    EXPECT_EQ(l.iGmtTimeDiff, 0);
    EXPECT_FALSE(l.bExit);
    EXPECT_FALSE(l.bExitDateAlreadyNoted);
    // The four display texts keep their values.
    EXPECT_EQ(l.LogDateS, "03-05-2024");
    EXPECT_EQ(l.LogTimeS, "14:07:09");
    EXPECT_EQ(l.ExitDateS, "kept");
    EXPECT_EQ(l.ExitTimeS, "kept too");

    const std::string cases[] = {
        "",
        "Doe",
        "Doe, Jane",
        "Doe, Jane, 7-1, 03-05-2024, 14:07:09, Wok, Lok, Rok, 01.23",            // one resistance short
        "Doe, Jane, 7-1, 03-05-2024, 14:07:09, Wok, , Rok, 01.23, 05.00, 05.00",  // empty item
        ", Jane, 7-1, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3",              // empty first item
    };
    for (const auto& c : cases) EXPECT_FALSE(l.ParseLine(c)) << c;
    // Stopped at the empty status item: what came before is filled.
    EXPECT_FALSE(l.ParseLine(cases[4]));
    EXPECT_EQ(l.WStat, "Wok");
    EXPECT_EQ(l.LStat, "");
}

TEST(LogLineParse, UnreadableTimeOrGmtIsAnErrorForTheCaller) {
    LogLine l;
    // Two kinds of refusal are kept apart: a line with too few or empty items gives false, while
    // one with all its items but an unreadable time or an out-of-range GMT difference throws.
    // After a throw the object holds a partly filled record, as the next check shows.
    EXPECT_THROW(l.ParseLine("Doe, Jane, 7-1, 03-05-2024, 25:00:00, Wok, Lok, Rok, 1, 2, 3"), LogLineError);
    EXPECT_EQ(l.WStat, "Wok");  // filled before the error
    EXPECT_THROW(l.ParseLine("Doe, Jane, 7-1, 03-05-2024, noon, Wok, Lok, Rok, 1, 2, 3"), LogLineError);
    EXPECT_THROW(l.ParseLine(kHead + "Wok, Lok, Rok, 1, 2, 3, S, 32768"), LogLineError);
    // The limits are those of a 16-bit signed number, tested after rounding: -32768.6 becomes
    // -32769 and is refused, while -32768 just fits. A text that isn't a number, such as "none",
    // counts as 0 and is no error.
    EXPECT_THROW(l.ParseLine(kHead + "Wok, Lok, Rok, 1, 2, 3, S, -32768.6"), LogLineError);
    EXPECT_NO_THROW(l.ParseLine(kHead + "Wok, Lok, Rok, 1, 2, 3, S, -32768"));
    EXPECT_EQ(l.iGmtTimeDiff, -32768);
    EXPECT_NO_THROW(l.ParseLine(kHead + "Wok, Lok, Rok, 1, 2, 3, S, none"));
    EXPECT_EQ(l.iGmtTimeDiff, 0);

    // An hour alone needs AM or PM: "1 PM" is read and "14" is not. Seconds may be left out and
    // count as 0, and 12:30 am is half past midnight. An hour of 13 with PM, an empty part as in
    // "1::2" and a fourth part are refused.
    struct TimeCase {
        const char* text;
        bool ok;
        int h, m, s;
    } times[] = {
        {"14:07:09", true, 14, 7, 9}, {"7:05", true, 7, 5, 0},      {"1:05:07 PM", true, 13, 5, 7},
        {"12:30 am", true, 0, 30, 0}, {"1 PM", true, 13, 0, 0},      {"23:59:59", true, 23, 59, 59},
        {"14", false, 0, 0, 0},       {"14:60", false, 0, 0, 0},     {"1:2:3:4", false, 0, 0, 0},
        {"", false, 0, 0, 0},         {"13:00 PM", false, 0, 0, 0},  {"1::2", false, 0, 0, 0},
        {"9999999:00", false, 0, 0, 0},
    };
    for (const auto& t : times) {
        DateValue v = -1;
        EXPECT_EQ(ParseTimeOfDay(t.text, v), t.ok) << t.text;
        if (t.ok) {
            EXPECT_DOUBLE_EQ(v, MakeTime(t.h, t.m, t.s)) << t.text;
        }
    }
}

TEST(LogLineDisplay, FixedColumnsAndOccupancyLines) {
    vtest::ScriptedHost host;
    LogLine l;
    ASSERT_TRUE(l.ParseLine(kHead + "Wok, Lok, Rok, 01.23, 05.00, 05.00"));
    // Items the record lacks still take up their columns: station and GMT difference as blanks,
    // exit date and time as a dash at the right of 10 and 8 columns. The date is shown in the
    // host's short form, so 03-05-2024 becomes 3/5/2024.
    EXPECT_EQ(l.FillLine(),
              "Doe, Jane,                7-123,                3/5/2024,   14:07:09, "
              "Wok, Lok, Rok,  01.23,  05.00,  05.00,     ,     ,          -,        -");
    EXPECT_EQ(l.FillOccupancyLine(),
              "Doe, Jane,                7-123,                3/5/2024,   14:07:09,     ");

    ASSERT_TRUE(l.ParseLine(kHead + "Out,  *,  *,     *,     *,     *, A01, 5"));
    EXPECT_EQ(l.FillLine(),
              "Doe, Jane,                7-123,                3/5/2024,   14:07:09, "
              "Out,   *,   *,      *,      *,      *, A01, 5,   3/5/2024, 14:07:09");
    EXPECT_EQ(l.ExitDateS, "3/5/2024");
    EXPECT_EQ(l.FillOccupancyLine(),
              "Doe, Jane,                7-123,                3/5/2024,   14:07:09,  A01,  5");

    // Another locale's short date and time separator; an ID with a leading dash.
    host.formats.shortDate = "dd.MM.yyyy";
    host.formats.timeSeparator = ".";
    // The display puts a dash between work group and ID. With an empty work group and the ID
    // "-123" that gives "--123". The status "ComFail" is cut to its first three letters to fit its
    // column.
    ASSERT_TRUE(l.ParseLine("Doe, Jane, -123, 03-05-2024, 14:07:09, ComFail, *, *,     *,     *,     *, B7, -3"));
    EXPECT_EQ(l.FillLine(),
              "Doe, Jane,                --123,                05.03.2024, 14.07.09, "
              "Com,   *,   *,      *,      *,      *, B7, -3,          -,        -");
    // A record paired with a later exit by a report.
    ASSERT_TRUE(l.ParseLine(kHead + "Wok, Lok, Rok, 01.23, 05.00, 05.00"));
    // The record itself is no exit; setting the exit fields from outside is enough for FillLine to
    // show them in place of the dashes, in the date form and time separator the host has at that
    // moment.
    l.ExitDate = MakeDate(2024, 12, 25);
    l.ExitTime = MakeTime(8, 0, 1);
    EXPECT_EQ(l.FillLine(),
              "Doe, Jane,                7-123,                05.03.2024, 14.07.09, "
              "Wok, Lok, Rok,  01.23,  05.00,  05.00,     ,     , 25.12.2024, 08.00.01");

    // A letter beyond ASCII takes one column, whatever its bytes; a name
    // wider than the columns pushes the rest along. The record reader's
    // display line is the same.
    const std::string wide = std::string(200, 'x') + ", " + std::string(100, 'y');
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Dupr\xC3\xA9, Ren\xC3\xA9" "e, 7-123, 03-05-2024, 14:07:09, Wok, Lok, Rok, 01.23, 05.00, 05.00",
         "Dupr\xC3\xA9, Ren\xC3\xA9" "e,             7-123,                05.03.2024, 14.07.09, "
         "Wok, Lok, Rok,  01.23,  05.00,  05.00,     ,     ,          -,        -"},
        {wide + ", 7-123, 03-05-2024, 14:07:09, Wok, Lok, Rok, 01.23, 05.00, 05.00",
         wide + ", 7-123, 05.03.2024, 14.07.09, Wok, Lok, Rok,  01.23,  05.00,  05.00,     ,     ,          -,        -"},
    };
    LogRecordKeyReader reader;
    for (const auto& [line, shown] : lines) {
        ASSERT_TRUE(l.ParseLine(line)) << line;
        EXPECT_EQ(l.FillLine(), shown);
        std::string display;
        ASSERT_TRUE(reader.ReadDisplayLine(line, display)) << line;
        EXPECT_EQ(display, shown);
    }
}

TEST(LogLineParse, SurvivesAMillionRandomLines) {
    vtest::ScriptedHost host;
    // A fixed seed starts the generator from the same state on each run, so a line that fails can
    // be met again. The line is also printed by the assertions.
    std::mt19937 rng(20241226);
    LogLine l;
    long parsed = 0, errors = 0;
    for (int i = 0; i < 1000000; ++i) {
        const std::string line = vtest::RandomLogLine(rng);
        try {
            if (l.ParseLine(line)) {
                ++parsed;
                ASSERT_GE(l.WStat.size(), 3u) << line;
                ASSERT_GE(l.RRes.size(), 6u) << line;
                // Building the display lines for one index in 64 keeps the run short. An exception
                // other than LogLineError isn't caught here and fails the test.
                if (i % 64 == 0) {
                    ASSERT_FALSE(l.FillLine().empty());
                    ASSERT_FALSE(l.FillOccupancyLine().empty());
                }
            }
        } catch (const LogLineError&) {
            ++errors;
        }
    }
    // Guards the test itself: if the random lines were nearly all refused early, the loop would
    // pass without having tried the later items or the error paths.
    EXPECT_GT(parsed, 1000);
    EXPECT_GT(errors, 100);
}

// The exit report reads a record's key and its display line in place of
// the whole record: it must take and refuse the lines ReadRecord does, with
// the same values and the same line.
TEST(LogLineParse, TheRecordKeyIsThatOfTheWholeRecord) {
    vtest::ScriptedHost host;
    std::vector<std::string> lines = {
        kHead + "Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, 5",
        kHead + "Out,  *,  *,     *,     *,     *, A01, -5",
        "Doe, Jane, -123, 03-05-2024, 14:07:09, ComFail, *, *,     *,     *,     *, B7, -3",
        "Doe, , 7-, 03-05-2024, 1:05:07 PM, OUT, *, *, *, *, *",
        "Doe, Jane, 123, 3/5/2024, 7:05, Wok, Lok, Rok, 1, 2, 3, S",
        "Doe,Jane,-,03-05-2024,14:07:09,out,x,x,x,x,x,S,32767.4",
        kHead + "Wok, Lok, Rok, 1, 2, 3, S, 32768",
        kHead + "Wok, Lok, Rok, 1, 2, 3, S, +0012",
        kHead + "Wok, Lok, Rok, 1, 2, 3, S, 12345",
        kHead + "Wok, Lok, Rok, 1, 2, 3, S, none, more",
        "Doe, Jane, 7-1, 03-05-2024, 24:00:00, Wok, Lok, Rok, 1, 2, 3",
        "Doe, Jane, 7-1, 13-45-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3",
        "Doe, Jane, 7-1, 03-05-2024, 14:07:09 , Wok, Lok, Rok, 1, 2",
        "*, Jane, 7-1, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3",
    };
    std::mt19937 rng(20261229);
    for (int i = 0; i < 300000; ++i) lines.push_back(vtest::RandomLogLine(rng));
    LogLine whole;
    LogRecordKeyReader reader;
    std::string copy;
    long taken = 0;
    for (const std::string& line : lines) {
        LogRecordKey key;
        // Called without a try, although the list holds lines such as the one with GMT 32768, for
        // which ParseLine throws. ReadRecord must report those as false too, and the key reader
        // must then refuse the same line.
        const bool ok = whole.ReadRecord(line, copy);
        ASSERT_EQ(reader.Read(line, key), ok) << line;
        if (!ok) continue;
        ++taken;
        ASSERT_EQ(key.workgroup, whole.Workgroup) << line;
        ASSERT_EQ(key.id, whole.ID) << line;
        // Dates and times are compared for exact equality and not within a tolerance: both readers
        // must arrive at the very same value, since a key that differs in the last bit would sort
        // or match differently.
        ASSERT_EQ(key.date, whole.LogDate) << line;
        ASSERT_EQ(key.time, whole.LogTime) << line;
        ASSERT_EQ(key.dateTime, whole.LogDateTime) << line;
        ASSERT_EQ(key.exit, whole.bExit) << line;
        // Its display line, as read in place, is that of the whole record,
        // also with the exit of a later record given.
        std::string display = "left from the line before";
        ASSERT_TRUE(reader.ReadDisplayLine(line, display)) << line;
        ASSERT_EQ(display, whole.FillLine()) << line;
        // With every third accepted line the exit time is 0, so a given date without a time is
        // compared as well. The values passed in take the place of the record's own exit, even
        // when the line is an exit record.
        const DateValue exitDate = MakeDate(2024, 12, 25), exitTime = taken % 3 ? MakeTime(8, 0, 1) : 0;
        whole.ExitDate = exitDate, whole.ExitTime = exitTime;
        ASSERT_TRUE(reader.ReadDisplayLine(line, display, &exitDate, &exitTime)) << line;
        ASSERT_EQ(display, whole.FillLine()) << line;
    }
    EXPECT_GT(taken, 1000);
}

// --- AppendLogLine -------------------------------------------------------------

class LogAppend : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    std::filesystem::path log() const { return dir.file("LOG.TXT"); }
    std::filesystem::path pending() const { return dir.file(LogPendingFileName); }
};

TEST_F(LogAppend, CreatesTheFileAndAppendsWithCrLf) {
    AppendLogLine("first");
    AppendLogLine("second");
    EXPECT_EQ(slurp(log()), "first\r\nsecond\r\n");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.doEventsCalls, 0);
    // An existing file named in another letter case is the one appended to.
    std::filesystem::rename(log(), dir.file("Log.txt"));
    // The file now has the name Log.txt. The check below that LOG.TXT doesn't exist shows that the
    // append found the renamed file and didn't start a second log beside it.
    AppendLogLine("third");
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_EQ(slurp(dir.file("Log.txt")), "first\r\nsecond\r\nthird\r\n");

    // The log directory of the settings, with the pending file beside it.
    std::filesystem::create_directory(dir.file("logs"));
    // Only the log path moves. The pending file has no setting of its own here: it is expected
    // next to wherever the log is.
    G().LogFilePath = dir.file("logs").string() + "/LOG.TXT";
    AppendLogLine("elsewhere");
    EXPECT_EQ(slurp(dir.file("logs") / "LOG.TXT"), "elsewhere\r\n");
    EXPECT_EQ(LogPendingFileInUse(), dir.file("logs") / LogPendingFileName);
}

// The pending file is looked for once per change of its directory: one
// that comes in another letter case after records were written is found by
// the next record, also when the directory had not changed for a long time.
TEST_F(LogAppend, APendingFileInAnotherLetterCaseIsFoundAfterTheDirectoryChanged) {
    AppendLogLine("first");
    struct timespec old[2];
    ::clock_gettime(CLOCK_REALTIME, &old[0]);
    // Sets the directory's access and modification times back a minute, so that it looks long
    // unchanged to the search. Creating the file further down gives it a fresh modification time,
    // which must be enough to make the next call look again.
    old[0].tv_sec -= 60;
    old[1] = old[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old, 0), 0);
    EXPECT_EQ(LogPendingFileInUse(), pending());
    EXPECT_EQ(LogPendingFileInUse(), pending());  // the directory as searched
    const std::filesystem::path other = dir.file("LOGPENDING.TXT");
    // Writing nothing still creates the file, and the temporary stream is closed at the end of the
    // statement, so the directory has changed before the next call.
    std::ofstream(other, std::ios::binary) << "";
    EXPECT_EQ(LogPendingFileInUse(), other);
    std::filesystem::remove(other);
    EXPECT_EQ(LogPendingFileInUse(), pending());
}

namespace {
// A child that holds LOG.TXT locked until told to let go.
struct LockHolder {
    pid_t pid = -1;
    int release[2]{-1, -1};
    // The child takes the lock and sends a byte through the ready pipe, and the constructor waits
    // for that byte. When it returns without a failed expectation, the lock is held and the test
    // needs no sleep to be sure of it.
    explicit LockHolder(const std::filesystem::path& file) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid = fork();
        if (pid == 0) {
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(3);
            char c = 1;
            if (write(ready[1], &c, 1) != 1) _exit(4);
            // Blocks until letGo writes its byte. The child has its own copy of the pipe's write
            // end, so closing the parent's end wouldn't wake it.
            if (read(release[0], &c, 1) < 0) _exit(5);
            // _exit leaves without running the destructors and exit handlers copied from the test
            // process. The lock goes with the child's descriptor when the process ends.
            _exit(0);
        }
        char c;
        // The parent gives up its write end before reading. If the child dies before it is ready,
        // the read then returns 0 and the expectation fails, where otherwise it would wait without
        // end.
        close(ready[1]);
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }
    int letGo() {
        if (pid <= 0) return -1;
        char c = 1;
        EXPECT_EQ(write(release[1], &c, 1), 1);
        int rc = waitChild(pid, std::chrono::seconds(10));
        // Marks the lock as given back, so the destructor after an explicit letGo doesn't write
        // and wait a second time; a repeated call gives -1.
        pid = -1;
        return rc;
    }
    ~LockHolder() {
        if (pid > 0) letGo();
        close(release[0]);
        close(release[1]);
    }
};
}  // namespace

TEST_F(LogAppend, ABusyFileIsRetriedAndTheRecordKeptUntilTheNextAppend) {
    for (int16_t lock : {int16_t(-1), int16_t(0)}) {
        SCOPED_TRACE(lock ? "LockLogFile on" : "LockLogFile off");
        // Both rounds share one fixture, so files, messages and counters of the first round are
        // cleared before the second. The same numbers are expected with the setting on and off:
        // the appender gives way to the held lock either way.
        std::filesystem::remove(log());
        std::filesystem::remove(pending());
        host.messages.clear();
        host.doEventsCalls = 0;
        host.waitedMs = 0;
        G().LockLogFile = lock;
        AppendLogLine("before");
        {
            LockHolder holder(log());
            AppendLogLine("while locked");
            // 13 opens, 12 waits of a quarter second that let events run.
            EXPECT_EQ(host.doEventsCalls, 12);
            // 12 waits of 250 ms make the 3000 ms. The thirteenth open isn't followed by a wait;
            // it ends in the message and the pending file.
            EXPECT_EQ(host.waitedMs, 3000);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text,
                      " Error opening Log file.  It may be in use, or growing too large. Please try again.");
            EXPECT_EQ(host.messages[0].seconds, 2);
            EXPECT_EQ(slurp(log()), "before\r\n");
            EXPECT_EQ(slurp(pending()), "while locked\r\n");
            AppendLogLine("still locked");
            EXPECT_EQ(slurp(pending()), "while locked\r\nstill locked\r\n");
            EXPECT_EQ(holder.letGo(), 0);
        }
        AppendLogLine("after");
        // The waiting records go in first and in the order they came, then the new one, so the log
        // stays in order of time. The call after that finds nothing pending, which counts as
        // success and must not write the records twice.
        EXPECT_EQ(slurp(log()), "before\r\nwhile locked\r\nstill locked\r\nafter\r\n");
        EXPECT_EQ(slurp(pending()), "");
        EXPECT_TRUE(AppendPendingLogRecords());
        EXPECT_EQ(slurp(log()), "before\r\nwhile locked\r\nstill locked\r\nafter\r\n");
    }
}

TEST_F(LogAppend, AFileFreedDuringTheWaitsTakesTheRecord) {
    G().LockLogFile = -1;
    auto holder = std::make_unique<LockHolder>(log());
    host.onDoEvents = [&](int) {
        // letGo returns after the child has been reaped, so the lock is free before the fifth wait
        // ends. The very next open must succeed, hence exactly five waits.
        if (host.doEventsCalls == 5) holder->letGo();
    };
    AppendLogLine("late");
    EXPECT_EQ(host.doEventsCalls, 5);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(slurp(log()), "late\r\n");
    EXPECT_FALSE(std::filesystem::exists(pending()));
}

TEST_F(LogAppend, PendingRecordsGoInBeforeTheToolsReadTheLog) {
    G().LockLogFile = -1;
    {
        // The holder lives for this block alone; its destructor frees the log at the closing
        // brace, before the pending record is put in.
        LockHolder holder(log());
        AppendLogLine("kept");
    }
    EXPECT_TRUE(AppendPendingLogRecords());
    EXPECT_EQ(slurp(log()), "kept\r\n");
    EXPECT_EQ(slurp(pending()), "");
    EXPECT_TRUE(AppendPendingLogRecords());
    EXPECT_EQ(slurp(log()), "kept\r\n");
}

TEST_F(LogAppend, AWriteFailureKeepsTheRecordPending) {
    // /dev/full can be opened, but each write to it fails as on a full disk. This reaches the
    // write error and not the open error, which has a different message and is retried. Removing
    // the link later lets the next append create an ordinary file.
    std::filesystem::create_symlink("/dev/full", log());
    AppendLogLine("no room");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              " Error writing to Log file.  It may be in use, or growing too large. Please try again.");
    EXPECT_EQ(host.doEventsCalls, 0);  // a write failure is not retried
    EXPECT_EQ(slurp(pending()), "no room\r\n");
    std::filesystem::remove(log());
    AppendLogLine("room again");
    EXPECT_EQ(slurp(log()), "no room\r\nroom again\r\n");
}

TEST_F(LogAppend, ResultsDataBaseAsBufferUploadsAndDrops) {
    G().RemoteDbLogUsage = 3;
    {
        RemoteDbRecorder db(RemoteDbInserted, 2);
        AppendLogLine("one");
        EXPECT_EQ(db.calls.uploads, 1);
        // The recorder claimed two sent lines, and the drop must be asked for just those two,
        // once, after the upload.
        EXPECT_EQ(db.calls.drops, std::vector<int>{2});
        EXPECT_TRUE(db.calls.writes.empty());
    }
    {
        RemoteDbRecorder db(RemoteDbInserted, 0);  // nothing transferred: nothing dropped
        AppendLogLine("two");
        EXPECT_EQ(db.calls.uploads, 1);
        EXPECT_TRUE(db.calls.drops.empty());
    }
    // Not installed: the upload transfers nothing and the records stay.
    AppendLogLine("three");
    EXPECT_EQ(slurp(log()), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(LogAppend, ResultsDataBaseAsBufferTakesARecordTheLogRefused) {
    G().RemoteDbLogUsage = 3;
    G().LockLogFile = -1;
    LockHolder holder(log());
    {
        // Reached the data base: no pending copy, so it is never uploaded twice.
        RemoteDbRecorder db(RemoteDbInserted);
        AppendLogLine("went to the data base");
        ASSERT_EQ(db.calls.writes.size(), 1u);
        // AppendLogLine is given just the text of a line, so the row it sends has no date of its
        // own. Rows that come from WriteTestRecord and WriteExitRecord carry date and time, as the
        // later tests check.
        EXPECT_EQ(db.calls.writes[0].Date, "");  // the current test
        EXPECT_EQ(db.calls.uploads, 0);
        EXPECT_FALSE(std::filesystem::exists(pending()));
        // The message still appears: the user is told that the log refused the record even though
        // the data base took it.
        EXPECT_EQ(host.messages.size(), 1u);
    }
    // The data base is not available either: the record waits.
    AppendLogLine("kept for later");
    EXPECT_EQ(slurp(pending()), "kept for later\r\n");
    holder.letGo();
    AppendLogLine("next");
    EXPECT_EQ(slurp(log()), "kept for later\r\nnext\r\n");
}

namespace {
// Appends `count` numbered records from a child process.
pid_t appendingChild(const std::string& tag, int count) {
    pid_t pid = fork();
    // The parent returns at once. The child stays in the block below and leaves through _exit, so
    // it can't return into the test and run the rest of it a second time.
    if (pid != 0) return pid;
    {
        vtest::ScriptedHost childHost;
        // Each wait sleeps a real millisecond, which gives the other process time to finish its
        // append and free the log.
        childHost.onDoEvents = [](int) { usleep(1000); };
        for (int i = 0; i < count; ++i) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s record %05d, padding to make the line a little longer", tag.c_str(), i);
            AppendLogLine(buf);
        }
        // Records put aside while the other process held the log must get in before the child
        // ends. Code 9 tells the parent that this failed.
        bool flushed = AppendPendingLogRecords();
        _exit(flushed ? 0 : 9);
    }
}

void expectWholeRecords(const std::string& bytes) {
    std::vector<std::string> lines = crlfLines(bytes);
    ASSERT_EQ(lines.size(), 10000u);
    std::regex shape("(A|B) record (\\d{5}), padding to make the line a little longer");
    int next[2] = {0, 0};
    for (const auto& line : lines) {
        std::smatch m;
        // The whole line must match, so two records run together or a piece of one are caught
        // here.
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        int who = m[1] == "A" ? 0 : 1;
        EXPECT_EQ(std::stoi(m[2]), next[who]) << line;
        // Set from the number read and not counted up, so one lost record gives one failure and
        // not one for each line behind it. With 10000 lines, unbroken numbering and 5000 as both
        // ends, each record is there exactly once.
        next[who] = std::stoi(m[2]) + 1;
    }
    EXPECT_EQ(next[0], 5000);
    EXPECT_EQ(next[1], 5000);
}
}  // namespace

TEST_F(LogAppend, TwoProcessesLeaveWholeRecordsWithAndWithoutTheLock) {
    for (int16_t lock : {int16_t(-1), int16_t(0)}) {
        SCOPED_TRACE(lock ? "LockLogFile on" : "LockLogFile off");
        std::filesystem::remove(log());
        std::filesystem::remove(pending());
        G().LockLogFile = lock;
        // Both children are started before either is waited for; otherwise they wouldn't compete
        // for the log.
        pid_t a = appendingChild("A", 5000);
        pid_t b = appendingChild("B", 5000);
        EXPECT_EQ(waitChild(a, std::chrono::seconds(120)), 0);
        EXPECT_EQ(waitChild(b, std::chrono::seconds(120)), 0);
        expectWholeRecords(slurp(log()));
        EXPECT_EQ(slurp(pending()), "");
    }
}

// --- WriteTestRecord and WriteExitRecord ----------------------------------------

namespace {

enum class Kind { Good, WristHigh, ComFail, Exit, RightNotMeasured };

class LogWriters : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;

    void SetUp() override {
        EmployeeRecord r;
        r.LastName = "Doe";
        r.FirstName = "Jane";
        r.FullName = "Doe, Jane";
        r.EmployeeId = "7-123";
        // Room for two employees, although one is entered here: a later test puts a second one
        // into slot 1.
        G().Employees.EnsureSlots(2);
        G().Employees.SetRecord(0, r);
        G().EmployeeCount = 1;
        G().CurrentEmployeeIndex = 0;
        setTest("Wok", "Lok", "Rok", 1.23f, 5.0f, 5.0f);
    }
    void setTest(const char* w, const char* l, const char* r, float wr, float lr, float rr, int16_t range100 = -1) {
        G().WristStatus = w;
        G().LeftFootStatus = l;
        G().RightFootStatus = r;
        G().WristResistance = wr;
        G().LeftFootResistance = lr;
        G().RightFootResistance = rr;
        G().Range100Meg = range100;
        // Takes back the error a ComFail case left behind. Without it the tests that follow in the
        // same fixture would be written as communications failures too.
        G().ReplyFormatError = 0;
    }
    void write(Kind kind, const std::string& station) {
        switch (kind) {
            case Kind::Good: setTest("Wok", "Lok", "Rok", 1.23f, 5.0f, 5.0f); break;
            case Kind::WristHigh: setTest("Whi", "Lok", "Rok", 12.0f, 5.0f, 5.0f); break;
            // Sets the error flag alone. Statuses and resistances of the test before remain in the
            // shared state, and the record must show stars in their place all the same.
            case Kind::ComFail: G().ReplyFormatError = -1; break;
            case Kind::RightNotMeasured: setTest("Wok", "Lok", "R- ", 1.23f, 5.0f, 99.99f); break;
            case Kind::Exit: WriteExitRecord(station); return;
        }
        WriteTestRecord(station);
    }
    std::string lastLine() {
        auto lines = crlfLines(slurp(dir.file("LOG.TXT")));
        // Gives a text to compare when nothing was written, since back() on an empty vector is
        // undefined.
        return lines.empty() ? std::string("<empty>") : lines.back();
    }
};

}  // namespace

TEST_F(LogWriters, GoldenLinesInTwoTimeZones) {
    struct Zone {
        const char* tz;
        const char* gmt;  // Kabul's 4.5 hours round to 5
    } zones[] = {{"UTC", "0"}, {"Asia/Kabul", "5"}};
    // Blanks are taken out of a station wherever they stand, so " A 0 1 " is written as A01. The
    // dash of a foot not measured has a trailing blank when it ends the line and none when a
    // station follows.
    struct Case {
        Kind kind;
        const char* station;
        std::string results;  // after the head; "<gmt>" stands for the zone's difference
    } cases[] = {
        {Kind::Good, "", "Wok, Lok, Rok, 01.23, 05.00, 05.00"},
        {Kind::Good, " A 0 1 ", "Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, <gmt>"},
        {Kind::WristHigh, "", "Whi, Lok, Rok, 12.00, 05.00, 05.00"},
        {Kind::WristHigh, "A01 3", "Whi, Lok, Rok, 12.00, 05.00, 05.00, A013, <gmt>"},
        {Kind::ComFail, "", "ComFail, *, *,     *,     *,     *"},
        {Kind::ComFail, "A01", "ComFail, *, *,     *,     *,     *, A01, <gmt>"},
        {Kind::Exit, "", "Out,  *,  *,     *,     *,     *"},
        {Kind::Exit, "A01", "Out,  *,  *,     *,     *,     *, A01, <gmt>"},
        {Kind::RightNotMeasured, "", "Wok, Lok, R- , 01.23, 05.00,     - "},
        {Kind::RightNotMeasured, "A01", "Wok, Lok, R- , 01.23, 05.00,     -, A01, <gmt>"},
        {Kind::Good, "   ", "Wok, Lok, Rok, 01.23, 05.00, 05.00"},  // blanks only: no station
    };
    for (const auto& z : zones) {
        ZoneGuard zone(z.tz);
        // Set anew under each zone, so both give 14:07:09 as local time. The head of the expected
        // lines is then the same, and only the GMT item differs.
        host.setClock(2024, 3, 5, 14, 7, 9);
        for (const auto& c : cases) {
            std::string expected = kHead + c.results;
            if (auto p = expected.find("<gmt>"); p != std::string::npos) expected.replace(p, 5, z.gmt);
            write(c.kind, c.station);
            EXPECT_EQ(lastLine(), expected) << z.tz << " / station \"" << c.station << "\"";
        }
    }
    // 11 cases in 2 zones make 22 lines, one for each write.
    EXPECT_EQ(crlfLines(slurp(dir.file("LOG.TXT"))).size(), 22u);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(LogWriters, ResistanceFormsAndNames) {
    ZoneGuard zone("UTC");
    host.setClock(2024, 3, 5, 14, 7, 9);
    // The dash needs both the not-measured code and a value past the range's limit: "L- " with
    // 99.98 keeps its number, "R- " with 99.99 doesn't, and neither does "Whi" with 150 turn into
    // a dash. In the small range 0 and -1 are written without a leading zero, as 0.00 and -1.00,
    // though 5 gives 05.00.
    struct Case {
        const char* w;
        const char* l;
        const char* r;
        float wr, lr, rr;
        int16_t range100;
        std::string results;
    } cases[] = {
        // The 100-megohm range: a not-measured item up to 99.98 keeps its number.
        {"W- ", "L- ", "R- ", 0.5f, 99.98f, 99.99f, -1, "W- , L- , R- , 00.50, 99.98,     - "},
        {"W- ", "Lok", "Rok", 100.0f, 0.0f, -1.0f, -1, "W- , Lok, Rok,     -, 0.00, -1.00"},
        // Only the not-measured code of that item gives the dash.
        {"Whi", "Lhi", "Rhi", 150.0f, 150.0f, 150.0f, -1, "Whi, Lhi, Rhi, 150.00, 150.00, 150.00"},
        // The 1000-megohm range: threshold 999.8 and three whole digits.
        {"Wok", "L- ", "R- ", 1.23f, 999.8f, 999.9f, 0, "Wok, L- , R- , 001.23, 999.80,     - "},
        {"Wlo", "Llo", "Rlo", 0.004f, 0.006f, 0.016f, 0, "Wlo, Llo, Rlo, 000.00, 000.01, 000.02"},
    };
    for (const auto& c : cases) {
        setTest(c.w, c.l, c.r, c.wr, c.lr, c.rr, c.range100);
        WriteTestRecord("");
        EXPECT_EQ(lastLine(), kHead + c.results);
    }

    // A long name is written whole; an ID of 19 characters gets no padding.
    G().Employees.Modify(0, [](EmployeeRecord& r) {
        r.FullName = "Abcdefghijklmnopqrstuvw, X";
        r.EmployeeId = "1234567890123456789";
    });
    // Also puts the 100-megohm range back through the default argument, since the last case above
    // left the 1000-megohm one, which would write 001.23.
    setTest("Wok", "Lok", "Rok", 1.23f, 5.0f, 5.0f);
    WriteTestRecord("");
    EXPECT_EQ(lastLine(), "Abcdefghijklmnopqrstuvw, X, 1234567890123456789, 03-05-2024, 14:07:09, "
                          "Wok, Lok, Rok, 01.23, 05.00, 05.00");
    // Padding counts characters, not bytes.
    G().Employees.Modify(0, [](EmployeeRecord& r) { r.FullName = "Müller, Zoë"; });
    WriteTestRecord("");
    // 24 counts bytes. The name has 11 characters in 13 bytes; 9 blanks fill it to 20 characters,
    // and the comma and blank complete the 24. Padding by bytes would give two blanks fewer.
    EXPECT_EQ(lastLine().substr(0, 24), "Müller, Zoë         , ");
}

TEST_F(LogWriters, ResultsDataBaseUsages) {
    ZoneGuard zone("Asia/Kabul");
    host.setClock(2024, 3, 5, 14, 7, 9);
    const std::string good = kHead + "Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, 5";
    const std::string out = kHead + "Out,  *,  *,     *,     *,     *, A01, 5";
    auto lines = [&] { return crlfLines(slurp(dir.file("LOG.TXT"))); };

    // 1: data base and LOG.TXT, whatever the data base answered.
    G().RemoteDbLogUsage = 1;
    {
        RemoteDbRecorder db(RemoteDbNotAvailable);
        WriteTestRecord(" A01");
        WriteExitRecord("A01 ");
        ASSERT_EQ(db.calls.writes.size(), 2u);
        // The current test, taken before any wait.
        EXPECT_EQ(db.calls.writes[0].Date, "03-05-2024");
        EXPECT_EQ(db.calls.writes[0].Time, "14:07:09");
        EXPECT_EQ(db.calls.writes[0].LastName, "Doe");
        EXPECT_EQ(db.calls.writes[0].WristStatus, "Wok");
        EXPECT_EQ(db.calls.writes[0].LeftFootResistance, 5.0f);
        EXPECT_EQ(db.calls.writes[0].StationId, "A01");
        const RemoteTestRecord& x = db.calls.writes[1];
        EXPECT_EQ(x.Date, "03-05-2024");
        EXPECT_EQ(x.Time, "14:07:09");
        EXPECT_EQ(x.EmployeeId, "7-123");
        EXPECT_EQ(x.LastName, "Doe");
        EXPECT_EQ(x.FirstName, "Jane");
        EXPECT_EQ(x.WristStatus, "Out");
        // The row of an exit has "Out" in all three statuses, while the line in LOG.TXT has it in
        // the first and stars in the other two.
        EXPECT_EQ(x.LeftFootStatus, "Out");
        EXPECT_EQ(x.RightFootStatus, "Out");
        EXPECT_EQ(x.WristResistance, 0.0f);
        EXPECT_EQ(x.StationId, "A01");
        EXPECT_EQ(x.GmtDiff, "5");
        EXPECT_EQ(x.Range100Meg, -1);
        EXPECT_EQ(db.calls.uploads, 0);
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{good, out}));

    // 2: data base only; a row that did not go in stays in LOG.TXT.
    G().RemoteDbLogUsage = 2;
    {
        RemoteDbRecorder db(RemoteDbInserted);
        WriteTestRecord("A01");
        WriteExitRecord("A01");
        EXPECT_EQ(db.calls.writes.size(), 2u);
    }
    // Still the two lines from usage 1: rows the data base accepted leave no copy in the log.
    EXPECT_EQ(lines().size(), 2u);
    WriteTestRecord("A01");  // hooks not installed: "not available"
    WriteExitRecord("A01");
    EXPECT_EQ(lines(), (std::vector<std::string>{good, out, good, out}));

    // 3: LOG.TXT first, then the upload; 4 and anything else: LOG.TXT only.
    for (int32_t usage : {3, 4, 0, 7}) {
        G().RemoteDbLogUsage = usage;
        RemoteDbRecorder db(RemoteDbInserted, 0);
        WriteTestRecord("A01");
        EXPECT_TRUE(db.calls.writes.empty()) << usage;
        EXPECT_EQ(db.calls.uploads, usage == 3 ? 1 : 0) << usage;
    }
    // Four lines from before and one for each of the four usages in the loop.
    EXPECT_EQ(lines().size(), 8u);
}

// A record waits for a log another program holds; meanwhile other work (a
// second station's test) changes the shared employee and test. The record
// written, and the results data base row of a log kept busy to the end,
// are those of the test it was asked for.
TEST_F(LogWriters, ARecordKeepsItsOwnValuesWhileItWaitsForTheLog) {
    ZoneGuard zone("UTC");
    host.setClock(2024, 3, 5, 14, 7, 9);
    EmployeeRecord other;
    other.LastName = "Marsh";
    other.FirstName = "Mo";
    other.FullName = "Marsh, Mo";
    other.EmployeeId = "8-456";
    G().Employees.SetRecord(1, other);
    G().EmployeeCount = 2;
    G().LockLogFile = -1;
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the log is let go" : "the log stays busy");
        // Usage 4 writes to the log alone, so the freed log must take the record. Usage 3 turns to
        // the data base when the log stays busy, which lets the second round look at the row.
        G().RemoteDbLogUsage = released ? 4 : 3;
        // The callback of the round before left the other employee and test in the shared state,
        // so both are set again before the record is asked for.
        G().CurrentEmployeeIndex = 0;
        setTest("Whi", "Lok", "Rok", 12.0f, 5.0f, 5.0f);
        auto holder = std::make_unique<LockHolder>(dir.file("LOG.TXT"));
        RemoteDbRecorder db(RemoteDbInserted);
        int waits = 0;
        host.onDoEvents = [&](int) {
            if (++waits == 2) {  // the other test, in the middle of the wait
                G().CurrentEmployeeIndex = 1;
                setTest("Wok", "Lok", "Rok", 1.23f, 5.0f, 5.0f);
            }
            // Let go two waits after the shared state was changed and well before the 12 waits run
            // out, so the record is written at a time when the shared values are those of the
            // other test.
            if (released && waits == 4) holder->letGo();
        };
        WriteTestRecord("A01 0");
        // The callback refers to the holder and the counter of this round, so it is taken away
        // before they go.
        host.onDoEvents = nullptr;
        holder.reset();
        if (released) {
            EXPECT_EQ(lastLine(), kHead + "Whi, Lok, Rok, 12.00, 05.00, 05.00, A010, 0");
        } else {
            ASSERT_EQ(db.calls.writes.size(), 1u);
            const RemoteTestRecord& r = db.calls.writes[0];
            EXPECT_EQ(r.LastName, "Doe");
            EXPECT_EQ(r.WristStatus, "Whi");
            EXPECT_EQ(r.WristResistance, 12.0f);
            EXPECT_EQ(r.StationId, "A010");
        }
    }
    EXPECT_EQ(slurp(dir.file("LOG.TXT")).find("Marsh"), std::string::npos);
}

TEST_F(LogWriters, ABufferedExitRecordTheLogRefusedGoesToTheDataBaseAsAnExit) {
    ZoneGuard zone("UTC");
    host.setClock(2024, 3, 5, 14, 7, 9);
    G().RemoteDbLogUsage = 3;
    G().LockLogFile = -1;
    LockHolder holder(dir.file("LOG.TXT"));
    RemoteDbRecorder db(RemoteDbInserted);
    WriteExitRecord("A01");
    ASSERT_EQ(db.calls.writes.size(), 1u);
    EXPECT_EQ(db.calls.writes[0].Date, "03-05-2024");
    EXPECT_EQ(db.calls.writes[0].WristStatus, "Out");
    WriteTestRecord("A01");
    ASSERT_EQ(db.calls.writes.size(), 2u);
    EXPECT_EQ(db.calls.writes[1].Date, "03-05-2024");
    EXPECT_EQ(db.calls.writes[1].StationId, "A01");
    // Taken by the data base, so neither record is kept for later; a pending copy would bring it
    // in twice. Each refusal by the log still shows its own message, which makes two.
    EXPECT_FALSE(std::filesystem::exists(dir.file(LogPendingFileName)));
    EXPECT_EQ(host.messages.size(), 2u);
}
