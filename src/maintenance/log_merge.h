// The log merge: every station's Log.txt merged with the local log.txt in
// date and time order, a line repeating the one written just before it
// dropped; the station's lines then go to its LogHist.txt and its log is
// deleted, so the next merge starts from its new records. log.txt, log1.txt
// and the backups logbak1.txt and logbak2.txt are in the directory of the
// program's log, NetList.txt in the program directory. The run is plain
// code; LogSortForm shows its progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The window's labels as the run fills them; every member has a do-nothing
// default.
class LogMergeView {
public:
    virtual ~LogMergeView() = default;
    // Names of input 1, input 2 and the output.
    virtual void SetFileNames(const std::string&, const std::string&, const std::string&) {}
    virtual void SetInput2Name(const std::string&) {}
    // Lines read from input 1, from input 2, lines written.
    virtual void SetCounts(const std::string&, const std::string&, const std::string&) {}
    virtual void ShowDuplicatesRemoved() {}
    // The OK button off and the hourglass while the run works.
    virtual void SetBusy(bool) {}
    // True once the window was asked to close: the run stops at its next
    // safe point, every log left as it was.
    virtual bool StopAsked() { return false; }
};

// One station of a run: its directory as NetList.txt names it (empty for a
// drive), its log and history, and the log as the messages name it (its
// path when empty).
struct StationLog {
    std::string directory;
    std::filesystem::path log, history;
    std::string shown;
};

// The merge key of a log line: the text after its third comma, trimmed
// (empty with fewer than three commas).
std::string LogMergeKey(std::string_view line);
// True when the pending line of input 2 (key2) is written before that of
// input 1 (key1): lines of different years (yyyy of the mm-dd-yyyy date)
// by year, otherwise by key, input 2 first on equal keys.
bool Input2First(std::string_view key1, std::string_view key2);

// The merged log while it is written beside log.txt, before it is renamed
// over it; a station log's remaining lines while they are written beside it.
// One left by an interrupted run stops that merge, naming it.
inline constexpr const char* LogMergeWorkFileName = "LogMerge.tmp";
inline constexpr const char* LogHandOverFileName = "LogHandOver.tmp";
inline constexpr const char* LogSortDoneFileName = "DONE.TXT";

class LineReader;

class LogMerge {
public:
    explicit LogMerge(LogMergeView* view = nullptr);

    // The whole run: backups, then every station of NetList.txt (or the
    // drives i: to l: without it) merged into log.txt at once.
    void Runit();
    // The stations' logs merged with log.txt into one new log.txt, written
    // once; then each station's merged lines are appended to its history and
    // leave its log. With `backUpFirst`, logbak1.txt and logbak2.txt are
    // rotated once the run holds log.txt. True when log.txt was replaced.
    bool MergeStationLogs(const std::vector<StationLog>& stations, bool backUpFirst);
    // One station: its log S merged into log.txt, appended to its history H
    // and deleted. `directory` is the station directory, empty in drive mode.
    void MergeStationLog(const std::string& directory, const std::filesystem::path& stationLog,
                         const std::filesystem::path& history);
    // Merges input 1 and input 2 into a new output file. True when the
    // output is complete; false (output removed) after a message otherwise.
    bool MergeLogFiles(const std::filesystem::path& input1, const std::filesystem::path& input2,
                       const std::filesystem::path& output);

    int64_t Read1 = 0, Read2 = 0, Written = 0;
    bool DuplicatesRemoved = false;
    // Bytes of input 2 the last merge consumed.
    std::uintmax_t Input2Bytes = 0;

private:
    enum class MergeEnd { Done, Failed, Stopped };
    // The merge proper: the lines of every reader in merge order to `sink`
    // (of two readers' lines, the later reader's first unless the earlier
    // one's sorts before it), a line equal to the one written just before
    // dropped. Lines read from the first reader count in Read1, the others'
    // in Read2.
    MergeEnd mergeAll(const std::vector<LineReader*>& inputs, const std::function<bool(std::string_view)>& sink);
    // Two readers; false when a read or the sink failed.
    bool mergeLines(LineReader& r1, LineReader& r2, const std::function<bool(std::string_view)>& sink);
    // The station's directory can be listed and its log is there (told
    // otherwise).
    bool stationReachable(const StationLog& station);
    LogMergeView& view();
    void showCounts();
    LogMergeView* view_;
};

}  // namespace velmora
