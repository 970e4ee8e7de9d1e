// The rules of the employee data base setup window, without the window: what
// its boxes show, how their texts are stored (the comma rule), and what OK
// makes of the usage options and the time-out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/settings_block.h"

namespace velmora {

// The twelve text boxes in the window's order, each with its setting and the
// notice of the comma rule.
struct DbFormTextRow {
    std::string SettingsBlock::*setting;
    const char* commaNotice;
};
inline constexpr std::size_t DbFormTextCount = 12;
const std::array<DbFormTextRow, DbFormTextCount>& DbFormTextRows();

struct DbFormValues {
    std::array<std::string, DbFormTextCount> texts;  // in the rows' order
    int usage = 4;                                   // the selected option, 1 to 4
    std::string timeout;
};

// What the window shows when it loads.
DbFormValues LoadDbForm(const SettingsBlock& s);

// The comma rule: the notice (a plain OK box) when the text holds a ",";
// then every "," becomes ";".
std::string ApplyCommaRule(const std::string& text, const char* notice);

// The first part of OK, Export and Import: every text into its setting (the
// connect string trimmed), each through the comma rule, in the rows' order.
void StoreDbFormTexts(const DbFormValues& v, SettingsBlock& s);

// OK without the window: the texts, the usage (with the no-connect-string
// notice) and the time-out. The caller then brings the menus in line, tells
// TellRebootWhenImporting and closes the window.
void ApplyDbFormOk(const DbFormValues& v, SettingsBlock& s);
// "Please reboot ..." when the usage is now 3 (imported at start-up).
void TellRebootWhenImporting(const SettingsBlock& s);

// The time-out box read as OK reads it: the number at its start, rounded
// half to even to whole seconds; nothing when it is not above 0.
std::optional<int32_t> DbFormTimeoutSeconds(const std::string& text);

inline constexpr const char* NoConnectStringNotice = "There is no connect string so the database will not be used";
inline constexpr const char* RebootNotice = "Please reboot this Velmora program when finished.";

}  // namespace velmora
