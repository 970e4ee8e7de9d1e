#include "core/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/messages.h"
#include "core/names_internal.h"
#include "core/names_list.h"
#include "core/state.h"
#include "core/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

const char* const NamesHeaderLine1 =
    "# On the following lines put last name, first name, ID, wrist min, wrist max, foot min, foot max, wrist "
    "enable (-1=enable 0=disable), foot enable, status (Aok Sick Training Vacation), Status start date "
    "(mm/dd/yyyy), Status stop date (mm/dd/yyyy), Certification Type, Certification expiration date "
    "(mm/dd/yyyy), string of 367 attendance chars, certification warning, password, updateflag";
const char* const NamesHeaderLine2 =
    "# Example:  Varrow, Tobin, 123-456:78, .075, 10.12, .05, 50.0, -1, 0, V 10/14/1997, 10/20/1997, 1, "
    "10/20/2001, 367AAAA, 0, kelp, 0";

namespace {

// One read or write of the names file at a time: the waits inside them let
// timer and port handlers run, and those may start another.
bool gNamesBusy = false;

class BusyGuard {
public:
    BusyGuard() { gNamesBusy = true; }
    ~BusyGuard() { gNamesBusy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

const char* const kBusyText =
    "The names.txt file is being read or written right now, so this request was not carried out.  Please try "
    "again in a moment.";

// "Cannot open /x/NAMES.TXT: No such file or directory" -> the reason.
std::string describe(const std::string& error) {
    auto p = error.rfind(": ");
    return p == std::string::npos ? error : error.substr(p + 2);
}

std::string namesDirectoryText() {
    std::string d = Trim(G().NamesDirectory);
    return d.empty() ? G().AppDirectory : G().NamesDirectory;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Characters as the program counts them (UTF-16 units) of valid UTF-8.
std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

// Lines at CR LF, LF or CR, as views into `text`.
void splitLineViews(std::string_view text, std::vector<std::string_view>& lines) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
}

struct ReadError {
    std::string description;
};

int16_t toFlag(std::string_view value) {
    double v = RoundHalfEven(LeadingNumberValue(value));
    if (!(v >= -32768.0 && v <= 32767.0)) throw ReadError{"Overflow"};
    return static_cast<int16_t>(v);
}

// Reads the file's records into `out`; the caller takes them over. Returns
// false (having told the user) when the file holds no table.
bool readNamesFileImpl() {
    SharedState& g = G();
    const fs::path path = NamesFilePathNow();

    // 1. Open, with retries that let events run.
    std::string bytes, error, stamp;
    bool opened = false;
    for (int attempt = 0; attempt <= 20; ++attempt) {
        // The stamp is taken before the content: a change after it is seen
        // by the next check.
        stamp = NamesFileStamp(path);
        error.clear();
        if (!stamp.empty() && ReadFileBytes(path, bytes, &error)) {
            opened = true;
            break;
        }
        if (stamp.empty()) error = "File not found";
        if (attempt < 20) host::DoEvents(250);
    }
    if (!opened) {
        if (g.EmployeeCount > 0) return false;
        ShowMessage("Error opening " + path.string() + ".  Either add the " + path.string() +
                                  " file, or set the path to the correct Names.txt file location in the "
                                  "directories window, or manually generate a new file by entering names in the "
                                  "Setup User information window. " +
                                  describe(error),
                              180);
        return false;
    }

    // 2.-3. Line by line into a table of our own.
    TextFileContent wide;
    std::vector<std::string_view> lines;
    std::string_view body = bytes;
    const bool utf16 = body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF &&
                       static_cast<unsigned char>(body[1]) == 0xFE;
    if (utf16) {
        wide = DecodeTextBytes(body);
        lines.reserve(wide.lines.size());
        for (const auto& l : wide.lines) lines.emplace_back(l);
    } else {
        if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
        splitLineViews(body, lines);
    }
    // Until the whole file is read nobody is current; the table in use stays
    // as it was when the read fails.
    g.CurrentEmployeeIndex = -1;
    std::vector<EmployeeRecord> records;
    std::vector<std::string> idFields;
    records.reserve(lines.size());
    idFields.reserve(lines.size());
    const DateValue today = TodayValue();
    const std::string attendanceDefault(AttendanceLength, 'A');
    std::size_t lineCount = 0;
    try {
        EnsureEmployeeCapacity();
        for (std::string_view rawLine : lines) {
            ++lineCount;
            // A line that is not UTF-8 is Windows-1252.
            std::string decoded;
            std::string_view line = rawLine;
            if (!utf16 && !isAscii(rawLine)) {
                decoded = DecodeLineBytes(rawLine);
                line = decoded;
            }
            // Trim without copying.
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
            if (line.empty()) continue;
            char c0 = line.front();
            if (c0 == '#' || c0 == '/' || c0 == ';' || c0 == '\'') continue;
            auto comma = line.find(',');
            if (comma == std::string_view::npos || comma == 0) continue;
            std::string lastName = Trim(line.substr(0, comma));
            if (lastName.empty()) continue;

            const int32_t i = static_cast<int32_t>(records.size());
            if (i > g.MaxUsers) throw ReadError{"Subscript out of range"};
            EmployeeRecord r;
            r.LastName = std::move(lastName);
            r.FirstName = "zzz";
            std::string idField = std::to_string(i);
            ApplyStrapDefaults(r);
            r.Status = "E";
            r.StatusStart = r.StatusStop = r.CertExpiration = today;
            r.CertType = "1";
            r.Attendance = attendanceDefault;

            std::string_view rest = line.substr(comma + 1);
            for (int field = 2; field <= 18; ++field) {
                auto p = rest.find(',');
                const bool last = p == std::string_view::npos || p == 0;
                std::string value = last ? Trim(rest) : Trim(rest.substr(0, p));
                std::string_view after = last ? std::string_view() : rest.substr(p + 1);
                bool ok = false;
                switch (field) {
                case 2:
                case 3:
                case 10:
                case 13:
                    ok = !value.empty();
                    if (ok) {
                        if (field == 2) r.FirstName = std::move(value);
                        else if (field == 3) idField = std::move(value);
                        else if (field == 10) r.Status = std::move(value);
                        else r.CertType = std::move(value);
                    }
                    break;
                case 4:
                case 5:
                case 6:
                case 7:
                    ok = !value.empty() && (!last || IsPlainNumber(value));
                    if (ok) {
                        float v = static_cast<float>(LeadingNumberValue(value));
                        (field == 4 ? r.WristMin : field == 5 ? r.WristMax : field == 6 ? r.FootMin : r.FootMax) = v;
                    }
                    break;
                case 8:
                case 9:
                    ok = !value.empty() && (!last || IsPlainNumber(value));
                    if (ok) (field == 8 ? r.WristEnable : r.FootEnable) = toFlag(value);
                    break;
                case 11:
                case 12:
                case 14: {
                    DateValue d = ParseMdyDate(value);
                    ok = d != 0;
                    if (ok) (field == 11 ? r.StatusStart : field == 12 ? r.StatusStop : r.CertExpiration) = d;
                    break;
                }
                case 15: {
                    const auto width = static_cast<std::size_t>(AttendanceLength);
                    ok = charCount(value) == width;
                    if (!ok) {
                        // Blanks at either end of the letters belong to the
                        // field: take it as written, after the one blank
                        // that follows the comma.
                        std::string_view raw = last ? rest : rest.substr(0, p);
                        if (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
                        ok = charCount(raw) == width;
                        if (ok) value = std::string(raw);
                    }
                    if (ok) r.Attendance = std::move(value);
                    break;
                }
                case 16:
                    ok = last ? !value.empty() && IsPlainNumber(value) : !after.empty();
                    if (ok) r.CertWarning = toFlag(value);
                    break;
                case 17:
                    ok = last ? !value.empty() : !after.empty();
                    if (ok) r.Password = std::move(value);
                    break;
                case 18:
                    ok = !value.empty() && (!last || IsPlainNumber(value));
                    if (ok) r.UpdateFlag = LeadingNumberValue(value) != 0;
                    break;
                }
                if (last || !ok) break;
                rest = after;
            }
            r.FullName = r.LastName + ", " + r.FirstName;
            records.push_back(std::move(r));
            idFields.push_back(std::move(idField));
        }
    } catch (const ReadError& e) {
        ShowMessage(
            std::string(lineCount >= 5 ? "Error reading Names.txt . Make sure there are no extra carrage returns at "
                                         "the end of the file, and that there are less than the maximim number of "
                                         "names. "
                                       : "Error reading Names.txt . Make sure there is at least one name in the file. ") +
                e.description,
            180);
        return false;
    }

    // 4.
    if (lineCount == 0) {
        ShowMessage("Error reading Names.txt . Make sure there is at least one name in the file. ", 180);
        return false;
    }
    if (records.empty()) {
        ShowMessage(
            "Did not find any names in the names.txt file.  Please add some by clicking Setup All_User_Information.",
            180);
        return false;
    }

    // The ID field: group "-" number ":" badge.
    for (std::size_t k = 0; k < records.size(); ++k) {
        EmployeeRecord& r = records[k];
        const std::string& field = idFields[k];
        auto colon = field.find(':');
        auto dash = field.find('-');
        if (colon != std::string::npos) {
            r.Badge = field.substr(colon + 1);
            r.EmployeeId = field.substr(0, colon);
        } else if (dash != std::string::npos) {
            r.Badge = field.substr(dash + 1);
            r.EmployeeId = field;
        } else {
            r.Badge = r.EmployeeId = field;
        }
        if (dash == std::string::npos)
            r.EmployeeId = g.WorkGroupDefaultId + "-" + r.EmployeeId;
        else if (dash == 0)
            r.EmployeeId = g.WorkGroupDefaultId + r.EmployeeId;
    }

    const int32_t count = static_cast<int32_t>(records.size());
    g.Employees.TakeOver(std::move(records));
    g.EmployeeCount = count;
    FillNameList();
    g.NamesFileTimeStamp = stamp;
    return true;
}

std::string idFieldOf(const EmployeeRecord& r, int32_t i) {
    auto dash = r.EmployeeId.find('-');
    std::string_view comparison =
        dash == std::string::npos ? std::string_view(r.EmployeeId) : std::string_view(r.EmployeeId).substr(dash);
    std::string field = r.EmployeeId;
    if (r.Badge != comparison) field += ":" + r.Badge;
    // An empty field would end the line when read back.
    if (Trim(field).empty()) field = std::to_string(i);
    return field;
}

void padTo(std::string& line, std::size_t width) {
    std::size_t n = charCount(line);
    if (n < width) line.append(width - n, ' ');
}

std::string flagText(int16_t v) { return (v >= 0 ? " " : "") + std::to_string(v); }

std::string orDefault(const std::string& value, const char* fallback) {
    return Trim(value).empty() ? std::string(fallback) : value;
}

std::string encodeNamesFile(const char* header1, const char* header2, const std::vector<int32_t>& order) {
    std::string text;
    text.reserve(64 + order.size() * 520);
    text += header1;
    text += "\r\n";
    text += header2;
    text += "\r\n";
    for (int32_t i : order) {
        text += FormatNamesLine(i);
        text += "\r\n";
    }
    if (G().UnicodeOutputFiles != 0) return EncodeUtf16LeWithBom(text);
    return text;
}

bool hasOrdinaryFile(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) return true;
    return false;
}

bool isReadOnly(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Rotates prefix1..prefixN and copies NAMES.TXT into prefix1. A step that
// fails is retried after a second; the 17th failure ends the rotation.
void rotateBackups(const std::string& prefix, int copies) {
    const fs::path dir = NamesDirectoryPath();
    auto name = [&](int k) { return FindFileNoCase(dir, prefix + std::to_string(k) + ".txt"); };
    int failures = 0;
    auto step = [&](auto&& op) -> bool {
        for (;;) {
            std::string error;
            if (op(error)) return true;
            if (++failures >= 17) {
                ShowMessage("Could not back up " + NamesFilePathNow().string() + " because " + error, 2);
                return false;
            }
            host::DoEvents(1000);
        }
    };
    auto fsError = [](const std::error_code& ec, std::string& error) {
        error = ec.message();
        return false;
    };
    bool ok = step([&](std::string& error) {
        std::error_code ec;
        fs::path p = name(copies);
        if (fs::exists(p, ec)) fs::remove(p, ec);
        return ec ? fsError(ec, error) : true;
    });
    for (int k = copies - 1; ok && k >= 1; --k) {
        ok = step([&](std::string& error) {
            std::error_code ec;
            fs::path from = name(k);
            if (!fs::exists(from, ec)) return true;
            fs::rename(from, dir / (prefix + std::to_string(k + 1) + ".txt"), ec);
            return ec ? fsError(ec, error) : true;
        });
    }
    if (!ok) return;
    step([&](std::string& error) {
        std::error_code ec;
        fs::path names = NamesFilePathNow();
        if (!fs::is_regular_file(names, ec)) return true;
        std::string bytes;
        if (!ReadFileBytes(names, bytes, &error) || !RewriteFileAtomic(dir / (prefix + "1.txt"), bytes, &error)) {
            error = describe(error);
            return false;
        }
        return true;
    });
}

bool writeNamesFileImpl() {
    SharedState& g = G();
    // 1.
    if (g.EmployeeCount < 1) {
        ShowMessage("There are no names to write, please enter a user name in the setup user window", 5);
        return false;
    }
    // 2.
    const fs::path dir = NamesDirectoryPath();
    if (!hasOrdinaryFile(dir)) {
        ShowMessage("The names.txt file directory " + namesDirectoryText() +
                                  " can not be found.  Check the set directories window or the startup icon start "
                                  "location.",
                              2);
        return false;
    }
    // 3.
    fs::path path = NamesFilePathNow();
    std::string stamp = NamesFileStamp(path);
    if (!stamp.empty()) {
        if (isReadOnly(path)) {
            ShowMessage("The names.txt file is read only, so can not be modified.", 2);
            return false;
        }
        if (!g.NamesFileTimeStamp.empty() && stamp != g.NamesFileTimeStamp) {
            ShowMessage("The names.txt file has been modified, so will reread it before rewriting it.", 2);
            // A stale table never replaces another station's file.
            if (!readNamesFileImpl()) return false;
            path = NamesFilePathNow();
        }
    } else {
        if (host::Ask("The names.txt file " + path.string() + " could not be found, so will create a new one.  Is this OK?",
                      "Velmora", host::Buttons::YesNo, host::Icon::Question) != host::Answer::Yes)
            return false;
    }
    // 4.
    RotateNameModBackups();
    // 5.-9. A temporary file beside NAMES.TXT, renamed over it in one step.
    std::vector<int32_t> order(static_cast<std::size_t>(g.EmployeeCount));
    for (int32_t i = 0; i < g.EmployeeCount; ++i) order[static_cast<std::size_t>(i)] = i;
    const std::string bytes = encodeNamesFile(NamesHeaderLine1, NamesHeaderLine2, order);
    for (int attempt = 0;; ++attempt) {
        std::string error;
        RewriteStep failed = RewriteStep::None;
        fs::path temp;
        if (RewriteFileAtomic(path, bytes, &error, &failed, &temp)) break;
        if (failed == RewriteStep::Create) {
            if (attempt < 20) {
                host::DoEvents(250);
                continue;
            }
            ShowMessage("Error opening Names.txt for writing. " + describe(error), 2);
        } else if (failed == RewriteStep::Rename) {
            host::Ask(" Could not rename " + temp.string() + " to" + path.string() + " . " + describe(error) +
                          ".  Can find a copy of it in NameModRot1.txt",
                      "Velmora", host::Buttons::Ok);
        } else {
            ShowMessage("Error writing to Names.txt. " + describe(error), 2);
        }
        return false;
    }
    // 10.
    FillNameList();
    return true;
}

}  // namespace

fs::path NamesDirectoryPath() {
    std::string d = Trim(G().NamesDirectory);
    return fs::path(d.empty() ? G().AppDirectory : d);
}

fs::path NamesFilePathNow() {
    const std::string& set = G().NamesFilePath;
    if (!Trim(set).empty()) return ResolveNoCase(set);
    return FindFileNoCase(NamesDirectoryPath(), "NAMES.TXT");
}

std::string NamesFileStamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // Time to the nanosecond, size and file identity: a replacement by
    // rename is seen even within one clock tick.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%lld.%09ld %lld %llu:%llu", static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec, static_cast<long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return buf;
}

bool ReadNamesFile() {
    if (gNamesBusy) {
        ShowMessage(kBusyText, 2);
        return false;
    }
    BusyGuard guard;
    return readNamesFileImpl();
}

bool WriteNamesFile() {
    if (gNamesBusy) {
        ShowMessage(kBusyText, 2);
        return false;
    }
    BusyGuard guard;
    return writeNamesFileImpl();
}

std::string FormatNamesLine(int32_t i) {
    const EmployeeRecord& r = G().Employees[i];
    std::string line;
    line.reserve(520);
    line += r.LastName;
    line += ", ";
    line += orDefault(r.FirstName, "zzz");
    line += ", ";
    padTo(line, 21);
    line += idFieldOf(r, i);
    line += ", ";
    padTo(line, 43);
    line += FormatFixed3d3(r.WristMin) + ", ";
    line += FormatFixed3d2(r.WristMax) + ", ";
    line += FormatFixed3d3(r.FootMin) + ", ";
    line += FormatFixed3d2(r.FootMax) + ", ";
    line += flagText(r.WristEnable) + ", ";
    line += flagText(r.FootEnable) + ", ";
    line += orDefault(r.Status, "E") + ", ";
    line += FormatMdyDate(r.StatusStart) + ", ";
    line += FormatMdyDate(r.StatusStop) + ", ";
    line += orDefault(r.CertType, "1") + ", ";
    line += FormatMdyDate(r.CertExpiration) + ", ";
    line += FitAttendance(r.Attendance) + ", ";
    line += std::to_string(r.CertWarning) + ", ";
    line += StorePassword(r.Password) + ", ";
    line += r.UpdateFlag ? "1" : "0";
    return line;
}

void RotateNameModBackups() { rotateBackups("NameModRot", 5); }

void RotateNameBakBackups() { rotateBackups("NameBakRot", 7); }

bool ReloadNamesFileIfChanged() {
    // A check during a read or write is skipped; the caller tries again.
    if (gNamesBusy) return false;
    try {
        fs::path path = NamesFilePathNow();
        std::string stamp = NamesFileStamp(path);
        if (stamp.empty() || stamp == G().NamesFileTimeStamp) return true;
        return ReadNamesFile();
    } catch (...) {
        return false;
    }
}

bool IsValidDateText(std::string_view text) { return ParseMdyDate(text) != 0; }

DateValue FixTwoDigitYear(DateValue date) {
    CivilDate c = DatePart(date);
    if (c.year >= DatePart(NowValue()).year - 30) return date;
    DateValue moved = 0;
    if (!MakeDate(c.year + 100LL, c.month, c.day, moved)) return date;
    return moved + (date - std::floor(date));
}

std::string RemoveCommas(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return std::string(text);
    ShowMessage("Sorry, commas will be removed from: " + std::string(text), 2);
    std::string r(text);
    for (auto& c : r)
        if (c == ',') c = ' ';
    return r;
}

// --- upkeep ------------------------------------------------------------------

namespace detail {
bool NamesBusy() { return gNamesBusy; }
void SetNamesBusy(bool busy) { gNamesBusy = busy; }
std::string EncodeNamesFileFor(const char* h1, const char* h2, const std::vector<int32_t>& order) {
    return encodeNamesFile(h1, h2, order);
}
const char* NamesBusyText() { return kBusyText; }
}  // namespace detail

}  // namespace velmora
