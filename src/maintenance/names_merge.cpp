#include "maintenance/names_merge.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/employee_table.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/names_lock.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "maintenance/work_beside_events.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr int16_t kErrorSeconds = 3;
constexpr int16_t kDuplicateSeconds = 2;
constexpr int kFlagComma = 14;
// How often the merge starts again when NAMES.TXT changes meanwhile.
constexpr int kMergePasses = 5;

NamesMergeView& nullView() {
    static NamesMergeView v;
    return v;
}

std::string_view trimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

bool isComment(std::string_view line) {
    return !line.empty() && (line[0] == '#' || line[0] == '/' || line[0] == ';' || line[0] == '\'');
}

// Cuts the next field from `rem`: the trimmed text before a comma that is not
// its first character (true, `rem` moves past the comma), or else the whole
// trimmed remainder (false, nothing follows).
bool cutField(std::string_view& rem, std::string& field) {
    const std::size_t c = rem.find(',');
    if (c != std::string_view::npos && c >= 1) {
        field.assign(TrimView(rem.substr(0, c)));
        rem.remove_prefix(c + 1);
        return true;
    }
    field.assign(TrimView(rem));
    rem = {};
    return false;
}

// The last name of a names line and the remainder after its comma (a view
// into the line); false for comments and lines that name nobody.
bool cutLastName(std::string_view raw, std::string& last, std::string_view& rem) {
    const std::string_view line = TrimView(raw);
    if (line.empty() || isComment(line)) return false;
    const std::size_t c = line.find(',');
    if (c == std::string_view::npos || c < 1) return false;
    last.assign(TrimView(line.substr(0, c)));
    if (last.empty()) return false;
    rem = line.substr(c + 1);
    return true;
}

// Index of the n-th comma of `s`, npos when there are fewer.
std::size_t nthComma(std::string_view s, int n) {
    std::size_t p = std::string::npos;
    std::size_t from = 0;
    for (int k = 0; k < n; ++k) {
        if (from >= s.size()) return std::string::npos;
        p = s.find(',', from);
        if (p == std::string::npos) return p;
        from = p + 1;
    }
    return p;
}

// A plain decimal number: optional sign, digits, optional fraction.
bool readNumber(std::string_view text, double& value) {
    if (text.empty()) return false;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
    }
    if (!digits || i != text.size()) return false;
    value = std::strtod(std::string(text).c_str(), nullptr);
    return true;
}

// Length in characters of UTF-8 text.
std::size_t charCount(std::string_view s) {
    if (IsAsciiText(s)) return s.size();
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void padTo(std::string& s, std::size_t chars) {
    const std::size_t n = charCount(s);
    if (n < chars) s.append(chars - n, ' ');
}

bool canOpen(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// True when the directory can be listed and holds anything.
bool listsAnything(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec && it != fs::directory_iterator();
}

// Backups before the run, each of a file that exists over the one before:
// written whole beside the backup and renamed over it, so that a kill leaves
// the earlier backup. Each gives an empty text when done, else the message
// that says why not (naming the files); none shows anything itself (they run
// beside the window thread).
std::string copyFailureText(const fs::path& from, const fs::path& to, const std::string& error) {
    const auto p = error.rfind(": ");
    return "Could not copy " + from.filename().string() + " to " + to.filename().string() + " (" +
           (p == std::string::npos ? error : error.substr(p + 2)) + "), so the names were not merged.";
}

// Namebak1.txt over Namebak2.txt. Namebak1.txt is only ever replaced by a
// rename, never written in place, so Namebak2.txt can be a second name of
// the same file, which costs no writing; where the file system has no such
// names, the bytes are copied (through `bytes`).
std::string backUpOlder(const fs::path& from, const fs::path& to, std::string& bytes) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return {};
    if (LinkFileAtomic(from, ReplacedFileOf(to))) return {};
    std::string error;
    if (ReadFileBytes(from, bytes, &error) && RewriteFileAtomicBeside(ReplacedFileOf(to), bytes, from, &error))
        return {};
    return copyFailureText(from, to, error);
}

// NAMES.TXT over Namebak1.txt, in three steps: its bytes are written beside
// the backup (`copy`) while the merge reads the file; the copy takes the
// backup's place once the read succeeded; and its bytes are flushed to the
// disk while the stations are merged (`flushed`, open on the new backup),
// and with them the rename, by a sync of the directory.
// They need to be on the disk only before NAMES.TXT is replaced: until
// then NAMES.TXT holds them itself. NAMES.TXT is always copied, never
// given a second name: another program may add to it in place.
std::string prepareNewer(const fs::path& from, const fs::path& to, std::string& bytes, NamesTempFile& copy) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return {};
    const fs::path target = ReplacedFileOf(to);
    std::string error;
    // The bytes go from file to file inside the system, without passing
    // through this process; where it cannot, they are read and written.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.ok() && ::fstat(in.get(), &st) == 0) {
        if (!copy.Write(target, std::string_view(), target, from, error, false)) return copyFailureText(from, to, error);
        off_t left = st.st_size;
        while (left > 0) {
            const ssize_t n = ::copy_file_range(in.get(), nullptr, copy.Descriptor(), nullptr,
                                                static_cast<std::size_t>(left), 0);
            if (n <= 0) break;
            left -= n;
            ::sync_file_range(copy.Descriptor(), st.st_size - left - n, n, SYNC_FILE_RANGE_WRITE);
        }
        if (left == 0) return {};
        copy.Drop();
    }
    if (ReadFileBytes(from, bytes, &error) && copy.Write(target, bytes, target, from, error, false)) return {};
    return copyFailureText(from, to, error);
}

std::string backUpNewer(const fs::path& from, const fs::path& to, NamesTempFile& copy, UniqueFd& flushed) {
    if (!copy.Holds()) return {};
    flushed.reset(::dup(copy.Descriptor()));
    if (flushed.ok() && RewriteMayGoOn(copy.Path()) && copy.RenameOverTarget(false)) return {};
    const std::string error = "Cannot write " + to.string() + ": " + std::strerror(errno);
    flushed.reset();
    copy.Drop();
    return copyFailureText(from, to, error);
}

// Memory reserved for a large buffer or table, not yet written, is taken
// in large pages where the system has them: a names file of 100,000
// employees fills some 16,000 pages of 4 KB otherwise, one fault each.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kRestBlock = std::size_t{16} << 20;
void takeLargePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t kLarge = kLargePage;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Pending window events run this often while the merge works, so the window
// repaints and the station timers keep running.
constexpr auto kEventsEvery = std::chrono::milliseconds(20);

// The modification date and time of a file as text (to the nanosecond, with
// its size), empty when it is not a file. A station's copy sent from the
// server keeps the server file's time and size.
std::string fileTimeText(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." + std::to_string(st.st_mtim.tv_nsec) +
           " " + std::to_string(static_cast<long long>(st.st_size));
}

struct TooManyRecords : std::runtime_error {
    TooManyRecords() : std::runtime_error("more records than the table holds") {}
};

// A hash of the bytes; every bit of them reaches the high bits, which
// choose the slot in the tables below.
std::uint64_t hashOf(std::string_view bytes) {
    std::uint64_t h = std::hash<std::string_view>{}(bytes);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// The hash of the last name, a NUL and the first name (the key by which
// duplicate names are told).
std::uint64_t namesHash(const MergeRecord& r) {
    char joined[128];
    const std::size_t n = r.LastName.size() + 1 + r.FirstName.size();
    if (n > sizeof joined) return hashOf(r.LastName + '\0' + r.FirstName);
    std::memcpy(joined, r.LastName.data(), r.LastName.size());
    joined[r.LastName.size()] = '\0';
    std::memcpy(joined + r.LastName.size() + 1, r.FirstName.data(), r.FirstName.size());
    return hashOf(std::string_view(joined, n));
}
std::uint64_t idHash(const MergeRecord& r) { return hashOf(r.EmployeeId); }

// The merge table by names and by ID, so that a station line finds the
// record a search in index order finds, without that search: for each key
// the places that held it; the lowest place that still holds it is the
// answer. A place whose record no longer has the key is dropped when met; a
// record that takes a key is added under it.
//
// Each of the two tables is one flat array of slots (open addressing,
// linear probing, at most half full), a slot being 32 bits of the key's
// hash and the place: no allocation per key, and a look-up touches one or
// two cache lines of it.
class MergeIndex {
public:
    explicit MergeIndex(const std::vector<MergeRecord>& records) : records_(records) {
        std::size_t size = 1024;
        while (size < 2 * records.size() + 64) size *= 2;
        byNames_.slots.assign(size, kFree);
        byId_.slots.assign(size, kFree);
        for (std::size_t k = 0; k < records.size(); ++k) Add(k);
    }

    // The first place whose names or whose ID equal the station record's,
    // the names being compared first at each place; npos when none.
    std::size_t Find(const MergeRecord& s, bool& byNames) {
        const std::size_t names = lowest(byNames_, namesHash(s), namesHash, [&](const MergeRecord& k) {
            return k.LastName == s.LastName && k.FirstName == s.FirstName;
        });
        const std::size_t id =
            lowest(byId_, idHash(s), idHash, [&](const MergeRecord& k) { return k.EmployeeId == s.EmployeeId; });
        byNames = names <= id;
        return std::min(names, id);
    }

    // The record at `place` is new or has new names or a new ID.
    void Add(std::size_t place) {
        const MergeRecord& r = records_[place];
        add(byNames_, tagOf(namesHash(r)), place);
        add(byId_, tagOf(idHash(r)), place);
    }

private:
    // A slot: the tag (the hash's high 32 bits) above, the place + 1 below.
    static constexpr std::uint64_t kFree = 0;
    static constexpr std::uint64_t kGone = ~std::uint64_t{0};
    struct Table {
        std::vector<std::uint64_t> slots;  // a power of two of them
        std::size_t used = 0;              // slots not free (gone ones too)
    };

    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    static void add(Table& t, std::uint32_t tag, std::size_t place) {
        if (2 * (t.used + 1) > t.slots.size()) grow(t);
        const std::uint64_t entry = (std::uint64_t{tag} << 32) | (place + 1);
        const std::size_t mask = t.slots.size() - 1;
        std::size_t i = tag & mask;
        for (; t.slots[i] != kFree; i = (i + 1) & mask)
            if (t.slots[i] == entry) return;  // held already
        t.slots[i] = entry;
        ++t.used;
    }

    // Twice the slots; the gone ones are left out.
    static void grow(Table& t) {
        std::vector<std::uint64_t> old(t.slots.size() * 2, kFree);
        old.swap(t.slots);
        t.used = 0;
        const std::size_t mask = t.slots.size() - 1;
        for (std::uint64_t entry : old) {
            if (entry == kFree || entry == kGone) continue;
            std::size_t i = static_cast<std::uint32_t>(entry >> 32) & mask;
            while (t.slots[i] != kFree) i = (i + 1) & mask;
            t.slots[i] = entry;
            ++t.used;
        }
    }

    template <class HashOfRecord, class Holds>
    std::size_t lowest(Table& t, std::uint64_t hash, HashOfRecord hashOfRecord, Holds holds) {
        const std::uint32_t tag = tagOf(hash);
        const std::size_t mask = t.slots.size() - 1;
        std::size_t best = std::string::npos;
        for (std::size_t i = tag & mask; t.slots[i] != kFree; i = (i + 1) & mask) {
            const std::uint64_t entry = t.slots[i];
            if (entry == kGone || static_cast<std::uint32_t>(entry >> 32) != tag) continue;
            const std::size_t place = static_cast<std::size_t>(entry & 0xFFFFFFFFu) - 1;
            if (place >= best) continue;
            const MergeRecord& r = records_[place];
            if (holds(r))
                best = place;
            else if (tagOf(hashOfRecord(r)) != tag)
                t.slots[i] = kGone;  // the record took another key since
        }
        return best;
    }

    const std::vector<MergeRecord>& records_;
    Table byNames_, byId_;
};

}  // namespace

namespace {

// The rest of a line as the table keeps it is made in `out`: `rest`, with
// room for its padding (and `more` bytes) made once; then padTo.
void startRest(std::string& out, std::string_view rest, std::size_t more = 0) {
    out.clear();
    out.reserve(std::max(rest.size() + more, RestOfLineLength));
    out.assign(rest);
}

// The update flag of a station line's rest: true when the field after the
// 14th comma (from `q` + 1 to `next`) is a number, with the flag's value.
bool findStationUpdateFlag(std::string_view rest, std::size_t& q, std::size_t& next, bool& flagOn) {
    flagOn = false;
    q = nthComma(rest, kFlagComma);
    if (q == std::string_view::npos) return false;
    next = rest.find(',', q + 1);
    const std::string_view text =
        TrimView(rest.substr(q + 1, next == std::string_view::npos ? std::string_view::npos : next - q - 1));
    double value = 0;
    if (!readNumber(text, value)) return false;
    flagOn = value != 0;
    return true;
}

// The flag field from `q` + 1 to `next` replaced by " 0".
void clearStationUpdateFlag(std::string& rest, std::size_t q, std::size_t next) {
    rest.replace(q + 1, (next == std::string::npos ? rest.size() : next) - (q + 1), " 0");
}

// The lines of a names file one at a time, in UTF-8 (a line that is not
// UTF-8 read as Windows-1252; a UTF-16 file converted as it is read), while
// `each` answers true. False when the file could not be read to its end.
// `utf8` tells that the reader's lines are UTF-8 already.
template <class Each>
bool eachNamesLine(LineReader& reader, bool utf8, Each each) {
    std::string decoded;
    std::string_view line;
    while (reader.Next(line)) {
        if (!utf8 && reader.Encoding() != TextEncoding::Utf16Le && !IsAsciiText(line) && !IsValidUtf8(line)) {
            decoded = Cp1252ToUtf8(line);
            line = decoded;
        }
        if (!each(line)) return true;
    }
    return !reader.Failed();
}

}  // namespace

std::string FitRestOfLine(std::string_view rest) {
    std::string s;
    startRest(s, rest);
    padTo(s, RestOfLineLength);
    return s;
}

bool TakeStationUpdateFlag(std::string& rest, bool& flagOn) {
    std::size_t q = 0, next = 0;
    if (!findStationUpdateFlag(rest, q, next, flagOn)) return false;
    clearStationUpdateFlag(rest, q, next);
    return true;
}

void MergeRestStore::Free::operator()(char* p) const { ::operator delete(p, std::align_val_t{kLargePage}); }

std::string_view MergeRestStore::Keep(std::string_view text) {
    if (current_ < blocks_.size() && blocks_[current_].size - used_ < text.size()) ++current_, used_ = 0;
    // A block of its own for a rest longer than a block.
    while (current_ < blocks_.size() && blocks_[current_].size < text.size()) ++current_;
    if (current_ >= blocks_.size()) {
        const std::size_t size = std::max(kRestBlock, (text.size() + kLargePage - 1) / kLargePage * kLargePage);
        Block b;
        b.bytes.reset(static_cast<char*>(::operator new(size, std::align_val_t{kLargePage})));
        b.size = size;
        takeLargePages(b.bytes.get(), size);
        blocks_.push_back(std::move(b));
        current_ = blocks_.size() - 1;
        used_ = 0;
    }
    char* at = blocks_[current_].bytes.get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

void MergeRestStore::Clear() {
    current_ = 0;
    used_ = 0;
}

NamesMerge::NamesMerge(NamesMergeView* view) : view_(view) {}

NamesMerge::~NamesMerge() {
    if (backupFlush_.joinable()) backupFlush_.join();
}

bool NamesMerge::backupFlushed() {
    if (backupFlush_.joinable()) whileEventsRun([this] { backupFlush_.join(); });
    if (backupFlushFailed_.empty()) return true;
    ShowMessage(backupFlushFailed_, kErrorSeconds);
    backupFlushFailed_.clear();
    return false;
}

NamesMergeView& NamesMerge::view() { return view_ ? *view_ : nullView(); }

bool NamesMerge::ReadServerNames() {
    const fs::path path = NamesFilePathNow();
    const std::string shown = path.string();
    view().SetFileLabel(shown);
    Records.clear();
    ServerFileTime.clear();
    ServerReadFailed = true;
    if (!canOpen(path)) {
        ShowMessage("Error opening server file " + shown, kErrorSeconds);
        return false;
    }
    // The stamp is taken before the content: a change after it is seen by
    // the check before the rewrite.
    serverStamp_ = NamesFileStamp(path);
    // Read a block at a time as the lines are taken: no copy of the whole
    // file is held beside the table.
    LineReader reader;
    std::vector<MergeRecord> table;
    table.reserve(MergeCapacity);
    takeLargePages(table.data(), table.capacity() * sizeof(MergeRecord));
    bool tooMany = false;
    std::string field, made;
    Rests.Clear();
    const bool read = reader.Open(path) && eachNamesLine(reader, false, [&](std::string_view raw) {
        letEventsRunInLoop();
        std::string_view rem;
        MergeRecord r;
        if (!cutLastName(raw, r.LastName, rem)) return true;
        if (table.size() >= MergeCapacity) {
            tooMany = true;
            return false;
        }
        r.FirstName = "zzz";
        bool more = cutField(rem, field);
        if (!field.empty()) r.FirstName = field;
        bool idRead = false;
        if (more && !field.empty()) {
            more = cutField(rem, field);
            if (!field.empty()) r.EmployeeId = field, idRead = true;
            if (more && !field.empty()) {
                const std::string_view rest = trimLeft(rem);
                startRest(made, rest);
                // The update flag reads 0.
                const std::size_t q = nthComma(rest, kFlagComma);
                if (q != std::string_view::npos && rest.size() >= q + 3 &&
                    std::isdigit(static_cast<unsigned char>(rest[q + 2])))
                    made[q + 1] = ' ', made[q + 2] = '0';
                padTo(made, RestOfLineLength);
                r.RestOfLine = Rests.Keep(made);
            }
        }
        if (!idRead) r.EmployeeId = " " + std::to_string(table.size());
        if (r.RestOfLine.empty()) r.RestOfLine = Rests.Keep(FitRestOfLine(""));
        table.push_back(std::move(r));
        return true;
    });
    if (tooMany) {
        ShowMessage("Error 2 reading server file " + shown +
                        " . Make sure there are no extra carrage returns at the end of the file, and that there "
                        "are less than the maximim number of names.",
                    kErrorSeconds);
        return false;
    }
    if (!read) {
        ShowMessage("Error reading server file " + shown, kErrorSeconds);
        return false;
    }
    Records = std::move(table);
    view().SetLinesLabel(std::to_string(Records.size()));
    ServerFileTime = fileTimeText(path);
    ServerReadFailed = false;
    return true;
}

void NamesMerge::MergeStationNames(const fs::path& stationFile) {
    const std::string shown = stationFile.string();
    view().SetFileLabel(shown);
    view().SetLinesLabel("");
    if (!canOpen(stationFile)) {
        ShowMessage("Error opening test station file " + shown, kErrorSeconds);
        return;
    }
    // Read a block at a time as the lines are merged. A file that cannot be
    // read to its end changes nothing: the records it changed are put back
    // as they were and the ones it added are taken out again.
    LineReader reader;
    if (!reader.Open(stationFile)) {
        ShowMessage("Error reading test station file " + shown, kErrorSeconds);
        return;
    }
    const std::size_t before = Records.size();
    std::vector<std::pair<std::size_t, MergeRecord>> replaced;  // in the order replaced
    auto replace = [&](std::size_t place) -> MergeRecord& {
        if (place < before) replaced.emplace_back(place, Records[place]);
        return Records[place];
    };
    long long counted = 0;
    std::string made;
    try {
        MergeIndex index(Records);
        MergeRecord s;
        const bool read = eachNamesLine(reader, false, [&](std::string_view raw) {
            // A stop asked for ends the station here; nothing is written.
            if (letEventsRunInLoop()) return false;
            if (isComment(TrimView(raw))) return true;
            view().SetLinesLabel(std::to_string(++counted));
            std::string_view rem;
            if (!cutLastName(raw, s.LastName, rem)) return true;
            if (!cutField(rem, s.FirstName) || s.FirstName.empty()) return true;
            if (!cutField(rem, s.EmployeeId) || s.EmployeeId.empty()) return true;
            const std::string_view rest = trimLeft(rem);
            bool flagOn = false;
            std::size_t q = 0, next = 0;
            const bool flagged = findStationUpdateFlag(rest, q, next, flagOn);
            // The rest as the table keeps it, made only where it is kept.
            auto takeRest = [&](std::string_view& into) {
                startRest(made, rest, 2);
                if (flagged) clearStationUpdateFlag(made, q, next);
                padTo(made, RestOfLineLength);
                into = Rests.Keep(made);
            };

            bool byNames = false;
            const std::size_t found = index.Find(s, byNames);
            if (found != std::string::npos) {
                if (flagOn && byNames) {
                    MergeRecord& k = replace(found);
                    k.EmployeeId = s.EmployeeId;
                    takeRest(k.RestOfLine);
                    index.Add(found);
                } else if (flagOn) {
                    MergeRecord& k = replace(found);
                    k.LastName = s.LastName;
                    k.FirstName = s.FirstName;
                    takeRest(k.RestOfLine);
                    index.Add(found);
                }
                return true;
            }
            if (Records.size() >= MergeCapacity) throw TooManyRecords();
            takeRest(s.RestOfLine);
            Records.push_back(std::move(s));
            s = MergeRecord();
            index.Add(Records.size() - 1);
            return true;
        });
        if (!read) {
            for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) Records[it->first] = std::move(it->second);
            Records.resize(before);
            ShowMessage("Error reading test station file " + shown, kErrorSeconds);
        }
    } catch (const std::exception&) {
        ShowMessage("Error reading test station file " + shown, kErrorSeconds);
    }
}

namespace {

// Removes every later record whose key equals an earlier one's; `tell` is
// called for each removal, grouped by the record that stays, in index order.
// `hash` gives a record's key's hash, `key` the key itself.
template <class Hash, class Key, class Tell, class Tick>
void removeDuplicates(std::vector<MergeRecord>& records, Hash hash, Key key, Tell tell, Tick tick) {
    const std::size_t n = records.size();
    if (n < 2) return;
    // The first record of each key, in a flat table of 32 bits of the key's
    // hash and the place (at most half full): one pass, and the keys
    // themselves are made and compared only where those bits meet. (No
    // table of strings: the pass stays linear as the table outgrows the
    // caches.)
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    const std::size_t mask = size - 1;
    std::vector<std::uint64_t> firstOf(size, 0);  // tag above, place + 1 below; 0 free
    std::vector<std::pair<std::size_t, std::size_t>> removals;  // the record that stays, the one that goes
    std::string k;
    for (std::size_t j = 0; j < n; ++j) {
        tick();
        const auto tag = static_cast<std::uint32_t>(hash(records[j]) >> 32);
        bool made = false, same = false;
        std::size_t i = tag & mask;
        for (; firstOf[i] != 0; i = (i + 1) & mask) {
            if (static_cast<std::uint32_t>(firstOf[i] >> 32) != tag) continue;
            const std::size_t keeper = static_cast<std::size_t>(firstOf[i] & 0xFFFFFFFFu) - 1;
            if (!made) k = key(records[j]), made = true;
            if (key(records[keeper]) == k) {
                removals.emplace_back(keeper, j);
                same = true;
                break;
            }
        }
        if (!same) firstOf[i] = (std::uint64_t{tag} << 32) | (j + 1);
    }
    if (removals.empty()) return;
    std::stable_sort(removals.begin(), removals.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> removed(n, false);
    for (const auto& [keeper, j] : removals) {
        tell(records[j], records[keeper]);
        removed[j] = true;
    }
    std::size_t kept = 0;
    for (std::size_t j = 0; j < n; ++j)
        if (!removed[j]) {
            if (kept != j) records[kept] = std::move(records[j]);
            ++kept;
        }
    records.resize(kept);
}

// The line of a record as NAMES.TXT holds it, without its line end,
// appended to `text`.
void appendNameRecord(std::string& text, const MergeRecord& r) {
    const std::size_t start = text.size();
    text += r.LastName;
    text += ", ";
    text += r.FirstName;
    text += ", ";
    const std::size_t chars = charCount(std::string_view(text).substr(start));
    if (chars < 21) text.append(21 - chars, ' ');
    text += r.EmployeeId;
    text += ", ";
    text += r.RestOfLine;
}

}  // namespace

void NamesMerge::RemoveDuplicateNames() {
    removeDuplicates(
        Records, namesHash, [](const MergeRecord& r) { return r.LastName + '\0' + r.FirstName; },
        [](const MergeRecord& gone, const MergeRecord&) {
            ShowMessage("Removing duplicate name " + gone.LastName + ", " + gone.FirstName, kDuplicateSeconds);
        },
        [this] { letEventsRunInLoop(); });
}

void NamesMerge::RemoveDuplicateIds() {
    removeDuplicates(
        Records, idHash, [](const MergeRecord& r) { return r.EmployeeId; },
        [](const MergeRecord& gone, const MergeRecord& stays) {
            ShowMessage("Removing the duplicate ID employee: " + gone.LastName + ", " + gone.FirstName + ", " +
                            gone.EmployeeId + "\r\n and leaving \r\n" + stays.LastName + ", " + stays.FirstName +
                            ", " + stays.EmployeeId,
                        kDuplicateSeconds);
        },
        [this] { letEventsRunInLoop(); });
}

std::string NamesMerge::FormatNameRecord(std::size_t i) const {
    std::string line;
    appendNameRecord(line, Records[i]);
    return line;
}

bool NamesMerge::WriteSortedNamesFile() { return writeSorted(NamesFileStamp(NamesFilePathNow())) == Wrote::Yes; }

// The names file's text in the selection order, written into `file`
// beside `target` a part at a time as it is made: the whole text is never
// held, and the disk writes the first parts while the rest is made. It runs
// beside the window's events and touches only the merge's own table.
bool NamesMerge::writeSortedText(NamesTempFile& file, const fs::path& target, const std::vector<std::size_t>& order,
                                 bool utf16, std::string& error) const {
    if (!file.Create(target, error)) return false;
    constexpr std::size_t kPart = std::size_t{1} << 20;
    std::string part;
    part.reserve(kPart + 4 * RestOfLineLength);
    bool first = true;
    const auto put = [&] {
        const bool ok = file.Append(utf16 ? (first ? EncodeUtf16LeWithBom(part) : EncodeUtf16Le(part)) : part, error);
        first = false;
        part.clear();
        return ok;
    };
    part += NamesHeaderLine1;
    part += "\r\n";
    part += NamesHeaderLine2;
    part += "\r\n";
    for (std::size_t i : order) {
        appendNameRecord(part, Records[i]);
        part += "\r\n";
        if (part.size() >= kPart && !put()) return false;
    }
    if (!part.empty() && !put()) return false;
    return file.Finish(target, {}, error);
}

NamesMerge::Wrote NamesMerge::writeSorted(const std::string& expected) {
    // The selection order: upper-cased last name, then first name, then index.
    std::vector<std::size_t> order(Records.size());
    std::vector<std::pair<std::string, std::string>> keys(Records.size());
    for (std::size_t i = 0; i < Records.size(); ++i) {
        order[i] = i;
        keys[i] = {UpperCaseText(Records[i].LastName), UpperCaseText(Records[i].FirstName)};
    }
    letEventsRun();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    letEventsRun();

    const fs::path path = NamesFilePathNow();
    const std::string shown = path.string();
    view().SetOutFileLabel(shown);
    if (refusedByTheWriter()) return Wrote::No;
    // The new file is made before the names lock is taken; under it the
    // file is checked once more and renamed into place. A NAMES.TXT that is
    // a symbolic link stays one: the file it names is replaced.
    const fs::path target = ReplacedFileOf(path);
    const bool utf16 = G().UnicodeOutputFiles != 0;
    NamesTempFile next;
    std::string error;
    bool made = false;
    whileEventsRun([&] {
        made = writeSortedText(next, target, order, utf16, error);
        if (backupFlush_.joinable()) backupFlush_.join();
    });
    if (!made) {
        ShowMessage((error.rfind("Cannot create", 0) == 0 ? "Error writing1 " : "Error writing2 ") + shown,
                    kErrorSeconds);
        return Wrote::No;
    }
    // Stopped while it was written: the new file is dropped, NAMES.TXT
    // stays as it was.
    if (stopped_ || view().StopAsked()) {
        stopped_ = true;
        return Wrote::No;
    }
    // NAMES.TXT is replaced only once its backup is on the disk.
    if (!backupFlushed()) return Wrote::No;
    NamesFileLock lock(path);
    if (!lock.Acquire()) {
        ShowMessage(lock.BusyText(), kErrorSeconds);
        return Wrote::No;
    }
    // Another station or program changed it since it was read (an
    // enrolment, an edit): the merge starts again from the file as it is.
    if (NamesFileStamp(target) != expected) return Wrote::Changed;
    if (!RewriteMayGoOn(next.Path()) || !next.RenameOverTarget()) {
        lock.Release();
        ShowMessage("Error writing2 " + shown, kErrorSeconds);
        return Wrote::No;
    }
    lock.Release();
    view().SetOutLinesLabel(std::to_string(Records.size()));
    return Wrote::Yes;
}

void NamesMerge::whileEventsRun(const std::function<void()>& work) {
    RunBesideEvents(work, [this] {
        if (view().StopAsked()) stopped_ = true;
    });
    lastEvents_ = std::chrono::steady_clock::now();
}

bool NamesMerge::letEventsRunInLoop() {
    if (++loopCalls_ % 16 != 0) return stopped_;
    return letEventsRun();
}

bool NamesMerge::letEventsRun() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastEvents_ >= kEventsEvery) {
        host::DoEvents();
        lastEvents_ = std::chrono::steady_clock::now();
        if (view().StopAsked()) stopped_ = true;
    }
    return stopped_;
}

// The names file writer's refusals hold for the merge too: a NAMES.TXT that
// could not be read is not rewritten until it reads, nor a read-only one.
bool NamesMerge::refusedByTheWriter() const {
    if (G().NamesReadFailed) {
        ShowMessage(NamesReadFailedText, 5);
        return true;
    }
    if (IsReadOnlyFile(NamesFilePathNow())) {
        ShowMessage(NamesReadOnlyText, 2);
        return true;
    }
    return false;
}

bool NamesMerge::mergeOnce(bool backUpFirst) {
    ServerFileTime.clear();
    const fs::path dir = NamesDirectoryPath();
    const fs::path names = NamesFilePathNow(), newer = FindFileNoCase(dir, "Namebak1.txt"),
                   older = FindFileNoCase(dir, "Namebak2.txt");
    // The copy of NAMES.TXT for the backups is made on a thread of its own
    // while the file is read; it is only put in place after the read.
    NamesTempFile copy;
    std::string copyFailed;
    std::thread copier;
    struct Joined {
        std::thread& t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } joined{copier};
    if (backUpFirst) {
        copier = std::thread([&] { copyFailed = prepareNewer(names, newer, buffer_, copy); });
    }
    view().SetStatusLabel("Reading Server Names.txt file.");
    ReadServerNames();
    if (copier.joinable()) whileEventsRun([&] { copier.join(); });
    // A server file that could not be read is not replaced, and its backups
    // stay as they are.
    if (ServerReadFailed) return true;
    if (letEventsRun()) return false;
    view().SetStatusLabel("Removing duplicate Names.");
    RemoveDuplicateNames();
    view().SetStatusLabel("Removing duplicate IDs.");
    RemoveDuplicateIds();
    if (letEventsRun()) return false;

    // A backup that fails stops the run before anything is rewritten.
    if (backUpFirst) {
        UniqueFd flushed;
        std::string failed;
        whileEventsRun([&] {
            failed = backUpOlder(newer, older, buffer_);
            if (failed.empty()) failed = copyFailed.empty() ? backUpNewer(names, newer, copy, flushed) : copyFailed;
        });
        if (!failed.empty()) {
            ShowMessage(failed, kErrorSeconds);
            return false;
        }
        if (flushed.ok())
            backupFlush_ = std::thread([this, fd = std::move(flushed), names, newer]() mutable {
                if (::fsync(fd.get()) != 0)
                    backupFlushFailed_ =
                        copyFailureText(names, newer, "Cannot write " + newer.string() + ": " + std::strerror(errno));
                SyncDirectoryOf(ReplacedFileOf(newer));
            });
    }

    std::error_code ec;
    const fs::path netList = NetListFilePath();
    TextFileContent list;
    if (!fs::is_regular_file(netList, ec) || !ReadTextFile(netList, list)) {
        ShowMessage("Could not find the file list file NetList.txt", kErrorSeconds);
    } else {
        for (const std::string& line : list.lines) {
            if (line.empty()) continue;
            view().SetStatusLabel("Checking " + line);
            host::DoEvents();
            if (letEventsRun()) return false;
            const fs::path stationDir = StationDirectoryOf(line);
            if (!listsAnything(stationDir)) {
                ShowMessage(line + " can not be accessed for names.  Please check the network connections",
                            kErrorSeconds);
                continue;
            }
            const fs::path stationFile = FindFileNoCase(stationDir, "Names.txt");
            if (ServerFileTime.empty()) continue;
            if (fileTimeText(stationFile) == ServerFileTime) continue;
            MergeStationNames(stationFile);
            if (stopped_) return false;
        }
    }

    view().SetStatusLabel("Removing duplicate names.");
    RemoveDuplicateNames();
    view().SetStatusLabel("Removing duplicate IDs.");
    RemoveDuplicateIds();
    return !letEventsRun();
}

void NamesMerge::Run() {
    stopped_ = false;
    lastEvents_ = std::chrono::steady_clock::now();
    if (refusedByTheWriter()) {
        view().SetStatusLabel("Done.");
        return;
    }
    for (int pass = 0;; ++pass) {
        if (!mergeOnce(pass == 0)) break;
        // A server file that could not be read is not replaced by a table
        // that lacks its records.
        if (ServerReadFailed) break;
        view().SetStatusLabel("Writing sorted names file.");
        const Wrote wrote = writeSorted(serverStamp_);
        if (wrote != Wrote::Changed) break;
        // Another station or program changed NAMES.TXT while the stations
        // were merged (an enrolment, an edit): the merge starts again from
        // the file as it is now, so that change is merged, not overwritten.
        if (pass + 1 >= kMergePasses) {
            ShowMessage("The names.txt file kept changing while the names were merged, so it was not rewritten.  "
                        "Please try again.",
                        kErrorSeconds);
            break;
        }
        ShowMessage("The names.txt file has been modified, so will reread it before rewriting it.", kDuplicateSeconds);
    }
    backupFlushed();
    if (stopped_) {
        ShowMessage("The names merge was stopped before it was done, so " + NamesFilePathNow().string() +
                        " was not changed.",
                    kErrorSeconds);
        view().SetStatusLabel("Stopped.");
        return;
    }
    view().SetStatusLabel("Done.");
}

}  // namespace velmora
