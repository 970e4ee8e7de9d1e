// The directories dialog without its window: what Load shows and what OK
// stores, with the checks of the typed directories.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/settings_block.h"

namespace velmora {

// Names, log, report text and report CSV directory boxes; the two locks.
struct DirFormValues {
    std::array<std::string, 4> directories;
    bool lockLog = false;
    bool lockNames = false;
};

DirFormValues LoadDirForm(const SettingsBlock& s, const std::string& appDirectory);

// A typed directory as it is stored: blanks trimmed, commas removed by
// `removeCommas`, a closing "\" turned into "/", "/" appended when missing,
// and a lone separator stored empty (the program folder).
std::string StoredDirectory(const std::string& typed, const std::function<std::string(const std::string&)>& removeCommas);

// Stores the boxes into the settings (steps 1 to 4 of OK). Each directory
// that does not exist or cannot be written is warned about through
// ShowMessage and kept as typed.
void ApplyDirFormOk(const DirFormValues& v, SettingsBlock& s,
                    const std::function<std::string(const std::string&)>& removeCommas);

}  // namespace velmora
