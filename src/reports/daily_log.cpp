#include "reports/daily_log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/display_dates.h"
#include "core/line_reader.h"
#include "core/logline.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "reports/log_display.h"
#include "reports/log_scan.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {

namespace {

// One record of the exit pairing's window. The record itself stays in
// LOG.TXT and is read again when it leaves the window; the entry keeps what
// the pairing needs, so a window of a whole shuffled log stays small.
struct WindowEntry {
    DateValue dateTime = 0;
    DateValue exitDate = 0;  // a test's exit, once paired
    DateValue exitTime = 0;
    std::uint64_t start = 0;      // the byte of LOG.TXT where its line begins
    std::uint64_t line : 62 = 0;  // its line number in LOG.TXT
    std::uint64_t exit : 1 = 0;
    std::uint64_t paired : 1 = 0;
    std::uint32_t id = 0;  // its ID as numbered in this run
    // How many places back the next older test of the same ID and time slot
    // stands (TestsNearInTime); 0 for none.
    std::uint32_t nearOlder = 0;
};

// The window, oldest first; each entry keeps the place it got (0, 1, 2, ...
// in the order of arrival) while it is in the window.
class PairingWindow {
public:
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    std::uint64_t OldestPlace() const { return oldest_; }
    bool Holds(std::uint64_t place) const { return place >= oldest_ && place - oldest_ < entries_.size(); }
    WindowEntry& At(std::uint64_t place) { return entries_[static_cast<std::size_t>(place - oldest_)]; }
    const WindowEntry& At(std::uint64_t place) const { return entries_[static_cast<std::size_t>(place - oldest_)]; }
    const WindowEntry& Oldest() const { return entries_.front(); }
    std::uint64_t Push(const WindowEntry& e) {
        entries_.push_back(e);
        return oldest_ + entries_.size() - 1;
    }
    void PopOldest() {
        entries_.pop_front();
        ++oldest_;
    }
    void Clear() {
        oldest_ += entries_.size();
        entries_.clear();
    }

private:
    std::deque<WindowEntry> entries_;
    std::uint64_t oldest_ = 0;
};

// The tests of the window by ID and time slot of 0.0004 day, so that an
// exit record leaving the window finds a test of its ID less than 0.0004
// day away without a walk through the window. A slot names its newest test
// and each test the next older one in the same slot; a test that left the
// window ends the chain. Slots whose tests all left are dropped when the
// table is rebuilt, so the table stays in proportion to the window.
// The window's tests are put in the table only before the next question
// (the answers are the same: what left the window counts for nothing
// either way): of a log not in time order nothing leaves the window for
// most of the walk, and the whole window is then put in at once, the table
// sized for it, each slot asked for ahead of its use.
class TestsNearInTime {
public:
    // Puts the window's tests that came since the last time in the table.
    void Update(PairingWindow& w) {
        const std::uint64_t end = w.OldestPlace() + w.Size();
        std::uint64_t from = std::max(next_, w.OldestPlace());
        if (from >= end) return;
        std::size_t tests = 0;
        for (std::uint64_t place = from; place < end; ++place) tests += !w.At(place).exit;
        if (used_ + tests > slots_.size() / 4 * 3) rebuild(w, tests);
        constexpr std::uint64_t ahead = 8;
        for (std::uint64_t place = from; place < end; ++place) {
            if (place + ahead < end) {
                const WindowEntry& later = w.At(place + ahead);
                if (!later.exit) __builtin_prefetch(&slots_[home(later.id, slotOf(later.dateTime))]);
            }
            if (!w.At(place).exit) put(w, place);
        }
        next_ = end;
    }

    // Whether the window holds a test of `id` at place `from` or later
    // whose time differs from `dateTime` by less than 0.0004 day; after
    // Update. Only reads the table and the window: several threads may ask
    // at once while neither changes.
    bool AnyWithin(const PairingWindow& w, std::uint32_t id, DateValue dateTime, std::uint64_t from) const {
        if (slots_.empty()) return false;
        // A time less than 0.0004 day away lies in the slots from that of
        // 0.0004 day before to that of 0.0004 day after (two or three).
        std::int64_t first = slotNumber(dateTime - 0.0004), last = slotNumber(dateTime + 0.0004);
        if (last < first || last - first > 2) first = last = slotNumber(dateTime);  // no time of a log comes here
        for (std::int64_t slot = first; slot <= last; ++slot) {
            const Slot& s = slots_[find(id, static_cast<std::uint32_t>(static_cast<std::uint64_t>(slot)))];
            for (std::uint64_t place = s.newest; place != 0 && place - 1 >= from && w.Holds(place - 1);) {
                const WindowEntry& p = w.At(place - 1);
                if (std::fabs(p.dateTime - dateTime) < 0.0004) return true;
                if (p.nearOlder == 0) break;
                place -= p.nearOlder;
            }
        }
        return false;
    }

    // Puts `count` tests of the window in an empty table sized for them at
    // once: those whose places from the oldest `each` hands, in the
    // window's order, to the function it is given. The tests of one ID must
    // all be in one table: a table puts its tests in their chains.
    template <typename Each>
    void Fill(PairingWindow& w, std::size_t count, Each each) {
        const std::uint64_t oldest = w.OldestPlace();
        rebuild(w, count);
        // Each test's slot is asked for a few tests ahead of its use.
        constexpr std::size_t ahead = 8;
        std::array<std::uint32_t, ahead> coming{};
        std::size_t seen = 0;
        each([&](std::uint32_t offset) {
            const WindowEntry& e = w.At(oldest + offset);
            __builtin_prefetch(&slots_[home(e.id, slotOf(e.dateTime))]);
            if (seen >= ahead) put(w, oldest + coming[seen % ahead]);
            coming[seen % ahead] = offset;
            ++seen;
        });
        for (std::size_t k = seen > ahead ? seen - ahead : 0; k < seen; ++k) put(w, oldest + coming[k % ahead]);
        next_ = oldest + w.Size();
    }

private:
    void put(PairingWindow& w, std::uint64_t place) {
        WindowEntry& e = w.At(place);
        if (used_ + 1 > slots_.size() / 4 * 3) rebuild(w, 1);
        Slot& s = slots_[find(e.id, slotOf(e.dateTime))];
        if (s.newest != 0 && w.Holds(s.newest - 1) && place - (s.newest - 1) <= UINT32_MAX)
            e.nearOlder = static_cast<std::uint32_t>(place - (s.newest - 1));
        else
            e.nearOlder = 0;
        if (s.newest == 0) {
            s.id = e.id;
            s.time = slotOf(e.dateTime);
            ++used_;
        }
        s.newest = place + 1;
    }

    struct Slot {
        std::uint32_t id = 0;
        std::uint32_t time = 0;
        std::uint64_t newest = 0;  // window place + 1 of the slot's newest test; 0: the slot is free
    };

    // The time slot, cut to 32 bits: slots that meet there share chains,
    // which only costs a look at their times.
    static std::int64_t slotNumber(DateValue v) {
        const double q = std::floor(v / 0.0004);
        if (!(q > -9.0e18 && q < 9.0e18)) return 0;
        return static_cast<std::int64_t>(q);
    }
    static std::uint32_t slotOf(DateValue v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(slotNumber(v))); }

    // The place in the table where (id, time) is looked for first.
    std::size_t home(std::uint32_t id, std::uint32_t time) const {
        const std::size_t i = static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ULL) ^ (time * 0xC2B2AE3D27D4EB4FULL));
        return (i ^ (i >> 29)) & (slots_.size() - 1);
    }
    // The place of (id, time), or of the free slot where it would go.
    std::size_t find(std::uint32_t id, std::uint32_t time) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = home(id, time);; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.newest == 0 || (s.id == id && s.time == time)) return i;
        }
    }

    // Keeps the slots whose newest test is still in the window, in a table
    // at most two thirds full once `more` slots are added.
    void rebuild(PairingWindow& w, std::size_t more) {
        std::vector<Slot> old;
        old.swap(slots_);
        std::size_t live = 0;
        for (const Slot& s : old) live += s.newest != 0 && w.Holds(s.newest - 1);
        // At least a few thousand slots: a small window (a log in time
        // order) then rebuilds its table seldom.
        std::size_t size = 16384;
        while (size / 3 * 2 < live + more) size *= 2;
        slots_.assign(size, Slot{});
        used_ = 0;
        for (const Slot& s : old) {
            if (s.newest == 0 || !w.Holds(s.newest - 1)) continue;
            slots_[find(s.id, s.time)] = s;
            ++used_;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::uint64_t next_ = 0;  // the first window place not yet looked at
};

// IDs numbered 0, 1, 2, ... in the order they first come, in an open table
// of their hashes (a log names the same few thousand IDs on every line). An
// ID of up to 16 bytes is kept in its slot, so that finding it touches one
// cache line; longer ones are kept one after another in one string.
class IdNumbers {
public:
    static std::size_t Hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
    // The number of `id`, whose Hash is `hash`; `isNew` tells whether it came for the first time.
    std::uint32_t Number(std::string_view id, std::size_t hash, bool& isNew) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.number == 0) {
                s.hash = hash;
                s.number = ++count_;
                s.size = static_cast<std::uint32_t>(id.size());
                if (id.size() <= sizeof s.text) {
                    std::copy(id.begin(), id.end(), s.text);
                } else {
                    s.at = long_.size();
                    long_ += id;
                }
                isNew = true;
                return s.number - 1;
            }
            if (s.hash == hash && s.size == id.size() && text(s) == id) {
                isNew = false;
                return s.number - 1;
            }
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t number = 0;  // the ID's number + 1; 0: the slot is free
        std::uint32_t size = 0;
        union {
            char text[16];
            std::size_t at;  // where in long_ a longer ID stands
        };
        Slot() : text{} {}
    };

    std::string_view text(const Slot& s) const {
        return s.size <= sizeof s.text ? std::string_view(s.text, s.size) : std::string_view(long_).substr(s.at, s.size);
    }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.number == 0) continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].number != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::string long_;
    std::uint32_t count_ = 0;
};

// The IDs of one report numbered 0, 1, 2, ... as the walk's workers first
// come to them, one number for one ID whichever worker asks: the table is
// cut in shards by hash, each under a lock of its own, and each worker
// keeps the numbers it was given in a table of its own, so that once the
// first few runs are walked the workers look IDs up without a lock.
struct IdNumbersSeen {
    std::uint64_t serial = 0;  // of the table whose numbers it holds
    IdNumbers ids;
    std::vector<std::uint32_t> numbers;
};

class SharedIdNumbers {
    using Cache = IdNumbersSeen;

public:
    SharedIdNumbers() : serial_(serials_.fetch_add(1, std::memory_order_relaxed) + 1) {}
    ~SharedIdNumbers() {
        // The calling thread walks the runs itself where there are no workers.
        if (cache_.serial == serial_) cache_ = Cache{};
    }
    SharedIdNumbers(const SharedIdNumbers&) = delete;
    SharedIdNumbers& operator=(const SharedIdNumbers&) = delete;

    std::uint32_t Number(std::string_view id) {
        Cache& own = cache_;
        if (own.serial != serial_) own = Cache{}, own.serial = serial_;
        const std::size_t hash = IdNumbers::Hash(id);
        bool isNew = false;
        const std::uint32_t at = own.ids.Number(id, hash, isNew);
        if (!isNew) return own.numbers[at];
        Shard& shard = shards_[(hash >> 7) % ShardCount];
        std::lock_guard<std::mutex> hold(shard.lock);
        const std::uint32_t inShard = shard.ids.Number(id, hash, isNew);
        if (isNew) shard.numbers.push_back(next_.fetch_add(1, std::memory_order_relaxed));
        own.numbers.push_back(shard.numbers[inShard]);
        return own.numbers.back();
    }

private:
    static constexpr std::size_t ShardCount = 64;
    struct alignas(64) Shard {
        std::mutex lock;
        IdNumbers ids;
        std::vector<std::uint32_t> numbers;  // the report's number of each of the shard's IDs
    };
    static inline std::atomic<std::uint64_t> serials_{0};
    static inline thread_local Cache cache_;
    const std::uint64_t serial_;
    std::array<Shard, ShardCount> shards_;
    std::atomic<std::uint32_t> next_{0};
};

}  // namespace

void BuildDailyLogReport() {
    SharedState& g = G();
    if (g.LogExitTime) {
        g.ReportEmployeeName.clear();
        g.ReportStartDate = g.ReportDay;
        g.ReportStopDate = g.ReportDay;
        BuildExitLogReport(g.DailyTxtPath, g.DailyCsvPath);
        return;
    }
    std::string header = "ISO-9000 ESD Protection Daily Log Report   " + ReportAsOfText(g.Reports12Hour != 0) +
                         "\r\n          Stat key: ok=in range, hi=resistance too high, lo=resistance too low, -=not "
                         "used\r\n" +
                         FormatLogLineForDisplay("LastName,  FirstName,       ID#,           Date, Time, WristStat, "
                                                 "LeftStat, RightStat, WristMegs, LeftMegs, RightMegs");
    if (!g.TestStationId.empty()) header += ", Station, GmtDiff";
    header += "\r\n";

    ReportHourglass busy;
    ReportFiles files(g.DailyTxtPath, g.DailyCsvPath);
    // The pointer is back to normal before the box; the files keep what was
    // written up to the failure.
    auto fail = [&](const std::string& stage, const std::string& detail, int number, bool write) {
        std::string err;
        if (write) files.Write(&err);
        busy.Release();
        ReportMessage(stage + GetErrorDetails(detail, number));
    };
    std::string error;
    if (!files.CanWriteTxt(&error))
        return fail(" Error opening daily log file to write: ", error, files.ErrorNumber(), false);
    if (!files.CanWriteCsv(&error))
        return fail(" Error opening daily log .CSV file to write: ", error, files.ErrorNumber(), false);
    {
        TestLogLines log;
        if (!log.Open(&error))
            return fail(" Error opening Log file to read for daily report: ", error, log.ErrorNumber(), true);
    }
    files.TxtHeadingLine(header);

    const DateValue day = DateOnly(g.ReportDay);
    const std::string& groups = g.ReportWorkGroups;
    auto wanted = [&](TestLogLines& log, DateValue& date) {
        date = log.Date();
        if (date == 0 || DateOnly(date) != day) return false;
        return groups.empty() || FindInGroupList(groups, WorkGroupOf(log.Fields().idField)) >= 1;
    };
    bool written = false;
    int number = 0;
    if (!WriteLogDisplayLines(files, wanted, &written, &error, &number))
        return fail(" Error Generating Daily Log: ", error, number, true);
    if (!written) files.CsvLine(" ");
    if (!files.Write(&error)) fail(" Error Generating Daily Log: ", error, files.ErrorNumber(), false);
}

namespace {

// A record of the exit report as the walk's workers found it: what the
// pairing needs.
struct ExitReportRecord {
    DateValue dateTime = 0;
    DateValue exitDate = 0;  // the record's own (an exit record's date and time)
    DateValue exitTime = 0;
    std::uint64_t start = 0;  // where its line begins in LOG.TXT
    std::uint64_t end = 0;    // and where the next one begins
    std::uint64_t line = 0;   // its line number (in its run until taken)
    std::uint32_t id = 0;     // its ID as numbered in this report
    bool exit = false;
};

// The records one run of the log gave.
struct ExitReportRun {
    std::vector<ExitReportRecord> records;
};

// A record the report lists, in the order of the log: where to read it
// again, and the exit it was paired with.
struct ExitReportLine {
    std::uint64_t start = 0, line = 0;
    DateValue exitDate = 0;
    DateValue exitTime = 0;
    bool paired = false;
};

// LOG.TXT could not be read again where a listed record stands.
struct ExitRereadFailed {
    std::string error;
    int number = 0;
};

}  // namespace

void BuildExitLogReport(const std::string& txtPath, const std::string& csvPath) {
    SharedState& g = G();
    ReportHourglass busy;
    ReportFiles files(txtPath, csvPath);
    auto fail = [&](const std::string& stage, const std::string& detail, int number, bool write) {
        std::string err;
        if (write) files.Write(&err);
        busy.Release();
        const std::string details = GetErrorDetails(detail, number);
        if (details.size() > 3 && g.AdminPasswordValid) ShowMessage(details, 5);
        ReportMessage(stage);
    };
    std::string error;
    if (!files.CanWriteTxt(&error))
        return fail(" Error opening daily log file to write", error, files.ErrorNumber(), false);
    if (!files.CanWriteCsv(&error))
        return fail(" Error opening daily log .CSV file to write", error, files.ErrorNumber(), false);
    // Kept open while the report is made: the records that are not kept
    // are read again from the file it has open.
    TestLogLines log;
    if (!log.Open(&error)) return fail(" Error opening Log file to read for daily report", error, log.ErrorNumber(), true);

    const DateValue start = g.ReportStartDate, stop = g.ReportStopDate;
    const std::string& groups = g.ReportWorkGroups;
    const std::string& employee = g.ReportEmployeeName;
    const bool unicode = files.Unicode();

    // 1. On the walk's workers: each run's records of the period, the
    // employee and the groups, with what the pairing needs of them.
    std::vector<ExitReportRun> found(LogRunSlots);
    SharedIdNumbers ids;
    // Record lists the pairing is done with, for the next runs.
    std::mutex spareLock;
    std::vector<std::vector<ExitReportRecord>> spare;
    auto cut = [&](TestLogLines& lines, std::size_t slot) {
        ExitReportRun& out = found[slot];
        if (out.records.capacity() == 0) {
            std::lock_guard<std::mutex> hold(spareLock);
            if (!spare.empty()) out.records = std::move(spare.back()), spare.pop_back();
        }
        out.records.clear();
        LogRecordKeyReader keys;
        LogRecordKey key;
        while (lines.Next()) {
            // The period and the employee decide from the leading fields
            // before the record is read: most lines of a long log end here.
            if (!employee.empty() && !lines.NameIs(employee)) continue;
            const DateValue day = lines.Date();
            if (!((start == 0 || day >= start) && day <= stop)) continue;
            if (!keys.Read(lines.Line(), key)) continue;
            if (!groups.empty() && FindInGroupList(groups, key.workgroup) <= 0) continue;
            ExitReportRecord& r = out.records.emplace_back();
            r.dateTime = key.dateTime;
            if (key.exit) r.exitDate = key.date, r.exitTime = key.time;
            r.start = lines.LineStart();
            r.end = lines.Reader().Consumed();
            r.line = lines.LineNumber();
            r.exit = key.exit;
            r.id = ids.Number(key.id);
        }
    };

    // 3. On other workers: the listed records, in batches in the log's
    // order, read again and laid out with their exit columns in the files'
    // form; written here in that order.
    struct Batch {
        std::vector<ExitReportLine> lines;
        std::uint64_t walked = 0;  // what the walk had read of LOG.TXT when the batch was made
        std::string txt, csv;
        bool failed = false;
        std::string error;
        int number = 0;
    };
    bool written = false;
    auto finish = [&](Batch& b) {
        std::string decoded, csv;
        // Blocks of a quarter megabyte: a batch's records stand a few
        // hundred kilobytes of the file apart or more, and less is read
        // past them.
        LineReader reader(std::size_t{256} << 10);
        if (!reader.OpenAgain(log.Reader(), &b.error)) {
            b.failed = true, b.number = reader.ErrorNumber();
            return;
        }
        // Its lines are those the walk read, the last one also when the log
        // has grown since.
        reader.LimitTo(b.walked);
        LogRecordKeyReader records;
        std::string line;
        for (const ExitReportLine& l : b.lines) {
            reader.SkipTo(l.start, l.line - 1);
            std::string_view raw;
            while (reader.LineCount() < l.line)
                if (!reader.Next(raw)) {
                    b.failed = true, b.error = reader.Error(), b.number = reader.ErrorNumber();
                    return;
                }
            const DateValue* exitDate = l.paired ? &l.exitDate : nullptr;
            const DateValue* exitTime = l.paired ? &l.exitTime : nullptr;
            if (!records.ReadDisplayLine(LogLineText(raw, decoded), line, exitDate, exitTime)) continue;
            ReportFiles::AppendEncodedLine(b.txt, line, unicode);
            ReportFiles::AppendEncodedLine(b.csv, CompactCsvLine(line, csv), unicode);
        }
        b.lines.clear();
    };
    // Batches that were written go back to be filled again, their room
    // kept: a batch's texts are large, and new memory costs a fault a page.
    std::mutex spareBatchesLock;
    std::vector<std::shared_ptr<Batch>> spareBatches;
    // The CSV file's part of each batch is written on a thread of its own,
    // in the batches' order, while the writers write the text file's: the
    // two files are written at once. Its jobs let the batches go back.
    OrderedJobs csvWriter(1, 4, true);
    auto write = [&](const std::shared_ptr<Batch>& b) {
        files.TxtEncodedLines(b->txt);
        written = written || !b->txt.empty();
        if (b->failed) {
            files.CsvEncodedLines(b->csv);
            throw ExitRereadFailed{b->error, b->number};
        }
        csvWriter.Add([b, &files] { files.CsvEncodedLines(b->csv); },
                      [b, &spareBatchesLock, &spareBatches] {
                          b->lines.clear(), b->txt.clear(), b->csv.clear();
                          std::lock_guard<std::mutex> hold(spareBatchesLock);
                          spareBatches.push_back(b);
                      });
    };
    // Each batch is written by its worker as soon as the one before it is,
    // not by the pairing's thread. Declared after all its jobs use, so that
    // it has stopped them before those go.
    OrderedJobs writers(std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()) - 1, 9), 0, true);
    constexpr std::size_t batchSize = 2048;
    std::uint64_t walked = 0;
    auto newBatch = [&] {
        std::shared_ptr<Batch> b;
        {
            std::lock_guard<std::mutex> hold(spareBatchesLock);
            if (!spareBatches.empty()) b = std::move(spareBatches.back()), spareBatches.pop_back();
        }
        if (!b) b = std::make_shared<Batch>();
        b->lines.reserve(batchSize);
        return b;
    };
    auto batch = newBatch();
    auto hand = [&] {
        if (batch->lines.empty()) return;
        std::shared_ptr<Batch> b = std::move(batch);
        b->walked = walked;
        batch = newBatch();
        writers.Add([b, &finish] { finish(*b); }, [b, &write] { write(b); });
    };

    // 2. In the log's order, one run at a time: the pairing. The window of records,
    // oldest first; a record leaves it once one a full day newer has been
    // read. It is listed then, in the order the records came.
    PairingWindow window;
    TestsNearInTime near;
    // Per ID: the window place + 1 of the newest test an exit can still
    // pair with, 0 for none. When an exit pairs with it, every older open
    // test of the ID is noted as passed over, so only the newest counts.
    std::vector<std::uint64_t> openTest;
    auto list = [&](const WindowEntry& f) {
        ExitReportLine l;
        l.start = f.start;
        l.line = f.line;
        if (f.paired) l.paired = true, l.exitDate = f.exitDate, l.exitTime = f.exitTime;
        batch->lines.push_back(l);
        if (batch->lines.size() >= batchSize) hand();
    };
    auto emitOldest = [&] {
        const WindowEntry f = window.Oldest();
        window.PopOldest();
        // An exit that has a test of its ID near it in time is not listed.
        if (f.exit && !window.Empty()) {
            near.Update(window);
            if (near.AnyWithin(window, f.id, f.dateTime, window.OldestPlace())) return;
        }
        list(f);
    };
    // What the window holds at the end leaves it oldest first with nothing
    // more coming, so whether an exit is listed depends only on the tests
    // after it: that is asked on several cores at once (of a log not in
    // time order the window holds about half the records), then the
    // records are listed in order. The tests are put in tables of their
    // own for the questions, one table for the IDs of each core, filled on
    // those cores and let go before the listing.
    auto drain = [&] {
        const std::uint64_t oldest = window.OldestPlace();
        const std::size_t count = window.Size();
        std::vector<std::uint8_t> passedOver(count, 0);
        {
            const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
            const std::size_t parts = std::max<std::size_t>(1, std::min(cores, count / 2048));
            // The tests of each table, as places from the oldest (which fit
            // 32 bits: a window of four billion records would not fit in
            // memory), found by as many slices of the window, one a core,
            // and put in the table slice after slice: in the window's order.
            std::vector<std::vector<std::vector<std::uint32_t>>> tests(parts);
            ForEachSlice(parts, 1, [&](std::size_t first, std::size_t end) {
                for (std::size_t k = first; k < end; ++k) {
                    std::vector<std::vector<std::uint32_t>>& own = tests[k];
                    own.resize(parts);
                    for (std::vector<std::uint32_t>& t : own) t.reserve(count / parts / parts + 64);
                    for (std::size_t i = count * k / parts; i < count * (k + 1) / parts; ++i) {
                        const WindowEntry& e = window.At(oldest + i);
                        if (!e.exit) own[e.id % parts].push_back(static_cast<std::uint32_t>(i));
                    }
                }
            });
            std::vector<TestsNearInTime> tables(parts);
            ForEachSlice(parts, 1, [&](std::size_t first, std::size_t end) {
                for (std::size_t k = first; k < end; ++k) {
                    std::size_t all = 0;
                    for (const auto& slice : tests) all += slice[k].size();
                    tables[k].Fill(window, all, [&](auto put) {
                        for (auto& slice : tests) {
                            for (const std::uint32_t offset : slice[k]) put(offset);
                            slice[k] = {};
                        }
                    });
                }
            });
            ForEachSlice(count, 2048, [&](std::size_t first, std::size_t end) {
                for (std::size_t i = first; i < end; ++i) {
                    const WindowEntry& f = window.At(oldest + i);
                    if (f.exit && i + 1 < count &&
                        tables[f.id % parts].AnyWithin(window, f.id, f.dateTime, oldest + i + 1))
                        passedOver[i] = 1;
                }
            });
        }
        near = TestsNearInTime{};
        for (std::size_t i = 0; i < count; ++i)
            if (!passedOver[i]) list(window.At(oldest + i));
        window.Clear();
    };
    auto pairRun = [&](const std::vector<ExitReportRecord>& records, std::uint64_t linesBefore) {
        if (!records.empty()) walked = std::max(walked, records.back().end);
        for (const ExitReportRecord& rec : records) {
            const std::uint32_t id = rec.id;
            if (id >= openTest.size()) openTest.resize(std::max<std::size_t>(id + 1, openTest.size() * 2), 0);
            std::size_t n = window.Size();
            bool paired = false;
            if (rec.exit && n >= 1) {
                std::uint64_t& open = openTest[id];
                if (open != 0 && window.Holds(open - 1)) {
                    WindowEntry& p = window.At(open - 1);
                    p.exitDate = rec.exitDate;
                    p.exitTime = rec.exitTime;
                    p.paired = true;
                    paired = true;
                    // A test whose exit gave it no date can still pair.
                    if (rec.exitDate != 0) open = 0;
                }
            }
            if (!paired) {
                WindowEntry e;
                e.dateTime = rec.dateTime;
                e.line = rec.line + linesBefore;
                e.start = rec.start;
                e.id = id;
                e.exit = rec.exit;
                const std::uint64_t place = window.Push(e);
                if (!rec.exit) openTest[id] = place + 1;
                n = window.Size();
            }
            if (n >= 2 && window.Oldest().dateTime <= rec.dateTime - 1) emitOldest();
        }
    };

    // The pairing keeps to a thread of its own, the runs' records handed to
    // it in turn: its window and tables stay in that core's caches, which
    // the walk's workers, taking the runs by turns, would each fetch anew.
    // Declared after all its jobs use, so that it has stopped them first.
    OrderedJobs pairing(1, 4, true);
    auto pair = [&](std::size_t slot, std::uint64_t linesBefore) {
        auto records = std::make_shared<std::vector<ExitReportRecord>>(std::move(found[slot].records));
        found[slot].records = {};
        pairing.Add([records, linesBefore, &pairRun] { pairRun(*records, linesBefore); },
                    [records, &spareLock, &spare] {
                        records->clear();
                        std::lock_guard<std::mutex> hold(spareLock);
                        spare.push_back(std::move(*records));
                    });
    };

    try {
        int number = 0;
        // A few workers cut the records as fast as they are paired; laying
        // the listed ones out is the larger work and has the most workers.
        const bool walkedAll = WalkTestLogInRuns(cut, pair, &error, &number, 5);
        pairing.Finish();
        // The walk's and the pairing's cores lay out what the window holds
        // at the end.
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        if (writers.Workers() + 1 < cores) writers.AddWorkers(cores - 1 - writers.Workers());
        // The walk's record lists are not needed again.
        found = {};
        spare = {};
        if (!walkedAll) {
            hand();
            writers.Finish();
            csvWriter.Finish();
            return fail(" Error Generating Daily Log", error, number, true);
        }
        drain();
        hand();
        writers.Finish();
        csvWriter.Finish();
    } catch (const ExitRereadFailed& e) {
        csvWriter.Finish();
        return fail(" Error Generating Daily Log", e.error, e.number, true);
    }
    if (!written) {
        files.TxtLine(" ");
        files.CsvLine(" ");
    }
    if (!files.Write(&error)) fail(" Error Generating Daily Log", error, files.ErrorNumber(), false);
}

}  // namespace velmora
