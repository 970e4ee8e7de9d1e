// Upkeep of the names file: the name list, the sort, the backup copies and
// the copies sent to the stations.
#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/employee.h"
#include "core/names.h"
#include "core/messages.h"
#include "core/names_internal.h"
#include "core/names_list.h"
#include "core/state.h"
#include "core/textfile.h"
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

// The sorted file in place of NAMES.TXT, under the busy flag. Refused like
// the writer's rewrite (read-only, the last read failed, a record that would
// not read back); Changed when another station changed the file since it
// was read.
SortStep sortedRewrite(std::vector<detail::Notice>& notices) {
    SharedState& g = G();
    // An empty table would leave a names file without names.
    if (g.EmployeeCount < 1) {
        notices.push_back({"There are no names to write, please enter a user name in the setup user window", 5});
        return SortStep::Refused;
    }
    const fs::path path = NamesFilePathNow();
    switch (detail::CheckBeforeWrite(path, notices)) {
    case detail::FileState::Refused: return SortStep::Refused;
    case detail::FileState::Changed: return SortStep::Changed;
    case detail::FileState::Missing:
    case detail::FileState::Present: break;
    }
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
    if (!detail::RecordsReadBack(order, notices)) return SortStep::Refused;
    try {
        const std::string bytes = detail::EncodeNamesFileFor(SortedNamesHeaderLine1, SortedNamesHeaderLine2, order);
        if (RewriteFileAtomic(ReplacedFileOf(path), bytes)) return SortStep::Written;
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

void SendNamesToStations() {
    std::error_code ec;
    const fs::path work = fs::current_path(ec);
    if (ec) {
        ShowMessage("Could not find the file list file NetList.txt", 3);
        return;
    }
    const fs::path netList = FindFileNoCase(work, "NetList.txt");
    if (!fs::is_regular_file(netList, ec)) {
        ShowMessage("Could not find the file list file NetList.txt", 3);
        return;
    }
    TextFileContent list;
    std::string error;
    if (!ReadTextFile(netList, list, &error)) {
        ShowMessage("Could not read the file list file NetList.txt. " + error, 3);
        return;
    }
    std::string bytes;
    bool haveBytes = false, triedBytes = false;
    for (const std::string& line : list.lines) {
        if (line.empty()) continue;
        fs::path dir(line);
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
        fs::path target = FindFileNoCase(dir, "Names.txt");
        if (!triedBytes) {
            triedBytes = true;
            haveBytes = ReadFileBytes(FindFileNoCase(work, "Names.txt"), bytes);
        }
        // A write-protected station file keeps its content; the station sees
        // the old file or the new one, never half of one.
        if (!haveBytes || IsReadOnlyFile(target) ||
            !RewriteFileAtomic(ReplacedFileOf(target), bytes)) {
            ShowMessage("Could not copy Names.txt to " + target.string() +
                            ".  Make sure the test station names.txt file is not open or write protected.",
                        3);
        }
    }
}

}  // namespace velmora
