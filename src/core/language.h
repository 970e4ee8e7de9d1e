// The language of the screen texts: chosen at every settings load from the
// language setting or, when that is 0, from the system locale, among the
// languages the edition allows.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// Offsets of the blocks of the screen-text table.
enum LanguageBlock : int16_t {
    EnglishOffset = 0,
    SpanishOffset = 100,
    PortugueseOffset = 200,
    ItalianOffset = 300,
    ChineseOffset = 400,
    PolishOffset = 500,
    HungarianOffset = 600,
    FrenchOffset = 700,
};

struct LanguageChoice {
    int16_t offset = EnglishOffset;
    bool chinese = false;
};

// The block for a Windows language identifier in an edition; English when
// the identifier is unknown or its language is not allowed.
LanguageChoice ChooseLanguage(int32_t languageId, int edition);

// The Windows language identifier of a locale name such as "pt_BR.UTF-8";
// 1033 for "C", "POSIX" and names that say nothing.
int32_t LanguageIdFromLocaleName(std::string_view name);

// The system's language identifier: from LC_ALL, LC_MESSAGES or LANG,
// whichever is set first.
int32_t SystemLanguageId();

// LanguageMask and LanguageNames for the edition in force.
void SetLanguageTables();

// Sets LanguageMask and LanguageNames for the edition in force, then
// LanguageOffset and ChineseLanguage from LanguageId (or the system's
// language when it is 0).
void ChooseScreenLanguage();

}  // namespace velmora
