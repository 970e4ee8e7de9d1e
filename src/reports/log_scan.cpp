#include "reports/log_scan.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/display_dates.h"
#include "core/formatting.h"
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
        value_ = ParseMdyDate(text);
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

// The runs a report's walk has under way: read by the calling thread,
// walked by the workers (each through a walker of its own: TestLogLines,
// TestLogRecords or TestLogText), taken by the calling thread in order.
template <class Walker>
class RunQueue {
public:
    using Work = std::function<void(Walker&, std::size_t)>;
    explicit RunQueue(const Work& work) : work_(work) {}

    void Start(std::size_t workers) {
        for (std::size_t k = 0; k < workers; ++k) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // fewer threads to be had: the others do the work
            }
        }
    }
    std::size_t Workers() const { return threads_.size(); }

    // Hands run `number` (its bytes and where they begin) to the workers.
    void Push(std::uint64_t number, std::string&& bytes, std::uint64_t offset) {
        std::lock_guard<std::mutex> lock(mutex_);
        Job& job = jobs_[number % LogRunSlots];
        job.bytes = std::move(bytes);
        job.offset = offset;
        job.state = Job::Waiting;
        waiting_.push_back(number);
        wake_.notify_one();
    }

    // Waits until run `number` is walked; false when a work threw (its
    // exception is kept). `lines`: the run's line count; `bytes` gets the
    // run's buffer back.
    bool Wait(std::uint64_t number, std::uint64_t& lines, std::string& bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        Job& job = jobs_[number % LogRunSlots];
        done_.wait(lock, [&] { return job.state == Job::Done || thrown_; });
        if (thrown_) return false;
        lines = job.lines;
        bytes = std::move(job.bytes);
        job.state = Job::Free;
        return true;
    }

    // Stops the workers (the runs not yet walked are not) and joins them.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    std::exception_ptr Thrown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return thrown_;
    }

private:
    struct Job {
        enum State { Free, Waiting, Working, Done } state = Free;
        std::string bytes;
        std::uint64_t offset = 0;
        std::uint64_t lines = 0;
    };

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            const std::uint64_t number = waiting_.front();
            waiting_.erase(waiting_.begin());
            Job& job = jobs_[number % LogRunSlots];
            job.state = Job::Working;
            std::string bytes = std::move(job.bytes);
            const std::uint64_t offset = job.offset;
            lock.unlock();
            Walker lines;
            lines.AttachRun(std::move(bytes), offset);
            std::exception_ptr thrown;
            try {
                work_(lines, static_cast<std::size_t>(number % LogRunSlots));
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::uint64_t count = lines.LineNumber();
            bytes = lines.DetachRun();
            lock.lock();
            job.bytes = std::move(bytes);
            job.lines = count;
            job.state = Job::Done;
            if (thrown && !thrown_) thrown_ = thrown;
            done_.notify_all();
        }
    }

    const Work& work_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Job jobs_[LogRunSlots];
    std::vector<std::uint64_t> waiting_;
    std::vector<std::thread> threads_;
    std::exception_ptr thrown_;
    bool stopping_ = false;
};

using Take = std::function<void(std::size_t, std::uint64_t)>;

template <class Walker>
bool walkOneAfterAnother(Walker& lines, const typename RunQueue<Walker>::Work& work, const Take& take) {
    do {
        lines.PauseAfter(8192);
        work(lines, 0);
        if (lines.Failed()) return false;
        take(0, 0);
    } while (lines.Paused());
    return true;
}

template <class Walker>
bool walkInRuns(const typename RunQueue<Walker>::Work& work, const Take& take, std::string* error, int* errorNumber) {
    auto failed = [&](const std::string& text, int number) {
        if (error) *error = text;
        if (errorNumber) *errorNumber = number;
        return false;
    };
    LineReader reader;
    std::string text;
    if (!OpenTestLog(reader, &text)) return failed(text, reader.ErrorNumber());
    const unsigned cores = std::thread::hardware_concurrency();
    constexpr std::size_t runSize = std::size_t{1} << 20;
    std::string run;
    const bool byRuns = cores > 1 && reader.NextRun(run, runSize);
    if (!byRuns) {
        if (reader.Failed()) return failed(reader.Error(), reader.ErrorNumber());
        // A UTF-16 log (or an empty one, or one core): walked here.
        Walker lines;
        if (!lines.Open(&text)) return failed(text, lines.ErrorNumber());
        if (!walkOneAfterAnother(lines, work, take)) return failed(lines.Error(), lines.ErrorNumber());
        return true;
    }

    RunQueue<Walker> queue(work);
    queue.Start(std::min<std::size_t>(cores - 1, 10));
    if (queue.Workers() == 0) {
        Walker lines;
        if (!lines.Open(&text)) return failed(text, lines.ErrorNumber());
        if (!walkOneAfterAnother(lines, work, take)) return failed(lines.Error(), lines.ErrorNumber());
        return true;
    }
    // Runs read ahead of the oldest not yet taken: enough to keep every
    // worker busy, and their slots free of runs still being taken.
    const std::uint64_t ahead = std::min<std::uint64_t>(LogRunSlots, queue.Workers() + 2);
    std::uint64_t pushed = 0, taken = 0, linesBefore = 0;
    std::uint64_t offset = reader.Consumed() - run.size();
    bool more = true;
    std::vector<std::string> spare;
    try {
        for (;;) {
            while (more && pushed - taken < ahead) {
                const std::uint64_t at = offset;
                queue.Push(pushed++, std::move(run), at);
                if (!spare.empty()) {
                    run = std::move(spare.back());
                    spare.pop_back();
                }
                more = reader.NextRun(run, runSize);
                offset = reader.Consumed() - run.size();
            }
            if (taken == pushed) break;
            std::uint64_t lines = 0;
            std::string bytes;
            if (!queue.Wait(taken, lines, bytes)) break;
            spare.push_back(std::move(bytes));
            take(static_cast<std::size_t>(taken % LogRunSlots), linesBefore);
            linesBefore += lines;
            ++taken;
        }
    } catch (...) {
        queue.Stop();
        throw;
    }
    queue.Stop();
    if (std::exception_ptr thrown = queue.Thrown()) std::rethrow_exception(thrown);
    if (reader.Failed()) return failed(reader.Error(), reader.ErrorNumber());
    return true;
}

}  // namespace

bool WalkTestLogInRuns(const std::function<void(TestLogLines& lines, std::size_t slot)>& work,
                       const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                       std::string* error, int* errorNumber) {
    return walkInRuns<TestLogLines>(work, take, error, errorNumber);
}

bool WalkTestLogRecordsInRuns(const std::function<void(TestLogRecords& records, std::size_t slot)>& work,
                              const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                              std::string* error, int* errorNumber) {
    return walkInRuns<TestLogRecords>(work, take, error, errorNumber);
}

bool WalkTestLogTextInRuns(const std::function<void(TestLogText& text, std::size_t slot)>& work,
                           const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                           std::string* error, int* errorNumber) {
    return walkInRuns<TestLogText>(work, take, error, errorNumber);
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

std::string_view CompactCsvLine(std::string_view line, std::string& out) {
    out.clear();
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' || (i > 0 && line[i - 1] == ',')) out += line[i];
    return out;
}

}  // namespace velmora
