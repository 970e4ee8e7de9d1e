// VELMORA.INI: the positional settings file, its writer and its loader.
//
// The file is a header line and then one line per setting in a fixed order:
// the value in its written form, a comma, a blank and a description. The
// station group (name, reader port, meter port, status, relay code) is
// written once per station.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

inline constexpr const char* SettingsFileName = "VELMORA.INI";
inline constexpr const char* SettingsHeaderLine = " #VELMORA.INI initialization file";
inline constexpr const char* BuiltInIdNotFoundMessage =
    "Sorry your ID was not found.  Please contact your supervisor.";

// Writes the whole file from the settings held in memory. Does nothing while
// SettingsLoaded is 0. Reports its own failures.
void WriteSettingsFile();

// Fills every setting: built-in defaults, then the file, then the
// corrections. Never fails towards the caller; a missing or unreadable file
// is handled inside (the user is asked whether to save a new one).
void LoadSettings();

// Built-in defaults, build constants, edition data, file paths, start values
// of run-time state and the station table, as a load sets them before it
// reads the file. Settings that a load does not reset keep their values.
void SetSettingsDefaults();

// Sets DontShowNamesFlag, UseBadgeToIdentifyFlag, IdentifyByIdFlag and
// IdentifyByNameFlag for an identification mode (0 to 4; other values act
// as 4).
void SetSelectionFlags(int16_t selectionType);

// Recomputes the file paths that lie in the names, log and report
// directories from those settings.
void SetDirectoryPaths();

// Edition data.
int LanguageMaskForEdition(int edition);
std::string DistributorNameForEdition(int edition);

}  // namespace velmora
