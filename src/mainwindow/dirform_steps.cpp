/*
 * Carries the directories dialog's values between the settings block and the form. LoadDirForm and
 * ApplyDirFormOk match boxes to settings by index alone, so directoryOf and the table in
 * LoadDirForm must keep the same order. An empty box stands for the program folder in both
 * directions.
 */
#include "mainwindow/dirform_steps.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/messages.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

std::string* directoryOf(SettingsBlock& s, std::size_t i) {
    switch (i) {
    case 0: return &s.NamesDirectory;
    case 1: return &s.LogDirectory;
    case 2: return &s.ReportTxtDirectory;
    default: return &s.ReportCsvDirectory;
    }
}

void warnIfUnusable(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        ShowMessage("The directory " + dir + " does not exist.", 2);
        return;
    }
    // Creating a file in a directory takes both write and search permission, so one without the
    // other is reported too.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        ShowMessage("The directory " + dir + " can not be written.", 2);
}

}  // namespace

DirFormValues LoadDirForm(const SettingsBlock& s, const std::string& appDirectory) {
    DirFormValues v;
    const std::string* dirs[] = {&s.NamesDirectory, &s.LogDirectory, &s.ReportTxtDirectory, &s.ReportCsvDirectory};
    // The texts are compared exactly, so a path that differs only in its closing slash is shown in
    // full.
    for (std::size_t i = 0; i < 4; ++i)
        if (*dirs[i] != appDirectory) v.directories[i] = *dirs[i];
    // Only the lowest bit counts, so the -1 stored by ApplyDirFormOk and a plain 1 both read as
    // locked.
    v.lockLog = (s.LockLogFile & 1) != 0;
    v.lockNames = (s.LockNamesFile & 1) != 0;
    return v;
}

std::string StoredDirectory(const std::string& typed,
                            const std::function<std::string(const std::string&)>& removeCommas) {
    std::string dir = Trim(typed);
    dir = removeCommas ? removeCommas(dir) : dir;
    // Only the last character is changed: "/srv/log\" becomes "/srv/log/", while a backslash
    // further in stays.
    if (!dir.empty() && dir.back() == '\\') dir.back() = '/';
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (dir == "/") dir.clear();
    return dir;
}

void ApplyDirFormOk(const DirFormValues& v, SettingsBlock& s,
                    const std::function<std::string(const std::string&)>& removeCommas) {
    for (std::size_t i = 0; i < 4; ++i) *directoryOf(s, i) = StoredDirectory(v.directories[i], removeCommas);
    for (std::size_t i = 0; i < 4; ++i) warnIfUnusable(*directoryOf(s, i));
    s.LockLogFile = v.lockLog ? -1 : 0;
    s.LockNamesFile = v.lockNames ? -1 : 0;
}

}  // namespace velmora
