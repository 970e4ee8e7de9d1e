/*
 * Turns the serial bytes of the host access controller into one passage at a time: an ID arrives,
 * a look-up decides whether a wrist and foot test is needed, and the outcome goes back as a
 * status. OnComm queues bytes, parse cuts checksummed frames from the queue, and processFrame
 * moves TestState on and answers the frame. Progress reaches the host in the reply to its next
 * frame, so a passage spans several frames, with TestState, Passage and EmployeeIdFrom5603
 * carrying it between them. The services may let events run, so lookUp compares the session number
 * after waiting, and BeginSession must change that number whenever the link starts afresh.
 */
#include "stations/bridge_host.h"

#include "core/employee.h"
#include "core/formatting.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {
constexpr unsigned char kStx = 0x24;
constexpr unsigned char kEtx = 0x03;
constexpr std::size_t kQueueCapacity = 4095;

// The cast makes bytes from 0x80 up compare and add as 128 to 255 even where char is signed. The
// index must lie inside the queue.
unsigned char at(const std::string& q, std::size_t i) { return static_cast<unsigned char>(q[i]); }

// Pass times are stored and found under the upper-case ID, so the same badge sent in another
// letter case finds its earlier pass.
std::string passKey(const std::string& id) { return ToUpperAscii(id); }

long long secondsSince(std::chrono::system_clock::time_point then) {
    return std::chrono::duration_cast<std::chrono::seconds>(host::Now() - then).count();
}

std::string resistance(float value) { return ShortNumberText(value); }
}  // namespace

// Builds a reply: 0x42, the low byte of the message number, a flag for "status present", the
// status, ETX, and a two-byte sum of all before it, high byte first. Status 2 for message 5 gives
// 42 05 01 02 03 with the sum 66+5+1+2+3 = 77, so 00 4D follows. A negative status clears the flag
// and sends 0, which keeps "nothing to report" apart from a real status 0.
std::string HostReplyFrame(int16_t status, int messageNumber) {
    std::string f;
    f += static_cast<char>(0x42);
    f += static_cast<char>(messageNumber & 0xFF);
    f += static_cast<char>(status >= 0 ? 1 : 0);
    if (status < 0) status = 0;
    // Above 3 the status travels as four bytes of two bits each, lowest pair first: 341
    // (256+64+16+4+1) becomes 01 01 01 01. The 256 lies outside those pairs and just forces the
    // long form, so a bare 256 goes out as four zero bytes.
    if (status > 3) {
        f += static_cast<char>(status & 3);
        f += static_cast<char>((status / 4) & 3);
        f += static_cast<char>((status / 16) & 3);
        f += static_cast<char>((status / 64) & 3);
    } else {
        f += static_cast<char>(status & 255);
    }
    f += static_cast<char>(kEtx);
    unsigned sum = 0;
    for (char c : f) sum += static_cast<unsigned char>(c);
    f += static_cast<char>((sum >> 8) & 0xFF);
    f += static_cast<char>(sum & 0xFF);
    return f;
}

HostControllerLink::HostControllerLink(BridgeTexts texts, HostServices services)
    : texts_(std::move(texts)), services_(std::move(services)) {}

void HostControllerLink::Reset() {
    BeginSession();
    RetestSeconds = 300;
    Rs232CommEvent5603Nr = 0;
}

// Abandons the passage and any partial frame. The new session number tells a lookUp still waiting
// in a service call that its passage is gone. LastPassTimes survives, so a restart does not make
// people test again, and processing_ is left for the running frame to clear when it returns.
void HostControllerLink::BeginSession() {
    ++session_;
    Rs232MsgRecFrom5603.clear();
    ParseState5603 = 0;
    MsgNrFrom5603 = -1;
    EtxIndex5603 = -1;
    EmployeeIdFrom5603.clear();
    RetestQueryId.clear();
    PressButtonNoticePending = false;
    Passage = PassageContext{};
    TestState = tsWaitingFor5603ToSendEmployeeID;
}

void HostControllerLink::OnComm(int16_t event, const std::string& bytes) {
    Rs232CommEvent5603Nr = Rs232CommEvent5603Nr == INT32_MAX ? 0 : Rs232CommEvent5603Nr + 1;
    if (event != 2) {
        texts_.statusAndLog("Warning - 5603 comm event code" + BridgeNumber(event) +
                            " was triggered with no characters received.  Rs232CommEvent5603Nr =" +
                            BridgeNumber(Rs232CommEvent5603Nr));
        return;
    }
    if (bytes.empty()) return;
    // Seven bytes is the shortest whole frame: start, message number, command, one data byte, ETX
    // and two checksum bytes. A shorter delivery is reported but still queued, since the rest may
    // follow in the next event.
    if (bytes.size() < 7)
        texts_.statusAndLog("Warning - only received" + BridgeNumber(static_cast<long long>(bytes.size())) +
                            " chars from 5603 on this com event nr" + BridgeNumber(Rs232CommEvent5603Nr) + ", 0x " +
                            HexDump(bytes));
    for (char c : bytes) {
        // A full queue serves its whole frames first (a burst of polls in
        // one read loses none); only what still fills it is dropped.
        if (Rs232MsgRecFrom5603.size() >= kQueueCapacity && !processing_) parse();
        // A parse leaves at most 64 bytes of an unfinished frame, so this is reached when the
        // queue fills while a frame is being processed and parse may not be entered again.
        if (Rs232MsgRecFrom5603.size() >= kQueueCapacity) {
            texts_.statusAndLog("Warning - the 5603 RS232 queue was full so removing all of it: 0x" +
                                LogDump(Rs232MsgRecFrom5603));
            Rs232MsgRecFrom5603.clear();
            ParseState5603 = 0;
        }
        Rs232MsgRecFrom5603 += c;
    }
    // Bytes that come while a frame is being processed (its calls let events
    // run) wait in the queue; the parser takes them when that frame is done.
    if (processing_) return;
    parse();
}

// Serves frames until the queue is empty or a pass returns false, which means that more bytes are
// needed or the queue was dropped.
void HostControllerLink::parse() {
    while (!Rs232MsgRecFrom5603.empty())
        if (!parsePass()) return;
}

void HostControllerLink::dropQueue() {
    Rs232MsgRecFrom5603.clear();
    ParseState5603 = 0;
}

// Takes at most one frame off the queue. ParseState5603 outlives the call, so when bytes run out
// the next call resumes at the field that was missing. True means a frame was removed, answered or
// not, and another may follow.
bool HostControllerLink::parsePass() {
    std::string& q = Rs232MsgRecFrom5603;
    const std::string queueDump = LogDump(q);
    if (ParseState5603 == 0) {
        if (at(q, 0) != kStx) {
            texts_.statusAndLog("Error - first char received from 5603 was a 0x" + HexByte(at(q, 0)) +
                                " instead of an STX 0x24 so dropping RS232 queue, 0x" + queueDump);
            dropQueue();
            return false;
        }
        ParseState5603 = 1;
    }
    if (ParseState5603 == 1) {
        if (q.size() < 2) {
            texts_.log("Warning - MsgNr not yet found in RS232 queue, 0x" + queueDump);
            return false;
        }
        MsgNrFrom5603 = at(q, 1);
        ParseState5603 = 2;
    }
    if (ParseState5603 == 2) {
        if (q.size() < 3) {
            texts_.log("Warning - Cmd not yet found in RS232 queue, 0x" + queueDump);
            return false;
        }
        CmdFrom5603 = at(q, 2);
        if (CmdFrom5603 != 0) {
            texts_.statusAndLog("Error - CMD was a non-zero" + BridgeNumber(CmdFrom5603) + " in msg nr" +
                                BridgeNumber(MsgNrFrom5603) + ", so dropping entire queue 0x" + queueDump);
            dropQueue();
            return false;
        }
        ParseState5603 = 3;
    }
    if (ParseState5603 == 3) {
        EtxIndex5603 = -1;
        if (q.size() < 7) {
            texts_.log("Warning - ETX yet not found in RS232 queue, 0x" + queueDump);
            return false;
        }
        // The search starts at index 4 because index 3 always holds data, and a message number of
        // 3 must not pass for the ETX. The bound i + 2 accepts an ETX only once both checksum
        // bytes behind it have arrived.
        for (std::size_t i = 4; i + 2 < q.size(); ++i)
            if (at(q, i) == kEtx) {
                EtxIndex5603 = static_cast<int>(i);
                break;
            }
        if (EtxIndex5603 < 0) {
            EtxIndex5603 = 0;
            // Up to 64 bytes the frame may just be incomplete, so the state stays at 3 and the
            // search runs again when more arrive. Beyond that the queue is given up, which keeps a
            // lost ETX from stalling the link.
            if (q.size() <= 64) {
                texts_.log("Warning - ETX not yet found in RS232 queue, 0x" + queueDump);
                return false;
            }
            texts_.statusAndLog("Error - STX (0x03) was not found in msg nr" + BridgeNumber(MsgNrFrom5603) +
                                ", so dropping entire queue 0x" + queueDump);
            dropQueue();
            return false;
        }
        ParseState5603 = 5;
    }
    const std::size_t etx = static_cast<std::size_t>(EtxIndex5603);
    const std::size_t frameLength = etx + 3;

    // The checksum is checked before anything of the frame is used: a frame
    // that line noise has changed could present an ID that nobody sent.
    unsigned sum = 0;
    for (std::size_t i = 0; i <= etx; ++i) sum += at(q, i);
    sum &= 0xFFFF;
    // The sum runs from the start byte through the ETX and is sent high byte first. A poll with
    // message number 5 is 24 05 00 00 03, which adds up to 44, so 00 2C must follow.
    ChecksumFrom5603 = static_cast<uint16_t>(at(q, etx + 1) * 256 + at(q, etx + 2));
    if (sum != ChecksumFrom5603) {
        texts_.statusAndLog("Error - the calculated chksum of" + BridgeNumber(sum) +
                            " is not equal to the msg field value of" + BridgeNumber(ChecksumFrom5603) + " in msg nr" +
                            BridgeNumber(MsgNrFrom5603));
        texts_.log("Dropping msg nr" + BridgeNumber(MsgNrFrom5603) +
                   " from 5603 without a reply because of its checksum, 0x" +
                   LogDump(std::string_view(q).substr(0, frameLength)));
        // Only the damaged frame goes; returning true lets the frames behind it still be served.
        q.erase(0, frameLength);
        ParseState5603 = 0;
        return true;
    }

    // State 5: a poll, or an ID.
    const bool poll = at(q, 3) == 0 && etx == 4;
    // A poll carries a single zero data byte. Anything else is an ID: 24 06 00 41 42 03 has its
    // ETX at index 5 and yields "AB".
    if (!poll) {
        // A non-empty ID marks a passage in progress. A further ID is reported and not stored, but
        // its frame is still answered as a poll would be.
        if (EmployeeIdFrom5603.empty()) {
            std::string id;
            for (std::size_t i = 3; i < etx; ++i) {
                const unsigned char c = at(q, i);
                if (c >= 32 && c <= 127) {
                    id += static_cast<char>(c);
                } else {
                    texts_.statusAndLog("Error - illegal ASCII char 0x" + HexByte(c) + "Found in message " +
                                        BridgeNumber(MsgNrFrom5603) + ", 0x" + queueDump);
                    id += '%';
                }
            }
            EmployeeIdFrom5603 = id;
            texts_.log("EmployeeID found = " + id);
        } else {
            texts_.statusAndLog("Error - 5603 requesting new Employee test before old one is complete");
        }
    }
    ParseState5603 = 6;

    // State 6.
    if (q.size() == frameLength)
        texts_.log("Received and processing message from 5603 0x" + queueDump);
    else
        texts_.log("Processing 1st message of" + BridgeNumber(static_cast<long long>(frameLength)) +
                   " chrs from 5603 queue of 0x" + queueDump);
    // The frame leaves the queue before it is processed, because events during processing can
    // append to the queue or clear it, and the index of the ETX would then no longer hold.
    q.erase(0, frameLength);
    processing_ = true;
    processFrame();
    processing_ = false;
    ParseState5603 = 0;
    return true;
}

void HostControllerLink::processFrame() {
    SharedState& g = G();
    // Kept locally because a session started during the look-up sets the member to -1, while the
    // reply must carry the number of the frame it answers.
    const int messageNumber = MsgNrFrom5603;
    StatusTo5603 = -1;
    // The frame after the one that started the test is told status 0 once; later polls get "no
    // status" until there is a result.
    if (PressButtonNoticePending) {
        StatusTo5603 = 0;
        PressButtonNoticePending = false;
    }
    if (!EmployeeIdFrom5603.empty() && TestState == tsWaitingFor5603ToSendEmployeeID) {
        TestState = ts5603SentEmployeeID;
        texts_.status("5603 is requesting a test for employee " + EmployeeIdFrom5603 + ". Press the TestEmployee button.");
        texts_.log("5603 is requesting a test for employee " + EmployeeIdFrom5603 +
                   " so will reply with an acknowledgement. TestState = ts5603SentEmployeeID");
    }
    // The else keeps acknowledgement and look-up in separate frames: the frame with the ID is
    // answered at once, and the look-up, which may wait on the user, begins with the following
    // one.
    if (TestState == ts5603SentEmployeeID) {
        TestState = tsAcknologed5603SentEmployeeID;
        texts_.log("  TestState = tsAcknologed5603SentEmployeeID");
    } else if (TestState == tsAcknologed5603SentEmployeeID) {
        if (!lookUp()) return;  // stopped or started afresh meanwhile: this frame is not answered
    }
    // Time ran out with no evaluated reading. Some meter text means a broken exchange (status 3);
    // none at all means a time-out (256).
    if (TestState == tsWaitingForEmployeeToPressButton && !g.ReadingEvaluated && g.ReadingTimeUp)
        TestState = g.MeterReplyText.empty() ? tsTestTimeOut : tsMalfunctioned;
    if (TestState == tsMalfunctioned) {
        StatusTo5603 = 3;
        const std::string text = "Combo meter communications failure.  Button may not have been pressed long enough.";
        texts_.status(text);
        texts_.log(text + ". TestState = tsMalfunctioned");
    }
    if (TestState == tsTestTimeOut) {
        StatusTo5603 = 256;
        const std::string text = "Combo meter communications time out.  Button may not have been pressed.";
        texts_.status(text);
        texts_.log(text + ". TestState = tsTestTimeOut");
    }
    if (TestState == tsTestResultsAvailable) {
        texts_.log("  TestState = tsTestResultsAvailable");
        StatusTo5603 = GetSimTestResults();
        // The old pass is removed first, so a failed test leaves no earlier pass that would open
        // the door without a new one.
        LastPassTimes.erase(passKey(EmployeeIdFrom5603));
        if (StatusTo5603 & 64) {
            LastPassTimes[passKey(EmployeeIdFrom5603)] = host::Now();
            TestState = tsTestPassed;
            texts_.log("  TestState = tsTestPassed");
        } else {
            TestState = tsTestFailed;
            texts_.log("  TestState = tsTestFailed");
        }
    }
    if (TestState == tsTestPassed) {
        std::string why;
        if (!services_.openDoor(why))
            texts_.statusAndLog("Error - the door cannot be opened for employee " + EmployeeIdFrom5603 + " because " +
                                why);
        TestState = tsTestingComplete;
        texts_.log("  TestState = tsTestingComplete");
    } else if (TestState == tsTestFailed) {
        TestState = tsTestingComplete;
        texts_.log("  TestState = tsTestingComplete");
    }
    SendMsgTo5603(StatusTo5603, messageNumber);
    ParseState5603 = 0;
    // This relies on the order of the TestState values: any state from tsEmployeeIsNotRecognized
    // up ends the passage. It runs after the send, so the final status has gone out before the ID
    // is cleared and a new one can be accepted.
    if (TestState >= tsEmployeeIsNotRecognized) {
        TestState = tsWaitingFor5603ToSendEmployeeID;
        EmployeeIdFrom5603.clear();
        Passage = PassageContext{};
        texts_.status("Waiting for next employee ID to be sent from 5603");
        texts_.log("  TestState = tsWaitingFor5603ToSendEmployeeID");
    }
}

// Decides what the acknowledged ID needs: door opened for an unknown ID (status 1), door opened
// for a recent pass (status 2), or a test. False means that the session changed during a wait; the
// caller must then neither reply nor touch the state, which belongs to the new session.
bool HostControllerLink::lookUp() {
    SharedState& g = G();
    const unsigned long long session = session_;
    const std::string id = EmployeeIdFrom5603;
    // The look-up may enrol the ID, which asks for the name and lets events
    // run; everything after a wait checks that this session still runs.
    const int32_t index = services_.findEmployee(id);
    if (session_ != session) return false;
    if (index < 0) {
        TestState = tsEmployeeIsNotRecognized;
        services_.cancelTest();
        if (session_ != session) return false;
        std::string why;
        if (!services_.openDoor(why)) {
            refusePassage("Error - employee ID " + id + " is not recognized but the door cannot be opened because " +
                          why);
            return true;
        }
        StatusTo5603 = 1;
        const std::string text = "Employee ID not recognized, so will open the door without requiring a test";
        texts_.status(text);
        texts_.log(text + ". TestState = tsEmployeeIsNotRecognized");
        return true;
    }
    Passage = PassageContext{};
    Passage.known = true;
    // The enable flags are copied so that the result is judged by this employee's settings even if
    // the current employee changes during the test. An index outside the table has no record to
    // copy, so the raw ID serves for the retest query.
    if (index < g.EmployeeCount && index < g.Employees.Slots()) {
        const EmployeeRecord& e = g.Employees[index];
        Passage.employee = index;
        Passage.wristEnable = e.WristEnable;
        Passage.footEnable = e.FootEnable;
        RetestQueryId = GetBadgePart(e.EmployeeId);
    } else {
        RetestQueryId = id;
    }
    // Without a recorded pass the last one counts as an hour ago, 3600 seconds, which is well over
    // the 300 that Reset sets and so leads to a test.
    auto lastPass = host::Now() - std::chrono::hours(1);
    if (auto it = LastPassTimes.find(passKey(id)); it != LastPassTimes.end()) lastPass = it->second;
    long long seconds = services_.secondsSinceLastPass(RetestQueryId);
    if (session_ != session) return false;
    // A negative answer from the service means it has no time to give, and the link's own record
    // is used instead. With the limit at 300, 299 seconds opens the door and 300 asks for a test.
    if (seconds < 0) seconds = secondsSince(lastPass);
    if (seconds >= RetestSeconds) {
        TestState = tsWaitingForEmployeeToPressButton;
        LastPassTimes.erase(passKey(id));
        const std::string text = "Previous Employee test was greater than 5 minutes ago so needs to test.";
        texts_.status(text);
        texts_.log(text + ". TestState = tsWaitingForEmployeeToPressButton");
        services_.cancelTest();
        if (session_ != session) return false;
        // The test is for this passage's employee, whatever the waits did to
        // the current one.
        g.CurrentEmployeeIndex = Passage.employee >= 0 ? Passage.employee : index;
        std::string why;
        const bool started = services_.startTest(why);
        if (session_ != session) return false;
        if (!started) {
            services_.cancelTest();
            if (session_ != session) return false;
            refusePassage("Error - the test of employee " + id + " could not start because " + why);
            return true;
        }
        PressButtonNoticePending = true;
    } else {
        TestState = tsEmployeeAlreadyTested;
        services_.cancelTest();
        if (session_ != session) return false;
        std::string why;
        if (!services_.openDoor(why)) {
            refusePassage("Error - employee " + id + " has recently tested but the door cannot be opened because " + why);
            return true;
        }
        StatusTo5603 = 2;
        texts_.statusAndLog("Employee has recently tested, so will open the door. TestState = tsEmployeeAlreadyTested.");
    }
    return true;
}

// Ends a passage that cannot go on. tsTestingComplete makes processFrame send the 256 and then
// reset for the next ID, so the host is not left polling for a result.
void HostControllerLink::refusePassage(const std::string& why) {
    texts_.statusAndLog(why + ", so the passage ends with the time-out status");
    StatusTo5603 = 256;
    TestState = tsTestingComplete;
    texts_.log("  TestState = tsTestingComplete");
}

// The frame is built before a negative status is set to 0, because the sign decides the flag byte.
// The status is a reference, so the caller's value changes too.
void HostControllerLink::SendMsgTo5603(int16_t& status, int messageNumber) {
    const std::string frame = HostReplyFrame(status, messageNumber);
    if (status < 0) status = 0;
    if (!services_.write(frame)) texts_.statusAndLog("Error - sending message to 5603");
    texts_.log("Sent to 5603 0x" + HexDump(frame));
}

// Packs the evaluated reading into the status word and logs it. The enables come from the
// passage's copy, or from the current employee when no look-up has filled one.
int16_t HostControllerLink::GetSimTestResults() {
    const SharedState& g = G();
    bool footOn = false, wristOn = false;
    const int32_t current = g.CurrentEmployeeIndex;
    if (Passage.known) {
        footOn = Passage.footEnable != 0;
        wristOn = Passage.wristEnable != 0;
    } else if (current >= 0 && current < g.Employees.Slots()) {
        footOn = g.Employees[current].FootEnable != 0;
        wristOn = g.Employees[current].WristEnable != 0;
    }
    // With neither test enabled, what was actually measured decides which parts count.
    if (!footOn && !wristOn) {
        footOn = g.FootMeasured != 0;
        wristOn = g.WristMeasured != 0;
    }
    // Starting at 256 makes HostReplyFrame use its four-byte form whatever the results are.
    int word = 256;
    bool pass = true;
    std::string text = "  Test results: ";
    const int bits = g.TestProblemBits;
    // Each part fills its own two bits: 0 bad, 1 good, 2 not used. A problem bit on a part that is
    // not enabled counts as not used and does not fail the test.
    auto item = [&](bool on, int badBits, int okValue, const char* bad, const char* ok, const char* notUsed,
                    float value) {
        if ((bits & badBits) != 0 && on) {
            pass = false;
            text += bad;
        } else if ((bits & badBits) == 0 && on) {
            word += okValue;
            text += ok;
        } else {
            word += 2 * okValue;
            text += notUsed;
        }
        text += resistance(value);
    };
    // The weights 1, 4 and 16 place left foot, right foot and wrist in successive bit pairs. A
    // wrist-only pass gives 256+2+8+16+64 = 346, sent as 02 02 01 01; a bad left foot with the
    // rest good gives 256+4+16 = 276, sent as 00 01 01 00.
    item(footOn, 2 | 16, 1, " LFoot Bad ", " Lfoot OK ", " Lfoot NA ", g.LeftFootResistance);
    item(footOn, 4 | 32, 4, ", Rfoot Bad ", ", Rfoot OK ", ", Rfoot NA ", g.RightFootResistance);
    item(wristOn, 1 | 8, 16, ", Wrist Bad ", ", Wrist OK ", ", Wrist NA ", g.WristResistance);
    if (pass) {
        // processFrame tests this 64 bit to choose between tsTestPassed and tsTestFailed.
        word += 64;
        text += ", PASS";
    } else {
        text += ", FAIL";
    }
    texts_.log(text);
    return static_cast<int16_t>(word);
}

}  // namespace velmora
