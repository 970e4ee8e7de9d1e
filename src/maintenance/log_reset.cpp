#include "maintenance/log_reset.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/employee_table.h"
#include "core/log_replace.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Under this name nothing is ever written: the resets only copy and delete.
constexpr const char* kHoldName = "LogReset.tmp";

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

std::string askBackupName(const char* prompt, const char* title, const char* initial) {
    std::optional<std::string> answer = host::current().inputBox(prompt, title, initial);
    return UpperCaseText(answer.value_or(std::string()));
}

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
};

FileIdentity identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

}  // namespace

void ResetLogFile() {
    const std::string backup = askBackupName(ResetLogBackupPrompt, ResetLogBackupTitle, ResetLogBackupDefault);
    if (backup.empty() || backup == G().LogFilePath) {
        tell("Please choose another name.");
        return;
    }
    AppendPendingLogRecords();
    const fs::path log = LogFileInUse();
    const fs::path to(backup);

    std::uint64_t copied = 0;
    FileIdentity copiedFrom;
    {
        LogReplacement held(log, kHoldName);
        std::string error;
        if (!held.Begin() || !held.CopyTo(to, 0, false, error)) {
            tell(" The log file was not copied due to an error, so the file will not be reset.");
            return;
        }
        copied = held.Size();
        copiedFrom = identityOf(held.Fd());
    }
    if (host::Ask(ResetLogQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;

    // What was appended while the question was open goes into the backup
    // too; a log replaced meanwhile is copied again whole.
    LogReplacement held(log, kHoldName);
    std::string error;
    bool ok = held.Begin();
    if (ok) {
        const FileIdentity now = identityOf(held.Fd());
        const bool same = now.dev == copiedFrom.dev && now.ino == copiedFrom.ino && held.Size() >= copied;
        if (!same) ok = held.CopyTo(to, 0, false, error);
        else if (held.Size() > copied) ok = held.CopyTo(to, copied, true, error);
        if (!ok) {
            tell(" The log file was not copied due to an error, so the file will not be reset.");
            return;
        }
        ok = held.Remove();
    }
    if (!ok) tell(" The log file was not reset (i.e. not deleted).");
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
    const std::string backup =
        askBackupName(ResetOperationBackupPrompt, ResetOperationBackupTitle, ResetOperationBackupDefault);

    LogReplacement held(path, kHoldName);
    if (!held.Begin()) {
        tell(" The operation file was not reset (i.e. not deleted). " + held.Describe());
        return;
    }
    std::string error;
    if (!backup.empty() && !held.CopyTo(fs::path(backup), 0, false, error)) {
        tell(" The operations file was not copied due to an error, so the file will not be reset. " + error);
        return;
    }
    if (!held.Remove()) tell(" The operation file was not reset (i.e. not deleted). " + held.Describe());
}

}  // namespace velmora
