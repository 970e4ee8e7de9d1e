// The log reports line by line: case tables whose expected TXT and CSV lines
// are worked out from the layout rules (the daily lines with their widened
// columns, the exit pairing, the exception and twice-tested rows, the
// occupancy lines), and the faults of odd logs: a torn line, a bad time
// outside the period, and a log whose file name is in other letters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/employee.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/attendance.h"
#include "reports/daily_log.h"
#include "reports/exception_report.h"
#include "reports/individual.h"
#include "reports/log_scan.h"
#include "reports/monthly_test_report.h"
#include "reports/occupancy.h"
#include "core/formatting.h"
#include "core/logline.h"
#include "support/random_log_line.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "report_fixture.h"

using namespace velmora;
using namespace velmora::vtest::reports;
namespace fs = std::filesystem;

namespace {

std::string sp(std::size_t n) { return std::string(n, ' '); }


class LogReportLinesTest : public ReportTest {
protected:
    void SetUp() override {
        useProgramDir();
        SharedState& g = G();
        g.CompanyName = "Acme";
        g.TestStationId = "A01";
        g.DisabledStrapColumns = 0;
        g.Reports12Hour = 0;
        g.LogExitTime = 0;
        g.ShowFailedOnly = 0;
        h.setClock(2026, 12, 26, 14, 30, 5);
        EmployeeRecord vale = Employee("Vale", "Ida", "ABC-4", -1, -1);
        vale.Attendance[359] = 'V';  // 26 December
        seed({Employee("Varrow", "Tobin", "ABC-123", -1, -1), Employee("Quill", "Ada", "XYZ-7", -1, 0),
              Employee("Noor", "Ben", "CBS-9", -1, -1), vale, Employee("Kell", "Ada", "DEF-9", -1, -1)});
    }
    void log(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        dir.write("LOG.TXT", text);
    }
    std::vector<std::string> file(const std::string& name) { return lines(dir.read(name)); }
};

// --- the daily report without exits ----------------------------------------

TEST_F(LogReportLinesTest, DailyLinesWidenTheColumnsOfEachRecord) {
    struct Case {
        std::string logLine, txt, csv;
    };
    const Case cases[] = {
        // A test with station and GMT difference: the time's comma gets a
        // blank after it, every field already has its width.
        {"Varrow, Tobin       , ABC-123            , 12-26-2026, 08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00, "
         "A01, -5",
         " Varrow, Tobin," + sp(18) + "ABC-123 , 12/26/2026, 08:00:00,  Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5",
         "Varrow, Tobin       , ABC-123            , 12/26/2026, 08:00:00,  Wok, Lok, Rok, 001.25, 002.50, 010.00, "
         "A01, -5"},
        // A communication failure: "Com" in the TXT line, the "*" statuses
        // widened to 4 and the "*" resistances right-aligned in 7.
        {"Varrow, Tobin       , ABC-123            , 12-26-2026, 13:05:09, ComFail, *, *,     *,     *,     *, A01, -5",
         " Varrow, Tobin," + sp(18) + "ABC-123 , 12/26/2026, 13:05:09,  Com, *  , *  ," + sp(6) + "*," + sp(6) +
             "*," + sp(6) + "*, A01, -5",
         "Varrow, Tobin       , ABC-123            , 12/26/2026, 13:05:09,  ComFail, *, *,     *,     *,     *, A01, "
         "-5"},
        // Feet not measured: the short "-" resistances right-aligned, the
        // last one up to the end of the line.
        {"Noor, Ben           , CBS-9              , 12-26-2026, 08:05:10, Whi, L--, R--, 123.40,     -,     -",
         " Noor, Ben," + sp(24) + "CBS-9 , 12/26/2026, 08:05:10,  Whi, L--, R--, 123.40," + sp(6) + "-," + sp(6) + "-",
         "Noor, Ben           , CBS-9              , 12/26/2026, 08:05:10,  Whi, L--, R--, 123.40,     -,     -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        log({c.logLine});
        G().ReportDay = MakeDate(2026, 12, 26);
        G().ReportWorkGroups.clear();
        BuildDailyLogReport();
        const auto t = file("DAILY.TXT");
        ASSERT_EQ(t.size(), 5u);  // title, key, column line, empty line, the record
        EXPECT_EQ(t[4], c.txt);
        EXPECT_EQ(dir.read("DAILY.CSV"), c.csv + "\r\n");
    }
    EXPECT_TRUE(h.questions.empty());
}

// --- exit pairing -------------------------------------------------------------

TEST_F(LogReportLinesTest, ExitPairingWithTwoTestsAndTwoExits) {
    G().LogExitTime = -1;
    const std::string who = "Varrow, Tobin       , ABC-123            , 12-26-2026, ";
    log({who + "08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00", who + "12:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00",
         who + "17:00:00, Out,  *,  *,     *,     *,     *", who + "18:00:00, Out,  *,  *,     *,     *,     *"});
    G().ReportDay = MakeDate(2026, 12, 26);
    G().ReportWorkGroups.clear();
    BuildDailyLogReport();

    // Columns end at 26, 48, 60, 70, 75, 80, 85, 93, 101, 109 and 121; an
    // empty station and GMT difference each take "    , ".
    const std::string lead = "Varrow, Tobin," + sp(12) + "ABC-123," + sp(14) + "12/26/2026, ";
    const std::string straps = "Wok, Lok, Rok, 001.25, 002.50, 010.00, ";
    const std::string noStation = "    ,     , ";
    const std::vector<std::string> txt = {
        // The older test is marked as passed over by the 17:00 exit: no exit.
        lead + "08:00:00, " + straps + noStation + sp(9) + "-, " + sp(7) + "-",
        // The newest open test takes the 17:00 exit.
        lead + "12:00:00, " + straps + noStation + "12/26/2026, 17:00:00",
        // The 18:00 exit finds no partner and stands alone with its own time.
        lead + "18:00:00, Out,   *,   *,      *,      *,      *, " + noStation + "12/26/2026, 18:00:00",
    };
    const std::vector<std::string> csv = {
        "Varrow, Tobin, ABC-123, 12/26/2026, 08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00, , , -, -",
        "Varrow, Tobin, ABC-123, 12/26/2026, 12:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00, , , 12/26/2026, 17:00:00",
        "Varrow, Tobin, ABC-123, 12/26/2026, 18:00:00, Out, *, *, *, *, *, , , 12/26/2026, 18:00:00",
    };
    EXPECT_EQ(file("DAILY.TXT"), txt);
    EXPECT_EQ(file("DAILY.CSV"), csv);
    EXPECT_EQ(dir.read("DAILY.CSV").substr(dir.read("DAILY.CSV").size() - 2), "\r\n");
}

// --- the exception reports ----------------------------------------------------

TEST_F(LogReportLinesTest, ExceptionAndTwiceTestedRows) {
    log({"Varrow, Tobin       , ABC-123            , 12-26-2026, 07:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00",
         "Quill, Ada          , XYZ-7              , 12-26-2026, 09:00:00, Wok, Llo, Rlo, 001.25, 000.01, 000.01",
         "Varrow, Tobin       , ABC-123            , 12-26-2026, 12:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00"});
    ExceptionReportParams p;
    p.StartDate = MakeDate(2026, 12, 26) + MakeTime(6, 0, 0);
    p.StopDate = MakeDate(2026, 12, 26) + MakeTime(14, 0, 0);
    const std::vector<std::string> legend = {
        "    For Wrist strap, Left Heel, and Right Heel",
        " g=good, H=high, L=Low, x=not measured today, -=not assigned, *=comfail",
        " S=Sick, T=Training, V=Vacation, D=Disabled, h= Holiday, M=MiscAbs",
        " N=NoReport, n= notTested, P=Personal, U=Unplanned, X=eXpired, 4=4hours",
        "",
        "  #         USER                ID#           WLR",
    };
    const std::string csvFirst = "12/26/2026 ,   as of 12/26/2026 14:30:05";
    const std::string quill = " Quill, Ada," + sp(23) + "XYZ-7 ";
    const std::string noor = " Noor, Ben," + sp(24) + "CBS-9 ";
    const std::string vale = " Vale, Ida," + sp(24) + "ABC-4 ";
    const std::string kell = " Kell, Ada," + sp(24) + "DEF-9 ";

    // Varrow passed: not listed. Quill (wrist only) measured low feet: the
    // CSV lists him, the TXT does not. Noor and Kell have no record; Vale is
    // on vacation on the day.
    ASSERT_TRUE(BuildExceptionReportFiles(p, ExceptionReportKind::Exceptions));
    std::vector<std::string> txt = {
        " Acme ESD Protection Test Exception Report from 12/26/2026 06:00 to 12/26/2026 14:00   as of 12/26/2026 14:30"};
    txt.insert(txt.end(), legend.begin(), legend.end());
    txt.push_back("    1 " + noor + "xxx");
    txt.push_back("    2 " + vale + "VVV");
    txt.push_back("    3 " + kell + "xxx");
    EXPECT_EQ(file("EXCEPT.TXT"), txt);
    EXPECT_EQ(file("EXCEPT.CSV"), (std::vector<std::string>{csvFirst, " 1, Quill, Ada, XYZ-7, gLL",
                                                            " 2, Noor, Ben, CBS-9, xxx", " 3, Vale, Ida, ABC-4, VVV",
                                                            " 4, Kell, Ada, DEF-9, xxx"}));

    // Twice tested: Varrow passed at 07:00 and 12:00, five hours apart, and
    // is left out; Quill passed once and is listed with one time.
    ASSERT_TRUE(BuildExceptionReportFiles(p, ExceptionReportKind::NotTestedTwice));
    txt = {" Acme ESD Protection Twice Tested Exception Report from 12/26/2026 06:00 to 12/26/2026 14:00  as of "
           "12/26/2026 14:30",
           sp(6) + "Lists employees who have not tested twice within this period, but requires > 3 hour interval "
                   "between tests."};
    txt.insert(txt.end(), legend.begin(), legend.end());
    txt.push_back("    1 " + quill + "gLL  09:00" + sp(7));
    txt.push_back("    2 " + noor + "xxx" + sp(14));
    txt.push_back("    3 " + vale + "VVV" + sp(14));
    txt.push_back("    4 " + kell + "xxx" + sp(14));
    EXPECT_EQ(file("EXCEPT.TXT"), txt);
    EXPECT_EQ(file("EXCEPT.CSV"), (std::vector<std::string>{csvFirst, " 1, Quill, Ada, XYZ-7, gLL,  09:00",
                                                            " 2, Noor, Ben, CBS-9, xxx", " 3, Vale, Ida, ABC-4, VVV",
                                                            " 4, Kell, Ada, DEF-9, xxx"}));
    EXPECT_TRUE(h.questions.empty());
}

// --- occupancy -------------------------------------------------------------------

TEST_F(LogReportLinesTest, OccupancyLinesOfThoseStillInTheArea) {
    G().LogExitTime = -1;
    log({"Alder, Ann          , ABC-2              , 12-26-2026, 08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5",
         "Birch, Bo           , ABC-3              , 12-26-2026, 09:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00",
         "Birch, Bo           , ABC-3              , 12-26-2026, 10:00:00, Out,  *,  *,     *,     *,     *",
         "Cedar, Cy           , CBS-4              , 12-26-2026, 10:30:00, ComFail, *, *,     *,     *,     *"});
    BuildOccupancyReport(MakeDate(2026, 12, 26) + MakeTime(6, 0, 0), MakeDate(2026, 12, 26) + MakeTime(14, 0, 0), "",
                         "");
    // Name to 26, work group and ID to 48, date to 60, the time, then the
    // station (",     " without one) and the GMT difference.
    EXPECT_EQ(file("OCCUPANCY.TXT"),
              (std::vector<std::string>{
                  "Acme Occupancy report - (lists who is still in the area) from 12/26/2026 06:00 to 12/26/2026 14:00"
                  "   as of 12/26/2026 14:30",
                  "       USER                    ID#                 DATE       TIME  STATION  Gmtdiff",
                  "Alder, Ann," + sp(15) + "ABC-2," + sp(16) + "12/26/2026, 08:00:00,  A01,  -5",
                  "Cedar, Cy," + sp(16) + "CBS-4," + sp(16) + "12/26/2026, 10:30:00,     "}));
    EXPECT_EQ(file("OCCUPANCY.CSV"), (std::vector<std::string>{"Alder, Ann, ABC-2, 12/26/2026, 08:00:00, A01, -5",
                                                               "Cedar, Cy, CBS-4, 12/26/2026, 10:30:00, "}));
}

// --- odd logs -----------------------------------------------------------------------

// Every log report, as its builder is called, with the files it writes.
struct LogReport {
    std::string name;
    std::function<void()> build;
    std::vector<std::string> files;
};

std::vector<LogReport> everyLogReport() {
    const DateValue day = MakeDate(2026, 12, 26);
    auto period = [day] {
        SharedState& g = G();
        g.ReportStartDate = day + MakeTime(6, 0, 0);
        g.ReportStopDate = day + MakeTime(14, 0, 0);
        g.ReportDay = day;
        g.ReportWorkGroups.clear();
        g.ReportEmployeeName.clear();
        g.ReportEmployeeIndex = -1;
        g.ExceptionWindowStart = 0;
        g.ExceptionWindowStop = MakeTime(23, 59, 59);
    };
    auto days = [day] {
        SharedState& g = G();
        g.ReportStartDate = day - 3;
        g.ReportStopDate = day;
        g.ReportDay = day;
        g.ReportWorkGroups.clear();
        g.ReportEmployeeName.clear();
    };
    auto exits = [](bool on) { G().LogExitTime = on ? -1 : 0; };
    return {
        {"daily", [=] { exits(false), days(), BuildDailyLogReport(); }, {"DAILY.TXT", "DAILY.CSV"}},
        {"daily with exits", [=] { exits(true), days(), BuildDailyLogReport(); }, {"DAILY.TXT", "DAILY.CSV"}},
        {"individual", [=] { exits(false), days(), BuildIndividualLogReport(); }, {"INDIV.TXT", "INDIV.CSV"}},
        {"individual with exits", [=] { exits(true), days(), BuildIndividualLogReport(); }, {"INDIV.TXT", "INDIV.CSV"}},
        {"exceptions", [=] { period(), BuildExceptionReport(); }, {"EXCEPT.TXT", "EXCEPT.CSV"}},
        {"twice tested", [=] { period(), BuildTwiceTestedExceptionReport(); }, {"EXCEPT.TXT", "EXCEPT.CSV"}},
        {"monthly", [] { G().ReportMonth = 12, G().ReportWorkGroups.clear(), G().ReportEmployeeIndex = -1, BuildMonthlyReport(); },
         {"REPORT.TXT", "REPORT.CSV"}},
        {"occupancy", [=] { exits(true), period(), BuildOccupancyReport(); }, {"OCCUPANCY.TXT", "OCCUPANCY.CSV"}},
        {"attendance", [] { BuildAttendanceReport(4, 2026); }, {"ATTEND.TXT", "ATTEND.CSV"}},
    };
}

const std::vector<std::string> kLog = {
    "Varrow, Tobin       , ABC-123            , 12-26-2026, 08:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5",
    "Kell, Ada           , DEF-9              , 12-25-2026, 09:00:00, Whi, Lok, Rok, 120.00, 002.50, 010.00",
    "Noor, Ben           , CBS-9              , 12-26-2026, 10:00:00, Wok, Lok, Rok, 001.25, 002.50, 010.00",
    "Varrow, Tobin       , ABC-123            , 12-26-2026, 11:00:00, Out,  *,  *,     *,     *,     *",
};

TEST_F(LogReportLinesTest, ATornLineAndABadTimeOutsideThePeriodChangeNoReport) {
    for (const LogReport& r : everyLogReport()) {
        SCOPED_TRACE(r.name);
        log(kLog);
        r.build();
        std::vector<std::string> clean;
        for (const std::string& f : r.files) clean.push_back(dir.read(f));
        ASSERT_FALSE(clean[0].empty());

        // A line torn off right after the date's comma, inside the period, and
        // a line with a time that is no time of day, on a day outside every
        // period.
        std::vector<std::string> odd = kLog;
        odd.insert(odd.begin() + 2, "Kell, Ada , DEF-9 , 12-26-2026,");
        odd.insert(odd.begin() + 1,
                   "Kell, Ada           , DEF-9              , 01-02-2025, 25:99:00, Wok, Lok, Rok, 001.25, 002.50, 010.00");
        log(odd);
        r.build();
        for (std::size_t k = 0; k < r.files.size(); ++k) EXPECT_EQ(dir.read(r.files[k]), clean[k]) << r.files[k];
    }
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
}

TEST_F(LogReportLinesTest, ABadTimeInsideThePeriodLeavesThatLineOut) {
    // The three reports that read the whole record: the line is skipped and
    // the report is made of the others.
    std::vector<std::string> odd = kLog;
    odd.insert(odd.begin() + 1,
               "Kell, Ada           , DEF-9              , 12-26-2026, 25:99:00, Wok, Lok, Rok, 001.25, 002.50, 010.00");
    for (const LogReport& r : everyLogReport()) {
        if (r.name != "daily with exits" && r.name != "individual with exits" && r.name != "occupancy") continue;
        SCOPED_TRACE(r.name);
        log(kLog);
        r.build();
        const std::string clean = dir.read(r.files[0]);
        log(odd);
        r.build();
        EXPECT_EQ(dir.read(r.files[0]), clean);
    }
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
}

TEST_F(LogReportLinesTest, EveryReportFindsTheLogInAnyLetterCase) {
    for (const LogReport& r : everyLogReport()) {
        SCOPED_TRACE(r.name);
        log(kLog);
        r.build();
        std::vector<std::string> expected;
        for (const std::string& f : r.files) expected.push_back(dir.read(f));

        fs::rename(dir.file("LOG.TXT"), dir.file("log.txt"));
        for (const std::string& f : r.files) fs::remove(dir.file(f));
        r.build();
        for (std::size_t k = 0; k < r.files.size(); ++k) EXPECT_EQ(dir.read(r.files[k]), expected[k]) << r.files[k];
        fs::remove(dir.file("log.txt"));
    }
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;
}

// --- the monthly day heading ------------------------------------------------------

TEST_F(LogReportLinesTest, MonthlyDayNumbersStandOverTheirCells) {
    log(kLog);
    struct Case {
        int16_t columns;
        std::size_t cell;  // characters a day takes in the rows
    };
    // One column: the wide cells of the single layout; two columns (1, 2 or
    // 4 switched off): three characters a day; three: four.
    for (const Case c : {Case{0, 4}, Case{1, 3}, Case{2, 3}, Case{4, 3}, Case{3, 3}, Case{7, 4}}) {
        SCOPED_TRACE(c.columns);
        G().DisabledStrapColumns = c.columns;
        ASSERT_TRUE(BuildMonthlyReportFiles({12, "", -1}));
        const auto t = file("REPORT.TXT");
        const bool single = c.columns == 3 || c.columns == 5 || c.columns == 6;
        const std::size_t headings = single ? 5 : 7;  // title, straps, legend, empty line
        const std::string& days = t[headings - 1];
        const std::string& firstRow = t[headings + 1];
        if (!single) {
            EXPECT_EQ(days.size(), firstRow.size()) << days;
        }
        // The start of each day number in the heading.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < days.size(); ++i)
            if (days[i] != ' ' && (i == 0 || days[i - 1] == ' ')) starts.push_back(i);
        ASSERT_EQ(starts.size(), 31u);
        // Day d's number overlaps its own cell, whatever the day.
        for (int d = 1; d <= 31; ++d) {
            const std::size_t cellStart = 47 + static_cast<std::size_t>(d - 1) * c.cell;
            const std::size_t p = starts[static_cast<std::size_t>(d - 1)];
            const std::size_t len = d < 10 ? 1 : 2;
            EXPECT_TRUE(p + len > cellStart && p < cellStart + c.cell) << "day " << d << " at " << p;
        }
    }
}

}  // namespace

// --- the log walked in runs on several threads ------------------------------

// A log of several megabytes walked in runs gives every line the walk from
// front to back gives, with its number and start in the file and its date,
// in the file's order; a work that throws ends the walk with its exception;
// a UTF-16 log is walked one run after another with the file's numbers.
TEST_F(LogReportLinesTest, ALogWalkedInRunsGivesTheLinesOfOneWalkFromFrontToBack) {
    struct Seen {
        std::uint64_t number, start;
        std::string line;
        DateValue date;
        bool operator==(const Seen&) const = default;
    };
    auto frontToBack = [] {
        std::vector<Seen> seen;
        TestLogLines log;
        EXPECT_TRUE(log.Open());
        while (log.Next()) seen.push_back({log.LineNumber(), log.LineStart(), std::string(log.Line()), log.Date()});
        return seen;
    };
    auto inRuns = [](std::uint64_t throwAt = UINT64_MAX) {
        std::vector<std::vector<Seen>> slots(LogRunSlots);
        std::vector<Seen> seen;
        const bool ok = WalkTestLogInRuns(
            [&](TestLogLines& log, std::size_t slot) {
                slots[slot].clear();
                while (log.Next()) {
                    if (log.LineStart() >= throwAt) throw std::runtime_error("stop here");
                    slots[slot].push_back({log.LineNumber(), log.LineStart(), std::string(log.Line()), log.Date()});
                }
            },
            [&](std::size_t slot, std::uint64_t linesBefore) {
                for (Seen s : slots[slot]) {
                    s.number += linesBefore;
                    seen.push_back(std::move(s));
                }
            });
        EXPECT_TRUE(ok);
        return seen;
    };

    std::string text = "\xEF\xBB\xBF";
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int k = 0; k < 40000; ++k) {
        const int day = 1 + k / 2000;
        if (k % 997 == 0) text += "*, filler line,\r\n";
        if (k % 1009 == 0) text += "\r\n";
        if (k % 1013 == 0) text += "Torn, line\r\n";
        text += (k % 701 == 0 ? std::string("Zo\xeb") : k % 703 == 0 ? "J\xc3\xb6rg" : "Name" + std::to_string(k % 300));
        text += ", First, G1-" + std::to_string(k % 300) + "   , 12-" + (day < 10 ? "0" : "") + std::to_string(day) +
                "-2026, 08:00:" + std::to_string(10 + k % 50) + ", Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5";
        text += ends[k % 3];
    }
    text += "Last, Line, G1-1, 12-31-2026, 23:59:59, Out, *, *, *, *, *, A01, -5";  // no line end
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    dir.write("LOG.TXT", text);
    const std::vector<Seen> expected = frontToBack();
    ASSERT_EQ(expected.size(), 40001u);
    EXPECT_TRUE(inRuns() == expected);

    EXPECT_THROW(inRuns(std::uint64_t{2} << 20), std::runtime_error);

    dir.write("LOG.TXT", EncodeUtf16LeWithBom(DecodeLineBytes(text.substr(3, 200000))));
    const std::vector<Seen> utf16 = frontToBack();
    ASSERT_GT(utf16.size(), 1000u);
    EXPECT_TRUE(inRuns() == utf16);
}

// A log of several megabytes whose records lie in runs walked apart gives
// every log report the files its records alone give in a small log: the
// last record of a strap or an ID wins, names are listed in the order first
// met and the occupancy in the order of the last records, across runs and
// within one. The same log in UTF-16, walked a part after another, too.
TEST_F(LogReportLinesTest, EveryLogReportOfALargeLogIsThatOfItsRecordsAlone) {
    const std::string ok = "Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5";
    const std::string out = "Out,  *,  *,     *,     *,     *, A01, -5";
    const std::vector<std::vector<std::string>> groups = {
        {"Varrow, Tobin, ABC-123, 12-26-2026, 07:00:00, Wlo, Lok, Rok, 000.01, 002.50, 010.00, A01, -5",
         "Noor, Ben, CBS-9, 12-26-2026, 08:00:00, " + ok, "Gone, Bea, GHI-1, 12-10-2026, 08:00:00, " + ok},
        {"Quill, Ada, XYZ-7, 12-26-2026, 07:30:00, ComFail, *, *,     *,     *,     *, A01, -5",
         "Kell, Ada, DEF-9, 12-26-2026, 08:30:00, " + ok, "Amiss, Cal, GHI-2, 12-11-2026, 08:00:00, " + ok,
         "Noor, Ben, CBS-9, 12-26-2026, 09:00:00, " + out},
        {"Varrow, Tobin, ABC-123, 12-26-2026, 09:00:00, " + ok, "Zed, Dee, GHI-3, 12-12-2026, 08:00:00, " + ok,
         "Kell, Ada, DEF-9, 12-24-2026, 10:00:00, Wok, Llo, Rok, 001.25, 000.01, 010.00, A01, -5"},
        {"Quill, Ada, XYZ-7, 12-26-2026, 10:00:00, " + ok, "Gone, Bea, GHI-1, 12-13-2026, 08:00:00, " + ok,
         "Noor, Ben, CBS-9, 12-26-2026, 10:00:00, " + ok, "Vale, Ida, ABC-4, 12-26-2026, 10:15:00, " + ok,
         "Vale, Ida, ABC-4, 12-26-2026, 10:20:00, " + out, "Vale, Ida, ABC-4, 12-26-2026, 10:25:00, " + ok},
        {"Varrow, Tobin, ABC-123, 12-26-2026, 12:00:00, Whi, Lok, Rok, 123.40, 002.50, 010.00, A01, -5",
         "Kell, Ada, DEF-9, 12-26-2026, 11:00:00, " + ok,
         "Noor, Ben, CBS-9, 12-26-2026, 12:30:00, Wok, Lhi, Rok, 001.25, 123.40, 010.00, A01, -5"},
    };
    // Between the groups, more than a run of records of 2019, which no
    // report takes.
    const char* who[] = {"Varrow, Tobin, ABC-123", "Kell, Ada, DEF-9", "Noor, Ben, CBS-9", "Stray, Sam, QQQ-5"};
    const char* rest[] = {"Wok, Lok, Rok, 001.25, 002.50, 010.00, A01, -5",
                          "Whi, Lok, Rok, 123.40, 002.50, 010.00, A01, -5",
                          "ComFail, *, *,     *,     *,     *, A01, -5", "Out,  *,  *,     *,     *,     *, A01, -5"};
    int k = 0;
    auto filler = [&](std::string& text) {
        for (const std::size_t end = text.size() + (std::size_t{3} << 19); text.size() < end; ++k) {
            char date[32];
            std::snprintf(date, sizeof date, ", %02d-%02d-2019, %02d:%02d:00, ", 1 + k % 12, 1 + k % 28, 6 + k % 12,
                          k % 60);
            text += std::string(who[k % 4]) + date + rest[k / 4 % 4] + "\r\n";
        }
    };
    std::string small, large;
    filler(large);
    for (const auto& group : groups) {
        for (const std::string& line : group) small += line + "\r\n", large += line + "\r\n";
        filler(large);
    }
    ASSERT_GT(large.size(), std::size_t{8} << 20);

    for (const LogReport& r : everyLogReport()) {
        SCOPED_TRACE(r.name);
        dir.write("LOG.TXT", small);
        r.build();
        std::vector<std::string> expected;
        for (const std::string& f : r.files) expected.push_back(dir.read(f));
        for (const std::string& text : {large, EncodeUtf16LeWithBom(large)}) {
            dir.write("LOG.TXT", text);
            for (const std::string& f : r.files) fs::remove(dir.file(f));
            r.build();
            for (std::size_t f = 0; f < r.files.size(); ++f) EXPECT_EQ(dir.read(r.files[f]), expected[f]) << r.files[f];
        }
    }
    EXPECT_TRUE(h.questions.empty()) << h.questions[0].text;

    // What the order of the records decides, as the large logs gave it.
    const std::vector<std::string> monthly = file("REPORT.TXT");
    ASSERT_GE(monthly.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(monthly.end() - 3, monthly.end()),
              (std::vector<std::string>{"Gone, Bea", "Amiss, Cal", "Zed, Dee"}));
    const std::string twice = dir.read("EXCEPT.CSV");
    EXPECT_NE(twice.find("Varrow, Tobin, ABC-123, Hgg"), std::string::npos) << twice;
    EXPECT_NE(twice.find("Quill, Ada, XYZ-7, ggg"), std::string::npos) << twice;
    std::vector<std::string> inArea;
    for (const std::string& line : file("OCCUPANCY.CSV")) inArea.push_back(line.substr(0, line.find(',')));
    // Kell and Noor have one ID (9): Noor's record is the last of it.
    EXPECT_EQ(inArea, (std::vector<std::string>{"Quill", "Vale", "Varrow", "Noor"}));
}

// The exit report reads a record's key after the leading fields its walk
// cut already: the lines it takes and refuses, and what it reads of them,
// are those of the key read from the whole line.
TEST(LogRecordKeyAfterDate, IsTheKeyOfTheWholeLine) {
    vtest::ScriptedHost host;
    std::mt19937 rng(20261230);
    std::vector<std::string> lines = {
        "Doe, Jane, G7-123, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3, A01, -5",
        "Doe, Jane, -123, 03-05-2024, 14:07:09, Out, *, *, *, *, *",
        "Doe, , 7-, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3",
        "Doe,Jane,  7 - 12-3 ,03-05-2024,  1:05 PM  , out, x, x, x, x, x, S, 32767.4",
        "Doe, Jane, , 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2",
        "Doe, Jane, 7-1, 03-05-2024, 14:07:09, Wok, Lok, Rok, 1, 2, 3, S, 32768",
        "Doe, Jane, 7-1, 03-05-2024, 24:00:00, Wok, Lok, Rok, 1, 2, 3",
    };
    for (int i = 0; i < 300000; ++i) lines.push_back(vtest::RandomLogLine(rng));
    LogRecordKeyReader whole, after;
    long taken = 0;
    for (const std::string& line : lines) {
        LeadingLogFields leading;
        if (!CutLeadingLogFields(line, leading)) continue;
        LogRecordKey a, b;
        const bool ok = whole.Read(line, a);
        ASSERT_EQ(after.ReadAfterDate(line, leading.idField, leading.dateComma, ParseLogDate(leading.dateText), b), ok)
            << line;
        if (!ok) continue;
        ++taken;
        ASSERT_EQ(b.workgroup, a.workgroup) << line;
        ASSERT_EQ(b.id, a.id) << line;
        ASSERT_EQ(b.date, a.date) << line;
        ASSERT_EQ(b.time, a.time) << line;
        ASSERT_EQ(b.dateTime, a.dateTime) << line;
        ASSERT_EQ(b.exit, a.exit) << line;
    }
    EXPECT_GT(taken, 1000);
}
