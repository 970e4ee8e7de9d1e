// The general settings dialog without its window: what Load puts into the
// controls, and the checks and corrections of OK, in their fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings_block.h"

namespace velmora {

// What the dialog's controls hold.
struct ConfigFormValues {
    std::string CompanyName, ComPort, PrinterFontSize, PrinterFontNameLabel, IgnoreWorkGroup, TagText,
        PasswordExpirationTime, AltViewer, RetestTime, TestTime, GoodReadingStayOnTime, Welcome, ScanBadge;
    bool AllowOfflineTesting = false, ShowFailedExceptions = false, DisableScreenSaver = false;
    std::vector<std::string> LanguageEntries;
    int LanguageHighlighted = -1;   // index into LanguageEntries, -1 for none
    int LanguageTopVisible = 0;     // index of the entry at the top of the visible part
    bool Minimizing = false, Exit = false, ExitEnabled = false, DisableWristInReports = false, Reducing = false;
    std::string StationId;
    bool StationIdEnabled = false;
    bool DisableLFootInReports = false, HideTitleOnBoot = false, HideTitleOnBootEnabled = false,
         DisableRFootInReports = false;
    std::string BackgroundColor;
    bool Format12Hr = false;
    std::string ForegroundColor, ForegroundColorBlink;
};

// The language entries by mask bit and the id OK stores for each.
struct LanguageEntry {
    const char* name;
    int16_t id;
};
extern const std::array<LanguageEntry, 9> kConfigLanguages;

// The language id for an entry's text; 0 for "Auto" or any other text.
int16_t LanguageIdOfEntry(const std::string& text);

// Load: the controls' contents from the settings. `chineseLanguage` is set
// or cleared as the stored language id says.
ConfigFormValues LoadConfigForm(const SettingsBlock& s, int16_t languageMask,
                                const std::array<std::string, 17>& languageNames, int editionCode,
                                int16_t& chineseLanguage);

// What OK does besides changing the settings.
struct ConfigOkEffects {
    std::function<std::string(const std::string&)> removeCommas;  // the shared comma remover
    std::function<bool()> meterPortOpen;
    std::function<void(bool on)> setMeterDtr;
    std::function<void()> screenSaverOff;
    std::function<void()> applyColors;  // the main window takes the colours and is redrawn
};

struct ConfigOkOutcome {
    bool wristBoxUnticked = false;  // the wrist box was cleared by the straps check
    bool colourError = false;
};

// OK: takes the controls back into the settings step by step, with every
// message and correction. `portAtLoad` is the meter port when Load ran.
ConfigOkOutcome ApplyConfigOk(const ConfigFormValues& v, int16_t portAtLoad, SettingsBlock& s,
                              const ConfigOkEffects& fx);

// --- number and colour texts of the dialog ---------------------------------
// A box's number: a decimal with "." as the point, blanks around allowed.
std::optional<double> BoxNumber(const std::string& text);
// The nearest whole number (halves to even) within -32768..32767; a number
// outside that range counts as no number.
std::optional<int16_t> BoxWholeNumber(const std::string& text);
// A decimal within single precision; beyond it counts as no number.
std::optional<float> BoxSingle(const std::string& text);
// Plain decimal form without a leading blank: 7.5, 10.
std::string DecimalBoxText(double value);
// Upper-case hexadecimal without leading zeros; 32 bits.
std::string ColorBoxText(int32_t color);
// Up to 8 hexadecimal digits (either case) after trimming; nullopt when the
// text holds anything else. An empty text gives 0.
std::optional<int32_t> ParseColorText(const std::string& text);

}  // namespace velmora
