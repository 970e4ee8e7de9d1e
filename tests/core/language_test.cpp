/*
 * Checks how a language is chosen and which screen texts follow from it. The language setting, or
 * the locale environment when the setting is 0, gives a Windows language identifier;
 * ChooseLanguage turns that and the edition into an offset in hundreds; the offset added to an
 * English text number from 101 to 200 gives the number of the translation. The steps are tested
 * one by one, and LoadSettings then runs the choice as a whole and leaves its result in the state
 * behind G().
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/screen_texts.h"
#include "core/settings.h"
#include "core/state.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Sets the three locale variables for the life of the object.
class LocaleEnv {
public:
    // A null pointer removes the variable, while "" sets it to an empty text. The last argument of
    // set is the place in old_ and must match the order of names in the destructor.
    LocaleEnv(const char* lcAll, const char* lcMessages, const char* lang) {
        set("LC_ALL", lcAll, 0);
        set("LC_MESSAGES", lcMessages, 1);
        set("LANG", lang, 2);
    }
    // Puts back what set saved. The environment belongs to the whole process, so without this a
    // test's locale would leak into the tests after it.
    ~LocaleEnv() {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (int i = 0; i < 3; ++i) {
            if (old_[i])
                setenv(names[i], old_[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }

private:
    void set(const char* name, const char* value, int i) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* v = std::getenv(name)) old_[i] = v;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // No value means the variable was not set, which differs from set but empty.
    std::optional<std::string> old_[3];
};

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first, because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The same identifier can give another language in another edition: 1045 gives 500 in editions 1
// and 5 but 0 in 3 and 6. The primary language, held in the low ten bits, does not settle it
// either: 1034, 3082, 20490 and 2058 are all 0x0A there, yet 2058 stays at 0.
TEST(LanguageChoice, ByIdentifierAndEdition) {
    struct Case {
        int32_t id;
        int edition;
        int16_t offset;
        bool chinese;
    } cases[] = {
        {1033, 5, 0, false},   {1034, 5, 100, false}, {3082, 5, 100, false}, {20490, 5, 100, false},
        {2058, 5, 0, false},   {2058, 1, 0, false},   {1046, 5, 200, false}, {2070, 6, 200, false},
        {1046, 3, 200, false}, {1045, 5, 500, false}, {1045, 1, 500, false}, {1045, 6, 0, false},
        {1045, 3, 0, false},   {1036, 5, 0, false},   {1036, 7, 700, false}, {5132, 1, 700, false},
        {1040, 5, 0, false},   {2064, 7, 300, false}, {1028, 5, 0, false},   {1028, 1, 400, true},
        {2052, 7, 400, true},  {1038, 5, 0, false},   {1038, 7, 600, false}, {1031, 5, 0, false},
        {1031, 1, 0, false},   {0, 5, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " edition " + std::to_string(c.edition));
        LanguageChoice got = ChooseLanguage(c.id, c.edition);
        EXPECT_EQ(got.offset, c.offset);
        EXPECT_EQ(got.chinese, c.chinese);
    }
}

// The encoding and the "@" modifier have no effect on the result. A known language with an
// unlisted region falls back to the language itself (de_BE gives 1031), and an unknown name falls
// back to 1033.
TEST(LanguageChoice, SystemLocaleGivesWindowsIdentifiers) {
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {{"C", 1033},          {"POSIX", 1033},         {"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057},
                 {"pt_BR.UTF-8", 1046}, {"pt_PT", 2070},         {"es_ES.UTF-8", 3082}, {"es_MX.UTF-8", 2058},
                 {"es_AR", 11274},      {"pl_PL.UTF-8", 1045},   {"it_IT@euro", 1040},  {"zh_TW.UTF-8", 1028},
                 {"zh_CN.UTF-8", 2052}, {"hu_HU.ISO-8859-2", 1038}, {"fr_CA.UTF-8", 3084}, {"de_DE.UTF-8", 1031},
                 {"de_BE", 1031}, {"xx_YY", 1033}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id);
    }
    {
        // LC_ALL goes before LC_MESSAGES, and that before LANG; each block here takes away the
        // variable that decided the one before.
        LocaleEnv env("pl_PL.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8");
        EXPECT_EQ(SystemLanguageId(), 1045);
    }
    {
        LocaleEnv env("", "fr_FR.UTF-8", "de_DE.UTF-8");
        EXPECT_EQ(SystemLanguageId(), 1036) << "an empty variable counts as not set";
    }
    {
        LocaleEnv env(nullptr, nullptr, "pt_BR.UTF-8");
        EXPECT_EQ(SystemLanguageId(), 1046);
    }
    {
        LocaleEnv env(nullptr, nullptr, nullptr);
        EXPECT_EQ(SystemLanguageId(), 1033);
    }
}

TEST(LanguageChoice, SettingsLoadChoosesFromTheSettingOrTheSystem) {
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    // Queued beforehand for the question that the first load asks about the missing file.
    host.answers.push_back(host::Answer::Yes);
    LocaleEnv env("pt_BR.UTF-8", nullptr, nullptr);
    LoadSettings();  // the missing-file path: no choice made
    EXPECT_EQ(G().LanguageOffset, 0);
    EXPECT_EQ(G().LanguageMask, 0);
    EXPECT_EQ(G().LanguageNames[0], "");

    LoadSettings();  // the file just written: LanguageId 0, system Portuguese
    EXPECT_EQ(G().LanguageOffset, 200);
    EXPECT_EQ(G().ChineseLanguage, 0);
    EXPECT_EQ(G().LanguageMask, 79);
    const char* names[] = {"Auto", "English", "Spanish", "Portuguese", "Italian", "Chinese-Taiwan", "Polish",
                           "Hungarian", "French"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(G().LanguageNames[i], names[i]);
    // The entry after the ninth name stays empty.
    EXPECT_EQ(G().LanguageNames[9], "");

    // The row 41 rule follows the language in force.
    G().IdNotFoundMessage = ScreenText(158 + 200);
    WriteSettingsFile();
    // The identifier has to reach the file before the load, since LoadSettings makes its choice
    // from what it reads there.
    G().LanguageId = 1045;
    WriteSettingsFile();
    LoadSettings();
    EXPECT_EQ(G().LanguageOffset, 500);
    EXPECT_EQ(G().IdNotFoundMessage, "");

    // A file that fails to load puts English back.
    dir.write("VELMORA.INI", " #VELMORA.INI initialization file\r\n 1, x\r\n");
    host.answers.push_back(host::Answer::No);
    LoadSettings();
    EXPECT_EQ(G().LanguageOffset, 0);
    EXPECT_EQ(G().LanguageMask, 79) << "mask and names keep what they held";
}

// --- the screen-text table ---------------------------------------------------------

TEST(ScreenTexts, LayoutOfTheBlocks) {
    const std::string english = ScreenText(101);
    EXPECT_EQ(english, "ESD PROTECTION TEST LOG");
    for (int n = 101; n <= 200; ++n) {
        SCOPED_TRACE(n);
        // The English text is the yardstick for its seven translations: where it is a single
        // blank, they must be blank too.
        const std::string& en = ScreenText(n);
        ASSERT_TRUE(HasScreenText(n));
        bool blank = en == " ";
        for (int offset = 100; offset <= 700; offset += 100) {
            int id = n + offset;
            SCOPED_TRACE(id);
            // The gaps in the table are 581 to 599 and 681 to 700. Asking for a missing number
            // gives an empty text, not an error.
            bool missing = (offset == 400 && n >= 181 && n <= 199) || (offset == 500 && n >= 181);
            EXPECT_EQ(HasScreenText(id), !missing);
            if (missing) {
                EXPECT_EQ(ScreenText(id), "");
                continue;
            }
            std::string t = ScreenText(id);
            // Texts 501 to 599 end in a line break, which is cut off so that the common checks
            // below can apply: 516 is " \r\n" and becomes the blank that 116 is. Number 600 is a
            // bare blank without the line break.
            if (offset == 400) {
                if (id == 600) {
                    EXPECT_EQ(t, " ");
                    continue;
                }
                ASSERT_TRUE(endsWith(t, "\r\n"));
                t.resize(t.size() - 2);
            }
            // Row 116 is blank in English, but these two languages do have a text there, so the
            // rule for blank rows would fail.
            if (id == 716 || id == 816) continue;
            if (blank)
                EXPECT_EQ(t, " ");
            else
                EXPECT_TRUE(!t.empty() && t != " ") << "a translation for every English text";
            EXPECT_EQ(t.find('\n'), std::string::npos);
            // Texts that the screens complete or that carry an access key
            // keep that shape in every language.
            if (n == 160) {
                EXPECT_TRUE(endsWith(t, " "));
            }
            if (n >= 144 && n <= 146) {
                // Exactly one "&" is required, since it marks the access key.
                EXPECT_EQ(std::count(t.begin(), t.end(), '&'), 1) << t;
            }
        }
    }
    // 100 and 901 lie just outside the table, whose numbers run from 101 to 900.
    EXPECT_FALSE(HasScreenText(100));
    EXPECT_FALSE(HasScreenText(901));
    EXPECT_EQ(ScreenText(0), "");
}

TEST(ScreenTexts, RowsGivenVerbatim) {
    EXPECT_EQ(ScreenText(101 + 100), "BITACORA DE PRUEBA DE EQUIPO ESD");
    EXPECT_EQ(ScreenText(301), "Estação de Teste de Equipamentos ESD");
    EXPECT_EQ(ScreenText(601), "TESTER REJESTRATOR OPASEK OCHRONY ESD");
    EXPECT_EQ(ScreenText(701), "ESD TEST LOG");
    EXPECT_EQ(ScreenText(801), "Registration ESD Test");
    EXPECT_EQ(ScreenText(158 + 100), "Sorry your ID was not found.  Please contact your supervisor.");
    // The Spanish block carries the English wording for this row, so the two numbers give equal
    // texts.
    EXPECT_EQ(ScreenText(158), ScreenText(258));
    EXPECT_EQ(ScreenText(716), "utolsó mérés:");
    EXPECT_EQ(ScreenText(816), "Dernier Test");
    EXPECT_EQ(ScreenText(744), "&Kilépés");
    EXPECT_EQ(ScreenText(116), " ");
    EXPECT_TRUE(endsWith(ScreenText(501), "\r\n"));
    // Together with the line above, this shows that some text stands before the line break.
    EXPECT_NE(ScreenText(501), "\r\n");
    EXPECT_EQ(ScreenText(144), "&Cancel");
    EXPECT_EQ(ScreenText(160), "Welcome to ");
}

}  // namespace
