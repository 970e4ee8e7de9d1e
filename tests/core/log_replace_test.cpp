// The one replacement of a test log, on real files: the new content takes
// the log's place with its permissions, a link is replaced at its target,
// a leftover temporary file stops it unread, a failed write leaves the log,
// and appends made while the log is held are neither lost nor written into
// the replaced file: an appender waiting for the lock opens the new file, and
// this process's own log appends wait in the pending file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "support/kill_point.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

class LogReplace : public ::testing::Test {
protected:
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    void SetUp() override {
        SetSettingsDefaults();
        G().AppDirectory = dir.str();
        G().LogFilePath = dir.str() + "LOG.TXT";
    }
    void TearDown() override { SetLogReplaceTestHook({}); }
    fs::path log() const { return dir.file("LOG.TXT"); }
    ino_t inode(const fs::path& p) const {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_ino;
    }
};

}  // namespace

TEST_F(LogReplace, NewContentTakesThePlaceOfTheLogWithItsPermissions) {
    dir.write("LOG.TXT", "old one\r\nold two\r\n");
    fs::permissions(log(), fs::perms(0640));
    const ino_t before = inode(log());

    LogReplacement r(log(), "Replace.tmp");
    ASSERT_TRUE(r.Begin()) << r.Describe();
    EXPECT_FALSE(r.Created());
    std::string bytes;
    ASSERT_TRUE(r.ReadAll(bytes));
    EXPECT_EQ(bytes, "old one\r\nold two\r\n");
    EXPECT_TRUE(HeldByLogReplacement(r.Fd()));
    ASSERT_TRUE(r.Write("new one\r\n"));
    ASSERT_TRUE(r.Write("new two\r\n"));
    EXPECT_TRUE(fs::exists(dir.file("Replace.tmp")));
    ASSERT_TRUE(r.Commit()) << r.Describe();

    EXPECT_EQ(dir.read("LOG.TXT"), "new one\r\nnew two\r\n");
    EXPECT_NE(inode(log()), before);
    EXPECT_EQ(fs::status(log()).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_FALSE(fs::exists(dir.file("Replace.tmp")));
    EXPECT_FALSE(AnyLogReplacementHeld());

    // Given up before the commit: the log stays, the new file goes.
    LogReplacement given(log(), "Replace.tmp");
    ASSERT_TRUE(given.Begin());
    ASSERT_TRUE(given.Write("never\r\n"));
    given.Release();
    EXPECT_EQ(dir.read("LOG.TXT"), "new one\r\nnew two\r\n");
    EXPECT_FALSE(fs::exists(dir.file("Replace.tmp")));

    // A missing log: refused, or created when asked.
    LogReplacement missing(dir.file("none.txt"), "Replace.tmp");
    EXPECT_FALSE(missing.Begin());
    EXPECT_EQ(missing.Failure(), LogReplaceFailure::Open);
    EXPECT_FALSE(fs::exists(dir.file("none.txt")));
    LogReplacement created(dir.file("none.txt"), "Replace.tmp");
    ASSERT_TRUE(created.Begin(true));
    EXPECT_TRUE(created.Created());
    ASSERT_TRUE(created.Remove());
    EXPECT_FALSE(fs::exists(dir.file("none.txt")));
}

TEST_F(LogReplace, ALinkIsReplacedAtItsTarget) {
    fs::create_directory(dir.file("shared"));
    const fs::path target = dir.file("shared") / "LOG.TXT";
    ASSERT_TRUE(RewriteFileAtomic(target, "old\r\n"));
    fs::create_symlink(target, log());

    LogReplacement r(log(), "Replace.tmp");
    ASSERT_TRUE(r.Begin());
    EXPECT_EQ(r.Target(), target);
    EXPECT_EQ(r.TempPath(), dir.file("shared") / "Replace.tmp");
    ASSERT_TRUE(r.Write("new\r\n"));
    ASSERT_TRUE(r.Commit());
    EXPECT_TRUE(fs::is_symlink(log()));
    EXPECT_EQ(dir.read("shared/LOG.TXT"), "new\r\n");
}

TEST_F(LogReplace, ALeftoverTemporaryFileStopsItUnreadAndIsNamed) {
    dir.write("LOG.TXT", "the log\r\n");
    dir.write("Replace.tmp", "half of an earlier run");
    LogReplacement r(log(), "Replace.tmp");
    EXPECT_FALSE(r.Begin());
    EXPECT_EQ(r.Failure(), LogReplaceFailure::Leftover);
    const std::string text = r.Describe();
    EXPECT_NE(text.find(dir.file("Replace.tmp").string()), std::string::npos) << text;
    EXPECT_NE(text.find("interrupted"), std::string::npos) << text;
    EXPECT_EQ(dir.read("Replace.tmp"), "half of an earlier run");
    EXPECT_EQ(dir.read("LOG.TXT"), "the log\r\n");
    EXPECT_FALSE(AnyLogReplacementHeld());
}

TEST_F(LogReplace, AFailedWriteLeavesTheLogAndRemovesTheHalfFile) {
    dir.write("LOG.TXT", "the log\r\n");
    LogReplacement r(log(), "Replace.tmp");
    ASSERT_TRUE(r.Begin());
    bool wrote;
    {
        vtest::FileSizeLimit full(4096);  // the write fails as on a full disk
        wrote = r.Write(std::string(10000, 'x'));
    }
    EXPECT_FALSE(wrote);
    EXPECT_EQ(r.Failure(), LogReplaceFailure::Write);
    EXPECT_NE(r.Describe().find(dir.file("Replace.tmp").string()), std::string::npos) << r.Describe();
    EXPECT_FALSE(r.Commit());
    EXPECT_EQ(dir.read("LOG.TXT"), "the log\r\n");
    EXPECT_FALSE(fs::exists(dir.file("Replace.tmp")));
}

TEST_F(LogReplace, AnAppenderThatWaitedForTheLockWritesIntoTheNewLog) {
    dir.write("LOG.TXT", "one\r\n");
    LogReplacement r(log(), "Replace.tmp");
    ASSERT_TRUE(r.Begin());
    const ino_t old = inode(log());
    // Another writer (a thread here: a second descriptor of its own) opens
    // the log and waits for the lock on the file about to be replaced.
    std::thread writer([&] { EXPECT_TRUE(AppendRecord(log(), "late\r\n")); });
    ASSERT_TRUE(vtest::WaitForLockWaiter(old));
    ASSERT_TRUE(r.Write("one\r\ntwo\r\n"));
    ASSERT_TRUE(r.Commit());
    writer.join();
    EXPECT_EQ(dir.read("LOG.TXT"), "one\r\ntwo\r\nlate\r\n");

    // The same after the log was removed: the waiting writer creates it anew.
    LogReplacement reset(log(), "Replace.tmp");
    ASSERT_TRUE(reset.Begin());
    std::thread again([&] { EXPECT_TRUE(AppendRecord(log(), "after reset\r\n")); });
    ASSERT_TRUE(vtest::WaitForLockWaiter(inode(log())));
    ASSERT_TRUE(reset.Remove());
    again.join();
    EXPECT_EQ(dir.read("LOG.TXT"), "after reset\r\n");
}

TEST_F(LogReplace, OwnLogAppendsWhileHeldFollowTheReplacement) {
    dir.write("LOG.TXT", "one\r\n");
    {
        LogReplacement r(log(), "Replace.tmp");
        ASSERT_TRUE(r.Begin());
        AppendLogLine("during");  // a station test ends while the log is held
        EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
        EXPECT_EQ(host.doEventsCalls, 0);
        EXPECT_EQ(dir.read(LogPendingFileName), "during\r\n");
        // A second replacement of the same log in this process is refused at once.
        LogReplacement second(log(), "Other.tmp");
        EXPECT_FALSE(second.Begin());
        EXPECT_EQ(second.Failure(), LogReplaceFailure::Busy);
        ASSERT_TRUE(r.Write("one\r\ntwo\r\n"));
        ASSERT_TRUE(r.Commit());
    }
    EXPECT_EQ(dir.read("LOG.TXT"), "one\r\ntwo\r\nduring\r\n");
    EXPECT_EQ(dir.read(LogPendingFileName), "");
}

TEST_F(LogReplace, AKillAtAnyPointLeavesTheOldLogOrTheNewOne) {
    std::string oldLog, newLog;
    for (int i = 0; i < 30000; ++i) {
        oldLog += "old record " + std::to_string(i) + "\r\n";
        newLog += "new record " + std::to_string(i) + "\r\n";
    }
    struct Point {
        LogReplaceStage stage;
        std::uint64_t bytes;
    } points[] = {{LogReplaceStage::Writing, 1024},
                  {LogReplaceStage::Writing, 64 * 1024},
                  {LogReplaceStage::Written, 0},
                  {LogReplaceStage::Flushed, 0}};
    for (const Point& p : points) {
        SCOPED_TRACE(p.bytes);
        dir.write("LOG.TXT", oldLog);
        std::error_code ec;
        fs::remove(dir.file("Replace.tmp"), ec);
        vtest::KilledChild child([&](const std::function<void()>& stop) {
            SetLogReplaceTestHook({p.bytes, [&](LogReplaceStage s, std::uint64_t) {
                                       if (s == p.stage) stop();
                                   }});
            LogReplacement r(log(), "Replace.tmp");
            if (r.Begin() && r.Write(newLog)) r.Commit();
        });
        ASSERT_TRUE(child.KillWhenStopped());
        EXPECT_EQ(dir.read("LOG.TXT"), oldLog);
        // The half or whole new file stays for the person to look at.
        EXPECT_TRUE(fs::exists(dir.file("Replace.tmp")));
    }
}
