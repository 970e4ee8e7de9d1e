// The host access controller (model 5603) of the external-controller
// bridge: the request and reply frames, the receive queue and its parser,
// and the passage state that turns an employee ID into a verdict (door
// opened without a test, or a test on the meter and its result). Plain
// code: the bridge window gives it the port, the look-ups, the test window
// and the door through HostServices.
//
// Request: 24, message number, command 0, data (00 alone is a poll, else an
// ID in ASCII), ETX 03, then the 16-bit sum of the bytes through the ETX,
// high byte first. Reply: 42, the message number, 1 when a status follows
// (else 0), one status byte (0 to 3) or four (a test result or time-out),
// ETX 03 and the sum in the same form.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "stations/bridge_texts.h"

namespace velmora {

// Passage states (TestState).
enum : int32_t {
    tsWaitingFor5603ToSendEmployeeID = 0,
    ts5603SentEmployeeID = 1,
    tsAcknologed5603SentEmployeeID = 2,
    tsWaitingForEmployeeToPressButton = 4,
    tsEmployeeIsNotRecognized = 6,
    tsEmployeeAlreadyTested = 7,
    tsMalfunctioned = 8,
    tsTestTimeOut = 9,
    tsTestResultsAvailable = 10,
    tsTestPassed = 11,
    tsTestFailed = 12,
    tsTestingComplete = 13,
};

// The reply frame for a status word: -1 nothing to report; 0 press the
// button; 1 unknown ID, door opened; 2 passed recently, door opened; 3 meter
// communications failure; 256 a time-out; 256 + L + R + W + P a result.
std::string HostReplyFrame(int16_t status, int messageNumber);

struct HostServices {
    std::function<bool(const std::string&)> write;
    std::function<int32_t(const std::string& id)> findEmployee;          // FindEmployeeByScannedId
    std::function<int16_t(const std::string& id)> secondsSinceLastPass;  // SecondsSinceLastPassInRemoteDb
    std::function<void()> cancelTest;                                    // closes the test window
    // StartTestSession for the current employee: true when the test is under
    // way (the test window waits for the meter); false, with the reason,
    // when it could not start (the password was not given, the meter port
    // is not open).
    std::function<bool(std::string& why)> startTest;
    // The door link's next heartbeat opens the door: true when that frame
    // can go out; false, with the reason, when it cannot (no door code, the
    // door port closed, door polling off).
    std::function<bool(std::string& why)> openDoor;
};

// What a passage's answers are built from, taken when its ID is looked up
// and read when its verdict is sent: the waits inside a passage (the test
// start's password prompt, the test window's messages, the data base) let
// other events run, and what they change in the shared employee state must
// not change this passage's verdict.
struct PassageContext {
    bool known = false;     // the ID was found in the employee table
    int32_t employee = -1;  // its index there
    int16_t wristEnable = 0;
    int16_t footEnable = 0;
};

class HostControllerLink {
public:
    HostControllerLink(BridgeTexts texts, HostServices services);

    // The start values of the window's load (the pass memory is kept).
    void Reset();
    // A clean start or stop of the host port: no ID being served, an empty
    // receive queue, the parser at its first state, no notice pending,
    // TestState idle. A frame whose work was under way (inside one of its
    // waits) when this ran is dropped without a reply when the wait ends.
    void BeginSession();
    // Forgets every remembered pass.
    void ForgetPasses() { LastPassTimes.clear(); }

    // A serial event of the host port with what it read.
    void OnComm(int16_t event, const std::string& bytes);
    // Builds and sends the reply; a negative status becomes 0 in `status`.
    void SendMsgTo5603(int16_t& status, int messageNumber);
    // The status word of the test result of the employee being served (the
    // current employee when none is), logged.
    int16_t GetSimTestResults();

    int32_t TestState = tsWaitingFor5603ToSendEmployeeID;
    std::string Rs232MsgRecFrom5603;
    int ParseState5603 = 0;
    int MsgNrFrom5603 = -1;
    int CmdFrom5603 = 0;
    int EtxIndex5603 = -1;
    uint16_t ChecksumFrom5603 = 0;
    int16_t StatusTo5603 = -1;
    std::string EmployeeIdFrom5603;
    std::string RetestQueryId;
    bool PressButtonNoticePending = false;
    int16_t RetestSeconds = 300;
    // Last pass of each ID, the key in upper case (IDs differing only in
    // letter case share one entry).
    std::map<std::string, std::chrono::system_clock::time_point> LastPassTimes;
    int32_t Rs232CommEvent5603Nr = 0;
    PassageContext Passage;

private:
    void parse();
    bool parsePass();  // false: wait for more bytes (or the queue was dropped)
    void dropQueue();
    void processFrame();
    // False when the session ended during one of its waits.
    bool lookUp();
    // The passage ends without a door and without a test: the time-out
    // verdict (every item bad, not passed).
    void refusePassage(const std::string& why);

    BridgeTexts texts_;
    HostServices services_;
    bool processing_ = false;  // a frame is being processed (its calls may let events run)
    unsigned long long session_ = 0;  // counts BeginSession
};

}  // namespace velmora
