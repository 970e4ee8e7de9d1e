// The bridge's protocols without a window: the host controller's frames,
// parser and passage states, the door controller's frames, heartbeat and
// reply checks, the comm log and the stored door code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "bridge_frames.h"
#include "core/bridge_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "remotedb/results_import.h"
#include "stations/bridge_door.h"
#include "stations/bridge_host.h"
#include "stations/bridge_log.h"
#include "stations/bridge_lookup.h"
#include "stations/bridge_texts.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

using vtest::bridge::Bytes;
using vtest::bridge::Request;

// Collects what a link says, so a test can check its texts without a window. The callbacks from
// texts() capture this, so the object must stay in place for as long as the link that holds them.
struct Texts {
    std::vector<std::string> log, status;
    // Three callbacks in the order BridgeTexts takes them: status and log together, log alone,
    // status alone. The first writes to both lists, so logged() also finds texts that were sent to
    // both.
    BridgeTexts texts() {
        return BridgeTexts{[this](const std::string& t) {
                               status.push_back(t);
                               log.push_back(t);
                           },
                           [this](const std::string& t) { log.push_back(t); },
                           [this](const std::string& t) { status.push_back(t); }};
    }
    // Compares the whole line, so a changed blank or full stop makes the check fail. Use
    // logStartsWith where the tail of the line, such as a long hex dump, does not matter.
    bool logged(const std::string& text) const {
        for (const auto& l : log)
            if (l == text) return true;
        return false;
    }
    bool logStartsWith(const std::string& text) const {
        // rfind with start position 0 can match only at the beginning of the line, so this is a
        // prefix test and not a search.
        for (const auto& l : log)
            if (l.rfind(text, 0) == 0) return true;
        return false;
    }
};

// The host link with the window's services played by the test.
class HostLink : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    // Must be declared before link: members are built in order of declaration, and link's
    // initialiser calls t.texts().
    Texts t;
    std::vector<std::string> replies;
    std::vector<std::string> looked;
    // What the look-up service answers: -1 for an unknown ID, otherwise an index into
    // G().Employees. addEmployee fills index 0, so tests set this to 0 to make the ID known.
    int32_t found = -1;
    // The remote data base's answer in seconds since the last pass. With -1 the link falls back on
    // the pass times it remembers itself; a value such as 10 takes precedence over them.
    int16_t seconds = -1;
    int cancels = 0, starts = 0, doors = 0;
    // Runs inside the test-start service, while the link is still busy with the frame that caused
    // the start. Tests use it to feed more bytes at that moment.
    std::function<void()> onStart;
    // What the test start and the door answer (a refused password, a door
    // without its code ...): "" for yes, else the reason.
    std::string startRefusal, doorRefusal;
    HostControllerLink link{t.texts(), HostServices{
                                           [this](const std::string& b) {
                                               replies.push_back(b);
                                               return true;
                                           },
                                           [this](const std::string& id) {
                                               looked.push_back(id);
                                               // The look-up also selects the employee in the
                                               // shared state, because the link's result words
                                               // depend on which straps the current employee must
                                               // wear.
                                               G().CurrentEmployeeIndex = found;
                                               return found;
                                           },
                                           [this](const std::string&) { return seconds; },
                                           [this] { ++cancels; },
                                           [this](std::string& why) {
                                               ++starts;
                                               // A new test begins with both reading flags cleared.
                                               // Otherwise a time-up left by the previous passage
                                               // would end the new one at its first poll.
                                               G().ReadingTimeUp = 0;
                                               G().ReadingEvaluated = 0;
                                               if (onStart) onStart();
                                               why = startRefusal;
                                               return why.empty();
                                           },
                                           [this](std::string& why) {
                                               why = doorRefusal;
                                               // Counts doors that were really opened; a refusal
                                               // leaves the count alone and hands its reason back
                                               // through why.
                                               if (why.empty()) ++doors;
                                               return why.empty();
                                           },
                                       }};

    // A fixed clock makes the age of a pass exact, so the tests can stand on either side of the
    // 300-second limit by moving it.
    void SetUp() override { h.setClock(2024, 3, 5, 8, 15, 0); }
    // Event code 2 is the receive event; the bytes may be part of a frame, one frame or several.
    void feed(const std::string& bytes) { link.OnComm(2, bytes); }
    // One frame in, its one reply out.
    std::string ask(int msg, const std::string& data) {
        const std::size_t before = replies.size();
        feed(Request(msg, data));
        // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
        // returns a value. The size test below then keeps replies.back() from being called on an
        // empty list when no reply came.
        EXPECT_EQ(replies.size(), before + 1) << "msg " << msg;
        return replies.size() > before ? replies.back() : std::string();
    }
    // Puts one employee into slot 0 with both wrist and foot straps required (-1 is true here).
    // Tests that need other requirements change the record afterwards.
    void addEmployee(const std::string& id, const std::string& badge) {
        SharedState& g = G();
        g.Employees.EnsureSlots(4);
        EmployeeRecord e;
        e.LastName = "Doe";
        e.FirstName = "Jane";
        e.FullName = "Doe, Jane";
        e.EmployeeId = id;
        e.Badge = badge;
        e.WristEnable = -1;
        e.FootEnable = -1;
        g.Employees.SetRecord(0, e);
        g.EmployeeCount = 1;
    }
};

}  // namespace

TEST(BridgeFrames, HostRepliesDoorFramesAndTheirChecks) {
    // The last two bytes are the plain sum of all bytes before them, high byte first:
    // 24+05+00+00+03 = 2C. For "A1" it is 24+05+00+41+31+03 = 9E, the 158 that the checksum test
    // below finds in the log.
    EXPECT_EQ(Request(5, Bytes({0})), Bytes({0x24, 0x05, 0x00, 0x00, 0x03, 0x00, 0x2C}));
    EXPECT_EQ(Request(5, "A1"), Bytes({0x24, 0x05, 0x00, 0x41, 0x31, 0x03, 0x00, 0x9E}));
    // A status below 256 gives the short reply: -1 sends 00 00, and other values send 01 and the
    // status. From 256 on, the reply carries four result bytes, taken two bits at a time from the
    // bottom: left foot, right foot, wrist, passed. In a strap's pair 0 is bad, 1 is OK and 2 is
    // not used. So 256+2+16 gives 02 00 01 00, and with message number FF its sum is 0148, which
    // shows that the high checksum byte is used.
    struct Case {
        int16_t status;
        int msg;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{
             {-1, 5, Bytes({0x42, 0x05, 0x00, 0x00, 0x03, 0x00, 0x4A})},
             {1, 6, Bytes({0x42, 0x06, 0x01, 0x01, 0x03, 0x00, 0x4D})},
             {2, 6, Bytes({0x42, 0x06, 0x01, 0x02, 0x03, 0x00, 0x4E})},
             {256, 5, Bytes({0x42, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x4B})},
             {256 + 1 + 4 + 16 + 64, 5, Bytes({0x42, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00, 0x4F})},
             // left not used, right bad, wrist OK, failed
             {256 + 2 + 0 + 16, 0xFF, Bytes({0x42, 0xFF, 0x01, 0x02, 0x00, 0x01, 0x00, 0x03, 0x01, 0x48})},
         })
        EXPECT_EQ(HostReplyFrame(c.status, c.msg), c.bytes) << c.status;

    // After the five preamble bytes come a two-byte length, the content and a one-byte check. The
    // length counts everything after itself, check included. The check is the exclusive or of all
    // bytes after the preamble, not their sum: for the status reply 00^03^06^01 = 04, where a sum
    // would give 0A.
    EXPECT_EQ(E3M200StatusQueryMsg, Bytes({0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x10, 0x00, 0x13}));
    EXPECT_EQ(E3M200StatusReplyMsg, Bytes({0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x06, 0x01, 0x04}));
    EXPECT_EQ(E3M200OpenDoorReplyMsg, Bytes({0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x08, 0x01, 0x0A}));
    // Length 0D is 13: two command bytes, ten digits and the check. The upper halves of the ten
    // digits cancel out, so the check is 0D^30^82 = BF, then ^01 from the digits = BE.
    EXPECT_EQ(E3M200OpenDoorMsg("1234567890"),
              Bytes({0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x0D, 0x30, 0x82, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                     0x38, 0x39, 0x30, 0xBE}));
    // Each byte has a blank in front and no leading zero, so 03 prints as 3. The log texts
    // expected further down depend on this form.
    EXPECT_EQ(HexDump(E3M200StatusReplyMsg), " AA AA AA 96 69 0 3 6 1 4");

    const std::string seven = E3M200StatusReplyMsg.substr(0, 7);
    EXPECT_EQ(ByteCmp(seven, E3M200StatusReplyMsg, 7, 7), 0);
    // When the common bytes are equal the shorter one counts as smaller, so seven matching bytes
    // of a ten-byte reply are not yet a match.
    EXPECT_EQ(ByteCmp(seven, E3M200StatusReplyMsg, 7, 10), -1);
    EXPECT_EQ(ByteCmp(E3M200StatusReplyMsg, seven, 10, 7), 1);
    EXPECT_EQ(ByteCmp(E3M200StatusQueryMsg, E3M200StatusReplyMsg, 10, 10), 1);  // 10 > 06
    EXPECT_EQ(ByteCmp(E3M200StatusReplyMsg, E3M200OpenDoorReplyMsg, 10, 10), -1);
    // The lengths given are larger than the strings. The answer is then "different" even for
    // identical contents, so a caller's wrong length cannot pass for a correct reply.
    EXPECT_EQ(ByteCmp(seven, seven, 10, 10), -1);  // beyond the arrays
}

TEST(BridgeFrames, TheSerialSettingsCheckOfStart) {
    for (const char* good : {"9600,N,8,1", "115200,N,8,1", "19200,E,7,2"})
        EXPECT_FALSE(BridgeLineSettingsLookWrong(good)) << good;
    // True means wrong. The length of the text alone does not decide: "9600,N,8,1.5" has 12
    // characters, as many as the accepted "115200,N,8,1". A baud rate that is too short or too
    // long is refused even when the commas are right.
    for (const char* wrong : {"9600N81", "96,N,8,1", "20000000,N,8,1", "9600,N,8,1.5", "9,N", ""})
        EXPECT_TRUE(BridgeLineSettingsLookWrong(wrong)) << wrong;
}

TEST(BridgeFrames, DoorCodeAndDataBaseTexts) {
    EXPECT_TRUE(IsDoorCode("1234567890"));
    // Exactly ten ASCII digits are wanted. The full-width digits at the end take three bytes each
    // in UTF-8, and none of those bytes is an ASCII digit.
    for (const char* bad : {"", "123456789", "12345678901", "12345a7890", "１２３"}) EXPECT_FALSE(IsDoorCode(bad)) << bad;
    // A name starts with a letter or an underscore and goes on with letters, digits or
    // underscores. Blanks, quotes, brackets and semicolons are refused, so a column name from the
    // settings cannot bring further SQL with it.
    for (const char* ok : {"EMPID", "_id", "Date_Time2"}) EXPECT_TRUE(IsSqlIdentifier(ok)) << ok;
    for (const char* bad : {"", "2ID", "EMPID) OR (1=1", "EMP ID", "ID;DROP", "\"EMPID\""})
        EXPECT_FALSE(IsSqlIdentifier(bad)) << bad;

    const DateValue expected = MakeDate(2024, 3, 5) + MakeTime(8, 15, 0);
    // In the slash and dash forms the month comes first, so 3-5-2024 is 5 March. A fraction of a
    // second must be dropped: 0.250 s is about 3e-6 of a day, far more than the tolerance of 1e-9.
    for (const char* text : {"3/5/2024 8:15:00 AM", "03/05/2024 08:15:00", "2024-03-05 08:15:00",
                             "2024-03-05T08:15:00.250", "3-5-2024 8:15"})
        EXPECT_NEAR(RemoteDateTime(text).value_or(0), expected, 1e-9) << text;
    // Date values count in days, so the twelve hours between AM and PM are 0.5.
    EXPECT_NEAR(RemoteDateTime("3/5/2024 8:15:00 PM").value_or(0), expected + 0.5, 1e-9);
    // Impossible dates and times are refused and not carried over: 30 February 2024 does not
    // become 1 March, nor does hour 25 become the next day.
    for (const char* bad : {"", "yesterday", "2024-13-05 08:15:00", "3/5/2024 25:00:00", "2024-02-30 01:00:00"})
        EXPECT_FALSE(RemoteDateTime(bad).has_value()) << bad;
}

TEST(BridgeDoorCode, StoredProtectedBesideTheSettings) {
    vtest::TempProgramDir dir;
    std::string why;
    // A missing file reads as an empty code, the same answer as for a file with unusable contents,
    // so callers have a single "no code" case.
    EXPECT_EQ(ReadDoorCode(dir.path()), "");
    ASSERT_TRUE(StoreDoorCode(dir.path(), "1234567890", why)) << why;
    const std::string stored = dir.read(DoorCodeFileName);
    // The digits must not appear in the file as typed, and the first character marks the protected
    // form.
    EXPECT_EQ(stored.find("1234567890"), std::string::npos) << stored;
    EXPECT_EQ(stored.front(), '<');
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(DoorCodeFileName).c_str(), &st), 0);
    // Only the owner may read or write the file, whatever the umask of the process running the
    // test.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadDoorCode(dir.path()), "1234567890");
    // A file that does not hold ten digits gives no code.
    dir.write(DoorCodeFileName, "12345\r\n");
    EXPECT_EQ(ReadDoorCode(dir.path()), "");
    // Storing an empty code removes the file instead of leaving an empty one behind.
    ASSERT_TRUE(StoreDoorCode(dir.path(), "", why));
    EXPECT_FALSE(std::filesystem::exists(dir.file(DoorCodeFileName)));
}

TEST(BridgeCommLogFile, LinesCountAndTheTwoFilesAlternate) {
    vtest::TempProgramDir dir;
    vtest::ScriptedHost h;
    h.clock = std::chrono::system_clock::from_time_t(0);
    // The 456 milliseconds added next show up as .46 in the first log line, so hundredths are
    // rounded and not cut off.
    h.setClock(2024, 3, 5, 14, 7, 9);
    *h.clock += std::chrono::milliseconds(456);
    // 100 characters count 115; the line that passes 300 is the last of its file.
    BridgeCommLog log(dir.path(), 300);
    std::string why, file;
    ASSERT_TRUE(log.OpenFirst(why)) << why;
    const std::string hundred(100, 'x');
    ASSERT_TRUE(log.Add(hundred, file, why));
    // Each line counts its text plus a flat 15, not its real size: this one takes 121 bytes in the
    // file, with 19 for the time stamp and 2 for the line end. The count is an estimate for
    // deciding when to switch.
    EXPECT_EQ(log.CharCount(), 115);
    // The whole content is compared, so OpenFirst must write no opening line of its own; that line
    // appears only when the log switches files.
    EXPECT_EQ(dir.read(CommLogName1), "3/5/24 14:07:09.46 " + hundred + "\r\n");
    ASSERT_TRUE(log.Add(hundred, file, why));
    ASSERT_TRUE(log.Add("third", file, why));  // 250: still the first file
    // 250 + 107 + 15 = 372. The line is written before the limit is checked, so it still lands in
    // the first file.
    ASSERT_TRUE(log.Add("fourth " + hundred, file, why));  // 372: passes, then the switch
    EXPECT_EQ(log.Index(), 2);
    // The opening line of the new file is not counted, so each file after a switch has the full
    // limit for its entries.
    EXPECT_EQ(log.CharCount(), 0);
    EXPECT_NE(dir.read(CommLogName1).find("fourth"), std::string::npos);
    EXPECT_EQ(dir.read(CommLogName2), "3/5/24 14:07:09 Opening log file VelmoraCommLog2.txt\r\n");
    // 115, 230, 345: the third line passes 300 and the log goes back to file 1. That file is
    // started afresh and its old lines are gone, while file 2 keeps the lines just written.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.Add(hundred, file, why));
    EXPECT_EQ(log.Index(), 1);
    EXPECT_EQ(dir.read(CommLogName1), "3/5/24 14:07:09 Opening log file VelmoraCommLog1.txt\r\n");
    EXPECT_NE(dir.read(CommLogName2).find(hundred), std::string::npos);
}

TEST(BridgeCommLogFile, ANextFileThatCannotBeMadeStopsTheLog) {
    vtest::TempProgramDir dir;
    BridgeCommLog log(dir.path(), 10);
    std::string why, file;
    ASSERT_TRUE(log.OpenFirst(why));
    std::filesystem::create_directory(dir.file(CommLogName2));  // in the way of the second file
    // 20 + 15 = 35 passes the limit of 10, so this one line triggers the switch that must fail. On
    // failure file names the file that could not be opened and why gives the reason.
    EXPECT_FALSE(log.Add("passes the threshold", file, why));
    EXPECT_EQ(file, CommLogName2);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(log.IsOpen());
    // Once closed, the log accepts lines with true and writes nothing. The failure is thus
    // reported once and not again for every line that follows.
    EXPECT_TRUE(log.Add("nothing more", file, why));
    EXPECT_EQ(dir.read(CommLogName1).find("nothing more"), std::string::npos);
}

// --- the door controller ------------------------------------------------------------------

namespace {
// The door link with a scripted port. As in HostLink, t must come before link, and the lambdas
// read pending and the counters at the time of each call, so a test can change them between ticks.
class DoorLink : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    Texts t;
    std::vector<std::string> sent;
    int pending = 0;
    int holds = 0, releases = 0;
    DoorControllerLink link{t.texts(), DoorPort{
                                           [this](std::string_view b) {
                                               // Copies the bytes, since a string_view need not
                                               // stay valid after the call returns.
                                               sent.emplace_back(b);
                                               return true;
                                           },
                                           [this] { return pending; },
                                           [] {},
                                           [this] {
                                               ++holds;
                                               // The interval in milliseconds that the hold reports
                                               // back; it is the 200 in the text about resetting
                                               // timer1.
                                               return 200;
                                           },
                                           [this] { ++releases; },
                                       }};
    void feed(const std::string& b) { link.OnComm(2, b); }
};
}  // namespace

TEST_F(DoorLink, HeartbeatSendsTheQueryOrTheOpenDoorFrameOnce) {
    link.Timer1_Timer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], E3M200StatusQueryMsg);
    EXPECT_EQ(link.HeartbeatNr, 1);
    // Each tick holds the timer while it sends and releases it afterwards. The two counts must
    // match, or the heartbeat would stand still.
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(t.logged("Sending msg to E3M200 to request heartbeat status 0x AA AA AA 96 69 0 3 10 0 13"));
    EXPECT_TRUE(t.logged("Finished sending msg E3M200, and resetting timer1 to 200 ms"));

    // Silence: the next tick reports the missing reply.
    link.Timer1_Timer();
    // The check comes at the start of the next tick and names the interval that has just ended,
    // here 1.
    EXPECT_TRUE(t.logged("Error - did not receive a full reply from the E3M200 within the heartbeat 1 interval."));

    // Without a door code a request sends nothing of its own.
    link.OpenDoorPending = true;
    link.Timer1_Timer();
    EXPECT_EQ(sent.back(), E3M200StatusQueryMsg);
    EXPECT_TRUE(t.logged("Error - no door code is set for the E3M200"));
    // A request that cannot be carried out is dropped and not kept. If it stayed pending, the door
    // would open by surprise as soon as a code was set later.
    EXPECT_FALSE(link.OpenDoorPending);
    EXPECT_FALSE(link.OpenDoorReplyExpected);

    // Several requests before one heartbeat: one open-door frame.
    link.SetDoorCode("1234567890");
    link.OpenDoorPending = true;
    link.OpenDoorPending = true;
    link.Timer1_Timer();
    link.Timer1_Timer();
    // Three ticks before this point sent three queries, so the two new ticks give sent[3] and
    // sent[4]. The pending flag is used up by the first of them, and the second goes back to the
    // status query.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3], E3M200OpenDoorMsg("1234567890"));
    EXPECT_EQ(sent[4], E3M200StatusQueryMsg);
    // The first nine bytes are shown, and the ten digits and the check byte are masked. The check
    // is worked out from the digits, so it is hidden with them.
    EXPECT_TRUE(t.logged("Sending msg to E3M200 to open the door 0x AA AA AA 96 69 0 D 30 82 ** ** ** ** ** ** ** ** ** "
                         "** **"));
    for (const auto& l : t.log) EXPECT_EQ(l.find(HexDump("1234567890")), std::string::npos) << l;

    // Output not drained: nothing goes out this tick.
    pending = 3;
    // With three bytes still waiting in the output the tick reports the problem and skips its
    // frame instead of queueing another behind them.
    link.Timer1_Timer();
    EXPECT_EQ(sent.size(), 5u);
    EXPECT_TRUE(t.logged("Error - commport to E3M200 did not finish sending.  EM3200 may not be receiving."));
}

TEST_F(DoorLink, RepliesSplitNoisyDoubledOrTooMany) {
    // Split over two reads: checked once, when the tenth byte comes.
    feed(E3M200StatusReplyMsg.substr(0, 4));
    EXPECT_TRUE(t.logged("Warning - ComIn only received 4 chars from E3M200: 0x AA AA AA 96"));
    // An incomplete read counts here too, which is why a single reply split in two brings the
    // count to 2.
    EXPECT_EQ(link.RepliesInInterval, 1);
    feed(E3M200StatusReplyMsg.substr(4));
    EXPECT_TRUE(t.logged("Received correct reply from E3M200 to the status query, 0x AA AA AA 96 69 0 3 6 1 4"));
    EXPECT_EQ(link.RepliesInInterval, 2);

    // Three noise bytes in front: both resynchronisation texts, then a correct reply.
    link.RepliesInInterval = 0;
    // Empties the log so that the "Received correct reply" line checked below cannot be the one
    // from the split reply.
    t.log.clear();
    feed(Bytes({0x11, 0x22, 0x33}) + E3M200StatusReplyMsg);
    EXPECT_TRUE(t.logged("Error - Rs232MsgRecFromE3M200 did not have the correct preamble so will delete leading "
                         "non-preamble from 0x 11 22 33 AA AA AA 96 69 0 3 6 1 4"));
    EXPECT_TRUE(t.logged("   Removed leading chars from Rs232MsgRecFromE3M200.  Now is 0x AA AA AA 96 69 0 3 6 1 4"));
    EXPECT_TRUE(t.logged("Received correct reply from E3M200 to the status query, 0x AA AA AA 96 69 0 3 6 1 4"));
    EXPECT_EQ(link.RepliesInInterval, 1);

    // Two replies in one period.
    feed(E3M200StatusReplyMsg + E3M200StatusReplyMsg);
    link.HeartbeatNr = 7;
    link.Timer1_Timer();
    EXPECT_TRUE(t.logged("Error - received 3 replies from the E3M200 within the heartbeat 7 interval."));

    // A status reply while the open-door reply is awaited: a wrong reply,
    // still the period's one.
    link.RepliesInInterval = 0;
    link.OpenDoorReplyExpected = true;
    feed(E3M200StatusReplyMsg);
    EXPECT_TRUE(t.logged("Error - did not receive correct reply from E3M200 to the open door request, 0x AA AA AA 96 69 0 "
                         "3 6 1 4"));
    EXPECT_EQ(link.RepliesInInterval, 1);
    // Set again so that this step does not depend on what the wrong reply before it did to the
    // flag.
    link.OpenDoorReplyExpected = true;
    feed(E3M200OpenDoorReplyMsg);
    EXPECT_TRUE(t.logged("Received correct reply from E3M200 to the open door request, 0x AA AA AA 96 69 0 3 8 1 A"));

    // 31 bytes at once are dropped unchecked.
    t.log.clear();
    link.RepliesInInterval = 0;
    // Three correct replies and one more byte. The length is judged before the contents, so even
    // the good replies are lost, the buffer ends up empty and nothing is counted.
    feed(E3M200StatusReplyMsg + E3M200StatusReplyMsg + E3M200StatusReplyMsg + Bytes({0x01}));
    EXPECT_TRUE(t.logStartsWith("Error - too many chars in the E3M200 RS232 queue so removing all of them: 0x AA"));
    EXPECT_EQ(link.RepliesInInterval, 0);
    EXPECT_TRUE(link.Rs232MsgRecFromE3M200.empty());

    // Not a receive event.
    link.OnComm(5, "");
    // The 8 counts every call of OnComm in this test: seven feeds and this one. Adding or removing
    // a feed above changes the number.
    EXPECT_TRUE(t.logged("Warning - E3M200 comm event code 5 was triggered with no characters received.  "
                         "Rs232CommEventE3M200Nr = 8"));
}

// --- the host controller ----------------------------------------------------------------------

TEST_F(HostLink, PollsUnknownIdsAndTheFramesAroundThem) {
    EXPECT_EQ(ask(5, Bytes({0})), Bytes({0x42, 0x05, 0x00, 0x00, 0x03, 0x00, 0x4A}));
    EXPECT_TRUE(t.logged("Received and processing message from 5603 0x 24 5 0 0 3 0 2C"));
    EXPECT_TRUE(t.logged("Sent to 5603 0x 42 5 0 0 3 0 4A"));

    // An unknown ID: acknowledged without status, then status 1 and the door.
    EXPECT_EQ(ask(5, "A1"), Bytes({0x42, 0x05, 0x00, 0x00, 0x03, 0x00, 0x4A}));
    // The frame that brings the ID is only acknowledged. The look-up waits for the next frame,
    // whose reply then carries its outcome, so no door may have opened yet.
    EXPECT_EQ(link.TestState, tsAcknologed5603SentEmployeeID);
    EXPECT_TRUE(t.logged("EmployeeID found = A1"));
    EXPECT_TRUE(t.logged("5603 is requesting a test for employee A1 so will reply with an acknowledgement. TestState = "
                         "ts5603SentEmployeeID"));
    EXPECT_EQ(doors, 0);
    EXPECT_EQ(ask(6, Bytes({0})), Bytes({0x42, 0x06, 0x01, 0x01, 0x03, 0x00, 0x4D}));
    EXPECT_EQ(looked, std::vector<std::string>{"A1"});
    EXPECT_EQ(doors, 1);
    // Any test still running is cancelled even though the ID is unknown and no new test starts.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(link.TestState, tsWaitingFor5603ToSendEmployeeID);
    EXPECT_TRUE(link.EmployeeIdFrom5603.empty());
    EXPECT_TRUE(t.logged("Employee ID not recognized, so will open the door without requiring a test. TestState = "
                         "tsEmployeeIsNotRecognized"));

    // Two frames in one read, one reply each in order; a frame in three reads, one reply.
    replies.clear();
    feed(Request(7, Bytes({0})) + Request(8, Bytes({0})));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(replies[0][1]), 7);
    EXPECT_EQ(static_cast<unsigned char>(replies[1][1]), 8);
    EXPECT_TRUE(t.logged("Processing 1st message of 7 chrs from 5603 queue of 0x 24 7 0 0 3 0 2E 24 8 0 0 3 0 2F"));
    const std::string f = Request(9, Bytes({0}));
    // The seven bytes arrive as 2, 3 and 2. The link must keep the incomplete frame and stay
    // silent until the last checksum byte is in.
    feed(f.substr(0, 2));
    feed(f.substr(2, 3));
    EXPECT_EQ(replies.size(), 2u);
    feed(f.substr(5));
    EXPECT_EQ(replies.size(), 3u);

    // Garbage in front drops the queue; a non-zero command too; no reply.
    t.log.clear();
    // The valid frame behind the stray byte is lost with it: after a framing error the link
    // empties the queue and does not search for the next start byte.
    feed(Bytes({0x41}) + Request(10, Bytes({0})));
    EXPECT_TRUE(t.logged("Error - first char received from 5603 was a 0x41 instead of an STX 0x24 so dropping RS232 "
                         "queue, 0x 41 24 A 0 0 3 0 31"));
    feed(Request(11, Bytes({0}), 2));
    EXPECT_TRUE(t.logStartsWith("Error - CMD was a non-zero 2 in msg nr 11, so dropping entire queue 0x 24 B 2"));
    // 65 bytes without an ETX.
    feed(Bytes({0x24, 12, 0}) + std::string(62, 'x'));
    EXPECT_TRUE(t.logStartsWith("Error - STX (0x03) was not found in msg nr 12, so dropping entire queue 0x 24 C 0 78"));
    EXPECT_EQ(replies.size(), 3u);
    EXPECT_TRUE(link.Rs232MsgRecFrom5603.empty());
}

TEST_F(HostLink, AWrongChecksumIsDroppedWithoutAReplyOrAPassage) {
    // "A1" gives 158; one more makes the frame wrong in its checksum alone. Unlike a framing error
    // this drops just the one frame, because its end is known, so the poll behind it still gets
    // its reply.
    std::string frame = Request(5, "A1");
    frame.back() = static_cast<char>(frame.back() + 1);
    feed(frame + Request(6, Bytes({0})));
    ASSERT_EQ(replies.size(), 1u);  // only the poll behind it
    EXPECT_EQ(static_cast<unsigned char>(replies[0][1]), 6);
    EXPECT_TRUE(t.logged("Error - the calculated chksum of 158 is not equal to the msg field value of 159 in msg nr 5"));
    EXPECT_TRUE(link.EmployeeIdFrom5603.empty());
    EXPECT_EQ(link.TestState, tsWaitingFor5603ToSendEmployeeID);
    // If the ID had been kept in spite of the checksum, this poll would start its look-up.
    ask(7, Bytes({0}));
    EXPECT_TRUE(looked.empty());
    EXPECT_EQ(doors, 0);
}

TEST_F(HostLink, IdBytesAndANewIdDuringAPassage) {
    ask(5, Bytes({0x7F, 0x20, 0x80, 0x1F}));
    // 7F and the blank are kept, while 80 and 1F are each replaced by a percent sign. The ID keeps
    // its length, and each replaced byte is logged.
    EXPECT_EQ(link.EmployeeIdFrom5603, "\x7F %%");
    EXPECT_TRUE(t.logStartsWith("Error - illegal ASCII char 0x80Found in message  5, 0x 24 5 0 7F 20 80 1F 3"));
    EXPECT_TRUE(t.logStartsWith("Error - illegal ASCII char 0x1FFound in message  5, 0x"));
    // A new ID before the first is done is refused and answered as a poll.
    EXPECT_EQ(ask(6, "B2"), HostReplyFrame(1, 6));  // the look-up of the first ID ran (unknown)
    link.EmployeeIdFrom5603 = "X";
    // Puts the passage two states past the acknowledgement by hand, so that the refusal is tested
    // without running a look-up and a test start.
    link.TestState = tsAcknologed5603SentEmployeeID + 2;
    ask(7, "C3");
    EXPECT_TRUE(t.logged("Error - 5603 requesting new Employee test before old one is complete"));
    EXPECT_EQ(link.EmployeeIdFrom5603, "X");
    // 00 followed by more bytes is an ID beginning with "%".
    link.EmployeeIdFrom5603.clear();
    link.TestState = 0;
    // A single 00 as data is a poll. With more bytes behind it, the 00 is an illegal character
    // like others and becomes the percent sign.
    ask(8, Bytes({0x00, 0x41}));
    EXPECT_EQ(link.EmployeeIdFrom5603, "%A");
}

TEST_F(HostLink, AKnownEmployeeTestsOnceAndHisPassOpensTheDoorFor300Seconds) {
    addEmployee("G1-1001", "B77");
    found = 0;
    ask(5, "b77");
    ask(6, Bytes({0}));  // the look-up: a test starts, no status yet
    EXPECT_EQ(link.TestState, tsWaitingForEmployeeToPressButton);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(cancels, 1);
    // For an ID with a dash the retest query uses the part behind it: "G1-1001" gives "1001".
    EXPECT_EQ(link.RetestQueryId, "1001");
    EXPECT_EQ(replies.back(), HostReplyFrame(-1, 6));
    EXPECT_TRUE(t.logged("Previous Employee test was greater than 5 minutes ago so needs to test.. TestState = "
                         "tsWaitingForEmployeeToPressButton"));
    // Status 0 asks for the button and is sent once. Later polls get -1, no status, until a result
    // is there.
    EXPECT_EQ(ask(7, Bytes({0})), HostReplyFrame(0, 7));  // press the button, once
    EXPECT_EQ(ask(8, Bytes({0})), HostReplyFrame(-1, 8));

    // The evaluation has a passing result.
    SharedState& g = G();
    g.CurrentEmployeeIndex = 0;
    g.TestProblemBits = 0;
    g.LeftFootResistance = 5;
    g.RightFootResistance = 5;
    g.WristResistance = 1.23f;
    // Stands in for the evaluation of the meter reading, which would move the state here. The next
    // poll then builds the status from the shared state: 256+1+4+16+64.
    link.TestState = tsTestResultsAvailable;
    EXPECT_EQ(ask(9, Bytes({0})), Bytes({0x42, 0x09, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00, 0x53}));
    EXPECT_TRUE(t.logged("  Test results:  Lfoot OK  5, Rfoot OK  5, Wrist OK  1.23, PASS"));
    EXPECT_EQ(doors, 1);
    EXPECT_EQ(link.TestState, 0);
    EXPECT_TRUE(link.EmployeeIdFrom5603.empty());

    // 299 seconds later (the ID in another letter case): recently tested.
    *h.clock += std::chrono::seconds(299);
    ask(10, "B77");
    EXPECT_EQ(ask(11, Bytes({0})), HostReplyFrame(2, 11));
    EXPECT_EQ(doors, 2);
    EXPECT_TRUE(t.logged("Employee has recently tested, so will open the door. TestState = tsEmployeeAlreadyTested."));
    // At 300 seconds a test is needed again.
    *h.clock += std::chrono::seconds(1);
    ask(12, "B77");
    ask(13, Bytes({0}));
    EXPECT_EQ(link.TestState, tsWaitingForEmployeeToPressButton);
    EXPECT_EQ(starts, 2);

    // The remote data base's answer wins over the memory: 32000 tests, 10 s passes.
    link.TestState = 0;
    link.EmployeeIdFrom5603.clear();
    // The remembered pass is 300 seconds old by now and would call for a test. Status 2 can
    // therefore only come from the 10 seconds the remote service reports.
    seconds = 10;
    ask(14, "B77");
    EXPECT_EQ(ask(15, Bytes({0})), HostReplyFrame(2, 15));
}

TEST_F(HostLink, FailuresTimeOutsAndResultWords) {
    addEmployee("-55", "B55");
    found = 0;
    SharedState& g = G();
    g.CurrentEmployeeIndex = 0;
    // A failed result: no door, no pass kept.
    ask(5, "B55");
    ask(6, Bytes({0}));
    // Bit 8 makes the wrist bad: the left foot gives 1, the right foot 4, and neither 16 for the
    // wrist nor 64 for a pass is added.
    g.TestProblemBits = 8;  // wrist high
    link.TestState = tsTestResultsAvailable;
    EXPECT_EQ(ask(7, Bytes({0})), HostReplyFrame(256 + 1 + 4, 7));
    EXPECT_TRUE(t.logged("  TestState = tsTestFailed"));
    EXPECT_TRUE(link.LastPassTimes.empty());
    EXPECT_EQ(doors, 0);

    // Time up without a reading: the time-out status.
    ask(8, "B55");
    ask(9, Bytes({0}));
    ask(10, Bytes({0}));  // the press-button notice
    // Time up, nothing evaluated and no text from the meter together mean the button was not
    // pressed. The reply is status 256 with four result bytes of 0.
    g.ReadingTimeUp = -1;
    g.ReadingEvaluated = 0;
    g.MeterReplyText.clear();
    EXPECT_EQ(ask(11, Bytes({0})), Bytes({0x42, 0x0B, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x51}));
    EXPECT_TRUE(t.logged("Combo meter communications time out.  Button may not have been pressed.. TestState = "
                         "tsTestTimeOut"));
    // Time up with a part of a line: communications failure.
    ask(12, "B55");
    ask(13, Bytes({0}));
    g.ReadingTimeUp = -1;
    // A started line shows that the meter did send something, so the same time-up now gives status
    // 3 instead of the time-out. The pending notice is dropped, or it would turn up in the next
    // passage.
    g.MeterReplyText = "W=01";
    // (the press-button notice of the frame before gives way to the failure)
    EXPECT_EQ(ask(14, Bytes({0})), HostReplyFrame(3, 14));
    EXPECT_FALSE(link.PressButtonNoticePending);
    EXPECT_EQ(link.TestState, 0);

    // Result words: straps not required count as not used.
    EmployeeRecord wristOnly = g.Employees[0];
    wristOnly.FootEnable = 0;
    g.Employees.SetRecord(0, wristOnly);
    // Bits 2 and 4 belong to the feet. As the feet are not required they report 2 and 8, not used,
    // the wrist adds 16, and 64 marks a pass in spite of the problem bits.
    g.TestProblemBits = 2 | 4;  // the feet failed, but they are not required
    EXPECT_EQ(link.GetSimTestResults(), 256 + 2 + 8 + 16 + 64);
    // Neither required: what the meter measured decides.
    wristOnly.WristEnable = 0;
    g.Employees.SetRecord(0, wristOnly);
    g.FootMeasured = -1;
    g.WristMeasured = 0;
    g.TestProblemBits = 16;
    // The left foot is bad through bit 16 and adds nothing, the right foot adds 4, and the
    // unmeasured wrist 32 for not used. Without 64 the result is a failure.
    EXPECT_EQ(link.GetSimTestResults(), 256 + 4 + 32);
    EXPECT_TRUE(t.logStartsWith("  Test results:  LFoot Bad "));
}

TEST_F(HostLink, BytesDuringTheTestStartWaitForTheFrameToEnd) {
    addEmployee("-1", "B1");
    found = 0;
    ask(5, "B1");
    // The test start (its password prompt lets events run) sees two more
    // frames arrive; they are answered after the frame that started it.
    onStart = [this] {
        feed(Request(20, Bytes({0})));
        feed(Request(21, Bytes({0})));
        EXPECT_EQ(replies.size(), 1u);  // nothing answered inside
    };
    feed(Request(6, Bytes({0})));
    // One reply from the ID frame, then those to 6, 20 and 21 in the order of arrival. Frame 20
    // gets the button request and 21 no status, so the frames held back see the state the start
    // has left. A second start would mean the link had re-entered its own work.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(replies[1][1]), 6);
    EXPECT_EQ(replies[2], HostReplyFrame(0, 20));
    EXPECT_EQ(replies[3], HostReplyFrame(-1, 21));
    EXPECT_EQ(starts, 1);
}

TEST_F(HostLink, AFullQueueIsEmptiedWithAWarning) {
    // 4095 bytes that hold no ETX, in one read: the parser looks at the full
    // queue before the next byte and drops it; the poll behind is answered.
    std::string noise(4095, 'x');
    noise[0] = 0x24;
    noise[1] = 1;
    noise[2] = 0;
    feed(noise + Request(5, Bytes({0})));
    EXPECT_TRUE(t.logStartsWith("Error - STX (0x03) was not found in msg nr 1, so dropping entire queue 0x 24 1 0 78"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], HostReplyFrame(-1, 5));

    // 600 polls in one read: every one is answered, in order.
    replies.clear();
    std::string polls;
    // 600 frames of 7 bytes are 4200, more than the queue of 4095 can hold, so the link must parse
    // while it takes the bytes in. The message number is one byte and wraps: 599 is sent as 87.
    for (int i = 0; i < 600; ++i) polls += Request(i & 0xFF, Bytes({0}));
    feed(polls);
    ASSERT_EQ(replies.size(), 600u);
    EXPECT_EQ(replies[599], HostReplyFrame(-1, 599 & 0xFF));

    // While a frame's work waits nothing is parsed: a queue that fills then
    // is emptied with the warning, and the frame after it is answered.
    addEmployee("-1", "B1");
    found = 0;
    ask(6, "B1");
    replies.clear();
    // 4000 + 7 + 200 bytes arrive while the start is still running and nothing is taken out, so
    // the queue overflows. Frame 20 lies among the bytes that are thrown away.
    onStart = [&] { feed(noise.substr(0, 4000) + Request(20, Bytes({0})) + noise.substr(0, 200)); };
    feed(Request(7, Bytes({0})));
    onStart = nullptr;
    EXPECT_TRUE(t.logStartsWith("Warning - the 5603 RS232 queue was full so removing all of it: 0x 24 1 0 78"));
    feed(Request(21, Bytes({0})));
    ASSERT_FALSE(replies.empty());
    // Status 0 is the button request, which is sent once. That frame 21 receives it shows that the
    // lost frame 20 was never answered.
    EXPECT_EQ(replies.back(), HostReplyFrame(0, 21));
}

TEST(BridgeHooks, TheEvaluationMovesTheBridgesPassageState) {
    vtest::TempProgramDir dir;
    int32_t state = 0;
    // Both hooks refer to the local variable state, so they must be reset before this function
    // ends.
    ControllerBridge().TestState = [&state] { return state; };
    ControllerBridge().SetTestState = [&state](int32_t s) { state = s; };
    struct Case {
        int32_t before;
        bool commFailure;
        const char* received;
        int16_t timeUp;
        int32_t after;
    };
    // A good reading moves states 4 and 13 to 10. A communications failure gives 9 when time is up
    // and no text came, and 8 otherwise. States 0 and 2 stay as they are: without a test under way
    // the evaluation must not disturb the bridge.
    for (const Case& c : {Case{4, false, "W=01.23...", 0, 10}, Case{4, true, "W=0", 0, 8}, Case{4, true, "", -1, 9},
                          Case{4, true, "", 0, 8}, Case{2, false, "", 0, 2}, Case{0, true, "", -1, 0},
                          Case{13, false, "x", 0, 10}}) {
        state = c.before;
        G().MeterReplyText = c.received;
        G().ReadingTimeUp = c.timeUp;
        TellBridgeReadingEvaluated(c.commFailure);
        EXPECT_EQ(state, c.after) << c.before << " " << c.commFailure << " '" << c.received << "'";
    }
    ResetControllerBridgeHooks();
    // The reset leaves a hook that can still be called and answers 0. The last case left state at
    // 10, so the 0 cannot come from the old hook.
    EXPECT_EQ(ControllerBridge().TestState(), 0);
}
