// The streaming line reader: a text file read in blocks, one line at a time,
// with the line ends SplitLines knows (CR LF, LF, or a lone CR). No string is
// kept per line: each line is a view into the reader's block, valid until
// the next call. Large files (a LOG.TXT of a million lines, a NAMES.TXT of
// 100,000 employees) are read this way with memory near one block.
//
//   LineReader r;
//   if (!r.Open(path, &error)) ...;
//   std::string_view line;
//   while (r.Next(line)) { ... DecodeLineBytes(line) when the text is needed ... }
//   if (r.Failed()) ... r.Error() ...;
//
// A UTF-8 byte-order mark at the start is skipped. A UTF-16LE file (with its
// byte-order mark) is given out converted to UTF-8, line by line as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/textfile.h"

namespace velmora {

class LineReader {
public:
    explicit LineReader(std::size_t blockSize = std::size_t{1} << 20);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens the file (closing any earlier one). False with the reason when it
    // cannot be opened.
    bool Open(const std::filesystem::path& path, std::string* error = nullptr);
    // Reads from a descriptor the caller keeps open (from its current
    // position); the reader does not close it.
    void Attach(int fd);
    // Opens the file `other` has open, with a position of its own from the
    // start: the same file even when its path names another one by now.
    bool OpenAgain(const LineReader& other, std::string* error = nullptr);
    // Gives out nothing of the file beyond its first `bytes` bytes (raised
    // again at any time): a reader that follows another one through the
    // same file, limited to what that one consumed, sees the lines that one
    // saw, also while the file grows.
    void LimitTo(std::uint64_t bytes) { limit_ = bytes; }
    // Goes on at byte `offset` of the file, where line `lineCount` + 1
    // begins (as Consumed() and LineCount() of a reader of the same file
    // gave them together): the lines before it are not read. Nothing when
    // this reader is there or past it already.
    void SkipTo(std::uint64_t offset, std::uint64_t lineCount);
    void Close();

    // Reads lines out of `bytes` as if they stood at byte `offset` of a
    // file whose start lies before them (no byte-order mark is looked for):
    // a run of whole lines NextRun gave out, read apart from the file.
    // LineCount() counts from 0, Consumed() from `offset`.
    void AttachBytes(std::string&& bytes, std::uint64_t offset);
    // Gives the bytes back (for the next run); the reader is closed.
    std::string DetachBytes();

    // The unread bytes up to and including the last LF of the next block
    // of about `about` bytes (more when no LF comes in it; at the end of the
    // file the rest, whatever it ends with): whole lines, cut where any
    // reader of the file cuts them too. Their lines are not counted in
    // LineCount(). False at the end of the file, after a failed read, and
    // for a UTF-16 file (nothing is given out then and Next() reads on).
    bool NextRun(std::string& run, std::size_t about);

    // The next line without its end; false at the end of the file, or when a
    // read failed (then Failed() is true). A last line without an end counts.
    bool Next(std::string_view& line);

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    // The system's error number of that failure (errno), 0 when none.
    int ErrorNumber() const { return errorNumber_; }
    TextEncoding Encoding() const { return encoding_; }
    // Bytes of the file consumed by the lines given out so far (their line
    // ends included; for UTF-16 files the count of the file's bytes as well).
    std::uint64_t Consumed() const { return bufOffset_ + pos_; }
    // Lines given out so far.
    std::uint64_t LineCount() const { return lines_; }

private:
    bool fill();
    void begin();
    bool nextUtf16(std::string_view& line);

    std::filesystem::path path_;
    int fd_ = -1;
    bool ownFd_ = false;
    bool memory_ = false;  // reading bytes given by AttachBytes
    bool started_ = false;
    bool eof_ = false;
    bool failed_ = false;
    std::string error_;
    int errorNumber_ = 0;
    TextEncoding encoding_ = TextEncoding::SystemCodePage;
    std::size_t blockSize_;
    std::string buf_;      // raw bytes not yet given out start at pos_
    std::size_t pos_ = 0;
    std::string utf8Line_;  // the converted line of a UTF-16 file
    std::uint64_t bufOffset_ = 0;  // file offset of buf_[0]
    std::uint64_t lines_ = 0;
    std::uint64_t limit_ = UINT64_MAX;
    bool atLimit_ = false;  // the last fill stopped at the limit
};

}  // namespace velmora
