// GENREPORTS.TXT: the reader's rules line by line, the file as a whole, the
// canonical text and the writer, on real files in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "core/datetime.h"
#include "platform/textfile.h"
#include "scheduler/schedule_file.h"
#include "support/kill_point.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class ScheduleFile : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / "GENREPORTS.TXT"; }
    void write(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    ScheduleReadOutcome load(const std::string& bytes) {
        write(bytes);
        return ReadScheduleFile(file(), table, "GENREPORTS.TXT");
    }

    vtest::TempDir dir;
    ScheduleTable table;
};

TEST_F(ScheduleFile, DataLinesReadIntoTheirFields) {
    struct Case {
        std::string line;
        int16_t days, time, zone, task;
        double period;
        std::string group, addresses;
    };
    const int16_t none = NoScheduleZone;
    const std::vector<Case> cases = {
        {"MoWe 7:30 ex", DayMonday | DayWednesday, 730, none, TaskException, 0, "ALL ", "no "},
        {"Su 23:59G-05 DailyLog12 A;B ADDR1", DaySunday, 2359, -5, TaskDailyLog, 12, "A;B", "ADDR1"},
        {"mo 07:5 ex", DayMonday, 705, none, TaskException, 0, "ALL ", "no "},
        {"Mo 7:30G+05 ex", DayMonday, 730, 5, TaskException, 0, "ALL ", "no "},
        {"Mo 7:75 ex", DayMonday, 775, none, TaskException, 0, "ALL ", "no "},
        // A capital G alone, a G before text, a small g: local time.
        {"Mo 7:30G ex", DayMonday, 730, none, TaskException, 0, "ALL ", "no "},
        {"Mo 7:30Gx5 ex", DayMonday, 730, none, TaskException, 0, "ALL ", "no "},
        {"Mo 7:30g+05 ex", DayMonday, 730, none, TaskException, 0, "ALL ", "no "},
        {"Mo 7:30G+5.5 ex", DayMonday, 730, 6, TaskException, 0, "ALL ", "no "},
        // Day codes anywhere in the word: Saturday holds "tu" as well.
        {"Saturday 7:30 ex", DaySaturday | DayTuesday, 730, none, TaskException, 0, "ALL ", "no "},
        {"Mo-Fr 7:30 ex", DayMonday | DayFriday, 730, none, TaskException, 0, "ALL ", "no "},
        {"FiLa 7:30 ex", DayFirstOfMonth | DayLastOfMonth, 730, none, TaskException, 0, "ALL ", "no "},
        // The period from the task word's tail; its first character never counts.
        {"Mo 7:30 exception24", DayMonday, 730, none, TaskException, 24, "ALL ", "no "},
        {"Mo 7:30 m3", DayMonday, 730, none, TaskM3, 3, "ALL ", "no "},
        {"Mo 7:30 ex-6", DayMonday, 730, none, TaskException, -6, "ALL ", "no "},
        {"Mo 7:30 ex.5", DayMonday, 730, none, TaskException, 0.5, "ALL ", "no "},
        {"Mo 7:30 2exception", DayMonday, 730, none, Task2Exception, 0, "ALL ", "no "},
        {"Mo 7:30 ex1e2", DayMonday, 730, none, TaskException, 100, "ALL ", "no "},
        // Keywords in table order: "mo" wins over "m1".
        {"Mo 7:30 OPERATIONMSG", DayMonday, 730, none, TaskOperationMsg, 0, "ALL ", "no "},
        {"Mo 7:30 NDownloadNam", DayMonday, 730, none, TaskNDownloadNames, 0, "ALL ", "no "},
        {"Mo 7:30 Monthly", DayMonday, 730, none, TaskMonthly, 0, "ALL ", "no "},
        // A single word after the task is ignored; two are group and addresses.
        {"Mo 7:30 ex grp", DayMonday, 730, none, TaskException, 0, "ALL ", "no "},
        {"Mo 7:30 ex grp a@b.test;c@d.test", DayMonday, 730, none, TaskException, 0, "grp", "a@b.test;c@d.test"},
        {"   Mo   7:30   ex   grp   a@b.test   ", DayMonday, 730, none, TaskException, 0, "grp", "a@b.test"},
        // Days and time without a task keep only the days.
        {"Mo 7:30", DayMonday, 0, none, TaskNone, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(load(c.line + "\r\n").ok());
        ASSERT_EQ(table.LastScheduleLine, 0);
        const ScheduleLine& l = table.Lines[0];
        EXPECT_EQ(l.RawText, "");
        EXPECT_EQ(l.DayBits, c.days);
        EXPECT_EQ(l.ScheduledTime, c.time);
        EXPECT_EQ(l.ZoneHours, c.zone);
        EXPECT_EQ(l.TaskCode, c.task);
        EXPECT_DOUBLE_EQ(l.PeriodHours, c.period);
        EXPECT_EQ(l.WorkGroup, c.group);
        EXPECT_EQ(l.AddressList, c.addresses);
        EXPECT_EQ(l.LastRunDate, 0);
    }
}

TEST_F(ScheduleFile, LineErrorsStopAtTheFailingLine) {
    struct Case {
        std::string text;
        ScheduleReadResult result;
        std::string message;
        int16_t last;
    };
    const std::vector<Case> cases = {
        {"Xx 7:30 ex", ScheduleReadResult::LineError, "Did not find a legitimate day in line  1", 0},
        {";c\r\nMo 7:5 ex", ScheduleReadResult::LineError, "Did not find a time in line  2", 1},
        {"Mo :30x ex", ScheduleReadResult::LineError, "Did not find a time in line  1", 0},
        {"Mo 0730 ex", ScheduleReadResult::LineError, "Did not find a time in line  1", 0},
        {"Mo 24:00 ex\r\nTu 7:00 ex", ScheduleReadResult::LineError, "Did not find a legitimate time in line  1", 0},
        {"Mo -1:00 ex", ScheduleReadResult::LineError, "Did not find a legitimate time in line  1", 0},
        {"Mo 23:59 ex\r\nMo 7:30 report", ScheduleReadResult::LineError, "Did not find a report type in line  2", 1},
        // Values that do not read: the read ends with the file's message.
        {"Mo 7:30 ex ALL a@b.test 13/45/2026 07:30", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  \"13/45/2026\" in line 1 is not a date", 0},
        {"Mo 7:30 ex ALL a@b.test 12/20/2026 7h30", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  \"7h30\" in line 1 is not a time", 0},
        {"Mo 400:00 ex", ScheduleReadResult::ReadError, " Error opening to read the file GENREPORTS.TXT  Overflow in line 1",
         0},
        {"Mo 7:30G+40000 ex", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  Overflow in line 1", 0},
        // A period no run can use, and values the file cannot carry back.
        {"Mo 7:30 ex1e300", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  Overflow in line 1", 0},
        {"Mo 7:30 ex-2e7", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  Overflow in line 1", 0},
        {"Mo 7:30 m10", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  \"m10\" in line 1 gives M1Task a period it cannot keep", 0},
        {"Mo 7:30 m31", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  \"m31\" in line 1 gives M3Task a period it cannot keep", 0},
        {"Mo 7:30 ex ALL a@b.test 12/31/1899 07:30", ScheduleReadResult::ReadError,
         " Error opening to read the file GENREPORTS.TXT  \"12/31/1899\" in line 1 is not a date", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScheduleReadOutcome out = load(c.text + "\r\n");
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(table.LastScheduleLine, c.last);
    }
    // What was read before the failing line stays in the table.
    load("Mo 23:59 ex\r\nMo 7:30 report\r\n");
    EXPECT_EQ(table.Lines[0].ScheduledTime, 2359);
    EXPECT_EQ(table.Lines[1].ScheduledTime, 730);
    EXPECT_EQ(table.Lines[1].TaskCode, TaskNone);

    // A file that cannot be opened leaves an empty table.
    load("Mo 7:30 ex\r\n");
    fs::remove(file());
    ScheduleReadOutcome out = ReadScheduleFile(file(), table, "X.TXT");
    EXPECT_EQ(out.result, ScheduleReadResult::ReadError);
    EXPECT_EQ(out.message.rfind(" Error opening to read the file X.TXT  ", 0), 0u) << out.message;
    EXPECT_GT(out.message.size(), std::string(" Error opening to read the file X.TXT  ").size());
    EXPECT_EQ(table.LastScheduleLine, -1);
}

TEST_F(ScheduleFile, LinesCommentsAndLineEnds) {
    // An empty file: no line.
    ASSERT_TRUE(load("").ok());
    EXPECT_EQ(table.LastScheduleLine, -1);
    EXPECT_EQ(CanonicalScheduleText(table), "");

    // Three empty lines give two ";" lines; the third is dropped.
    ASSERT_TRUE(load("\r\n\r\n\r\n").ok());
    EXPECT_EQ(table.LastScheduleLine, 1);
    EXPECT_EQ(table.Lines[0].RawText, ";");
    EXPECT_EQ(table.Lines[1].RawText, ";");

    // Comments come back trimmed; trailing empty and ";" lines go, a one-word
    // line stays as a cleared slot. CR alone, LF alone and CR LF end lines.
    ASSERT_TRUE(load("  ; morning run  \rMo 7:30 ex\nword\r\n;\r\n\r\n;\r\n").ok());
    EXPECT_EQ(table.LastScheduleLine, 2);
    EXPECT_EQ(table.Lines[0].RawText, "; morning run");
    EXPECT_EQ(table.Lines[1].TaskCode, TaskException);
    EXPECT_EQ(table.Lines[2], ScheduleLine{});
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[2]), spaces(15) + "00:00" + spaces(5 + 17 + 1 + 1));

    // A schedule edited with Linux line ends reads line by line.
    ASSERT_TRUE(load("Mo 7:30 ex\nTu 8:30 da\nWe 9:30 mo\n").ok());
    EXPECT_EQ(table.LastScheduleLine, 2);
    EXPECT_EQ(table.Lines[2].TaskCode, TaskMonthly);

    // At most 1025 lines are read; a 1026th is never looked at.
    std::string many;
    for (int i = 0; i < 1025; ++i) many += "Mo 7:30 ex\r\n";
    many += "this line would fail\r\n";
    ASSERT_TRUE(load(many).ok());
    EXPECT_EQ(table.LastScheduleLine, 1024);
}

TEST_F(ScheduleFile, CanonicalColumns) {
    ASSERT_TRUE(load("MoWe 7:30 ex\r\n"
                     "Su 23:59G-05 DailyLog12 A;B ADDR1\r\n"
                     "Mo 7:75G+00 ex.5\r\n"
                     "Mo 7:30\r\n"
                     "MoTuWeThFr 07:30 Exception24 ALL ADDR1;ADDR2 12/20/2026 07:30\r\n"
                     "Fr 6:00 m1 ALL boss@plant.test 1/2/2027 00:00\r\n"
                     "Fr 6:00 op12345.5 ALL boss@plant.test\r\n"
                     "Mo 7:30 ex ALL a@b 1/2/2027 7:30\r\n")
                    .ok());
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[0]),
              "MoWe" + spaces(11) + "07:30" + spaces(5) + "Exception" + spaces(8) + "ALL  no  ");
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[1]),
              "Su" + spaces(13) + "23:59G-05 DailyLog12" + spaces(7) + "A;B ADDR1 ");
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[2]), "Mo" + spaces(13) + "08:15G+00 Exception.5" + spaces(6) + "ALL  no  ");
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[3]), "Mo" + spaces(13) + "00:00" + spaces(5 + 17 + 1 + 1));
    // The last run from column 57, or after the address when that reaches further.
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[4]),
              "MoTuWeThFr     07:30     Exception24      ALL ADDR1;ADDR2 12/20/2026 07:30");
    const std::string shortAddress = CanonicalScheduleLine(table.Lines[7]);
    EXPECT_EQ(shortAddress, "Mo" + spaces(13) + "07:30" + spaces(5) + "Exception" + spaces(8) + "ALL a@b" + spaces(7) +
                                "01/02/2027 07:30");
    EXPECT_EQ(shortAddress.find("01/02"), 56u);
    // A last run in the first minute after midnight keeps its columns; M1 is
    // written with its number.
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[5]),
              "Fr" + spaces(13) + "06:00     M1Task1" + spaces(10) + "ALL boss@plant.test 01/02/2027 00:00");
    // A task column of 17 characters or more still leaves a blank.
    EXPECT_EQ(CanonicalScheduleLine(table.Lines[6]), "Fr" + spaces(13) + "06:00     OperationMsg12345.5 ALL boss@plant.test ");

    // The whole text: CR LF after every line, no blanks before the first.
    ASSERT_TRUE(load("word\r\nMo 7:30 ex\r\n").ok());
    const std::string text = CanonicalScheduleText(table);
    EXPECT_EQ(text.substr(0, 5), "00:00");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ScheduleFile, FixtureSurvivesSaveAndRead) {
    const std::string fixture =
        "; Velmora report schedule\r\n"
        "\r\n"
        "MoTuWeThFr 07:30 Exception24 ALL boss@plant.test;qa@plant.test 12/20/2026 07:31\r\n"
        "Mo 07:30 ex1234567.8901234567 ALL a@b.test 12/20/2026 07:31:15\r\n"
        "Tu 07:30 ex.1 ALL a@b.test 01/01/1900 7:31:59 PM\r\n"
        "Su 23:59G-05 DailyLog12 A;B qa@plant.test\r\n"
        "Fi 06:00 Monthly\r\n"
        "La 22:10 va ALL vac@plant.test 2/28/2027 22:10\r\n"
        "SaSu 00:00 m2 ALL no 1/9/2027 00:00\r\n"
        "Mo 7:75G+03 ex.5 Line1 a@b.test\r\n"
        "Tu 12:00 2e2 ALL a@b.test\r\n"
        "We 12:00 tr ALL a@b.test\r\n"
        "Th 12:00 up ALL a@b.test\r\n"
        "Fr 12:00 ba ALL a@b.test\r\n"
        "Sa 12:00 do ALL a@b.test\r\n"
        "Su 12:00 nd ALL a@b.test\r\n"
        "Mo 12:00 oc ALL a@b.test\r\n"
        "Tu 12:00 op ALL a@b.test\r\n"
        "We 12:00 lo\r\n"
        "Th 12:00 ge\r\n"
        "Fr 12:00 se\r\n"
        "Mo 7:30\r\n"
        "oneword\r\n"
        ";\r\n";
    ASSERT_TRUE(load(fixture).ok());
    const ScheduleTable first = table;
    std::string error;
    ASSERT_TRUE(WriteScheduleFile(file(), CanonicalScheduleText(first), error)) << error;
    ScheduleReadOutcome again = ReadScheduleFile(file(), table, "GENREPORTS.TXT");
    ASSERT_TRUE(again.ok()) << again.message;
    ASSERT_EQ(table.LastScheduleLine, first.LastScheduleLine);
    for (int i = 0; i <= first.LastScheduleLine; ++i) {
        SCOPED_TRACE(i);
        ScheduleLine expected = first.Lines[i];
        // Last runs come back to the second and periods to the last digit;
        // minutes past 59 come back normalized.
        if (expected.ScheduledTime == 775) expected.ScheduledTime = 815;
        // The defaults "ALL " and "no " come back without their blank, which
        // means the same to the run.
        if (expected.WorkGroup == "ALL ") expected.WorkGroup = "ALL";
        if (expected.AddressList == "no ") expected.AddressList = "no";
        EXPECT_EQ(table.Lines[i], expected);
    }
}

TEST_F(ScheduleFile, WriterEndsTheTextWithOneLineEnd) {
    std::string error;
    // A one-line schedule stays one line, whatever line ends the editor has.
    for (const std::string& text : {std::string("Mo 7:30 ex\r\n"), std::string("Mo 7:30 ex\n\n  \n"),
                                    std::string("Mo 7:30 ex")}) {
        ASSERT_TRUE(WriteScheduleFile(file(), text, error)) << error;
        EXPECT_EQ(read(), "Mo 7:30 ex\r\n");
    }
    ASSERT_TRUE(WriteScheduleFile(file(), "; a\nMo 7:30 ex  \r\nTu 8:00 da\n", error));
    EXPECT_EQ(read(), "; a\r\nMo 7:30 ex  \r\nTu 8:00 da\r\n");
    ASSERT_TRUE(WriteScheduleFile(file(), "", error));
    EXPECT_EQ(read(), "");
    // A directory that is not there: nothing written, the reason given.
    EXPECT_FALSE(WriteScheduleFile(dir.path() / "gone" / "GENREPORTS.TXT", "Mo 7:30 ex", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ScheduleFile, SavesKilledHalfWayLeaveTheFileWholeAndTheirLeftoversGoAtTheNextSave) {
    std::string error;
    ASSERT_TRUE(WriteScheduleFile(file(), "Mo 7:30 ex", error)) << error;
    // A save killed while its new text was written.
    {
        vtest::KilledChild child([&](const std::function<void()>& stop) {
            static std::function<void()> stopHere;
            stopHere = stop;
            SetRewriteInterruptHook([](const std::filesystem::path&) {
                stopHere();
                return true;
            });
            std::string e;
            WriteScheduleFile(file(), "Tu 8:00 da", e);
        });
        ASSERT_TRUE(child.KillWhenStopped());
    }
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> before = names();
    ASSERT_EQ(before.size(), 2u);  // the schedule and the killed save's temporary file
    EXPECT_EQ(before[0].rfind(".GENREPORTS.TXT.tmp", 0), 0u);
    EXPECT_EQ(read(), "Mo 7:30 ex\r\n");
    // One of an earlier run, when the file's name was written otherwise.
    std::ofstream(dir.path() / ".genreports.txt.tmp42") << "Tu 8";
    // Files that only look alike stay.
    std::ofstream(dir.path() / ".GENREPORTS.TXT.tmp12ab") << "x";
    std::ofstream(dir.path() / ".NAMES.TXT.tmp123") << "x";

    ASSERT_TRUE(WriteScheduleFile(file(), "Tu 8:00 da", error)) << error;
    EXPECT_EQ(read(), "Tu 8:00 da\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{".GENREPORTS.TXT.tmp12ab", ".NAMES.TXT.tmp123", "GENREPORTS.TXT"}));
}

TEST(ScheduleNumbers, LeadingNumberAndLastRunForms) {
    EXPECT_EQ(ScheduleNumber("24"), 24);
    EXPECT_EQ(ScheduleNumber("-6x"), -6);
    EXPECT_EQ(ScheduleNumber(".5"), 0.5);
    EXPECT_EQ(ScheduleNumber("1e3x"), 1000);
    EXPECT_EQ(ScheduleNumber("1e"), 1);
    EXPECT_EQ(ScheduleNumber("x1"), 0);
    EXPECT_EQ(ScheduleNumber(" 1 2"), 12);
    bool overflow = false;
    EXPECT_EQ(ScheduleNumber("1e999", &overflow), 0);
    EXPECT_TRUE(overflow);

    DateValue d = 0, t = 0;
    EXPECT_TRUE(ReadLastRunDate("12/20/2026", d));
    EXPECT_EQ(d, MakeDate(2026, 12, 20));
    EXPECT_TRUE(ReadLastRunDate("1-2-27", d));
    EXPECT_EQ(d, MakeDate(2027, 1, 2));
    for (const char* bad : {"2/30/2026", "12/20", "a/b/c", "12/20/2026x", "13/1/2026"}) EXPECT_FALSE(ReadLastRunDate(bad, d)) << bad;
    EXPECT_TRUE(ReadLastRunTime("07:30", t));
    EXPECT_EQ(LastRunTimeText(t), "07:30");
    EXPECT_TRUE(ReadLastRunTime("7:30:59 PM", t));
    EXPECT_EQ(t, MakeTime(19, 30, 59));
    EXPECT_EQ(LastRunTimeText(t), "19:30:59");
    EXPECT_TRUE(ReadLastRunTime("12:05 am", t));
    EXPECT_EQ(t, MakeTime(0, 5, 0));
    for (const char* bad : {"24:00", "7", "7:60", "13:00 PM", "7:30 x"}) EXPECT_FALSE(ReadLastRunTime(bad, t)) << bad;
    EXPECT_EQ(LastRunDateText(MakeDate(2027, 1, 2)), "01/02/2027");
}

}  // namespace
}  // namespace velmora
