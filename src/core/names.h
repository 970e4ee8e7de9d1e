// NAMES.TXT, the employee table on disk: the reader, the line and file
// writers with their backup copies, the reload when another station changed
// the file, and the upkeep routines (name list, sort, backups, sending the
// file to the stations).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

// The two header lines of the file the writer makes.
extern const char* const NamesHeaderLine1;
extern const char* const NamesHeaderLine2;
// The two header lines of the sorted file.
extern const char* const SortedNamesHeaderLine1;
extern const char* const SortedNamesHeaderLine2;

// Where NAMES.TXT is: the names directory (the program directory when the
// setting is blank) and the file in it, its name matched without regard to
// case.
std::filesystem::path NamesDirectoryPath();
std::filesystem::path NamesFilePathNow();

// Fills the employee table from NAMES.TXT. True when a table was read; the
// table is left as it was when the read fails.
bool ReadNamesFile();
// Writes the whole table to NAMES.TXT. True when NAMES.TXT now holds it.
bool WriteNamesFile();
// The data line of record i, without a line end.
std::string FormatNamesLine(int32_t i);
// NameModRot1..5: shifts the copies and copies NAMES.TXT into the newest.
void RotateNameModBackups();
// Re-reads NAMES.TXT when it changed since the last read; silent. False
// when a re-read was due and did not succeed (the file could not be read,
// or a read or write was under way), so the caller can try again soon.
bool ReloadNamesFileIfChanged();
// The change stamp of a file (modification time to the nanosecond and
// size), empty when it does not exist.
std::string NamesFileStamp(const std::filesystem::path& path);

bool IsValidDateText(std::string_view text);
// A date more than 30 years back moves 100 years forward.
DateValue FixTwoDigitYear(DateValue date);
// Replaces every comma by a blank, telling the user when there was one.
std::string RemoveCommas(std::string_view text);

// Upkeep.
void FillNameList();
void SortNamesFile();
void RotateNameBakBackups();
void SendNamesToStations();

}  // namespace velmora
