#include "core/line_reader.h"
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/temp_dir.h"

// --- the streaming line reader ------------------------------------------------

namespace {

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
    for (const std::string& text : texts)
        for (std::size_t block : {16u, 17u, 18u, 31u, 1u << 20}) {
            writeBytes(p, text);
            std::uint64_t consumed = 0;
            EXPECT_EQ(readAllLines(p, block, &consumed), velmora::SplitLines(text)) << "block " << block;
            EXPECT_EQ(consumed, text.size());
        }
    // Random mixes of short lines and line ends.
    std::mt19937 rng(7);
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
                seen.emplace_back(line);
                if (k == 1) {
                    // More is written, then another file takes the path.
                    std::ofstream(p, std::ios::binary | std::ios::app) << "more\r\n";
                    writeBytes(dir.path() / "new.txt", "other\r\n");
                    std::filesystem::rename(dir.path() / "new.txt", p);
                }
                second.LimitTo(first.Consumed());
                ASSERT_TRUE(second.Next(line)) << k;
                followed.emplace_back(line);
            }
            EXPECT_FALSE(second.Next(line));
            EXPECT_EQ(followed, seen) << "block " << block;
            EXPECT_EQ(second.Consumed(), first.Consumed());
        }
}

// A second reader sent on to where a line began for the first one (its
// byte and line count) gives that line and the ones after it, however far
// ahead of its block that is, in every encoding.
TEST(LineReader, ASecondReaderSkipsToWhereALineBegan) {
    velmora::vtest::TempDir dir;
    const auto p = dir.path() / "t.txt";
    std::string mixed;
    for (int k = 0; k < 60; ++k) mixed += "line " + std::to_string(k) + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
    const std::vector<std::string> texts = {
        mixed, "\xEF\xBB\xBF" + mixed, "a\r\n\r\nb\r\r\nc",
        velmora::EncodeUtf16LeWithBom("Zo\xc3\xab, A\r\n\xe5\x93\xa1\rlast\r\n" + mixed),
    };
    for (const std::string& text : texts)
        for (std::size_t block : {16u, 17u, 1u << 20}) {
            writeBytes(p, text);
            velmora::LineReader first(block);
            ASSERT_TRUE(first.Open(p));
            std::vector<std::pair<std::uint64_t, std::uint64_t>> starts;
            std::vector<std::string> lines;
            std::string_view line;
            for (;;) {
                const std::pair<std::uint64_t, std::uint64_t> at{first.Consumed(), first.LineCount()};
                if (!first.Next(line)) break;
                starts.push_back(at);
                lines.emplace_back(line);
            }
            // Every second line, then on from the last one read.
            velmora::LineReader second(block);
            ASSERT_TRUE(second.OpenAgain(first));
            for (std::size_t k = 0; k < lines.size(); k += 2) {
                second.SkipTo(starts[k].first, starts[k].second);
                ASSERT_TRUE(second.Next(line)) << k;
                EXPECT_EQ(line, lines[k]) << "block " << block << " line " << k;
                EXPECT_EQ(second.LineCount(), k + 1);
            }
            second.SkipTo(0, 0);  // behind it: nothing changes
            std::vector<std::string> rest;
            while (second.Next(line)) rest.emplace_back(line);
            const std::size_t lastRead = (lines.size() - 1) / 2 * 2;
            EXPECT_EQ(rest, std::vector<std::string>(lines.begin() + static_cast<long>(lastRead) + 1, lines.end()));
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
    for (std::size_t block : {16u, 17u, 19u, 1u << 20}) {
        writeBytes(p, utf16);
        std::uint64_t consumed = 0;
        EXPECT_EQ(readAllLines(p, block, &consumed), (std::vector<std::string>{"Zoë, A", "員工", "last"}));
        EXPECT_EQ(consumed, utf16.size());
    }
    velmora::LineReader r;
    std::string error;
    EXPECT_FALSE(r.Open(dir.path() / "missing.txt", &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    std::string_view line;
    EXPECT_FALSE(r.Next(line));
}

// A file given out in runs of whole lines, each run read apart, gives the
// lines, line starts and counts one reader of the whole file gives.
TEST(LineReader, RunsOfWholeLinesReadApartGiveTheFilesLines) {
    velmora::vtest::TempDir dir;
    const auto p = dir.path() / "t.txt";
    std::string mixed;
    for (int k = 0; k < 60; ++k) mixed += "line " + std::to_string(k) + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
    const std::vector<std::string> texts = {
        mixed, "\xEF\xBB\xBF" + mixed, "a\r\n\r\nb\r\r\nc", mixed + "no end", "\r\r\r\n\n",
        std::string(100, 'x') + "\n" + mixed,  // a line longer than a run
        "only\rlone\rcarriage\rreturns\r",
    };
    for (const std::string& text : texts)
        for (std::size_t block : {16u, 17u, 1u << 20})
            for (std::size_t about : {1u, 7u, 40u, 1u << 20}) {
                writeBytes(p, text);
                velmora::LineReader whole(block);
                ASSERT_TRUE(whole.Open(p));
                std::vector<std::pair<std::uint64_t, std::string>> expected;
                std::string_view line;
                for (std::uint64_t at = whole.Consumed(); whole.Next(line); at = whole.Consumed())
                    expected.emplace_back(at, std::string(line));
                // The whole file's reader has not passed the byte-order mark
                // yet when it is asked where its first line begins.
                if (text.rfind("\xEF\xBB\xBF", 0) == 0) expected[0].first = 3;

                velmora::LineReader runs(block);
                ASSERT_TRUE(runs.Open(p));
                std::vector<std::pair<std::uint64_t, std::string>> got;
                std::string run;
                std::uint64_t linesBefore = 0;
                while (runs.NextRun(run, about)) {
                    ASSERT_FALSE(run.empty());
                    const std::uint64_t offset = runs.Consumed() - run.size();
                    velmora::LineReader apart;
                    apart.AttachBytes(std::move(run), offset);
                    for (std::uint64_t at = apart.Consumed(); apart.Next(line); at = apart.Consumed())
                        got.emplace_back(at, std::string(line));
                    linesBefore += apart.LineCount();
                    run = apart.DetachBytes();
                }
                EXPECT_FALSE(runs.Failed());
                EXPECT_EQ(got, expected) << "block " << block << " about " << about;
                EXPECT_EQ(linesBefore, expected.size());
                EXPECT_EQ(runs.Consumed(), whole.Consumed());
            }
    // A UTF-16 file has no runs: its lines are read one by one.
    writeBytes(p, velmora::EncodeUtf16LeWithBom("one\r\ntwo\r\n"));
    velmora::LineReader r;
    ASSERT_TRUE(r.Open(p));
    std::string run;
    EXPECT_FALSE(r.NextRun(run, 1u << 20));
    EXPECT_EQ(r.Encoding(), velmora::TextEncoding::Utf16Le);
    std::string_view line;
    ASSERT_TRUE(r.Next(line));
    EXPECT_EQ(line, "one");
}
