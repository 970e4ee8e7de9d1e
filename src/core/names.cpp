#include "core/names.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/names_internal.h"
#include "core/names_list.h"
#include "core/names_lock.h"
#include "core/names_reapply.h"
#include "core/parallel.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

const char* const NamesHeaderLine1 =
    "# On the following lines put last name, first name, ID, wrist min, wrist max, foot min, foot max, wrist "
    "enable (-1=enable 0=disable), foot enable, status (Aok Sick Training Vacation), Status start date "
    "(mm/dd/yyyy), Status stop date (mm/dd/yyyy), Certification Type, Certification expiration date "
    "(mm/dd/yyyy), string of 367 attendance chars, certification warning, password, updateflag";
const char* const NamesHeaderLine2 =
    "# Example:  Varrow, Tobin, 123-456:78, .075, 10.12, .05, 50.0, -1, 0, V 10/14/1997, 10/20/1997, 1, "
    "10/20/2001, 367AAAA, 0, kelp, 0";

const char* const NamesReadFailedText =
    "The names.txt file could not be read, so it will not be written until it reads correctly.";
const char* const NamesReadOnlyText = "The names.txt file is read only, so can not be modified.";
const char* const LastNameRefusedText = "The last name can not be empty or begin with #, /, ; or '.";

namespace {

// One read or write of the names file at a time: the waits inside them let
// timer and port handlers run, and those may start another. The flag is up
// only while the file is read or written; messages and questions come after
// it is down again.
bool gNamesBusy = false;
using BusyGuard = detail::NamesBusyGuard;

const char* const kBusyText =
    "The names.txt file is being read or written right now, so this request was not carried out.  Please try "
    "again in a moment.";
const char* const kModifiedText = "The names.txt file has been modified, so will reread it before rewriting it.";
const char* const kPasswordProgressText = "Storing the employees' passwords in their protected form";

using detail::Notice;

void showNotices(const std::vector<Notice>& notices) {
    for (const Notice& n : notices) ShowMessage(n.text, static_cast<int16_t>(n.seconds));
}

// "Cannot open /x/NAMES.TXT: No such file or directory" -> the reason.
std::string describe(const std::string& error) {
    auto p = error.rfind(": ");
    return p == std::string::npos ? error : error.substr(p + 2);
}

std::string namesDirectoryText() {
    std::string d = Trim(G().NamesDirectory);
    return d.empty() ? G().AppDirectory : G().NamesDirectory;
}

// Eight bytes at a time: a names file of 100,000 employees is 60 MB.
bool isAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        high |= w;
    }
    for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

// Characters as the program counts them (UTF-16 units) of valid UTF-8.
std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}


bool isCommentStart(char c) { return c == '#' || c == '/' || c == ';' || c == '\''; }

// A comma or a line break would split the record's line.
bool splitsLine(std::string_view s) {
    return std::memchr(s.data(), ',', s.size()) || std::memchr(s.data(), '\n', s.size()) ||
           std::memchr(s.data(), '\r', s.size());
}

struct ReadError {
    std::string description;
};

// The number a field begins with, as LeadingNumberValue reads it. Fields as
// the writer makes them ("-1", "010.12") are read here directly and give the
// same value: an integer of at most 15 digits divided by a power of ten is
// rounded once, as the decimal text is.
double numberOf(std::string_view v) {
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return LeadingNumberValue(v);
        }
    }
    if (digits == 0 || digits > 15) return LeadingNumberValue(v);
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double value = static_cast<double>(mantissa) / kPowers[decimals];
    return negative ? -value : value;
}

int16_t toFlag(std::string_view value) {
    double v = RoundHalfEven(numberOf(value));
    if (!(v >= -32768.0 && v <= 32767.0)) throw ReadError{"Overflow"};
    return static_cast<int16_t>(v);
}

// A date field; mm/dd/yyyy as the writer makes it is read here directly.
DateValue dateOf(std::string_view v);

// The last date of one field and its text: most records of a file share
// their dates.
struct DateMemo {
    char text[10]{};
    DateValue value = 0;
    DateValue operator()(std::string_view v) {
        if (v.size() == sizeof text && value != 0 && std::memcmp(v.data(), text, sizeof text) == 0) return value;
        const DateValue d = dateOf(v);
        if (v.size() == sizeof text && d != 0) {
            std::memcpy(text, v.data(), sizeof text);
            value = d;
        }
        return d;
    }
};

DateValue dateOf(std::string_view v) {
    auto digit = [&](std::size_t k) { return v[k] >= '0' && v[k] <= '9'; };
    if (v.size() == 10 && v[2] == '/' && v[5] == '/' && digit(0) && digit(1) && digit(3) && digit(4) && digit(6) &&
        digit(7) && digit(8) && digit(9)) {
        auto num = [&](std::size_t at, std::size_t n) {
            int x = 0;
            for (std::size_t k = at; k < at + n; ++k) x = x * 10 + (v[k] - '0');
            return x;
        };
        const int year = num(6, 4);
        DateValue d = 0;
        if (year >= 1900) return MakeDate(year, num(0, 2), num(3, 2), d) ? d : 0;
    }
    return ParseMdyDate(v);
}

struct ReadOutcome {
    bool ok = false;
    std::vector<Notice> notices;
};

// A names file as read for the table.
struct ParsedNames {
    std::vector<EmployeeRecord> records;
    // Where asked for (keepParts), a large file's records are left in the
    // lists its workers made, in order, records then empty: the table takes
    // them over on all cores.
    bool keepParts = false;
    std::vector<std::vector<EmployeeRecord>> parts;
    // RecordFingerprint of each record, where the read made them on its
    // workers (else empty).
    std::vector<uint64_t> fingerprints;
    std::string stamp;
    std::string bytes;
    std::size_t lineCount = 0;
    bool readError = false;
    std::vector<Notice> notices;
};

std::string readErrorText(std::size_t lineCount) {
    return lineCount >= 5 ? "Error reading Names.txt . Make sure there are no extra carrage returns at the end of "
                            "the file, and that there are less than the maximim number of names. "
                          : "Error reading Names.txt . Make sure there is at least one name in the file. ";
}

// What every line of one read of the names file shares.
struct NamesLineContext {
    DateValue today = 0;
    std::string attendanceDefault = std::string(AttendanceLength, 'A');
    std::string workGroup;
};

// What one reader of lines keeps from line to line.
struct NamesLineScratch {
    std::string decoded;
    DateMemo dates[3];
};

// The ID field as the table keeps it: work group, "-", number and, after
// ":", the badge.
void takeIdField(EmployeeRecord& r, std::string_view idField, const std::string& workGroup) {
    const auto colon = idField.find(':');
    const auto dash = idField.find('-');
    std::string_view id = idField;
    if (colon != std::string_view::npos) {
        r.Badge.assign(idField.substr(colon + 1));
        id = idField.substr(0, colon);
    } else if (dash != std::string_view::npos) {
        r.Badge.assign(idField.substr(dash + 1));
    } else {
        r.Badge.assign(idField);
    }
    if (dash == std::string_view::npos)
        r.EmployeeId.append(workGroup).append("-").append(id);
    else if (dash == 0)
        r.EmployeeId.append(workGroup).append(id);
    else
        r.EmployeeId.assign(id);
}

// The record one line of the names file starts, appended to `records`;
// false for a line that starts none. A record past `limit` records is the
// error of a full table. A record without an ID field takes its index as
// its ID: `place` is that index, or -1 when it is not known yet (the record
// is then left without ID and badge, and `placeless` says so). Throws
// ReadError.
bool parseNamesLine(std::string_view rawLine, bool utf16, const NamesLineContext& ctx, NamesLineScratch& scratch,
                    std::int64_t place, std::size_t limit, std::vector<EmployeeRecord>& records, bool& placeless) {
    // A line that is not UTF-8 is Windows-1252.
    std::string_view line = rawLine;
    const bool ascii = isAscii(rawLine);
    if (!ascii && !utf16 && !IsValidUtf8(rawLine)) {
        scratch.decoded = Cp1252ToUtf8(rawLine);
        line = scratch.decoded;
    }
    // Characters as the program counts them.
    auto characters = [ascii](std::string_view t) { return ascii ? t.size() : charCount(t); };
    line = TrimView(line);
    if (line.empty() || isCommentStart(line.front())) return false;
    const auto comma = line.find(',');
    if (comma == std::string_view::npos || comma == 0) return false;
    const std::string_view lastName = TrimView(line.substr(0, comma));
    if (lastName.empty()) return false;

    if (records.size() >= limit) throw ReadError{"Subscript out of range"};
    EmployeeRecord& r = records.emplace_back();
    r.LastName.assign(lastName);
    r.FirstName = "zzz";
    std::string_view idField;
    ApplyStrapDefaults(r);
    r.Status = "E";
    r.StatusStart = r.StatusStop = r.CertExpiration = ctx.today;
    r.CertType = "1";
    DateMemo (&dates)[3] = scratch.dates;

    bool attendanceRead = false;
    std::string_view rest = line.substr(comma + 1);
    for (int field = 2; field <= 18; ++field) {
        const auto p = rest.find(',');
        const bool last = p == std::string_view::npos || p == 0;
        const std::string_view value = TrimView(last ? rest : rest.substr(0, p));
        const std::string_view after = last ? std::string_view() : rest.substr(p + 1);
        bool ok = false;
        switch (field) {
        case 2:
            ok = !value.empty();
            if (ok) r.FirstName.assign(value);
            break;
        case 3:
            ok = !value.empty();
            if (ok) idField = value;
            break;
        case 10:
            ok = !value.empty();
            if (ok) r.Status.assign(value);
            break;
        case 13:
            ok = !value.empty();
            if (ok) r.CertType.assign(value);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            ok = !value.empty() && (!last || IsPlainNumber(value));
            if (ok) {
                const auto v = static_cast<float>(numberOf(value));
                (field == 4 ? r.WristMin : field == 5 ? r.WristMax : field == 6 ? r.FootMin : r.FootMax) = v;
            }
            break;
        case 8:
        case 9:
            ok = !value.empty() && (!last || IsPlainNumber(value));
            if (ok) (field == 8 ? r.WristEnable : r.FootEnable) = toFlag(value);
            break;
        case 11:
        case 12:
        case 14: {
            const DateValue d = dates[field == 11 ? 0 : field == 12 ? 1 : 2](value);
            // 00/00/0000 is the written form of no date: the field
            // holds it, and the rest of the line is read on.
            ok = d != 0 || IsNoDateText(value);
            if (ok) (field == 11 ? r.StatusStart : field == 12 ? r.StatusStop : r.CertExpiration) = d;
            break;
        }
        case 15: {
            const auto width = static_cast<std::size_t>(AttendanceLength);
            std::string_view letters = value;
            ok = characters(letters) == width;
            if (!ok) {
                // Blanks at either end of the letters belong to the
                // field: take it as written, after the one blank
                // that follows the comma.
                letters = last ? rest : rest.substr(0, p);
                if (!letters.empty() && letters.front() == ' ') letters.remove_prefix(1);
                ok = characters(letters) == width;
            }
            if (ok) {
                r.Attendance.assign(letters);
                attendanceRead = true;
            }
            break;
        }
        case 16:
            ok = last ? !value.empty() && IsPlainNumber(value) : !after.empty();
            if (ok) r.CertWarning = toFlag(value);
            break;
        case 17:
            ok = last ? !value.empty() : !after.empty();
            if (ok) r.Password.assign(value);
            break;
        case 18:
            ok = !value.empty() && (!last || IsPlainNumber(value));
            if (ok) r.UpdateFlag = numberOf(value) != 0;
            break;
        }
        if (last || !ok) break;
        rest = after;
    }
    if (!attendanceRead) r.Attendance = ctx.attendanceDefault;
    r.FullName.reserve(r.LastName.size() + 2 + r.FirstName.size());
    r.FullName.append(r.LastName).append(", ").append(r.FirstName);

    placeless = false;
    if (!idField.empty()) {
        takeIdField(r, idField, ctx.workGroup);
    } else if (place >= 0) {
        takeIdField(r, std::to_string(place), ctx.workGroup);
    } else {
        placeless = true;
    }
    return true;
}

// The file's lines one after the other.
bool parseNamesLines(LineReader& reader, const NamesLineContext& ctx, ParsedNames& out) {
    SharedState& g = G();
    std::vector<EmployeeRecord>& records = out.records;
    std::size_t& lineCount = out.lineCount;
    lineCount = 0;
    NamesLineScratch scratch;
    try {
        const std::size_t limit = static_cast<std::size_t>(std::max<int32_t>(g.MaxUsers, -1) + 1);
        std::string_view rawLine;
        bool placeless = false;
        while (reader.Next(rawLine)) {
            ++lineCount;
            parseNamesLine(rawLine, reader.Encoding() == TextEncoding::Utf16Le, ctx, scratch,
                           static_cast<std::int64_t>(records.size()), limit, records, placeless);
        }
        if (reader.Failed()) throw ReadError{describe(reader.Error())};
    } catch (const ReadError& e) {
        out.readError = true;
        out.notices.push_back({readErrorText(lineCount) + e.description, 180});
        return false;
    } catch (const std::exception& e) {
        out.readError = true;
        out.notices.push_back({readErrorText(lineCount) + e.what(), 180});
        return false;
    }
    return true;
}

// The same on several cores for a large file: the lines are read here in
// batches of about a megabyte and parsed by worker threads, each batch into
// records of its own, which are then put together in order. False, with
// nothing in `out`, when anything went wrong (a line the read refuses, a
// table that gets full, a read error, no thread to be had): the caller
// reads the file again line by line, which tells the error as it should.
bool parseNamesBatches(LineReader& reader, const NamesLineContext& ctx, ParsedNames& out) {
    struct Batch {
        std::string text;
        // Where each line of `text` ends; none for a run of whole lines of
        // the file as NextRun gives them, which its worker cuts itself.
        std::vector<std::uint32_t> ends;
        std::size_t lines = 0;  // of a run
        bool utf16 = false;
        std::vector<EmployeeRecord> records;
        std::vector<uint64_t> fingerprints;  // of the records, made on the worker too
        std::vector<std::size_t> placeless;  // records without ID field
    };
    constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Every other core parses: reading the runs is the lesser work.
    const unsigned workers = std::min(16u, cores > 1 ? cores - 1 : 1u);

    std::mutex m;
    std::condition_variable ready;
    std::deque<Batch*> queue;
    bool producing = true;
    std::atomic<bool> failed{false};
    // The room of runs parsed already: new memory would cost a fault a page.
    std::vector<std::string> spareRuns;
    auto work = [&] {
        NamesLineScratch scratch;
        for (;;) {
            Batch* b = nullptr;
            {
                std::unique_lock<std::mutex> lock(m);
                ready.wait(lock, [&] { return !queue.empty() || !producing; });
                if (queue.empty()) return;
                b = queue.front();
                queue.pop_front();
            }
            if (failed) continue;
            try {
                bool placeless = false;
                auto parse = [&](std::string_view line) {
                    if (parseNamesLine(line, b->utf16, ctx, scratch, -1, SIZE_MAX, b->records, placeless) && placeless)
                        b->placeless.push_back(b->records.size() - 1);
                };
                if (b->ends.empty()) {
                    // The run's lines, cut as a reader of the file cuts them;
                    // its bytes' room then serves a later run.
                    LineReader run;
                    run.AttachBytes(std::move(b->text), 0);
                    std::string_view line;
                    while (run.Next(line)) parse(line);
                    b->lines = run.LineCount();
                    std::string room = run.DetachBytes();
                    room.clear();
                    std::lock_guard<std::mutex> lock(m);
                    spareRuns.push_back(std::move(room));
                } else {
                    std::uint32_t from = 0;
                    for (std::uint32_t end : b->ends) {
                        parse(std::string_view(b->text.data() + from, end - from));
                        from = end;
                    }
                }
                b->fingerprints.reserve(b->records.size());
                for (const EmployeeRecord& r : b->records) b->fingerprints.push_back(detail::RecordFingerprint(r));
            } catch (...) {
                failed = true;
            }
            std::string().swap(b->text);
        }
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned k = 0; k < workers; ++k) threads.emplace_back(work);
    } catch (const std::system_error&) {
        failed = true;
    }
    std::vector<std::unique_ptr<Batch>> batches;
    std::size_t lineCount = 0;
    auto submit = [&](Batch* b) {
        if (!b || (b->ends.empty() && b->text.empty())) return;
        std::lock_guard<std::mutex> lock(m);
        queue.push_back(b);
        ready.notify_one();
    };
    try {
        // Runs of whole lines go to the workers as they are read, the
        // workers cutting them into lines; a UTF-16 file gives no runs and
        // its lines are read here.
        while (!failed && !threads.empty()) {
            auto run = std::make_unique<Batch>();
            {
                std::lock_guard<std::mutex> lock(m);
                if (!spareRuns.empty()) run->text = std::move(spareRuns.back()), spareRuns.pop_back();
            }
            if (!reader.NextRun(run->text, kBatchBytes)) break;
            batches.push_back(std::move(run));
            submit(batches.back().get());
        }
        std::string_view rawLine;
        Batch* filling = nullptr;  // the batch the lines read here go to
        while (!failed && !threads.empty() && reader.Next(rawLine)) {
            ++lineCount;
            if (!filling || filling->text.size() >= kBatchBytes) {
                submit(filling);
                batches.push_back(std::make_unique<Batch>());
                filling = batches.back().get();
                filling->text.reserve(kBatchBytes + 4096);
            }
            Batch& b = *filling;
            b.utf16 = reader.Encoding() == TextEncoding::Utf16Le;
            b.text.append(rawLine);
            b.ends.push_back(static_cast<std::uint32_t>(b.text.size()));
        }
        submit(filling);
    } catch (...) {
        failed = true;  // the workers are stopped below before anything goes
    }
    {
        std::lock_guard<std::mutex> lock(m);
        producing = false;
    }
    ready.notify_all();
    for (std::thread& t : threads) t.join();
    if (failed || threads.empty() || reader.Failed()) return false;
    // The batches' records in order: a record without ID takes its place
    // in the file as ID.
    std::size_t count = 0;
    for (const auto& b : batches) lineCount += b->lines, count += b->records.size();
    const int32_t maxUsers = G().MaxUsers;
    if (maxUsers < 0 || count > static_cast<std::size_t>(maxUsers) + 1) return false;
    out.fingerprints.reserve(count);
    if (!out.keepParts) out.records.reserve(count);
    std::size_t first = 0;
    for (const auto& b : batches) {
        for (std::size_t k : b->placeless) {
            takeIdField(b->records[k], std::to_string(first + k), ctx.workGroup);
            b->fingerprints[k] = detail::RecordFingerprint(b->records[k]);
        }
        out.fingerprints.insert(out.fingerprints.end(), b->fingerprints.begin(), b->fingerprints.end());
        first += b->records.size();
        if (out.keepParts) {
            if (!b->records.empty()) out.parts.push_back(std::move(b->records));
        } else {
            for (EmployeeRecord& r : b->records) out.records.push_back(std::move(r));
        }
    }
    batches.clear();
    // What the workers' batches took goes back to the system where the
    // table is taken over (off this thread); a list of records is kept for
    // another use, and it goes back here.
    if (!out.keepParts) malloc_trim(0);
    out.lineCount = lineCount;
    return true;
}

// The records of the names file open at `fd` (from its start), read line
// by line in blocks: no copy of the file and no string for a field the
// record does not keep. False (with its notice) when the file holds no
// record or an error ended the read; `out.readError` tells the second.
bool parseNamesRecords(int fd, ParsedNames& out) {
    SharedState& g = G();
    NamesLineContext ctx;
    ctx.today = TodayValue();
    ctx.workGroup = g.WorkGroupDefaultId;
    try {
        EnsureEmployeeCapacity();
    } catch (const std::exception& e) {
        out.readError = true;
        out.notices.push_back({readErrorText(0) + e.what(), 180});
        return false;
    }
    // A large file on several cores; anything unusual again line by line.
    struct stat st {};
    const bool large = ::fstat(fd, &st) == 0 && st.st_size >= (std::int64_t{4} << 20) &&
                       std::thread::hardware_concurrency() > 1;
    bool read = false;
    if (large) {
        LineReader reader;
        reader.Attach(fd);
        read = parseNamesBatches(reader, ctx, out);
        if (!read) {
            out.records.clear();
            out.parts.clear();
            out.fingerprints.clear();
            if (::lseek(fd, 0, SEEK_SET) != 0) {
                out.readError = true;
                out.notices.push_back({readErrorText(0) + std::strerror(errno), 180});
                return false;
            }
        }
    }
    if (!read) {
        LineReader reader;
        reader.Attach(fd);
        if (!parseNamesLines(reader, ctx, out)) return false;
    }
    std::size_t& lineCount = out.lineCount;
    std::vector<EmployeeRecord>& records = out.records;

    // 4.
    if (lineCount == 0) {
        out.notices.push_back({"Error reading Names.txt . Make sure there is at least one name in the file. ", 180});
        return false;
    }
    if (records.empty() && out.parts.empty()) {
        out.notices.push_back(
            {"Did not find any names in the names.txt file.  Please add some by clicking Setup All_User_Information.",
             180});
        return false;
    }
    return true;
}

// Fingerprints of the records, for the comparison of a later rewrite.
template <class At>
std::vector<uint64_t> fingerprintsOf(std::size_t n, At&& at) {
    std::vector<uint64_t> fps(n);
    ForEachSlice(n, 10000, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) fps[i] = detail::RecordFingerprint(at(i));
    });
    return fps;
}

// The table becomes the records of the names file as it was at `stamp`:
// those of `records`, or where `parts` are given (`records` then empty),
// theirs one list after another. `fingerprints`, where given for every
// record, are theirs already.
void takeOverRecords(std::vector<EmployeeRecord>&& records, const std::string& stamp,
                     std::vector<uint64_t>&& fingerprints = {},
                     std::vector<std::vector<EmployeeRecord>>&& parts = {}) {
    SharedState& g = G();
    if (parts.empty()) parts.push_back(std::move(records));
    std::size_t n = 0;
    for (const auto& part : parts) n += part.size();
    const auto count = static_cast<int32_t>(n);
    g.Employees.TakeOverParts(std::move(parts));
    if (fingerprints.size() == n)
        g.NamesBaseFingerprints = std::move(fingerprints);
    else
        g.NamesBaseFingerprints = fingerprintsOf(
            n, [&](std::size_t i) -> const EmployeeRecord& { return g.Employees[static_cast<int32_t>(i)]; });
    g.NamesBaseStamp = stamp;
    g.EmployeeCount = count;
    FillNameList();
    g.NamesFileTimeStamp = stamp;
    g.NamesReadFailed = false;
}

// The names file read once, for a rewrite that found it changed: false
// (with notices) when it could not be read whole. `bytes` keeps the file's
// bytes when asked (for the backup copy).
bool readChangedFile(const fs::path& path, ParsedNames& out, bool keepBytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        out.notices.push_back({"Error opening " + path.string() + " . " + std::strerror(errno), 5});
        return false;
    }
    out.stamp = NamesFileStampOf(fd.get());
    if (keepBytes && !ReadAllBytes(fd.get(), out.bytes)) {
        out.notices.push_back({"Error reading " + path.string() + " . " + std::strerror(errno), 5});
        return false;
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return false;
    const bool ok = parseNamesRecords(fd.get(), out);
    if (out.readError) G().NamesReadFailed = true;
    return ok;
}

// Reads the file's records into a table of its own and takes it over only
// when the whole file was read.
ReadOutcome readNamesFileImpl() {
    ReadOutcome out;
    SharedState& g = G();
    const fs::path path = NamesFilePathNow();

    // 1. Open, with retries that let events run.
    UniqueFd fd;
    std::string error, stamp;
    bool exists = false;
    for (int attempt = 0; attempt <= 20; ++attempt) {
        std::error_code ec;
        if (fs::exists(path, ec)) exists = true;
        error.clear();
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        // The stamp is the open file's: a change after it is seen by the
        // next check.
        if (fd.ok()) stamp = NamesFileStampOf(fd.get());
        if (fd.ok() && !stamp.empty()) break;
        error = !fd.ok() ? std::string(std::strerror(errno)) : exists ? "Not an ordinary file" : "File not found";
        if (!exists) error = "File not found";
        fd.reset();
        if (attempt < 20) host::DoEvents(250);
    }
    if (!fd.ok()) {
        // A file that is there but cannot be read must not be written over.
        if (exists) g.NamesReadFailed = true;
        if (g.EmployeeCount > 0) return out;
        out.notices.push_back({"Error opening " + path.string() + ".  Either add the " + path.string() +
                                   " file, or set the path to the correct Names.txt file location in the "
                                   "directories window, or manually generate a new file by entering names in the "
                                   "Setup User information window. " +
                                   error,
                               180});
        return out;
    }

    // 2.-3. Line by line into a table of our own. Until the whole file is
    // read nobody is current; the table in use stays as it was when the read
    // fails.
    g.CurrentEmployeeIndex = -1;
    ParsedNames parsed;
    parsed.keepParts = true;
    {
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0)
            parsed.records.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) / 256 + 16,
                                                         static_cast<std::size_t>(MaxUsersCapacity) + 1));
    }
    const bool ok = parseNamesRecords(fd.get(), parsed);
    out.notices = std::move(parsed.notices);
    if (parsed.readError) g.NamesReadFailed = true;
    if (!ok) return out;
    takeOverRecords(std::move(parsed.records), stamp, std::move(parsed.fingerprints), std::move(parsed.parts));
    out.ok = true;
    return out;
}

std::string idFieldOf(const EmployeeRecord& r, int32_t i) {
    auto dash = r.EmployeeId.find('-');
    std::string_view comparison =
        dash == std::string::npos ? std::string_view(r.EmployeeId) : std::string_view(r.EmployeeId).substr(dash);
    std::string field = r.EmployeeId;
    if (r.Badge != comparison) field += ":" + r.Badge;
    // An empty field would end the line when read back.
    if (Trim(field).empty()) field = std::to_string(i);
    return field;
}

void padTo(std::string& line, std::size_t width) {
    std::size_t n = charCount(line);
    if (n < width) line.append(width - n, ' ');
}

std::string flagText(int16_t v) { return (v >= 0 ? " " : "") + std::to_string(v); }

std::string orDefault(const std::string& value, const char* fallback) {
    return Trim(value).empty() ? std::string(fallback) : value;
}

// The typed passwords hashed across the machine's cores. The window thread
// waits meanwhile; when `letEventsRun`, it lets events run and shows the
// progress once the hashing takes more than a second.
std::vector<std::string> hashTyped(const std::vector<std::string>& typed, bool letEventsRun) {
    const std::size_t n = typed.size();
    const auto start = std::chrono::steady_clock::now();
    auto lastEvents = start;
    bool shown = false;
    std::vector<std::string> hashed = detail::HashPasswords(typed, [&](std::size_t done) {
        if (!letEventsRun) return;
        const auto now = std::chrono::steady_clock::now();
        if (!shown && now - start < std::chrono::seconds(1)) return;
        if (shown && now - lastEvents < std::chrono::milliseconds(100)) return;
        shown = true;
        lastEvents = now;
        host::current().progress(kPasswordProgressText, static_cast<long long>(done), static_cast<long long>(n));
        host::DoEvents(0);
    });
    if (shown) host::current().progress(kPasswordProgressText, static_cast<long long>(n), static_cast<long long>(n));
    return hashed;
}

bool isPlainPassword(const std::string& p) { return !p.empty() && !IsHashedPassword(p); }

// Whether `holds(k)` for each k below `n`, on all cores.
template <class Holds>
std::vector<char> flagsOf(std::size_t n, Holds&& holds) {
    std::vector<char> flags(n, 0);
    ForEachSlice(n, 8192, [&](std::size_t first, std::size_t end) {
        for (std::size_t k = first; k < end; ++k) flags[k] = holds(k) ? 1 : 0;
    });
    return flags;
}

// The plain passwords of the records in `order` hashed and kept in the
// table in their hashed form, so later writes need not hash them again.
void hashPlainPasswords(const std::vector<int32_t>& order, bool letEventsRun = true) {
    SharedState& g = G();
    const std::vector<char> isPlain =
        flagsOf(order.size(), [&](std::size_t k) { return isPlainPassword(g.Employees[order[k]].Password); });
    std::vector<int32_t> plain;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (isPlain[k]) plain.push_back(order[k]);
    if (plain.empty()) return;
    std::vector<std::string> typed(plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) typed[k] = g.Employees[plain[k]].Password;
    const std::vector<std::string> hashed = hashTyped(typed, letEventsRun);
    for (std::size_t k = 0; k < plain.size(); ++k)
        g.Employees.Modify(plain[k], [&](EmployeeRecord& r) { r.Password = hashed[k]; });
}

// The same for records of a table of their own.
void hashPlainPasswordsOf(std::vector<EmployeeRecord>& records, bool letEventsRun) {
    const std::vector<char> isPlain =
        flagsOf(records.size(), [&](std::size_t i) { return isPlainPassword(records[i].Password); });
    std::vector<std::size_t> plain;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (isPlain[i]) plain.push_back(i);
    if (plain.empty()) return;
    std::vector<std::string> typed(plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) typed[k] = records[plain[k]].Password;
    const std::vector<std::string> hashed = hashTyped(typed, letEventsRun);
    for (std::size_t k = 0; k < plain.size(); ++k) records[plain[k]].Password = hashed[k];
}

std::string formatNamesRecord(const EmployeeRecord& r, int32_t i);

std::string joinParts(std::vector<std::string>& parts) {
    if (parts.size() == 1) return std::move(parts[0]);
    std::size_t size = 0;
    for (const std::string& p : parts) size += p.size();
    std::string text;
    text.reserve(size);
    for (std::string& p : parts) {
        text += p;
        std::string().swap(p);
    }
    return text;
}

std::vector<std::string_view> viewsOf(const std::vector<std::string>& parts) {
    return std::vector<std::string_view>(parts.begin(), parts.end());
}

// The whole file, in parts that follow each other: the two header lines
// and the `n` lines `line(k)` gives, in the writer's encoding. The lines
// are made in runs on all cores.
template <class Line>
std::vector<std::string> encodeLineParts(const char* header1, const char* header2, std::size_t n, Line&& line) {
    constexpr std::size_t run = 2048;
    std::vector<std::string> runs((n + run - 1) / run);
    // Their room is taken here: memory taken on a worker's thread would
    // stay with that thread's heap once it is given back.
    for (std::size_t r = 0; r < runs.size(); ++r) runs[r].reserve((std::min(n, (r + 1) * run) - r * run) * 720);
    ForEachSlice(runs.size(), 2, [&](std::size_t first, std::size_t end) {
        for (std::size_t r = first; r < end; ++r) {
            const std::size_t from = r * run, to = std::min(n, from + run);
            std::string& text = runs[r];
            for (std::size_t k = from; k < to; ++k) {
                text += line(k);
                text += "\r\n";
            }
        }
    });
    // The file is the header lines, then the runs as they are: putting
    // them together first would copy the whole file once more.
    runs.insert(runs.begin(), std::string(header1) + "\r\n" + header2 + "\r\n");
    if (G().UnicodeOutputFiles != 0) {
        std::vector<std::string> one;
        one.push_back(EncodeUtf16LeWithBom(joinParts(runs)));
        return one;
    }
    return runs;
}

template <class Line>
std::string encodeLines(const char* header1, const char* header2, std::size_t n, Line&& line) {
    std::vector<std::string> parts = encodeLineParts(header1, header2, n, std::forward<Line>(line));
    return joinParts(parts);
}

// The `n` records `at` gives; their passwords are hashed already.
template <class At>
std::vector<std::string> encodeRecords(const char* header1, const char* header2, std::size_t n, At&& at) {
    return encodeLineParts(header1, header2, n,
                           [&](std::size_t k) { return formatNamesRecord(at(k), static_cast<int32_t>(k)); });
}

std::string encodeNamesFile(const char* header1, const char* header2, const std::vector<int32_t>& order,
                            bool letEventsRun = true) {
    hashPlainPasswords(order, letEventsRun);
    const SharedState& g = G();
    return encodeLines(header1, header2, order.size(),
                       [&](std::size_t k) { return formatNamesRecord(g.Employees[order[k]], order[k]); });
}

bool hasOrdinaryFile(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) return true;
    return false;
}

std::string backupFailureText(const std::string& error) {
    return "Could not back up " + NamesFilePathNow().string() + " because " + error;
}

// Rotates prefix1..prefixN and copies NAMES.TXT into prefix1. A step that
// fails is retried after a second; the 17th failure ends the rotation with
// its message. Each copy is written whole beside its name and renamed into
// place, so a kill leaves the earlier copy.
void rotateBackups(const std::string& prefix, int copies) {
    const fs::path dir = NamesDirectoryPath();
    auto name = [&](int k) { return FindFileNoCase(dir, prefix + std::to_string(k) + ".txt"); };
    int failures = 0;
    auto step = [&](auto&& op) -> bool {
        for (;;) {
            std::string error;
            if (op(error)) return true;
            if (++failures >= 17) {
                ShowMessage(backupFailureText(error), 2);
                return false;
            }
            host::DoEvents(1000);
        }
    };
    auto fsError = [](const std::error_code& ec, std::string& error) {
        error = ec.message();
        return false;
    };
    bool ok = step([&](std::string& error) {
        std::error_code ec;
        fs::path p = name(copies);
        if (fs::exists(p, ec)) fs::remove(p, ec);
        return ec ? fsError(ec, error) : true;
    });
    for (int k = copies - 1; ok && k >= 1; --k) {
        ok = step([&](std::string& error) {
            std::error_code ec;
            fs::path from = name(k);
            if (!fs::exists(from, ec)) return true;
            fs::rename(from, dir / (prefix + std::to_string(k + 1) + ".txt"), ec);
            return ec ? fsError(ec, error) : true;
        });
    }
    if (!ok) return;
    step([&](std::string& error) {
        std::error_code ec;
        fs::path names = NamesFilePathNow();
        if (!fs::is_regular_file(names, ec)) return true;
        std::string bytes;
        if (!ReadFileBytes(names, bytes, &error) ||
            !RewriteFileAtomicBeside(dir / (prefix + "1.txt"), bytes, names, &error)) {
            error = describe(error);
            return false;
        }
        return true;
    });
}

// The copy of NAMES.TXT that a rewrite keeps in NameModRot1.txt, made before
// the lock is taken where it cannot be linked (below): the file's bytes
// while it still is the one the rewrite was made against (`expected`),
// written whole beside it. Nothing when the file is missing or changed
// meanwhile (the rewrite then copies what it finds under the lock).
void prepareBackup(const fs::path& target, const std::string& expected, const std::string* bytes,
                   NamesTempFile& backup, std::vector<Notice>& notices) {
    backup.Drop();
    if (expected.empty()) return;
    std::string read;
    if (!bytes) {
        UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.ok() || NamesFileStampOf(fd.get()) != expected) return;
        if (!ReadAllBytes(fd.get(), read)) {
            notices.push_back({backupFailureText(std::strerror(errno)), 2});
            return;
        }
        bytes = &read;
    }
    const fs::path dir = NamesDirectoryPath();
    std::string error;
    if (!backup.Write(target, *bytes, FindFileNoCase(dir, "NameModRot1.txt"), target, error))
        notices.push_back({backupFailureText(describe(error)), 2});
}

// NAMES.TXT is only ever replaced by a rename, so the file a rewrite
// replaces, under a second name beside NameModRot1.txt, is the copy of it
// the rotation keeps, and costs no writing. Whether the names directory can
// hold such a name of the file (the same device, a file system that has
// them) is tried before the lock is taken.
bool backupCanBeLinked(const fs::path& target) {
    NamesTempFile probe;
    std::string error;
    return probe.Link(FindFileNoCase(NamesDirectoryPath(), "NameModRot1.txt"), target, error);
}

// The second name, made under the lock just before the rename, when the
// file still is the one the rewrite was made against; a copy as above where
// it cannot be made after all. What a killed rewrite left under such a name
// goes first: under the lock no other writer is between its link and its
// rotation.
void linkBackupUnderLock(const fs::path& target, const std::string& expected, NamesTempFile& backup,
                         std::vector<Notice>& notices) {
    backup.Drop();
    if (expected.empty()) return;
    const fs::path newest = FindFileNoCase(NamesDirectoryPath(), "NameModRot1.txt");
    std::error_code ec;
    for (const fs::path& left : RewriteTempFilesOf(newest)) fs::remove(left, ec);
    std::string error;
    if (backup.Link(newest, target, error)) {
        if (NamesFileStampOf(backup.Descriptor()) == expected) return;
        backup.Drop();
    }
    prepareBackup(target, expected, nullptr, backup, notices);
}

// NameModRot1..5 shifted and the prepared copy renamed into NameModRot1, all
// while the lock is held: renames only, nothing waits. A step that fails
// ends the rotation with its message; the rewrite goes on.
void rotateNameModUnderLock(NamesTempFile& backup, std::vector<Notice>& notices) {
    const fs::path dir = NamesDirectoryPath();
    auto name = [&](int k) { return FindFileNoCase(dir, "NameModRot" + std::to_string(k) + ".txt"); };
    std::error_code ec;
    auto failed = [&](const std::string& error) {
        notices.push_back({backupFailureText(error), 2});
        backup.Drop();
    };
    if (!backup.Holds()) return;
    const fs::path oldest = name(5);
    if (fs::exists(oldest, ec) && !RemoveFreeingLater(oldest)) return failed(std::strerror(errno));
    for (int k = 4; k >= 1; --k) {
        const fs::path from = name(k);
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, dir / ("NameModRot" + std::to_string(k + 1) + ".txt"), ec);
        if (ec) return failed(ec.message());
    }
    if (!backup.RenameTo(name(1))) failed(std::strerror(errno));
}

// What a rewrite writes: the table as it stands, or, when another program
// changed the file since it was read, the file's records with the table's
// changes applied to them.
struct WritePlan {
    bool merged = false;
    std::vector<EmployeeRecord> records;  // when merged
    std::vector<int32_t> placeOfOurs;     // when merged: the place of each table record
    std::string expected;                 // the stamp of the file the plan was made against; empty: none
};

// The table's changes since the last read or write (the table against the
// fingerprints kept then) applied to the file's records in `theirs`. False
// when that cannot be done: both changed the same records, or there is
// nothing to compare with.
bool mergeInto(const std::vector<uint64_t>& ourFingerprints, ParsedNames& theirs, WritePlan& plan) {
    const SharedState& g = G();
    if (g.NamesBaseStamp.empty()) return false;
    const auto theirFingerprints = fingerprintsOf(
        theirs.records.size(), [&](std::size_t i) -> const EmployeeRecord& { return theirs.records[i]; });
    const auto merged = detail::MergeRecordChanges(g.NamesBaseFingerprints, ourFingerprints, theirFingerprints);
    if (!merged) return false;
    if (merged->size() > static_cast<std::size_t>(g.MaxUsers) + 1) return false;
    std::vector<EmployeeRecord> records;
    records.reserve(merged->size());
    std::vector<int32_t> place(ourFingerprints.size(), -1);
    for (const detail::MergedRecord& m : *merged) {
        if (m.ours) {
            place[static_cast<std::size_t>(m.index)] = static_cast<int32_t>(records.size());
            records.push_back(g.Employees[m.index]);
        } else {
            records.push_back(std::move(theirs.records[static_cast<std::size_t>(m.index)]));
        }
    }
    plan.merged = true;
    plan.records = std::move(records);
    plan.placeOfOurs = std::move(place);
    plan.expected = theirs.stamp;
    return true;
}

// What the writer found, to be finished once the busy flag is down.
enum class WriteStep { Written, Refused, AskCreate, Lost, RenameFailed };
struct WriteOutcome {
    WriteStep step = WriteStep::Refused;
    std::vector<Notice> notices;
    std::string box;  // the rename failure's message box
};

// Another program changed the file: it is read, and the table's changes are
// applied to it. When that cannot be done the table takes the file's records
// and the rewrite is given up (Lost).
bool replan(const fs::path& target, const std::vector<uint64_t>& ours, bool underLock, WritePlan& plan,
            ParsedNames& theirs, WriteOutcome& out) {
    if (out.notices.empty() || out.notices.front().text != kModifiedText) out.notices.insert(out.notices.begin(), {kModifiedText, 2});
    if (!readChangedFile(target, theirs, underLock)) {
        out.notices.insert(out.notices.end(), theirs.notices.begin(), theirs.notices.end());
        out.step = WriteStep::Lost;
        return false;
    }
    WritePlan next;
    if (!mergeInto(ours, theirs, next)) {
        takeOverRecords(std::move(theirs.records), theirs.stamp);
        out.step = WriteStep::Lost;
        return false;
    }
    // Passwords of the other program's records that it left plain.
    hashPlainPasswordsOf(next.records, !underLock);
    plan = std::move(next);
    return true;
}

std::vector<std::string> encodePlan(const WritePlan& plan, int32_t count) {
    if (plan.merged)
        return encodeRecords(NamesHeaderLine1, NamesHeaderLine2, plan.records.size(),
                             [&](std::size_t k) -> const EmployeeRecord& { return plan.records[k]; });
    const SharedState& g = G();
    return encodeRecords(NamesHeaderLine1, NamesHeaderLine2, static_cast<std::size_t>(count),
                         [&](std::size_t k) -> const EmployeeRecord& { return g.Employees[static_cast<int32_t>(k)]; });
}

WriteOutcome writeNamesFileImpl(bool createConfirmed) {
    WriteOutcome out;
    SharedState& g = G();
    // 1.
    if (g.EmployeeCount < 1) {
        out.notices.push_back({"There are no names to write, please enter a user name in the setup user window", 5});
        return out;
    }
    // 2.
    const fs::path dir = NamesDirectoryPath();
    if (!hasOrdinaryFile(dir)) {
        out.notices.push_back({"The names.txt file directory " + namesDirectoryText() +
                                   " can not be found.  Check the set directories window or the startup icon start "
                                   "location.",
                               2});
        return out;
    }
    // 3.
    const fs::path path = NamesFilePathNow();
    const fs::path target = ReplacedFileOf(path);
    const detail::FileState state = detail::CheckBeforeWrite(path, out.notices);
    switch (state) {
    case detail::FileState::Refused: return out;
    case detail::FileState::Missing:
        if (!createConfirmed) {
            out.step = WriteStep::AskCreate;
            return out;
        }
        break;
    case detail::FileState::Changed:
    case detail::FileState::Present: break;
    }
    const int32_t count = g.EmployeeCount;
    std::vector<int32_t> order(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    if (!detail::RecordsReadBack(order, out.notices)) return out;

    // The table's records as they are now (before their passwords are
    // hashed), to tell its changes from the file's.
    const std::vector<uint64_t> ours = fingerprintsOf(
        static_cast<std::size_t>(count), [&](std::size_t i) -> const EmployeeRecord& { return g.Employees[static_cast<int32_t>(i)]; });
    WritePlan plan;
    plan.expected = NamesFileStamp(target);
    std::vector<std::string> bytes;
    NamesTempFile next, backup;
    std::string error;
    bool written = false, linkBackup = false;
    std::vector<Notice> backupNotices;
    try {
        hashPlainPasswords(order);
        ParsedNames theirs;
        if (state == detail::FileState::Changed && !replan(target, ours, false, plan, theirs, out)) return out;
        // 4.-7. The new file and the copy of the one it replaces, made before
        // the lock is taken, the copy on a thread of its own meanwhile. No
        // events run from here to the end: nothing the two use changes.
        const std::function<void()> jobs[] = {
            [&] {
                bytes = encodePlan(plan, count);
                written = next.Write(target, viewsOf(bytes), target, {}, error);
            },
            [&] {
                linkBackup = !plan.expected.empty() && backupCanBeLinked(target);
                if (!linkBackup) prepareBackup(target, plan.expected, nullptr, backup, backupNotices);
            },
        };
        RunAtOnce(jobs, 2);
    } catch (const std::exception& e) {
        out.notices.push_back({std::string("Error writing to Names.txt. ") + e.what(), 2});
        return out;
    }
    if (!written) {
        out.notices.push_back({"Error writing to Names.txt. " + describe(error), 2});
        return out;
    }

    // 8.-9. The last check and the renames, under the lock every writer of
    // the file takes.
    NamesFileLock lock(path);
    if (!lock.Acquire()) {
        out.notices.push_back({lock.BusyText(), 5});
        return out;
    }
    if (NamesFileStamp(target) != plan.expected) {
        // Changed while the new file was made: read, merged and written
        // again without letting the lock go.
        ParsedNames theirs;
        if (plan.expected.empty() && !plan.merged && g.NamesBaseStamp.empty()) {
            // A file made meanwhile where there was none: nothing to merge with.
            if (readChangedFile(target, theirs, false)) takeOverRecords(std::move(theirs.records), theirs.stamp);
            else out.notices.insert(out.notices.end(), theirs.notices.begin(), theirs.notices.end());
            out.notices.insert(out.notices.begin(), {kModifiedText, 2});
            out.step = WriteStep::Lost;
            return out;
        }
        try {
            if (!replan(target, ours, true, plan, theirs, out)) return out;
            bytes = encodePlan(plan, count);
        } catch (const std::exception& e) {
            out.notices.push_back({std::string("Error writing to Names.txt. ") + e.what(), 2});
            return out;
        }
        if (!next.Write(target, viewsOf(bytes), target, {}, error)) {
            out.notices.push_back({"Error writing to Names.txt. " + describe(error), 2});
            return out;
        }
        backupNotices.clear();
        if (!linkBackup) prepareBackup(target, plan.expected, &theirs.bytes, backup, backupNotices);
    }
    out.notices.insert(out.notices.end(), backupNotices.begin(), backupNotices.end());
    if (!RewriteMayGoOn(next.Path())) {
        errno = EINTR;
    } else {
        if (linkBackup) linkBackupUnderLock(target, plan.expected, backup, out.notices);
        if (next.RenameOverTarget()) {
            const std::string written = NamesFileStamp(target);
            // The copy of the file replaced becomes the newest backup.
            rotateNameModUnderLock(backup, out.notices);
            lock.Release();
            // 10.
            if (plan.merged) {
                g.NamesPlaceAfterWrite = std::move(plan.placeOfOurs);
                takeOverRecords(std::move(plan.records), written);
            } else {
                g.NamesPlaceAfterWrite.clear();
                g.NamesBaseFingerprints = fingerprintsOf(
                    static_cast<std::size_t>(count),
                    [&](std::size_t i) -> const EmployeeRecord& { return g.Employees[static_cast<int32_t>(i)]; });
                g.NamesBaseStamp = written;
                FillNameList();
            }
            out.step = WriteStep::Written;
            return out;
        }
    }
    // The new file is gone again with its temporary name and the old file untouched.
    out.step = WriteStep::RenameFailed;
    out.box = " Could not rename the new names file to " + path.string() + " . " + std::strerror(errno) +
              ".  The names.txt file was left as it was, so the change was not saved.";
    return out;
}

// The first read of a run names the temporary files that a killed rewrite
// left beside NAMES.TXT; once the file was read whole they are removed.
void tellLeftovers(bool readWhole) {
    const fs::path path = NamesFilePathNow();
    const std::vector<fs::path> left = LeftoverNamesTempFiles(path);
    if (left.empty()) return;
    std::string names;
    for (const fs::path& p : left) names += (names.empty() ? "" : ", ") + p.string();
    const bool one = left.size() == 1;
    if (!readWhole) {
        ShowMessageUntilClosed("An interrupted rewrite of the names file left " + names + " behind.  " +
                               (one ? "It was" : "They were") + " kept, because " + path.string() +
                               " could not be read whole; " + (one ? "it" : "they") +
                               " may hold the newest names.  Please look at " + (one ? "it" : "them") +
                               " before you move or remove " + (one ? "it." : "them."));
        return;
    }
    std::error_code ec;
    for (const fs::path& p : left) fs::remove(p, ec);
    ShowMessage("An interrupted rewrite of the names file left " + names + " behind.  " + path.string() +
                    " was read whole, so " + (one ? "it has" : "they have") + " been removed.",
                5);
}

}  // namespace

fs::path NamesDirectoryPath() {
    std::string d = Trim(G().NamesDirectory);
    return fs::path(d.empty() ? G().AppDirectory : d);
}

fs::path NamesFilePathNow() {
    const std::string& set = G().NamesFilePath;
    if (!Trim(set).empty()) return ResolveNoCase(set);
    return FindFileNoCase(NamesDirectoryPath(), "NAMES.TXT");
}

std::string NamesFileStamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return NamesStampText(st);
}

bool IsReadOnlyFile(const fs::path& path) {
    // A file this process may not write (owned by another user, say) ...
    if (::access(path.c_str(), W_OK) != 0) return errno != ENOENT;
    // ... or one without any write bit, which counts for root too, whom
    // access() lets write anything.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

std::string LimitRefusedText(std::string_view typed, bool maximum) {
    const std::string t = Trim(typed);
    if (!IsPlainNumber(t)) return {};
    const double v = LeadingNumberValue(t);
    if (!(v > 0)) return {};
    const float limit = static_cast<float>(v);
    const std::string written = maximum ? FormatFixed3d2(limit) : FormatFixed3d3(limit);
    if (static_cast<float>(LeadingNumberValue(written)) == limit) return {};
    return "The limit " + t + " can not be kept: the names file holds a " +
           (maximum ? std::string("maximum to two decimals") : std::string("minimum to three decimals")) +
           " and would keep it as " + written + ". Please enter a limit it can hold.";
}

bool IsStorableLastName(std::string_view lastName) {
    const std::string_view t = TrimView(lastName);
    return !t.empty() && !isCommentStart(t.front()) && !splitsLine(t);
}

bool IsStorableLeaveLetter(std::string_view letter) {
    if (letter.empty()) return false;
    const auto c = static_cast<unsigned char>(letter[0]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // One character of one UTF-16 unit: the attendance text counts them.
    if (length == 0 || length == 4 || letter.size() != length || !IsValidUtf8(letter)) return false;
    if (length == 1) return c >= 32 && c != 127 && c != ',';
    const std::u16string u = Utf8ToUtf16(letter);
    return u.size() == 1 && !(u[0] >= 0x80 && u[0] < 0xA0) && u[0] != 0x2028 && u[0] != 0x2029 && u[0] != 0xFEFF;
}

bool ReadNamesFile() {
    if (gNamesBusy) {
        ShowMessage(kBusyText, 2);
        return false;
    }
    ReadOutcome outcome;
    {
        BusyGuard guard;
        outcome = readNamesFileImpl();
    }
    showNotices(outcome.notices);
    if (!G().NamesLeftoversChecked) {
        G().NamesLeftoversChecked = true;
        tellLeftovers(outcome.ok);
    }
    return outcome.ok;
}

NamesWriteResult WriteNamesFile() {
    bool createConfirmed = false;
    for (;;) {
        if (gNamesBusy) {
            ShowMessage(kBusyText, 2);
            return NamesWriteResult::NotWritten;
        }
        WriteOutcome outcome;
        {
            BusyGuard guard;
            outcome = writeNamesFileImpl(createConfirmed);
        }
        showNotices(outcome.notices);
        switch (outcome.step) {
        case WriteStep::Written: return NamesWriteResult::Written;
        case WriteStep::Refused: return NamesWriteResult::NotWritten;
        case WriteStep::RenameFailed:
            host::Ask(outcome.box, "Velmora", host::Buttons::Ok);
            return NamesWriteResult::NotWritten;
        case WriteStep::Lost:
            // A stale table never replaces another station's file: when the
            // table's changes could not be applied to it, it was read
            // instead, and the caller's change is not made.
            return NamesWriteResult::ChangeLost;
        case WriteStep::AskCreate:
            if (host::Ask("The names.txt file " + NamesFilePathNow().string() +
                              " could not be found, so will create a new one.  Is this OK?",
                          "Velmora", host::Buttons::YesNo, host::Icon::Question) != host::Answer::Yes)
                return NamesWriteResult::NotWritten;
            createConfirmed = true;
            break;
        }
    }
}

int32_t NamesPlaceAfterWrite(int32_t i) {
    const std::vector<int32_t>& place = G().NamesPlaceAfterWrite;
    if (i < 0 || static_cast<std::size_t>(i) >= place.size()) return i;
    return place[static_cast<std::size_t>(i)];
}

std::string NamesChangeLostText(const std::string& change) {
    return change +
           " was not saved: another station or program changed the names.txt file meanwhile in a way it could not "
           "be added to, and the file has been read again.  Please make the change once more.";
}

void TellNamesChangeNotMade(NamesWriteResult result, const std::string& change) {
    if (result == NamesWriteResult::ChangeLost) ShowMessage(NamesChangeLostText(change), 4);
}

std::string FormatNamesLine(int32_t i) { return formatNamesRecord(G().Employees[i], i); }

namespace {

std::string formatNamesRecord(const EmployeeRecord& r, int32_t i) {
    std::string line;
    line.reserve(560);
    line += r.LastName;
    line += ", ";
    line += orDefault(r.FirstName, "zzz");
    line += ", ";
    padTo(line, 21);
    line += idFieldOf(r, i);
    line += ", ";
    padTo(line, 43);
    line += FormatFixed3d3(r.WristMin) + ", ";
    line += FormatFixed3d2(r.WristMax) + ", ";
    line += FormatFixed3d3(r.FootMin) + ", ";
    line += FormatFixed3d2(r.FootMax) + ", ";
    line += flagText(r.WristEnable) + ", ";
    line += flagText(r.FootEnable) + ", ";
    line += orDefault(r.Status, "E") + ", ";
    line += FormatMdyDate(r.StatusStart) + ", ";
    line += FormatMdyDate(r.StatusStop) + ", ";
    line += orDefault(r.CertType, "1") + ", ";
    line += FormatMdyDate(r.CertExpiration) + ", ";
    line += FitAttendance(r.Attendance) + ", ";
    line += std::to_string(r.CertWarning) + ", ";
    line += StorePassword(r.Password) + ", ";
    line += r.UpdateFlag ? "1" : "0";
    return line;
}

}  // namespace

void RotateNameModBackups() { rotateBackups("NameModRot", 5); }

void RotateNameBakBackups() { rotateBackups("NameBakRot", 7); }

bool ReloadNamesFileIfChanged() {
    // A check during a read or write is skipped; the caller tries again.
    if (gNamesBusy) return false;
    try {
        fs::path path = NamesFilePathNow();
        std::string stamp = NamesFileStamp(path);
        if (stamp.empty() || stamp == G().NamesFileTimeStamp) return true;
        return ReadNamesFile();
    } catch (...) {
        return false;
    }
}

bool IsValidDateText(std::string_view text) { return ParseMdyDate(text) != 0; }

DateValue FixTwoDigitYear(DateValue date) {
    CivilDate c = DatePart(date);
    if (c.year >= DatePart(NowValue()).year - 30) return date;
    DateValue moved = 0;
    if (!MakeDate(c.year + 100LL, c.month, c.day, moved)) return date;
    return moved + (date - std::floor(date));
}

std::string RemoveCommas(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return std::string(text);
    ShowMessage("Sorry, commas will be removed from: " + std::string(text), 2);
    std::string r(text);
    for (auto& c : r)
        if (c == ',') c = ' ';
    return r;
}

// --- shared with the upkeep ----------------------------------------------------

namespace detail {

bool NamesBusy() { return gNamesBusy; }

NamesBusyGuard::NamesBusyGuard() { gNamesBusy = true; }
NamesBusyGuard::~NamesBusyGuard() { gNamesBusy = false; }

const char* NamesBusyText() { return kBusyText; }
const char* NamesModifiedText() { return kModifiedText; }

void ShowNotices(const std::vector<Notice>& notices) { showNotices(notices); }

std::string EncodeNamesFileFor(const char* h1, const char* h2, const std::vector<int32_t>& order,
                               bool letEventsRun) {
    return encodeNamesFile(h1, h2, order, letEventsRun);
}

bool TakeChangedFileIntoTable(const fs::path& target, std::vector<Notice>& notices) {
    ParsedNames theirs;
    if (!readChangedFile(target, theirs, false)) {
        notices.insert(notices.end(), theirs.notices.begin(), theirs.notices.end());
        return false;
    }
    takeOverRecords(std::move(theirs.records), theirs.stamp);
    return true;
}

FileState CheckBeforeWrite(const fs::path& path, std::vector<Notice>& notices) {
    const SharedState& g = G();
    const std::string stamp = NamesFileStamp(path);
    if (stamp.empty()) return FileState::Missing;
    if (IsReadOnlyFile(path)) {
        notices.push_back({NamesReadOnlyText, 2});
        return FileState::Refused;
    }
    if (g.NamesReadFailed) {
        notices.push_back({NamesReadFailedText, 5});
        return FileState::Refused;
    }
    // Against the file as this program last read or wrote it.
    const std::string& known = !g.NamesBaseStamp.empty() ? g.NamesBaseStamp : g.NamesFileTimeStamp;
    if (!known.empty() && stamp != known) return FileState::Changed;
    return FileState::Present;
}

bool RecordsReadBack(const std::vector<int32_t>& order, std::vector<Notice>& notices) {
    const SharedState& g = G();
    auto whyNot = [&](const EmployeeRecord& r) -> const char* {
        if (!IsStorableLastName(r.LastName)) return LastNameRefusedText;
        if (splitsLine(r.FirstName) || splitsLine(r.EmployeeId) || splitsLine(r.Badge) || splitsLine(r.Status) ||
            splitsLine(r.CertType) || splitsLine(r.Attendance) || splitsLine(r.Password))
            return "A field holds a comma or a line break.";
        return nullptr;
    };
    const std::vector<char> refused =
        flagsOf(order.size(), [&](std::size_t k) { return whyNot(g.Employees[order[k]]) != nullptr; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!refused[k]) continue;
        const int32_t i = order[k];
        const EmployeeRecord& r = g.Employees[i];
        const char* why = whyNot(r);
        notices.push_back({"The names.txt file was not written, because record " + std::to_string(i + 1) + " (" +
                               r.FullName + ") would not read back.  " + why,
                           5});
        return false;
    }
    return true;
}

}  // namespace detail

}  // namespace velmora
