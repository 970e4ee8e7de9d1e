// What every writer of a names file (NAMES.TXT, or a station's Names.txt
// that the names are sent to) shares with every other program on the same
// directory:
//
//   - one exclusive lock, an advisory lock (flock) on the file
//     ".NAMES.TXT.lock" beside the names file (beside the file a symbolic
//     link names), held from the writer's last check of the file to the
//     rename that replaces it. Slow work (hashing passwords, making the new
//     file, the backup copy) is done before it is taken, and nothing waits
//     for events while it is held;
//   - the temporary files of a rewrite, ".NAMES.TXT.tmp" and digits beside
//     the file, each held under its own lock while its writer lives, so that
//     one left by a killed writer can be told from one being written.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"

namespace velmora {

// How long a writer waits for another program's rewrite to end: 15 seconds
// (tests set a shorter wait).
std::chrono::milliseconds NamesLockWait();
void SetNamesLockWait(std::chrono::milliseconds wait);

// The lock file of a names file (the file itself need not exist yet).
std::filesystem::path NamesLockFileOf(const std::filesystem::path& namesFile);

class NamesFileLock {
public:
    // `namesFile` as the program names it; a link is followed.
    explicit NamesFileLock(const std::filesystem::path& namesFile);
    ~NamesFileLock() { Release(); }
    NamesFileLock(const NamesFileLock&) = delete;
    NamesFileLock& operator=(const NamesFileLock&) = delete;

    // Takes the lock, waiting at most `wait` while pending events run. The
    // lock file is made when missing, with the names file's group and
    // permissions. False (errno set) when it was not had.
    bool Acquire(std::chrono::milliseconds wait = NamesLockWait());
    // Takes it only when it is free at once.
    bool TryAcquire();
    void Release() { fd_.reset(); }
    bool Held() const { return fd_.ok(); }
    const std::filesystem::path& Path() const { return path_; }
    // The message for a lock that was not had within the wait.
    std::string BusyText() const;

private:
    bool open();
    std::filesystem::path names_, path_;
    UniqueFd fd_;
};

// The new content of a names file while it is written beside it: created
// anew under the rewrite's temporary name and locked for as long as this
// object holds it; removed unless it was renamed into place.
class NamesTempFile {
public:
    NamesTempFile() = default;
    ~NamesTempFile() { Drop(); }
    NamesTempFile(const NamesTempFile&) = delete;
    NamesTempFile& operator=(const NamesTempFile&) = delete;

    // Writes `bytes` beside `target` and flushes them to disk (unless
    // `flush` is off: the caller flushes them later through Descriptor).
    // The file takes the attributes of `like` (owner, group and permissions
    // where this process may give them; see GiveAttributesOf) or, when
    // `like` is not there, the group and permissions of `shared` (when given
    // and there), 0644 otherwise. False with `error` set; nothing is left.
    bool Write(const std::filesystem::path& target, std::string_view bytes, const std::filesystem::path& like,
               const std::filesystem::path& shared, std::string& error, bool flush = true);
    // The same for bytes that come in parts, written one after the other.
    bool Write(const std::filesystem::path& target, const std::vector<std::string_view>& parts,
               const std::filesystem::path& like, const std::filesystem::path& shared, std::string& error,
               bool flush = true);
    // The same in three steps, for bytes made while they are written:
    // Create makes the file, each Append adds bytes to it (starting their
    // way to the disk), and Finish gives it its attributes and flushes it.
    // A step that fails sets `error` and leaves nothing.
    bool Create(const std::filesystem::path& target, std::string& error);
    bool Append(std::string_view bytes, std::string& error);
    bool Finish(const std::filesystem::path& like, const std::filesystem::path& shared, std::string& error,
                bool flush = true);
    // Makes a second name of the file `source` beside `target` instead,
    // opened (not locked: the file is another's) to be renamed like a
    // written one. False with `error` set (the file system has no such
    // names, another device) and nothing made.
    bool Link(const std::filesystem::path& target, const std::filesystem::path& source, std::string& error);
    // Gives the file this modification time (from stat) before it is renamed.
    bool SetModificationTime(const struct timespec& time);
    // Renames it over `to` (the target by default) and syncs the directory
    // (unless `syncDirectory` is off: the caller syncs it later). False with
    // errno set; the file is kept until Drop.
    bool RenameTo(const std::filesystem::path& to, bool syncDirectory = true);
    bool RenameOverTarget(bool syncDirectory = true) { return RenameTo(target_, syncDirectory); }
    void Drop();
    bool Holds() const { return fd_.ok(); }
    const std::filesystem::path& Path() const { return path_; }
    int Descriptor() const { return fd_.get(); }

private:
    std::filesystem::path target_, path_;
    UniqueFd fd_;
};

// The temporary files beside `namesFile` that no living writer holds: left
// by a rewrite that was killed. In name order.
std::vector<std::filesystem::path> LeftoverNamesTempFiles(const std::filesystem::path& namesFile);

// The change stamp of an open file as NamesFileStamp gives it for a path,
// and of a file's status.
std::string NamesFileStampOf(int fd);
std::string NamesStampText(const struct stat& st);

}  // namespace velmora
