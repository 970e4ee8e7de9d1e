/*
 * Checks text decoding, encoding, line splitting, file rewriting, appending and the streaming line
 * reader with GoogleTest, mostly on real files in temporary directories. SplitLines serves as the
 * reference for LineReader: the same bytes must give the same lines whatever the block size. The
 * crash and concurrency tests fork child processes, which leave through _exit, and the parent
 * judges them by exit status and by the file they leave. The rewrite interrupt hook is state that
 * outlives a call, so a test that sets it in the parent must clear it again.
 */
#include "core/textfile.h"
#include "core/line_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Stream buffer iterators skip no whitespace, so line ends are compared exactly. A file that can't
// be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Encodings, Utf8OrWindows1252PerLine) {
    // The literal is split before "e" because a hex escape takes every hex digit that follows, and
    // \x9Fe would be one escape too large for a char.
    auto c = DecodeTextBytes("Gr\xC3\xBC\xC3\x9F" "e\r\nM\xFCller \x80\r\nplain\n");
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.lines[0], "Grüße");
    EXPECT_EQ(c.lines[1], "Müller €");
    EXPECT_EQ(c.lines[2], "plain");
    // One line that isn't valid UTF-8 is enough to give the whole content this encoding, though
    // the first line was decoded as UTF-8.
    EXPECT_EQ(c.encoding, TextEncoding::SystemCodePage);
    EXPECT_EQ(Utf8ToCp1252("Müller €"), "M\xFCller \x80");
    EXPECT_EQ(Utf8ToCp1252("中"), "?");
}

TEST(Encodings, Utf16WithByteOrderMarkRoundTrips) {
    std::vector<std::string> lines = {"Zhang 张伟", "emoji 😀", ""};
    std::string bytes = EncodeLines(lines, TextEncoding::Utf16Le);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The explicit length 4 is needed: without it the string would stop at the first zero byte.
    EXPECT_EQ(bytes.substr(2, 4), std::string("Z\0h\0", 4));
    auto c = DecodeTextBytes(bytes);
    EXPECT_EQ(c.encoding, TextEncoding::Utf16Le);
    EXPECT_EQ(c.lines, lines);
    // The emoji lies beyond U+FFFF and takes a surrogate pair, so 2 + 1 = 3 units.
    EXPECT_EQ(Utf16Length("😀a"), 3u);
    EXPECT_EQ(EncodeLines({"a", "b"}, TextEncoding::SystemCodePage), "a\r\nb\r\n");
}

TEST(Encodings, LineSplitting) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A line end closes a line and doesn't open another: two CRLFs give "a" and one empty line,
    // not two.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
    // C0 AF carries the bits of 0x2F, a slash, which must be written as one byte.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));  // cut short
}

TEST(FileNames, FoundWithoutRegardToCase) {
    vtest::TempDir d;
    std::ofstream(d.path() / "Names.txt") << "x";
    EXPECT_EQ(FindFileNoCase(d.path(), "NAMES.TXT"), d.path() / "Names.txt");
    // With no match, the path comes back with the name as it was asked for.
    EXPECT_EQ(FindFileNoCase(d.path(), "log.txt"), d.path() / "log.txt");
    EXPECT_EQ(ResolveNoCase(d.path() / "names.TXT"), d.path() / "Names.txt");
}

TEST(Rewrite, ReplacesContentAndKeepsPermissions) {
    vtest::TempDir d;
    auto f = d.path() / "NAMES.TXT";
    // The stream is a temporary, so the file is flushed and closed before the next statement.
    std::ofstream(f) << "old";
    ::chmod(f.c_str(), 0640);
    std::string err;
    ASSERT_TRUE(RewriteFileAtomic(f, "new content\r\n", &err)) << err;
    EXPECT_EQ(slurp(f), "new content\r\n");
    struct stat st {};
    ::stat(f.c_str(), &st);
    // The mask drops the file type bits that st_mode also holds.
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
    // The hook is set in the child only, so the parent's copy stays untouched. Its explicit bool
    // return type is needed because the body has no return statement.
    if (pid == 0) {
        // The process dies between the complete temporary file and the rename.
        SetRewriteInterruptHook([](const std::filesystem::path&) -> bool { _exit(3); });
        RewriteFileAtomic(f, std::string(100000, 'x'));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 3 proves that the hook ran; 0 would mean the rewrite returned without reaching it.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(slurp(f), "the old file\r\n");

    // A hook that returns false makes the rewrite report failure and leave the old content in
    // place.
    SetRewriteInterruptHook([](const std::filesystem::path&) { return false; });
    EXPECT_FALSE(RewriteFileAtomic(f, "replacement"));
    SetRewriteInterruptHook(nullptr);
    EXPECT_EQ(slurp(f), "the old file\r\n");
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
            // A record is 4 + 60 + 2 = 66 bytes. Each process has its own letters, so a mixed line
            // matches neither pattern below.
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
    // Together with the total of 20000 lines, these counts rule out lost, doubled and mixed
    // records.
    EXPECT_EQ(a, kRecords);
    EXPECT_EQ(b, kRecords);
}

}  // namespace

// --- the streaming line reader ------------------------------------------------

namespace {

// The view owns no text, so each line is copied before the next call to Next. The consumed count
// is taken after the last line.
std::vector<std::string> readAllLines(const std::filesystem::path& p, std::size_t block, std::uint64_t* consumed = nullptr) {
    velmora::LineReader r(block);
    std::vector<std::string> out;
    EXPECT_TRUE(r.Open(p));
    std::string_view line;
    while (r.Next(line)) out.emplace_back(line);
    EXPECT_FALSE(r.Failed()) << r.Error();
    if (consumed) *consumed = r.Consumed();
    return out;
}

void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST(LineReader, GivesTheLinesSplitLinesGivesAtEveryBlockBoundary) {
    velmora::vtest::TempDir dir;
    const auto p = dir.path() / "t.txt";
    // Line ends of every kind, next to each other and at the very end.
    const std::vector<std::string> texts = {
        "", "a", "a\r\n", "a\r", "a\n\n", "\r\n\r\n", "ab\r\ncd\ref\ngh", "x\r\r\ny\n\rz", "last\r",
        std::string(100, 'q') + "\r\n" + std::string(37, 'w'),
    };
    // Small blocks make line ends fall on or across block edges, while 1 << 20 holds any of these
    // texts whole.
    for (const std::string& text : texts)
        for (std::size_t block : {16u, 17u, 18u, 31u, 1u << 20}) {
            writeBytes(p, text);
            std::uint64_t consumed = 0;
            EXPECT_EQ(readAllLines(p, block, &consumed), velmora::SplitLines(text)) << "block " << block;
            EXPECT_EQ(consumed, text.size());
        }
    // Random mixes of short lines and line ends.
    std::mt19937 rng(7);
    // The fixed seed repeats the same texts on every run. Half of the four characters picked from
    // are CR or LF, so empty lines and adjoining line ends are frequent.
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 120);
        for (int i = 0; i < n; ++i) text += "ab\r\n"[rng() % 4];
        writeBytes(p, text);
        EXPECT_EQ(readAllLines(p, 16 + rng() % 5), velmora::SplitLines(text)) << round;
    }
}

// A second reader opened on the first one's file and limited to what the
// first consumed gives the same lines, one step behind, however the line
// ends meet the blocks, while the file grows and after its path names a
// new file.
TEST(LineReader, ASecondReaderFollowsTheFirstThroughTheSameFile) {
    velmora::vtest::TempDir dir;
    const auto p = dir.path() / "t.txt";
    const std::vector<std::string> texts = {
        "a\r\nb", "ab\r\ncd\ref\ngh\r", "x\r\r\ny\n\rz\r\n", std::string(40, 'q') + "\r\n" + std::string(37, 'w'),
        velmora::EncodeUtf16LeWithBom("Zo\xc3\xab, A\r\n\xe5\x93\xa1\rlast"),
    };
    for (const std::string& text : texts)
        for (std::size_t block : {16u, 17u, 19u, 1u << 20}) {
            writeBytes(p, text);
            velmora::LineReader first(block), second(block);
            ASSERT_TRUE(first.Open(p));
            ASSERT_TRUE(second.OpenAgain(first));
            std::vector<std::string> seen, followed;
            std::string_view line;
            for (int k = 0; first.Next(line); ++k) {
                // Copied at once, because the second reader overwrites the same view below.
                seen.emplace_back(line);
                // By now both readers have the file open, so the rename changes only what the path
                // names. In the UTF-16 text the six appended bytes form three units, and CR LF
                // becomes 0x0A0D, which is no line end.
                if (k == 1) {
                    // More is written, then another file takes the path.
                    std::ofstream(p, std::ios::binary | std::ios::app) << "more\r\n";
                    writeBytes(dir.path() / "new.txt", "other\r\n");
                    std::filesystem::rename(dir.path() / "new.txt", p);
                }
                // The limit must move before the second reader is asked: it then has exactly one
                // more line to give, even if that line has no line end.
                second.LimitTo(first.Consumed());
                ASSERT_TRUE(second.Next(line)) << k;
                followed.emplace_back(line);
            }
            EXPECT_FALSE(second.Next(line));
            // Comparing with what the first reader saw, not with a fixed list, holds whether or
            // not it picked up the appended bytes.
            EXPECT_EQ(followed, seen) << "block " << block;
            EXPECT_EQ(second.Consumed(), first.Consumed());
        }
}

TEST(LineReader, ByteOrderMarksAndAMissingFile) {
    velmora::vtest::TempDir dir;
    const auto p = dir.path() / "t.txt";
    writeBytes(p, "\xEF\xBB\xBFone\r\ntwo\r\n");
    EXPECT_EQ(readAllLines(p, 16), (std::vector<std::string>{"one", "two"}));
    // UTF-16LE as the program writes "Unicode" files: given out as UTF-8.
    const std::string utf16 = velmora::EncodeUtf16LeWithBom("Zoë, A\r\n員工\rlast");
    // Blocks of 17 and 19 bytes can't hold a whole number of two-byte units, so a character may be
    // cut at a block's edge.
    for (std::size_t block : {16u, 17u, 19u, 1u << 20}) {
        writeBytes(p, utf16);
        std::uint64_t consumed = 0;
        EXPECT_EQ(readAllLines(p, block, &consumed), (std::vector<std::string>{"Zoë, A", "員工", "last"}));
        // Consumed counts bytes of the file, not of the UTF-8 given out: 15 units make 30 bytes,
        // plus 2 for the mark, 32 in all.
        EXPECT_EQ(consumed, utf16.size());
    }
    velmora::LineReader r;
    std::string error;
    EXPECT_FALSE(r.Open(dir.path() / "missing.txt", &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    std::string_view line;
    // After a failed Open, Next reports no line.
    EXPECT_FALSE(r.Next(line));
}
