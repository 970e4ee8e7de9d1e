// Shared between the names file code and its upkeep routines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::detail {

// One read or write of the names file at a time (see names.cpp). The flag
// is up only while the file itself is read or written.
bool NamesBusy();
class NamesBusyGuard {
public:
    NamesBusyGuard();
    ~NamesBusyGuard();
    NamesBusyGuard(const NamesBusyGuard&) = delete;
    NamesBusyGuard& operator=(const NamesBusyGuard&) = delete;
};
const char* NamesBusyText();
const char* NamesModifiedText();

// A timed message to show once the busy flag is down again.
struct Notice {
    std::string text;
    int seconds;
};
void ShowNotices(const std::vector<Notice>& notices);

// The whole file: two header lines and the lines of the records in `order`,
// in the writer's encoding. Plain passwords are hashed first (letting events
// run meanwhile only when asked: never while the names lock is held).
std::string EncodeNamesFileFor(const char* header1, const char* header2, const std::vector<int32_t>& order,
                               bool letEventsRun = true);

// The names file at `target`, changed by another program, read at once
// (nothing waits) into the table. False with notices when it could not be
// read whole; the table is then as it was.
bool TakeChangedFileIntoTable(const std::filesystem::path& target, std::vector<Notice>& notices);

// StorePassword of every text, across the machine's cores. `waiting` runs on
// the calling thread about every 100 ms with the count done so far. Throws
// as StorePassword does.
std::vector<std::string> HashPasswords(const std::vector<std::string>& typed,
                                       const std::function<void(std::size_t done)>& waiting);

// The names file as a rewrite finds it. Refused: read-only, or the last read
// failed (the notice says which). Changed: another station or program
// changed it since it was read.
enum class FileState { Missing, Present, Refused, Changed };
FileState CheckBeforeWrite(const std::filesystem::path& path, std::vector<Notice>& notices);

// False (with a notice) when a record of `order` would not read back as
// written: a last name the reader skips, or a field with a comma or a line
// break.
bool RecordsReadBack(const std::vector<int32_t>& order, std::vector<Notice>& notices);

}  // namespace velmora::detail
