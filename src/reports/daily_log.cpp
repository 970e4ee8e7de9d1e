#include "reports/daily_log.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/display_dates.h"
#include "core/id_numbers.h"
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

// An exit's date and time as the pairing keeps them: the day, and the
// second of the day. A log line's date is a whole day and its time whole
// seconds, so both come back exactly as they were read.
struct ExitMoment {
    std::int32_t day = 0;
    std::uint32_t second = 0;
    static ExitMoment Of(DateValue date, DateValue time) {
        return ExitMoment{static_cast<std::int32_t>(date), static_cast<std::uint32_t>(std::llround(time * 86400.0))};
    }
    DateValue Date() const { return day; }
    DateValue Time() const {
        return MakeTime(static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                        static_cast<int>(second % 60));
    }
};

// One record of the exit pairing's window. The record itself stays in
// LOG.TXT and is read again when it leaves the window; the entry keeps what
// the pairing needs, so a window of a whole shuffled log stays small.
struct WindowEntry {
    DateValue dateTime = 0;
    ExitMoment exitAt;             // a test's exit, once paired
    std::uint64_t start : 62 = 0;  // the byte of LOG.TXT where its line begins
    std::uint64_t exit : 1 = 0;
    std::uint64_t paired : 1 = 0;
    std::uint32_t id = 0;  // its ID as numbered in this run
    // How many places back the next older test of the same ID and time slot
    // stands (TestsNearInTime); 0 for none.
    std::uint32_t nearOlder = 0;
};
static_assert(sizeof(WindowEntry) == 32, "a window entry is half a cache line");

// The window, oldest first; each entry keeps the place it got (0, 1, 2, ...
// in the order of arrival) while it is in the window. The entries stand in
// chunks of two megabytes, a chunk for each run of places, each taken in
// one large page where the system gives them: of a log not in time order
// the window grows to most of the log, and a place is found by a shift and
// a mask.
class PairingWindow {
public:
    PairingWindow() = default;
    PairingWindow(const PairingWindow&) = delete;
    PairingWindow& operator=(const PairingWindow&) = delete;
    ~PairingWindow() { Clear(); }

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    std::uint64_t OldestPlace() const { return oldest_; }
    bool Holds(std::uint64_t place) const { return place >= oldest_ && place - oldest_ < size_; }
    WindowEntry& At(std::uint64_t place) { return chunks_[(place >> Shift) - firstChunk_][place & Mask]; }
    const WindowEntry& At(std::uint64_t place) const { return chunks_[(place >> Shift) - firstChunk_][place & Mask]; }
    const WindowEntry& Oldest() const { return At(oldest_); }
    std::uint64_t Push(const WindowEntry& e) {
        const std::uint64_t place = oldest_ + size_;
        if (chunks_.empty()) firstChunk_ = place >> Shift;
        if ((place >> Shift) - firstChunk_ == chunks_.size()) chunks_.push_back(newChunk());
        new (&At(place)) WindowEntry(e);
        ++size_;
        return place;
    }
    void PopOldest() {
        ++oldest_, --size_;
        // A chunk whose places have all come and gone is kept for the next.
        if ((oldest_ & Mask) == 0) {
            spare_.push_back(chunks_.front());
            chunks_.erase(chunks_.begin());
            ++firstChunk_;
        }
    }
    void Clear() {
        oldest_ += size_;
        size_ = 0;
        for (WindowEntry* c : chunks_) freeChunk(c);
        for (WindowEntry* c : spare_) freeChunk(c);
        chunks_.clear(), spare_.clear();
    }

private:
    static constexpr unsigned Shift = 16;
    static constexpr std::size_t ChunkBytes = sizeof(WindowEntry) << Shift;
    static constexpr std::uint64_t Mask = (std::uint64_t{1} << Shift) - 1;
    WindowEntry* newChunk() {
        if (!spare_.empty()) {
            WindowEntry* c = spare_.back();
            spare_.pop_back();
            return c;
        }
        void* c = std::aligned_alloc(ChunkBytes, ChunkBytes);
        if (!c) throw std::bad_alloc();
        ::madvise(c, ChunkBytes, MADV_HUGEPAGE);
        return static_cast<WindowEntry*>(c);
    }
    static void freeChunk(WindowEntry* c) { std::free(c); }

    std::vector<WindowEntry*> chunks_;  // the chunk of places firstChunk_ << Shift on, and those after it
    std::vector<WindowEntry*> spare_;
    std::uint64_t firstChunk_ = 0;
    std::uint64_t oldest_ = 0;
    std::size_t size_ = 0;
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

    // Puts the window's tests at `offsets` (places from the oldest, in the
    // window's order) in an empty table sized for them at once. The tests
    // of one ID must all be in one table: a table puts its tests in their
    // chains.
    void Fill(PairingWindow& w, const std::vector<std::uint32_t>& offsets) {
        const std::uint64_t oldest = w.OldestPlace();
        rebuild(w, offsets.size());
        constexpr std::size_t ahead = 8;
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            if (k + ahead < offsets.size()) {
                const WindowEntry& later = w.At(oldest + offsets[k + ahead]);
                __builtin_prefetch(&slots_[home(later.id, slotOf(later.dateTime))]);
            }
            put(w, oldest + offsets[k]);
        }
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
    std::uint64_t start = 0;  // where its line begins in LOG.TXT
    std::uint64_t end = 0;    // and where the next one begins
    ExitMoment exitAt;        // the record's own (an exit record's date and time)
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
    std::uint64_t start = 0;
    ExitMoment exitAt;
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
    LogRunResults<ExitReportRun> found;
    SharedIdNumbers ids(static_cast<std::size_t>(std::max(0, g.EmployeeCount)));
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
        // An ID is numbered a record after it was read, its place in the
        // table asked for when it was read: the table is larger than a
        // core's cache, and the wait for it is then spent on the next line.
        // The ID is copied, as the line it stands in may not outlive the
        // next one.
        struct Waiting {
            std::size_t record = 0, hash = 0, size = 0;
            char text[16];
        } waiting;
        bool anyWaiting = false;
        auto numberWaiting = [&] {
            if (anyWaiting)
                out.records[waiting.record].id = ids.Number(std::string_view(waiting.text, waiting.size), waiting.hash);
            anyWaiting = false;
        };
        while (lines.Next()) {
            // The period and the employee decide from the leading fields
            // before the record is read: most lines of a long log end here.
            if (!employee.empty() && !lines.NameIs(employee)) continue;
            const DateValue day = lines.Date();
            if (!((start == 0 || day >= start) && day <= stop)) continue;
            const LeadingLogFields& leading = lines.Fields();
            if (!keys.ReadAfterDate(lines.Line(), leading.idField, leading.dateComma, day, key)) continue;
            if (!groups.empty() && FindInGroupList(groups, key.workgroup) <= 0) continue;
            ExitReportRecord& r = out.records.emplace_back();
            r.dateTime = key.dateTime;
            if (key.exit) r.exitAt = ExitMoment::Of(key.date, key.time);
            r.start = lines.LineStart();
            r.end = lines.Reader().Consumed();
            r.exit = key.exit;
            numberWaiting();
            const std::size_t hash = IdNumbers::Hash(key.id);
            if (key.id.size() <= sizeof waiting.text) {
                ids.Prefetch(hash);
                waiting.record = out.records.size() - 1, waiting.hash = hash, waiting.size = key.id.size();
                std::memcpy(waiting.text, key.id.data(), key.id.size());
                anyWaiting = true;
            } else {
                r.id = ids.Number(key.id, hash);
            }
        }
        numberWaiting();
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
            // The batch's lines stand in the file's order: the reader is
            // at or before each one's start.
            reader.SkipTo(l.start, 0);
            std::string_view raw;
            if (!reader.Next(raw)) {
                b.failed = true, b.error = reader.Error(), b.number = reader.ErrorNumber();
                return;
            }
            const DateValue date = l.exitAt.Date(), time = l.exitAt.Time();
            const DateValue* exitDate = l.paired ? &date : nullptr;
            const DateValue* exitTime = l.paired ? &time : nullptr;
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
        if (f.paired) l.paired = true, l.exitAt = f.exitAt;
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
                    std::vector<std::uint32_t> offsets;
                    for (const auto& slice : tests) offsets.insert(offsets.end(), slice[k].begin(), slice[k].end());
                    for (auto& slice : tests) slice[k] = {};
                    tables[k].Fill(window, offsets);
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
    auto pairRun = [&](const std::vector<ExitReportRecord>& records) {
        if (!records.empty()) walked = std::max(walked, records.back().end);
        // What a record touches is asked for a few records ahead: its ID's
        // open test and, for an exit, the window entry it may pair with
        // (of a log not in time order, anywhere in a large window).
        constexpr std::size_t farAhead = 16, nearAhead = 8;
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (k + farAhead < records.size() && records[k + farAhead].id < openTest.size())
                __builtin_prefetch(&openTest[records[k + farAhead].id]);
            if (k + nearAhead < records.size()) {
                const ExitReportRecord& later = records[k + nearAhead];
                if (later.exit && later.id < openTest.size()) {
                    const std::uint64_t open = openTest[later.id];
                    if (open != 0 && window.Holds(open - 1)) __builtin_prefetch(&window.At(open - 1));
                }
            }
            const ExitReportRecord& rec = records[k];
            const std::uint32_t id = rec.id;
            if (id >= openTest.size()) openTest.resize(std::max<std::size_t>(id + 1, openTest.size() * 2), 0);
            std::size_t n = window.Size();
            bool paired = false;
            if (rec.exit && n >= 1) {
                std::uint64_t& open = openTest[id];
                if (open != 0 && window.Holds(open - 1)) {
                    WindowEntry& p = window.At(open - 1);
                    p.exitAt = rec.exitAt;
                    p.paired = true;
                    paired = true;
                    // A test whose exit gave it no date can still pair.
                    if (rec.exitAt.day != 0) open = 0;
                }
            }
            if (!paired) {
                WindowEntry e;
                e.dateTime = rec.dateTime;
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
    auto pair = [&](std::size_t slot, std::uint64_t) {
        auto records = std::make_shared<std::vector<ExitReportRecord>>(std::move(found[slot].records));
        found[slot].records = {};
        pairing.Add([records, &pairRun] { pairRun(*records); },
                    [records, &spareLock, &spare] {
                        records->clear();
                        std::lock_guard<std::mutex> hold(spareLock);
                        spare.push_back(std::move(*records));
                    });
    };

    try {
        int number = 0;
        // Enough workers cut the records to keep the pairing busy; laying
        // the listed ones out is the larger work and has the most workers
        // (of a log not in time order, after the walk, every core).
        const bool walkedAll = WalkTestLogInRuns(cut, pair, &error, &number, 7);
        pairing.Finish();
        // The walk's and the pairing's cores lay out what the window holds
        // at the end.
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        if (writers.Workers() + 1 < cores) writers.AddWorkers(cores - 1 - writers.Workers());
        // The walk's record lists are not needed again.
        found.Release();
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
