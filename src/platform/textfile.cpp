#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "platform/file_lock.h"

namespace velmora {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; returns false when invalid.
bool nextUtf8(std::string_view s, std::size_t& i, char32_t& c) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    }
    int n;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    for (int k = 1; k <= n; ++k) {
        if (i + k >= s.size()) return false;
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n + 1;
    return true;
}

std::string errnoText(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

RewriteInterruptHook gInterruptHook = nullptr;

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAllBytes(int fd, std::string& out) {
    out.clear();
    // Room for a regular file at once: one block of memory, not a string
    // grown by doubling, whose steps may stay with the heap that gave them.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) out.reserve(static_cast<std::size_t>(st.st_size - at) + 1);
    }
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAllBytesAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    char32_t c;
    while (i < bytes.size())
        if (!nextUtf8(bytes, i, c)) return false;
    return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        if (b >= 0x80 && b < 0xA0) c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b;
        appendUtf8(out, c);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        if (!nextUtf8(text, i, c)) {
            out += '?';
            ++i;
            continue;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        auto it = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
        out += (it != std::end(kCp1252High) && c != 0) ? static_cast<char>(0x80 + (it - std::begin(kCp1252High)))
                                                       : '?';
    }
    return out;
}

std::string DecodeLineBytes(std::string_view bytes) {
    return IsAsciiText(bytes) || IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII go across as they are.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            std::size_t j = i;
            while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) ++j;
            out.append(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
            continue;
        }
        char32_t c;
        if (!nextUtf8(text, i, c)) {
            auto b = static_cast<unsigned char>(text[i]);
            c = (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80]) ? kCp1252High[b - 0x80] : b;
            ++i;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string EncodeUtf16Le(std::string_view text) {
    std::u16string u = Utf8ToUtf16(text);
    std::string out(2 * u.size(), '\0');
    char* p = out.data();
    for (char16_t c : u) {
        *p++ = static_cast<char>(c & 0xFF);
        *p++ = static_cast<char>(c >> 8);
    }
    return out;
}

std::string EncodeUtf16LeWithBom(std::string_view text) { return std::string(Utf16LeBom) + EncodeUtf16Le(text); }

bool HasUtf16LeBom(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xFE;
}

std::string DecodeTextKeepingLineEnds(std::string_view bytes) {
    if (HasUtf16LeBom(bytes)) {
        std::u16string u((bytes.size() - 2) / 2, u'\0');
        for (std::size_t k = 0; k < u.size(); ++k)
            u[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * k]) |
                                         (static_cast<unsigned char>(bytes[3 + 2 * k]) << 8));
        return Utf16ToUtf8(u);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return DecodeLineBytes(bytes);
}

std::size_t Utf16Length(std::string_view text) {
    return IsAsciiText(text) ? text.size() : Utf8ToUtf16(text).size();
}

std::string Utf8Prefix(std::string_view text, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++count;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    const char* base = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    while (start < size) {
        // The next LF, and a CR before it, end the line.
        const void* lf = std::memchr(base + start, '\n', size - start);
        std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
        if (const void* cr = std::memchr(base + start, '\r', end - start))
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        if (end == size) break;
        lines.emplace_back(text.substr(start, end - start));
        start = end + (base[end] == '\r' && end + 1 < size && base[end + 1] == '\n' ? 2 : 1);
    }
    if (start < size) lines.emplace_back(text.substr(start));
    return lines;
}

TextFileContent DecodeTextBytes(std::string_view bytes) {
    TextFileContent content;
    if (HasUtf16LeBom(bytes)) {
        content.encoding = TextEncoding::Utf16Le;
        content.lines = SplitLines(DecodeTextKeepingLineEnds(bytes));
        return content;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        content.encoding = TextEncoding::Utf8Bom;
        bytes.remove_prefix(3);
    }
    // Decide line by line: one line in Windows-1252 does not spoil the rest.
    content.lines = SplitLines(bytes);
    for (std::string& l : content.lines)
        if (!IsAsciiText(l) && !IsValidUtf8(l)) l = Cp1252ToUtf8(l);
    return content;
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errnoText("Cannot open", path);
        return false;
    }
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errnoText("Cannot read", path);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReadTextFile(const std::filesystem::path& path, TextFileContent& out, std::string* error) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    out = DecodeTextBytes(bytes);
    return true;
}

std::string EncodeLines(const std::vector<std::string>& lines, TextEncoding encoding) {
    std::string text;
    for (auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    switch (encoding) {
    case TextEncoding::Utf16Le: return EncodeUtf16LeWithBom(text);
    case TextEncoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
    default: return text;
    }
}

std::filesystem::path ReplacedFileOf(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
    resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved;
}

void SetRewriteInterruptHook(RewriteInterruptHook hook) { gInterruptHook = hook; }

bool RewriteMayGoOn(const std::filesystem::path& temp) { return !gInterruptHook || gInterruptHook(temp); }

bool RewriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    return RewriteFileAtomic(path, bytes, error, nullptr, nullptr);
}

namespace {

// The temporary file of a rewrite: hidden, beside the target, a random tail
// (the process's own: a forked process draws other names than its parent).
std::filesystem::path rewriteTempPath(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    static std::mt19937_64 rng{std::random_device{}()};
    const uint64_t tail = rng() ^ (static_cast<uint64_t>(::getpid()) * 0x9e3779b97f4a7c15ull);
    return dir / ("." + path.filename().string() + ".tmp" + std::to_string(tail % 1000000000));
}

// True for the name of a temporary file of a rewrite of the file `name`.
bool isRewriteTempOf(const std::string& candidate, const std::string& name) {
    const std::string prefix = "." + name + ".tmp";
    if (candidate.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(candidate[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    for (std::size_t i = prefix.size(); i < candidate.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(candidate[i]))) return false;
    return true;
}

// A new temporary file for a rewrite of `path`, made with O_EXCL; a name a
// leftover of an interrupted run holds is passed over.
int createRewriteTemp(const std::filesystem::path& path, std::filesystem::path& temp) {
    int fd = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        temp = rewriteTempPath(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    return fd;
}

// What the new file of a rewrite takes: the old file's owner, group and
// permissions; for a file made anew, those a file beside it would take (the
// group and permissions of `like` when given and there), 0644 otherwise.
struct NewFileAttributes {
    bool private_ = false;
    bool hadOld = false;
    struct stat old {};
    std::filesystem::path like;
};

NewFileAttributes attributesFor(const std::filesystem::path& path, const std::filesystem::path& like = {}) {
    NewFileAttributes a;
    a.hadOld = ::stat(path.c_str(), &a.old) == 0;
    a.like = like;
    return a;
}

bool giveAttributes(int fd, const NewFileAttributes& a) {
    if (a.private_) return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (a.hadOld) return GiveAttributesOf(fd, a.old);
    if (!a.like.empty() && TakeGroupAndModeOf(fd, a.like)) return true;
    return ::fchmod(fd, 0644) == 0;
}

}  // namespace

std::vector<std::filesystem::path> RewriteTempFilesOf(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const std::string name = path.filename().string();
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (isRewriteTempOf(it->path().filename().string(), name) && it->is_regular_file(kind))
            found.push_back(dir / it->path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void RemoveLeftoverRewrites(const std::filesystem::path& path) {
    bool removed = false;
    for (const auto& leftover : RewriteTempFilesOf(path)) {
        std::error_code ec;
        if (std::filesystem::remove(leftover, ec)) removed = true;
    }
    if (removed) SyncDirectoryOf(path);
}

void SyncDirectoryOf(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

namespace {

bool rewriteAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                   RewriteStep* failedStep, std::filesystem::path* tempPath, const NewFileAttributes& attributes) {
    RewriteStep dummyStep;
    if (!failedStep) failedStep = &dummyStep;
    *failedStep = RewriteStep::None;
    std::filesystem::path temp;
    int fd = createRewriteTemp(path, temp);
    if (tempPath) *tempPath = temp;
    if (fd < 0) {
        if (error) *error = errnoText("Cannot create", temp);
        *failedStep = RewriteStep::Create;
        return false;
    }
    bool ok = WriteAllBytes(fd, bytes) && ::fsync(fd) == 0 && giveAttributes(fd, attributes);
    int savedErrno = errno;
    ::close(fd);
    if (ok && gInterruptHook && !gInterruptHook(temp)) {
        ok = false;
        savedErrno = EINTR;
    }
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        *failedStep = ok ? RewriteStep::Rename : RewriteStep::Write;
        if (ok) savedErrno = errno;
        ::unlink(temp.c_str());
        errno = savedErrno;
        if (error) *error = errnoText("Cannot write", path);
        return false;
    }
    SyncDirectoryOf(path);
    return true;
}

}  // namespace

bool RewriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                       RewriteStep* failedStep, std::filesystem::path* tempPath) {
    return rewriteAtomic(path, bytes, error, failedStep, tempPath, attributesFor(path));
}

bool RewriteFileAtomicBeside(const std::filesystem::path& path, std::string_view bytes,
                             const std::filesystem::path& shared, std::string* error) {
    return rewriteAtomic(path, bytes, error, nullptr, nullptr, attributesFor(path, shared));
}

namespace {

// The file `path` names, held open for reading when it is a plain file on
// a disk of this machine; -1 otherwise. A symbolic link is not followed: a
// rename replaces the link. A file on a network share is not held: its
// server frees it, and some shares refuse to replace a file that is open
// or keep it under another name until it is closed.
int holdFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    struct statfs fs {};
    constexpr unsigned long nfs = 0x6969, smb = 0x517B, cifs = 0xFF534D42, smb2 = 0xFE534D42, fuse = 0x65735546;
    bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fstatfs(fd, &fs) == 0;
    if (held) {
        const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
        held = type != nfs && type != smb && type != cifs && type != smb2 && type != fuse;
    }
    if (!held) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes a held file on a thread of its own: where its last name is gone,
// the close frees its space, which for a large file on the disk takes tens
// of milliseconds. A process that ends first has the system free it.
void closeLater(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

// `call` (an unlink or a rename) with the file it drops held open, to be
// closed later; where the call fails with the file held, it is let go and
// the call tried once more as it would have been made.
template <class Call>
bool freeingLater(const std::filesystem::path& dropped, Call call) {
    const int held = holdFile(dropped);
    if (call()) {
        closeLater(held);
        return true;
    }
    if (held < 0) return false;
    ::close(held);
    return call();
}

}  // namespace

bool RemoveFreeingLater(const std::filesystem::path& path) {
    return freeingLater(path, [&] { return ::unlink(path.c_str()) == 0; });
}

bool RenameFreeingLater(const std::filesystem::path& from, const std::filesystem::path& to) {
    return freeingLater(to, [&] { return ::rename(from.c_str(), to.c_str()) == 0; });
}

bool LinkFileAtomic(const std::filesystem::path& from, const std::filesystem::path& path) {
    struct stat source {}, target {};
    if (::stat(from.c_str(), &source) != 0 || !S_ISREG(source.st_mode)) return false;
    // Already the same file: rename() of two names of one file does nothing.
    if (::stat(path.c_str(), &target) == 0 && target.st_dev == source.st_dev && target.st_ino == source.st_ino)
        return true;
    std::filesystem::path temp;
    bool linked = false;
    for (int attempt = 0; attempt < 20 && !linked; ++attempt) {
        temp = rewriteTempPath(path);
        linked = ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST) return false;
    }
    if (!linked) return false;
    if ((gInterruptHook && !gInterruptHook(temp)) || !RenameFreeingLater(temp, path)) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectoryOf(path);
    return true;
}

bool RewritePrivateFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    NewFileAttributes a;
    a.private_ = true;
    return rewriteAtomic(path, bytes, error, nullptr, nullptr, a);
}

bool GiveAttributesOf(int fd, const struct stat& old) {
    // Owner and group as before where this process may give them (root, or
    // the owner itself); otherwise at least the group, which a member of it
    // may give. The permissions follow, since a change of owner clears
    // set-id bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not a member of the group: the file keeps this process's group.
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool TakeGroupAndModeOf(int fd, const std::filesystem::path& shared) {
    struct stat st {};
    if (::stat(shared.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not a member of the group: the file keeps this process's group.
    }
    return ::fchmod(fd, st.st_mode & 0777) == 0;
}

// --- FileRewriter ------------------------------------------------------------

FileRewriter::FileRewriter(std::filesystem::path target, std::size_t bufferSize)
    : target_(std::move(target)), bufferSize_(bufferSize < 4096 ? 4096 : bufferSize) {}

FileRewriter::~FileRewriter() { Abandon(); }

bool FileRewriter::open() {
    if (fd_ >= 0) return true;
    if (failed_ || done_) return false;
    fd_ = createRewriteTemp(target_, temp_);
    if (fd_ < 0) {
        fail(errnoText("Cannot create", temp_));
        return false;
    }
    return true;
}

void FileRewriter::fail(const std::string& error) {
    failed_ = true;
    if (error_.empty()) {
        error_ = error;
        errorNumber_ = errno;
    }
    buffer_.clear();
}

namespace {

// Starts the disk's writing of a growing file every few megabytes (without
// waiting for it), so the flush before the rename waits for the last part
// only, not for a whole large report at once.
void startWriteback(int fd, std::size_t justWritten) {
    constexpr off_t step = off_t{8} << 20;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) return;
    const off_t before = end - static_cast<off_t>(justWritten);
    if (end / step == before / step) return;
    const off_t from = before / step * step;
    ::sync_file_range(fd, from, end - from, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

bool WriteAllBytesStartingWriteback(int fd, std::string_view bytes) {
    constexpr std::size_t step = std::size_t{8} << 20;
    while (!bytes.empty()) {
        const std::string_view part = bytes.substr(0, step);
        if (!WriteAllBytes(fd, part)) return false;
        startWriteback(fd, part.size());
        bytes.remove_prefix(part.size());
    }
    return true;
}

bool FileRewriter::flush() {
    if (buffer_.empty()) return !failed_;
    if (!open()) return false;
    if (!WriteAllBytes(fd_, buffer_)) {
        fail(errnoText("Cannot write", temp_));
        return false;
    }
    if (flushFirst_) startWriteback(fd_, buffer_.size());
    buffer_.clear();
    return true;
}

bool FileRewriter::Append(std::string_view bytes) {
    if (failed_ || done_) return false;
    if (buffer_.capacity() < bufferSize_) buffer_.reserve(bufferSize_);
    if (buffer_.size() + bytes.size() > bufferSize_ && !flush()) return false;
    if (bytes.size() >= bufferSize_) {
        if (!open() || !WriteAllBytes(fd_, bytes)) {
            if (!failed_) fail(errnoText("Cannot write", temp_));
            return false;
        }
        if (flushFirst_) startWriteback(fd_, bytes.size());
        return true;
    }
    buffer_.append(bytes);
    return true;
}

bool FileRewriter::Commit(std::string* error) {
    if (done_ && !failed_) return true;
    bool ok = !failed_ && open() && flush();
    if (ok && ((flushFirst_ && ::fsync(fd_) != 0) || !giveAttributes(fd_, attributesFor(target_)))) {
        fail(errnoText("Cannot write", target_));
        ok = false;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (ok && gInterruptHook && !gInterruptHook(temp_)) {
        errno = EINTR;
        fail(errnoText("Cannot write", target_));
        ok = false;
    }
    // A file that is not forced to the disk first trades places with the
    // one it replaces (the old one then goes under the temporary name):
    // a plain rename over an existing file makes some file systems write
    // the new file out there and then, which for a large report costs more
    // than making it. Where the exchange is not to be had, it is renamed.
    bool exchanged = false;
    if (ok && !flushFirst_)
        exchanged = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0;
    if (ok && !exchanged && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail(errnoText("Cannot write", target_));
        ok = false;
    }
    // The old file, put aside under the temporary name by the exchange.
    if (exchanged) RemoveFreeingLater(temp_);
    else if (!ok && !temp_.empty()) ::unlink(temp_.c_str());
    if (ok && flushFirst_) SyncDirectoryOf(target_);
    done_ = true;
    if (!ok && error) *error = error_;
    return ok;
}

void FileRewriter::Abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
    done_ = true;
    buffer_.clear();
}

bool AppendRecord(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    bool lockFailed = false;
    int fd = OpenLockedForAppend(
        path,
        [](int d) {
            while (::flock(d, LOCK_EX) != 0)
                if (errno != EINTR) return false;
            return true;
        },
        &lockFailed);
    if (fd < 0) {
        if (error) *error = errnoText(lockFailed ? "Cannot lock" : "Cannot open", path);
        return false;
    }
    bool ok = WriteAllBytes(fd, bytes);
    if (!ok && error) *error = errnoText("Cannot write", path);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok;
}

std::string ToUpperAscii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string ToLowerAscii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

bool WritableByOthers(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;  // unknown counts as unsafe
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::filesystem::path FindFileNoCase(const std::filesystem::path& dir, std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exact = dir / std::string(name);
    if (fs::exists(exact, ec)) return exact;
    std::string want = ToLowerAscii(name);
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (ToLowerAscii(it->path().filename().string()) == want) return dir / it->path().filename();
    }
    return exact;
}

std::filesystem::path ResolveNoCase(const std::filesystem::path& path) {
    return FindFileNoCase(path.parent_path(), path.filename().string());
}

}  // namespace velmora
