#include "maintenance/names_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "core/employee_table.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/names_lock.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "maintenance/work_beside_events.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr int16_t kErrorSeconds = 3;
constexpr int16_t kDuplicateSeconds = 2;
constexpr int kFlagComma = 14;
// How often the merge starts again when NAMES.TXT changes meanwhile.
constexpr int kMergePasses = 5;

NamesMergeView& nullView() {
    static NamesMergeView v;
    return v;
}

std::string trimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return std::string(s.substr(i));
}

bool isComment(std::string_view line) {
    return !line.empty() && (line[0] == '#' || line[0] == '/' || line[0] == ';' || line[0] == '\'');
}

// Cuts the next field from `rem`: the trimmed text before a comma that is not
// its first character (true, `rem` moves past the comma), or else the whole
// trimmed remainder (false, nothing follows).
bool cutField(std::string_view& rem, std::string& field) {
    const std::size_t c = rem.find(',');
    if (c != std::string_view::npos && c >= 1) {
        field.assign(TrimView(rem.substr(0, c)));
        rem.remove_prefix(c + 1);
        return true;
    }
    field.assign(TrimView(rem));
    rem = {};
    return false;
}

// The last name of a names line and the remainder after its comma (a view
// into the line); false for comments and lines that name nobody.
bool cutLastName(std::string_view raw, std::string& last, std::string_view& rem) {
    const std::string_view line = TrimView(raw);
    if (line.empty() || isComment(line)) return false;
    const std::size_t c = line.find(',');
    if (c == std::string_view::npos || c < 1) return false;
    last.assign(TrimView(line.substr(0, c)));
    if (last.empty()) return false;
    rem = line.substr(c + 1);
    return true;
}

// Index of the n-th comma of `s`, npos when there are fewer.
std::size_t nthComma(const std::string& s, int n) {
    std::size_t p = std::string::npos;
    std::size_t from = 0;
    for (int k = 0; k < n; ++k) {
        if (from >= s.size()) return std::string::npos;
        p = s.find(',', from);
        if (p == std::string::npos) return p;
        from = p + 1;
    }
    return p;
}

// A plain decimal number: optional sign, digits, optional fraction.
bool readNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
    }
    if (!digits || i != text.size()) return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// Length in characters of UTF-8 text.
std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void padTo(std::string& s, std::size_t chars) {
    const std::size_t n = charCount(s);
    if (n < chars) s.append(chars - n, ' ');
}

bool canOpen(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// True when the directory can be listed and holds anything.
bool listsAnything(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec && it != fs::directory_iterator();
}

// Backups before the run: `from` copied over `to` when `from` exists, the
// copy written whole beside `to` and renamed over it, so that a kill leaves
// the earlier backup. False (told, naming the files) when the copy failed.
// Empty when done, else the message that says why not. Shows nothing
// itself (it runs beside the window thread).
std::string backUp(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return {};
    std::string bytes, error;
    if (ReadFileBytes(from, bytes, &error) && RewriteFileAtomicBeside(ReplacedFileOf(to), bytes, from, &error))
        return {};
    const auto p = error.rfind(": ");
    return "Could not copy " + from.filename().string() + " to " + to.filename().string() + " (" +
           (p == std::string::npos ? error : error.substr(p + 2)) + "), so the names were not merged.";
}

// Pending window events run this often while the merge works, so the window
// repaints and the station timers keep running.
constexpr auto kEventsEvery = std::chrono::milliseconds(20);

// The modification date and time of a file as text (to the nanosecond, with
// its size), empty when it is not a file. A station's copy sent from the
// server keeps the server file's time and size.
std::string fileTimeText(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." + std::to_string(st.st_mtim.tv_nsec) +
           " " + std::to_string(static_cast<long long>(st.st_size));
}

struct TooManyRecords : std::runtime_error {
    TooManyRecords() : std::runtime_error("more records than the table holds") {}
};

// The merge table by names and by ID, so that a station line finds the
// record a search in index order finds, without that search: for each key
// the places that held it, lowest first. A place whose record no longer has
// the key is passed over; a record that takes a key is added under it.
class MergeIndex {
public:
    explicit MergeIndex(const std::vector<MergeRecord>& records) : records_(records) {
        byNames_.reserve(records.size());
        byId_.reserve(records.size());
        for (std::size_t k = 0; k < records.size(); ++k) Add(k);
    }

    // The first place whose names or whose ID equal the station record's,
    // the names being compared first at each place; npos when none.
    std::size_t Find(const MergeRecord& s, bool& byNames) {
        const std::size_t names = lowest(byNames_, namesKey(s), [&](const MergeRecord& k) {
            return k.LastName == s.LastName && k.FirstName == s.FirstName;
        });
        const std::size_t id = lowest(byId_, s.EmployeeId, [&](const MergeRecord& k) { return k.EmployeeId == s.EmployeeId; });
        byNames = names <= id;
        return std::min(names, id);
    }

    // The record at `place` is new or has new names or a new ID.
    void Add(std::size_t place) {
        const MergeRecord& r = records_[place];
        push(byNames_[namesKey(r)], place);
        push(byId_[r.EmployeeId], place);
    }

private:
    using Places = std::vector<std::size_t>;  // a heap, lowest on top

    // The last name's length first: no two pairs of names share a key.
    static std::string namesKey(const MergeRecord& r) {
        std::string key = std::to_string(r.LastName.size());
        key += ':';
        key += r.LastName;
        key += r.FirstName;
        return key;
    }
    static void push(Places& places, std::size_t place) {
        places.push_back(place);
        std::push_heap(places.begin(), places.end(), std::greater<>());
    }
    template <class Holds>
    std::size_t lowest(std::unordered_map<std::string, Places>& index, const std::string& key, Holds holds) {
        auto it = index.find(key);
        if (it == index.end()) return std::string::npos;
        Places& places = it->second;
        while (!places.empty() && !holds(records_[places.front()])) {
            std::pop_heap(places.begin(), places.end(), std::greater<>());
            places.pop_back();
        }
        return places.empty() ? std::string::npos : places.front();
    }

    const std::vector<MergeRecord>& records_;
    std::unordered_map<std::string, Places> byNames_, byId_;
};

}  // namespace

std::string FitRestOfLine(std::string_view rest) {
    std::string s;
    s.reserve(std::max(rest.size(), RestOfLineLength));
    s.assign(rest);
    padTo(s, RestOfLineLength);
    return s;
}

bool TakeStationUpdateFlag(std::string& rest, bool& flagOn) {
    flagOn = false;
    const std::size_t q = nthComma(rest, kFlagComma);
    if (q == std::string::npos) return false;
    const std::size_t next = rest.find(',', q + 1);
    const std::string text =
        Trim(std::string_view(rest).substr(q + 1, next == std::string::npos ? std::string::npos : next - q - 1));
    double value = 0;
    if (!readNumber(text, value)) return false;
    flagOn = value != 0;
    std::string rebuilt = rest.substr(0, q + 1) + " 0";
    if (next != std::string::npos) rebuilt += rest.substr(next);
    rest = std::move(rebuilt);
    return true;
}

NamesMerge::NamesMerge(NamesMergeView* view) : view_(view) {}

NamesMergeView& NamesMerge::view() { return view_ ? *view_ : nullView(); }

bool NamesMerge::ReadServerNames() {
    const fs::path path = NamesFilePathNow();
    const std::string shown = path.string();
    view().SetFileLabel(shown);
    Records.clear();
    ServerFileTime.clear();
    ServerReadFailed = true;
    if (!canOpen(path)) {
        ShowMessage("Error opening server file " + shown, kErrorSeconds);
        return false;
    }
    // The stamp is taken before the content: a change after it is seen by
    // the check before the rewrite.
    serverStamp_ = NamesFileStamp(path);
    TextFileContent content;
    bool read = false;
    whileEventsRun([&] { read = ReadTextFile(path, content); });
    if (!read) {
        ShowMessage("Error reading server file " + shown, kErrorSeconds);
        return false;
    }
    std::vector<MergeRecord> table;
    for (const std::string& raw : content.lines) {
        letEventsRun();
        std::string last;
        std::string_view rem;
        if (!cutLastName(raw, last, rem)) continue;
        if (table.size() >= MergeCapacity) {
            ShowMessage("Error 2 reading server file " + shown +
                            " . Make sure there are no extra carrage returns at the end of the file, and that there "
                            "are less than the maximim number of names.",
                        kErrorSeconds);
            return false;
        }
        MergeRecord r;
        r.LastName = last;
        r.FirstName = "zzz";
        r.EmployeeId = " " + std::to_string(table.size());
        std::string field;
        bool more = cutField(rem, field);
        if (!field.empty()) r.FirstName = field;
        if (more && !field.empty()) {
            more = cutField(rem, field);
            if (!field.empty()) r.EmployeeId = field;
            if (more && !field.empty()) {
                std::string rest = trimLeft(rem);
                const std::size_t q = nthComma(rest, kFlagComma);
                if (q != std::string::npos && rest.size() >= q + 3 &&
                    std::isdigit(static_cast<unsigned char>(rest[q + 2])))
                    rest.replace(q + 1, 2, " 0");
                r.RestOfLine = FitRestOfLine(rest);
            }
        }
        if (r.RestOfLine.empty()) r.RestOfLine = FitRestOfLine("");
        table.push_back(std::move(r));
    }
    Records = std::move(table);
    view().SetLinesLabel(std::to_string(Records.size()));
    ServerFileTime = fileTimeText(path);
    ServerReadFailed = false;
    return true;
}

void NamesMerge::MergeStationNames(const fs::path& stationFile) {
    const std::string shown = stationFile.string();
    view().SetFileLabel(shown);
    view().SetLinesLabel("");
    if (!canOpen(stationFile)) {
        ShowMessage("Error opening test station file " + shown, kErrorSeconds);
        return;
    }
    TextFileContent content;
    bool read = false;
    whileEventsRun([&] { read = ReadTextFile(stationFile, content); });
    if (!read) {
        ShowMessage("Error reading test station file " + shown, kErrorSeconds);
        return;
    }
    long long counted = 0;
    try {
        MergeIndex index(Records);
        for (const std::string& raw : content.lines) {
            // A stop asked for ends the station here; nothing is written.
            if (letEventsRun()) return;
            if (isComment(TrimView(raw))) continue;
            view().SetLinesLabel(std::to_string(++counted));
            MergeRecord s;
            std::string_view rem;
            if (!cutLastName(raw, s.LastName, rem)) continue;
            if (!cutField(rem, s.FirstName) || s.FirstName.empty()) continue;
            if (!cutField(rem, s.EmployeeId) || s.EmployeeId.empty()) continue;
            std::string rest = trimLeft(rem);
            bool flagOn = false;
            TakeStationUpdateFlag(rest, flagOn);
            s.RestOfLine = FitRestOfLine(rest);

            bool byNames = false;
            const std::size_t found = index.Find(s, byNames);
            if (found != std::string::npos) {
                MergeRecord& k = Records[found];
                if (flagOn && byNames) {
                    k.EmployeeId = s.EmployeeId;
                    k.RestOfLine = s.RestOfLine;
                    index.Add(found);
                } else if (flagOn) {
                    k.LastName = s.LastName;
                    k.FirstName = s.FirstName;
                    k.RestOfLine = s.RestOfLine;
                    index.Add(found);
                }
                continue;
            }
            if (Records.size() >= MergeCapacity) throw TooManyRecords();
            Records.push_back(std::move(s));
            index.Add(Records.size() - 1);
        }
    } catch (const std::exception&) {
        ShowMessage("Error reading test station file " + shown, kErrorSeconds);
    }
}

namespace {

// Removes every later record whose key equals an earlier one's; `tell` is
// called for each removal, grouped by the record that stays, in index order.
template <class Key, class Tell, class Tick>
void removeDuplicates(std::vector<MergeRecord>& records, Key key, Tell tell, Tick tick) {
    const std::size_t n = records.size();
    if (n < 2) return;
    // The keys' hashes with their places, sorted: the records of one key
    // stand together, lowest place first. Keys themselves are compared only
    // where two hashes meet. (One sorted array, not a table of strings:
    // the pass stays near linear as the table outgrows the caches.)
    std::vector<std::pair<std::size_t, std::size_t>> byHash(n);
    for (std::size_t j = 0; j < n; ++j) {
        tick();
        byHash[j] = {std::hash<std::string>{}(key(records[j])), j};
    }
    std::sort(byHash.begin(), byHash.end());
    std::map<std::size_t, std::vector<std::size_t>> removedBy;
    std::vector<bool> removed(n, false);
    for (std::size_t a = 0, b = 0; a < n; a = b) {
        for (b = a + 1; b < n && byHash[b].first == byHash[a].first;) ++b;
        for (std::size_t x = a + 1; x < b; ++x) {
            const std::size_t j = byHash[x].second;
            const std::string k = key(records[j]);
            for (std::size_t y = a; y < x; ++y) {
                const std::size_t keeper = byHash[y].second;
                if (removed[keeper] || key(records[keeper]) != k) continue;
                removedBy[keeper].push_back(j);
                removed[j] = true;
                break;
            }
        }
    }
    if (removedBy.empty()) return;
    for (const auto& [keeper, gone] : removedBy)
        for (std::size_t j : gone) tell(records[j], records[keeper]);
    std::vector<MergeRecord> kept;
    kept.reserve(records.size());
    for (std::size_t j = 0; j < records.size(); ++j)
        if (!removed[j]) kept.push_back(std::move(records[j]));
    records = std::move(kept);
}

}  // namespace

void NamesMerge::RemoveDuplicateNames() {
    removeDuplicates(
        Records, [](const MergeRecord& r) { return r.LastName + '\0' + r.FirstName; },
        [](const MergeRecord& gone, const MergeRecord&) {
            ShowMessage("Removing duplicate name " + gone.LastName + ", " + gone.FirstName, kDuplicateSeconds);
        },
        [this] { letEventsRun(); });
}

void NamesMerge::RemoveDuplicateIds() {
    removeDuplicates(
        Records, [](const MergeRecord& r) { return r.EmployeeId; },
        [](const MergeRecord& gone, const MergeRecord& stays) {
            ShowMessage("Removing the duplicate ID employee: " + gone.LastName + ", " + gone.FirstName + ", " +
                            gone.EmployeeId + "\r\n and leaving \r\n" + stays.LastName + ", " + stays.FirstName +
                            ", " + stays.EmployeeId,
                        kDuplicateSeconds);
        },
        [this] { letEventsRun(); });
}

std::string NamesMerge::FormatNameRecord(std::size_t i) const {
    const MergeRecord& r = Records[i];
    std::string line = r.LastName + ", " + r.FirstName + ", ";
    padTo(line, 21);
    line += r.EmployeeId;
    line += ", ";
    line += r.RestOfLine;
    return line;
}

bool NamesMerge::WriteSortedNamesFile() { return writeSorted(NamesFileStamp(NamesFilePathNow())) == Wrote::Yes; }

NamesMerge::Wrote NamesMerge::writeSorted(const std::string& expected) {
    // The selection order: upper-cased last name, then first name, then index.
    std::vector<std::size_t> order(Records.size());
    std::vector<std::pair<std::string, std::string>> keys(Records.size());
    for (std::size_t i = 0; i < Records.size(); ++i) {
        order[i] = i;
        keys[i] = {UpperCaseText(Records[i].LastName), UpperCaseText(Records[i].FirstName)};
    }
    letEventsRun();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    letEventsRun();

    const fs::path path = NamesFilePathNow();
    const std::string shown = path.string();
    view().SetOutFileLabel(shown);
    std::string text;
    text.reserve(400 + Records.size() * 560);
    text += NamesHeaderLine1;
    text += "\r\n";
    text += NamesHeaderLine2;
    text += "\r\n";
    for (std::size_t i : order) {
        letEventsRun();
        text += FormatNameRecord(i);
        text += "\r\n";
    }
    if (G().UnicodeOutputFiles != 0) text = EncodeUtf16LeWithBom(text);
    const std::string& bytes = text;
    if (refusedByTheWriter()) return Wrote::No;
    // The new file is made before the names lock is taken; under it the
    // file is checked once more and renamed into place. A NAMES.TXT that is
    // a symbolic link stays one: the file it names is replaced.
    const fs::path target = ReplacedFileOf(path);
    NamesTempFile next;
    std::string error;
    bool made = false;
    whileEventsRun([&] { made = next.Write(target, bytes, target, {}, error); });
    if (!made) {
        ShowMessage((error.rfind("Cannot create", 0) == 0 ? "Error writing1 " : "Error writing2 ") + shown,
                    kErrorSeconds);
        return Wrote::No;
    }
    NamesFileLock lock(path);
    if (!lock.Acquire()) {
        ShowMessage(lock.BusyText(), kErrorSeconds);
        return Wrote::No;
    }
    // Another station or program changed it since it was read (an
    // enrolment, an edit): the merge starts again from the file as it is.
    if (NamesFileStamp(target) != expected) return Wrote::Changed;
    if (!RewriteMayGoOn(next.Path()) || !next.RenameOverTarget()) {
        lock.Release();
        ShowMessage("Error writing2 " + shown, kErrorSeconds);
        return Wrote::No;
    }
    lock.Release();
    view().SetOutLinesLabel(std::to_string(Records.size()));
    return Wrote::Yes;
}

void NamesMerge::whileEventsRun(const std::function<void()>& work) {
    RunBesideEvents(work, [this] {
        if (view().StopAsked()) stopped_ = true;
    });
    lastEvents_ = std::chrono::steady_clock::now();
}

bool NamesMerge::letEventsRun() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastEvents_ >= kEventsEvery) {
        host::DoEvents();
        lastEvents_ = std::chrono::steady_clock::now();
        if (view().StopAsked()) stopped_ = true;
    }
    return stopped_;
}

// The names file writer's refusals hold for the merge too: a NAMES.TXT that
// could not be read is not rewritten until it reads, nor a read-only one.
bool NamesMerge::refusedByTheWriter() const {
    if (G().NamesReadFailed) {
        ShowMessage(NamesReadFailedText, 5);
        return true;
    }
    if (IsReadOnlyFile(NamesFilePathNow())) {
        ShowMessage(NamesReadOnlyText, 2);
        return true;
    }
    return false;
}

bool NamesMerge::mergeOnce(bool backUpFirst) {
    ServerFileTime.clear();
    view().SetStatusLabel("Reading Server Names.txt file.");
    ReadServerNames();
    // A server file that could not be read is not replaced, and its backups
    // stay as they are.
    if (ServerReadFailed) return true;
    if (letEventsRun()) return false;
    view().SetStatusLabel("Removing duplicate Names.");
    RemoveDuplicateNames();
    view().SetStatusLabel("Removing duplicate IDs.");
    RemoveDuplicateIds();
    if (letEventsRun()) return false;

    // A backup that fails stops the run before anything is rewritten.
    const fs::path dir = NamesDirectoryPath();
    if (backUpFirst) {
        std::string failed;
        const fs::path names = NamesFilePathNow(), newer = FindFileNoCase(dir, "Namebak1.txt"),
                       older = FindFileNoCase(dir, "Namebak2.txt");
        whileEventsRun([&] {
            failed = backUp(newer, older);
            if (failed.empty()) failed = backUp(names, newer);
        });
        if (!failed.empty()) {
            ShowMessage(failed, kErrorSeconds);
            return false;
        }
    }

    std::error_code ec;
    const fs::path netList = NetListFilePath();
    TextFileContent list;
    if (!fs::is_regular_file(netList, ec) || !ReadTextFile(netList, list)) {
        ShowMessage("Could not find the file list file NetList.txt", kErrorSeconds);
    } else {
        for (const std::string& line : list.lines) {
            if (line.empty()) continue;
            view().SetStatusLabel("Checking " + line);
            host::DoEvents();
            if (letEventsRun()) return false;
            const fs::path stationDir = StationDirectoryOf(line);
            if (!listsAnything(stationDir)) {
                ShowMessage(line + " can not be accessed for names.  Please check the network connections",
                            kErrorSeconds);
                continue;
            }
            const fs::path stationFile = FindFileNoCase(stationDir, "Names.txt");
            if (ServerFileTime.empty()) continue;
            if (fileTimeText(stationFile) == ServerFileTime) continue;
            MergeStationNames(stationFile);
            if (stopped_) return false;
        }
    }

    view().SetStatusLabel("Removing duplicate names.");
    RemoveDuplicateNames();
    view().SetStatusLabel("Removing duplicate IDs.");
    RemoveDuplicateIds();
    return !letEventsRun();
}

void NamesMerge::Run() {
    stopped_ = false;
    lastEvents_ = std::chrono::steady_clock::now();
    if (refusedByTheWriter()) {
        view().SetStatusLabel("Done.");
        return;
    }
    for (int pass = 0;; ++pass) {
        if (!mergeOnce(pass == 0)) break;
        // A server file that could not be read is not replaced by a table
        // that lacks its records.
        if (ServerReadFailed) break;
        view().SetStatusLabel("Writing sorted names file.");
        const Wrote wrote = writeSorted(serverStamp_);
        if (wrote != Wrote::Changed) break;
        // Another station or program changed NAMES.TXT while the stations
        // were merged (an enrolment, an edit): the merge starts again from
        // the file as it is now, so that change is merged, not overwritten.
        if (pass + 1 >= kMergePasses) {
            ShowMessage("The names.txt file kept changing while the names were merged, so it was not rewritten.  "
                        "Please try again.",
                        kErrorSeconds);
            break;
        }
        ShowMessage("The names.txt file has been modified, so will reread it before rewriting it.", kDuplicateSeconds);
    }
    if (stopped_) {
        ShowMessage("The names merge was stopped before it was done, so " + NamesFilePathNow().string() +
                        " was not changed.",
                    kErrorSeconds);
        view().SetStatusLabel("Stopped.");
        return;
    }
    view().SetStatusLabel("Done.");
}

}  // namespace velmora
