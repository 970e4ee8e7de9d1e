#include "maintenance/log_merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/file_lock.h"
#include "core/line_reader.h"
#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/names.h"
#include "platform/textfile.h"
#include "maintenance/work_beside_events.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr int16_t kAccessSeconds = 1;
constexpr int16_t kSeconds = 2;
constexpr std::size_t kChunk = std::size_t{1} << 20;
// Pending window events run this often during a merge: the timers keep
// running without a round of the event loop for every line.
constexpr auto kEventsEvery = std::chrono::milliseconds(20);

LogMergeView& nullView() {
    static LogMergeView v;
    return v;
}

void say(const std::string& text, int16_t seconds = kSeconds) { ShowMessage(text, seconds); }

bool listsAnything(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec && it != fs::directory_iterator();
}



// The key as a view into the line: the text after the third comma, trimmed.
std::string_view keyOf(std::string_view line) {
    for (int k = 0; k < 3; ++k) {
        const std::size_t c = line.find(',');
        if (c == std::string_view::npos) return std::string_view();
        line = TrimView(line.substr(c + 1));
        if (line.empty()) return line;
    }
    return line;
}

std::string_view yearOf(std::string_view key) { return key.substr(6, 4); }

// The bytes [0, limit) of the file open at `fd`, read from its start.
bool readPrefix(int fd, std::uint64_t limit, std::string& out) {
    out.clear();
    out.reserve(static_cast<std::size_t>(limit));
    char buf[1 << 16];
    while (out.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
        ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// log1.txt: the log before this station's merge. A second name for the
// log's file when the file system allows one (the new log takes the name
// log.txt, the old file keeps log1.txt), a copy otherwise.
bool keepOldLogAs(const LogReplacement& log, const fs::path& log1, std::string& error) {
    if (::link(log.Target().c_str(), log1.c_str()) == 0) return true;
    return log.CopyTo(log1, 0, false, error);
}

// Backups before a run: `from` copied over `to` when `from` exists, the copy
// written whole beside `to` and renamed over it (a new one with the group
// and permissions of the log), so that a kill leaves the earlier backup.
// False (told, naming the file) when the copy failed.
// Empty when done, else the message that says why not; shows nothing itself
// (it runs beside the window thread).
std::string backUp(const fs::path& from, const fs::path& to, const fs::path& log) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return {};
    std::string bytes, error;
    if (ReadFileBytes(from, bytes, &error) && RewriteFileAtomicBeside(ReplacedFileOf(to), bytes, log, &error))
        return {};
    const auto p = error.rfind(": ");
    return "Could not copy " + from.filename().string() + " to " + to.filename().string() + " (" +
           (p == std::string::npos ? error : error.substr(p + 2)) + "), so no station log was merged.";
}

// Appends a station's merged lines to its history; a history made anew takes
// the group and permissions of the station's log.
bool appendHistory(const fs::path& history, const std::string& lines, const fs::path& stationLog) {
    struct stat st {};
    const bool existed = ::stat(history.c_str(), &st) == 0;
    if (!AppendRecord(history, lines)) return false;
    if (!existed) {
        UniqueFd fd(::open(history.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.ok()) TakeGroupAndModeOf(fd.get(), stationLog);
    }
    return true;
}

}  // namespace

std::string LogMergeKey(std::string_view line) { return std::string(keyOf(line)); }

bool Input2First(std::string_view key1, std::string_view key2) {
    if (key1.size() > 11 && key2.size() > 11) {
        const std::string_view y1 = yearOf(key1), y2 = yearOf(key2);
        auto plausible = [](std::string_view y) { return y >= "1980" && y <= "3000"; };
        if (plausible(y1) && plausible(y2) && y1 != y2) return y1 > y2;
    }
    return key1 >= key2;
}

LogMerge::LogMerge(LogMergeView* view) : view_(view) {}

LogMergeView& LogMerge::view() { return view_ ? *view_ : nullView(); }

void LogMerge::showCounts() {
    view().SetCounts(std::to_string(Read1), std::to_string(Read2), std::to_string(Written));
}

LogMerge::MergeEnd LogMerge::mergeAll(const std::vector<LineReader*>& inputs,
                                      const std::function<bool(std::string_view)>& sink) {
    std::string buffer;
    buffer.reserve(kChunk + 4096);
    bool writeFailed = false;
    auto flush = [&] {
        if (!writeFailed && !buffer.empty() && !sink(buffer)) writeFailed = true;
        buffer.clear();
    };
    std::string last;
    bool haveLast = false;
    auto write = [&](std::string_view line) {
        buffer += line;
        buffer += "\r\n";
        if (buffer.size() >= kChunk) flush();
        last.assign(line.data(), line.size());
        haveLast = true;
        ++Written;
    };
    auto dropRepeat = [&] {
        if (!DuplicatesRemoved) view().ShowDuplicatesRemoved();
        DuplicatesRemoved = true;
    };

    // One pending line per input, read on when it has gone; lines without
    // a key are dropped as they are read.
    const std::size_t n = inputs.size();
    struct Pending {
        std::string_view line, key;
        bool has = false, end = false;
    };
    std::vector<Pending> pending(n);
    auto refill = [&](std::size_t i) {
        Pending& p = pending[i];
        while (!p.has && !p.end) {
            std::string_view line;
            if (!inputs[i]->Next(line)) {
                p.end = true;
                break;
            }
            ++(i == 0 ? Read1 : Read2);
            const std::string_view key = keyOf(line);
            if (key.empty()) continue;
            p.line = line;
            p.key = key;
            p.has = true;
        }
    };
    // Of two inputs' lines, the later input's comes first unless the earlier
    // one's sorts before it (Input2First); `later` is written before
    // `earlier` exactly as the merge of those two files would.
    auto before = [&](std::size_t a, std::size_t b) {
        const std::size_t lo = std::min(a, b), hi = std::max(a, b);
        const bool hiFirst = Input2First(pending[lo].key, pending[hi].key);
        return a == hi ? hiFirst : !hiFirst;
    };
    // The next line to write on top.
    auto lower = [&](std::size_t a, std::size_t b) { return before(b, a); };
    std::vector<std::size_t> heap;
    heap.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        refill(i);
        if (pending[i].has) heap.push_back(i);
    }
    std::make_heap(heap.begin(), heap.end(), lower);
    // A pending line equal to the line just written is a repeat wherever
    // it waits.
    auto dropRepeatsOf = [&](std::string_view written) {
        for (std::size_t k = 0; k < heap.size(); ++k) {
            const std::size_t i = heap[k];
            bool dropped = false;
            while (pending[i].has && pending[i].line == written) {
                dropRepeat();
                pending[i].has = false;
                refill(i);
                dropped = true;
            }
            if (!dropped) continue;
            if (!pending[i].has) {
                heap[k] = heap.back();
                heap.pop_back();
                --k;
            }
            std::make_heap(heap.begin(), heap.end(), lower);
        }
    };
    auto lastEvents = std::chrono::steady_clock::now();
    bool stopped = false;
    for (std::uint64_t step = 1; !heap.empty(); ++step) {
        std::pop_heap(heap.begin(), heap.end(), lower);
        const std::size_t i = heap.back();
        heap.pop_back();
        const std::string_view line = pending[i].line;
        const bool repeat = haveLast && line == last;
        if (repeat) dropRepeat();
        else write(line);
        pending[i].has = false;
        refill(i);
        if (pending[i].has) {
            heap.push_back(i);
            std::push_heap(heap.begin(), heap.end(), lower);
        }
        if (!repeat) dropRepeatsOf(last);
        if (Written % 100 == 0) showCounts();
        if (step % 256 == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastEvents >= kEventsEvery) {
                host::DoEvents();
                lastEvents = std::chrono::steady_clock::now();
                if (view().StopAsked()) {
                    stopped = true;
                    break;
                }
            }
        }
    }
    flush();
    showCounts();
    if (stopped) return MergeEnd::Stopped;
    for (LineReader* r : inputs)
        if (r->Failed()) return MergeEnd::Failed;
    return writeFailed ? MergeEnd::Failed : MergeEnd::Done;
}

bool LogMerge::mergeLines(LineReader& r1, LineReader& r2, const std::function<bool(std::string_view)>& sink) {
    const bool done = mergeAll({&r1, &r2}, sink) == MergeEnd::Done;
    Input2Bytes = r2.Consumed();
    return done;
}

bool LogMerge::MergeLogFiles(const fs::path& input1, const fs::path& input2, const fs::path& output) {
    view().SetFileNames(input1.filename().string(), input2.string(), output.filename().string());
    view().SetCounts("Processing...", "Processing...", "Processing...");
    host::DoEvents();
    Read1 = Read2 = Written = 0;
    Input2Bytes = 0;

    std::error_code ec;
    for (const fs::path& in : {input1, input2}) {
        if (!fs::exists(in, ec)) {
            host::Ask(in.string() + " not exist", "Velmora", host::Buttons::Ok);
            return false;
        }
    }
    if (output.empty()) {
        host::Ask("No output file specified", "Velmora", host::Buttons::Ok);
        return false;
    }
    LineReader r1, r2;
    if (!r1.Open(input1)) {
        say("Could not open " + input1.string());
        return false;
    }
    if (!r2.Open(input2)) {
        say("Could not open " + input2.string());
        return false;
    }
    UniqueFd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.ok()) {
        say("Could not open " + output.string());
        return false;
    }
    const bool ok = mergeLines(r1, r2, [&](std::string_view bytes) { return WriteAllBytes(out.get(), bytes); }) &&
                    ::fsync(out.get()) == 0;
    out.reset();
    if (!ok) {
        const fs::path& bad = r1.Failed() ? input1 : r2.Failed() ? input2 : output;
        say("Error merging the log files: " + bad.string() + " could not be " +
            (!r1.Failed() && !r2.Failed() ? "written" : "read") + ".");
        fs::remove(output, ec);
        return false;
    }
    return true;
}

void LogMerge::MergeStationLog(const std::string& directory, const fs::path& stationLog, const fs::path& history) {
    MergeStationLogs({{directory, stationLog, history, {}}}, false);
}

namespace {

// A station of the run whose log is held.
struct HeldStation {
    const StationLog* station;
    std::unique_ptr<LogReplacement> log;
    std::uint64_t merged = 0;  // bytes of its log now in log.txt
};

}  // namespace

bool LogMerge::stationReachable(const StationLog& s) {
    const std::string shownLog = s.shown.empty() ? s.log.string() : s.shown;
    view().SetFileNames("log1.txt", shownLog, "log.txt");
    showCounts();
    host::DoEvents();
    std::string shownDir = s.directory;
    fs::path dir = s.directory.empty() ? fs::path() : StationDirectoryOf(s.directory);
    if (s.directory.empty()) {
        const std::size_t slash = shownLog.find('\\');
        shownDir = slash == std::string::npos ? shownLog : shownLog.substr(0, slash + 1);
        dir = StationDirectoryOf(shownDir);
    }
    view().SetInput2Name(shownLog + " searching...");
    host::DoEvents();
    if (!listsAnything(dir)) {
        say(shownDir + " can not be accessed for logsort.  Please check the network connections", kAccessSeconds);
        return false;
    }
    view().SetInput2Name(shownLog);
    std::error_code ec;
    const bool present = fs::exists(s.log, ec);
    if (ec) {
        say(shownLog + " has had no activity, (" + shownLog + " can not be found).");
        return false;
    }
    if (!present) {
        say(shownLog + " can not be found.");
        return false;
    }
    return true;
}

bool LogMerge::MergeStationLogs(const std::vector<StationLog>& stations, bool backUpFirst) {
    Read1 = Read2 = Written = 0;
    // Records waiting for the program's own log go in before it is read.
    AppendPendingLogRecords();
    const fs::path dir = LogFileInUse().parent_path();
    const fs::path logPath = FindFileNoCase(dir, "log.txt");
    const fs::path log1 = FindFileNoCase(dir, "log1.txt");

    // log.txt and every station log are held under their locks from before
    // they are read until the merged log has taken the place of log.txt and
    // the stations' lines have left their logs, so no append of any of them
    // falls in between. A run refused here (its log in use, a temporary file
    // of an interrupted run beside it) changes nothing, its backups included.
    LogReplacement log(logPath, LogMergeWorkFileName);
    if (!log.Begin(true)) {
        if (log.Failure() == LogReplaceFailure::Open) say("Could not open " + logPath.filename().string());
        else if (log.Failure() == LogReplaceFailure::Leftover) ShowMessageUntilClosed(log.Describe());
        else say(log.Describe());
        return false;
    }
    std::error_code ec;
    // A log.txt created empty for the lock is not left behind.
    auto dropCreatedLog = [&] {
        log.Release();
        if (log.Created() && fs::file_size(logPath, ec) == 0) fs::remove(logPath, ec);
    };
    if (backUpFirst && !log.Created()) {
        std::string failed;
        const fs::path newer = FindFileNoCase(dir, "logbak1.txt"), older = FindFileNoCase(dir, "logbak2.txt");
        RunBesideEvents([&] {
            failed = backUp(newer, older, logPath);
            if (failed.empty()) failed = backUp(logPath, newer, logPath);
        });
        if (!failed.empty()) {
            say(failed);
            return false;
        }
        if (view().StopAsked()) {
            say("The log merge was stopped before it was done, so no log was changed.");
            return false;
        }
    }

    std::vector<HeldStation> held;
    for (const StationLog& s : stations) {
        if (!stationReachable(s)) continue;
        auto station = std::make_unique<LogReplacement>(s.log, LogHandOverFileName);
        if (!station->Begin()) {
            if (station->Failure() == LogReplaceFailure::Leftover) {
                ShowMessageUntilClosed(station->Describe());
            } else if (station->Failure() != LogReplaceFailure::Open) {
                say(station->Describe());
            } else {
                say("Could not open " + s.log.string());
                if (!log.Created()) say(" The sort did not produce a log.txt file, so will revert to old one.");
            }
            continue;
        }
        held.push_back({&s, std::move(station)});
    }
    if (held.empty()) {
        dropCreatedLog();
        return false;
    }

    const std::string shownLogs = held.size() == 1 ? held.front().station->log.string()
                                                   : std::to_string(held.size()) + " station logs";
    view().SetFileNames("log1.txt", shownLogs, "log.txt");
    if (log.Created() && held.size() == 1) {
        // No log.txt yet and one station: its log becomes log.txt unchanged.
        std::string bytes;
        HeldStation& only = held.front();
        if (!readPrefix(only.log->Fd(), only.log->Size(), bytes) || !log.Write(bytes) || !log.Commit()) {
            say("Could not copy " + only.station->log.string() + " to " + logPath.filename().string() +
                (log.Failure() != LogReplaceFailure::None ? ": " + log.Describe() : std::string()));
            dropCreatedLog();
            return false;
        }
        only.merged = bytes.size();
        Read2 = Written = static_cast<int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        showCounts();
    } else {
        if (!log.Created()) {
            fs::remove(log1, ec);
            if (fs::exists(log1, ec)) {
                say("Could not delete log1.txt");
                return false;
            }
        }
        // One merge of log.txt and every station log (without a log.txt
        // yet, the first station's log stands in its place), written once.
        std::vector<std::unique_ptr<LineReader>> readers;
        std::vector<int> inputOf;  // reader -> held station, -1 for log.txt
        if (!log.Created()) {
            readers.push_back(std::make_unique<LineReader>());
            readers.back()->Attach(log.Fd());
            inputOf.push_back(-1);
        }
        for (std::size_t k = 0; k < held.size(); ++k) {
            readers.push_back(std::make_unique<LineReader>());
            readers.back()->Attach(held[k].log->Fd());
            inputOf.push_back(static_cast<int>(k));
        }
        view().SetCounts("Processing...", "Processing...", "Processing...");
        host::DoEvents();
        std::vector<LineReader*> inputs;
        for (auto& r : readers) inputs.push_back(r.get());
        const MergeEnd end = mergeAll(inputs, [&](std::string_view bytes) { return log.Write(bytes); });
        if (end != MergeEnd::Done) {
            if (end == MergeEnd::Stopped)
                say("The log merge was stopped before it was done, so no log was changed.");
            else
                say(" The sort did not produce a log.txt file, so will revert to old one.");
            dropCreatedLog();
            return false;  // log.txt was never touched
        }
        for (std::size_t r = 0; r < readers.size(); ++r)
            if (inputOf[r] >= 0) held[static_cast<std::size_t>(inputOf[r])].merged = readers[r]->Consumed();
        if (!log.Created()) {
            std::string error;
            if (!keepOldLogAs(log, log1, error)) {
                say("Could not copy log.txt to log1.txt: " + error);
                return false;
            }
        }
        if (!log.Commit()) {
            say(log.Describe() + " The station logs are kept.");
            return false;
        }
    }

    // Each station's lines now in log.txt go to its history.
    for (HeldStation& h : held) {
        LogReplacement& station = *h.log;
        const fs::path& history = h.station->history;
        std::string lines;
        if (!readPrefix(station.Fd(), h.merged, lines)) {
            say("Could not open " + h.station->log.string());
            continue;
        }
        if (!lines.empty() && lines.back() != '\n' && lines.back() != '\r') lines += "\r\n";
        if (!appendHistory(history, lines, h.station->log)) {
            say("Could not open " + history.string());
            continue;
        }
        // Lines that reached the station log after those merged (a station
        // that writes without the lock) stay in it for the next run.
        if (station.Size() > h.merged) {
            std::string all;
            if (!station.ReadAll(all) || all.size() < h.merged ||
                !station.Write(std::string_view(all).substr(static_cast<std::size_t>(h.merged))) || !station.Commit())
                say("Could not delete " + h.station->log.string());
            continue;
        }
        if (!station.Remove()) say("Could not delete " + h.station->log.string());
    }
    return true;
}

void LogMerge::Runit() {
    view().SetBusy(true);
    std::vector<StationLog> stations;
    std::error_code ec;
    const fs::path netList = NetListFilePath();
    TextFileContent list;
    if (fs::is_regular_file(netList, ec) && ReadTextFile(netList, list)) {
        for (const std::string& line : list.lines) {
            if (line.empty()) continue;
            const fs::path stationDir = StationDirectoryOf(line);
            stations.push_back(
                {line, FindFileNoCase(stationDir, "Log.txt"), FindFileNoCase(stationDir, "LogHist.txt"), {}});
        }
    } else {
        for (const char* drive : {"i:", "j:", "k:", "l:"}) {
            const std::string log = std::string(drive) + "\\Log.txt";
            stations.push_back(
                {"", StationDirectoryOf(log), StationDirectoryOf(std::string(drive) + "\\LogHist.txt"), log});
        }
    }
    MergeStationLogs(stations, true);
    view().SetBusy(false);
}

}  // namespace velmora
