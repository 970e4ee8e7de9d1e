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
// table is left as it was when the read fails. A read that ends in an error
// (or an existing file that cannot be read) blocks every write of NAMES.TXT
// until a read succeeds.
bool ReadNamesFile();

// What WriteNamesFile did with the table.
enum class NamesWriteResult {
    // NAMES.TXT now holds the table. The caller reads it back (ReadNamesFile).
    Written,
    // Nothing was written: refused or failed, and the writer has told the
    // user why. NAMES.TXT is as it was; the table in memory keeps the
    // caller's change until the next read.
    NotWritten,
    // Nothing was written: another station or program had changed NAMES.TXT
    // since it was read, in a way the caller's change could not be applied
    // to (both changed the same employees), so the writer read it again
    // instead. The table now holds the file's records and the caller's
    // change is gone.
    ChangeLost,
};
// Writes the whole table to NAMES.TXT through a temporary file, keeping the
// previous file in NameModRot1.txt. The new file is made first; then, under
// the names lock every writer of the file takes (core/names_lock.h), the
// file is checked once more and the new one renamed into place. When another
// station or program saved the file since this one read it, the table's
// changes are applied to the file's records as they are then, and that is
// what is written (Written; the table then holds it, and NamesPlaceAfterWrite
// tells where each record went). Refused (NotWritten, with a message)
// when the table is empty, the directory is missing, NAMES.TXT is read-only,
// the last read of it failed, a record would not read back, or another read
// or write is in progress. A caller whose change did not reach the file says
// so with TellNamesChangeNotMade.
NamesWriteResult WriteNamesFile();
// The place in NAMES.TXT of record `i` of the table as it was when the last
// WriteNamesFile began: `i` itself unless that write took in records another
// station or program had saved meanwhile, which may stand before it. A
// caller that keeps an index across its write (the current employee, the
// record shown) takes it from here.
int32_t NamesPlaceAfterWrite(int32_t i);
// Tells the user that `change` (e.g. "The leave status of Varrow, Tobin")
// was not made when the write lost it to another process (ChangeLost). For
// NotWritten the writer has already said why, so nothing more is shown.
void TellNamesChangeNotMade(NamesWriteResult result, const std::string& change);
// The message TellNamesChangeNotMade shows for ChangeLost.
std::string NamesChangeLostText(const std::string& change);

// The texts of the writer's refusals that callers and tests name.
extern const char* const NamesReadFailedText;
extern const char* const NamesReadOnlyText;
extern const char* const LastNameRefusedText;

// A last name the reader takes back: trimmed, it is not empty, does not
// begin with "#", "/", ";" or "'" (the reader skips such a line as a
// comment) and holds no comma or line break (which would split the line).
// Every path that stores a last name refuses others with
// LastNameRefusedText.
bool IsStorableLastName(std::string_view lastName);

// A typed limit the names file cannot carry back as typed: a positive
// number that its fixed form (three decimals for a minimum, two for a
// maximum) writes otherwise, as 0.0004 becomes 000.000 and would then leave
// the decision to the meter. The message refusing it, or empty when the
// file keeps it (also for texts that mean "the meter decides").
std::string LimitRefusedText(std::string_view typed, bool maximum);
// A character the reader takes back as a leave letter of the attendance
// text: one character that is not a comma, a line break or another control
// character.
bool IsStorableLeaveLetter(std::string_view letter);

// The one read-only test of a file: no write permission bit set, or the
// process may not write it. False when the file does not exist.
bool IsReadOnlyFile(const std::filesystem::path& path);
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
// Asks first; true when NAMES.TXT was rewritten sorted (the caller reads it
// back). Refused like WriteNamesFile; when another station changed the file
// since it was read, the file is read again and its records are sorted.
bool SortNamesFile();
void RotateNameBakBackups();
// Copies the names file into the directory of every station NetList.txt
// lists, each copy with the names file's modification time.
void SendNamesToStations();
// NetList.txt, the station directories one per line, in the program
// directory; a line that is a relative path names a directory below the
// program directory.
std::filesystem::path NetListFilePath();
std::filesystem::path StationDirectoryOf(const std::string& line);

}  // namespace velmora
