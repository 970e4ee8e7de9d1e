// Upkeep of the names file: the name list, the sort, the backup copies and
// the copies sent to the stations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/messages.h"
#include "core/names_internal.h"
#include "core/names_list.h"
#include "core/names_lock.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

const char* const SortedNamesHeaderLine1 =
    "# On the following lines put last name, first name, ID, wrist min, wrist max, foot min, foot max, wrist "
    "enable (-1=enable 0=disable), foot enable, status (Aok Sick Training Vacation), Status start date "
    "(mm/dd/yyyy), Status stop date (mm/dd/yyyy), Certification Type, Certification expiration date "
    "(mm/dd/yyyy), string of 365 attendance chars";
const char* const SortedNamesHeaderLine2 =
    "# Example:  Varrow, Tobin, 1234, .075, 10.12, .05, 50.0, -1, 0, V 10/14/1997, 10/20/1997, 1, 10/20/2001";

namespace {
NameListControl* gNameList = nullptr;

enum class SortStep { Written, Refused, Changed, WriteFailed };

// The sorted file of the table's records: the order by name, without
// duplicate names and IDs. False (with a notice) when a record would not
// read back.
bool sortedBytes(std::vector<detail::Notice>& notices, std::string& bytes, bool letEventsRun) {
    SharedState& g = G();
    struct Key {
        std::u16string last, first;
        int32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<std::size_t>(g.EmployeeCount));
    for (int32_t i = 0; i < g.EmployeeCount; ++i)
        keys.push_back({Utf8ToUtf16(UpperCaseText(g.Employees[i].LastName)),
                        Utf8ToUtf16(UpperCaseText(g.Employees[i].FirstName)), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.last != b.last) return a.last < b.last;
        return a.first < b.first;
    });
    // Duplicate names: the first in table order stays. Duplicate IDs: the
    // first in sorted order stays.
    std::vector<int32_t> order;
    order.reserve(keys.size());
    std::unordered_set<std::string> ids;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k > 0 && keys[k].last == keys[k - 1].last && keys[k].first == keys[k - 1].first) continue;
        if (!ids.insert(g.Employees[keys[k].index].EmployeeId).second) continue;
        order.push_back(keys[k].index);
    }
    if (!detail::RecordsReadBack(order, notices)) return false;
    bytes = detail::EncodeNamesFileFor(SortedNamesHeaderLine1, SortedNamesHeaderLine2, order, letEventsRun);
    return true;
}

// The sorted file in place of NAMES.TXT, under the busy flag. Refused like
// the writer's rewrite (read-only, the last read failed, a record that would
// not read back, the names lock not free); Changed when another station
// changed the file since it was read. The new file is made before the names
// lock is taken; a change found under the lock is read and sorted without
// letting the lock go.
SortStep sortedRewrite(std::vector<detail::Notice>& notices) {
    SharedState& g = G();
    // An empty table would leave a names file without names.
    if (g.EmployeeCount < 1) {
        notices.push_back({"There are no names to write, please enter a user name in the setup user window", 5});
        return SortStep::Refused;
    }
    const fs::path path = NamesFilePathNow();
    const fs::path target = ReplacedFileOf(path);
    switch (detail::CheckBeforeWrite(path, notices)) {
    case detail::FileState::Refused: return SortStep::Refused;
    case detail::FileState::Changed: return SortStep::Changed;
    case detail::FileState::Missing:
    case detail::FileState::Present: break;
    }
    const std::string expected = NamesFileStamp(target);
    std::string bytes, error;
    NamesTempFile next;
    try {
        if (!sortedBytes(notices, bytes, true)) return SortStep::Refused;
        if (!next.Write(target, bytes, target, {}, error)) return SortStep::WriteFailed;
        NamesFileLock lock(path);
        if (!lock.Acquire()) {
            notices.push_back({lock.BusyText(), 5});
            return SortStep::Refused;
        }
        if (NamesFileStamp(target) != expected) {
            notices.push_back({detail::NamesModifiedText(), 2});
            if (!detail::TakeChangedFileIntoTable(target, notices)) return SortStep::Refused;
            if (!sortedBytes(notices, bytes, false)) return SortStep::Refused;
            if (!next.Write(target, bytes, target, {}, error)) return SortStep::WriteFailed;
        }
        if (RewriteMayGoOn(next.Path()) && next.RenameOverTarget()) return SortStep::Written;
    } catch (const std::exception&) {
    }
    return SortStep::WriteFailed;
}

}  // namespace

NameListControl* InstalledNameList() { return gNameList; }
void InstallNameList(NameListControl* list) { gNameList = list; }

std::string NameListItemText(int index, const std::string& fullName) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %5d. ", index + 1);
    return buf + fullName;
}

void FillNameList() {
    SharedState& g = G();
    NameListControl* list = gNameList;
    if (list) {
        list->Clear();
        for (int32_t i = 0; i < g.EmployeeCount; ++i) list->SetListItem(i, NameListItemText(i, g.Employees[i].FullName));
    }
    g.CurrentEmployeeIndex = 0;
    if (list && g.EmployeeCount >= 60) list->AddItem("   ");
    if (list && g.EmployeeCount >= 1) list->SetListIndex(0);
}

bool SortNamesFile() {
    if (host::Ask("Are you sure you want to put the users names in alphabetical order?  This will also delete "
                  "duplicate names and duplicate ID numbers.",
                  "Velmora", host::Buttons::YesNo, host::Icon::Question) != host::Answer::Yes)
        return false;
    // After another station changed the file, it is read again and the sort
    // goes on with what it read (once: a second change ends it).
    for (bool again = false;; again = true) {
        if (detail::NamesBusy()) {
            ShowMessage(detail::NamesBusyText(), 2);
            return false;
        }
        std::vector<detail::Notice> notices;
        SortStep step;
        {
            detail::NamesBusyGuard guard;
            step = sortedRewrite(notices);
        }
        detail::ShowNotices(notices);
        switch (step) {
        case SortStep::Written: FillNameList(); return true;
        case SortStep::Refused: return false;
        case SortStep::WriteFailed:
            host::Ask("Error writing sorted Names.txt", "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
            return false;
        case SortStep::Changed:
            ShowMessage(detail::NamesModifiedText(), 2);
            if (!ReadNamesFile() || again) return false;
            break;
        }
    }
}

fs::path NetListFilePath() { return FindFileNoCase(fs::path(G().AppDirectory), "NetList.txt"); }

fs::path StationDirectoryOf(const std::string& line) {
    const fs::path given(line);
    return given.is_absolute() ? given : fs::path(G().AppDirectory) / given;
}

void SendNamesToStations() {
    std::error_code ec;
    const fs::path netList = NetListFilePath();
    if (!fs::is_regular_file(netList, ec)) {
        ShowMessage("Could not find the file list file NetList.txt", 3);
        return;
    }
    TextFileContent list;
    std::string error;
    if (!ReadTextFile(netList, list, &error)) {
        ShowMessage("Could not read the file list file " + netList.string() + " . " + error, 3);
        return;
    }
    // The server's names file, read once; each copy keeps its modification
    // time, so that the names merge passes over a station whose copy is
    // still the one sent.
    const fs::path source = NamesFilePathNow();
    std::string bytes;
    struct stat sourceStatus {};
    bool haveBytes = false, triedBytes = false;
    for (const std::string& line : list.lines) {
        if (line.empty()) continue;
        const fs::path dir = StationDirectoryOf(line);
        bool anyFile = false;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) {
                anyFile = true;
                break;
            }
        if (!anyFile) {
            ShowMessage(line +
                            " can not be accessed to send the names.txt file to, or their are no other "
                            "files in the directory.  Please check the network connections",
                        3);
            continue;
        }
        if (!triedBytes) {
            triedBytes = true;
            UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
            haveBytes = fd.ok() && ::fstat(fd.get(), &sourceStatus) == 0 && ReadAllBytes(fd.get(), bytes);
        }
        const fs::path target = FindFileNoCase(dir, "Names.txt");
        const fs::path replaced = ReplacedFileOf(target);
        const std::string failure = "Could not copy Names.txt to " + target.string() +
                                    ".  Make sure the test station names.txt file is not open or write protected.";
        // A write-protected station file keeps its content; the station sees
        // the old file or the new one, never half of one. The station's own
        // program writes the file under the names lock: the copy takes its
        // place under the same lock, so a change the station makes meanwhile
        // is applied to the copy, not lost under it.
        NamesTempFile copy;
        if (!haveBytes || IsReadOnlyFile(target) || !copy.Write(replaced, bytes, replaced, source, error) ||
            !copy.SetModificationTime(sourceStatus.st_mtim)) {
            ShowMessage(failure, 3);
            continue;
        }
        NamesFileLock lock(target);
        if (!lock.Acquire()) {
            ShowMessage(failure + "  " + lock.BusyText(), 3);
            continue;
        }
        if (IsReadOnlyFile(target) || !copy.RenameOverTarget()) ShowMessage(failure, 3);
    }
}

}  // namespace velmora
