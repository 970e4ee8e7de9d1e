/*
 * Turns a Windows language identifier, or the locale named in the environment, into the text block
 * and Chinese flag kept in the shared state. ChooseScreenLanguage drives it: a LanguageId other
 * than 0 is used as it is, while 0 sends SystemLanguageId through LanguageIdFromLocaleName and
 * kLocales. The identifier then goes to ChooseLanguage, which looks it up in kRules together with
 * the edition. Whatever finds no allowed rule ends as English, at offset 0.
 */
#include "core/language.h"

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"

namespace velmora {

namespace {

// One non-English block with the identifiers that select it. `editions` matters only where
// `allEditions` is false.
struct LanguageRule {
    int16_t offset;
    std::initializer_list<int32_t> ids;
    bool allEditions;
    std::initializer_list<int> editions;
};

// No identifier stands in two rows, which lets ChooseLanguage stop at the first row that lists it.
const LanguageRule kRules[] = {
    {SpanishOffset,
     {1034, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442,
      19466, 20490},
     true,
     {}},
    {PortugueseOffset, {1046, 2070}, true, {}},
    {ItalianOffset, {1040, 2064}, false, {1, 7}},
    {ChineseOffset, {1028, 2052, 3076, 4100, 5124}, false, {1, 7}},
    {PolishOffset, {1045}, false, {1, 5, 7}},
    {HungarianOffset, {1038}, false, {1, 7}},
    {FrenchOffset, {1036, 2060, 3084, 4108, 5132}, false, {1, 7}},
};

// Windows primary language numbers and the identifiers of the countries
// that have their own.
struct LocaleLanguage {
    const char* code;
    int primary;
    // The first entry also serves a locale without a country, so the order matters: plain "es"
    // gives 3082.
    std::initializer_list<std::pair<const char*, int32_t>> countries;
};

const LocaleLanguage kLocales[] = {
    {"en", 0x09, {{"US", 1033}, {"GB", 2057}, {"AU", 3081}, {"CA", 4105}, {"NZ", 5129}, {"IE", 6153}, {"ZA", 7177}}},
    {"es",
     0x0A,
     {{"ES", 3082}, {"MX", 2058}, {"GT", 4106}, {"CR", 5130}, {"PA", 6154}, {"DO", 7178}, {"VE", 8202}, {"CO", 9226},
      {"PE", 10250}, {"AR", 11274}, {"EC", 12298}, {"CL", 13322}, {"UY", 14346}, {"PY", 15370}, {"BO", 16394},
      {"SV", 17418}, {"HN", 18442}, {"NI", 19466}, {"PR", 20490}, {"US", 21514}}},
    {"pt", 0x16, {{"BR", 1046}, {"PT", 2070}}},
    {"it", 0x10, {{"IT", 1040}, {"CH", 2064}}},
    {"zh", 0x04, {{"TW", 1028}, {"CN", 2052}, {"HK", 3076}, {"SG", 4100}, {"MO", 5124}}},
    {"pl", 0x15, {{"PL", 1045}}},
    {"hu", 0x0E, {{"HU", 1038}}},
    {"fr", 0x0C, {{"FR", 1036}, {"BE", 2060}, {"CA", 3084}, {"CH", 4108}, {"LU", 5132}}},
    {"de", 0x07, {{"DE", 1031}, {"CH", 2055}, {"AT", 3079}, {"LU", 4103}, {"LI", 5127}}},
    {"nl", 0x13, {{"NL", 1043}, {"BE", 2067}}},
    {"cs", 0x05, {{"CZ", 1029}}},
    {"sk", 0x1B, {{"SK", 1051}}},
    {"ro", 0x18, {{"RO", 1048}}},
    {"ru", 0x19, {{"RU", 1049}}},
    {"uk", 0x22, {{"UA", 1058}}},
    {"sv", 0x1D, {{"SE", 1053}, {"FI", 2077}}},
    {"da", 0x06, {{"DK", 1030}}},
    {"nb", 0x14, {{"NO", 1044}}},
    {"fi", 0x0B, {{"FI", 1035}}},
    {"tr", 0x1F, {{"TR", 1055}}},
    {"el", 0x08, {{"GR", 1032}}},
    {"ja", 0x11, {{"JP", 1041}}},
    {"ko", 0x12, {{"KR", 1042}}},
    {"th", 0x1E, {{"TH", 1054}}},
    {"vi", 0x2A, {{"VN", 1066}}},
    {"he", 0x0D, {{"IL", 1037}}},
    {"ar", 0x01, {{"SA", 1025}, {"EG", 3073}}},
};

}  // namespace

// Identifier 1045 in edition 5 gives offset 500; 1040 in edition 5 is listed as Italian but not
// allowed there, so the default choice, English, comes back.
LanguageChoice ChooseLanguage(int32_t languageId, int edition) {
    for (const LanguageRule& rule : kRules) {
        bool listed = false;
        for (int32_t id : rule.ids)
            if (id == languageId) listed = true;
        if (!listed) continue;
        bool allowed = rule.allEditions;
        for (int e : rule.editions)
            if (e == edition) allowed = true;
        if (!allowed) break;
        return {rule.offset, rule.offset == ChineseOffset};
    }
    return {};
}

// "pt_BR.UTF-8" is cut to "pt_BR", split into "pt" and "BR", and gives 1046. Without a separator
// `sep` is npos, so the whole base is the language and the country stays empty.
int32_t LanguageIdFromLocaleName(std::string_view name) {
    // language[_COUNTRY][.codeset][@modifier]
    std::size_t cut = name.find_first_of(".@");
    std::string_view base = name.substr(0, cut);
    std::size_t sep = base.find_first_of("_-");
    std::string lang = ToLowerAscii(base.substr(0, sep));
    std::string country = sep == std::string_view::npos ? std::string() : ToUpperAscii(base.substr(sep + 1));
    // Chinese written in traditional characters without a country.
    if (lang == "zh" && country == "HANT") country = "TW";
    for (const LocaleLanguage& l : kLocales) {
        if (lang != l.code) continue;
        for (auto& [c, id] : l.countries)
            if (country == c) return id;
        if (country.empty() && l.countries.size() > 0) return l.countries.begin()->second;
        // Reached for a country the row does not list: "de_XX" gives 1024 + 7 = 1031.
        return (1 << 10) | l.primary;  // the language's default sublanguage
    }
    return 1033;
}

// An empty variable counts as unset, so LC_ALL="" with LANG="pl_PL" gives 1045. The first one with
// a value decides even when its locale is unknown; later ones are not tried.
int32_t SystemLanguageId() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return LanguageIdFromLocaleName(v);
    }
    return 1033;
}

void SetLanguageTables() {
    SharedState& g = G();
    g.LanguageMask = static_cast<int16_t>(LanguageMaskForEdition(EditionCode));
    static const char* const names[] = {"Auto",    "English", "Spanish",   "Portuguese", "Italian",
                                        "Chinese-Taiwan", "Polish", "Hungarian", "French"};
    // The 9 must match the number of entries in `names`; slots beyond them are blanked.
    for (std::size_t i = 0; i < g.LanguageNames.size(); ++i) g.LanguageNames[i] = i < 9 ? names[i] : "";
}

void ChooseScreenLanguage() {
    SharedState& g = G();
    SetLanguageTables();
    int32_t id = g.LanguageId != 0 ? g.LanguageId : SystemLanguageId();
    g.ChineseLanguage = 0;
    g.LanguageOffset = 0;
    LanguageChoice c = ChooseLanguage(id, EditionCode);
    g.LanguageOffset = c.offset;
    // The flag is stored as -1 for true and 0 for false.
    g.ChineseLanguage = c.chinese ? -1 : 0;
}

}  // namespace velmora
