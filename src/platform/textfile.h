// Text files as the program keeps them: CR LF line ends, lines in UTF-8 or,
// failing that, Windows-1252; "Unicode" files in UTF-16LE with a byte-order
// mark. Rewrites are atomic, appends are single locked writes, names are
// matched without regard to case.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// --- encodings -------------------------------------------------------------
// No byte from 0x80 up (looked at eight bytes at a time). Here, so that
// the many short pieces a report line is made of are looked at in place.
inline bool IsAsciiText(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}
bool IsValidUtf8(std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);
// Characters without a Windows-1252 form become '?'.
std::string Utf8ToCp1252(std::string_view text);
// A line's bytes as text: UTF-8 when valid, Windows-1252 otherwise.
std::string DecodeLineBytes(std::string_view bytes);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The text in UTF-16LE, without a byte-order mark (pieces of a longer text).
std::string EncodeUtf16Le(std::string_view text);
inline constexpr std::string_view Utf16LeBom = "\xFF\xFE";
// Byte-order mark FF FE followed by the text in UTF-16LE.
std::string EncodeUtf16LeWithBom(std::string_view text);
bool HasUtf16LeBom(std::string_view bytes);
// A whole file's bytes as UTF-8 text with its line ends as they are:
// UTF-16LE after its byte-order mark, UTF-8 after its mark, otherwise as
// DecodeLineBytes reads it (UTF-8 when valid, Windows-1252 otherwise).
std::string DecodeTextKeepingLineEnds(std::string_view bytes);
// Number of UTF-16 code units the text takes (the length the program counts).
std::size_t Utf16Length(std::string_view text);
// The first n characters (code points) of a UTF-8 text; a stray byte counts
// as one character.
std::string Utf8Prefix(std::string_view text, std::size_t n);

enum class TextEncoding { SystemCodePage, Utf16Le, Utf8Bom };

struct TextFileContent {
    std::vector<std::string> lines;  // UTF-8, without line ends
    TextEncoding encoding = TextEncoding::SystemCodePage;
};

// Splits decoded text into lines at CR LF, LF or CR. A final line end does
// not give an empty last line.
std::vector<std::string> SplitLines(std::string_view text);
// Decodes a whole file's bytes (byte-order marks honoured) into lines.
TextFileContent DecodeTextBytes(std::string_view bytes);
// Reads a file; false (with a reason) when it cannot be read. Never writes.
bool ReadTextFile(const std::filesystem::path& path, TextFileContent& out, std::string* error = nullptr);
bool ReadFileBytes(const std::filesystem::path& path, std::string& out, std::string* error = nullptr);
// Lines joined with CR LF after each, in the given encoding.
std::string EncodeLines(const std::vector<std::string>& lines, TextEncoding encoding);

// --- writing ---------------------------------------------------------------
// Replaces the file's content: a temporary file in the same directory is
// written, flushed and synced, given the old file's permissions, renamed over
// the old file, and the directory is synced. On failure the old file stays.
bool RewriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);
// The same, telling which step failed and the temporary file's name, for
// callers whose messages name the step.
enum class RewriteStep { None, Create, Write, Rename };
bool RewriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                       RewriteStep* failedStep, std::filesystem::path* tempPath);
// The same for a file made beside a shared file (a backup of it, say): a new
// file takes the group and permissions of `shared`; an existing one keeps
// its own.
bool RewriteFileAtomicBeside(const std::filesystem::path& path, std::string_view bytes,
                             const std::filesystem::path& shared, std::string* error = nullptr);
// Replaces `path` by a second name of the file `from` (a hard link, made
// under a temporary name beside `path` and renamed over it): the copy a
// backup needs when `from` is only ever replaced by rename, never written in
// place, and without writing its bytes again. A `from` that is a symbolic
// link is followed. False when the file system cannot (another device, no
// links) or a step fails; `path` is then as it was, and the caller copies.
bool LinkFileAtomic(const std::filesystem::path& from, const std::filesystem::path& path);
// unlink() and rename() over a file, the file that loses its last name
// being freed on a thread of its own: its name is gone when they return,
// the freeing of its space on the disk (tens of milliseconds for a large
// file) goes on after. False with errno set as the call left it.
bool RemoveFreeingLater(const std::filesystem::path& path);
bool RenameFreeingLater(const std::filesystem::path& from, const std::filesystem::path& to);
// The same for a file of secrets: the new file is readable and writable by
// its owner only from the moment it is made, whatever the old one allowed.
bool RewritePrivateFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);
// The files beside `path` named as the temporary files of its rewrites
// (".NAME.tmpDIGITS", the name matched without regard to case), in name
// order: what a rewrite cut short (a kill, a power cut) leaves, or one under
// way.
std::vector<std::filesystem::path> RewriteTempFilesOf(const std::filesystem::path& path);
// Removes them. Only for a file that one writer owns: a rewrite under way
// elsewhere would lose its temporary file.
void RemoveLeftoverRewrites(const std::filesystem::path& path);
// The new file of a rewrite (open at `fd`) takes what the old file had
// (`old`, from stat): its owner and group where this process may give them
// (as root or as the owner), its group otherwise (a member of the group may
// give it), and its permissions. False when the permissions could not be set.
bool GiveAttributesOf(int fd, const struct stat& old);
// A file the program makes beside a shared file (a backup, the pending
// records, a lock) takes the shared file's group, where this process may
// give it, and its read and write permissions. False when `shared` is not
// there or the permissions could not be set.
bool TakeGroupAndModeOf(int fd, const std::filesystem::path& shared);
// Flushes the directory that holds `path` to disk, so a rename or removal
// there survives a power cut.
void SyncDirectoryOf(const std::filesystem::path& path);
// The file a rewrite of `path` replaces: `path` itself, or the file a
// symbolic link names (so the link stays). A dangling link gets its target.
std::filesystem::path ReplacedFileOf(const std::filesystem::path& path);
// A rewrite written in pieces, for files too large to gather first: the
// bytes go through a buffer to a temporary file beside the target, and
// Commit() syncs it, gives it the old file's permissions and renames it over
// the target, as RewriteFileAtomic does. Until then the old file stays whole;
// a writer that is abandoned or destroyed uncommitted removes its temporary
// file. After a failure every call answers false and Error() says why. The
// rewrite interrupt hook (below) applies to it as to RewriteFileAtomic.
class FileRewriter {
public:
    explicit FileRewriter(std::filesystem::path target, std::size_t bufferSize = std::size_t{1} << 18);
    ~FileRewriter();
    FileRewriter(const FileRewriter&) = delete;
    FileRewriter& operator=(const FileRewriter&) = delete;

    bool Append(std::string_view bytes);
    // Whether Commit forces the new file to the disk before the rename
    // (on unless switched off): off for a file made again at any time from
    // others, which must only never be seen half written.
    void FlushBeforeReplacing(bool on) { flushFirst_ = on; }
    // Writes what is buffered and replaces the target (an empty file when
    // nothing was appended). A second call after success does nothing.
    bool Commit(std::string* error = nullptr);
    void Abandon();

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    // The system's error number (errno) of the first failure, 0 when none.
    int ErrorNumber() const { return errorNumber_; }
    const std::filesystem::path& Target() const { return target_; }

private:
    bool open();
    bool flush();
    void fail(const std::string& error);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::size_t bufferSize_;
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
    bool done_ = false;
    bool flushFirst_ = true;
    std::string error_;
    int errorNumber_ = 0;
};
// Writes every byte to the descriptor, going on after interruptions.
bool WriteAllBytes(int fd, std::string_view bytes);
// The same for a large file that is flushed after: the disk's writing of
// every few megabytes is started as soon as they are written (without
// waiting for it), so the flush waits for the last part only.
bool WriteAllBytesStartingWriteback(int fd, std::string_view bytes);
// Reads the descriptor to its end, going on after interruptions. On failure
// errno tells why and `out` holds what came before.
bool ReadAllBytes(int fd, std::string& out);
// WriteAllBytes at a byte offset of the file (the descriptor's position stays).
bool WriteAllBytesAt(int fd, std::string_view bytes, off_t offset);
// Appends with one write while holding an advisory lock; creates the file.
bool AppendRecord(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// Test hook: called after the temporary file of a rewrite is complete and
// before the rename; returning false abandons the rewrite as a failure.
using RewriteInterruptHook = bool (*)(const std::filesystem::path& temp);
void SetRewriteInterruptHook(RewriteInterruptHook hook);
// What the hook says for `temp` (true without a hook), for writers that
// rename their own temporary files.
bool RewriteMayGoOn(const std::filesystem::path& temp);

// --- names -----------------------------------------------------------------
// The entry of `dir` whose name equals `name` without regard to case, or
// dir/name when there is none (the name to create).
std::filesystem::path FindFileNoCase(const std::filesystem::path& dir, std::string_view name);
// Same for a full path: its last component is looked up in its directory.
std::filesystem::path ResolveNoCase(const std::filesystem::path& path);

// True when group or others may change the file or directory (or when it
// cannot be told): such a file is not started as a program.
bool WritableByOthers(const std::filesystem::path& path);

std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
std::string Trim(std::string_view s);  // blanks (spaces and tabs) at both ends
// The same, as a view into s; here, as every field of every log line is cut with it.
inline std::string_view TrimView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace velmora
