// The velmora program as a person starts it: in a real X server (Xvfb), in a
// temporary program directory, looked at and driven with xdotool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/credentials.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/screen_texts.h"
#include "core/settings.h"
#include "core/state.h"
#include "support/env_var.h"
#include "support/pty_pair.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

// Starts the built programs as child processes on a private X server and judges them from outside,
// by their windows, files, serial traffic and screenshots. The fixture's SetUp brings up the
// server and learns its display number, which the helpers then hand on through DISPLAY. A test
// usually writes settings and names into the temporary directory first, starts the program, and
// then polls with waitFor, since the program runs at its own pace. Processes belong to Child
// objects, so leaving a scope, also through a failed ASSERT, ends what was started in it. The last
// help-file test needs no X server and runs only the install script.
extern char** environ;

using namespace velmora;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Calls done() every 50 ms until it holds or the limit, stretched by WaitScale(), has passed. The
// condition is checked at least once even with a limit of 0 ms, and may run many times, so it must
// bear repetition. Many callers use that to store a window id in the condition itself.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit * vtest::WaitScale();
    while (!done()) {
        // One last look after the deadline: the condition may have come true between the check in
        // the loop head and the reading of the clock.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A child process with an argument vector and extra environment.
class Child {
public:
    // Standard output goes to `outFd`, errors to the file `errPath` (none: both to /dev/null).
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd = -1,
          const std::string& errPath = {}) {
        // The child gets this process's environment, less the variables that `env` sets itself.
        // Names are compared up to and including '=', so "HOME=/x" replaces an inherited "HOME=/y"
        // but leaves "HOMEDIR=/z" alone. Without the removal both entries would be passed and the
        // child might find the old one first.
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            bool replaced = false;
            for (const auto& n : env)
                if (kv.substr(0, kv.find('=') + 1) == n.substr(0, n.find('=') + 1)) replaced = true;
            if (!replaced) envs.push_back(kv);
        }
        envs.insert(envs.end(), env.begin(), env.end());
        // These arrays only point into the strings of argv and envs, so neither vector may change
        // between here and the spawn. Both arrays must end in a null pointer, because posix_spawnp
        // takes no count.
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        int devnull = open("/dev/null", O_WRONLY);
        // The redirection happens in the child only. The caller still owns outFd and has to close
        // its own copy, otherwise a reader of the pipe never sees the end of the output.
        posix_spawn_file_actions_adddup2(&fa, outFd >= 0 ? outFd : devnull, 1);
        // Opened for appending, so several children given the same error file add to it and do not
        // overwrite each other.
        if (errPath.empty())
            posix_spawn_file_actions_adddup2(&fa, devnull, 2);
        else
            posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // A name without a slash is looked up in PATH. When the spawn fails, pid_ stays -1 and the
        // object counts as already ended: waitExit returns true at once, stop does nothing and
        // exitStatus remains -1.
        if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(devnull);
    }
    ~Child() { stop(); }
    pid_t pid() const { return pid_; }
    // True once the process has ended, within the limit.
    bool waitExit(std::chrono::milliseconds limit) {
        return waitFor(
            [this] {
                if (pid_ < 0) return true;
                int status = 0;
                // WNOHANG makes waitpid return 0 while the process still runs, so the polling
                // never blocks. Once the process is reaped its pid may be given to another one;
                // setting pid_ to -1 keeps later calls from waiting for or signalling a stranger.
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    exitStatus_ = status;
                    pid_ = -1;
                }
                return pid_ < 0;
            },
            limit);
    }
    // Asks with SIGTERM first and uses SIGKILL only if the process is still there after three
    // seconds, stretched by WaitScale(). Does nothing for a process that was already reaped, so it
    // may be called before the destructor calls it again.
    void stop() {
        if (pid_ < 0) return;
        kill(pid_, SIGTERM);
        if (!waitExit(3s)) {
            kill(pid_, SIGKILL);
            waitExit(3s);
        }
    }
    // The raw status from waitpid, not the exit code: read it with WIFEXITED and WEXITSTATUS. It
    // is -1 until the process has been reaped by waitExit, running or stop.
    int exitStatus() const { return exitStatus_; }
    // True while the process runs (it is reaped when it has ended).
    bool running() { return !waitExit(0ms); }

private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

// Runs a command to its end and returns its standard output. The exit status is not passed on and
// errors go to /dev/null, so a command that fails without printing looks the same as one that
// found nothing; callers take an empty string as "not there".
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int p[2];
    if (pipe(p) != 0) return {};
    std::string out;
    {
        Child c(argv, env, p[1]);
        // With this copy closed, read returns 0 as soon as the child has ended. Left open, it
        // would keep the pipe alive and the loop would run to its time limit on every call.
        close(p[1]);
        // Non-blocking, so that the loop gets back to its clock when the command is silent. An
        // empty pipe then gives n = -1, which leads to the short sleep below.
        fcntl(p[0], F_SETFL, O_NONBLOCK);
        auto end = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            char buf[512];
            ssize_t n = read(p[0], buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                continue;
            }
            // The time limit is looked at only when there was nothing to read, so output that is
            // already waiting is still collected after the five seconds.
            if (n == 0 || std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(10ms);
        }
        // End of output does not yet mean end of process. A command still running after this wait
        // is stopped by the destructor at the closing brace.
        c.waitExit(5s);
    }
    close(p[0]);
    return out;
}

// The XWD screenshot of the whole screen as a PNG file.
bool SaveXwdAsPng(const std::string& xwdPath, const std::string& pngPath) {
    std::ifstream in(xwdPath, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fixed part of an XWD header is 25 fields of 4 bytes, 100 bytes in all. A failed capture
    // leaves no file or a shorter one, and the field reads below would go past its end.
    if (d.size() < 100) return false;
    // Reads header field i as a 32-bit number, most significant byte first whatever this machine's
    // order is: the bytes 00 00 04 00 give 1024.
    auto field = [&](int i) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    };
    uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7), bpp = field(11),
             bpl = field(12), ncolors = field(19);
    if (bpp != 32 && bpp != 24) return false;
    // The pixels follow the header and a colour table of 12 bytes per entry. The header size comes
    // from the file because the window's name is counted in it: with a header of 107 bytes and 256
    // colours the pixels start at 107 + 3072 = 3179.
    size_t offset = headerSize + size_t(ncolors) * 12;
    // A cut-off dump is refused here, since the pixel loop reads without further checks. Rows are
    // counted in bytes per line, which may include padding beyond the width.
    if (d.size() < offset + size_t(bpl) * height) return false;
    QImage img(int(width), int(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data()) + offset + y * bpl + x * (bpp / 8);
            // Byte order 0 means least significant byte first: FF FF 80 00 becomes 80FFFF. In the
            // other order the colour is in the last three bytes of the pixel, at p[1] to p[3] for
            // 32 bits and at p[0] to p[2] for 24.
            uint32_t v = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16)) : ((p[bpp / 8 - 3] << 16) | (p[bpp / 8 - 2] << 8) | p[bpp / 8 - 1]);
            // The top byte is set because the RGB32 format expects FF there.
            img.setPixel(int(x), int(y), 0xFF000000u | v);
        }
    return img.save(QString::fromStdString(pngPath));
}

// Gives each test its own program directory and its own X server, so tests share neither windows
// nor files. Members are destroyed in reverse order of declaration: the window manager ends before
// the server it is connected to, and the directory goes last. A program started in a test body is
// a local object and is stopped before any of them.
class RealProgram : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    std::string display;
    std::unique_ptr<Child> xvfb;

    // The X server's screen, width x height x depth.
    virtual std::string screenSize() const { return "1280x1024x24"; }

    void SetUp() override {
        // `command -v` prints something only when the tool is found, so empty output means it is
        // missing. GTEST_SKIP returns from SetUp, and the test body is then not run.
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            if (run({"sh", "-c", std::string("command -v ") + tool}, {}).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        // With -displayfd the server chooses a free display number itself and writes it to the
        // given descriptor, here its standard output, which is the pipe. No number is fixed in
        // advance, so test programs running side by side do not collide.
        xvfb = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screenSize(), "-nolisten", "tcp"},
            std::vector<std::string>{}, p[1]);
        // Once this copy is closed, a server that dies early ends the pipe and the loop below
        // stops at n = 0; otherwise it would wait out the full 15 seconds.
        close(p[1]);
        pollfd pf{p[0], POLLIN, 0};
        std::string number;
        auto end = std::chrono::steady_clock::now() + 15s;
        // The number may arrive in pieces; only the line end proves it complete. poll returns
        // after 200 ms at the latest, which lets the loop check its deadline.
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (poll(&pf, 1, 200) > 0) {
                char buf[32];
                ssize_t n = read(p[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, size_t(n));
            }
        }
        close(p[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        // The text "99\n" becomes ":99", the form DISPLAY takes.
        display = ":" + number.substr(0, number.find('\n'));
    }

    // Openbox on the display, for what a window manager decides (minimize,
    // maximize). False when it is not installed or did not come up.
    std::unique_ptr<Child> windowManager;
    bool startWindowManager() {
        if (run({"sh", "-c", "command -v openbox"}, {}).empty()) return false;
        // A home of its own inside the test's directory keeps the openbox settings and caches of
        // the person running the tests out of the result.
        fs::path home = dir.path() / "wm";
        fs::create_directories(home);
        windowManager = std::make_unique<Child>(
            std::vector<std::string>{"openbox", "--sm-disable"},
            std::vector<std::string>{"DISPLAY=" + display, "HOME=" + home.string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string(),
                                     "XDG_DATA_HOME=" + (home / "data").string()});
        // Up once it answers for its desktops.
        return waitFor([&] { return !xdotool({"get_num_desktops"}).empty(); }, 15s);
    }
    // True when the window is mapped (not minimized, not withdrawn).
    bool windowShown(const std::string& id) const {
        std::string out = xdotool({"search", "--onlyvisible", "--name", "."});
        // xdotool prints one id per line. The line ends put around both texts make the match cover
        // a whole line, so id 123 is not found in 1234, and the first line matches like the
        // others.
        return ("\n" + out).find("\n" + id + "\n") != std::string::npos;
    }
    // The window's place on the screen (its inside, without the frame), or
    // an empty rectangle.
    QRect windowRect(const std::string& id) const {
        // Expects lines such as "Position: 10,20" and "Geometry: 800x600". If either is missing or
        // unreadable, as when the window has just gone, the result is an empty rectangle, which
        // callers should check before comparing places.
        const std::string out = xdotool({"getwindowgeometry", id});
        int x = 0, y = 0, w = 0, h = 0;
        const auto at = out.find("Position: "), size = out.find("Geometry: ");
        if (at == std::string::npos || size == std::string::npos ||
            std::sscanf(out.c_str() + at, "Position: %d,%d", &x, &y) != 2 ||
            std::sscanf(out.c_str() + size, "Geometry: %dx%d", &w, &h) != 2)
            return {};
        return QRect(x, y, w, h);
    }
    // The window's size as "WxH", or "".
    std::string windowSize(const std::string& id) const {
        std::string out = xdotool({"getwindowgeometry", id});
        auto at = out.find("Geometry: ");
        if (at == std::string::npos) return {};
        // "Geometry: " is ten characters long. The text from behind it to the line end is
        // returned, so "Geometry: 1280x1004" gives "1280x1004".
        return out.substr(at + 10, out.find('\n', at) - at - 10);
    }
    // Leaves a picture for a person to look at and asserts nothing: if the capture or the
    // conversion fails, only the line naming the file is missing.
    void saveScreen(const std::string& name) const {
        fs::create_directories(VELMORA_TEST_OUTPUT_DIR);
        std::string xwd = (dir.path() / "screen.xwd").string();
        run({"xwd", "-root", "-silent", "-out", xwd}, {"DISPLAY=" + display});
        std::string png = std::string(VELMORA_TEST_OUTPUT_DIR) + "/" + name + ".png";
        if (SaveXwdAsPng(xwd, png)) std::cout << "screenshot: " << png << std::endl;
    }

    std::vector<std::string> env() const {
        // xcb makes Qt draw on the X server even if the inherited environment chooses another
        // platform, and VELMORA_HOME points the program at this test's directory. Entries added by
        // a test come on top of these three.
        std::vector<std::string> e{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "VELMORA_HOME=" + dir.path().string()};
        return e;
    }
    std::string xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return run(args, {"DISPLAY=" + display});
    }
    // The id of the window with exactly this title, or "".
    std::string windowNamed(const std::string& title) const {
        // xdotool takes the name as a regular expression. The anchors keep "Help" from matching a
        // longer title, but characters special in such expressions keep their meaning, so a title
        // containing a bracket would need escaping. With several matches the first id is returned.
        std::string out = xdotool({"search", "--name", "^" + title + "$"});
        return out.substr(0, out.find('\n'));
    }

    // VELMORA.INI from the program's own writer, with the changes given.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        // Works on the state of the test process; the program started later sees the changes only
        // through the file. The Yes has to be queued before LoadSettings, which asks its question
        // when there is no VELMORA.INI. Loading before the change leaves every setting not named
        // by the test at its loaded value.
        vtest::ScriptedHost h;
        h.answers.push_back(host::Answer::Yes);
        LoadSettings();
        change(G());
        WriteSettingsFile();
    }
    void writeNames() {
        dir.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\nDoe, Jane, 123\r\n");
    }
    // A log that does not exist yet reads as empty, so tests can poll for an entry before the
    // program has written its first one.
    std::string operationLog() const {
        std::ifstream in(OperationFilePathText(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string velmora() const { return VELMORA_BINARY; }
    // Where the program started by a test writes its errors.
    std::string programErrors() const { return (dir.path() / "program-errors.txt").string(); }
    // What the screen and the program tell when a window did not come.
    std::string whyNoWindow(Child& program) {
        // running() has to come first: it reaps a process that has ended, and only then does
        // exitStatus() hold its status. The number shown is the raw wait status, so an exit code
        // of 1 appears as 256.
        std::string why = program.running() ? "the program runs"
                                             : "the program ended with status " + std::to_string(program.exitStatus());
        why += "\nwindows on the screen:\n" + xdotool({"search", "--name", ".", "getwindowname", "%@"});
        std::ifstream err(programErrors(), std::ios::binary);
        std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        // Only the last 4000 characters are shown: from 5000 the text starts at 1000, and a
        // shorter one is shown whole. The operation log below is cut to 2000 in the same way.
        why += "\nthe program's errors:\n" + errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0);
        const std::string op = operationLog();
        why += "\nOPERATION.TXT:\n" + op.substr(op.size() > 2000 ? op.size() - 2000 : 0);
        return why;
    }
};

}  // namespace

TEST_F(RealProgram, ShowsTheMainWindowAndRefusesASecondCopy) {
    // Port 0 means no meter, so the test needs no pseudo-terminal and start-up ends with the
    // server-only message looked for below.
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 0;
    });
    writeNames();
    Child program({velmora()}, env(), -1, programErrors());
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s))
        << "no main window: " << whyNoWindow(program);

    // The title window closes by itself after 5 seconds.
    ASSERT_TRUE(waitFor([&] { return !windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 10s));
    // Taken when polling first sees the window, somewhat after it really opened, and the end is
    // noticed late as well. The bounds of 3.5 and 8 seconds leave room for both around the nominal
    // 5.
    auto shownAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 12s));
    auto open = std::chrono::steady_clock::now() - shownAt;
    EXPECT_GT(open, 3500ms);
    EXPECT_LT(open, 8s);

    const std::string serverOnly =
        "The meter meter serial port is set to 0 so this station can only be used as a server.";
    ASSERT_TRUE(waitFor([&] { return operationLog().find(serverOnly) != std::string::npos; }, 15s))
        << operationLog();
    std::this_thread::sleep_for(1500ms);  // the message window is gone; the clock has ticked
    EXPECT_TRUE(windowNamed("Run Velmora Via External Controllers").empty()) << "this edition has no bridge";

    fs::create_directories(VELMORA_TEST_OUTPUT_DIR);
    std::string xwd = (dir.path() / "screen.xwd").string();
    run({"xwd", "-root", "-silent", "-out", xwd}, {"DISPLAY=" + display});
    std::string png = std::string(VELMORA_TEST_OUTPUT_DIR) + "/main-window.png";
    ASSERT_TRUE(SaveXwdAsPng(xwd, png));
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 1000);
    std::cout << "screenshot: " << png << std::endl;

    // A second copy in the same directory says so and ends; the first runs on.
    Child second({velmora()}, env());
    // Both copies get the same VELMORA_HOME, and it is this shared directory that makes the second
    // one refuse. Its message is looked for in the common OPERATION.TXT.
    EXPECT_TRUE(second.waitExit(30s)) << "the second copy did not end";
    EXPECT_NE(operationLog().find("An instance of the Velmora program is alreading running.  Change the company "
                                  "name to continue."),
              std::string::npos);
    EXPECT_FALSE(program.waitExit(100ms)) << "the first copy is not touched";
}

TEST_F(RealProgram, TheExternalControllerProgramShowsItsBridgeAndAnswersTheControllers) {
    // The numbers 1, 8 and 10 must agree with ComboComport, ExternalHostComPort and
    // ExternalDoorComPort below. The pairs are made before the program starts so that the ports
    // exist when it opens them.
    vtest::PtyPair meter(dir.path(), 1), host(dir.path(), 8), door(dir.path(), 10);
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 1;
        s.ExternalControlMode = -1;  // start responding at boot
        s.ExternalHostComPort = 8;
        s.ExternalDoorComPort = 10;
        s.ExternalHeartbeatRate = 200;
        s.BaudParityDatabitsStopBits = "115200,N,8,1";
        s.ExternalDiagnosticLogging = 1;
    });
    writeNames();
    dir.write("KM730Manual.pdf", "%PDF");  // the meter model of the installation
    // The installation's door code, stored protected as the bridge window keeps it.
    dir.write("E3M200DoorCode.txt", EncodeCredential("1234567890") + "\r\n");
    Child program({VELMORA_EC_BINARY}, env(), -1, programErrors());
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s))
        << "no main window: " << whyNoWindow(program);
    ASSERT_TRUE(waitFor([&] { return !windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 10s))
        << "no title screen";
    ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 12s));
    std::string bridge;
    ASSERT_TRUE(waitFor([&] { return !(bridge = windowNamed("Run Velmora Via External Controllers")).empty(); }, 15s))
        << "no bridge window";
    // Started at boot: the door controller gets its status query, the host
    // controller its answer to a poll.
    const std::string query("\xAA\xAA\xAA\x96\x69\x00\x03\x10\x00\x13", 10);
    EXPECT_EQ(door.read(10, 10s), query);
    // The length is given because the message contains zero bytes; built from the literal alone,
    // the string would end at the first of them. The same goes for the query above and the answer
    // below.
    host.send(std::string("\x24\x05\x00\x00\x03\x00\x2C", 7));
    EXPECT_EQ(host.read(7, 10s), std::string("\x42\x05\x00\x00\x03\x00\x4A", 7));
    std::this_thread::sleep_for(500ms);
    saveScreen("bridge-window");
    EXPECT_NE(dir.read("VelmoraCommLog1.txt").find("Velmora ver f11.11"), std::string::npos);
}

TEST_F(RealProgram, MeterPortAt9600AndFileExitLeavesTheFilesAlone) {
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 1;
    });
    writeNames();
    dir.write("LOG.TXT", "");
    // Read after the last write by the test and before the program starts, so any difference at
    // the end is the program's doing.
    std::string ini = dir.read("VELMORA.INI"), names = dir.read("NAMES.TXT"), log = dir.read("LOG.TXT");
    termios before = meter.settings();
    cfsetospeed(&before, B300);

    Child program({velmora()}, env(), -1, programErrors());
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s))
        << "no main window: " << whyNoWindow(program);
    // The speed is read from the pseudo-terminal's own settings, so this shows that the program
    // really configured the port and not merely that it says so.
    ASSERT_TRUE(waitFor([&] {
        termios t = meter.settings();
        return cfgetospeed(&t) == B9600;
    }, 20s)) << "the meter port was not set to 9600 baud";
    ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 15s));

    // File, Exit (no administrator password: nothing is asked).
    bool ended = false;
    // A key sent while the window is not ready for it is lost, so the whole sequence is repeated
    // with fresh focus, up to five times. The pause lets the File menu drop down before "x"
    // chooses Exit.
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        xdotool({"windowfocus", "--sync", main});
        xdotool({"key", "--clearmodifiers", "alt+f"});
        std::this_thread::sleep_for(300ms);
        xdotool({"key", "x"});
        ended = program.waitExit(3s);
    }
    ASSERT_TRUE(ended) << "File, Exit did not end the program";
    EXPECT_EQ(WEXITSTATUS(program.exitStatus()), 0);
    // Compared byte for byte: rewriting a file with another line end or number format would fail
    // as well.
    EXPECT_EQ(dir.read("VELMORA.INI"), ini);
    EXPECT_EQ(dir.read("NAMES.TXT"), names);
    EXPECT_EQ(dir.read("LOG.TXT"), log);
}

TEST_F(RealProgram, FirstRunAsksTheSettingsQuestionAndWritesTheFile) {
    // The question appears only when there is no settings file, so the test means something only
    // if the directory starts without one.
    ASSERT_FALSE(fs::exists(dir.file("VELMORA.INI")));
    Child program({velmora()}, env());
    std::string box;
    ASSERT_TRUE(waitFor([&] { return !(box = windowNamed("Velmora")).empty(); }, 30s)) << "no question";
    bool written = false;
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Return"});  // Yes, the default button
        written = waitFor([&] { return fs::exists(dir.file("VELMORA.INI")); }, 3s);
    }
    EXPECT_TRUE(written);
    // rfind with start 0 can match only at the very beginning, so a result of 0 says that the file
    // starts with this line.
    EXPECT_EQ(dir.read("VELMORA.INI").rfind(" #VELMORA.INI initialization file\r\n", 0), 0u);
}

// A station whose locale writes decimals with a comma (Polish, Spanish,
// Portuguese ...) still writes its files with points: a comma inside a value
// would split the comma-separated line.
TEST_F(RealProgram, ACommaDecimalLocaleWritesTheSameSettingsFile) {
    const fs::path locales = dir.path() / "locales";
    fs::create_directories(locales);
    // run() returns output and no status, so "echo ok" behind && is what tells success. Any
    // non-zero end of localedef, warnings included, skips the test.
    if (!run({"sh", "-c", "localedef -i pl_PL -f UTF-8 '" + (locales / "pl_PL.UTF-8").string() + "' && echo ok"}, {})
             .starts_with("ok"))
        GTEST_SKIP() << "pl_PL cannot be built here (package locales; scripts/setup installs it)";
    std::vector<std::string> e = env();
    // LOCPATH lets the C library find the locale just built in the temporary directory, and LC_ALL
    // outranks the other locale variables the child inherits.
    e.push_back("LOCPATH=" + locales.string());
    e.push_back("LC_ALL=pl_PL.UTF-8");
    Child program({velmora()}, e);
    std::string box;
    ASSERT_TRUE(waitFor([&] { return !(box = windowNamed("Velmora")).empty(); }, 30s)) << "no question";
    bool written = false;
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Return"});  // Yes, the default button
        written = waitFor([&] { return fs::exists(dir.file("VELMORA.INI")); }, 3s);
    }
    ASSERT_TRUE(written);
    program.stop();
    const std::string fromProgram = dir.read("VELMORA.INI");
    // The program's file has to go before the reference is made, or LoadSettings would read it
    // back and the comparison would test the file against itself.
    fs::remove(dir.file("VELMORA.INI"));
    {
        vtest::ScriptedHost h;  // this process runs in the C locale
        h.answers.push_back(host::Answer::Yes);
        LoadSettings();
    }
    const std::string expected = dir.read("VELMORA.INI");
    std::istringstream a(fromProgram), b(expected);
    std::string la, lb;
    while (true) {
        const bool moreA = static_cast<bool>(std::getline(a, la)), moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB) break;
        ASSERT_EQ(moreA ? la : "(end)", moreB ? lb : "(end)");
    }
    EXPECT_NE(fromProgram.find("7.5,"), std::string::npos) << "the printer font size keeps its point";
}

TEST_F(RealProgram, SetupMenuAsksTheAdministratorPasswordOnce) {
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 0;
        s.AdminPassword = "boss";
    });
    writeNames();
    Child program({velmora()}, env(), -1, programErrors());
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s))
        << "no main window: " << whyNoWindow(program);
    // This entry is used as the sign that start-up is over and the menus can take keys.
    ASSERT_TRUE(waitFor([&] { return operationLog().find("only be used as a server") != std::string::npos; }, 20s));

    std::string prompt;
    for (int attempt = 0; attempt < 5 && prompt.empty(); ++attempt) {
        xdotool({"windowfocus", "--sync", main});
        xdotool({"key", "--clearmodifiers", "alt+p"});
        waitFor([&] { return !(prompt = windowNamed("Password")).empty(); }, 2s);
    }
    ASSERT_FALSE(prompt.empty()) << "opening Setup asks the password";
    xdotool({"windowfocus", "--sync", prompt});
    xdotool({"type", "boss"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return windowNamed("Password").empty(); }, 5s));
    xdotool({"key", "Escape"});  // the menu dropped down; close it

    xdotool({"windowfocus", "--sync", main});
    xdotool({"key", "--clearmodifiers", "alt+p"});
    // Here the wait is expected to fail: it runs its full time, and a prompt seen at any poll
    // during it counts as being asked again.
    EXPECT_FALSE(waitFor([&] { return !windowNamed("Password").empty(); }, 1500ms)) << "accepted: not asked again";
    xdotool({"key", "Escape"});

    // File, Exit needs no second answer either.
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        xdotool({"windowfocus", "--sync", main});
        xdotool({"key", "--clearmodifiers", "alt+f"});
        std::this_thread::sleep_for(300ms);
        xdotool({"key", "x"});
        ended = program.waitExit(3s);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(operationLog().find("boss"), std::string::npos) << "no password reaches OPERATION.TXT";
}

TEST_F(RealProgram, MinimizingThroughTheWindowManagerNeedsThePasswordOrTheSetting) {
    if (!startWindowManager()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    // Both cases share one X server and window manager, but each writes its own settings and
    // starts its own program.
    for (int allowMinimize : {0, 1}) {
        SCOPED_TRACE(allowMinimize ? "AllowMinimize 1" : "AllowMinimize 0");
        writeSettings([&](SharedState& s) {
            s.CompanyName = "Acme";
            s.EmployeeSelectionType = 1;
            s.ComboComport = 0;
            s.AdminPassword = "boss";
            s.AllowMinimize = allowMinimize;
            s.AllowReduce = 0;
        });
        writeNames();
        // The entry left by the first round would otherwise satisfy the wait for start-up in the
        // second round before the new program is ready.
        fs::remove(OperationFilePathText());
        Child program({velmora()}, env());
        std::string main;
        ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s));
        // Start-up is over once the server-only message has closed.
        ASSERT_TRUE(waitFor([&] { return operationLog().find("only be used as a server") != std::string::npos; }, 30s));
        // A width of 1280 is the whole screen and stands for "maximized". The height is left out
        // because the title bar takes some of it.
        ASSERT_TRUE(waitFor([&] { return windowShown(main) && windowSize(main).rfind("1280x", 0) == 0; }, 10s))
            << windowSize(main);

        xdotool({"windowminimize", main});
        if (allowMinimize) {
            EXPECT_TRUE(waitFor([&] { return !windowShown(main); }, 5s)) << "minimized";
            std::this_thread::sleep_for(1500ms);
            EXPECT_FALSE(windowShown(main)) << "stays minimized";
        } else {
            // Back at once, maximized; it may be gone too briefly to be seen.
            waitFor([&] { return !windowShown(main); }, 2s);
            EXPECT_TRUE(waitFor([&] { return windowShown(main); }, 5s)) << "not brought back";
            std::this_thread::sleep_for(1500ms);
            EXPECT_TRUE(windowShown(main)) << "stays up";
            EXPECT_EQ(windowSize(main).rfind("1280x", 0), 0u) << windowSize(main);
        }
        saveScreen(allowMinimize ? "minimize-allowed" : "minimize-refused");
        program.stop();
    }
}

TEST_F(RealProgram, OperationStampsUnderTheCAndPosixLocalesAreMonthDayYearWithSlashes) {
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 0;
    });
    writeNames();
    for (const char* locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        fs::remove(OperationFilePathText());
        std::vector<std::string> e = env();
        e.push_back(std::string("LC_ALL=") + locale);
        Child program({velmora()}, e);
        ASSERT_TRUE(waitFor([&] { return operationLog().find("only be used as a server") != std::string::npos; }, 30s))
            << operationLog();
        std::string log = operationLog();
        // "\r\nmm/dd/yyyy hh:mm:ss, " before every entry.
        ASSERT_GE(log.size(), 23u);
        // An entry starts with CR LF, so the stamp begins at index 2; with its 19 characters and
        // the ", " behind it, that makes the 23 checked above.
        std::string stamp = log.substr(2, 19);
        const std::string form = "00/00/0000 00:00:00";
        bool matches = true;
        // A '0' in the form accepts any digit and every other character stands for itself, so a
        // stamp with '.' at index 2 fails where '/' is due.
        for (size_t i = 0; i < form.size(); ++i)
            matches = matches && (form[i] == '0' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == form[i]);
        EXPECT_TRUE(matches) << stamp;
        program.stop();
    }
}

TEST(HelpFiles, TheRunScriptPutsMissingOnesInAndLeavesEditedOnesAlone) {
    vtest::TempDir home;
    const fs::path source = fs::path(VELMORA_SOURCE_DIR) / "help";
    // A plant's own HELP.TXT, stored in other case, and an edited SMTP help.
    const std::string edited = "Our own help: call extension 4711.\r\n";
    {
        std::ofstream(home.path() / "help.txt", std::ios::binary) << edited;
        std::ofstream(home.path() / "HelpSmtp.txt", std::ios::binary) << edited;
    }
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/scripts/install-help";
    // True only for a script that ended by itself with code 0. WIFEXITED is asked first because a
    // process killed by a signal has no exit code; it also rejects the -1 of a script that could
    // not be started.
    auto install = [&] {
        Child c({script, home.path().string()}, {});
        return c.waitExit(30s) && WIFEXITED(c.exitStatus()) && WEXITSTATUS(c.exitStatus()) == 0;
    };
    ASSERT_TRUE(install());
    // The run script installs them through this script.
    std::ifstream runScript(std::string(VELMORA_SOURCE_DIR) + "/scripts/run");
    std::string run((std::istreambuf_iterator<char>(runScript)), std::istreambuf_iterator<char>());
    EXPECT_NE(run.find("scripts/install-help \"$VELMORA_HOME\""), std::string::npos);

    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(home.path() / "help.txt"), edited) << "an edited help file stays byte for byte";
    // help.txt must count as HELP.TXT already being there. On a file system that tells case apart,
    // a second file would otherwise appear beside the edited one.
    EXPECT_FALSE(fs::exists(home.path() / "HELP.TXT"));
    EXPECT_EQ(read(home.path() / "HelpSmtp.txt"), edited);
    int copied = 0;
    for (const auto& e : fs::directory_iterator(source)) {
        const std::string name = e.path().filename().string();
        if (name == "HELP.TXT" || name == "HelpSmtp.txt") continue;
        EXPECT_EQ(read(home.path() / name), read(e.path())) << name;
        ++copied;
    }
    // The number of help files in the source directory apart from the two edited ones; it has to
    // follow when a help file is added or removed there.
    EXPECT_EQ(copied, 8);
    // A second run changes nothing.
    const auto stamp = fs::last_write_time(home.path() / "HelpConfig.TXT");
    ASSERT_TRUE(install());
    EXPECT_EQ(fs::last_write_time(home.path() / "HelpConfig.TXT"), stamp);
    EXPECT_EQ(read(home.path() / "help.txt"), edited);
}

TEST_F(RealProgram, ADialogStaysAboveTheMainWindowClickedUnderIt) {
    if (!startWindowManager()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.EmployeeSelectionType = 1;
        s.ComboComport = 0;
    });
    writeNames();
    dir.write("HelpConfig.TXT", "General Configuration - help\r\n");
    Child program({velmora()}, env(), -1, programErrors());
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s))
        << "no main window: " << whyNoWindow(program);
    ASSERT_TRUE(waitFor([&] { return operationLog().find("only be used as a server") != std::string::npos; }, 30s));

    // Setup, General Configuration: the seventh item.
    std::string dialog;
    for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt) {
        xdotool({"windowactivate", "--sync", main});
        xdotool({"key", "--clearmodifiers", "alt+p"});
        std::this_thread::sleep_for(300ms);
        // The menu opens with its first item marked, so six steps down reach the seventh. An item
        // inserted above General Configuration changes this count, here and in the station-size
        // test.
        for (int i = 0; i < 6; ++i) xdotool({"key", "Down"});
        xdotool({"key", "Return"});
        waitFor([&] { return !(dialog = windowNamed("Configuration Window")).empty(); }, 3s);
        // Closes a menu that may still be open, so that the next attempt's alt+p opens it afresh.
        if (dialog.empty()) xdotool({"key", "Escape"});
    }
    ASSERT_FALSE(dialog.empty()) << "Setup, General Configuration opened nothing";
    // Its Help (the last control in the tab order), closed by the viewer's
    // close box.
    xdotool({"key", "shift+Tab"});
    xdotool({"key", "space"});
    std::string help;
    ASSERT_TRUE(waitFor([&] { return !(help = windowNamed("Help")).empty(); }, 5s)) << "no help viewer";
    xdotool({"windowclose", help});
    ASSERT_TRUE(waitFor([&] { return windowNamed("Help").empty(); }, 5s));

    // A click on the main window, away from the dialog.
    xdotool({"mousemove", "1275", "1015", "click", "1"});
    std::this_thread::sleep_for(1s);
    std::string xwd = (dir.path() / "screen.xwd").string();
    run({"xwd", "-root", "-silent", "-out", xwd}, {"DISPLAY=" + display});
    std::string png = (dir.path() / "screen.png").string();
    ASSERT_TRUE(SaveXwdAsPng(xwd, png));
    QImage shot(QString::fromStdString(png));
    // The main window's background (FFFF80 as BBGGRR) must not show in the
    // middle of the screen, where the dialog is.
    EXPECT_NE(shot.pixelColor(640, 500), QColor(0x80, 0xFF, 0xFF)) << "the main window covers the modal dialog";
    // The pixel check alone would also pass if something else were drawn there; this makes sure
    // that the dialog still exists.
    EXPECT_FALSE(windowNamed("Configuration Window").empty());
    saveScreen("dialog-above-main-window");
    program.stop();
}

// A 1024 x 768 station screen.
class RealProgramAtStationSize : public RealProgram {
protected:
    // SetUp asks for the size through this virtual function after the fixture has been
    // constructed, so the server starts with the smaller screen.
    std::string screenSize() const override { return "1024x768x24"; }
};

// On a 1024 x 768 screen, in Polish (the edition's longest captions): after a
// failed reading the press-button window comes back beside the test window,
// as does the result picture, none over another's texts and all on the
// screen; General Configuration then fits the screen too.
TEST_F(RealProgramAtStationSize, AFailedTestKeepsItsResultInSightAndTheSettingsDialogFits) {
    if (!startWindowManager()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) {
        s.CompanyName = "Acme";
        s.ComboComport = 1;
        s.EmployeeSelectionType = 1;
        s.LanguageId = 1045;
        s.SecondsToRetest = 4;
    });
    dir.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 +
                               "\r\nDoe, Jane, QA-123, .75, 10, .75, 99.98, -1, -1\r\n");
    dir.write("LOG.TXT", "");
    Child program({velmora()}, env());
    // The titles come from the program's own text table, looked up after writeSettings has put the
    // language into this process's state as well.
    const std::string title = "Acme " + ScreenText(601);
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed(title)).empty(); }, 30s)) << "no main window";
    ASSERT_TRUE(waitFor([&] {
        termios t = meter.settings();
        return cfgetospeed(&t) == B9600;
    }, 20s)) << "the meter port was not opened";
    ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 15s));
    std::this_thread::sleep_for(1s);
    meter.readQuiet(300ms, 2s);

    const std::string testTitle = "Acme " + ScreenText(602), pressTitle = ScreenText(665);
    std::string test;
    for (int attempt = 0; attempt < 3 && test.empty(); ++attempt) {
        xdotool({"windowactivate", "--sync", main});
        xdotool({"type", "--delay", "30", "Doe, Jane"});
        xdotool({"key", "Return"});
        waitFor([&] { return !(test = windowNamed(testTitle)).empty(); }, 5s);
    }
    ASSERT_FALSE(test.empty()) << "typing the name did not open the test window";
    // The button pressed once the window is seen (the program empties the
    // meter's input while it opens the window).
    ASSERT_TRUE(waitFor([&] { return windowShown(test); }, 10s));
    // waitFor stretches its limits itself, a plain sleep does not, so the scale is applied by hand
    // here.
    std::this_thread::sleep_for(500ms * vtest::WaitScale());
    // A reading that fails twice: W is 0.40 where more than 0.75 is required, and R is 99.99 where
    // the limit is 99.98. L at 5.00 is within range.
    meter.send("W=00.40M=LO, L=05.00M=OK, R=99.99M=HI  00.75M<W<10.00   00.75M<F<99.98M\r\n");
    // LOG.TXT was written empty above, so the first line end in it means that one complete record
    // has arrived.
    ASSERT_TRUE(waitFor([&] { return dir.read("LOG.TXT").find("\r\n") != std::string::npos; }, 10s)) << "no log record";
    std::string press, cartoon;
    // The ids are looked up anew on each pass, since a window that comes back may be a new one,
    // and both windows must be shown in the same pass.
    ASSERT_TRUE(waitFor([&] {
        press = windowNamed(pressTitle);
        cartoon = windowNamed("Results");
        return !press.empty() && !cartoon.empty() && windowShown(press) && windowShown(cartoon);
    }, 10s)) << "the press-button window and the result picture did not come back";
    std::this_thread::sleep_for(500ms);  // the window manager has placed them
    saveScreen("failed-test-1024x768-polish");

    const QRect screen(0, 0, 1024, 768);
    // Their frames: a title bar above each inside, a thin border around.
    auto framed = [](const QRect& r) { return r.adjusted(-1, -21, 1, 1); };
    // With the frame added, an inside of 300 x 200 at (10, 30) becomes 302 x 222 at (9, 9): one
    // pixel on each side and below, 21 above.
    const QRect t = windowRect(test), p = windowRect(press), c = windowRect(cartoon);
    for (const auto& [r, name] : {std::pair{t, "test window"}, {p, "press-button window"}, {c, "result picture"}}) {
        // windowRect gives an empty rectangle for a window that has gone. Stopping here matters,
        // because its framed form would be a tiny area off the screen corner and could pass the
        // overlap checks below.
        ASSERT_FALSE(r.isEmpty()) << name;
        EXPECT_TRUE(screen.contains(framed(r))) << name << " leaves the screen";
    }
    EXPECT_FALSE(framed(p).intersects(framed(t))) << "the press-button window covers the test window";
    EXPECT_FALSE(framed(c).intersects(framed(t))) << "the result picture covers the test window";
    EXPECT_FALSE(framed(p).intersects(framed(c)));

    // The test window closes by itself; then Setup, General Configuration.
    ASSERT_TRUE(waitFor([&] { return windowNamed(testTitle).empty(); }, 15s));
    std::string dialog;
    for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt) {
        xdotool({"windowactivate", "--sync", main});
        xdotool({"key", "--clearmodifiers", "alt+p"});
        std::this_thread::sleep_for(300ms);
        for (int i = 0; i < 6; ++i) xdotool({"key", "Down"});
        xdotool({"key", "Return"});
        waitFor([&] { return !(dialog = windowNamed("Configuration Window")).empty(); }, 3s);
        if (dialog.empty()) xdotool({"key", "Escape"});
    }
    ASSERT_FALSE(dialog.empty()) << "Setup, General Configuration opened nothing";
    std::this_thread::sleep_for(500ms);
    saveScreen("general-configuration-1024x768");
    const QRect d = windowRect(dialog);
    EXPECT_TRUE(screen.contains(framed(d))) << d.width() << " x " << d.height() << " at " << d.x() << "," << d.y();
    program.stop();
}
