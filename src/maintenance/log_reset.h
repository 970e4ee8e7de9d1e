// The two resets of the Tools menu: the test log copied to a backup and
// deleted ("Reset Log File"), and the operation messages file the same way
// ("Reset the Operation messages file"). Each file is held under its
// advisory lock while it is copied and deleted, so a record appended in
// between is neither lost nor left out of the backup.
#pragma once

namespace velmora {

inline constexpr const char* ResetLogBackupPrompt = "Name of file to copy Log.txt to: ";
inline constexpr const char* ResetLogBackupTitle = "Name of Log.txt backup file";
inline constexpr const char* ResetLogBackupDefault = "LOG2.TXT";
inline constexpr const char* ResetLogQuestion = "Reset the logging file Log.txt?";
inline constexpr const char* ResetOperationQuestion = "Are you sure you want to clear the operation messages file?";
inline constexpr const char* ResetOperationBackupPrompt =
    "Type the name of the Operations.txt backup file, or press cancel for no backup.";
inline constexpr const char* ResetOperationBackupTitle = "Name of file to copy Operations.txt to: ";
inline constexpr const char* ResetOperationBackupDefault = "Operations2.TXT";

// The backup name asked for, as typed; a bare or relative name lands in the
// program directory. One of the program's own files (compared as files,
// through links, without regard to case) is refused; an existing backup is
// replaced only after a question that names it. After the last question the
// log is copied to the backup (written whole, then renamed into place) and
// deleted, under its lock.
void ResetLogFile();
// The question, then the backup name (Cancel: no backup), refused and asked
// about as for the log; the file is copied when a name was given, then
// deleted.
void ResetOperationFile();

}  // namespace velmora
