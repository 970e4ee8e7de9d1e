// Identification at the remote stations over real pseudo-terminals: the
// General RS232 lines with their exit stations and exit records, the
// proximity readings (HID5352, Casi, HID RW-400, the 44-character frame),
// the look-up with enrolment and the catch-all record, the refusals, and
// the test that follows at the station's meter.
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/state.h"
#include "identification/lookup.h"
#include "station_fixture.h"
#include "stations/station_server.h"

using namespace velmora;
using namespace std::chrono_literals;
using vtest::kGood;
using vtest::kWristHigh;
using vtest::SetStation;

namespace {

// Runs identification by two routes: bytes sent through a pseudo-terminal, which the server
// collects while events are pumped, and readings put straight into the station's text buffer and
// handed to a handler. Results are then read from the server's state, the status grid, the log
// file and the bytes that arrive at the far ends. Employees and reader texts are indexed by
// station. Port states and timers go by element: with separate ports, station index i has its
// reader on element 2i and its meter or door on 2i + 1. Grid rows are the station index plus one.
class StationIdentification : public vtest::StationFixture {
protected:
    // The same server object that SetUp and TearDown work on, so what a test leaves in it and
    // TearDown does not reset is seen by the next test.
    StationServer& s = Stations();

    // Station 1 a test station (reader 3, meter 4), station 2 an exit
    // station (reader 5, no meter, door port 6 relay 2 for 30 seconds).
    void setUpTestAndExitStation() {
        SharedState& g = G();
        g.StationCount = 2;
        SetStation(0, "3", "4", "A");
        SetStation(1, "5", "0", "A", "6230");
        // The far ends are made before the set-up runs, so the devices are there when the server
        // opens its ports. Port 6 is needed too, although it appears only inside the relay code.
        for (int p : {3, 4, 5, 6}) pty(p);
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(s.SetUpMultipleStations());
    }
    // A reading handed to the station as its reader port would collect it.
    void general(int16_t station, const std::string& reading) {
        // The assignment replaces whatever the station had collected so far. To continue a partial
        // reading, a test has to append to the text itself and call the handler.
        s.StationReaderText[station] = reading;
        s.HandleGeneralRS232ReadingMultiple(station);
    }
    void prox(int16_t station, const std::string& reading) {
        s.StationReaderText[station] = reading;
        s.HandleProxReadingMultiple(station);
    }
};

// --- General RS232 lines --------------------------------------------------------------------------

TEST_F(StationIdentification, ABadgeInChunksMakesTheTestStationWaitAndItsMeterIsAnswered) {
    setUpTestAndExitStation();
    vtest::PtyPair& reader = port(3);
    vtest::PtyPair& meter = port(4);

    // Two characters stay under the four needed for display; the next four complete the badge, but
    // it is looked up only after CR LF.
    reader.send("00");
    idle(150);
    EXPECT_EQ(cell(1, 3), "") << "fewer than 4 characters show nothing";
    reader.send("4567");
    EXPECT_TRUE(until([&] { return cell(1, 4) == "004567"; }));
    EXPECT_EQ(cell(1, 3), "Scanning badge");
    reader.send("\r\n");
    EXPECT_TRUE(until([&] { return cell(1, 3) == "Found name - waiting for test"; }));
    // While the badge is collected this column shows its characters. After the look-up it shows
    // the part of the employee ID behind the dash, so A-17 becomes 17.
    EXPECT_EQ(cell(1, 4), "17");
    EXPECT_EQ(cell(1, 5), "Doe, Jane");
    EXPECT_EQ(s.StationEmployee[0], 0);
    EXPECT_EQ(s.StationPortState[1], StationAwaitingTest);
    EXPECT_TRUE(s.StationReaderText[0].empty());

    meter.send(kWristHigh);
    EXPECT_EQ(hex(meter.read(2, 3000ms, pump)), "FC 77");
    // Port 6 is the door port of station 2, which must stay silent when station 1 finishes a test.
    EXPECT_TRUE(port(6).readQuiet(100ms, 300ms, pump).empty()) << "the meter alone is answered";
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Doe"), std::string::npos);
    // Both kinds of record begin this field with the fixture's TestStationId, A01: the test at
    // station index 0 gives A010, the exit at station index 1 gives A011.
    EXPECT_NE(lines[0].find("A010"), std::string::npos);
    EXPECT_NE(lines[0].find("Whi"), std::string::npos);
    EXPECT_EQ(logCell(1, 5), "FAIL ***");

    // After the failure pulse he badges again; a line that fails the format
    // checks gets no answer, one communications-failure record, and he may
    // press again.
    EXPECT_TRUE(until([&] { return s.StationPortState[1] == StationAwaitingTest; }));
    reader.send("004567\r\n");
    EXPECT_TRUE(until([&] { return s.StationReaderText[0].empty() && cell(1, 3) == "Found name - waiting for test"; }));
    // One W and 70 fillers make 71 characters, the same length as kGood, so the line is as long as
    // a real result and is wrong in its content.
    meter.send("W" + std::string(70, '#'));
    EXPECT_TRUE(until([&] { return logLines().size() == 2; }));
    EXPECT_TRUE(meter.readQuiet(300ms, 1000ms, pump).empty());
    EXPECT_NE(logLines()[1].find("ComFail"), std::string::npos);
    EXPECT_EQ(s.StationPortState[1], StationAwaitingTest);
}

// A badge half read and left on the reader does not spoil the next one:
// bytes that come after a pause longer than a badge takes begin a new
// reading. Bytes close together still make one.
TEST_F(StationIdentification, APartialBadgeLeftOnTheReaderIsDroppedBeforeTheNextBadge) {
    setUpTestAndExitStation();
    vtest::PtyPair& reader = port(3);
    // With the scripted clock the pause between two badges can be made by moving the time, without
    // waiting for it.
    h.setClock(2026, 12, 26, 10, 0, 0);
    // Kept in the buffer, these would turn the next line into 00004567 or 99004004567, and neither
    // is a stored badge.
    for (const char* partial : {"00", "99004"}) {
        SCOPED_TRACE(partial);
        reader.send(partial);
        // The partial must have been collected before the clock moves, otherwise both pieces would
        // arrive at the later time and count as one reading.
        EXPECT_TRUE(until([&] { return s.StationReaderText[0] == partial; }));
        *h.clock += std::chrono::seconds(3);
        reader.send("004567\r\n");
        EXPECT_TRUE(until([&] { return cell(1, 3) == "Found name - waiting for test"; })) << cell(1, 3);
        EXPECT_EQ(cell(1, 5), "Doe, Jane");
        EXPECT_TRUE(s.StationReaderText[0].empty());
        // Clears the text the loop waits for, so the second round cannot succeed on what the first
        // one left in the cell.
        s.SetStatusCell(0, StatusColAction, "");
    }
}

TEST_F(StationIdentification, AnExitStationOpensItsDoorOnceAndLogsTheExit) {
    G().LogExitTime = 0;  // the exit record is written whatever it says
    setUpTestAndExitStation();
    vtest::PtyPair& relay = port(6);
    port(5).send("778899\r\n");
    // The relay code 6230 is port 6, relay 2, 30 seconds; the hold time is the sixth byte, 1E hex
    // = 30. Relay 2 gives 33 and a final 01 here, where relay 1 in the next test gives 32 and 00.
    EXPECT_EQ(hex(relay.read(7, 3000ms, pump)), "FE 32 33 00 00 1E 01");
    EXPECT_EQ(cell(2, 3), "Found name - Activating exit door relay");
    EXPECT_EQ(cell(2, 5), "Roe, Rick");
    EXPECT_EQ(cell(2, 6), "Exit");
    // Element 3 is the second element of station 2 (2 * 1 + 1). Having no meter, the station uses
    // it for the door port.
    EXPECT_EQ(s.StationPortState[3], StationDoorOpen);
    EXPECT_EQ(s.ComTimer[3]->interval(), 30000);
    EXPECT_EQ(s.StationClosedFlag[1], -1);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Out"), std::string::npos);
    EXPECT_NE(lines[0].find("A011"), std::string::npos);
    EXPECT_EQ(logCell(1, 5), "Exit");

    // The same badge within the hold time: the hold starts again, nothing sent or logged.
    port(5).send("778899\r\n");
    EXPECT_TRUE(until([&] { return s.StationReaderText[1].empty() && s.ComTimer[3]->running(); }));
    EXPECT_TRUE(relay.readQuiet(300ms, 1000ms, pump).empty());
    EXPECT_EQ(logLines().size(), 1u);
    EXPECT_EQ(s.StationPortState[3], StationDoorOpen);
    // The heading row and the one exit record.
    EXPECT_EQ(logGrid->rowCount(), 2);

    // When the hold is over the station is idle again and its "Action" empty.
    s.ComTimer_Timer(3);
    // The timer's handler was called directly, which spares the test the 30 seconds of hold time.
    EXPECT_EQ(s.StationPortState[3], StationIdle);
    EXPECT_EQ(cell(2, 3), "");
}

// 45 seconds are 45000 milliseconds, more than a signed 16-bit number can hold (32767), so the
// interval must be kept in a wider type.
TEST_F(StationIdentification, HoldTimesOfMoreThan32SecondsAndADoorPortNobodyHasOpen) {
    SharedState& g = G();
    g.StationCount = 2;
    SetStation(0, "7", "8", "A", "9245");   // a meter port: the door port 9 is not opened
    SetStation(1, "10", "0", "A", "11145");  // 45 seconds
    // Port 9 gets a device as well. The refusal below therefore comes from the server not having
    // the port open, not from a missing device.
    for (int p : {7, 8, 9, 10, 11}) pty(p);
    ASSERT_TRUE(s.SetUpMultipleStations());
    general(1, "778899\r\n");
    // 11145 is read from the right: 45 seconds, relay 1, and the rest, 11, is the port. 2D hex is
    // 45.
    EXPECT_EQ(hex(port(11).read(7, 2000ms, pump)), "FE 32 32 00 00 2D 00");
    EXPECT_EQ(s.ComTimer[3]->interval(), 45000);

    h.messages.clear();
    general(0, "778899\r\n");
    EXPECT_TRUE(port(9).readQuiet(200ms, 500ms, pump).empty());
    EXPECT_TRUE(port(8).readQuiet(100ms, 300ms, pump).empty()) << "not through the meter's element";
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "The door relay com port 9 of station 1 is not open, so the door was not opened.");
    EXPECT_EQ(cell(1, 3), "Door relay port not open");
    EXPECT_EQ(s.StationPortState[1], StationIdle);
    EXPECT_EQ(logLines().size(), 1u) << "only the exit at station 2";
}

TEST_F(StationIdentification, GeneralLinesAreCleanedCheckedAndCut) {
    SharedState& g = G();
    ASSERT_TRUE(twoStations(12));
    const int abc = addEmployee("Abe", "Carl", "C-3", "abc123");
    const int cdef = addEmployee("Cee", "Dora", "D-4", "CDEF");
    const int blank = addEmployee("Blank", "Badge", "E-5", "");

    struct Case {
        // Some literals are split after a hex escape because the escape would otherwise take the
        // following hex digits with it: \x7f followed directly by 34 would be one escape.
        std::string reading;
        const char* mask;
        // A positive lastChars takes characters from the end, a negative one from the start.
        // skipChars first leaves out characters at the end, and 2 and -2 give the same result:
        // ABCDEFGH loses GH, and the last four of ABCDEF are CDEF.
        int lastChars, skipChars;
        int employee;         // -1: nobody
        const char* message;  // the refusal, nullptr when none
    } cases[] = {
        {"\x02" "004567\x03\r\n", "0", 0, 0, 0, nullptr},
        {"12 34\r\n", "0", 0, 0, -1, nullptr},  // C = 1234: not found
        {"111\r\n222\r\n778899\r\n", "0", 0, 0, 1, nullptr},
        {"12\x7f" "34\r\n", "0", 0, 0, -1,
         "Illegal char \x7f(ascii 127) found in the badge reading.  Please scan again."},
        {"004567\r\n", "8", 0, 0, -1, "Expected 8 characters but received 6.  Please scan again."},
        {"004567\r\n", "ABCDEFGHIJ", 0, 0, -1, "Expected 10 characters but received 6.  Please scan again."},
        {"ABC123\r\n", "0", 0, 0, abc, nullptr},
        {"ABCDEFGH\r\n", "0", 4, 2, cdef, nullptr},
        {"ABCDEFGH\r\n", "0", 4, -2, cdef, nullptr},
        {"XXXXCDEF\r\n", "0", 4, 0, cdef, nullptr},
        {"CDEFGH\r\n", "0", -4, 0, cdef, nullptr},
        {"****\r\n", "0", 0, 0, -1, "No badge characters were found in the reading.  Please scan again."},
        {"-X--\r\n", "0", 0, 0, -1, "No badge characters were found in the reading.  Please scan again."},
    };
    // A numeric mask other than 0 gives the expected length, and a mask of letters counts by its
    // own length, so ABCDEFGHIJ expects 10. With 0 the length is not checked. Of several lines in
    // one reading the last one with content is used, and letter case does not matter in the
    // look-up.
    for (const Case& c : cases) {
        g.BadgeCharacterMask = c.mask;
        g.BarcodeLastChars = static_cast<int16_t>(c.lastChars);
        g.BarcodeSkipChars = static_cast<int16_t>(c.skipChars);
        h.messages.clear();
        // Nobody is at the station before each case, so an index left by the case before cannot
        // pass for a result.
        s.StationEmployee[0] = -1;
        general(0, c.reading);
        // The text is used up whether the reading is accepted or refused; a rest would run into
        // the next badge.
        EXPECT_TRUE(s.StationReaderText[0].empty()) << c.reading;
        if (c.message) {
            ASSERT_EQ(h.messages.size(), 1u) << c.reading;
            EXPECT_EQ(h.messages[0].text, c.message);
            EXPECT_EQ(s.StationEmployee[0], -1);
            continue;
        }
        EXPECT_TRUE(h.messages.empty()) << c.reading << h.lastMessage();
        EXPECT_EQ(s.StationEmployee[0], c.employee) << c.reading;
        EXPECT_EQ(cell(1, 3), c.employee >= 0 ? "Found name - waiting for test" : "Badge not found") << c.reading;
    }
    (void)blank;  // a one-character line never reaches a record with an empty badge
    g.BadgeCharacterMask = "0";
    general(0, "Q\r\n\r\n");
    EXPECT_NE(s.StationEmployee[0], blank);

    // A line without its end keeps collecting and shows what came.
    general(0, "9876");
    // Without CR LF the text stays in the buffer, and four characters are just enough to be shown.
    EXPECT_EQ(s.StationReaderText[0], "9876");
    EXPECT_EQ(cell(1, 3), "Scanning badge");
    EXPECT_EQ(cell(1, 4), "9876");
}

TEST_F(StationIdentification, NotFoundCatchAllEnrolmentLeaveAndCertification) {
    SharedState& g = G();
    ASSERT_TRUE(twoStations(16));

    const int beeps = h.beeps;
    general(0, "555555\r\n");
    EXPECT_EQ(cell(1, 3), "Badge not found");
    EXPECT_EQ(h.beeps, beeps + 1);
    EXPECT_EQ(s.StationEmployee[0], -1);
    EXPECT_EQ(s.StationPortState[1], StationIdle);

    // Leave status "X" today: refused, the station idle, his index kept.
    std::string attendance = g.Employees[1].Attendance;
    // The attendance text has one character per day and DayOfYear counts from 1, so January 1 is
    // character 0.
    attendance[DayOfYear(TodayValue()) - 1] = 'X';
    EmployeeRecord rick = g.Employees[1];
    rick.Attendance = attendance;
    g.Employees.SetRecord(1, rick);
    general(0, "778899\r\n");
    EXPECT_EQ(cell(1, 3), "Badge has eXpired");
    // Unlike an unknown badge, which leaves -1, a refused employee stays recorded at the station
    // although no test is awaited.
    EXPECT_EQ(s.StationEmployee[0], 1);
    EXPECT_EQ(s.StationPortState[1], StationIdle);

    // An expired certificate under "block".
    EmployeeRecord jane = g.Employees[0];
    jane.CertExpiration = TodayValue() - 3;
    g.Employees.SetRecord(0, jane);
    g.CertExpiredAccess = 1;
    general(0, "004567\r\n");
    EXPECT_EQ(cell(1, 3), "Certification expired");
    EXPECT_EQ(s.StationPortState[1], StationIdle);

    // Record 0 with the ID "???" takes every badge that is not found.
    EmployeeRecord all = jane;
    all.EmployeeId = "GRP-???";
    // The copy of Jane's record brings her expired certificate along, and expired ones are still
    // blocked here. Without a later date the catch-all would be refused as well.
    all.CertExpiration = TodayValue() + 300;
    g.Employees.SetRecord(0, all);
    general(0, "555555\r\n");
    EXPECT_EQ(s.StationEmployee[0], 0);
    EXPECT_EQ(cell(1, 3), "Found name - waiting for test");

    // With enrolment on the unknown badge becomes a new employee, silently.
    g.AddUnknownIdMode = 1;
    const int32_t before = g.EmployeeCount;
    general(1, "424242\r\n");
    // The catch-all record is still in place, so this also shows that enrolment comes before it.
    // The new record takes the slot at the old count.
    ASSERT_EQ(g.EmployeeCount, before + 1);
    EXPECT_EQ(s.StationEmployee[1], before);
    EXPECT_EQ(g.Employees[before].Badge, "424242");
    EXPECT_EQ(cell(2, 3), "Found name - waiting for test");
    EXPECT_TRUE(h.questions.empty()) << "nothing is asked at a remote station";
}

TEST_F(StationIdentification, TheEmployeeBeforeLeavesWhenTheNextIsIdentified) {
    SharedState& g = G();
    // At a test station the exit record depends on this setting, while an exit station writes it
    // regardless.
    g.LogExitTime = -1;
    ASSERT_TRUE(twoStations(20));
    general(0, "004567\r\n");
    EXPECT_TRUE(logLines().empty());
    general(0, "004567\r\n");
    EXPECT_TRUE(logLines().empty()) << "the same employee again";
    general(0, "778899\r\n");
    const auto lines = logLines();
    // The record belongs to Doe, who is replaced. Roe has just arrived and gets none.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Doe"), std::string::npos);
    EXPECT_NE(lines[0].find("Out"), std::string::npos);
    EXPECT_EQ(g.CurrentEmployeeIndex, 1);
    EXPECT_EQ(s.StationEmployee[0], 1);
}

// In 16 signed bits the index 40000 would turn into -25536, so each step from the look-up to the
// log record must carry it in a wider type.
TEST_F(StationIdentification, AnEmployeeBeyondIndex32767IsServed) {
    SharedState& g = G();
    ASSERT_TRUE(twoStations(24));
    vtest::PtyPair& meter = port(25);
    EmployeeRecord filler = g.Employees[0];
    g.Employees.EnsureSlots(40002);
    for (int32_t i = g.EmployeeCount; i < 40000; ++i) {
        // The copies would otherwise share the badge of record 0; these made-up ones match none of
        // the readings in this test.
        filler.Badge = "F" + std::to_string(i);
        g.Employees.SetRecord(i, filler);
    }
    // addEmployee appends at the current count, so raising it to 40000 puts the next employee
    // exactly at that index.
    g.EmployeeCount = 40000;
    const int far = addEmployee("Far", "Away", "Z-40000", "4000040000");
    ASSERT_EQ(far, 40000);
    general(0, "4000040000\r\n");
    EXPECT_EQ(s.StationEmployee[0], far);
    meter.send(kGood);
    EXPECT_EQ(hex(meter.read(2, 3000ms, pump)), "FF 7E");
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find("Far"), std::string::npos);
}

// --- proximity cards ----------------------------------------------------------------------------

TEST_F(StationIdentification, ProximityReadingsIdentifyTheCardsHolder) {
    SharedState& g = G();
    g.BarCodeFlag = 2;
    ASSERT_TRUE(twoStations(28));
    vtest::PtyPair& reader = port(28);
    // The stored badges are decimal while the cards send hex: 2004A1 hex is 2098337.
    const int big = addEmployee("Big", "Number", "H-1", "2098337");
    const int two = addEmployee("Two", "Bits", "H-2", "0002");
    const int rw = addEmployee("Rw", "Frame", "H-3", "2036276");  // 1F1234 hex
    const int casi = addEmployee("Casi", "Bits", "H-4", "2748");   // ABC, the first 12 bits of ABC123
    const int frame = addEmployee("Frame", "Stream", "H-5", "0524287000000");
    addEmployee("Not", "Numeric", "H-6", "1234abc");

    // HID5352 over the port: the line ends with CR LF.
    g.SkipProxBits = 0;
    g.UseProxMiddleBits = 24;
    reader.send("2004A1");
    idle(100);
    EXPECT_EQ(s.StationReaderText[0], "2004A1") << "the line goes on";
    reader.send("\r\n");
    EXPECT_TRUE(until([&] { return s.StationEmployee[0] == big; }));
    EXPECT_EQ(cell(1, 3), "Scanning badge") << "a found card keeps it";
    EXPECT_EQ(cell(1, 4), "2004A1");
    EXPECT_EQ(s.StationPortState[1], StationAwaitingTest);

    // Of the 24 bits 0010 0000 0000 0100 1010 0001 the first 5 are skipped and the next 10 are
    // 0000000010, which is 2. The badge 0002 matches because the comparison is by number.
    g.SkipProxBits = 5;
    g.UseProxMiddleBits = 10;
    prox(0, "2004A1\r\n");
    EXPECT_EQ(s.StationEmployee[0], two);

    g.SkipProxBits = 0;
    g.UseProxMiddleBits = 24;
    const int beeps = h.beeps;
    // Lower-case hex digits are not accepted, so this gives a scanning error where the same card
    // in capitals was found.
    prox(0, "2004a1\r\n");
    EXPECT_EQ(cell(1, 3), "Scanning error - please rescan");
    EXPECT_EQ(h.beeps, beeps + 1);
    EXPECT_TRUE(s.StationReaderText[0].empty());

    h.messages.clear();
    prox(0, "  \r\n\r\n");
    ASSERT_FALSE(h.messages.empty());
    EXPECT_EQ(h.messages.back().text, "No badge characters were found in the reading.  Please scan again.");
    EXPECT_TRUE(s.StationReaderText[0].empty());

    // The stored badge must be a number: 1234abc never matches 1234.
    g.SkipProxBits = 8;
    // Skipping 8 of the 24 bits leaves 04D2 hex, which is 1234. A conversion that stopped at the
    // first letter would wrongly match 1234abc.
    g.UseProxMiddleBits = 16;
    prox(0, "0004D2\r\n");  // 1234
    EXPECT_EQ(cell(1, 3), "Badge not found");

    // HID RW-400: leading NULs dropped, the marker bit cleared.
    g.BarCodeFlag = 5;
    g.SkipProxBits = 0;
    g.UseProxMiddleBits = 24;
    // The length is given because the text starts with NULs, and a plain C string would end at the
    // first one. The marker is the highest one bit: 3F is 0011 1111 and becomes 0001 1111, or 1F,
    // so the badge is 1F1234 hex = 2036276.
    prox(0, std::string("\x00\x00\x3f\x12\x34", 5));
    EXPECT_EQ(cell(1, 4), "1F1234");
    EXPECT_EQ(s.StationEmployee[0], rw);
    prox(0, "????");
    EXPECT_TRUE(s.StationReaderText[0].empty()) << "the reader's read error is dropped";

    // Casi: one character per bit.
    g.BarCodeFlag = 3;
    g.UseProxMiddleBits = 12;
    const std::string bits = CasiBits("ABC123");
    prox(0, bits);
    // The cell shows all 24 bits, although only the first 12, ABC hex = 2748, are looked up.
    EXPECT_EQ(cell(1, 4), "ABC123");
    EXPECT_EQ(s.StationEmployee[0], casi);

    // The 44-character frame: fewer than 40 wait for the rest.
    g.UseProxMiddleBits = 35;
    std::string stream(1, '\x00');
    // Nineteen ones are 524287 and the nineteen zeros after them give the closing zeros of the
    // badge 0524287000000.
    stream += std::string(19, '\xff') + std::string(19, '\x00');
    prox(0, stream.substr(0, 30));
    EXPECT_EQ(cell(1, 3), "Error Scan Again");
    // In spite of the error text the 30 characters are kept, since the rest of the frame may still
    // follow.
    EXPECT_EQ(s.StationReaderText[0].size(), 30u);
    // Appended here because prox() would overwrite the first 30 characters. With 9 more and 4 NULs
    // the text has 43, above the 40 needed.
    s.StationReaderText[0] += stream.substr(30) + std::string(4, '\x00');
    s.HandleProxReadingMultiple(0);
    EXPECT_EQ(s.StationEmployee[0], frame);
    EXPECT_TRUE(s.StationReaderText[0].empty());
}

TEST_F(StationIdentification, TimedReadersEndTheirCollectionByTheStationTimer) {
    SharedState& g = G();
    g.BarCodeFlag = 5;
    g.SkipProxBits = 0;
    g.UseProxMiddleBits = 24;
    ASSERT_TRUE(twoStations(32));
    vtest::PtyPair& reader = port(32);
    const int rw = addEmployee("Rw", "Frame", "H-3", "2036276");
    // This frame has no line end that could finish the reading, so the station's timer has to
    // close the collection.
    reader.send(std::string("\x00\x00\x3f\x12\x34", 5));
    EXPECT_TRUE(until([&] { return s.StationEmployee[0] == rw; }));
    EXPECT_TRUE(s.StationComPort[0]->portOpen()) << "closed and opened again after the read";

    g.BarCodeFlag = 3;
    g.UseProxMiddleBits = 12;
    // After the change of reader type the set-up runs again, on the devices already made.
    ASSERT_TRUE(s.SetUpMultipleStations());
    const int casi = addEmployee("Casi", "Bits", "H-4", "2748");
    const std::string bits = CasiBits("ABC123");
    reader.send(bits);
    EXPECT_TRUE(until([&] { return s.StationEmployee[0] == casi; }));
}

// --- shared meter ports and reader types --------------------------------------------------------

TEST_F(StationIdentification, ABadgeOnASharedMeterPortAndAReaderTypeWithoutAPort) {
    SharedState& g = G();
    g.StationCount = 2;
    // With a shared port a station has a single element that takes both badge and test result, so
    // station 2 is on element 1 here, not 3.
    g.SharedComPort = -1;
    SetStation(0, "0", "36", "A");
    SetStation(1, "0", "37", "A");
    pty(36);
    vtest::PtyPair& station1 = pty(37);
    ASSERT_TRUE(s.SetUpMultipleStations());
    EXPECT_TRUE(s.StationComPort[0]->portOpen());
    EXPECT_TRUE(s.StationComPort[1]->portOpen());
    EXPECT_EQ(s.StationComPort[1]->settings(), "9600,N,8,1");
    station1.send("778899\r\n");
    EXPECT_TRUE(until([&] { return cell(2, 3) == "Found name - waiting for test"; }));
    EXPECT_EQ(s.StationEmployee[1], 1);
    station1.send(kGood);
    EXPECT_EQ(hex(station1.read(2, 3000ms, pump)), "FF 7E");
    EXPECT_NE(logText().find("Roe"), std::string::npos);
    // twoStations gives reader and meter their own ports, so sharing must be off before it runs.
    g.SharedComPort = 0;

    ASSERT_TRUE(twoStations(38));
    vtest::PtyPair& reader = port(38);
    // Changed after the set-up, so the ports are already open and the complaint comes when the
    // first character arrives.
    g.BarCodeFlag = 0;  // a keyboard reader type cannot serve a station
    h.messages.clear();
    reader.send("9");
    EXPECT_TRUE(until([&] { return !h.messages.empty(); }));
    EXPECT_NE(h.messages.back().text.find("Please make sure that an RS232 reader type"), std::string::npos);
}

}  // namespace
