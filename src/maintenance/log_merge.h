// The log merge: every station's Log.txt merged with the local log.txt in
// date and time order, a line repeating the one written just before it
// dropped; the station's lines then go to its LogHist.txt and its log is
// deleted, so the next merge starts from its new records. File names are
// relative to the current directory. The run is plain code; LogSortForm
// shows its progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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
    // drives i: to l: without it).
    void Runit();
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
    // The merge proper: lines of both readers in merge order to `sink`.
    // False when a read or the sink failed.
    bool mergeLines(LineReader& r1, LineReader& r2, const std::function<bool(std::string_view)>& sink);
    LogMergeView& view();
    void showCounts();
    LogMergeView* view_;
};

}  // namespace velmora
