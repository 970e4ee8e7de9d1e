/*
 * Drives LoadSettings and WriteSettingsFile in a temporary program directory and checks three
 * things: the shared state G(), the bytes of VELMORA.INI, and the questions and messages the
 * scripted host recorded. The reading tests put other value texts into chosen rows of the golden
 * default file, load it and compare the state. The round-trip tests begin with a load answered
 * Yes, change the state, save and load again. An answer must be queued on the host before a load
 * that will ask. SettingsLoaded links the two halves: -1 after a successful load, 0 after a
 * refused one, and with 0 a save writes nothing. Row numbers are line indexes with the header as
 * 0, counted for one station group.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "core/credentials.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;

namespace {

// __FILE__ is the path of this source at build time, so the fixtures directory must still be
// beside it when the tests run.
std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
}

// Binary mode keeps CR LF as two bytes, which linesOf and the byte comparisons rely on. A file
// that cannot be opened gives an empty string, so a missing fixture shows up as a failed
// comparison and not as an error here.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty text is found at every
// position.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

// Cuts at CR LF and drops the pair, so element n is file row n. The closing check requires the
// last pair to end the bytes: "a\r\nb" would return one line and fail, while empty input returns
// no lines and passes.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t p; (p = bytes.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(bytes.substr(start, p - start));
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return out;
}

// Reverse of linesOf: the last line gets its CR LF too, so joining what linesOf returned gives the
// same bytes back.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}

// A program directory with a scripted host and a pinned system language.
class SettingsFile : public ::testing::Test {
protected:
    // The old value is copied into a string before setenv, because the pointer from getenv may no
    // longer be valid once the environment is changed. The variable belongs to the whole process
    // and would otherwise reach later tests.
    void SetUp() override {
        if (const char* v = std::getenv("LC_ALL")) oldLcAll_ = v;
        setenv("LC_ALL", "C", 1);
    }
    // An LC_ALL that was not set has to be removed again, not set to empty; the optional keeps
    // those two cases apart.
    void TearDown() override {
        if (oldLcAll_)
            setenv("LC_ALL", oldLcAll_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

    // The golden default file of this directory.
    std::string goldenFile() const {
        // The default file holds paths below the program directory, which is a temporary one here.
        // The fixture therefore carries a placeholder, and filling it in makes a byte-for-byte
        // comparison with a written file possible.
        return replaceAll(slurp(fixturePath("VELMORA.INI")), "{AppDirectory}", dir.str());
    }
    // The golden file with some rows' value texts replaced (one station
    // group, so file line n + 1 holds row n). std::nullopt drops the rows
    // from that one on.
    std::string fileWith(const std::map<int, std::string>& values, std::optional<int> endBefore = std::nullopt) const {
        // The text before the first ", " is the value and is replaced whole, padding included; the
        // caption stays. Row 13 starts as " 0 , Use the last" on the written default, so its blank
        // before the comma goes too. A row outside the file, or a line without ", ", throws
        // std::out_of_range.
        auto lines = linesOf(goldenFile());
        for (auto& [row, value] : values) {
            std::string& l = lines.at(row);
            l = value + l.substr(l.find(", "));
        }
        // The cut comes after the replacements and keeps the header in the count: 7 leaves the
        // header and rows 1 to 6. A value given for a row at or behind the cut is lost with it.
        if (endBefore) lines.resize(*endBefore);
        return joinLines(lines);
    }
    std::string readIni() const { return dir.read("VELMORA.INI"); }
    // Overwrites the file with exactly these bytes, so a test can also pass text that is not UTF-8
    // or a file that ends early. Expect a question on the host if the bytes cannot be accepted,
    // and queue its answer first.
    void loadFrom(const std::string& bytes) {
        dir.write("VELMORA.INI", bytes);
        LoadSettings();
    }

    // GoogleTest builds a new fixture object for each test, so the directory and the host's lists
    // of answers, questions and messages start anew.
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;

private:
    // Empty when LC_ALL was not set before the test.
    std::optional<std::string> oldLcAll_;
};

// --- the missing file ---------------------------------------------------------

TEST_F(SettingsFile, MissingFileAndYesWritesTheDefaultsInTheirWrittenForms) {
    host.answers.push_back(host::Answer::Yes);
    LoadSettings();

    // Fatal on purpose of the next lines: they index the first question, which must exist.
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text,
              "Error opening " + dir.str() + "VELMORA.INI.  Will use default values.  Save this new file?");
    EXPECT_EQ(host.questions[0].buttons, host::Buttons::YesNoCancel);
    EXPECT_EQ(G().SettingsLoaded, -1);

    std::string written = readIni();
    // The whole file is compared with the fixture; the single lines below name the row that
    // differs when a written form changes. They need the size check before them, since the highest
    // index used is 155.
    EXPECT_EQ(written, goldenFile());
    auto lines = linesOf(written);
    ASSERT_EQ(lines.size(), 156u);
    EXPECT_EQ(lines[0], " #VELMORA.INI initialization file");
    EXPECT_EQ(lines[2], " 7.5, PrinterFontSize (7.5)");
    EXPECT_EQ(lines[12], " 0 , Use the last n characters of a barcode(0 = all)");
    EXPECT_EQ(lines[16], "-1 , Wrist RMin default (-1 = automatic)");
    EXPECT_EQ(lines[68], "Station 1, Name of remote meter 1");
    EXPECT_EQ(lines[69], "0, ComPort number of remote card reader at meter  1");
    EXPECT_EQ(lines[70], "0, ComPort number of remote meter 1");
    EXPECT_EQ(lines[71], "Not Active, Station Status (Active or Inactive) 1");
    EXPECT_EQ(lines[72], ", Exit relay comport x 1000 + Exit relay number x 100 + relay hold time secs  1");
    EXPECT_EQ(lines[128], "FFFF80, BackGroundColor BBGGRR in hex  DefaultLightBlue=0  LightBlue=FFFF80  Sys=8000000F");
    EXPECT_EQ(lines[155], "0, BlinkingForeGroundColor BBGGRR in hex  DefaultBlack=0");
    // Written as held (0); in force as the local files only.
    EXPECT_EQ(G().RemoteDbUsage, 4);
    EXPECT_EQ(G().RemoteDbLogUsage, 4);

    // The file just written loads without a question.
    host.questions.clear();
    // The second load gets no queued answer and must not need one. It shows that the reader
    // accepts every form the writer has just used for the defaults.
    LoadSettings();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(G().SettingsLoaded, -1);
}

// Both answers run in the same directory, one after the other. The second pass meets a missing
// file again just because the first one saved nothing.
TEST_F(SettingsFile, MissingFileAndNoOrCancelRunsOnDefaultsAndSavesNothing) {
    for (host::Answer answer : {host::Answer::No, host::Answer::Cancel}) {
        SCOPED_TRACE(static_cast<int>(answer));
        host.answers.push_back(answer);
        LoadSettings();
        EXPECT_EQ(G().SettingsLoaded, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.file("VELMORA.INI")));
        // English, every built-in default, one inactive station.
        EXPECT_EQ(G().LanguageOffset, 0);
        // One station is in use, yet all 16 table entries get a default name, so entries beyond
        // the count can be read.
        EXPECT_EQ(G().StationCount, 1);
        EXPECT_EQ(G().StationTable[0].Name, "Station 1");
        EXPECT_EQ(G().StationTable[0].Status, "Not Active");
        EXPECT_EQ(G().StationTable[15].Name, "Station 16");
        EXPECT_EQ(G().ComboComport, 1);
        EXPECT_EQ(G().TestStationId, "A01");
        EXPECT_EQ(G().bUse8DataBits, -1);  // step 21 did not run
        EXPECT_EQ(G().BlinkIfOkToTest, -1);
        EXPECT_EQ(G().LogFilePath, dir.str() + "LOG.TXT");
        // The data-base usages are ones the look-ups and log writers know:
        // the names file and the log only (with 0, nobody in NAMES.TXT was
        // found until the next start).
        EXPECT_EQ(G().RemoteDbUsage, 4);
        EXPECT_EQ(G().RemoteDbLogUsage, 4);
        // Nothing is saved later in the run.
        G().CompanyName = "Changed";
        // With SettingsLoaded at 0 the save returns without creating the file, although a setting
        // was changed just before.
        WriteSettingsFile();
        EXPECT_FALSE(std::filesystem::exists(dir.file("VELMORA.INI")));
    }
}

// The marker text is no valid settings file, so any write at all would show as a difference.
TEST_F(SettingsFile, WriterDoesNothingBeforeASuccessfulLoad) {
    dir.write("VELMORA.INI", "keep me\r\n");
    G().SettingsLoaded = 0;
    WriteSettingsFile();
    EXPECT_EQ(readIni(), "keep me\r\n");
}

// --- short and odd files -------------------------------------------------------

TEST_F(SettingsFile, ShortFilesLoadFromRowSixOnAndAskBelowIt) {
    // Header and rows 1 to 6: no question, later rows keep their defaults
    // except the two flag rows whose temporaries start off.
    std::string six = fileWith({{1, " 3"}, {4, "Acme"}}, 7);
    // The file ends behind row 6, the shortest length that loads without a question. Rows 1 and 4
    // come from it; what is checked from row 96 on comes from the defaults.
    loadFrom(six);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(G().SettingsLoaded, -1);
    EXPECT_EQ(G().ComboComport, 3);
    EXPECT_EQ(G().CompanyName, "Acme");
    EXPECT_EQ(G().TestStationId, "A01");
    EXPECT_EQ(G().PortStatusInterval, 60);
    // This flag and the next belong to rows 140 and 141, which are not in the short file; they end
    // as 0 because their temporaries start off.
    EXPECT_EQ(G().UseHttpListener, 0);
    EXPECT_EQ(G().UseDefaultBrowser, 0);
    EXPECT_EQ(G().BackGroundColor, 0xFFFF80);
    EXPECT_EQ(G().ForeGroundColor, 0xFF0000);

    // Header and rows 1 to 5: the question; No leaves the file as it was
    // and nothing is saved later.
    std::string five = fileWith({{1, " 3"}}, 6);
    for (host::Answer answer : {host::Answer::No, host::Answer::Cancel}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // The recorded questions pile up across passes, so they are cleared to let the count of 1
        // below stand for this load alone.
        host.questions.clear();
        dir.write("VELMORA.INI", five);
        host.answers.push_back(answer);
        LoadSettings();
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(G().SettingsLoaded, 0);
        // A refused load does not roll back: row 1 was read before the file ran out, so its 3 is
        // in force while SettingsLoaded is 0.
        EXPECT_EQ(G().ComboComport, 3) << "rows already read are kept";
        WriteSettingsFile();
        EXPECT_EQ(readIni(), five);
        // The copy with the added ending belongs to the answer Yes, where the file is replaced;
        // here the file itself is still there.
        EXPECT_FALSE(std::filesystem::exists(dir.file("VELMORA.INI.unreadable")));
    }
}

// A lone byte FC is not valid UTF-8, so the reader has to fall back to Windows-1252, and the state
// holds UTF-8 afterwards. In the literals the character behind a \x escape must not be a hex
// digit, or it would be taken into the escape; "M\xFCller" works because l is none.
TEST_F(SettingsFile, LinesInWindows1252AreRead) {
    std::string bytes = fileWith({{4, "M\xFCller GmbH"}, {39, "Gr\xFC\xDF Gott"}});
    loadFrom(bytes);
    EXPECT_EQ(G().CompanyName, "Müller GmbH");
    EXPECT_EQ(G().WelcomeMessage, "Grüß Gott");
}

// Yes replaces the file with the defaults, which would lose what the user had. The old bytes are
// therefore expected unchanged under the name with .unreadable added.
TEST_F(SettingsFile, YesOnAnUnreadableFileKeepsACopyOfIt) {
    std::string bad = " #VELMORA.INI initialization file\r\nnot a number, #ComboComport number(1-4)\r\n";
    dir.write("VELMORA.INI", bad);
    host.answers.push_back(host::Answer::Yes);
    LoadSettings();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(readIni(), goldenFile());
    EXPECT_EQ(dir.read("VELMORA.INI.unreadable"), bad);
}

// The last row is cut down to its value, with no comma and no caption. The reader must take the
// end of the line as the end of the value: "FF" gives 255.
TEST_F(SettingsFile, LastLineWithOnlyTheLastValueLoads) {
    auto lines = linesOf(goldenFile());
    lines.back() = "FF";
    loadFrom(joinLines(lines));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(G().SettingsLoaded, -1);
    EXPECT_EQ(G().BlinkingForeGroundColor, 0xFF);
}

// Row 42 is cut off by the end at 42, so the type is worked out from two older rows. A set badge
// flag gives 2 whatever row 9 says; otherwise row 9 decides between 1 and 0.
TEST_F(SettingsFile, WithoutRowFortyTwoTheSelectionTypeComesFromRowsNineAndTen) {
    struct Case {
        const char* dontShow;
        const char* badge;
        int16_t type;
    } cases[] = {{" 0", " 0", 0}, {"-1", " 0", 1}, {"-1", "-1", 2}, {" 0", "-1", 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.dontShow) + c.badge);
        loadFrom(fileWith({{9, c.dontShow}, {10, c.badge}}, 42));
        EXPECT_EQ(G().EmployeeSelectionType, c.type);
    }
    // With row 42 present, it wins.
    loadFrom(fileWith({{9, "-1"}, {10, "-1"}, {42, "3"}}));
    // Rows 9 and 10 alone would give 2. Type 3 from row 42 replaces that, and the two flags below
    // are those that SetSelectionFlags gives for 3.
    EXPECT_EQ(G().EmployeeSelectionType, 3);
    EXPECT_EQ(G().IdentifyByIdFlag, -1);
    EXPECT_EQ(G().IdentifyByNameFlag, 0);
}

// The second file ends behind row 6, so none of the four rows is in it. BarCodeFlag is set back
// before reading, while the other three keep what the first load gave them. A load is thus no full
// reset: values from an earlier file can live on when a row is absent.
TEST_F(SettingsFile, RowsWithoutResetKeepTheirValuesAcrossLoads) {
    loadFrom(fileWith({{7, " 4"}, {22, " 14 "}, {39, "Hello there"}, {130, "1"}}));
    EXPECT_EQ(G().BarCodeFlag, 4);
    EXPECT_EQ(G().CertWarningDays, 14);
    loadFrom(fileWith({}, 7));
    EXPECT_EQ(G().BarCodeFlag, 0) << "reset to its default";
    EXPECT_EQ(G().CertWarningDays, 14);
    EXPECT_EQ(G().WelcomeMessage, "Hello there");
    EXPECT_EQ(G().Reports12Hour, 1);
}

TEST_F(SettingsFile, ANonNumberInANumberRowKeepsTheValueAndIsReported) {
    loadFrom(fileWith({{105, "abc"}, {100, "12x"}}));
    EXPECT_EQ(G().SettingsLoaded, -1);
    EXPECT_EQ(G().TestTimeoutSeconds, 30);
    EXPECT_EQ(G().PortStatusInterval, 60);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("line 101 holds \"12x\""), std::string::npos) << host.messages[0].text;
    EXPECT_NE(host.messages[0].text.find("line 106 holds \"abc\""), std::string::npos);
}

// --- round trips ------------------------------------------------------------------

class LoadedSettings : public SettingsFile {
protected:
    // The base set-up comes first, so the language is pinned before the first load reads it. That
    // load asks and leaves one entry in host.questions, which tests counting questions must allow
    // for. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        SettingsFile::SetUp();
        host.answers.push_back(host::Answer::Yes);
        LoadSettings();
        ASSERT_EQ(G().SettingsLoaded, -1);
    }
    // Writes, then loads what was written.
    std::vector<std::string> writeAndReload() {
        // The bytes are taken between save and load, so the returned lines show what the writer
        // produced, while G() afterwards shows what the reader made of them. A test that wants the
        // state as the save left it must call WriteSettingsFile itself.
        WriteSettingsFile();
        std::string bytes = readIni();
        LoadSettings();
        return linesOf(bytes);
    }
};

// A file has 151 lines without stations and 5 more for each one, so 3 stations give 166. Group i,
// counted from 0, begins at row 68 + 5 * i: the third covers rows 78 to 82, and the rows behind
// the groups move down by 10.
TEST_F(LoadedSettings, StationGroupsFollowTheCount) {
    G().StationCount = 3;
    for (int i = 0; i < 3; ++i) {
        StationRecord& s = G().StationTable[i];
        s.Name = "Gate " + std::to_string(i + 1);
        s.ReaderPort = std::to_string(3 + i);
        s.MeterPort = std::to_string(10 + i);
        s.Status = i == 1 ? "Inactive" : "Active";
        // By the caption of its row the code is comport x 1000 + relay x 100 + seconds: 5105 is
        // port 5, relay 1, 5 seconds.
        s.RelayCode = std::to_string(5105 + i);
    }
    auto lines = writeAndReload();
    EXPECT_EQ(lines.size(), 166u);
    EXPECT_EQ(lines[78], "Gate 3, Name of remote meter 3");
    EXPECT_EQ(lines[82], "5107, Exit relay comport x 1000 + Exit relay number x 100 + relay hold time secs  3");
    EXPECT_EQ(G().StationCount, 3);
    for (int i = 0; i < 3; ++i) {
        const StationRecord& s = G().StationTable[i];
        EXPECT_EQ(s.Name, "Gate " + std::to_string(i + 1));
        EXPECT_EQ(s.ReaderPort, std::to_string(3 + i));
        EXPECT_EQ(s.MeterPort, std::to_string(10 + i));
        EXPECT_EQ(s.Status, i == 1 ? "Inactive" : "Active");
        EXPECT_EQ(s.RelayCode, std::to_string(5105 + i));
    }
    // Entries beyond the stored count are put back to their defaults by the load.
    EXPECT_EQ(G().StationTable[3].Name, "Station 4");
    EXPECT_EQ(G().StationTable[15].Status, "Not Active");
    EXPECT_EQ(G().TestStationId, "A01") << "the rows after the groups are in place";

    // The count is limited to 0 to 16 when saving: 20 is written as 16, which gives 151 + 16 * 5 =
    // 231 lines, and -2 as 0, which gives 151. The state is corrected as well, so count and groups
    // agree.
    struct Case {
        int32_t count, written;
        std::size_t lines;
    } cases[] = {{20, 16, 231}, {16, 16, 231}, {-2, 0, 151}, {0, 0, 151}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.count);
        G().StationCount = c.count;
        WriteSettingsFile();
        EXPECT_EQ(G().StationCount, c.written) << "clamped in memory";
        auto l = linesOf(readIni());
        EXPECT_EQ(l.size(), c.lines);
        // Row 67 stands before the groups, so its index is the same for every count; the last row
        // is found with back() because its index is not.
        EXPECT_EQ(l[67], std::to_string(c.written) + ", Number of remote meters connected to this computer");
        EXPECT_EQ(l.back(), "0, BlinkingForeGroundColor BBGGRR in hex  DefaultBlack=0");
    }
}

TEST_F(LoadedSettings, WrittenFormsOfFlagsNumbersAndColours) {
    G().NoMonitorFlag = -1;          // sign
    G().ShowLastPerson = -1;         // bit
    G().ExternalControlMode = -1;    // bit plain
    G().SecondsToRetest = 12.5f;     // plain
    G().PrinterFontSize = 0.5f;      // sign
    G().BarcodeSkipChars = -3;       // print
    // The value has its top bit set and is negative as int32_t, yet the file must show the eight
    // hex digits without a sign.
    G().BackGroundColor = static_cast<int32_t>(0x8000000F);
    G().PortStatusInterval = 0;
    auto lines = writeAndReload();
    // The compared pieces include the comma, so a value with extra digits or blanks behind it
    // fails too.
    EXPECT_EQ(lines[8].substr(0, 3), "-1,");
    EXPECT_EQ(lines[31].substr(0, 3), " 1,");
    EXPECT_EQ(lines[132].substr(0, 2), "1,");
    EXPECT_EQ(lines[37].substr(0, 5), "12.5,");
    EXPECT_EQ(lines[2].substr(0, 4), " .5,");
    EXPECT_EQ(lines[13].substr(0, 4), "-3 ,");
    EXPECT_EQ(lines[128].substr(0, 9), "8000000F,");
    EXPECT_EQ(lines[100].substr(0, 3), " 0,");
    EXPECT_EQ(G().NoMonitorFlag, -1);
    EXPECT_EQ(G().ShowLastPerson, -1);
    EXPECT_EQ(G().ExternalControlMode, -1);
    EXPECT_FLOAT_EQ(G().SecondsToRetest, 12.5f);
    EXPECT_FLOAT_EQ(G().PrinterFontSize, 0.5f);
    EXPECT_EQ(G().BarcodeSkipChars, -3);
    EXPECT_EQ(G().BackGroundColor, static_cast<int32_t>(0x8000000F));
}

// A comma ends a value in the file, so these rows store it as another character: a grave accent in
// the results data-base rows, a colon in the line settings. Reading swaps every such character
// back, so the swap cannot be undone exactly for a text that had a grave accent itself.
TEST_F(LoadedSettings, GraveAndColonRowsComeBackWithTheirCommas) {
    G().RemoteDbLogConnectString = "DRIVER=SQLite3;Database=a,b.db";
    G().RemoteDbLogSqlWritePrefix = "INSERT INTO R (A,B)";
    G().RemoteDbLogSqlReadPrefix = "SELECT `x` FROM R";
    G().BaudParityDatabitsStopBits = "115200,N,8,1";
    auto lines = writeAndReload();
    EXPECT_EQ(lines[74], "DRIVER=SQLite3;Database=a`b.db, Remote test result storage data base connection string");
    EXPECT_EQ(lines[136], "115200:N:8:1, BaudParityDatabitsStopBits eg 115200:N:8:1");
    EXPECT_EQ(G().RemoteDbLogConnectString, "DRIVER=SQLite3;Database=a,b.db");
    EXPECT_EQ(G().RemoteDbLogSqlWritePrefix, "INSERT INTO R (A,B)");
    EXPECT_EQ(G().RemoteDbLogSqlReadPrefix, "SELECT ,x, FROM R") << "a grave accent of its own comes back as a comma";
    EXPECT_EQ(G().BaudParityDatabitsStopBits, "115200,N,8,1");
}

TEST_F(LoadedSettings, CommasAndLineBreaksInPlainTextRowsBecomeBlanks) {
    G().CompanyName = "Acme, Inc.";
    G().WelcomeMessage = "Welcome\r\nto the line";
    G().RemoteDbConnectString = "DSN=x,UID=y";
    G().StationCount = 2;
    G().StationTable[0].Name = "Hall, east";
    G().StationTable[1].RelayCode = "51\n05";
    G().TestStationId = "B02";
    auto lines = writeAndReload();
    EXPECT_EQ(lines.size(), 161u);
    EXPECT_EQ(G().CompanyName, "Acme  Inc.");
    EXPECT_EQ(G().WelcomeMessage, "Welcome to the line");
    EXPECT_EQ(G().RemoteDbConnectString, "DSN=x UID=y");
    EXPECT_EQ(G().StationTable[0].Name, "Hall  east");
    EXPECT_EQ(G().StationTable[1].RelayCode, "51 05");
    EXPECT_EQ(G().TestStationId, "B02") << "later rows are not shifted";
    EXPECT_EQ(G().BlinkingForeGroundColor, 0);
}

// What the program holds after a save is what a reload gives: a text setting
// the file cannot carry as typed (blanks at its ends) is held as written.
TEST_F(LoadedSettings, TextSettingsHoldAfterASaveWhatTheReloadGives) {
    // The pointers lead into the shared state itself, so the same table can set the values, check
    // them after the save and check them again after the load.
    struct Case {
        std::string* setting;
        const char* typed;
        const char* held;
    };
    SharedState& g = G();
    const Case cases[] = {
        {&g.TestStationId, "Abcd ", "Abcd"},
        {&g.CompanyName, "  Acme, Inc. ", "Acme  Inc."},
        {&g.WorkGroupDefaultId, "\tG7", "G7"},
        {&g.PrinterFontName, "Courier", "Courier"},
    };
    for (const Case& c : cases) *c.setting = c.typed;
    WriteSettingsFile();
    // Checked before any reload: the save itself must put the trimmed text into the state. Without
    // that the program would work with "Abcd " until the next start and with "Abcd" from then on.
    for (const Case& c : cases) EXPECT_EQ(*c.setting, c.held) << c.typed;
    LoadSettings();
    for (const Case& c : cases) EXPECT_EQ(*c.setting, c.held) << c.typed;
}

// Two kinds of secret are stored differently. The mail password must be recovered, so it is
// written in a reversible form between < and > and comes back as typed. The administrator password
// is written as a hash, so after the reload the state holds the hash and can just be compared
// through PasswordMatches, which regards upper and lower case.
TEST_F(LoadedSettings, CredentialsAndPasswordsUseTheirStoredForms) {
    G().MailPassword = "s3cret,pw";
    G().OauthClientSecret = "(plain-secret)";
    G().AdminPassword = "boss";
    G().VacationPassword.clear();
    auto lines = writeAndReload();
    // The search goes for the start of the caption, so the whole value is cut out even if it
    // should hold a comma and a blank itself.
    std::string row113 = lines[113].substr(0, lines[113].find(", Smtp or pop"));
    EXPECT_EQ(row113.front(), '<');
    EXPECT_EQ(row113.back(), '>');
    EXPECT_EQ(row113.find("s3cret"), std::string::npos);
    EXPECT_EQ(G().MailPassword, "s3cret,pw");
    EXPECT_EQ(G().OauthClientSecret, "(plain-secret)");
    std::string row6 = lines[6].substr(0, lines[6].find(", Password for administrator"));
    EXPECT_TRUE(IsHashedPassword(row6)) << row6;
    EXPECT_TRUE(PasswordMatches("boss", G().AdminPassword));
    EXPECT_FALSE(PasswordMatches("Boss", G().AdminPassword));
    EXPECT_EQ(lines[32].substr(0, 2), ", ") << "an empty password is written empty";
}

// Older files hold both passwords as plain text. Loading takes them as they are, without changing
// the file; the next save writes the hash, and the old password still matches it.
TEST_F(LoadedSettings, PlainPasswordFromAnOlderFileIsWrittenHashed) {
    std::string old = fileWith({{6, "letmein"}, {113, "Bark"}});
    loadFrom(old);
    EXPECT_EQ(G().AdminPassword, "letmein");
    EXPECT_EQ(G().MailPassword, "Bark");
    auto lines = writeAndReload();
    EXPECT_TRUE(IsHashedPassword(lines[6].substr(0, lines[6].find(", "))));
    EXPECT_TRUE(PasswordMatches("letmein", G().AdminPassword));
    EXPECT_EQ(G().MailPassword, "Bark");
}

// A text equal to the built-in one or to the text of the current language is saved as an empty
// row. Any other text is stored, with the blanks at its ends removed.
TEST_F(LoadedSettings, NotFoundRowIsEmptyForTheBuiltInOrTheLanguageText) {
    for (std::string text : {std::string(BuiltInIdNotFoundMessage), ScreenText(158), std::string("  Ask at the desk ")}) {
        SCOPED_TRACE(text);
        G().IdNotFoundMessage = text;
        WriteSettingsFile();
        auto lines = linesOf(readIni());
        std::string value = lines[41].substr(0, lines[41].find(", Message that"));
        EXPECT_EQ(value, text == "  Ask at the desk " ? "Ask at the desk" : "");
    }
}

TEST_F(LoadedSettings, AFailedWriteLeavesTheOldFileAndSaysSo) {
    std::string before = readIni();
    G().CompanyName = "Never written";
    // Returning false from the hook makes the rewrite stop as if it had failed, so the error path
    // runs without a broken disk.
    SetRewriteInterruptHook([](const std::filesystem::path&) { return false; });
    WriteSettingsFile();
    // The hook outlives the test, so it is taken out right after the save. Done after the checks,
    // a failing ASSERT would leave it in place and later saves would fail.
    SetRewriteInterruptHook(nullptr);
    EXPECT_EQ(readIni(), before);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Error writing " + dir.str() + "VELMORA.INI");
    EXPECT_EQ(host.messages[0].seconds, 48);
}

// The save must find the file under its other spelling and rewrite that one, not put a second file
// beside it. The check for the upper-case name needs a file system that tells upper from lower
// case.
TEST_F(LoadedSettings, FileNamesAreMatchedWithoutRegardToCase) {
    std::filesystem::rename(dir.file("VELMORA.INI"), dir.file("Velmora.ini"));
    G().CompanyName = "Mixed Case";
    WriteSettingsFile();
    EXPECT_FALSE(std::filesystem::exists(dir.file("VELMORA.INI")));
    LoadSettings();
    // The one question is left from SetUp; another one would mean that the renamed file was not
    // found.
    EXPECT_TRUE(host.questions.size() == 1u) << "only the first load asked";
    EXPECT_EQ(G().CompanyName, "Mixed Case");
}

}  // namespace

namespace {

// --- the corrections after reading -------------------------------------------------

struct Correction {
    const char* name;
    std::map<int, std::string> rows;  // row -> value text in the file
    // Gets the state as const, so a check cannot change what the next case finds, and the program
    // directory as text for comparing paths.
    std::function<void(const SharedState&, const std::string& app)> check;
};

// Each case loads a full golden file with a few rows changed and checks the value in force. The
// limits differ by row: a port status interval of 1 or 5 becomes 10 and 100 becomes 65, but 0 and
// negative values stay, whereas 0 for the training interval becomes 12. A data-base usage of 0
// turns into 1 if the connection string has at least 3 characters, otherwise into 4. The station
// id is cut to 5 characters, not bytes: "ÄÖÜab" takes 8 bytes in UTF-8.
TEST_F(SettingsFile, CorrectionsAfterReading) {
    const Correction cases[] = {
        {"retest 0 gives 30", {{37, "0"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.SecondsToRetest, 30); }},
        {"retest 45 gives 30", {{37, "45"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.SecondsToRetest, 30); }},
        {"retest 12.5 stays", {{37, "12.5"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.SecondsToRetest, 12.5f); }},
        {"retest negative gives 30", {{37, "-2"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.SecondsToRetest, 30); }},
        {"timeout 0 gives 30", {{105, "0"}}, [](auto& g, auto&) { EXPECT_EQ(g.TestTimeoutSeconds, 30); }},
        {"timeout 31 gives 30", {{105, "31"}}, [](auto& g, auto&) { EXPECT_EQ(g.TestTimeoutSeconds, 30); }},
        {"timeout 7 stays", {{105, "7"}}, [](auto& g, auto&) { EXPECT_EQ(g.TestTimeoutSeconds, 7); }},
        {"stay open -1 gives 5", {{101, "-1"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.Rs232StayOpenSeconds, 5); }},
        {"stay open 0 stays", {{101, " 0"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.Rs232StayOpenSeconds, 0); }},
        {"stay open 45 gives 30", {{101, " 45"}}, [](auto& g, auto&) { EXPECT_FLOAT_EQ(g.Rs232StayOpenSeconds, 30); }},
        {"port status 5 gives 10", {{100, " 5"}}, [](auto& g, auto&) { EXPECT_EQ(g.PortStatusInterval, 10); }},
        {"port status 1 gives 10", {{100, " 1"}}, [](auto& g, auto&) { EXPECT_EQ(g.PortStatusInterval, 10); }},
        {"port status 100 gives 65", {{100, " 100"}}, [](auto& g, auto&) { EXPECT_EQ(g.PortStatusInterval, 65); }},
        {"port status 0 stays", {{100, " 0"}}, [](auto& g, auto&) { EXPECT_EQ(g.PortStatusInterval, 0); }},
        {"port status -3 stays", {{100, "-3"}}, [](auto& g, auto&) { EXPECT_EQ(g.PortStatusInterval, -3); }},
        {"training 0 gives 12", {{51, "0"}}, [](auto& g, auto&) { EXPECT_EQ(g.TrainingIntervalMonths, 12); }},
        {"training 99 gives 60", {{51, "99"}}, [](auto& g, auto&) { EXPECT_EQ(g.TrainingIntervalMonths, 60); }},
        {"training 24 stays", {{51, "24"}}, [](auto& g, auto&) { EXPECT_EQ(g.TrainingIntervalMonths, 24); }},
        {"attachments 15 gives 7", {{44, "15"}}, [](auto& g, auto&) { EXPECT_EQ(g.EmailAttachments, 7); }},
        {"attachments 8 gives 0", {{44, "8"}}, [](auto& g, auto&) { EXPECT_EQ(g.EmailAttachments, 0); }},
        {"login timeout empty gives 5", {{126, ""}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLoginTimeout, 5); }},
        {"login timeout 0 gives 5", {{126, "0"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLoginTimeout, 5); }},
        {"login timeout -4 gives 5", {{126, "-4"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLoginTimeout, 5); }},
        {"login timeout 12 stays", {{126, "12"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLoginTimeout, 12); }},
        {"names db: 3-character string, usage 0 gives 1",
         {{52, "DSN"}, {102, " 0"}},
         [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbUsage, 1); }},
        {"names db: 2-character string, usage 0 gives 4",
         {{52, "DS"}, {102, " 0"}},
         [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbUsage, 4); }},
        {"names db: usage 7 gives 4", {{52, "DSN=x"}, {102, " 7"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbUsage, 4); }},
        {"names db: usage 3 stays", {{102, " 3"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbUsage, 3); }},
        {"names db: empty string, usage 0 gives 4", {}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbUsage, 4); }},
        {"results db: string, usage 0 gives 1",
         {{74, "DSN=log"}, {103, " 0"}},
         [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLogUsage, 1); }},
        {"results db: usage -1 gives 4", {{103, "-1"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLogUsage, 4); }},
        {"results db: usage 2 stays", {{103, " 2"}}, [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbLogUsage, 2); }},
        {"station id cut to 5", {{107, "ABCDEFGH"}}, [](auto& g, auto&) { EXPECT_EQ(g.TestStationId, "ABCDE"); }},
        {"station id cut by characters", {{107, "ÄÖÜabcd"}}, [](auto& g, auto&) { EXPECT_EQ(g.TestStationId, "ÄÖÜab"); }},
        {"background 0 gives FFFF80", {{128, "0"}}, [](auto& g, auto&) { EXPECT_EQ(g.BackGroundColor, 0xFFFF80); }},
        {"background not hex gives FFFF80",
         {{128, "blue"}},
         [](auto& g, auto&) { EXPECT_EQ(g.BackGroundColor, 0xFFFF80); }},
        {"background system colour",
         {{128, " 8000000F "}},
         [](auto& g, auto&) { EXPECT_EQ(g.BackGroundColor, static_cast<int32_t>(0x8000000F)); }},
        {"background lower case hex", {{128, "c0c0c0"}}, [](auto& g, auto&) { EXPECT_EQ(g.BackGroundColor, 0xC0C0C0); }},
        {"foreground 0 gives FF0000", {{154, "0"}}, [](auto& g, auto&) { EXPECT_EQ(g.ForeGroundColor, 0xFF0000); }},
        {"foreground 80", {{154, "80"}}, [](auto& g, auto&) { EXPECT_EQ(g.ForeGroundColor, 0x80); }},
        {"blinking not hex gives 0",
         {{155, "zz"}},
         [](auto& g, auto&) { EXPECT_EQ(g.BlinkingForeGroundColor, 0); }},
        {"blinking FF00", {{155, "FF00"}}, [](auto& g, auto&) { EXPECT_EQ(g.BlinkingForeGroundColor, 0xFF00); }},
        {"meter model 1 overrules blink, 8 bits and shared port",
         {{96, " 1"}, {127, " 1"}, {124, " 1"}, {7, " 4"}},
         [](auto& g, auto&) {
             // The file switches settings on in rows 127 and 124 and puts 4 in row 7; meter model
             // 1 must win over all of them, so this correction has to come after those rows are
             // read.
             EXPECT_EQ(g.MeterModel, 1);
             EXPECT_EQ(g.BlinkIfOkToTest, 0);
             EXPECT_EQ(g.bUse8DataBits, 0);
             EXPECT_EQ(g.SharedComPort, 0);
         }},
        {"temporary flags become -1",
         {{115, " 1"}, {116, " 5"}, {117, " 0"}, {66, " 1"}, {93, " 1"}, {91, "-1"}, {98, " 1"}, {106, " 1"},
          {140, " 0"}, {141, " 1"}},
         [](auto& g, auto&) {
             // Any value but 0 counts as on and is held as -1: row 116 holds 5 and still gives -1.
             EXPECT_EQ(g.SmtpUuencode, -1);
             EXPECT_EQ(g.SmtpHtml, -1);
             EXPECT_EQ(g.SendReceipt, 0);
             EXPECT_EQ(g.ShowFailedOnly, -1);
             EXPECT_EQ(g.UnicodeOutputFiles, -1);
             EXPECT_EQ(g.DisableScreenSaver, -1);
             EXPECT_EQ(g.LockLogFile, -1);
             EXPECT_EQ(g.LogExitTime, -1);
             EXPECT_EQ(g.UseHttpListener, 0);
             EXPECT_EQ(g.UseDefaultBrowser, -1);
         }},
        {"bit rows held as read become -1",
         {{30, " 1"}, {31, " 0"}, {33, " 3"}, {38, " 1"}, {43, " 1"}, {49, " 1"}},
         [](auto& g, auto&) {
             EXPECT_EQ(g.ShowNonRequiredStrapResults, -1);
             EXPECT_EQ(g.ShowLastPerson, 0);
             EXPECT_EQ(g.AllowEmployeeVacationChange, -1);
             EXPECT_EQ(g.AskPasswordBeforeTest, -1);
             EXPECT_EQ(g.AutoStartEmailServer, -1);
             EXPECT_EQ(g.AllowOfflineTesting, -1);
         }},
        {"flags held exactly as read",
         {{5, " 3"}, {8, " 1"}, {20, " 1"}, {21, " 0"}, {104, "-1"}},
         [](auto& g, auto&) {
             // These are not brought to -1, so code that uses them can meet 1 or 3 as well and
             // must not compare with -1 to find out whether they are on.
             EXPECT_EQ(g.Simulation, 3);
             EXPECT_EQ(g.NoMonitorFlag, 1);
             EXPECT_EQ(g.WristRequiredDefault, 1);
             EXPECT_EQ(g.FootRequiredDefault, 0);
             EXPECT_EQ(g.NoKeyboardFlag, -1);
         }},
        {"controller mode 1 gives -1", {{132, "1"}}, [](auto& g, auto&) { EXPECT_EQ(g.ExternalControlMode, -1); }},
        {"controller line settings get their commas back",
         {{136, "9600:E:7:2"}},
         [](auto& g, auto&) { EXPECT_EQ(g.BaudParityDatabitsStopBits, "9600,E,7,2"); }},
        {"results data-base texts get their commas back",
         {{74, "a`b"}, {75, "INSERT INTO R (A`B)"}, {87, "DELETE`"}, {90, "SELECT A`B"}},
         [](auto& g, auto&) {
             EXPECT_EQ(g.RemoteDbLogConnectString, "a,b");
             EXPECT_EQ(g.RemoteDbLogSqlWritePrefix, "INSERT INTO R (A,B)");
             EXPECT_EQ(g.RemoteDbLogSqlDeletePrefix, "DELETE,");
             EXPECT_EQ(g.RemoteDbLogSqlReadPrefix, "SELECT A,B");
         }},
        {"the employee data-base texts keep grave accents",
         {{53, "SELECT `A` FROM T"}},
         [](auto& g, auto&) { EXPECT_EQ(g.RemoteDbSqlReadPrefix, "SELECT `A` FROM T"); }},
        {"e-mail method 2 and SSL stay in this edition; SMTP in use",
         {{114, "2"}, {122, "1"}},
         [](auto& g, auto&) {
             EXPECT_EQ(g.EmailMethod, 2);
             EXPECT_EQ(g.SmtpSsl, 1);
             EXPECT_EQ(g.UseSmtp, -1);
         }},
        {"e-mail method 0: no SMTP", {{114, "0"}}, [](auto& g, auto&) { EXPECT_EQ(g.UseSmtp, 0); }},
        {"blank directories give the program directory",
         {{45, ""}, {46, "   "}, {47, ""}, {48, ""}},
         [](auto& g, auto& app) {
             // A row of blanks alone counts as empty, as row 46 shows.
             EXPECT_EQ(g.NamesDirectory, app);
             EXPECT_EQ(g.LogDirectory, app);
             EXPECT_EQ(g.LogFilePath, app + "LOG.TXT");
             EXPECT_EQ(g.NamesFilePath, app + "NAMES.TXT");
             EXPECT_EQ(g.OperationFilePath, app + "OPERATION.TXT");
         }},
        {"directories are joined to the file names as they stand",
         {{45, "/srv/names/"}, {46, "/srv/logs"}, {47, "/srv/txt/"}, {48, "/srv/csv/"}},
         [](auto& g, auto& app) {
             EXPECT_EQ(g.NamesFilePath, "/srv/names/NAMES.TXT");
             // No separator is put in between, so "/srv/logs" and "LOG.TXT" run together. A
             // directory in the file has to bring its own closing slash.
             EXPECT_EQ(g.LogFilePath, "/srv/logsLOG.TXT");
             EXPECT_EQ(g.FormattedLogFilePath, "/srv/logsFormattedLog.TXT");
             EXPECT_EQ(g.ReportTxtPath, "/srv/txt/REPORT.TXT");
             EXPECT_EQ(g.OccupancyCsvPath, "/srv/csv/OCCUPANCY.CSV");
             EXPECT_EQ(g.OperationOldFilePath, "/srv/txt/OPERATION_OLD.TXT");
             EXPECT_EQ(g.HelpTxtPath, app + "HELP.TXT") << "program-directory paths stay";
             EXPECT_EQ(g.SettingsFilePath, app + "VELMORA.INI");
         }},
        {"selection type 3", {{42, "3"}}, [](auto& g, auto&) {
             EXPECT_EQ(g.DontShowNamesFlag, -1);
             EXPECT_EQ(g.UseBadgeToIdentifyFlag, -1);
             EXPECT_EQ(g.IdentifyByIdFlag, -1);
             EXPECT_EQ(g.IdentifyByNameFlag, 0);
         }},
        {"selection type 9 acts as 4 and stays 9", {{42, "9"}}, [](auto& g, auto&) {
             // An unknown type gets the flags of 4, but the number itself is kept as read.
             EXPECT_EQ(g.EmployeeSelectionType, 9);
             EXPECT_EQ(g.DontShowNamesFlag, -1);
             EXPECT_EQ(g.UseBadgeToIdentifyFlag, -1);
             EXPECT_EQ(g.IdentifyByIdFlag, -1);
             EXPECT_EQ(g.IdentifyByNameFlag, -1);
         }},
        {"built-in not-found text becomes empty",
         {{41, BuiltInIdNotFoundMessage}},
         [](auto& g, auto&) { EXPECT_EQ(g.IdNotFoundMessage, ""); }},
        {"own not-found text stays", {{41, "See the desk"}}, [](auto& g, auto&) { EXPECT_EQ(g.IdNotFoundMessage, "See the desk"); }},
        {"language 1045 gives Polish",
         {{92, " 1045"}},
         [](auto& g, auto&) {
             // The language number of the file is turned into an offset for the texts; 1036, in
             // the next case, gets the English offset 0.
             EXPECT_EQ(g.LanguageOffset, 500);
             EXPECT_EQ(g.ChineseLanguage, 0);
             EXPECT_EQ(g.LanguageMask, 79);
             EXPECT_EQ(g.LanguageNames[5], "Chinese-Taiwan");
         }},
        {"language 1036 gives English", {{92, " 1036"}}, [](auto& g, auto&) { EXPECT_EQ(g.LanguageOffset, 0); }},
    };
    for (const Correction& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the case before would otherwise be counted against this one.
        host.messages.clear();
        loadFrom(fileWith(c.rows));
        ASSERT_EQ(G().SettingsLoaded, -1);
        c.check(G(), dir.str());
        // Corrections are made silently, even for "blue" in a colour row or an empty login
        // timeout, unlike the reported non-numbers in rows 100 and 105.
        EXPECT_TRUE(host.messages.empty()) << host.lastMessage();
    }
}

// The first load creates the default file, then run-time values are changed, and the second load
// must undo the changes. Values that are checked without having been changed before, such as
// MaxUsers or the texts from TitleText on, show the start value but not that it is restored.
TEST_F(SettingsFile, EveryLoadPutsTheRunTimeStartValuesBack) {
    host.answers.push_back(host::Answer::Yes);
    LoadSettings();
    SharedState& g = G();
    g.EmployeeCount = 12;
    g.LastTestedPerson = 4;
    g.NamesFileTimeStamp = "x";
    g.ScheduleFileTimeStamp = "y";
    g.WristLowLimit = 1;
    g.FootHighLimit = 2;
    g.TestInProgress = -1;
    g.MessageTicks = 3;
    g.MessageWindowOpen = -1;
    g.EnteredPassword = "typed";
    g.EntryBoxBusy = -1;
    g.UseSmtp = -1;
    g.OauthEnabled = 0;
    // Entry 5 lies beyond the single station in the file, so no row rewrites it; its name comes
    // back through the reset of the table.
    g.StationTable[5].Name = "Changed";
    LoadSettings();
    EXPECT_EQ(g.EmployeeCount, 0);
    EXPECT_EQ(g.MaxUsers, 100000);
    EXPECT_EQ(g.LastTestedPerson, -1);
    EXPECT_EQ(g.NamesFileTimeStamp, "");
    EXPECT_EQ(g.ScheduleFileTimeStamp, "");
    EXPECT_FLOAT_EQ(g.WristLowLimit, 0.75f);
    EXPECT_FLOAT_EQ(g.WristHighLimit, 10);
    EXPECT_FLOAT_EQ(g.FootLowLimit, 0.75f);
    EXPECT_FLOAT_EQ(g.FootHighLimit, 99.98f);
    EXPECT_EQ(g.TestInProgress, 0);
    EXPECT_EQ(g.MessageTicks, -1);
    EXPECT_EQ(g.MessageBeep, -1);
    EXPECT_EQ(g.MessageWindowOpen, 0);
    EXPECT_EQ(g.EnteredPassword, "");
    EXPECT_EQ(g.EntryBoxBusy, 0);
    EXPECT_EQ(g.UseSmtp, 0);
    EXPECT_EQ(g.OauthEnabled, 1);
    EXPECT_EQ(g.StationTable[5].Name, "Station 6");
    EXPECT_EQ(g.TitleText, " ISO-9000 ESD PROTECTION TEST");
    EXPECT_EQ(g.LogSortOptions, "/i /c");
    EXPECT_EQ(g.LogGridRowLimit, 100);
    EXPECT_EQ(g.VersionText, "11.11");
    EXPECT_EQ(g.DistributorName, "Tarnic Fenwold");
    EXPECT_EQ(g.ExternalControlEdition, 0);
    EXPECT_EQ(g.ManualPath, g.AppDirectory + "KM610Manual.pdf");
    EXPECT_EQ(g.GenReportsPath, g.AppDirectory + "GENREPORTS.TXT");
}

// Type 0 switches all four flags off. Types 1 to 4 set the first two, and the other two tell them
// apart: 1 is by name, 2 neither, 3 by id, 4 both. Numbers outside that range, here -1 and 7, act
// as 4.
TEST(SelectionFlags, EachModeSetsItsFourFlags) {
    vtest::TempProgramDir dir;
    struct Case {
        int16_t type;
        int16_t dontShow, badge, byId, byName;
    } cases[] = {{0, 0, 0, 0, 0}, {1, -1, -1, 0, -1}, {2, -1, -1, 0, 0}, {3, -1, -1, -1, 0},
                 {4, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {7, -1, -1, -1, -1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A value set anew in each round, so that a write to the stored type by SetSelectionFlags
        // shows up in every case but the one that passes 2.
        G().EmployeeSelectionType = 2;
        SetSelectionFlags(c.type);
        EXPECT_EQ(G().DontShowNamesFlag, c.dontShow);
        EXPECT_EQ(G().UseBadgeToIdentifyFlag, c.badge);
        EXPECT_EQ(G().IdentifyByIdFlag, c.byId);
        EXPECT_EQ(G().IdentifyByNameFlag, c.byName);
        EXPECT_EQ(G().EmployeeSelectionType, 2) << "the stored type is not touched";
    }
}

// The mask 79 and the distributor listed for edition 5 are also what the load tests above find in
// the state, so those expectations must change together.
TEST(EditionData, LanguageMaskAndDistributorByEdition) {
    EXPECT_EQ(LanguageMaskForEdition(1), 511);
    EXPECT_EQ(LanguageMaskForEdition(7), 511);
    EXPECT_EQ(LanguageMaskForEdition(5), 79);
    EXPECT_EQ(LanguageMaskForEdition(6), 7);
    EXPECT_EQ(LanguageMaskForEdition(3), 15);
    EXPECT_EQ(DistributorNameForEdition(5), "Tarnic Fenwold");
    EXPECT_EQ(DistributorNameForEdition(1), "Harrowby Inc");
    EXPECT_EQ(DistributorNameForEdition(7), "Harrowby Inc");
}

}  // namespace
