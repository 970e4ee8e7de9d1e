// The names merge: the names files of the stations listed in NetList.txt
// brought into the server's NAMES.TXT. A station record is added when the
// server does not know the person and replaces the server's record when the
// station marked it as changed (its update flag); the result is written
// sorted by name without duplicate names or IDs. The run itself is plain
// code; NamesForm shows its progress.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {

class NamesTempFile;

// One record of the merge table: the three fields the merge compares and
// everything after the ID, carried as it stands (padded to 500 characters;
// a longer rest, such as one holding a stored password hash, is kept whole).
// The rest is held by the merge that read it (see MergeRestStore), for as
// long as that merge keeps its table.
struct MergeRecord {
    std::string LastName;
    std::string FirstName;
    std::string EmployeeId;
    std::string_view RestOfLine;
};

// The rests of a merge's records, one after the other in large blocks: one
// allocation per block, not per record, and no copies as records move.
class MergeRestStore {
public:
    // A copy of `text`, held until Clear.
    std::string_view Keep(std::string_view text);
    // Every rest is dropped; the blocks are kept for the next ones.
    void Clear();

private:
    struct Free {
        void operator()(char* p) const;
    };
    struct Block {
        std::unique_ptr<char, Free> bytes;
        std::size_t size = 0;
    };
    std::vector<Block> blocks_;
    std::size_t current_ = 0;  // the block being filled
    std::size_t used_ = 0;     // bytes of it filled
};

inline constexpr std::size_t RestOfLineLength = 500;
// At most this many records: the employee table's slots 0 to 100000.
inline constexpr std::size_t MergeCapacity = 100001;

// The window's labels as the run fills them. Every member has a do-nothing
// default so a run without a window needs none.
class NamesMergeView {
public:
    virtual ~NamesMergeView() = default;
    virtual void SetFileLabel(const std::string&) {}
    virtual void SetLinesLabel(const std::string&) {}
    virtual void SetStatusLabel(const std::string&) {}
    virtual void SetOutFileLabel(const std::string&) {}
    virtual void SetOutLinesLabel(const std::string&) {}
    // True once the window was asked to close: the run stops at its next
    // safe point without writing anything.
    virtual bool StopAsked() { return false; }
};

// The text `rest` padded with blanks to 500 characters; a longer text is
// kept whole.
std::string FitRestOfLine(std::string_view rest);

// A station line's rest with its update flag taken out: true (and the flag)
// when the field after the 14th comma is a number; the rest then carries " 0"
// in its place. Otherwise false and the rest is unchanged.
bool TakeStationUpdateFlag(std::string& rest, bool& flagOn);

class NamesMerge {
public:
    explicit NamesMerge(NamesMergeView* view = nullptr);
    ~NamesMerge();
    NamesMerge(const NamesMerge&) = delete;
    NamesMerge& operator=(const NamesMerge&) = delete;

    // The whole run: server file, backups, every station, duplicates, the
    // sorted rewrite. When NAMES.TXT changed since it was read, the run
    // starts again from the file as it is then (the backups are made once).
    // NetList.txt is the program directory's; window events run throughout.
    void Run();

    // Reads NAMES.TXT into an empty table. False when it could not be read
    // whole; the table then does not hold the server's records.
    bool ReadServerNames();
    // Merges one station's names file into the table.
    void MergeStationNames(const std::filesystem::path& stationFile);
    void RemoveDuplicateNames();
    void RemoveDuplicateIds();
    // Writes the table to NAMES.TXT, sorted by name. True when written.
    bool WriteSortedNamesFile();
    // The output line of record i, without its line end.
    std::string FormatNameRecord(std::size_t i) const;

    std::vector<MergeRecord> Records;  // MergeCount is Records.size()
    MergeRestStore Rests;              // their rests
    std::string ServerFileTime;        // modification time of NAMES.TXT as read; empty when not read
    bool ServerReadFailed = false;

    // True when the run was stopped before it was done.
    bool Stopped() const { return stopped_; }

private:
    enum class Wrote { Yes, No, Changed };
    // One pass: read, backups (when asked), stations, duplicates. False
    // when a backup failed or the run was stopped.
    bool mergeOnce(bool backUpFirst);
    // The sorted table in place of NAMES.TXT when the file still is the one
    // read (its stamp `expected`).
    Wrote writeSorted(const std::string& expected);
    // The table's text in `order` into `file`, made beside `target`; false
    // with `error` set.
    bool writeSortedText(NamesTempFile& file, const std::filesystem::path& target, const std::vector<std::size_t>& order,
                         bool utf16, std::string& error) const;
    // Lets pending events run when it is time; true once a stop was asked.
    bool letEventsRun();
    // The same for each step of a loop over lines or records: the clock is
    // looked at every 16th step.
    bool letEventsRunInLoop();
    unsigned loopCalls_ = 0;
    // Runs `work` (file work only: it shows nothing) beside the window
    // thread, which lets events run until it is done.
    void whileEventsRun(const std::function<void()>& work);
    bool stopped_ = false;
    std::chrono::steady_clock::time_point lastEvents_{};
    // True (told) when NAMES.TXT may not be written now.
    bool refusedByTheWriter() const;
    NamesMergeView& view();
    std::string serverStamp_;
    // Room for a whole names file, for the backups' copies where they must
    // be read and written.
    std::string buffer_;
    // The flush of Namebak1.txt's new bytes to the disk, which runs while
    // the stations are merged; it is waited for before NAMES.TXT is
    // replaced. Its failure is the message that stops the run.
    std::thread backupFlush_;
    std::string backupFlushFailed_;
    // Waits for it (letting events run); false (told) when it failed.
    bool backupFlushed();
    NamesMergeView* view_;
};

}  // namespace velmora
