/*
 * Builds the byte frames exchanged with the E3M200, keeps the ten-digit door code in a file, and
 * runs the heartbeat and reply checks of the link. A granted passage only sets OpenDoorPending;
 * the next Timer1_Timer tick turns it into one open-door frame in place of the status query. Bytes
 * coming back enter through OnComm, gather in a queue and are cut into ten-byte replies by
 * processQueue, which raises RepliesInInterval for the following tick to judge.
 * OpenDoorReplyExpected links the two directions by telling processQueue which reply the last
 * command calls for. SetDoorCode has to supply a valid code before an open-door frame can go out.
 */
#include "stations/bridge_door.h"

#include <sys/stat.h>

#include <exception>

#include "core/credentials.h"
#include "platform/textfile.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {
// Length of a status or open-door reply: five preamble bytes, two count bytes, two body bytes and
// the check byte.
constexpr std::size_t kReplyLength = 10;
// The preamble and both count bytes. Status and open-door replies agree in these seven, so one
// comparison finds the start of either.
constexpr std::size_t kPreambleCompared = 7;
constexpr std::size_t kQueueCapacity = 4095;
// Has to stay above the message constants below: they call E3M200Frame during static
// initialisation, which runs in order of definition within this file.
const std::string kPreamble = "\xAA\xAA\xAA\x96\x69";
}  // namespace

// The count includes the check byte, hence body size plus one. The body 10 00 gives count 00 03,
// and the check is 00 ^ 03 ^ 10 ^ 00 = 13; the preamble stays out of the exclusive-or.
std::string E3M200Frame(std::string_view body) {
    const std::size_t count = body.size() + 1;
    std::string f = kPreamble;
    f += static_cast<char>((count >> 8) & 0xFF);
    f += static_cast<char>(count & 0xFF);
    f += body;
    unsigned char check = 0;
    for (std::size_t i = kPreamble.size(); i < f.size(); ++i) check ^= static_cast<unsigned char>(f[i]);
    f += static_cast<char>(check);
    return f;
}

// The explicit length 2 keeps the zero byte, at which a plain C string would end.
const std::string E3M200StatusQueryMsg = E3M200Frame(std::string("\x10\x00", 2));
const std::string E3M200StatusReplyMsg = E3M200Frame(std::string("\x06\x01", 2));
const std::string E3M200OpenDoorReplyMsg = E3M200Frame(std::string("\x08\x01", 2));

std::string E3M200OpenDoorMsg(std::string_view doorCode) { return E3M200Frame(std::string("\x30\x82") + std::string(doorCode)); }

// Only the two length arguments are compared, not the real sizes, so a caller can match the front
// of a longer queue by passing the same short length twice. Bytes compare as unsigned, so AA ranks
// above 69.
int16_t ByteCmp(std::string_view ByteArray1, std::string_view ByteArray2, int ArrayLen1, int ArrayLen2) {
    if (ArrayLen1 < ArrayLen2) return -1;
    if (ArrayLen1 > ArrayLen2) return 1;
    if (ArrayLen1 < 0) return -1;
    for (int i = 0; i < ArrayLen1; ++i) {
        if (static_cast<std::size_t>(i) >= ByteArray1.size() || static_cast<std::size_t>(i) >= ByteArray2.size())
            return -1;
        const auto a = static_cast<unsigned char>(ByteArray1[i]), b = static_cast<unsigned char>(ByteArray2[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

bool IsDoorCode(std::string_view code) {
    if (code.size() != 10) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only the first line counts, trimmed and then decoded. A missing file, an empty file and a
// decoded value that is not ten digits all give the same empty answer.
std::string ReadDoorCode(const fs::path& directory) {
    std::string bytes;
    if (!ReadFileBytes(FindFileNoCase(directory, DoorCodeFileName), bytes)) return {};
    const std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty()) return {};
    const std::string code = DecodeCredential(Trim(lines.front()));
    return IsDoorCode(code) ? code : std::string();
}

// Removing a code whose file does not exist succeeds, since fs::remove sets no error for a missing
// path. The code itself is not checked here; the caller does that with IsDoorCode.
bool StoreDoorCode(const fs::path& directory, const std::string& code, std::string& error) {
    const fs::path path = FindFileNoCase(directory, DoorCodeFileName);
    std::error_code ec;
    if (code.empty()) {
        fs::remove(path, ec);
        if (ec) error = ec.message();
        return !ec;
    }
    std::string stored;
    try {
        stored = EncodeCredential(code);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // Asked before the write, which creates the file. Only a newly created file is limited to
    // reading and writing by its owner; for one that was there, no mode is set here.
    const bool existed = fs::exists(path, ec);
    if (!RewriteFileAtomic(path, stored + "\r\n", &error)) return false;
    if (!existed) ::chmod(ReplacedFileOf(path).c_str(), S_IRUSR | S_IWUSR);
    return true;
}

DoorControllerLink::DoorControllerLink(BridgeTexts texts, DoorPort port)
    : texts_(std::move(texts)), port_(std::move(port)) {}

// Unlike BeginSession this also sets both counters back to zero. The open-door frame is left
// alone, so the code may be set before or after.
void DoorControllerLink::Reset() {
    Rs232MsgRecFromE3M200.clear();
    Rs232CommEventE3M200Nr = 0;
    HeartbeatNr = 0;
    RepliesInInterval = 1;
    OpenDoorPending = false;
    OpenDoorReplyExpected = false;
}

void DoorControllerLink::BeginSession() {
    Rs232MsgRecFromE3M200.clear();
    RepliesInInterval = 1;
    OpenDoorPending = false;
    OpenDoorReplyExpected = false;
}

// Anything but ten digits empties the frame; HasDoorCode then answers false and a pending request
// is dropped at the next heartbeat.
void DoorControllerLink::SetDoorCode(const std::string& code) {
    openDoorMsg_ = IsDoorCode(code) ? E3M200OpenDoorMsg(code) : std::string();
}

// The frame has 20 bytes: the first nine (preamble, count, 30 82) are shown and the other eleven
// are starred. Without a code, a frame of zeros gives the same nine bytes.
std::string DoorControllerLink::MaskedOpenDoorDump() const {
    const std::string frame = openDoorMsg_.empty() ? E3M200OpenDoorMsg("0000000000") : openDoorMsg_;
    std::string dump = HexDump(std::string_view(frame).substr(0, 9));
    for (int i = 0; i < 11; ++i) dump += " **";  // ten code bytes and the check byte
    return dump;
}

void DoorControllerLink::Timer1_Timer() {
    if (RepliesInInterval < 1)
        texts_.statusAndLog("Error - did not receive a full reply from the E3M200 within the heartbeat" +
                            BridgeNumber(HeartbeatNr) + " interval.");
    else if (RepliesInInterval > 1)
        texts_.statusAndLog("Error - received" + BridgeNumber(RepliesInInterval) +
                            " replies from the E3M200 within the heartbeat" + BridgeNumber(HeartbeatNr) +
                            " interval.");
    // Zeroed before events run, so a reply delivered by letEventsRun counts for the new period.
    // With output still pending, no frame is sent and HeartbeatNr stays as it is.
    RepliesInInterval = 0;
    if (port_.pendingOutput() == 0) {
        port_.letEventsRun();
        SendHeartBeatMsgToE3M200();
        HeartbeatNr = HeartbeatNr == INT32_MAX ? 0 : HeartbeatNr + 1;
    } else {
        texts_.statusAndLog("Error - commport to E3M200 did not finish sending.  EM3200 may not be receiving.");
    }
}

void DoorControllerLink::SendHeartBeatMsgToE3M200() {
    const int period = port_.holdTimer();
    if (OpenDoorPending && openDoorMsg_.empty()) {
        // Nothing can open the door without its code: the request is
        // dropped and the heartbeat goes on with the query.
        OpenDoorPending = false;
        texts_.statusAndLog("Error - no door code is set for the E3M200");
    }
    if (!OpenDoorPending) {
        texts_.log("Sending msg to E3M200 to request heartbeat status 0x" + HexDump(E3M200StatusQueryMsg));
        port_.write(E3M200StatusQueryMsg);
    } else {
        // Set before the write, so that a reply to this frame is judged as an open-door reply.
        // Clearing OpenDoorPending afterwards makes the next tick return to the status query.
        OpenDoorReplyExpected = true;
        texts_.log("Sending msg to E3M200 to open the door 0x" + MaskedOpenDoorDump());
        port_.write(openDoorMsg_);
        OpenDoorPending = false;
    }
    port_.releaseTimer();
    texts_.log("Finished sending msg E3M200, and resetting timer1 to" + BridgeNumber(period) + " ms");
}

void DoorControllerLink::OnComm(int16_t event, const std::string& bytes) {
    Rs232CommEventE3M200Nr = Rs232CommEventE3M200Nr == INT32_MAX ? 0 : Rs232CommEventE3M200Nr + 1;
    if (event != 2) {
        texts_.statusAndLog("Warning - E3M200 comm event code" + BridgeNumber(event) +
                            " was triggered with no characters received.  Rs232CommEventE3M200Nr =" +
                            BridgeNumber(Rs232CommEventE3M200Nr));
        return;
    }
    // A receive event without bytes changes nothing but the event counter.
    if (bytes.empty()) return;
    if (bytes.size() < kReplyLength)
        texts_.statusAndLog("Warning - ComIn only received" + BridgeNumber(static_cast<long long>(bytes.size())) +
                            " chars from E3M200: 0x" + HexDump(bytes));
    for (char c : bytes) {
        if (Rs232MsgRecFromE3M200.size() >= kQueueCapacity) {
            texts_.statusAndLog("Warning - the E3M200 RS232 queue was full so removing all of it: 0x" +
                                LogDump(Rs232MsgRecFromE3M200));
            Rs232MsgRecFromE3M200.clear();
        }
        Rs232MsgRecFromE3M200 += c;
    }
    if (Rs232MsgRecFromE3M200.size() < kReplyLength) return;
    // Up to 30 bytes, three replies, are worked off; with 31 or more the whole queue is thrown
    // away, including replies that may be complete.
    if (Rs232MsgRecFromE3M200.size() > 3 * kReplyLength) {
        texts_.statusAndLog("Error - too many chars in the E3M200 RS232 queue so removing all of them: 0x" +
                            LogDump(Rs232MsgRecFromE3M200));
        Rs232MsgRecFromE3M200.clear();
        return;
    }
    processQueue();
}

// Each pass aligns the queue on a frame start, judges ten bytes and removes them. It ends when the
// queue is empty or holds less than one reply; that rest waits for the next receive event.
void DoorControllerLink::processQueue() {
    std::string& q = Rs232MsgRecFromE3M200;
    while (!q.empty()) {
        const std::string before = LogDump(q);
        std::size_t dropped = 0;
        if (q.size() > kPreambleCompared) {
            // The last seven bytes are never dropped, as a frame may begin among them. With two
            // stray bytes before a full reply, 12 bytes are queued, up to 5 may go, and the loop
            // stops after 2.
            const std::size_t most = q.size() - kPreambleCompared;
            while (dropped < most && q.size() >= kPreambleCompared + 1 &&
                   ByteCmp(q, E3M200StatusReplyMsg, kPreambleCompared, kPreambleCompared) != 0) {
                q.erase(0, 1);
                ++dropped;
            }
        }
        if (dropped > 0) {
            texts_.statusAndLog(
                "Error - Rs232MsgRecFromE3M200 did not have the correct preamble so will delete leading non-preamble "
                "from 0x" +
                before);
            texts_.statusAndLog("   Removed leading chars from Rs232MsgRecFromE3M200.  Now is 0x" + LogDump(q));
        }
        if (q.size() < kReplyLength) {
            texts_.statusAndLog(
                "Warning - there are not enough characters left in the E3M200 RS2323 queue to process on this com "
                "event, 0x" +
                LogDump(q));
            return;
        }
        const std::string reply = q.substr(0, kReplyLength);
        const std::string dump = HexDump(reply);
        // The flag is used up by the first ten bytes that follow, right or wrong, so the reply
        // after that is judged as a status reply again.
        if (OpenDoorReplyExpected) {
            OpenDoorReplyExpected = false;
            if (ByteCmp(reply, E3M200OpenDoorReplyMsg, kReplyLength, kReplyLength) == 0)
                texts_.statusAndLog("Received correct reply from E3M200 to the open door request, 0x" + dump);
            else
                texts_.statusAndLog("Error - did not receive correct reply from E3M200 to the open door request, 0x" +
                                    dump);
        } else if (ByteCmp(reply, E3M200StatusReplyMsg, kReplyLength, kReplyLength) == 0) {
            texts_.statusAndLog("Received correct reply from E3M200 to the status query, 0x" + dump);
        } else {
            texts_.statusAndLog("Error - did not receive correct reply from E3M200 to the status query, 0x" + dump);
        }
        q.erase(0, kReplyLength);
        // Wrong replies count as well: the tick judges how many came, not what they held. The
        // count stops at INT16_MAX instead of wrapping.
        RepliesInInterval = RepliesInInterval == INT16_MAX ? RepliesInInterval : RepliesInInterval + 1;
    }
}

}  // namespace velmora
