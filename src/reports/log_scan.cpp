#include "reports/log_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/parallel.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/report_common.h"

namespace velmora {

namespace {

// Inserts `count` blanks before 0-based index `at` (at most the end).
void insertBlanks(std::string& s, std::size_t at, long count) {
    if (count > 0) s.insert(std::min(at, s.size()), static_cast<std::size_t>(count), ' ');
}

// 1-based position of the first "," after 1-based position c; 0 when none.
long commaAfter(const std::string& s, long c) {
    std::size_t p = s.find(',', static_cast<std::size_t>(std::max(0L, c)));
    return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

// The rest of a record from the time on, widened into its columns: each of
// the first four commas (after the time and the three statuses) moved right
// until it stands at least 5 characters after the one before (the first: 5
// after the first character), then each of the next three (after the three
// resistances; the end of the line counts for the last) until it stands at
// least 8 after the one before, the blanks going in front of the field so
// it is right-aligned. A comma that is missing moves nothing.
void widen(std::string& r) {
    long c = 1;
    for (int pass = 0; pass < 4; ++pass) {
        long p = commaAfter(r, c);
        long w = c + 5 - p;
        if (p > 0 && w > 0) insertBlanks(r, static_cast<std::size_t>(p - 1), w);
        else w = 0;
        if (p > 0) c = p + w;
    }
    for (int pass = 0; pass < 3; ++pass) {
        long p = commaAfter(r, c);
        if (pass == 2 && p == 0) p = static_cast<long>(r.size()) + 1;
        long w = c + 8 - p;
        if (p > 0 && w > 0) insertBlanks(r, static_cast<std::size_t>(c), w);
        else w = 0;
        if (p > 0) c = p + w;
    }
}

}  // namespace

bool OpenTestLog(LineReader& reader, std::string* error) {
    return reader.Open(ResolveNoCase(G().LogFilePath), error);
}

std::string_view LogLineText(std::string_view raw, std::string& storage) {
    if (IsAsciiText(raw)) return raw;
    storage = DecodeLineBytes(raw);
    return storage;
}

bool CutLeadingLogFields(std::string_view line, LeadingLogFields& out) {
    std::string_view* fields[4] = {&out.lastName, &out.firstName, &out.idField, &out.dateText};
    std::size_t from = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t comma = line.find(',', from);
        if (comma == std::string_view::npos) return false;
        if (k == 0 && comma == 0) return false;
        *fields[k] = TrimView(line.substr(from, comma - from));
        if (k == 3 && fields[k]->empty()) return false;
        if (k == 2) out.idComma = comma;
        if (k == 3) out.dateComma = comma;
        from = comma + 1;
    }
    return out.lastName != "*";
}

std::size_t SplitLogFields(std::string_view line, std::string_view* fields, std::size_t max) {
    std::size_t n = 0, from = 0;
    while (n < max) {
        const std::size_t comma = n + 1 == max ? std::string_view::npos : line.find(',', from);
        if (comma == std::string_view::npos) {
            fields[n++] = TrimView(line.substr(from));
            break;
        }
        fields[n++] = TrimView(line.substr(from, comma - from));
        from = comma + 1;
    }
    return n;
}

bool CutRecordFields(std::string_view line, RecordFields& out) {
    const std::size_t n = SplitLogFields(line, out.field, 9);
    if (out.field[0].empty() || out.field[0] == "*" || n < 6) return false;
    out.noStraps = out.field[5] == "ComFail" || out.field[5] == "Out";
    if (out.noStraps) out.field[6] = out.field[7] = std::string_view();
    return out.noStraps || n >= 8;
}

std::string_view WorkGroupOf(std::string_view idField) {
    const std::size_t dash = idField.find('-');
    return dash == std::string_view::npos ? std::string_view() : TrimView(idField.substr(0, dash));
}

DateValue LogDateCache::Read(std::string_view text) {
    if (!valid_ || text != text_) {
        text_.assign(text);
        value_ = ParseLogDate(text);
        valid_ = true;
    }
    return value_;
}

bool TestLogLines::Next() {
    std::string_view raw;
    for (;;) {
        if (pauseHere()) return false;
        lineStart_ = reader_.Consumed();
        if (!reader_.Next(raw)) break;
        if (raw.empty()) continue;
        line_ = LogLineText(raw, decoded_);
        if (!CutLeadingLogFields(line_, fields_)) continue;
        dated_ = false;
        return true;
    }
    return false;
}

namespace {

using Take = std::function<void(std::size_t, std::uint64_t)>;

template <class Walker>
bool walkOneAfterAnother(Walker& lines, const std::function<void(Walker&, std::size_t)>& work, const Take& take) {
    do {
        lines.PauseAfter(8192);
        work(lines, 0);
        if (lines.Failed()) return false;
        take(0, 0);
    } while (lines.Paused());
    return true;
}

// Each run walked by a walker of its own (TestLogLines, TestLogRecords or
// TestLogText) on a worker, taken here in order.
template <class Walker>
bool walkInRuns(const std::function<void(Walker&, std::size_t)>& work, const Take& take, std::string* error,
                int* errorNumber, std::size_t maxWorkers) {
    auto failed = [&](const std::string& text, int number) {
        if (error) *error = text;
        if (errorNumber) *errorNumber = number;
        return false;
    };
    auto oneAfterAnother = [&] {
        // A UTF-16 log (or an empty one, or one core): walked here.
        Walker lines;
        std::string text;
        if (!lines.Open(&text)) return failed(text, lines.ErrorNumber());
        if (!walkOneAfterAnother(lines, work, take)) return failed(lines.Error(), lines.ErrorNumber());
        return true;
    };
    LineReader reader;
    std::string text;
    if (!OpenTestLog(reader, &text)) return failed(text, reader.ErrorNumber());
    const unsigned cores = std::thread::hardware_concurrency();
    constexpr std::size_t runSize = std::size_t{1} << 20;
    std::string run;
    if (cores < 2 || !reader.NextRun(run, runSize)) {
        if (reader.Failed()) return failed(reader.Error(), reader.ErrorNumber());
        return oneAfterAnother();
    }
    const std::size_t workers = std::min<std::size_t>({cores - 1, std::max<std::size_t>(maxWorkers, 1), LogRunSlots - 2});
    // Runs under way: enough to keep every worker busy; a run's slot is
    // given to the next run only once its take has returned.
    const std::size_t ahead = workers + 2;
    std::vector<std::uint64_t> lineCount(ahead);
    std::vector<std::string> back(ahead), spare;
    std::mutex spareMutex;
    std::uint64_t number = 0, linesBefore = 0;
    // The takes run on the workers, one at a time in order, while this
    // thread reads on.
    OrderedJobs jobs(workers, ahead, true);
    if (jobs.Workers() == 0) return oneAfterAnother();
    for (bool more = true; more; ++number) {
        const std::size_t slot = static_cast<std::size_t>(number % ahead);
        const std::uint64_t offset = reader.Consumed() - run.size();
        jobs.Add(
            [&, slot, offset, bytes = std::move(run)]() mutable {
                Walker lines;
                lines.AttachRun(std::move(bytes), offset);
                work(lines, slot);
                lineCount[slot] = lines.LineNumber();
                back[slot] = lines.DetachRun();
            },
            [&, slot] {
                {
                    std::lock_guard<std::mutex> lock(spareMutex);
                    spare.push_back(std::move(back[slot]));
                }
                take(slot, linesBefore);
                linesBefore += lineCount[slot];
            });
        run.clear();
        {
            std::lock_guard<std::mutex> lock(spareMutex);
            if (!spare.empty()) {
                run = std::move(spare.back());
                spare.pop_back();
            }
        }
        more = reader.NextRun(run, runSize);
    }
    jobs.Finish();
    if (reader.Failed()) return failed(reader.Error(), reader.ErrorNumber());
    return true;
}

}  // namespace

bool WalkTestLogInRuns(const std::function<void(TestLogLines& lines, std::size_t slot)>& work,
                       const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                       std::string* error, int* errorNumber, std::size_t maxWorkers) {
    return walkInRuns<TestLogLines>(work, take, error, errorNumber, maxWorkers);
}

bool WalkTestLogRecordsInRuns(const std::function<void(TestLogRecords& records, std::size_t slot)>& work,
                              const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                              std::string* error, int* errorNumber) {
    return walkInRuns<TestLogRecords>(work, take, error, errorNumber, 10);
}

bool WalkTestLogTextInRuns(const std::function<void(TestLogText& text, std::size_t slot)>& work,
                           const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                           std::string* error, int* errorNumber) {
    return walkInRuns<TestLogText>(work, take, error, errorNumber, 10);
}

bool TestLogLines::NameIs(const std::string& fullName) {
    name_.assign(fields_.lastName);
    name_ += ", ";
    name_ += fields_.firstName;
    return name_ == fullName;
}

bool TestLogRecords::Next() {
    std::string_view raw;
    for (;;) {
        if (pauseHere()) return false;
        if (!reader_.Next(raw)) break;
        const std::string_view line = LogLineText(raw, decoded_);
        if (wanted_) {
            // The date is the fourth field; a line without four commas has
            // too few fields to be a record anyway.
            std::size_t from = 0, comma = 0;
            for (int k = 0; k < 4 && comma != std::string_view::npos; ++k) {
                comma = line.find(',', from);
                if (k < 3) from = comma + 1;
            }
            if (comma == std::string_view::npos || !wanted_(TrimView(line.substr(from, comma - from)))) continue;
        }
        if (CutRecordFields(line, record_)) return true;
    }
    return false;
}

bool TestLogText::Next() {
    std::string_view raw;
    if (pauseHere() || !reader_.Next(raw)) return false;
    line_ = LogLineText(raw, decoded_);
    return true;
}

const std::string& TestLogRecords::FullName() {
    name_.assign(record_.field[0]);
    name_ += ", ";
    name_ += record_.field[1];
    return name_;
}

bool LogReportLines(std::string_view line, const LeadingLogFields& f, DateValue date, std::string& txtLine,
                    std::string& csvLine) {
    const std::string_view rest = line.substr(f.dateComma + 1);
    if (TrimView(rest).empty()) return false;
    const std::string_view nameAndId = TrimView(line.substr(0, f.idComma + 1));
    // The rest from the time on, the time trimmed; built in a buffer kept
    // from line to line, as both lines are.
    thread_local std::string r;
    const std::size_t p = rest.size() > 1 ? rest.find(',', 1) : std::string_view::npos;
    if (p != std::string_view::npos) {
        r.assign(TrimView(rest.substr(0, p)));
        r += ", ";
        r.append(rest.substr(p + 1));
    } else {
        r.assign(rest);
    }

    const std::string shortDate = DisplayShortDate(date);
    csvLine.assign(nameAndId);
    csvLine += " ";
    csvLine += shortDate;
    csvLine += ", ";
    csvLine += r;

    const std::size_t fail = r.find("Fail");
    if (fail != std::string::npos) r.erase(fail, 4);
    widen(r);
    txtLine.clear();
    AppendUserColumn(txtLine, f.lastName, f.firstName, f.idField);
    txtLine += ", ";
    txtLine += shortDate;
    txtLine += ", ";
    txtLine += r;
    return true;
}

std::string CompactCsvLine(std::string_view line) {
    std::string out;
    CompactCsvLine(line, out);
    return out;
}

namespace {

// The bytes of `line` that CompactCsvLine keeps, from `to` on; where it ends.
char* compactBytes(const char* from, const char* end, char* to, char before) {
    for (; from != end; ++from) {
        // Written always, kept when it counts: no branch to mispredict on
        // the blanks that pad the columns.
        const char c = *from;
        *to = c;
        to += c != ' ' || before == ',';
        before = c;
    }
    return to;
}

#if defined(__x86_64__)
// Each byte of `word` that is `c`, as a byte of all ones.
inline std::uint64_t bytesEqual(std::uint64_t word, char c) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t x = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
    const std::uint64_t zero = ~(((x & low7) + low7) | x) & ~low7;
    return (zero >> 7) * 0xFF;
}

// The same eight bytes at a time where the processor gathers the bytes of
// a word under a mask in one instruction: the bytes kept are those that
// are not blanks and the blanks right after a comma. `to` has room for
// eight bytes more than the line.
__attribute__((target("bmi2,popcnt"))) char* compactWords(const char* from, const char* end, char* to) {
    std::uint64_t commaBefore = 0;  // the top byte of the last word: whether it was a comma
    for (; end - from >= 8; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        const std::uint64_t commas = bytesEqual(word, ',');
        const std::uint64_t keep = ~bytesEqual(word, ' ') | (commas << 8) | commaBefore;
        const std::uint64_t kept = __builtin_ia32_pext_di(word, keep);
        std::memcpy(to, &kept, 8);
        to += __builtin_popcountll(keep) / 8;
        commaBefore = commas >> 56;
    }
    return compactBytes(from, end, to, commaBefore ? ',' : 0);
}

bool gathersBytes() {
    static const bool can = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return can;
}
#else
char* compactWords(const char* from, const char* end, char* to) { return compactBytes(from, end, to, 0); }
bool gathersBytes() { return false; }
#endif

}  // namespace

std::string_view CompactCsvLine(std::string_view line, std::string& out) {
    out.resize(line.size() + 8);
    const char* from = line.data();
    char* to = gathersBytes() ? compactWords(from, from + line.size(), out.data())
                              : compactBytes(from, from + line.size(), out.data(), 0);
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

}  // namespace velmora
