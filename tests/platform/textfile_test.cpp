#include "platform/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "support/temp_dir.h"

using namespace velmora;

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Encodings, Utf8OrWindows1252PerLine) {
    auto c = DecodeTextBytes("Gr\xC3\xBC\xC3\x9F" "e\r\nM\xFCller \x80\r\nplain\n");
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.lines[0], "Grüße");
    EXPECT_EQ(c.lines[1], "Müller €");
    EXPECT_EQ(c.lines[2], "plain");
    EXPECT_EQ(c.encoding, TextEncoding::SystemCodePage);
    EXPECT_EQ(Utf8ToCp1252("Müller €"), "M\xFCller \x80");
    EXPECT_EQ(Utf8ToCp1252("中"), "?");
}

TEST(Encodings, Utf16WithByteOrderMarkRoundTrips) {
    std::vector<std::string> lines = {"Zhang 张伟", "emoji 😀", ""};
    std::string bytes = EncodeLines(lines, TextEncoding::Utf16Le);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.substr(2, 4), std::string("Z\0h\0", 4));
    auto c = DecodeTextBytes(bytes);
    EXPECT_EQ(c.encoding, TextEncoding::Utf16Le);
    EXPECT_EQ(c.lines, lines);
    EXPECT_EQ(Utf16Length("😀a"), 3u);
    EXPECT_EQ(EncodeLines({"a", "b"}, TextEncoding::SystemCodePage), "a\r\nb\r\n");
}

TEST(Encodings, LineSplitting) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));  // cut short
}

TEST(FileNames, FoundWithoutRegardToCase) {
    vtest::TempDir d;
    std::ofstream(d.path() / "Names.txt") << "x";
    EXPECT_EQ(FindFileNoCase(d.path(), "NAMES.TXT"), d.path() / "Names.txt");
    EXPECT_EQ(FindFileNoCase(d.path(), "log.txt"), d.path() / "log.txt");
    EXPECT_EQ(ResolveNoCase(d.path() / "names.TXT"), d.path() / "Names.txt");
}

TEST(Rewrite, ReplacesContentAndKeepsPermissions) {
    vtest::TempDir d;
    auto f = d.path() / "NAMES.TXT";
    std::ofstream(f) << "old";
    ::chmod(f.c_str(), 0640);
    std::string err;
    ASSERT_TRUE(RewriteFileAtomic(f, "new content\r\n", &err)) << err;
    EXPECT_EQ(slurp(f), "new content\r\n");
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Rewrite, InterruptedBeforeTheRenameLeavesTheOldFileWhole) {
    vtest::TempDir d;
    auto f = d.path() / "NAMES.TXT";
    std::ofstream(f) << "the old file\r\n";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The process dies between the complete temporary file and the rename.
        SetRewriteInterruptHook([](const std::filesystem::path&) -> bool { _exit(3); });
        RewriteFileAtomic(f, std::string(100000, 'x'));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(slurp(f), "the old file\r\n");

    SetRewriteInterruptHook([](const std::filesystem::path&) { return false; });
    EXPECT_FALSE(RewriteFileAtomic(f, "replacement"));
    SetRewriteInterruptHook(nullptr);
    EXPECT_EQ(slurp(f), "the old file\r\n");
}

// A report is replaced without a flush first, by trading places with the
// old file: when Commit returns the old file's name is gone, nothing is
// left beside the new one, and a reader that had the old file open (a
// viewer, a printout) reads it to its end as it was.
TEST(Rewrite, AReplacedReportLeavesNothingBesideAndItsReaderReadsOn) {
    vtest::TempDir d;
    const auto f = d.path() / "DAILY.TXT";
    const std::string old = std::string(3 << 20, 'o') + "\r\n";
    std::ofstream(f, std::ios::binary) << old;
    std::ifstream reader(f, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    for (int round = 0; round < 2; ++round) {
        FileRewriter w(f);
        w.FlushBeforeReplacing(false);
        ASSERT_TRUE(w.Append("new report " + std::to_string(round) + "\r\n"));
        std::string err;
        ASSERT_TRUE(w.Commit(&err)) << err;
        EXPECT_EQ(slurp(f), "new report " + std::to_string(round) + "\r\n");
        int entries = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d.path())) ++entries;
        EXPECT_EQ(entries, 1);
    }
    const std::string read(std::istreambuf_iterator<char>(reader), {});
    EXPECT_EQ(read, old);
}

// Removing or renaming over a file whose space is freed later: the names
// are as unlink() and rename() leave them when the call returns, a failure
// changes nothing, and a symbolic link is removed or replaced itself.
TEST(Rewrite, NamesGoAtOnceWhenTheFreeingIsLeftForLater) {
    vtest::TempDir d;
    const auto a = d.path() / "a.txt", b = d.path() / "b.txt", link = d.path() / "link.txt";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    ASSERT_TRUE(RenameFreeingLater(a, b));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(slurp(b), "a");
    errno = 0;
    EXPECT_FALSE(RenameFreeingLater(a, b));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(slurp(b), "a");

    std::filesystem::create_symlink(b, link);
    std::ofstream(a) << "new";
    ASSERT_TRUE(RenameFreeingLater(a, link));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(link), "new");
    EXPECT_EQ(slurp(b), "a");

    std::filesystem::create_symlink(b, a);
    ASSERT_TRUE(RemoveFreeingLater(a));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(a)));
    EXPECT_EQ(slurp(b), "a");
    ASSERT_TRUE(RemoveFreeingLater(b));
    errno = 0;
    EXPECT_FALSE(RemoveFreeingLater(b));
    EXPECT_EQ(errno, ENOENT);
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d.path())) ++entries;
    EXPECT_EQ(entries, 1);  // link.txt
}

// A backup made as a second name of a file: the target becomes that file,
// whatever it was, and nothing is left beside it.
TEST(Rewrite, ALinkedBackupIsTheSameFileAndLeavesNothingBeside) {
    vtest::TempDir d;
    const auto from = d.path() / "Namebak1.txt", to = d.path() / "Namebak2.txt";
    std::ofstream(from) << "newer";
    std::ofstream(to) << "older";
    auto entries = [&] {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d.path())) ++n;
        return n;
    };
    auto inode = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(LinkFileAtomic(from, to));
    EXPECT_EQ(slurp(to), "newer");
    EXPECT_EQ(inode(to), inode(from));
    // Once more while both names are already the one file: a rename between
    // them would do nothing and leave its temporary name behind.
    ASSERT_TRUE(LinkFileAtomic(from, to));
    EXPECT_EQ(entries(), 2);

    // A symbolic link is followed: the target is the file it names.
    const auto link = d.path() / "NAMES.TXT", real = d.path() / "real.txt";
    std::ofstream(real) << "names";
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(LinkFileAtomic(link, to));
    EXPECT_FALSE(std::filesystem::is_symlink(to));
    EXPECT_EQ(inode(to), inode(real));

    // Refused (no such file, a rewrite interrupted): the target as it was.
    EXPECT_FALSE(LinkFileAtomic(d.path() / "missing.txt", to));
    SetRewriteInterruptHook([](const std::filesystem::path&) { return false; });
    EXPECT_FALSE(LinkFileAtomic(from, to));
    SetRewriteInterruptHook(nullptr);
    EXPECT_EQ(slurp(to), "names");
    EXPECT_EQ(entries(), 4);
}

TEST(Rewrite, FailsCleanlyInAMissingDirectory) {
    vtest::TempDir d;
    std::string err;
    EXPECT_FALSE(RewriteFileAtomic(d.path() / "nope" / "x.txt", "a", &err));
    EXPECT_NE(err.find("x.txt"), std::string::npos);
    TextFileContent c;
    EXPECT_FALSE(ReadTextFile(d.path() / "missing.txt", c, &err));
}

TEST(Append, TwoProcessesLeaveWholeLines) {
    vtest::TempDir d;
    auto f = d.path() / "LOG.TXT";
    constexpr int kRecords = 10000;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            std::string rec = std::string(k == 0 ? "AAAA" : "BBBB") + std::string(60, k == 0 ? 'a' : 'b') + "\r\n";
            for (int i = 0; i < kRecords; ++i)
                if (!AppendRecord(f, rec)) _exit(1);
            _exit(0);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        waitpid(kid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TextFileContent c;
    ASSERT_TRUE(ReadTextFile(f, c));
    ASSERT_EQ(c.lines.size(), 2u * kRecords);
    int a = 0, b = 0;
    for (auto& l : c.lines) {
        if (l == "AAAA" + std::string(60, 'a'))
            ++a;
        else if (l == "BBBB" + std::string(60, 'b'))
            ++b;
        else
            ADD_FAILURE() << "torn line: " << l;
    }
    EXPECT_EQ(a, kRecords);
    EXPECT_EQ(b, kRecords);
}

}  // namespace
