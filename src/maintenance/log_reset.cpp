#include "maintenance/log_reset.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>
#include <optional>
#include <string>

#include "core/employee_table.h"
#include "core/log_replace.h"
#include "core/names.h"
#include "core/names_lock.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "maintenance/log_merge.h"
#include "maintenance/log_repair.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Under this name nothing is ever written: the resets only copy and delete.
constexpr const char* kHoldName = "LogReset.tmp";

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

// The backup name asked for, as typed (letter case kept; Cancel gives an
// empty answer).
std::string askBackupName(const char* prompt, const char* title, const char* initial) {
    std::optional<std::string> answer = host::current().inputBox(prompt, title, initial);
    return Trim(answer.value_or(std::string()));
}

// A bare or relative backup name lands in the program directory.
fs::path backupPathOf(const std::string& answer) {
    const fs::path given(answer);
    return ResolveNoCase(given.is_absolute() ? given : fs::path(G().AppDirectory) / given);
}

// The files the program keeps and writes: the settings file, the names file
// and the test log with the files kept beside them, the operation messages,
// the schedule, the reports, the merges' and repairs' work files.
std::vector<fs::path> programOwnFiles() {
    const SharedState& g = G();
    std::vector<fs::path> own;
    auto add = [&](const std::string& p) {
        if (!Trim(p).empty()) own.push_back(ResolveNoCase(fs::path(p)));
    };
    const fs::path app(g.AppDirectory);
    add(g.SettingsFilePath.empty() ? (app / "VELMORA.INI").string() : g.SettingsFilePath);
    for (const std::string* p :
         {&g.GenReportsPath, &g.FormattedLogFilePath, &g.ReportTxtPath, &g.ReportCsvPath, &g.ExceptTxtPath,
          &g.ExceptCsvPath, &g.CertifTxtPath, &g.CertifCsvPath, &g.AttendTxtPath, &g.AttendCsvPath,
          &g.VacationTxtPath, &g.VacationCsvPath, &g.DailyTxtPath, &g.DailyCsvPath, &g.IndivTxtPath, &g.IndivCsvPath,
          &g.TrainingTxtPath, &g.TrainingCsvPath, &g.RemovedEmployeesTxtPath, &g.RemovedEmployeesCsvPath,
          &g.OccupancyTxtPath, &g.OccupancyCsvPath, &g.NetworkTxtPath, &g.ZebraTxtPath})
        add(*p);
    add(OperationFilePathText());
    add(OperationOldFilePathText());
    own.push_back(NamesFilePathNow());
    own.push_back(NamesLockFileOf(NamesFilePathNow()));
    own.push_back(LogFileInUse());
    own.push_back(LogPendingFileInUse());
    const fs::path names = NamesDirectoryPath(), logs = LogFileInUse().parent_path();
    for (int k = 1; k <= 7; ++k) {
        if (k <= 5) own.push_back(FindFileNoCase(names, "NameModRot" + std::to_string(k) + ".txt"));
        own.push_back(FindFileNoCase(names, "NameBakRot" + std::to_string(k) + ".txt"));
    }
    for (const char* n : {"Namebak1.txt", "Namebak2.txt"}) own.push_back(FindFileNoCase(names, n));
    for (const char* n : {"log.txt", "log1.txt", "logbak1.txt", "logbak2.txt", LogMergeWorkFileName,
                          LogHandOverFileName, LogRepairCopyFileName, kHoldName})
        own.push_back(FindFileNoCase(logs, n));
    for (const char* n : {"NetList.txt", LogSortDoneFileName, "SmtpLog.txt"}) own.push_back(FindFileNoCase(app, n));
    return own;
}

struct FileIdentity {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

FileIdentity identityOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.dev == b.dev && a.ino == b.ino;
}

// The same file: the file itself when both are there (through any link),
// otherwise the same directory and the same name without regard to case.
bool sameFile(const fs::path& a, const fs::path& b) {
    const FileIdentity ia = identityOf(a), ib = identityOf(b);
    if (ia.known && ib.known) return sameIdentity(ia, ib);
    if (ia.known || ib.known) return false;
    return ToLowerAscii(a.filename().string()) == ToLowerAscii(b.filename().string()) &&
           sameIdentity(identityOf(a.parent_path().empty() ? fs::path(".") : a.parent_path()),
                        identityOf(b.parent_path().empty() ? fs::path(".") : b.parent_path()));
}

// The backup may not be one of the program's own files (nor the file being
// reset): told, naming it. Then an existing backup is replaced only when the
// question that names it is answered Yes.
bool backupAccepted(const fs::path& backup, const fs::path& resetFile) {
    for (const fs::path& own : programOwnFiles()) {
        if (!sameFile(backup, own) && !sameFile(backup, resetFile)) continue;
        tell("The backup can not be " + backup.string() +
             ", which is one of the program's own files.  Please choose another name.");
        return false;
    }
    if (sameFile(backup, resetFile)) {
        tell("Please choose another name.");
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(backup, ec)) {
        tell("The backup can not be " + backup.string() + ", which is a directory.  Please choose another name.");
        return false;
    }
    if (fs::exists(backup, ec) &&
        host::Ask("The file " + backup.string() + " already exists.  Do you want to replace it with the backup?",
                  "Velmora", host::Buttons::YesNo, host::Icon::Question) != host::Answer::Yes)
        return false;
    return true;
}

// The held file's content written whole beside the backup and renamed over
// it; a backup made anew takes the held file's group and permissions. False
// with the reason.
bool writeBackup(LogReplacement& held, const fs::path& backup, std::string& error) {
    std::string bytes;
    if (!held.ReadAll(bytes)) {
        error = std::strerror(errno);
        return false;
    }
    if (!RewriteFileAtomicBeside(ReplacedFileOf(backup), bytes, held.Target(), &error)) {
        const auto p = error.rfind(": ");
        if (p != std::string::npos) error = error.substr(p + 2);
        return false;
    }
    return true;
}

}  // namespace

void ResetLogFile() {
    const std::string answer = askBackupName(ResetLogBackupPrompt, ResetLogBackupTitle, ResetLogBackupDefault);
    if (answer.empty() || answer == G().LogFilePath) {
        tell("Please choose another name.");
        return;
    }
    AppendPendingLogRecords();
    const fs::path log = LogFileInUse();
    const fs::path backup = backupPathOf(answer);
    if (!backupAccepted(backup, log)) return;
    // Nothing is copied before the last question is answered.
    if (host::Ask(ResetLogQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;

    // The copy and the deletion under the log's lock: every record appended
    // until then is in the backup, none after it is lost.
    LogReplacement held(log, kHoldName);
    std::string error;
    if (!held.Begin()) {
        tell(" The log file was not copied due to an error, so the file will not be reset. " + held.Describe());
        return;
    }
    if (!writeBackup(held, backup, error)) {
        tell(" The log file was not copied due to an error, so the file will not be reset. " + backup.string() +
             ": " + error);
        return;
    }
    if (!held.Remove()) tell(" The log file was not reset (i.e. not deleted). " + held.Describe());
}

void ResetOperationFile() {
    const std::string pathText = OperationFilePathText();
    const fs::path path = ResolveNoCase(pathText);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        tell(" The file " + pathText + " was not found.");
        return;
    }
    if (host::Ask(ResetOperationQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    const std::string answer =
        askBackupName(ResetOperationBackupPrompt, ResetOperationBackupTitle, ResetOperationBackupDefault);
    const fs::path backup = answer.empty() ? fs::path() : backupPathOf(answer);
    if (!backup.empty() && !backupAccepted(backup, path)) return;

    LogReplacement held(path, kHoldName);
    if (!held.Begin()) {
        tell(" The operation file was not reset (i.e. not deleted). " + held.Describe());
        return;
    }
    std::string error;
    if (!backup.empty() && !writeBackup(held, backup, error)) {
        tell(" The operations file was not copied due to an error, so the file will not be reset. " +
             backup.string() + ": " + error);
        return;
    }
    if (!held.Remove()) tell(" The operation file was not reset (i.e. not deleted). " + held.Describe());
}

}  // namespace velmora
