#include "maintenance/log_merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "core/file_lock.h"
#include "core/line_reader.h"
#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/textfile.h"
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

fs::path workDir() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path(".") : p;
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

// Backups before a run: `from` copied over `to` when `from` exists. False
// (told, naming the file) when the copy failed.
bool backUp(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return true;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (!ec) return true;
    say("Could not copy " + from.filename().string() + " to " + to.filename().string() + " (" + ec.message() +
        "), so no station log was merged.");
    return false;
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

bool LogMerge::mergeLines(LineReader& r1, LineReader& r2, const std::function<bool(std::string_view)>& sink) {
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
    auto isRepeat = [&](std::string_view line) { return haveLast && line == last; };
    auto dropRepeat = [&] {
        if (!DuplicatesRemoved) view().ShowDuplicatesRemoved();
        DuplicatesRemoved = true;
    };

    std::string_view p1, k1, p2, k2;
    bool has1 = false, has2 = false, end1 = false, end2 = false;
    auto refill = [](LineReader& r, bool& has, bool& end, std::string_view& p, std::string_view& k, int64_t& count) {
        while (!has && !end) {
            std::string_view line;
            if (!r.Next(line)) {
                end = true;
                break;
            }
            ++count;
            std::string_view key = keyOf(line);
            if (key.empty()) continue;
            p = line;
            k = key;
            has = true;
        }
    };
    auto lastEvents = std::chrono::steady_clock::now();
    for (std::uint64_t step = 1;; ++step) {
        refill(r1, has1, end1, p1, k1, Read1);
        refill(r2, has2, end2, p2, k2, Read2);
        if (!has1 && !has2) break;
        if (has1 != has2) {
            std::string_view p = has1 ? p1 : p2;
            if (isRepeat(p)) dropRepeat();
            else write(p);
            has1 = has2 = false;
        } else if (isRepeat(p1)) {
            dropRepeat();
            has1 = false;
        } else if (isRepeat(p2)) {
            dropRepeat();
            has2 = false;
        } else if (Input2First(k1, k2)) {
            write(p2);
            has2 = false;
        } else {
            write(p1);
            has1 = false;
        }
        if (Written % 100 == 0) showCounts();
        if (step % 256 == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastEvents >= kEventsEvery) {
                host::DoEvents();
                lastEvents = std::chrono::steady_clock::now();
            }
        }
    }
    flush();
    Input2Bytes = r2.Consumed();
    showCounts();
    return !r1.Failed() && !r2.Failed() && !writeFailed;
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
    const std::string shownLog = stationLog.string();
    Read1 = Read2 = Written = 0;
    view().SetFileNames("log1.txt", shownLog, "log.txt");
    showCounts();
    host::DoEvents();

    std::string shownDir = directory;
    if (directory.empty()) {
        const std::size_t slash = shownLog.find('\\');
        shownDir = slash == std::string::npos ? shownLog : shownLog.substr(0, slash + 1);
    }
    view().SetInput2Name(shownLog + " searching...");
    host::DoEvents();
    if (!listsAnything(fs::path(shownDir))) {
        say(shownDir + " can not be accessed for logsort.  Please check the network connections", kAccessSeconds);
        return;
    }
    view().SetInput2Name(shownLog);

    std::error_code ec;
    const bool present = fs::exists(stationLog, ec);
    if (ec) {
        say(shownLog + " has had no activity, (" + shownLog + " can not be found).");
        return;
    }
    if (!present) {
        say(shownLog + " can not be found.");
        return;
    }

    // Records waiting for the program's own log go in before it is read.
    AppendPendingLogRecords();
    const fs::path dir = workDir();
    const fs::path logPath = FindFileNoCase(dir, "log.txt");
    const fs::path log1 = FindFileNoCase(dir, "log1.txt");

    // Both logs are held under their locks from before they are read until
    // the merged log has taken the place of log.txt and the station's lines
    // have left its log, so no append of either falls in between.
    LogReplacement log(logPath, LogMergeWorkFileName);
    if (!log.Begin(true)) {
        say(log.Failure() == LogReplaceFailure::Open ? "Could not open " + logPath.filename().string()
                                                     : log.Describe());
        return;
    }
    // A log.txt created empty for the lock is not left behind.
    auto dropCreatedLog = [&] {
        log.Release();
        if (log.Created() && fs::file_size(logPath, ec) == 0) fs::remove(logPath, ec);
    };
    LogReplacement station(stationLog, LogHandOverFileName);
    if (!station.Begin()) {
        dropCreatedLog();
        if (station.Failure() != LogReplaceFailure::Open) {
            say(station.Describe());
            return;
        }
        say("Could not open " + shownLog);
        if (!log.Created()) say(" The sort did not produce a log.txt file, so will revert to old one.");
        return;
    }

    std::uint64_t merged = 0;  // bytes of the station log now in log.txt
    if (log.Created()) {
        // No log.txt yet: the station log becomes it unchanged.
        std::string bytes;
        if (!readPrefix(station.Fd(), station.Size(), bytes) || !log.Write(bytes) || !log.Commit()) {
            say("Could not copy " + shownLog + " to " + logPath.filename().string() +
                (log.Failure() != LogReplaceFailure::None ? ": " + log.Describe() : std::string()));
            dropCreatedLog();
            return;
        }
        merged = bytes.size();
    } else {
        fs::remove(log1, ec);
        if (fs::exists(log1, ec)) {
            say("Could not delete log1.txt");
            return;
        }
        LineReader r1, r2;
        r1.Attach(log.Fd());
        r2.Attach(station.Fd());
        view().SetCounts("Processing...", "Processing...", "Processing...");
        host::DoEvents();
        Read1 = Read2 = Written = 0;
        if (!mergeLines(r1, r2, [&](std::string_view bytes) { return log.Write(bytes); })) {
            say(" The sort did not produce a log.txt file, so will revert to old one.");
            return;  // log.txt was never touched
        }
        merged = Input2Bytes;
        std::string error;
        if (!keepOldLogAs(log, log1, error)) {
            say("Could not copy log.txt to log1.txt: " + error);
            return;
        }
        if (!log.Commit()) {
            say(log.Describe() + " The station log is kept.");
            return;
        }
    }

    // The station lines now in log.txt go to the history.
    std::string lines;
    if (!readPrefix(station.Fd(), merged, lines)) {
        say("Could not open " + shownLog);
        return;
    }
    if (!lines.empty() && lines.back() != '\n' && lines.back() != '\r') lines += "\r\n";
    if (!AppendRecord(history, lines)) {
        say("Could not open " + history.string());
        return;
    }
    // Lines that reached the station log after those merged (a station that
    // writes without the lock) stay in it for the next run.
    if (station.Size() > merged) {
        std::string all;
        if (!station.ReadAll(all) || all.size() < merged ||
            !station.Write(std::string_view(all).substr(static_cast<std::size_t>(merged))) || !station.Commit())
            say("Could not delete " + shownLog);
        return;
    }
    if (!station.Remove()) say("Could not delete " + shownLog);
}

void LogMerge::Runit() {
    view().SetBusy(true);
    AppendPendingLogRecords();
    const fs::path dir = workDir();
    // A backup that fails stops the run before anything is rewritten.
    if (!backUp(FindFileNoCase(dir, "logbak1.txt"), FindFileNoCase(dir, "logbak2.txt")) ||
        !backUp(FindFileNoCase(dir, "log.txt"), FindFileNoCase(dir, "logbak1.txt"))) {
        view().SetBusy(false);
        return;
    }

    std::error_code ec;
    const fs::path netList = FindFileNoCase(dir, "NetList.txt");
    TextFileContent list;
    if (fs::is_regular_file(netList, ec) && ReadTextFile(netList, list)) {
        for (const std::string& line : list.lines) {
            if (line.empty()) continue;
            const fs::path stationDir(line);
            MergeStationLog(line, FindFileNoCase(stationDir, "Log.txt"), FindFileNoCase(stationDir, "LogHist.txt"));
        }
    } else {
        for (const char* drive : {"i:", "j:", "k:", "l:"})
            MergeStationLog("", fs::path(std::string(drive) + "\\Log.txt"),
                            fs::path(std::string(drive) + "\\LogHist.txt"));
    }
    view().SetBusy(false);
}

}  // namespace velmora
