// How the log reports read LOG.TXT: once, front to back, through the one
// streaming line reader, with no string kept per line. A line is looked at
// as a view of the reader's block; only the lines a report uses are decoded
// and cut further. The leading-field rule and the column rule of the daily
// and individual log reports live here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.h"
#include "core/line_reader.h"

namespace velmora {

// Opens LOG.TXT (LogFilePath, its name matched without regard to case).
// False with the reason when it cannot be opened.
bool OpenTestLog(LineReader& reader, std::string* error = nullptr);

// The line as text: the view itself when it is plain ASCII, else its bytes
// decoded (UTF-8 when valid, Windows-1252 otherwise) into `storage`.
std::string_view LogLineText(std::string_view raw, std::string& storage);


// The first four fields of a log line, cut as the daily and individual
// reports cut them: each ends at the next comma; the line must not start
// with a comma, the date must not be blank, and a last name "*" (a filler
// line) does not count. The first name and the ID may be blank: the log
// writer writes such records.
struct LeadingLogFields {
    std::string_view lastName, firstName, idField, dateText;  // trimmed
    std::size_t idComma = 0;    // index of the comma that ends the ID field
    std::size_t dateComma = 0;  // index of the comma that ends the date
};
bool CutLeadingLogFields(std::string_view line, LeadingLogFields& out);

// The fields of a line cut at every comma, each trimmed, at most `max` of
// them (the last one then holds the rest of the line); the count cut.
std::size_t SplitLogFields(std::string_view line, std::string_view* fields, std::size_t max);

// The first eight fields of a record as the exception and monthly reports
// read them (names, ID, date, time, the three statuses; for a communication
// failure or exit record, whose wrist field says so, the statuses are
// empty). False for a line that is no record: empty, a "*" filler, or
// without the fields a record has (up to the right-foot status, or up to
// the wrist field of a communication failure or exit record).
struct RecordFields {
    std::string_view field[9];
    bool noStraps = false;  // "ComFail" or "Out" in the wrist field
};
bool CutRecordFields(std::string_view line, RecordFields& out);

// The text before the first "-" of an ID field (trimmed); empty without one.
std::string_view WorkGroupOf(std::string_view idField);

// ParseMdyDate of a date text, remembering the last text read: a log holds
// the same date on hundreds of lines in a row.
class LogDateCache {
public:
    DateValue Read(std::string_view text);

private:
    std::string text_;
    DateValue value_ = 0;
    bool valid_ = false;
};

// What the walkers of LOG.TXT below share: the file or a run of it, read
// line by line, and a walk that stops after so many lines.
class TestLogReader {
public:
    bool Open(std::string* error = nullptr) { return OpenTestLog(reader_, error); }
    // Walks the lines of a run of LOG.TXT that began at byte `offset`
    // (LineNumber() counts from the run's first line as 1).
    void AttachRun(std::string&& bytes, std::uint64_t offset) { reader_.AttachBytes(std::move(bytes), offset); }
    std::string DetachRun() { return reader_.DetachBytes(); }
    // Next() gives out no more than `count` further lines of the file
    // (counted as LineNumber() counts them) until called again; Paused()
    // tells whether it stopped there rather than at the end.
    void PauseAfter(std::uint64_t count) { pauseAt_ = reader_.LineCount() + count, paused_ = false; }
    bool Paused() const { return paused_; }
    bool Failed() const { return reader_.Failed(); }
    const std::string& Error() const { return reader_.Error(); }
    int ErrorNumber() const { return reader_.ErrorNumber(); }
    // The number of the last line read (1 for the file's first line, empty
    // lines and the lines passed over counted).
    std::uint64_t LineNumber() const { return reader_.LineCount(); }

protected:
    // True, and Paused() then, when the walk is to stop before the next line.
    bool pauseHere() {
        if (reader_.LineCount() < pauseAt_) return false;
        paused_ = true;
        return true;
    }
    LineReader reader_;

private:
    std::uint64_t pauseAt_ = UINT64_MAX;
    bool paused_ = false;
};

// LOG.TXT line by line as the daily, individual, exit and occupancy reports
// walk it: empty lines, lines whose leading fields cannot be cut and "*"
// fillers are passed over; each line given out is decoded, with its leading
// fields and its date.
class TestLogLines : public TestLogReader {
public:
    bool Next();
    std::string_view Line() const { return line_; }
    const LeadingLogFields& Fields() const { return fields_; }
    // Its date, read when first asked for: a report that passes over most
    // lines by name reads few dates.
    DateValue Date() {
        if (!dated_) date_ = dates_.Read(fields_.dateText), dated_ = true;
        return date_;
    }
    // Whether the line's "last, first" is `fullName`, exactly.
    bool NameIs(const std::string& fullName);
    // The byte of the file where the line given out begins, and the reader
    // itself: a second reader reads the same lines again from there with
    // SkipTo(LineStart(), LineNumber() - 1).
    std::uint64_t LineStart() const { return lineStart_; }
    const LineReader& Reader() const { return reader_; }

private:
    LogDateCache dates_;
    std::string decoded_, name_;
    std::string_view line_;
    LeadingLogFields fields_;
    DateValue date_ = 0;
    bool dated_ = false;
    std::uint64_t lineStart_ = 0;
};

// The lines of LOG.TXT as TestLogLines gives them, walked in runs of about
// a megabyte, several runs at once on worker threads, their results taken
// in the order of the file, one take at a time (on the workers, while the
// calling thread reads on; the walk returns once the last has returned,
// and everything a take did is then seen here). `work(lines, slot)` walks
// `lines` to its end (Next() false) and leaves what it found in the result
// slot `slot` (0 .. LogRunSlots - 1) of the caller's; `take(slot,
// linesBefore)` is then called for each run in turn, with the number of
// lines of the file before the run (to be added to the run's LineNumber()
// for the line's number in the file; LineStart() is the file's byte
// already). A slot is given to no other run until its take has returned.
// With one core, or a UTF-16 log, the runs are walked one after another
// here, with the file's own line numbers (linesBefore 0). work must touch
// nothing that another run's work touches; take may, but nothing the
// calling thread or any work touches during the walk. The first that
// throws ends the walk and is thrown here once every worker has stopped.
// False when LOG.TXT could not be opened or read (`error` and the system's
// error number say why); the runs before the failure were taken. At most
// `maxWorkers` workers walk runs, and about as many runs are under way.
constexpr std::size_t LogRunSlots = 16;
bool WalkTestLogInRuns(const std::function<void(TestLogLines& lines, std::size_t slot)>& work,
                       const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                       std::string* error = nullptr, int* errorNumber = nullptr, std::size_t maxWorkers = 10);

// The result slots of a walk in runs, each in cache lines of its own: the
// workers fill theirs at the same time, a record at a time, and two slots
// that shared a line would pass it from core to core on every record.
template <class T>
class LogRunResults {
public:
    LogRunResults() : slots_(LogRunSlots) {}
    T& operator[](std::size_t slot) { return slots_[slot].value; }
    // Lets go of what every slot holds.
    void Release() { slots_ = std::vector<Slot>(LogRunSlots); }

private:
    struct alignas(64) Slot {
        T value;
    };
    std::vector<Slot> slots_;
};

// LOG.TXT record by record as the exception and monthly reports walk it:
// the lines that CutRecordFields takes, decoded, with their fields.
class TestLogRecords : public TestLogReader {
public:
    // Records whose trimmed date text the filter refuses are passed over
    // before the rest of their line is cut.
    void SetDateFilter(std::function<bool(std::string_view dateText)> wanted) { wanted_ = std::move(wanted); }
    bool Next();
    std::string_view Field(std::size_t i) const { return record_.field[i]; }
    bool NoStraps() const { return record_.noStraps; }
    // Last name, ", " and first name.
    const std::string& FullName();

private:
    std::function<bool(std::string_view)> wanted_;
    std::string decoded_, name_;
    RecordFields record_;
};

// Every line of LOG.TXT, empty ones too, decoded (as LogLineText gives it).
class TestLogText : public TestLogReader {
public:
    bool Next();
    std::string_view Line() const { return line_; }

private:
    std::string decoded_;
    std::string_view line_;
};

// WalkTestLogInRuns for the records, or every line, of the log: each run
// walked through a walker of the run's own, the results taken in the
// file's order as there. A records walk's date filter is set by the work,
// before its first Next().
bool WalkTestLogRecordsInRuns(const std::function<void(TestLogRecords& records, std::size_t slot)>& work,
                              const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                              std::string* error = nullptr, int* errorNumber = nullptr);
bool WalkTestLogTextInRuns(const std::function<void(TestLogText& text, std::size_t slot)>& work,
                           const std::function<void(std::size_t slot, std::uint64_t linesBefore)>& take,
                           std::string* error = nullptr, int* errorNumber = nullptr);

// The TXT and CSV lines of a record of the daily and individual log reports
// (before the display form): the user column or the name-and-ID part as
// logged, the date in the short date form, and the rest from the time on,
// the time trimmed; in the TXT line "Fail" taken out, the time and the three
// statuses widened to their columns and the three resistances right-aligned.
// False for a torn line, one that ends after the date: it is not listed.
bool LogReportLines(std::string_view line, const LeadingLogFields& f, DateValue date, std::string& txtLine,
                    std::string& csvLine);

// Every blank removed that does not directly follow a comma.
std::string CompactCsvLine(std::string_view line);
// The same built in `out` (its room kept from line to line).
std::string_view CompactCsvLine(std::string_view line, std::string& out);

}  // namespace velmora
