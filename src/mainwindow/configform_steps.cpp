#include "mainwindow/configform_steps.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/formatting.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

const std::array<LanguageEntry, 9> kConfigLanguages = {{
    {"Auto", 0},
    {"English", 1033},
    {"Spanish", 1034},
    {"Portuguese", 1046},
    {"Italian", 1040},
    {"Chinese-Taiwan", 1028},
    {"Polish", 1045},
    {"Hungarian", 1038},
    {"French", 1036},
}};

namespace {

void say(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok, host::Icon::None); }

bool hasComma(const std::string& s) { return s.find(',') != std::string::npos; }

std::string commasToBlanks(std::string s) {
    for (char& c : s)
        if (c == ',') c = ' ';
    return s;
}

// Takes a text box: the field's comma message when it holds a comma, then
// every comma becomes a blank.
std::string takeText(const std::string& text, const char* commaMessage) {
    if (hasComma(text)) say(commaMessage);
    return commasToBlanks(text);
}

float limited(double v, double lo, double hi) { return static_cast<float>(v < lo ? lo : (v > hi ? hi : v)); }

std::size_t characterCount(const std::string& s) {
    std::size_t count = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

int16_t LanguageIdOfEntry(const std::string& text) {
    for (const LanguageEntry& e : kConfigLanguages)
        if (text == e.name) return e.id;
    return 0;
}

std::optional<double> BoxNumber(const std::string& text) {
    if (!IsPlainNumber(text)) return std::nullopt;
    return LeadingNumberValue(Trim(text));
}

std::optional<int16_t> BoxWholeNumber(const std::string& text) {
    auto n = BoxNumber(text);
    if (!n) return std::nullopt;
    double r = RoundHalfEven(*n);
    if (r < -32768.0 || r > 32767.0) return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<float> BoxSingle(const std::string& text) {
    auto n = BoxNumber(text);
    if (!n || std::fabs(*n) > FLT_MAX) return std::nullopt;
    return static_cast<float>(*n);
}

std::string DecimalBoxText(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", value);
    return buf;
}

std::string ColorBoxText(int32_t color) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(color));
    return buf;
}

std::optional<int32_t> ParseColorText(const std::string& text) {
    std::string t = Trim(text);
    if (t.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(v);
}

ConfigFormValues LoadConfigForm(const SettingsBlock& s, int16_t languageMask,
                                const std::array<std::string, 17>& languageNames, int editionCode,
                                int16_t& chineseLanguage) {
    ConfigFormValues v;
    // 1. Texts and numbers.
    v.CompanyName = s.CompanyName;
    v.ComPort = std::to_string(s.ComboComport);
    v.PrinterFontSize = DecimalBoxText(s.PrinterFontSize);
    v.PrinterFontNameLabel = s.PrinterFontName;
    v.IgnoreWorkGroup = s.ExceptionIgnoreWorkgroup;
    v.PasswordExpirationTime = std::to_string(s.PasswordMinutes);
    v.RetestTime = DecimalBoxText(s.SecondsToRetest);
    v.TestTime = std::to_string(s.TestTimeoutSeconds);
    v.GoodReadingStayOnTime = DecimalBoxText(s.Rs232StayOpenSeconds);
    v.AltViewer = s.TextViewerPath;
    v.Welcome = s.WelcomeMessage;
    v.ScanBadge = s.SecondMessage;
    // 2. Check boxes and the tag type.
    v.AllowOfflineTesting = s.AllowOfflineTesting != 0;
    v.ShowFailedExceptions = s.ShowFailedOnly != 0;
    v.DisableScreenSaver = s.DisableScreenSaver != 0;
    v.Minimizing = s.AllowMinimize != 0;
    v.Reducing = s.AllowReduce != 0;
    v.Exit = s.LogExitTime != 0;
    v.TagText = std::to_string(s.TagType);
    // 3. The languages the edition offers; the first one highlighted.
    for (int i = 0; i <= 8; ++i)
        if (languageMask & (1 << i)) v.LanguageEntries.push_back(languageNames[static_cast<std::size_t>(i)]);
    v.LanguageHighlighted = v.LanguageEntries.empty() ? -1 : 0;
    v.LanguageTopVisible = 0;
    // 4. The stored language.
    const char* stored = nullptr;
    switch (s.LanguageId) {
    case 1028: stored = "Chinese-Taiwan"; break;
    case 1033: stored = "English"; break;
    case 1034: stored = "Spanish"; break;
    case 1036: stored = "French"; break;
    case 1038: stored = "Hungarian"; break;
    case 1040: stored = "Italian"; break;
    case 1045: stored = "Polish"; break;
    case 1046: stored = "Portuguese"; break;
    default: break;
    }
    if (stored) {
        for (std::size_t i = 0; i < v.LanguageEntries.size(); ++i)
            if (v.LanguageEntries[i] == stored) v.LanguageHighlighted = static_cast<int>(i);
        chineseLanguage = s.LanguageId == 1028 ? -1 : 0;
    }
    // 5. Exit times and station ID.
    v.ExitEnabled = true;
    v.StationIdEnabled = true;
    v.StationId = s.TestStationId;
    // 6. Colours.
    v.BackgroundColor = ColorBoxText(s.BackGroundColor);
    v.ForegroundColor = ColorBoxText(s.ForeGroundColor);
    v.ForegroundColorBlink = ColorBoxText(s.BlinkingForeGroundColor);
    // 7. Title screen, report format and strap columns.
    v.HideTitleOnBootEnabled = editionCode == 1 || editionCode == 7;
    v.HideTitleOnBoot = s.ShowTitleForm == 0;
    v.Format12Hr = s.Reports12Hour != 0;
    v.DisableRFootInReports = (s.DisabledStrapColumns & 1) != 0;
    v.DisableLFootInReports = (s.DisabledStrapColumns & 2) != 0;
    v.DisableWristInReports = (s.DisabledStrapColumns & 4) != 0;
    return v;
}

ConfigOkOutcome ApplyConfigOk(const ConfigFormValues& v, int16_t portAtLoad, SettingsBlock& s,
                              const ConfigOkEffects& fx) {
    ConfigOkOutcome out;
    // 1. Company name.
    s.CompanyName = takeText(v.CompanyName, "Sorry, commas are not allowed in the company name.");
    // 2. Meter port.
    if (auto port = BoxWholeNumber(v.ComPort)) {
        s.ComboComport = *port;
        if (*port != portAtLoad)
            say("The comport has changed so be sure to reboot this Velmora program before using the new com port.");
    }
    // 3. Printer font size.
    if (auto size = BoxSingle(v.PrinterFontSize)) s.PrinterFontSize = *size;
    // 4. Printer font name.
    if (!v.PrinterFontNameLabel.empty()) {
        s.PrinterFontName = v.PrinterFontNameLabel;
        s.PrinterFontName = takeText(s.PrinterFontName, "Sorry, commas are not allowed in the printer font name.");
    }
    // 5. Ignored work group.
    s.ExceptionIgnoreWorkgroup =
        takeText(v.IgnoreWorkGroup, "Sorry, commas are not allowed in the ignore workgroup name.");
    // 6, 7. Tag type and password minutes.
    s.TagType = BoxWholeNumber(v.TagText).value_or(0);
    s.PasswordMinutes = BoxWholeNumber(v.PasswordExpirationTime).value_or(0);
    // 8. Retest seconds.
    if (auto n = BoxSingle(v.RetestTime))
        s.SecondsToRetest = limited(*n, 0, 30);
    else
        s.SecondsToRetest = 1;
    // 9. Test time-out.
    if (auto n = BoxWholeNumber(v.TestTime))
        s.TestTimeoutSeconds = *n < 0 ? 5 : (*n > 30 ? 30 : *n);
    else
        s.TestTimeoutSeconds = 5;
    // 10. Stay-open seconds.
    if (auto n = BoxSingle(v.GoodReadingStayOnTime))
        s.Rs232StayOpenSeconds = limited(*n, 0, 30);
    else
        s.Rs232StayOpenSeconds = 1;
    // 11. Exit times.
    s.LogExitTime = v.Exit ? -1 : 0;
    // 12. Viewer program.
    s.TextViewerPath = takeText(v.AltViewer, "Sorry, commas are not allowed in the alt viewer path.");
    // 13. The two messages.
    s.WelcomeMessage = v.Welcome;
    s.SecondMessage = v.ScanBadge;
    s.WelcomeMessage = takeText(s.WelcomeMessage, "Sorry, commas are not allowed in the welcome message.");
    s.SecondMessage = takeText(s.SecondMessage, "Sorry, commas are not allowed in the scan badge message.");
    // 14, 15. Offline testing and the meter port's DTR line.
    s.AllowOfflineTesting = v.AllowOfflineTesting ? 1 : 0;
    if (fx.meterPortOpen && fx.meterPortOpen() && fx.setMeterDtr) {
        if (s.AllowOfflineTesting) {
            fx.setMeterDtr(true);
            fx.setMeterDtr(false);
        } else {
            fx.setMeterDtr(false);
            fx.setMeterDtr(true);
        }
    }
    // 16. Failures only.
    s.ShowFailedOnly = v.ShowFailedExceptions ? -1 : 0;
    // 17. Screen saver.
    if (v.DisableScreenSaver && fx.screenSaverOff) fx.screenSaverOff();
    s.DisableScreenSaver = v.DisableScreenSaver ? -1 : 0;
    // 18. Language.
    if (v.LanguageHighlighted != v.LanguageTopVisible)
        say("If you want to change the Language, make sure you click on the language to highlight it.");
    std::string chosen;
    if (v.LanguageHighlighted >= 0 && v.LanguageHighlighted < static_cast<int>(v.LanguageEntries.size()))
        chosen = v.LanguageEntries[static_cast<std::size_t>(v.LanguageHighlighted)];
    s.LanguageId = LanguageIdOfEntry(chosen);
    // 19. Minimizing and reducing.
    s.AllowMinimize = v.Minimizing ? -1 : 0;
    s.AllowReduce = v.Reducing ? -1 : 0;
    // 20. Station ID.
    s.TestStationId = fx.removeCommas ? fx.removeCommas(v.StationId) : commasToBlanks(v.StationId);
    if (characterCount(s.TestStationId) > 5) {
        say("The Station ID will be truncated to 5 characters.");
        s.TestStationId = Utf8Prefix(s.TestStationId, 5);
    }
    // 21, 22. Title screen and 12-hour reports.
    s.ShowTitleForm = v.HideTitleOnBoot ? 0 : 1;
    s.Reports12Hour = v.Format12Hr ? 1 : 0;
    // 23. Strap columns.
    int16_t straps = 0;
    if (v.DisableWristInReports) straps += 4;
    if (v.DisableLFootInReports) straps += 2;
    if (v.DisableRFootInReports) straps += 1;
    if (straps == 5 || straps == 6 || straps == 7) {
        say(" Can not have both wrist and feet disabled.");
        straps = 3;
        out.wristBoxUnticked = true;
    }
    s.DisabledStrapColumns = straps;
    // 24, 25. Colours, then the main window takes them.
    constexpr int32_t kBackground = 0xFFFF80, kForeground = 0xFF0000, kBlink = 0;
    auto colour = [](const std::string& text, int32_t def, int32_t& into) {
        into = def;
        if (Trim(text).empty()) return true;
        auto c = ParseColorText(text);
        if (!c) return false;
        into = *c == 0 ? def : *c;
        return true;
    };
    bool ok = colour(v.BackgroundColor, kBackground, s.BackGroundColor) &&
              colour(v.ForegroundColor, kForeground, s.ForeGroundColor) &&
              colour(v.ForegroundColorBlink, kBlink, s.BlinkingForeGroundColor);
    if (!ok) {
        say("Error - illegal color.  Must contain legal hexidecimal characters 0123456789ABCDEF. Press the help "
            "button for proper BBGGRR colors.");
        s.BackGroundColor = kBackground;
        s.ForeGroundColor = kForeground;
        s.BlinkingForeGroundColor = kBlink;
        out.colourError = true;
    }
    if (fx.applyColors) fx.applyColors();
    // 26. The window unloads itself.
    return out;
}

}  // namespace velmora
