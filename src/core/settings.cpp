/*
 * Loads, corrects and writes the settings file, a header line followed by rows of a value, a comma
 * and a description. rowTable drives both directions: readSettingsRows takes fields by position
 * through takeValue, and WriteSettingsFile asks writtenValue for the text of the same member. All
 * of it works on the shared state G(). LoadSettings puts the defaults in place, reads, then runs
 * corrections whose order matters, since later ones use what earlier ones settled. SettingsLoaded
 * stays 0 until the load completes or the user accepts a new file, and WriteSettingsFile does
 * nothing while it is 0.
 */
#include "core/settings.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "core/appdir.h"
#include "core/bridge_hooks.h"
#include "core/credentials.h"
#include "core/datetime.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/language.h"
#include "core/meter_manuals.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

// --- how a row is held and written ------------------------------------------

enum class Held {
    Integer,     // 16-bit
    Long,        // 32-bit
    Single,      // float
    Number,      // whole number, 32-bit; an empty field keeps the value
    Text,
    // Read just as Integer is, so a flag may hold 1 as well as -1 after the row loop; step 25 of
    // LoadSettings brings some of these flags to -1 or 0.
    FlagAsRead,  // 16-bit, held exactly as read
    // The member itself is untouched by the row loop: the number goes to ReadResult::flagTemps,
    // and flagFromTemp sets the member afterwards, also when the file had no such row.
    FlagTemp,    // read into a temporary; the load turns it into -1 or 0
    Colour,      // hexadecimal text, turned into its value after the last row
};

// Field: a column name, kept with blanks at its ends (written in quotes
// when it has them).
enum class Form { Sign, Print, Plain, Bit, BitPlain, Text, Trimmed, Field, Hex, Grave, Colon, Encoded, Password, NotFound };

using Member = std::variant<int16_t SettingsBlock::*, int32_t SettingsBlock::*, float SettingsBlock::*,
                            std::string SettingsBlock::*>;

// One row of the file. The held kind must fit the type in member: takeValue uses std::get, which
// throws for another type, and the text forms read through a pointer that writtenValue sets for
// string members alone. A new row therefore needs a matching held, form and member together.
struct RowDef {
    int row;
    Held held;
    Form form;
    Member member;
    const char* description;
};

using S = SettingsBlock;

// Rows 1 to 67 and 73 to 155; the station group (68 to 72) follows row 67.
const std::vector<RowDef>& rowTable() {
    // The order here is the order in the file. The reader goes by position and does not look at
    // descriptions, so a row put in the middle would shift what existing files hold after it. A
    // description starts with the comma that ends the value and must contain no other: the reader
    // takes two fields per row, and a third would be read as the next row's value.
    static const std::vector<RowDef> rows = {
        {1, Held::Integer, Form::Sign, &S::ComboComport, ", #ComboComport number(1-4)"},
        {2, Held::Single, Form::Sign, &S::PrinterFontSize, ", PrinterFontSize (7.5)"},
        {3, Held::Text, Form::Text, &S::PrinterFontName, ", PrinterFontName (Courier)"},
        {4, Held::Text, Form::Trimmed, &S::CompanyName, ", Company Name (Acme Inc.)"},
        {5, Held::FlagAsRead, Form::Sign, &S::Simulation, ", Simulation (-1=True  0=False)"},
        {6, Held::Text, Form::Password, &S::AdminPassword, ", Password for administrator (main password)"},
        {7, Held::Integer, Form::Sign, &S::BarCodeFlag,
         ", BarCodeFlag (0=keybd 1=barcd 2=HID5352 3=Casi 4=GeneralRS232 5=HIDrw400 6=USB)"},
        {8, Held::FlagAsRead, Form::Sign, &S::NoMonitorFlag, ", NoMonitorFlag (-1=True  0=False)"},
        {9, Held::FlagAsRead, Form::Sign, &S::DontShowNamesFlag, ", DontShowNamesFlag (-1=True  0=False)"},
        {10, Held::FlagAsRead, Form::Sign, &S::UseBadgeToIdentifyFlag, ", UseBadgeToIdentifyFlag (-1=True  0=False)"},
        {11, Held::Text, Form::Text, &S::ExceptionIgnoreWorkgroup, ", Workgroup to ignore in exception report (!M!)"},
        {12, Held::Integer, Form::Print, &S::BarcodeLastChars, ", Use the last n characters of a barcode(0 = all)"},
        {13, Held::Integer, Form::Print, &S::BarcodeSkipChars,
         ", Skip n characters of a barcode(0 = none  neg = skip last n)"},
        {14, Held::Integer, Form::Print, &S::AddUnknownIdMode,
         ", Add unknown id to the name.txt file (0 = no  1 = yes  3 = ask for name)"},
        {15, Held::Text, Form::Text, &S::WorkGroupDefaultId, ", Work group default id"},
        {16, Held::Single, Form::Print, &S::WristRMinDefault, ", Wrist RMin default (-1 = automatic)"},
        {17, Held::Single, Form::Print, &S::FootRMinDefault, ", Foot RMin default (-1 = automatic)"},
        {18, Held::Single, Form::Print, &S::WristRMaxDefault, ", Wrist RMax default (-1 = automatic)"},
        {19, Held::Single, Form::Print, &S::FootRMaxDefault, ", Foot RMax default (-1 = automatic)"},
        {20, Held::FlagAsRead, Form::Print, &S::WristRequiredDefault,
         ", Wrist strap required setting default (0 = no  -1 = yes)"},
        {21, Held::FlagAsRead, Form::Print, &S::FootRequiredDefault,
         ", Foot strap required setting default (0 = no  -1 = yes)"},
        {22, Held::Integer, Form::Print, &S::CertWarningDays, ", Certification expiration advanced warning in days."},
        {23, Held::Integer, Form::Print, &S::CertWarningIntervalDays,
         ", Certification expiration warning interval in days."},
        {24, Held::Integer, Form::Print, &S::CertExpiredAccess,
         ", Certification expiration access (0=always  1=never  2=with password)"},
        {25, Held::Text, Form::Password, &S::CertExpiredPassword, ", Certification expiration access password."},
        {26, Held::Integer, Form::Sign, &S::ProximityComport, ", ProximityComport number(1-4)"},
        {27, Held::Integer, Form::Sign, &S::SkipProxBits, ", #SkipProxBits"},
        {28, Held::Integer, Form::Sign, &S::UseProxMiddleBits, ", #UseProxMiddleBits"},
        {29, Held::Integer, Form::Sign, &S::TagType, ", TagType(0=none 1=ZebraS600 2=generic)"},
        {30, Held::FlagAsRead, Form::Bit, &S::ShowNonRequiredStrapResults, ", ShowNonRequiredStrapResults(0=no 1=yes)"},
        {31, Held::FlagAsRead, Form::Bit, &S::ShowLastPerson, ", ShowLastPerson(0=no 1=yes)"},
        {32, Held::Text, Form::Password, &S::VacationPassword,
         ", Password to allow employees to modify vacation schedule"},
        {33, Held::FlagAsRead, Form::Bit, &S::AllowEmployeeVacationChange,
         ", Allow employee to change vacation schedule(0=no 1=yes)"},
        {34, Held::FlagAsRead, Form::Bit, &S::HideCardEntryNumbers, ", Do not show card entry numbers(0=no 1=yes)"},
        {35, Held::Integer, Form::Plain, &S::PasswordMinutes, ", Minutes to use password(0=infinite)"},
        {36, Held::Text, Form::Trimmed, &S::TextViewerPath,
         ", Alternative text file viewer path(normally set to Wordpad)"},
        {37, Held::Single, Form::Plain, &S::SecondsToRetest, ", Seconds to retest(1-30 0=infinite)"},
        {38, Held::FlagAsRead, Form::Bit, &S::AskPasswordBeforeTest, ", Ask for password before each test (0=no 1=yes)"},
        {39, Held::Text, Form::Trimmed, &S::WelcomeMessage,
         ", Welcome message that is displayed in the Scan your badge window. Do not use commas."},
        {40, Held::Text, Form::Trimmed, &S::SecondMessage,
         ", 2nd message that is displayed in the Scan your badge window. Do not use commas."},
        {41, Held::Text, Form::NotFound, &S::IdNotFoundMessage,
         ", Message that is displayed if a scanned ID can not be found.  Do not use commas."},
        {42, Held::Integer, Form::Plain, &S::EmployeeSelectionType,
         ", EmployeeSelectionType (0=select name  1=type name  2= type badge#  3 = type id#  4 = name id or badge)"},
        {43, Held::FlagAsRead, Form::Bit, &S::AutoStartEmailServer, ", Auto start the email server(0=no 1=yes)"},
        {44, Held::Integer, Form::Plain, &S::EmailAttachments, ", Attachments email server(1=body 2=.csv csv 4=.txt)"},
        {45, Held::Text, Form::Trimmed, &S::NamesDirectory,
         ", Directory to read the Names.txt file - or leave blank for local directory"},
        {46, Held::Text, Form::Trimmed, &S::LogDirectory,
         ", Directory to read the Log.txt file - or leave blank for local directory"},
        {47, Held::Text, Form::Trimmed, &S::ReportTxtDirectory,
         ", Directory to write the reports.txt files - or leave blank for local directory"},
        {48, Held::Text, Form::Trimmed, &S::ReportCsvDirectory,
         ", Directory to write the reports.csv files - or leave blank for local directory"},
        {49, Held::FlagAsRead, Form::Bit, &S::AllowOfflineTesting, ", Allow offline testing (0=no 1=yes) - normally 0"},
        {50, Held::Text, Form::Trimmed, &S::TrainingDataBasePath, ", Certification Test Data Base file path"},
        {51, Held::Number, Form::Plain, &S::TrainingIntervalMonths, ", Certification Training interval in months"},
        {52, Held::Text, Form::Text, &S::RemoteDbConnectString, ", Remote employee data base connection string"},
        {53, Held::Text, Form::Text, &S::RemoteDbSqlReadPrefix, ", Remote employee data base sql read prefix"},
        {54, Held::Text, Form::Field, &S::RemoteDbLastNameField, ", Remote employee data base last name field name "},
        {55, Held::Text, Form::Field, &S::RemoteDbFirstNameField, ", Remote employee data base first name field name"},
        {56, Held::Text, Form::Field, &S::RemoteDbBadgeField, ", Remote employee data base badge field name"},
        {57, Held::Text, Form::Field, &S::RemoteDbGroupField, ", Remote employee data base group field name"},
        {58, Held::Text, Form::Field, &S::RemoteDbIdField, ", Remote employee data base employee Id field name"},
        {59, Held::Text, Form::Field, &S::RemoteDbAuxWristUsedField, ", Remote employee data base aux wrist used field"},
        {60, Held::Text, Form::Field, &S::RemoteDbAuxFootUsedField, ", Remote employee data base aux foot used field"},
        {61, Held::Text, Form::Field, &S::RemoteDbAuxCertExpireField,
         ", Remote employee data base aux certification expiration field"},
        {62, Held::Text, Form::Field, &S::RemoteDbSpare1Field, ", Remote employee data base SPARE_1 field"},
        {63, Held::Text, Form::Field, &S::RemoteDbSpare2Field, ", Remote employee data base SPARE_2 field"},
        {64, Held::Text, Form::Text, &S::RemoteDbSqlDeletePrefix, ", Remote employee data base sql delete prefix"},
        {65, Held::Text, Form::Text, &S::RemoteDbSqlWritePrefix, ", Remote employee data base sql write prefix"},
        {66, Held::FlagTemp, Form::Bit, &S::ShowFailedOnly,
         ", Show failed tests only in exception reports (0=no 1=yes) - normally 0"},
        {67, Held::Number, Form::Plain, &S::StationCount, ", Number of remote meters connected to this computer"},
        {73, Held::Text, Form::Text, &S::StationSpareParameter, ", Spare parameter for remote meters"},
        {74, Held::Text, Form::Grave, &S::RemoteDbLogConnectString,
         ", Remote test result storage data base connection string"},
        {75, Held::Text, Form::Grave, &S::RemoteDbLogSqlWritePrefix,
         ", Remote test result storage data base sql prefix for writing data"},
        {76, Held::Text, Form::Field, &S::RemoteDbLogDateTimeField, ", Remote test result storage data base DATE_TIME field"},
        {77, Held::Text, Form::Field, &S::RemoteDbLogIdField, ", Remote test result storage data base ID field"},
        {78, Held::Text, Form::Field, &S::RemoteDbLogLastNameField, ", Remote test result storage data base LAST_NAME field"},
        {79, Held::Text, Form::Field, &S::RemoteDbLogFirstNameField,
         ", Remote test result storage data base FIRST_NAME field"},
        {80, Held::Text, Form::Field, &S::RemoteDbLogGroupField, ", Remote test result storage data base GROUP field"},
        {81, Held::Text, Form::Field, &S::RemoteDbLogWristStatField,
         ", Remote test result storage data base WRIST_STATUS field"},
        {82, Held::Text, Form::Field, &S::RemoteDbLogLFootStatField,
         ", Remote test result storage data base LFOOT_STATUS field"},
        {83, Held::Text, Form::Field, &S::RemoteDbLogRFootStatField,
         ", Remote test result storage data base RFOOT_STATUS field"},
        {84, Held::Text, Form::Field, &S::RemoteDbLogWristResField,
         ", Remote test result storage data base WRIST_RESISTANCE field"},
        {85, Held::Text, Form::Field, &S::RemoteDbLogLFootResField,
         ", Remote test result storage data base LFOOT_RESISTANCE field"},
        {86, Held::Text, Form::Field, &S::RemoteDbLogRFootResField,
         ", Remote test result storage data base RFOOT_RESISTANCE field"},
        {87, Held::Text, Form::Grave, &S::RemoteDbLogSqlDeletePrefix,
         ", Remote test result storage data base sql prefix for deleting all log data from remote data base"},
        {88, Held::Text, Form::Field, &S::RemoteDbLogStationIdField, ", Test Station ID field name"},
        {89, Held::Text, Form::Field, &S::RemoteDbLogGmtDiffField, ", GMT time difference field name"},
        {90, Held::Text, Form::Grave, &S::RemoteDbLogSqlReadPrefix,
         ", Remote test result storage data base sql prefix for reading data"},
        {91, Held::FlagTemp, Form::Bit, &S::DisableScreenSaver, ", Disable screen saver (0=no 1=yes) - normally 0"},
        {92, Held::Integer, Form::Sign, &S::LanguageId,
         ", Language 0=auto 1033=EnglishUsa 1034=SpanishMexico 1046=PortugeseBrazil 1040=Italian 1045=Polish "
         "1036=French"},
        {93, Held::FlagTemp, Form::Bit, &S::UnicodeOutputFiles,
         ", Write output files in Unicode for Chinese 0=ascii  1=unicode"},
        {94, Held::FlagTemp, Form::Bit, &S::AllowMinimize,
         ", Allow the employees to minimize the main window when the admin password is enabled 0=no  1=yes"},
        {95, Held::FlagTemp, Form::Bit, &S::AllowReduce,
         ", Allow the employees to reduce the main window when the admin password is enabled 0=no  1=yes"},
        {96, Held::FlagTemp, Form::Bit, &S::BlinkIfOkToTest, ", Blink the LED if OK to test on new units 0=no  1=yes"},
        {97, Held::Text, Form::Text, &S::Reserved97, ", Reserved"},
        {98, Held::FlagTemp, Form::Bit, &S::LockLogFile, ", Lock the Log file when writing 0=no 1=yes"},
        {99, Held::FlagTemp, Form::Bit, &S::LockNamesFile, ", Lock the Names file when writing 0=no 1=yes"},
        {100, Held::Long, Form::Sign, &S::PortStatusInterval,
         ", Port status check interval in secs(normally 60  0=disable"},
        {101, Held::Single, Form::Sign, &S::Rs232StayOpenSeconds,
         ", RS232 window stay open for good reading interval in secs(normally 5)"},
        {102, Held::Long, Form::Sign, &S::RemoteDbUsage,
         ", DB usage 1=DB if not in NamesTxt  2=DB always  3=DB first but NamesTxt if offline - load NamesTxt on boot  "
         "4 = use NamesTxt allways)"},
        {103, Held::Long, Form::Sign, &S::RemoteDbLogUsage,
         ", DB usage 1=write to both DB and LogTxt  2=DB always  3=DB first but LogTxt if offline - Use LogTxt as "
         "buffer  4 = LogTxt always)"},
        {104, Held::FlagAsRead, Form::Sign, &S::NoKeyboardFlag, ", NoKeyboardFlag (-1=True  0=False)"},
        {105, Held::Integer, Form::Plain, &S::TestTimeoutSeconds, ", Test time out in seconds (1-30  0=30max)"},
        {106, Held::FlagTemp, Form::Bit, &S::LogExitTime, ", Log Exit time (1=True  0=False)"},
        {107, Held::Text, Form::Text, &S::TestStationId, ", Test Station ID"},
        {108, Held::Text, Form::Text, &S::SmtpServer, ", Smtp server name (e.g. smtp.example.com)"},
        {109, Held::Text, Form::Text, &S::PopServer, ", Pop server name (e.g. smtp.example.com)"},
        {110, Held::Text, Form::Text, &S::SmtpSenderName, ", Smtp sender name (e.g. Velmora report generator)"},
        {111, Held::Text, Form::Text, &S::SmtpSenderAddress, ", Smtp server email address (e.g. reports@example.com)"},
        {112, Held::Text, Form::Text, &S::MailLoginName, ", Smtp or pop user login name (e.g. JoeSchmoe)"},
        {113, Held::Text, Form::Encoded, &S::MailPassword,
         ", Smtp or pop login password (e.g. Bark). Enclose in () if never want it to be encoded."},
        {114, Held::Number, Form::Plain, &S::EmailMethod,
         ", Email method: MAPI=0  1=SMTP - recommended  2=Exchange Web Service -DecodeThis 2007-2019/Office365  "
         "3=Exchange Web Dav - 2000/2003"},
        {115, Held::FlagTemp, Form::Bit, &S::SmtpUuencode, ", Smtp Attachment encoding: UUencode=1 Mime=0"},
        {116, Held::FlagTemp, Form::Bit, &S::SmtpHtml, ", Smtp text: Plain=0 HTML=1"},
        {117, Held::FlagTemp, Form::Bit, &S::SendReceipt, ", Send receipt: None=0 Send=1"},
        {118, Held::FlagTemp, Form::Bit, &S::SmtpLoginRequired, ", Smtp login: none=0 required=1"},
        {119, Held::FlagTemp, Form::Bit, &S::PopLoginRequired, ", Pop login: none=0 required=1"},
        {120, Held::Integer, Form::Plain, &S::EmailPriority, ", Email priority normal=0 high=1 low=2"},
        {121, Held::Integer, Form::Plain, &S::SmtpPort, ", Smtp Port number   default=0"},
        {122, Held::Number, Form::Plain, &S::SmtpSsl, ", None=0  1=SSL/TLS"},
        {123, Held::FlagTemp, Form::Bit, &S::AllowMinimizedStartup, ", Allow minimized statup: no=0 yes=1"},
        {124, Held::FlagTemp, Form::Bit, &S::SharedComPort,
         ", Shared com port if card reader is plugged into meter 0=no  1=yes"},
        {125, Held::Text, Form::Text, &S::BadgeCharacterMask, ", Character mask for badge. Set to 0 to ignore."},
        {126, Held::Number, Form::Plain, &S::RemoteDbLoginTimeout, ", Max remote database login timeout secs."},
        {127, Held::FlagTemp, Form::Bit, &S::bUse8DataBits,
         ", bUse8DataBits (can set to 0 for old meters but should work ok if 1)"},
        {128, Held::Colour, Form::Hex, &S::BackGroundColor,
         ", BackGroundColor BBGGRR in hex  DefaultLightBlue=0  LightBlue=FFFF80  Sys=8000000F"},
        {129, Held::Integer, Form::Plain, &S::ShowTitleForm, ", Show title form on boot: hide=0 show=1"},
        {130, Held::Integer, Form::Plain, &S::Reports12Hour, ", Show 24hrFormat=0  12hrFormat=1 in some reports"},
        {131, Held::Integer, Form::Plain, &S::DisabledStrapColumns,
         ", DisableWrist=4  DisableLeftFoot=2  DisableRightFoot=1 from some reports"},
        {132, Held::FlagAsRead, Form::BitPlain, &S::ExternalControlMode, ", External control mode Stopped=0 StartOnBoot=1"},
        {133, Held::Integer, Form::Plain, &S::ExternalHostComPort, ", External host controller com port nr"},
        {134, Held::Integer, Form::Plain, &S::ExternalDoorComPort, ", External door controller com port nr"},
        {135, Held::Long, Form::Plain, &S::ExternalHeartbeatRate, ", External door controller heartbeat rate eg 200"},
        {136, Held::Text, Form::Colon, &S::BaudParityDatabitsStopBits, ", BaudParityDatabitsStopBits eg 115200:N:8:1"},
        {137, Held::FlagAsRead, Form::BitPlain, &S::ExternalLaunchSimsEnabled,
         ", External control Launch Simulators button Disabled=0 Enabled=1"},
        {138, Held::Integer, Form::Plain, &S::ExternalDiagnosticLogging, ", Enables diagnostic logging to files: off=0 on=1"},
        {139, Held::Text, Form::Text, &S::RemoteDbPassedQuery,
         ", Remote DB query to determine if employee has passed test within the last 5 minutes"},
        {140, Held::FlagTemp, Form::Bit, &S::UseHttpListener, ", Use Http listener: none=0 required=1"},
        {141, Held::FlagTemp, Form::Bit, &S::UseDefaultBrowser,
         ", Use default browser to get Oath token : none=0 required=1"},
        {142, Held::Text, Form::Text, &S::OauthAuthorizationUrl, ", Oath authorization URL"},
        {143, Held::Text, Form::Text, &S::OauthTokenUrl, ", Oath token URL"},
        {144, Held::Text, Form::Text, &S::OauthRedirectUrl, ", Oath Redirect URL"},
        {145, Held::Text, Form::Text, &S::OauthClientId, ", Oath client id"},
        {146, Held::Text, Form::Encoded, &S::OauthClientSecret, ", Oath clinet secret"},
        {147, Held::Text, Form::Text, &S::OauthScope, ", Oath scope"},
        {148, Held::Text, Form::Text, &S::OauthPrompt, ", Oath prompt"},
        {149, Held::Text, Form::Text, &S::Reserved149, ", Reserved"},
        {150, Held::Integer, Form::Plain, &S::OauthParseCodeInHtml, ", Oath - parse the authorization code in html = 1"},
        {151, Held::Integer, Form::Plain, &S::OauthUseClientSecretInRequest, ", Oath - parse the authorization code in html = 1"},
        {152, Held::Text, Form::Text, &S::OauthSpare1, ", Oath spare1"},
        {153, Held::Text, Form::Text, &S::OauthSpare2, ", Oath spare2"},
        {154, Held::Colour, Form::Hex, &S::ForeGroundColor,
         ", ForeGroundColor BBGGRR in hex  DefaultDarkBlue=0 or FF0000 "},
        {155, Held::Colour, Form::Hex, &S::BlinkingForeGroundColor,
         ", BlinkingForeGroundColor BBGGRR in hex  DefaultBlack=0"},
    };
    return rows;
}

// Index for index the five fields of stationField. WriteSettingsFile adds the station's number
// after the text.
const char* const StationDescriptions[5] = {
    ", Name of remote meter",
    ", ComPort number of remote card reader at meter ",
    ", ComPort number of remote meter",
    ", Station Status (Active or Inactive)",
    ", Exit relay comport x 1000 + Exit relay number x 100 + relay hold time secs ",
};

// Turns the position of a station's field in the file, 0 to 4, into a pointer that can be read or
// written. It points into r and is valid as long as r is. An i outside 0 to 3 gives RelayCode.
std::string* stationField(StationRecord& r, int i) {
    switch (i) {
    case 0: return &r.Name;
    case 1: return &r.ReaderPort;
    case 2: return &r.MeterPort;
    case 3: return &r.Status;
    default: return &r.RelayCode;
    }
}

// --- written forms ------------------------------------------------------------

std::string signText(double v) { return ShortNumberText(v); }
std::string plainText(double v) {
    // Drops one leading blank, where signText keeps what ShortNumberText gives; the reader trims
    // fields, so both forms read back alike.
    std::string s = ShortNumberText(v);
    if (!s.empty() && s[0] == ' ') s.erase(0, 1);
    return s;
}
std::string hexText(int32_t v) {
    char buf[16];
    // The cast prints a negative value as its 32-bit pattern: -2147483633 gives 8000000F, which
    // colourValue turns back into the same number. 16 characters are ample for at most 8 digits
    // and the end mark.
    std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(v));
    return buf;
}
std::string replaceAll(std::string s, char from, char to) {
    for (auto& c : s)
        if (c == from) c = to;
    return s;
}
// A value written into a line must not end the line early: every line
// break becomes one blank.
std::string withoutLineBreaks(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // A carriage return with its line feed counts as one break: "A\r\nB" gives "A B", while two
    // line feeds in a row give two blanks.
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}
// A text written as it stands must not split into two fields either.
std::string fieldSafe(const std::string& s) { return replaceAll(withoutLineBreaks(s), ',', ' '); }
// The reader drops the blanks around a field: a text with blanks at its
// ends, or one that begins with a quote, is written between quotes (a quote
// inside doubled), and read back without them.
std::string quotedWhereBlanksShow(const std::string& s) {
    // A quote further inside needs nothing, since unquoted looks for quotes at both ends: a"b is
    // written as it stands. Text that starts with a quote is wrapped even without blanks, or
    // unquoted could take its own quotes for the wrapping.
    if (s.empty() || (s.front() != ' ' && s.back() != ' ' && s.front() != '"')) return s;
    std::string out = "\"";
    for (char c : s) {
        // A quote goes out twice: "x" with its quotes becomes """x""".
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}
std::string unquoted(const std::string& field) {
    // Fields without a quote at both ends come back unchanged; the size test keeps a lone quote,
    // which is first and last at once, from passing as a pair.
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    std::string out;
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        out += field[i];
        // Skips the second of a doubled quote. The test of i + 2 leaves out the closing quote, so
        // for """x""" the loop yields "x" with one quote on either side.
        if (field[i] == '"' && i + 2 < field.size() && field[i + 1] == '"') ++i;
    }
    return out;
}

// Reads a numeric member through the variant; double holds 16-bit, 32-bit and float values
// exactly. A text member gives 0.
double numericValue(const Member& m, const SettingsBlock& s) {
    if (auto p = std::get_if<int16_t S::*>(&m)) return s.**p;
    if (auto p = std::get_if<int32_t S::*>(&m)) return s.**p;
    if (auto p = std::get_if<float S::*>(&m)) return s.**p;
    return 0;
}
// As numericValue, but without passing through double; a float or text member gives 0, so the Bit,
// BitPlain and Hex forms belong to integer members.
int32_t wholeValue(const Member& m, const SettingsBlock& s) {
    if (auto p = std::get_if<int16_t S::*>(&m)) return s.**p;
    if (auto p = std::get_if<int32_t S::*>(&m)) return s.**p;
    return 0;
}

// Gives the text that stands before the description. Its replacements have counterparts on
// loading: Grave and Colon are turned back in LoadSettings, the quotes of Field in takeValue. What
// a credential function throws passes through here and is caught in WriteSettingsFile.
std::string writtenValue(const RowDef& r, const SharedState& g) {
    // Stays null for numeric members, so the text forms below require a string member.
    const std::string* text = nullptr;
    if (auto p = std::get_if<std::string S::*>(&r.member)) text = &(g.**p);
    switch (r.form) {
    case Form::Sign: return signText(numericValue(r.member, g));
    case Form::Print: return signText(numericValue(r.member, g)) + " ";
    case Form::Plain:
        // Whole numbers in all their digits (a heartbeat of 2147483647 ms).
        if (!std::holds_alternative<float S::*>(r.member)) return std::to_string(wholeValue(r.member, g));
        return plainText(numericValue(r.member, g));
    // Looks at the lowest bit: the -1 of a set flag has it, as has 1, and both give " 1". The
    // leading blank vanishes on reading.
    case Form::Bit: return (wholeValue(r.member, g) & 1) ? " 1" : " 0";
    case Form::BitPlain: return (wholeValue(r.member, g) & 1) ? "1" : "0";
    case Form::Hex: return hexText(wholeValue(r.member, g));
    case Form::Text: return fieldSafe(*text);
    case Form::Field: return quotedWhereBlanksShow(fieldSafe(*text));
    case Form::Trimmed: return Trim(fieldSafe(*text));
    // SQL texts and connect strings need their commas, which would end the field here. A grave
    // accent is written in place of each, and step 12 of LoadSettings turns them back, so such a
    // text cannot keep a grave accent of its own.
    case Form::Grave: return withoutLineBreaks(replaceAll(*text, ',', '`'));
    // "115200,N,8,1" is written as "115200:N:8:1"; step 8 of LoadSettings restores the commas.
    case Form::Colon: return withoutLineBreaks(replaceAll(*text, ',', ':'));
    case Form::Encoded: return EncodeCredential(*text);
    case Form::Password: return StorePassword(*text);
    case Form::NotFound:
        // The built-in message, or its counterpart in the language in use (158 plus the offset),
        // is written as an empty field. The file thus holds a text here when it differs from both,
        // and a standard message is not pinned to one language.
        if (*text == BuiltInIdNotFoundMessage || *text == ScreenText(158 + g.LanguageOffset)) return {};
        return Trim(fieldSafe(*text));
    }
    return {};
}

// --- reading --------------------------------------------------------------------

// The file after its header as a stream of fields: a field ends at a comma
// or at the end of a line; blanks around a field are not part of it.
class FieldReader {
public:
    // Cuts all lines at once into a flat list. Index 0, the header, is skipped, and i + 1 is the
    // line's number as an editor shows it. A line gives at least one field, so an empty line
    // counts as an empty field and a trailing comma adds one: "3, a," gives "3", "a" and "".
    explicit FieldReader(const std::vector<std::string>& lines) {
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            std::size_t start = 0;
            for (;;) {
                std::size_t comma = l.find(',', start);
                fields_.push_back({Trim(std::string_view(l).substr(start, comma - start)), static_cast<int>(i + 1)});
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
    }
    // Hands out the next field and moves on. At the end it returns false and leaves out and line
    // as they were, so callers that ignore the result skip quietly past the end.
    bool next(std::string& out, int* line = nullptr) {
        if (pos_ >= fields_.size()) return false;
        out = fields_[pos_].text;
        if (line) *line = fields_[pos_].line;
        ++pos_;
        return true;
    }

private:
    struct Field {
        std::string text;
        int line;
    };
    std::vector<Field> fields_;
    std::size_t pos_ = 0;
};

// A decimal number: optional sign, digits with "." as the point, optionally
// an exponent ("1E+08"). Nothing else may stand in the field.
std::optional<double> parseNumber(const std::string& field) {
    std::string t = Trim(field);
    if (t.empty()) return std::nullopt;
    std::string mantissa = t;
    int exponent = 0;
    // "1E+08" splits into the mantissa 1 and the exponent +08, which give 100000000.
    std::size_t e = t.find_first_of("Ee");
    if (e != std::string::npos) {
        mantissa = t.substr(0, e);
        std::string ex = t.substr(e + 1);
        std::size_t i = 0;
        if (i < ex.size() && (ex[i] == '+' || ex[i] == '-')) ++i;
        // One to three digits are allowed, which also keeps std::stoi below within its range, so
        // it cannot throw.
        if (i >= ex.size() || ex.size() - i > 3) return std::nullopt;
        for (std::size_t k = i; k < ex.size(); ++k)
            if (ex[k] < '0' || ex[k] > '9') return std::nullopt;
        exponent = std::stoi(ex);
    }
    if (!IsPlainNumber(mantissa)) return std::nullopt;
    double v = LeadingNumberValue(mantissa);
    if (exponent) v *= std::pow(10.0, exponent);
    // An exponent such as 999 makes the power infinite; the field is then refused, also for a
    // mantissa of 0, where the product is not a number. A result too small for double becomes 0
    // and is accepted.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

template <typename T>
std::optional<T> wholeNumber(const std::string& field) {
    auto v = parseNumber(field);
    if (!v) return std::nullopt;
    // Rounding comes before the range test, and the test before the cast, since converting a
    // double outside the range of T is undefined. 40000 is refused for int16_t and accepted for
    // int32_t.
    double r = RoundHalfEven(*v);
    if (r < static_cast<double>(std::numeric_limits<T>::min()) || r > static_cast<double>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

// What the row loop leaves for the corrections after it.
struct ReadResult {
    // True once the row loop has come to its end. A file that stops after row 6 still counts: the
    // later rows keep the values they had.
    bool ok = false;
    // Keyed by row number. A row without an entry was missing, empty or no number, and
    // flagFromTemp takes that as off.
    std::map<int, double> flagTemps;      // rows read through a temporary
    std::map<int, std::string> colours;   // rows 128, 154, 155 as read
    std::vector<std::string> badFields;   // "line n holds "x""
};

// Takes one field into a row's setting. False when the field is not a value
// of the row's type (the setting then keeps its value).
bool takeValue(const RowDef& r, const std::string& field, SharedState& g, ReadResult& res) {
    switch (r.held) {
    case Held::Text:
        // Text is stored as it came, without a check; the Field form alone loses its quotes. An
        // empty field makes the setting empty, which differs from the numeric rows.
        g.*std::get<std::string S::*>(r.member) = r.form == Form::Field ? unquoted(field) : field;
        return true;
    case Held::Colour: res.colours[r.row] = field; return true;
    case Held::FlagTemp:
        // Accepts fractions and large numbers, as flagFromTemp just asks whether the value is 0.
        if (auto v = parseNumber(field)) {
            res.flagTemps[r.row] = *v;
            return true;
        }
        return false;
    case Held::Integer:
    case Held::FlagAsRead:
        // On failure the member is not written, so a blank or unreadable field leaves the earlier
        // value in place.
        if (auto v = wholeNumber<int16_t>(field)) {
            g.*std::get<int16_t S::*>(r.member) = *v;
            return true;
        }
        return false;
    case Held::Long:
    case Held::Number:
        // An empty field counts as taken, so the value from before the read, such as the 12 months
        // of TrainingIntervalMonths, stands.
        if (r.held == Held::Number && field.empty()) return true;  // keeps its value
        if (auto v = wholeNumber<int32_t>(field)) {
            g.*std::get<int32_t S::*>(r.member) = *v;
            return true;
        }
        return false;
    case Held::Single:
        // The range is tested before the cast, since a double beyond float's range has no defined
        // conversion: 1E+39 is refused. Taking the absolute value covers both signs.
        if (auto v = parseNumber(field);
            v && std::fabs(*v) <= static_cast<double>(std::numeric_limits<float>::max())) {
            g.*std::get<float S::*>(r.member) = static_cast<float>(*v);
            return true;
        }
        return false;
    }
    return false;
}

void clampStationCount(SharedState& g) {
    // StationCount bounds the loops over StationTable on reading and on writing, so it has to lie
    // from 0 to MaxStations before either runs.
    if (g.StationCount < 0) g.StationCount = 0;
    if (g.StationCount > MaxStations) g.StationCount = MaxStations;
}

ReadResult readSettingsRows(SharedState& g) {
    ReadResult res;
    // A file that ends before row 127, or leaves it empty, thus counts as 1 there.
    res.flagTemps[127] = 1;  // the only temporary that starts on
    TextFileContent content;
    if (!ReadTextFile(ResolveNoCase(g.SettingsFilePath), content)) return res;
    FieldReader in(content.lines);

    enum class Got { Missing, NotAValue, Value };
    // Takes one row, that is two fields, value and description. The result matters to the loop for
    // rows 1 to 6 alone; a failure further down is noted in badFields or passed over.
    auto readRow = [&](const RowDef& r) -> Got {
        std::string value, description;
        int line = 0;
        if (!in.next(value, &line)) return Got::Missing;
        Got got = Got::Value;
        // An empty field is not reported: a numeric setting keeps its value and the row counts as
        // read, for rows 1 to 6 too.
        if (!takeValue(r, value, g, res) && !value.empty()) {
            res.badFields.push_back("line " + std::to_string(line) + " holds \"" + value + "\"");
            got = Got::NotAValue;
        }
        // The description is read to stay in step and then dropped. Row 155 is the last, with
        // nothing after it to keep in step with. In rows 1 to 6 a missing description means the
        // file is not one of these.
        if (r.row != 155 && !in.next(description)) return r.row <= 6 ? Got::Missing : got;
        return got;
    };

    for (const RowDef& r : rowTable()) {
        Got got = readRow(r);
        // Rows 1 to 6 must be there; a first row that holds no number means
        // this is no settings file.
        if (r.row <= 6 && got != Got::Value) return res;
        // Rows 9 and 10 give a starting value for EmployeeSelectionType, the badge flag winning
        // when both are set. Row 42 comes later and replaces it when it holds a number, so this
        // counts for files that end earlier or leave row 42 empty.
        if (r.row == 10) {
            if (g.DontShowNamesFlag != 0) g.EmployeeSelectionType = 1;
            if (g.UseBadgeToIdentifyFlag != 0) g.EmployeeSelectionType = 2;
        }
        // The station group has no rows in rowTable, because its length depends on the count just
        // read: 3 stations mean 3 x 5 = 15 value and description pairs before row 73. The count is
        // brought into range first, as it indexes StationTable.
        if (r.row == 67) {
            clampStationCount(g);
            for (int s = 0; s < g.StationCount; ++s)
                for (int f = 0; f < 5; ++f) {
                    std::string value, description;
                    // Past the end of the file the station keeps its default from
                    // setStationDefaults.
                    if (!in.next(value)) continue;
                    *stationField(g.StationTable[s], f) = value;
                    in.next(description);
                }
        }
    }
    res.ok = true;
    return res;
}

// The colour of a row from its hexadecimal text; `fallback` when the text is
// no hexadecimal 32-bit number or when it is 0.
int32_t colourValue(const ReadResult& res, int row, int32_t current, int32_t fallback) {
    // No entry: the file ended before this row, and the value in force stays.
    auto it = res.colours.find(row);
    if (it == res.colours.end()) return current;
    std::string t = Trim(it->second);
    // At most 8 hexadecimal digits, so std::stoul gets a text it can convert and the value fits 32
    // bits. "8000000F" gives 2147483663, held as -2147483633; "12G" gives the fallback.
    bool hex = !t.empty() && t.size() <= 8;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) hex = false;
    int32_t v = hex ? static_cast<int32_t>(std::stoul(t, nullptr, 16)) : fallback;
    // 0 stands for the default colour in rows 128 and 154. Row 155 has 0 as its fallback, so black
    // stays black there.
    return v == 0 ? fallback : v;
}

int16_t flagFromTemp(const ReadResult& res, int row) {
    auto it = res.flagTemps.find(row);
    // -1 is the on value of these flags: all bits are set, so the lowest-bit test in writtenValue
    // sees it. Numbers other than 0, such as -1 or 1, give on.
    return (it != res.flagTemps.end() && it->second != 0) ? -1 : 0;
}

// Names are put straight after AppDirectory, so it must already end in a slash, as
// SetSettingsDefaults sees to. These paths do not depend on the directory settings in the file, so
// they need no second pass after a load, unlike those of SetDirectoryPaths.
void setProgramDirectoryPaths(SharedState& g) {
    const std::string& a = g.AppDirectory;
    g.GenReportsPath = a + "GENREPORTS.TXT";
    g.HelpAutoGenPath = a + "HelpAutoGen.TXT";
    g.HelpConfigPath = a + "HelpConfig.TXT";
    g.HelpRemoteNamesDataBasePath = a + "HelpRemoteNamesDataBase.txt";
    g.HelpRemoteResultsDataBasePath = a + "HelpRemoteResultsDataBase.txt";
    g.HelpVacationPath = a + "HelpVacation.TXT";
    g.HelpMultipleStationsPath = a + "HelpMultipleStations.TXT";
    g.HelpReaderPath = a + "HelpReader.TXT";
    g.HelpTxtPath = a + "HELP.TXT";
    g.NetworkTxtPath = a + "NETWORK.TXT";
    g.ZebraTxtPath = a + "ZEBRA.TXT";
    g.DistributorLogoPath = a + "DistributorLogo.bmp";
    g.CustomerLogoPath = a + "CustomerLogo.bmp";
    g.DistributorManualPath = a + "KM520Manual.pdf";
    g.ManualPathAlt = a + "KM520Manual.pdf";
    g.Km610ManualPath = a + "KM610Manual.pdf";
    g.Km730ManualPath = a + "KM730Manual.pdf";
    g.Km850ManualPath = a + "KM850Manual.pdf";
    g.ManualPath = g.Km610ManualPath;
}

// Sets what depends on the edition. It has to run before setRowDefaults, which tests
// ExternalControlEdition. Flags set here follow the convention of -1 for on and 0 for off.
void setEditionData(SharedState& g, int edition) {
    g.VersionText = edition == 7 ? "f11.11" : "11.11";
    g.ExternalControlEdition = edition == 7 ? -1 : 0;
    g.RemoteDbSupport = -1;
    g.SimulationOffAtStart = -1;
    g.SendSecondResultByte = -1;
    g.DistributorName = DistributorNameForEdition(edition);
    // Edition 5 has contact texts and web sites of its own; the others share one set.
    if (edition == 5) {
        g.DistributorContactTexts = {"service@tarnic-fenwold.example", "Fax +1 555 0142", "Tel +1 555 0141",
                                     "12 Foundry Lane", "Fenwold"};
        g.ProductWebSite = "https://www.tarnic-fenwold.example/velmora";
        g.ProductWebSiteAlt = "https://tarnic-fenwold.example/velmora";
        g.DistributorWebSite = "https://www.tarnic-fenwold.example";
        g.DistributorWebSiteAlt = "https://tarnic-fenwold.example";
    } else {
        g.DistributorContactTexts = {"sales@harrowby.example", "Fax +1 555 0192", "Tel +1 555 0191",
                                     "400 Harrowby Road", "Harrowby"};
        g.ProductWebSite = "https://www.harrowby.example/velmora";
        g.ProductWebSiteAlt = "https://harrowby.example/velmora";
        g.DistributorWebSite = "https://www.harrowby.example";
        g.DistributorWebSiteAlt = "https://harrowby.example";
    }
}

void setStationDefaults(SharedState& g) {
    // Fills the whole table and not just the first station, because a file may raise StationCount:
    // stations whose fields it does not hold then show these values.
    for (int i = 0; i < MaxStations; ++i) {
        StationRecord& s = g.StationTable[i];
        s.Name = "Station" + ShortNumberText(i + 1);
        s.ReaderPort = "0";
        s.MeterPort = "0";
        s.Status = "Not Active";
        s.RelayCode.clear();
    }
    g.StationCount = 1;
}

// The built-in defaults of the rows (rows that a load does not reset are
// left alone).
void setRowDefaults(SharedState& g) {
    // Used for the four directories below, so it must be set by now. Some rows have no default
    // here, among them Simulation, the certification warning rows and the welcome messages: a
    // repeated load keeps their present value where the file has no such row.
    const std::string& app = g.AppDirectory;
    g.ComboComport = 1;
    g.PrinterFontSize = 7.5f;
    g.PrinterFontName = "Courier";
    g.CompanyName.clear();
    g.AdminPassword.clear();
    g.BarCodeFlag = 0;
    g.NoMonitorFlag = 0;
    g.DontShowNamesFlag = 0;
    g.UseBadgeToIdentifyFlag = 0;
    g.ExceptionIgnoreWorkgroup = "!M!";
    g.BarcodeLastChars = 0;
    g.BarcodeSkipChars = 0;
    g.AddUnknownIdMode = 0;
    g.WorkGroupDefaultId.clear();
    g.WristRMinDefault = -1;
    g.FootRMinDefault = -1;
    g.WristRMaxDefault = -1;
    g.FootRMaxDefault = -1;
    g.WristRequiredDefault = -1;
    g.FootRequiredDefault = -1;
    g.ProximityComport = 2;
    g.TagType = 0;
    g.ShowNonRequiredStrapResults = 0;
    g.ShowLastPerson = 0;
    g.VacationPassword.clear();
    g.AllowEmployeeVacationChange = 0;
    g.HideCardEntryNumbers = 0;
    g.PasswordMinutes = 0;
    g.TextViewerPath = "C:\\Program Files\\Accessories\\Wordpad.exe";
    g.SecondsToRetest = 10;
    g.AskPasswordBeforeTest = 0;
    g.EmployeeSelectionType = 0;
    g.AutoStartEmailServer = 0;
    g.EmailAttachments = 3;
    // The directories start as the program directory; step 26 of LoadSettings returns them to it
    // when the file leaves them blank.
    g.NamesDirectory = app;
    g.LogDirectory = app;
    g.ReportTxtDirectory = app;
    g.ReportCsvDirectory = app;
    g.AllowOfflineTesting = 0;
    g.TrainingDataBasePath = "C:\\QuennickRecords\\QuennickStudentRecords.mdb";
    g.TrainingIntervalMonths = 12;
    g.RemoteDbConnectString.clear();
    g.RemoteDbSqlReadPrefix = "SELECT * FROM ESD_EMP_BADGE";
    g.RemoteDbLastNameField = "LAST_NAME";
    g.RemoteDbFirstNameField = "FIRST_NAME";
    g.RemoteDbBadgeField = "BADGE";
    g.RemoteDbGroupField = "DEPT";
    g.RemoteDbIdField = "EMPID";
    g.RemoteDbAuxWristUsedField.clear();
    g.RemoteDbAuxFootUsedField.clear();
    g.RemoteDbAuxCertExpireField.clear();
    g.RemoteDbSpare1Field.clear();
    g.RemoteDbSpare2Field.clear();
    g.RemoteDbSqlDeletePrefix = "DELETE FROM ESD_EMP_BADGE";
    g.RemoteDbSqlWritePrefix = "INSERT INTO ESD_EMP_BADGE";
    g.ShowFailedOnly = 0;
    g.StationCount = 1;
    g.StationSpareParameter.clear();
    g.RemoteDbLogConnectString.clear();
    g.RemoteDbLogSqlWritePrefix = "INSERT INTO ESD_RESULTS";
    g.RemoteDbLogDateTimeField = "DATE_TIME";
    g.RemoteDbLogIdField = "EMPID";
    g.RemoteDbLogLastNameField = "LAST_NAME";
    g.RemoteDbLogFirstNameField = "FIRST_NAME";
    g.RemoteDbLogGroupField = "DEPT";
    g.RemoteDbLogWristStatField = "WRIST_STATUS";
    g.RemoteDbLogLFootStatField = "LFOOT_STATUS";
    g.RemoteDbLogRFootStatField = "RFOOT_STATUS";
    g.RemoteDbLogWristResField = "WRIST_RESISTANCE";
    g.RemoteDbLogLFootResField = "LFOOT_RESISTANCE";
    g.RemoteDbLogRFootResField = "RFOOT_RESISTANCE";
    g.RemoteDbLogSqlDeletePrefix.clear();
    g.RemoteDbLogStationIdField = "STATION";
    g.RemoteDbLogGmtDiffField = "GMT_DIFF";
    g.RemoteDbLogSqlReadPrefix = "SELECT * FROM ESD_RESULTS";
    g.DisableScreenSaver = 0;
    g.LanguageId = 0;
    g.UnicodeOutputFiles = 0;
    g.AllowMinimize = 0;
    g.AllowReduce = 0;
    g.BlinkIfOkToTest = -1;
    g.LockLogFile = 0;
    g.LockNamesFile = 0;
    g.PortStatusInterval = 60;
    g.Rs232StayOpenSeconds = 5;
    // 0 marks a usage not chosen yet, outside the valid 1 to 4, so that correctRemoteUsages can
    // pick one by the connect string.
    g.RemoteDbUsage = 0;
    g.RemoteDbLogUsage = 0;
    g.NoKeyboardFlag = 0;
    g.TestTimeoutSeconds = 30;
    g.LogExitTime = 0;
    g.TestStationId = "A01";
    g.SmtpServer.clear();
    g.PopServer.clear();
    g.SmtpSenderName = "Velmora report generator (no reply)";
    g.SmtpSenderAddress.clear();
    g.MailLoginName.clear();
    g.MailPassword.clear();
    g.EmailMethod = 0;
    g.SmtpUuencode = 0;
    g.SmtpHtml = 0;
    g.SendReceipt = 0;
    g.SmtpLoginRequired = 0;
    g.PopLoginRequired = 0;
    g.EmailPriority = 0;
    g.SmtpPort = 0;
    g.SmtpSsl = 1;
    g.AllowMinimizedStartup = 0;
    g.SharedComPort = 0;
    g.BadgeCharacterMask = "0";
    g.RemoteDbLoginTimeout = 5;
    g.bUse8DataBits = -1;
    g.BackGroundColor = 0xFFFF80;
    g.ShowTitleForm = 1;
    // In other editions both values are left as they are, and rows 132 and 137 of the file can
    // still set them.
    if (g.ExternalControlEdition) {
        g.ExternalControlMode = 0;
        g.ExternalLaunchSimsEnabled = 0;
    }
    g.UseHttpListener = -1;
    g.UseDefaultBrowser = -1;
    g.OauthAuthorizationUrl.clear();
    g.OauthTokenUrl.clear();
    g.OauthRedirectUrl.clear();
    g.OauthClientId.clear();
    g.OauthClientSecret.clear();
    g.OauthScope.clear();
    g.OauthPrompt.clear();
    g.OauthParseCodeInHtml = 0;
    g.OauthUseClientSecretInRequest = 0;
    g.OauthSpare1.clear();
    g.OauthSpare2.clear();
    g.ForeGroundColor = 0xFF0000;
    g.BlinkingForeGroundColor = 0;
}

// State of the running program rather than settings: apart from the two lock flags, none of it has
// a row in the file. A load resets it all, EmployeeCount and LastTestedPerson included, so the
// employee list counts as empty afterwards.
void setRunTimeStartValues(SharedState& g) {
    g.TitleText = " ISO-9000 ESD PROTECTION TEST";
    // English and every identification flag off until a load completes.
    g.LanguageOffset = 0;
    g.ChineseLanguage = 0;
    g.IdentifyByIdFlag = 0;
    g.IdentifyByNameFlag = 0;
    // Step 35 of LoadSettings compares with this text to tell a changed message from the built-in
    // one.
    g.DefaultIdNotFoundMessage = BuiltInIdNotFoundMessage;
    g.LogSortOptions = "/i /c";
    g.ViewerBatchFile.clear();
    g.EnteredPassword.clear();
    g.EmployeeCount = 0;
    g.LastTestedPerson = -1;
    g.NamesFileTimeStamp.clear();
    g.ScheduleFileTimeStamp.clear();
    g.WristLowLimit = 0.75f;
    g.WristHighLimit = 10;
    g.FootLowLimit = 0.75f;
    g.FootHighLimit = 99.98f;
    g.TestInProgress = 0;
    g.MessageTicks = -1;
    g.MessageBeep = -1;
    g.MessageWindowOpen = 0;
    g.LogGridRowLimit = 100;
    g.TestWindowClosedAt = NowValue();
    g.ReportStartTime = MakeTime(0, 0, 0);
    g.ReportStopTime = MakeTime(23, 59, 59);
    g.LastErrorNumber = 0;
    g.ShowEmailStatusFlag = 0;
    g.UseSmtp = 0;
    g.OauthEnabled = 1;
    g.LockLogFile = 0;
    g.LockNamesFile = 0;
}

// The two data-base usages: a connect string without a usage means "data
// base when not in the names file"; anything outside 1 to 4 means the local
// files only.
void correctRemoteUsages(SharedState& g) {
    // A usage of 0 is replaced before the loop, which would otherwise turn it into 4. With a
    // connect string of 3 or more UTF-16 units 0 becomes 1, with an empty one 0 becomes 4; 9
    // becomes 4 either way and 2 stays.
    if (Utf16Length(g.RemoteDbConnectString) >= 3 && g.RemoteDbUsage == 0) g.RemoteDbUsage = 1;
    if (Utf16Length(g.RemoteDbLogConnectString) >= 3 && g.RemoteDbLogUsage == 0) g.RemoteDbLogUsage = 1;
    for (int32_t* u : {&g.RemoteDbUsage, &g.RemoteDbLogUsage})
        if (*u < 1 || *u > 4) *u = 4;
}

// Asked when the file is missing or its first rows cannot be read.
void offerNewFile(SharedState& g) {
    std::string question =
        "Error opening " + g.SettingsFilePath + ".  Will use default values.  Save this new file?";
    host::Answer a = host::Ask(question, "Velmora", host::Buttons::YesNoCancel, host::Icon::Question);
    // After No or Cancel SettingsLoaded is still 0, so WriteSettingsFile does nothing until a
    // later load succeeds, and the file on disk stays as it is.
    if (a != host::Answer::Yes) return;
    // An existing file that could not be read is kept beside the new one.
    std::filesystem::path old = ResolveNoCase(g.SettingsFilePath);
    std::error_code ec;
    if (std::filesystem::exists(old, ec)) {
        std::filesystem::path keep = old;
        // The suffix goes after the whole name, extension included. A copy kept from an earlier
        // time is replaced.
        keep += ".unreadable";
        std::filesystem::copy_file(old, keep, std::filesystem::copy_options::overwrite_existing, ec);
    }
    // Has to come first: WriteSettingsFile returns at once while this is 0.
    g.SettingsLoaded = -1;
    WriteSettingsFile();
}

}  // namespace

// The number is a set of bits: 15 has the lowest four, 7 the lowest three, 79 is 15 plus 64, and
// 511 has the lowest nine. Editions without a case get 15.
int LanguageMaskForEdition(int edition) {
    switch (edition) {
    case 1:
    case 7: return 511;
    case 5: return 79;
    case 6: return 7;
    default: return 15;
    }
}

std::string DistributorNameForEdition(int edition) {
    switch (edition) {
    case 5: return "Tarnic Fenwold";
    case 6: return "Ombrella Holdings Limited";
    default: return "Harrowby Inc";
    }
}

void SetSelectionFlags(int16_t selectionType) {
    SharedState& g = G();
    // All four start on, and the cases switch off: 0 leaves none on, 1 drops the ID, 2 the ID and
    // the name, 3 the name. Other values, 4 among them, keep all four on. The first two replace
    // what rows 9 and 10 gave, so EmployeeSelectionType decides, and a later write stores rows 9
    // and 10 to match it.
    int16_t dontShow = -1, badge = -1, byId = -1, byName = -1;
    switch (selectionType) {
    case 0: dontShow = badge = byId = byName = 0; break;
    case 1: byId = 0; break;
    case 2: byId = byName = 0; break;
    case 3: byName = 0; break;
    default: break;
    }
    g.DontShowNamesFlag = dontShow;
    g.UseBadgeToIdentifyFlag = badge;
    g.IdentifyByIdFlag = byId;
    g.IdentifyByNameFlag = byName;
}

// Builds the paths from the directory settings, so it must be called again after these change:
// SetSettingsDefaults does it for the defaults and LoadSettings after the file was read. Names are
// put straight after the directory text, which therefore has to end in a separator.
void SetDirectoryPaths() {
    SharedState& g = G();
    g.LogFilePath = g.LogDirectory + "LOG.TXT";
    g.FormattedLogFilePath = g.LogDirectory + "FormattedLog.TXT";
    g.NamesFilePath = g.NamesDirectory + "NAMES.TXT";
    const std::string& t = g.ReportTxtDirectory;
    const std::string& c = g.ReportCsvDirectory;
    g.ReportTxtPath = t + "REPORT.TXT";
    g.ReportCsvPath = c + "REPORT.CSV";
    g.ExceptTxtPath = t + "EXCEPT.TXT";
    g.ExceptCsvPath = c + "EXCEPT.CSV";
    g.CertifTxtPath = t + "CERTIF.TXT";
    g.CertifCsvPath = c + "CERTIF.CSV";
    g.AttendTxtPath = t + "ATTEND.TXT";
    g.AttendCsvPath = c + "ATTEND.CSV";
    g.VacationTxtPath = t + "VACATION.TXT";
    g.VacationCsvPath = c + "VACATION.CSV";
    g.DailyTxtPath = t + "DAILY.TXT";
    g.DailyCsvPath = c + "DAILY.CSV";
    g.IndivTxtPath = t + "INDIV.TXT";
    g.IndivCsvPath = c + "INDIV.CSV";
    g.TrainingTxtPath = t + "TRAINING.TXT";
    g.TrainingCsvPath = c + "TRAINING.CSV";
    g.RemovedEmployeesTxtPath = t + "REMOVED_EMPLOYEES.TXT";
    g.RemovedEmployeesCsvPath = c + "REMOVED_EMPLOYEES.CSV";
    g.OccupancyTxtPath = t + "OCCUPANCY.TXT";
    g.OccupancyCsvPath = c + "OCCUPANCY.CSV";
    g.OperationFilePath = t + "OPERATION.TXT";
    g.OperationOldFilePath = t + "OPERATION_OLD.TXT";
}

// Puts the built-in state in place in an order that matters: program directory, edition data, row
// defaults, then the paths built from them. It reads no settings file and leaves SettingsLoaded
// alone.
void SetSettingsDefaults() {
    SharedState& g = G();
    std::string dir = Trim(ProgramDirectoryFromEnvironment());
    // The paths are joined without a separator, so one is added here: "/opt/app" becomes
    // "/opt/app/" and an empty text becomes "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    g.AppDirectory = dir;
    setEditionData(g, EditionCode);
    setRowDefaults(g);
    g.SettingsFilePath = g.AppDirectory + SettingsFileName;
    setProgramDirectoryPaths(g);
    SetDirectoryPaths();
    setRunTimeStartValues(g);
    g.MeterModel = 0;
    g.ShowTitleForm = 1;
    // Editions 1 and 7 tell the meter from the manuals installed; every
    // other edition serves model 1.
    if (EditionCode != 1 && EditionCode != 7) g.MeterModel = 1;
    setStationDefaults(g);
}

// Builds all lines in memory first and hands them over in one call, so a failure while building
// leaves the file untouched. Besides writing, it changes the state: the station count may be
// clamped and text settings take their written form.
void WriteSettingsFile() {
    SharedState& g = G();
    // Guards the file against a state that was not loaded, which would overwrite the user's
    // settings with defaults.
    if (g.SettingsLoaded == 0) return;
    std::vector<std::string> lines;
    bool built = true;
    try {
        lines.push_back(SettingsHeaderLine);
        for (const RowDef& r : rowTable()) {
            // Done before the value is made, so the count written agrees with the number of
            // station groups that follow.
            if (r.row == 67) clampStationCount(g);
            const std::string value = writtenValue(r, g);
            lines.push_back(value + r.description);
            // A text comes back from the file trimmed, its commas and line
            // breaks turned into blanks: the program holds it so from now
            // on, so a reload changes nothing ("Abcd " stays "Abcd").
            if (r.held == Held::Text && (r.form == Form::Text || r.form == Form::Trimmed))
                g.*std::get<std::string S::*>(r.member) = Trim(value);
            if (r.row == 67) {
                // Five lines per station, in the order the reader expects: 2 stations give 10
                // lines between row 67 and row 73.
                for (int s = 0; s < g.StationCount; ++s) {
                    StationRecord& st = g.StationTable[s];
                    std::string number = ShortNumberText(s + 1);
                    for (int f = 0; f < 5; ++f) {
                        std::string v = fieldSafe(*stationField(st, f));
                        if (f == 0) v = Trim(v);
                        lines.push_back(v + StationDescriptions[f] + number);
                    }
                }
            }
        }
    } catch (const std::exception&) {
        built = false;  // a credential could not be protected
    }
    if (!built || !RewriteFileAtomic(ResolveNoCase(g.SettingsFilePath), EncodeLines(lines, TextEncoding::SystemCodePage)))
        host::ShowMessageHook("Error writing " + g.SettingsFilePath, 48);
}

// Brings the whole state to what the file says. The numbered steps depend on one another: defaults
// before the file, raw values before corrections, and the selection flags, language and paths from
// corrected values. Through these steps SettingsLoaded is 0, so a write asked for by a called
// function has no effect.
void LoadSettings() {
    SharedState& g = G();
    // 1.
    g.SettingsLoaded = 0;
    g.MaxUsers = 0;
    EnsureEmployeeCapacity();
    // 2 to 5: program directory, build constants, edition data, defaults,
    // paths, start values, meter model, station table.
    SetSettingsDefaults();
    // 4: editions that serve several meter models tell it from the manuals.
    if (EditionCode == 1 || EditionCode == 7) ChooseMeterModelFromManuals();
    // 6: the external-controller edition takes the controller settings from
    // its window.
    if (g.ExternalControlEdition) ControllerBridge().TakeSettingsFromWindow();

    // 7.
    ReadResult res = readSettingsRows(g);
    if (!res.ok) {
        // Sets SettingsLoaded to -1 when the user agrees to a new file; otherwise it stays 0.
        // Steps 8 to 38 are left out on this path, so the flags read through temporaries keep
        // their built-in defaults.
        offerNewFile(g);
        // The load ends here, but the usages in force must still be ones the
        // identification and the log writers know: with the built-in 0 no
        // employee of NAMES.TXT could be found until the next start.
        correctRemoteUsages(g);
        return;
    }
    // 8.
    g.BaudParityDatabitsStopBits = replaceAll(g.BaudParityDatabitsStopBits, ':', ',');
    // 9: the controller window gets the values back, and starts responding
    // when the stored mode says so (external-controller edition only).
    if (g.ExternalControlEdition) ControllerBridge().GiveSettingsToWindow();
    // 10.
    g.BackGroundColor = colourValue(res, 128, g.BackGroundColor, 0xFFFF80);
    g.ForeGroundColor = colourValue(res, 154, g.ForeGroundColor, 0xFF0000);
    g.BlinkingForeGroundColor = colourValue(res, 155, g.BlinkingForeGroundColor, 0);
    // 11.
    if (g.RemoteDbLoginTimeout <= 0) g.RemoteDbLoginTimeout = 5;
    // 12.
    for (std::string* s : {&g.RemoteDbLogSqlReadPrefix, &g.RemoteDbLogSqlWritePrefix, &g.RemoteDbLogSqlDeletePrefix,
                           &g.RemoteDbLogConnectString})
        *s = replaceAll(*s, '`', ',');
    // 13.
    g.OauthEnabled = 1;
    // 14.
    g.UseSmtp = g.EmailMethod != 0 ? -1 : 0;
    // 15.
    g.SmtpUuencode = flagFromTemp(res, 115);
    // The temporaries replace the defaults of these flags even when the row is missing, and
    // missing means off.
    g.SmtpHtml = flagFromTemp(res, 116);
    g.SendReceipt = flagFromTemp(res, 117);
    g.SmtpLoginRequired = flagFromTemp(res, 118);
    g.PopLoginRequired = flagFromTemp(res, 119);
    g.AllowMinimizedStartup = flagFromTemp(res, 123);
    g.bUse8DataBits = flagFromTemp(res, 127);
    // 16.
    g.MailPassword = DecodeCredential(g.MailPassword);
    g.OauthClientSecret = DecodeCredential(g.OauthClientSecret);
    // 17.
    g.UseHttpListener = flagFromTemp(res, 140);
    // Both are on by default, but a file without rows 140 and 141 turns them off, since an absent
    // temporary counts as 0.
    g.UseDefaultBrowser = flagFromTemp(res, 141);
    // 18.
    if (EditionCode != 1 && EditionCode != 5) {
        // Methods 2 and 3 fall back to 1 in these editions. UseSmtp, set in step 14, stays right,
        // since 1 is nonzero as well.
        g.SmtpSsl = 0;
        if (g.EmailMethod > 1) g.EmailMethod = 1;
    }
    // 19.
    g.ShowFailedOnly = flagFromTemp(res, 66);
    g.UnicodeOutputFiles = flagFromTemp(res, 93);
    g.AllowMinimize = flagFromTemp(res, 94);
    g.AllowReduce = flagFromTemp(res, 95);
    g.BlinkIfOkToTest = flagFromTemp(res, 96);
    if (g.BlinkIfOkToTest) g.bUse8DataBits = -1;
    // 20.
    g.SharedComPort = flagFromTemp(res, 124);
    // 21.
    if (g.MeterModel == 1) {
        // Model 1 gets none of these features and the other models get the first two, whatever
        // rows 96 and 127 say; SharedComPort is left to the file for models other than 1.
        g.BlinkIfOkToTest = 0;
        g.bUse8DataBits = 0;
        g.SharedComPort = 0;
    } else {
        g.BlinkIfOkToTest = -1;
        g.bUse8DataBits = -1;
    }
    // 22.
    g.DisableScreenSaver = flagFromTemp(res, 91);
    g.LockLogFile = flagFromTemp(res, 98);
    g.LockNamesFile = flagFromTemp(res, 99);
    g.LogExitTime = flagFromTemp(res, 106);
    // 23.
    if (g.PortStatusInterval > 65) g.PortStatusInterval = 65;
    // 0 is left alone, as it switches the check off; 1 to 9 become 10 and more than 65 becomes 65,
    // so 5 gives 10 and 300 gives 65.
    if (g.PortStatusInterval >= 1 && g.PortStatusInterval <= 9) g.PortStatusInterval = 10;
    // 24: the file was read whole and is closed.
    // 25.
    for (int16_t* f : {&g.ShowNonRequiredStrapResults, &g.ShowLastPerson, &g.AllowEmployeeVacationChange,
                       &g.HideCardEntryNumbers, &g.AskPasswordBeforeTest, &g.AutoStartEmailServer,
                       &g.AllowOfflineTesting})
        if (*f != 0) *f = -1;
    // 26.
    for (std::string* d : {&g.NamesDirectory, &g.LogDirectory, &g.ReportTxtDirectory, &g.ReportCsvDirectory})
        if (Trim(*d).empty()) *d = g.AppDirectory;
    // 27.
    if (g.TrainingIntervalMonths <= 0) g.TrainingIntervalMonths = 12;
    // With the line before, the interval ends up from 1 to 60 months; 0 or less gives 12, not 1.
    if (g.TrainingIntervalMonths > 60) g.TrainingIntervalMonths = 60;
    // 28.
    if (g.ExternalControlMode != 0) g.ExternalControlMode = -1;
    // 29.
    SetDirectoryPaths();
    // 30.
    g.EmailAttachments &= 7;
    // 31.
    if (g.SecondsToRetest <= 0 || g.SecondsToRetest > 30) g.SecondsToRetest = 30;
    // Row 105 gives 0 the meaning of the maximum, so 0 and other values outside 1 to 30 become 30.
    if (g.TestTimeoutSeconds < 1 || g.TestTimeoutSeconds > 30) g.TestTimeoutSeconds = 30;
    // 0 passes both tests and stays; -1 gives 5 and 45 gives 30.
    if (g.Rs232StayOpenSeconds < 0) g.Rs232StayOpenSeconds = 5;
    if (g.Rs232StayOpenSeconds > 30) g.Rs232StayOpenSeconds = 30;
    // 32.
    correctRemoteUsages(g);
    // 33.
    SetSelectionFlags(g.EmployeeSelectionType);
    // 34.
    ChooseScreenLanguage();
    // 35.
    if (g.IdNotFoundMessage == g.DefaultIdNotFoundMessage) g.IdNotFoundMessage.clear();
    // 36.
    g.TestStationId = Utf8Prefix(g.TestStationId, 5);
    // 37.
    if (g.SharedComPort != 0 && g.BarCodeFlag != 4)
        host::ShowMessageHook(
            "Warning - The shared com port box is checked in the Employee selection window, but the General RS232 box "
            "is not checked.  Please correct this.",
            8);
    if (!res.badFields.empty()) {
        std::string text = "Warning - " + g.SettingsFilePath + " has values that are not numbers where numbers belong (";
        for (std::size_t i = 0; i < res.badFields.size(); ++i) text += (i ? "; " : "") + res.badFields[i];
        text += ").  Those settings keep their previous values.";
        host::ShowMessageHook(text, 8);
    }
    // 38.
    g.EntryBoxBusy = 0;
    // Last of all, so that the file can be written from here on and not with a half-corrected
    // state.
    g.SettingsLoaded = -1;
}

}  // namespace velmora
