// The door controller (model E3M200) of the external-controller bridge: its
// frames, the heartbeat that sends one frame per period (the status query,
// or the open-door command once per granted passage), the receive queue
// with its resynchronisation on the frame start, and the checks of the
// fixed 10-byte replies. Plain code: the bridge window gives it the port and
// the heartbeat timer through DoorPort.
//
// Frame: preamble AA AA AA 96 69, the big-endian count of the bytes after
// the count, the body, and the exclusive-or of the count and body bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "stations/bridge_texts.h"

namespace velmora {

std::string E3M200Frame(std::string_view body);
extern const std::string E3M200StatusQueryMsg;    // AA AA AA 96 69 00 03 10 00 13
extern const std::string E3M200StatusReplyMsg;    // AA AA AA 96 69 00 03 06 01 04
extern const std::string E3M200OpenDoorReplyMsg;  // AA AA AA 96 69 00 03 08 01 0A
// AA AA AA 96 69 00 0D 30 82, the ten code bytes, the check byte.
std::string E3M200OpenDoorMsg(std::string_view doorCode);

// -1 when len1 < len2, 1 when greater; otherwise the first differing element
// of 0 .. len1 - 1 decides (-1 smaller, 1 larger), 0 when all are equal; -1
// when an index lies outside either array.
int16_t ByteCmp(std::string_view ByteArray1, std::string_view ByteArray2, int ArrayLen1, int ArrayLen2);

// --- the door code ---------------------------------------------------------------
// Ten ASCII digits.
bool IsDoorCode(std::string_view code);
inline constexpr const char* DoorCodeFileName = "E3M200DoorCode.txt";
// The stored code of the installation (the file beside VELMORA.INI, in the
// protected form of the stored credentials); empty when there is none.
std::string ReadDoorCode(const std::filesystem::path& directory);
// Stores the code (an empty code removes the file). False with the reason.
bool StoreDoorCode(const std::filesystem::path& directory, const std::string& code, std::string& error);

// --- the link ------------------------------------------------------------------------
struct DoorPort {
    std::function<bool(std::string_view)> write;
    std::function<int()> pendingOutput;  // bytes not yet sent
    std::function<void()> letEventsRun;
    // Before a frame goes out: the heartbeat timer is held and its period
    // set afresh from the window's field, so the next period counts from
    // now; the period is answered.
    std::function<int()> holdTimer;
    // After: the timer gets its enabled state back.
    std::function<void()> releaseTimer;
};

class DoorControllerLink {
public:
    DoorControllerLink(BridgeTexts texts, DoorPort port);

    // The start values of the window's load.
    void Reset();
    // A clean start or stop of the door port: an empty receive queue, no
    // door request pending and no reply awaited, one reply counted for the
    // period before the first (the counters go on).
    void BeginSession();
    // Builds the open-door frame from the installation's code.
    void SetDoorCode(const std::string& code);
    bool HasDoorCode() const { return !openDoorMsg_.empty(); }

    // The heartbeat tick: the replies of the period just over are judged,
    // then one frame goes out unless the port has not finished sending.
    void Timer1_Timer();
    // One heartbeat frame.
    void SendHeartBeatMsgToE3M200();
    // A serial event of the door port with what it read.
    void OnComm(int16_t event, const std::string& bytes);

    // The open-door frame as the log shows it: the code and the check byte
    // masked.
    std::string MaskedOpenDoorDump() const;

    std::string Rs232MsgRecFromE3M200;
    int32_t Rs232CommEventE3M200Nr = 0;
    int32_t HeartbeatNr = 0;
    int16_t RepliesInInterval = 1;
    bool OpenDoorPending = false;
    bool OpenDoorReplyExpected = false;

private:
    void processQueue();

    BridgeTexts texts_;
    DoorPort port_;
    std::string openDoorMsg_;
};

}  // namespace velmora
