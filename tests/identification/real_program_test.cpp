// A whole test as a new user sees it: the real velmora in a real X server
// (Xvfb), its meter on a pseudo-terminal linked as COM1; the employee types
// his name with xdotool and the meter answers the test window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "support/env_var.h"
#include "support/pty_pair.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

extern char** environ;

using namespace velmora;
using namespace std::chrono_literals;

namespace {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit * vtest::WaitScale();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A program started with an argument vector; stopped when the object goes.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int outFd = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            bool replaced = false;
            for (const auto& x : extraEnv)
                if (kv.substr(0, kv.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
            if (!replaced) env.push_back(kv);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const int devnull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&fa, outFd >= 0 ? outFd : devnull, 1);
        posix_spawn_file_actions_adddup2(&fa, devnull, 2);
        if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(devnull);
    }
    ~Process() {
        if (pid_ < 0) return;
        kill(pid_, SIGTERM);
        if (!waitExit(3s)) {
            kill(pid_, SIGKILL);
            waitExit(3s);
        }
    }
    bool waitExit(std::chrono::milliseconds limit) {
        return waitFor(
            [this] {
                int status = 0;
                if (pid_ >= 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
                return pid_ < 0;
            },
            limit);
    }
    bool started() const { return pid_ >= 0; }

private:
    pid_t pid_ = -1;
};

// Standard output of a short command, read for at most 5 seconds.
std::string output(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int p[2];
    if (pipe(p) != 0) return {};
    std::string out;
    {
        Process c(argv, env, p[1]);
        close(p[1]);
        pollfd pf{p[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end) {
            if (poll(&pf, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = read(p[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        c.waitExit(5s);
    }
    close(p[0]);
    return out;
}

class RealStation : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    std::string display;
    std::unique_ptr<Process> xserver;

    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (output({"sh", "-c", std::string("command -v ") + tool}, {}).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        xserver = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, p[1]);
        close(p[1]);
        pollfd pf{p[0], POLLIN, 0};
        std::string number;
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (poll(&pf, 1, 200) <= 0) continue;
            char buf[32];
            const ssize_t n = read(p[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        close(p[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        display = ":" + number.substr(0, number.find('\n'));
    }

    // A new settings file as the program writes it when it finds none, for
    // the company "Acme" with the meter on COM1, and `change` made.
    static void writeSettings(const std::function<void(SharedState&)>& change) {
        vtest::ScriptedHost h;
        h.answers.push_back(host::Answer::Yes);  // save the new settings file
        LoadSettings();
        G().CompanyName = "Acme";
        G().ComboComport = 1;
        change(G());
        WriteSettingsFile();
    }

    std::string xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return output(args, {"DISPLAY=" + display});
    }
    // Titles of the named windows on the screen, for failure reports.
    std::string windowTitles() const {
        std::string titles;
        const std::string ids = xdotool({"search", "--name", "."});
        for (std::size_t p = 0, q; (q = ids.find('\n', p)) != std::string::npos; p = q + 1)
            titles += xdotool({"getwindowname", ids.substr(p, q - p)});
        return titles;
    }
    std::string windowNamed(const std::string& title) const {
        const std::string out = xdotool({"search", "--name", "^" + title + "$"});
        return out.substr(0, out.find('\n'));
    }
    // The employee presses the meter's button once he sees the test window:
    // the window is on the screen, and a moment passes. (The program empties
    // the meter's input while it opens the window, as a new test must, so a
    // line sent while the window is only being made is not read.)
    void seeTheTestWindow(const std::string& id) const {
        waitFor([&] {
            const std::string shown = xdotool({"search", "--onlyvisible", "--name", "."});
            return ("\n" + shown).find("\n" + id + "\n") != std::string::npos;
        }, 10s);
        std::this_thread::sleep_for(500ms * vtest::WaitScale());
    }
};

}  // namespace

TEST_F(RealStation, TypedNameRunsATestFromEntryToLogRecord) {
    vtest::PtyPair meter(dir.path(), 1);
    writeSettings([](SharedState& s) { s.EmployeeSelectionType = 1; });
    dir.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\nDoe, Jane, 123\r\n");
    dir.write("LOG.TXT", "");

    Process program({VELMORA_BINARY},
                    {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "VELMORA_HOME=" + dir.path().string()});
    ASSERT_TRUE(program.started());
    std::string main;
    ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s))
        << "no main window";
    ASSERT_TRUE(waitFor([&] {
        termios t = meter.settings();
        return cfgetospeed(&t) == B9600;
    }, 20s)) << "the meter port was not opened";
    // The title window closes by itself; then the server-only note and the
    // like are gone and the entry box has the focus.
    ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 15s));
    std::this_thread::sleep_for(1s);
    meter.readQuiet(300ms, 2s);  // whatever the port's opening sent

    std::string testWindow;
    for (int attempt = 0; attempt < 3 && testWindow.empty(); ++attempt) {
        xdotool({"windowfocus", "--sync", main});
        xdotool({"type", "--delay", "30", "Doe, Jane"});
        xdotool({"key", "Return"});
        waitFor([&] { return !(testWindow = windowNamed("Acme ESD Protection Test Results")).empty(); }, 5s);
    }
    ASSERT_FALSE(testWindow.empty()) << "typing the name did not open the test window; windows: "
                                     << windowTitles() << "\nOPERATION.TXT: " << dir.read("OPERATION.TXT");

    seeTheTestWindow(testWindow);
    meter.send("W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M");
    std::string log;
    ASSERT_TRUE(waitFor([&] { return (log = dir.read("LOG.TXT")).find("\r\n") != std::string::npos; }, 10s))
        << "no log record";
    EXPECT_EQ(log.rfind("Doe, Jane", 0), 0u) << log;
    EXPECT_NE(log.find("Wok"), std::string::npos) << log;
    EXPECT_NE(log.find("1.23"), std::string::npos) << log;
    EXPECT_EQ(meter.readQuiet(500ms, 5s), "\xFF\x7E") << "the result code and flag byte reach the meter";
}

TEST_F(RealStation, CardReaderOnItsOwnPortStartsTheTestOfTheOwner) {
    struct Run {
        int16_t type;
        int16_t middleBits;
        std::string badText;  // refused, before the card
        std::string card;
        std::string owner;
    };
    const std::vector<Run> runs{
        {5, 16, "", std::string("\0\0\x02\x4F\xA3", 5), "Varrow, Tobin"},  // hex 4FA3: 20387
        {2, 24, "0a1b\r\n", "2004A1\r\n", "Doe, Jane"},               // hex 2004A1: 2098337
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.type);
        vtest::PtyPair meter(dir.path(), 1);  // a fresh pair of lines for each start
        vtest::PtyPair reader(dir.path(), 2);
        writeSettings([&](SharedState& s) {
            s.EmployeeSelectionType = 2;
            s.ProximityComport = 2;
            s.BarCodeFlag = run.type;
            s.UseProxMiddleBits = run.middleBits;
        });
        dir.write("NAMES.TXT", std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 +
                                   "\r\nDoe, Jane, QA-1:2098337\r\nVarrow, Tobin, QA-2:20387\r\n");
        dir.write("LOG.TXT", "");
        dir.write("OPERATION.TXT", "");

        Process program({VELMORA_BINARY},
                        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "VELMORA_HOME=" + dir.path().string()});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitFor([&] { return !windowNamed("Acme ESD PROTECTION TEST LOG").empty(); }, 30s));
        const speed_t readerSpeed = run.type == 5 ? B57600 : B9600;
        ASSERT_TRUE(waitFor([&] {
            termios t = reader.settings();
            return cfgetispeed(&t) == readerSpeed;
        }, 20s)) << "the card-reader port was not opened";
        ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 15s));
        meter.readQuiet(300ms, 2s);

        if (!run.badText.empty()) {
            reader.send(run.badText);
            ASSERT_TRUE(waitFor([&] {
                return dir.read("OPERATION.TXT").find("Please scan your badge again.") != std::string::npos;
            }, 15s)) << "OPERATION.TXT: " << dir.read("OPERATION.TXT");
            EXPECT_TRUE(windowNamed("Acme ESD Protection Test Results").empty()) << "no test";
        }
        reader.send(run.card);
        std::string testWindow;
        ASSERT_TRUE(waitFor([&] { return !(testWindow = windowNamed("Acme ESD Protection Test Results")).empty(); }, 10s))
            << "the card did not open the test window; windows: " << windowTitles()
            << "\nOPERATION.TXT: " << dir.read("OPERATION.TXT");
        seeTheTestWindow(testWindow);
        meter.send("W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M");
        std::string log;
        ASSERT_TRUE(waitFor([&] { return (log = dir.read("LOG.TXT")).find("\r\n") != std::string::npos; }, 10s))
            << "no log record; windows: " << windowTitles() << "\nOPERATION.TXT: " << dir.read("OPERATION.TXT");
        EXPECT_EQ(log.rfind(run.owner, 0), 0u) << log;
    }
}

// Results usage 2 with the results data base away: every test ends in two
// messages in a row (the failed insert, the record kept in LOG.TXT). Three
// employees type their badges one after the other, nobody clicking
// anywhere, and each starts a test; with a keyboard-wedge reader the same,
// the badges read while the last message still shows.
TEST_F(RealStation, ThreeBadgesTypedInARowEachStartATestAfterTwoMessages) {
    for (int16_t reader : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(reader == 0 ? "typed" : "keyboard-wedge reader");
        vtest::PtyPair meter(dir.path(), 1);
        writeSettings([&](SharedState& s) {
            s.EmployeeSelectionType = 2;
            s.BarCodeFlag = reader;
            s.RemoteDbLogUsage = 2;
            s.RemoteDbLogConnectString = "DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p";
            s.RemoteDbLoginTimeout = 1;
            s.Rs232StayOpenSeconds = 1;
        });
        const std::vector<std::pair<std::string, std::string>> people = {
            {"1001", "Doe, Jane"}, {"1002", "Roe, Cy"}, {"1003", "Lee, Al"}};
        std::string names = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
        for (std::size_t i = 0; i < people.size(); ++i)
            names += people[i].second + ", QA-" + std::to_string(i + 1) + ":" + people[i].first + "\r\n";
        dir.write("NAMES.TXT", names);
        dir.write("LOG.TXT", "");
        dir.write("OPERATION.TXT", "");

        Process program({VELMORA_BINARY},
                        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "VELMORA_HOME=" + dir.path().string()});
        ASSERT_TRUE(program.started());
        std::string main;
        ASSERT_TRUE(waitFor([&] { return !(main = windowNamed("Acme ESD PROTECTION TEST LOG")).empty(); }, 30s));
        ASSERT_TRUE(waitFor([&] {
            termios t = meter.settings();
            return cfgetospeed(&t) == B9600;
        }, 20s)) << "the meter port was not opened";
        ASSERT_TRUE(waitFor([&] { return windowNamed("ISO-9000 ESD PROTECTION TEST LOG").empty(); }, 15s));
        std::this_thread::sleep_for(1s);
        meter.readQuiet(300ms, 2s);
        xdotool({"windowfocus", "--sync", main});  // the first employee finds the box ready

        auto records = [&] {
            const std::string log = dir.read("LOG.TXT");
            std::size_t n = 0;
            for (std::size_t p = 0; (p = log.find("\r\n", p)) != std::string::npos; p += 2) ++n;
            return n;
        };
        auto told = [&](const char* text) {
            const std::string ops = dir.read("OPERATION.TXT");
            std::size_t n = 0;
            for (std::size_t p = 0; (p = ops.find(text, p)) != std::string::npos; ++p) ++n;
            return n;
        };
        const std::string testTitle = "Acme ESD Protection Test Results";
        std::string previous;  // the test window of the employee before
        for (std::size_t i = 0; i < people.size(); ++i) {
            SCOPED_TRACE(people[i].second);
            // A typing employee waits for the screen to be free; the reader
            // read this badge while the last message of the test before
            // still showed.
            if (reader == 0) {
                ASSERT_TRUE(waitFor([&] { return windowNamed(testTitle).empty(); }, 20s));
                xdotool({"type", "--delay", "60", people[i].first});
                xdotool({"key", "Return"});
            } else if (i == 0) {
                xdotool({"type", "--delay", "5", people[i].first});
                xdotool({"key", "Return"});
            }
            std::string window;
            ASSERT_TRUE(waitFor([&] { return !(window = windowNamed(testTitle)).empty() && window != previous; }, 20s))
                << "the badge did not start a test; windows: " << windowTitles()
                << "\nOPERATION.TXT: " << dir.read("OPERATION.TXT");
            previous = window;
            seeTheTestWindow(window);
            meter.send("W=01.23M=OK, L=05.00M=OK, R=05.00M=OK  00.75M<W<10.00   00.75M<F<99.98M");
            // The first message has closed, the second shows.
            ASSERT_TRUE(waitFor([&] { return told("Error opening Remote Test Result data base.") == i + 1; }, 15s))
                << "OPERATION.TXT: " << dir.read("OPERATION.TXT");
            if (reader == 1 && i + 1 < people.size()) {
                xdotool({"type", "--delay", "5", people[i + 1].first});
                xdotool({"key", "Return"});
            }
            ASSERT_TRUE(waitFor([&] { return records() == i + 1; }, 15s)) << "no log record";
            EXPECT_NE(dir.read("LOG.TXT").rfind(people[i].second), std::string::npos) << dir.read("LOG.TXT");
            ASSERT_TRUE(waitFor([&] { return told("kept in the log.txt file") == i + 1; }, 15s))
                << "OPERATION.TXT: " << dir.read("OPERATION.TXT");
        }
    }
}
