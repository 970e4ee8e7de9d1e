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

// The backup name asked for, turned to upper case; a bare name lands in the
// current directory. The log is copied, then deleted after the question.
void ResetLogFile();
// The question, then the backup name (Cancel: no backup); the file is
// copied when a name was given, then deleted.
void ResetOperationFile();

}  // namespace velmora
