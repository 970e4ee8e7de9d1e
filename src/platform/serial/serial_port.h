// A serial port as the program drives it: a port number, a line settings
// text, an open state, receive events on the window thread, input of every
// waiting byte, output of bytes 0 to 255, buffer counts and the DTR, RTS and
// break lines.
//
// COM port n is the device that AppDirectory/COMn names when that path
// exists (a link to a tty, or to a pseudo-terminal made by socat or ser2net
// for a networked device), otherwise /dev/ttyS(n-1). The line runs in raw
// mode: no echo, no CR/LF translation, every byte kept as it came. A port is
// open once at a time (TIOCEXCL, flock and a registry of the paths this
// process holds open). Every open, setting, write and line change is kept in
// a time-stamped trace, so the line changes can be checked where the device
// cannot show them (modem-line ioctls fail on a pseudo-terminal; the layer
// ignores that). A hang-up of the far side closes the port.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace velmora::serial {

// Event codes, read with commEvent() inside OnComm.
inline constexpr int16_t ComEvSend = 1;
inline constexpr int16_t ComEvReceive = 2;  // characters were received
inline constexpr int16_t ComEvCD = 5;       // carrier lost: the far side hung up, the port is closed

enum class InputMode : int16_t { Text = 0, Binary = 1 };

// "9600,N,8,1": baud rate, parity letter (N E O M S, either case), data
// bits (5 to 8), stop bits (1, 1.5 or 2).
struct LineSettings {
    int baud = 9600;
    char parity = 'N';
    int dataBits = 8;
    std::string stopBits = "1";
};
std::optional<LineSettings> ParseLineSettings(std::string_view text, std::string* error = nullptr);

// The device behind COM port n for a program directory ending in "/".
std::string DevicePathForPort(int port, const std::string& appDirectory);

struct TraceEntry {
    std::chrono::steady_clock::time_point at;
    // "open COM3 /dev/pts/4", "settings 9600,N,7,1 baud 9600 parity N data 7 stop 1",
    // "write 2: 0D 0A", "DTR on", "DTR off", "RTS on", "RTS off", "break on",
    // "break off", "input cleared", "output cleared", "close", "hang-up".
    std::string text;
};

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Raised on the window thread: characters arrived (commEvent() 2) or the
    // line hung up (ComEvCD; the port is closed by then).
    std::function<void()> OnComm;

    // --- port and line ------------------------------------------------------
    bool setCommPort(int16_t port);  // false while open
    int16_t commPort() const { return port_; }
    // Checked at once; applied at opening, or at once when open.
    bool setSettings(const std::string& text);
    const std::string& settings() const { return settingsText_; }
    // Opens or closes; false with lastError() when the port is missing, busy
    // or not a serial device.
    bool setPortOpen(bool open);
    bool portOpen() const { return fd_ >= 0; }
    // The device the port number names now.
    std::string devicePath() const;
    const std::string& lastError() const { return lastError_; }

    // --- data ---------------------------------------------------------------
    // Every byte waiting, removed from the receive queue; empty when none.
    std::string input();
    // Queues the bytes and sends them in order; false when the port is closed.
    bool output(std::string_view bytes);
    int outBufferCount() const;
    void setOutBufferCount(int count);  // 0 empties the send queue
    int inBufferCount() const;
    void setInBufferCount(int count);   // 0 empties the receive queue
    // Kept as set; a receive event is raised as soon as one byte has come.
    void setRThreshold(int16_t threshold) { rThreshold_ = threshold; }
    int16_t rThreshold() const { return rThreshold_; }
    int16_t commEvent() const { return commEvent_; }

    // --- lines --------------------------------------------------------------
    // A switch on a closed port is kept and applied at the next opening. On
    // an open port the device is switched: false, with lastError(), when it
    // refuses. A device without modem lines (a pseudo-terminal answers
    // ENOTTY or EINVAL) is no failure: the state is kept and traced.
    bool setDTREnable(bool on);
    bool DTREnable() const { return dtr_; }
    bool setRTSEnable(bool on);
    bool RTSEnable() const { return rts_; }
    bool setBreak(bool on);
    bool breakState() const { return break_; }
    bool DSRHolding() const;  // false where the device cannot tell
    bool CTSHolding() const;

    // --- options --------------------------------------------------------------
    // Received NUL bytes are dropped while on (off by default).
    void setNullDiscard(bool on) { nullDiscard_ = on; }
    bool nullDiscard() const { return nullDiscard_; }
    // Kept for the callers that set them; input is always every byte as it
    // came, the line has no flow control.
    void setHandshaking(int16_t value) { handshaking_ = value; }
    int16_t handshaking() const { return handshaking_; }
    void setInputMode(InputMode mode) { inputMode_ = mode; }
    InputMode inputMode() const { return inputMode_; }
    void setInputLen(int32_t value) { inputLen_ = value; }
    int32_t inputLen() const { return inputLen_; }

    // --- trace ----------------------------------------------------------------
    const std::deque<TraceEntry>& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }

private:
    void note(std::string text);
    bool applySettings();
    // The ioctl for a line; false (with lastError_) when the device refuses
    // it for another reason than having no such line.
    bool switchLine(unsigned long request, void* arg, const char* what);
    bool readWaiting();  // device bytes into the queue; true when some came
    void onReadable();
    void onWritable();
    void flushOutput();
    void closePort(const char* why);
    std::string portName() const;

    int16_t port_ = 1;
    std::string settingsText_ = "9600,N,8,1";
    LineSettings line_;
    int fd_ = -1;
    unsigned generation_ = 0;  // counts openings
    bool hungUp_ = false;
    std::string openPath_;  // canonical path while open
    std::string lastError_;
    std::string inQueue_;
    std::string outQueue_;
    int16_t rThreshold_ = 1;
    int16_t commEvent_ = 0;
    bool dtr_ = false, rts_ = false, break_ = false;
    bool nullDiscard_ = false;
    int16_t handshaking_ = 0;
    InputMode inputMode_ = InputMode::Text;
    int32_t inputLen_ = 0;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    std::shared_ptr<bool> alive_;
    std::deque<TraceEntry> trace_;
};

}  // namespace velmora::serial
