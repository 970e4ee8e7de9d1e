// A pseudo-terminal pair standing in for a meter or card reader on a serial
// line. The slave is linked as COMn in a program directory, so the program
// opens it as its COM port; the test plays the device on the master: it
// writes bytes as the device would (whole, or in chunks with pauses) and
// reads what the program sent, always bounded in time.
#pragma once

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::vtest {

class PtyPair {
public:
    // A pair in raw mode; with a directory, dir/COM<port> links to the slave.
    PtyPair();
    PtyPair(const std::filesystem::path& dir, int port);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    const std::filesystem::path& linkPath() const { return link_; }

    // Writes all bytes now (retrying while the line is full, up to 2 s).
    void send(std::string_view bytes);
    // Writes the chunks one after the other; `wait(ms)` runs between two
    // chunks (a test passes its event pump; plain sleeping otherwise).
    void sendChunks(const std::vector<std::string>& chunks, std::chrono::milliseconds pause,
                    const std::function<void(int ms)>& wait = {});
    // The same from a thread of its own, so the test's event loop runs
    // meanwhile; waitSent() (or the destructor) joins it.
    void startSending(std::vector<std::string> chunks, std::chrono::milliseconds pause);
    void waitSent();

    // Reads what the program sent until `count` bytes have come or `limit`
    // has passed; `pump` (when given) runs between polls.
    std::string read(std::size_t count, std::chrono::milliseconds limit,
                     const std::function<void()>& pump = {});
    // Reads until nothing more has come for `quiet`, at most for `limit`.
    std::string readQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                          const std::function<void()>& pump = {});

    // The line settings the program gave the slave.
    termios settings() const;
    // Hangs up the line as a device that goes away does.
    void closeMaster();
    // Lets go of the test's own hold on the line, so that the program's
    // closing of its port is seen here as a hang-up.
    void releaseSlave();
    // True once the program has closed its end (after releaseSlave), polled
    // with `pump` in between for at most `limit`.
    bool waitHangUp(std::chrono::milliseconds limit, const std::function<void()>& pump = {});

private:
    void open();
    int master_ = -1;
    int slaveHold_ = -1;  // keeps the pair up while the program has it closed
    std::string slavePath_;
    std::filesystem::path link_;
    std::thread sender_;
};

// Polls `done` with `pump` in between until it holds or `limitMs` passed.
bool PollUntil(const std::function<bool()>& done, int limitMs, const std::function<void()>& pump);

}  // namespace velmora::vtest
