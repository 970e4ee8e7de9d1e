#include "core/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/formatting.h"
#include "core/line_reader.h"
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

const char* const NamesReadFailedText =
    "The names.txt file could not be read, so it will not be written until it reads correctly.";
const char* const NamesReadOnlyText = "The names.txt file is read only, so can not be modified.";
const char* const LastNameRefusedText = "The last name can not be empty or begin with #, /, ; or '.";

namespace {

// One read or write of the names file at a time: the waits inside them let
// timer and port handlers run, and those may start another. The flag is up
// only while the file is read or written; messages and questions come after
// it is down again.
bool gNamesBusy = false;
using BusyGuard = detail::NamesBusyGuard;

const char* const kBusyText =
    "The names.txt file is being read or written right now, so this request was not carried out.  Please try "
    "again in a moment.";
const char* const kModifiedText = "The names.txt file has been modified, so will reread it before rewriting it.";
const char* const kPasswordProgressText = "Storing the employees' passwords in their protected form";

using detail::Notice;

void showNotices(const std::vector<Notice>& notices) {
    for (const Notice& n : notices) ShowMessage(n.text, static_cast<int16_t>(n.seconds));
}

// "Cannot open /x/NAMES.TXT: No such file or directory" -> the reason.
std::string describe(const std::string& error) {
    auto p = error.rfind(": ");
    return p == std::string::npos ? error : error.substr(p + 2);
}

std::string namesDirectoryText() {
    std::string d = Trim(G().NamesDirectory);
    return d.empty() ? G().AppDirectory : G().NamesDirectory;
}

// Eight bytes at a time: a names file of 100,000 employees is 60 MB.
bool isAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        high |= w;
    }
    for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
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


bool isCommentStart(char c) { return c == '#' || c == '/' || c == ';' || c == '\''; }

// A comma or a line break would split the record's line.
bool splitsLine(std::string_view s) {
    return std::memchr(s.data(), ',', s.size()) || std::memchr(s.data(), '\n', s.size()) ||
           std::memchr(s.data(), '\r', s.size());
}

struct ReadError {
    std::string description;
};

// The number a field begins with, as LeadingNumberValue reads it. Fields as
// the writer makes them ("-1", "010.12") are read here directly and give the
// same value: an integer of at most 15 digits divided by a power of ten is
// rounded once, as the decimal text is.
double numberOf(std::string_view v) {
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return LeadingNumberValue(v);
        }
    }
    if (digits == 0 || digits > 15) return LeadingNumberValue(v);
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double value = static_cast<double>(mantissa) / kPowers[decimals];
    return negative ? -value : value;
}

int16_t toFlag(std::string_view value) {
    double v = RoundHalfEven(numberOf(value));
    if (!(v >= -32768.0 && v <= 32767.0)) throw ReadError{"Overflow"};
    return static_cast<int16_t>(v);
}

// A date field; mm/dd/yyyy as the writer makes it is read here directly.
DateValue dateOf(std::string_view v);

// The last date of one field and its text: most records of a file share
// their dates.
struct DateMemo {
    char text[10]{};
    DateValue value = 0;
    DateValue operator()(std::string_view v) {
        if (v.size() == sizeof text && value != 0 && std::memcmp(v.data(), text, sizeof text) == 0) return value;
        const DateValue d = dateOf(v);
        if (v.size() == sizeof text && d != 0) {
            std::memcpy(text, v.data(), sizeof text);
            value = d;
        }
        return d;
    }
};

DateValue dateOf(std::string_view v) {
    auto digit = [&](std::size_t k) { return v[k] >= '0' && v[k] <= '9'; };
    if (v.size() == 10 && v[2] == '/' && v[5] == '/' && digit(0) && digit(1) && digit(3) && digit(4) && digit(6) &&
        digit(7) && digit(8) && digit(9)) {
        auto num = [&](std::size_t at, std::size_t n) {
            int x = 0;
            for (std::size_t k = at; k < at + n; ++k) x = x * 10 + (v[k] - '0');
            return x;
        };
        const int year = num(6, 4);
        DateValue d = 0;
        if (year >= 1900) return MakeDate(year, num(0, 2), num(3, 2), d) ? d : 0;
    }
    return ParseMdyDate(v);
}

struct ReadOutcome {
    bool ok = false;
    std::vector<Notice> notices;
};

std::string readErrorText(std::size_t lineCount) {
    return lineCount >= 5 ? "Error reading Names.txt . Make sure there are no extra carrage returns at the end of "
                            "the file, and that there are less than the maximim number of names. "
                          : "Error reading Names.txt . Make sure there is at least one name in the file. ";
}

// Reads the file's records into a table of its own and takes it over only
// when the whole file was read. Line by line in blocks: no copy of the file
// and no string for a field the record does not keep.
ReadOutcome readNamesFileImpl() {
    ReadOutcome out;
    SharedState& g = G();
    const fs::path path = NamesFilePathNow();

    // 1. Open, with retries that let events run.
    LineReader reader;
    std::string error, stamp;
    bool opened = false, exists = false;
    for (int attempt = 0; attempt <= 20; ++attempt) {
        // The stamp is taken before the content: a change after it is seen
        // by the next check.
        stamp = NamesFileStamp(path);
        std::error_code ec;
        if (fs::exists(path, ec)) exists = true;
        error.clear();
        if (!stamp.empty() && reader.Open(path, &error)) {
            opened = true;
            break;
        }
        if (stamp.empty()) error = exists ? "Not an ordinary file" : "File not found";
        if (attempt < 20) host::DoEvents(250);
    }
    if (!opened) {
        // A file that is there but cannot be read must not be written over.
        if (exists) g.NamesReadFailed = true;
        if (g.EmployeeCount > 0) return out;
        out.notices.push_back({"Error opening " + path.string() + ".  Either add the " + path.string() +
                                   " file, or set the path to the correct Names.txt file location in the "
                                   "directories window, or manually generate a new file by entering names in the "
                                   "Setup User information window. " +
                                   describe(error),
                               180});
        return out;
    }

    // 2.-3. Line by line into a table of our own. Until the whole file is
    // read nobody is current; the table in use stays as it was when the read
    // fails.
    g.CurrentEmployeeIndex = -1;
    std::vector<EmployeeRecord> records;
    {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (!ec) records.reserve(std::min<std::size_t>(size / 256 + 16, static_cast<std::size_t>(MaxUsersCapacity) + 1));
    }
    const DateValue today = TodayValue();
    const std::string attendanceDefault(AttendanceLength, 'A');
    const std::string& workGroup = g.WorkGroupDefaultId;
    std::size_t lineCount = 0;
    std::string decoded;
    DateMemo dates[3];
    try {
        EnsureEmployeeCapacity();
        std::string_view rawLine;
        while (reader.Next(rawLine)) {
            ++lineCount;
            // A line that is not UTF-8 is Windows-1252.
            std::string_view line = rawLine;
            const bool ascii = isAscii(rawLine);
            if (!ascii && reader.Encoding() != TextEncoding::Utf16Le && !IsValidUtf8(rawLine)) {
                decoded = Cp1252ToUtf8(rawLine);
                line = decoded;
            }
            // Characters as the program counts them.
            auto characters = [ascii](std::string_view t) { return ascii ? t.size() : charCount(t); };
            line = TrimView(line);
            if (line.empty() || isCommentStart(line.front())) continue;
            const auto comma = line.find(',');
            if (comma == std::string_view::npos || comma == 0) continue;
            const std::string_view lastName = TrimView(line.substr(0, comma));
            if (lastName.empty()) continue;

            const auto i = static_cast<int32_t>(records.size());
            if (i > g.MaxUsers) throw ReadError{"Subscript out of range"};
            EmployeeRecord& r = records.emplace_back();
            r.LastName.assign(lastName);
            r.FirstName = "zzz";
            std::string_view idField;
            ApplyStrapDefaults(r);
            r.Status = "E";
            r.StatusStart = r.StatusStop = r.CertExpiration = today;
            r.CertType = "1";

            bool attendanceRead = false;
            std::string_view rest = line.substr(comma + 1);
            for (int field = 2; field <= 18; ++field) {
                const auto p = rest.find(',');
                const bool last = p == std::string_view::npos || p == 0;
                const std::string_view value = TrimView(last ? rest : rest.substr(0, p));
                const std::string_view after = last ? std::string_view() : rest.substr(p + 1);
                bool ok = false;
                switch (field) {
                case 2:
                    ok = !value.empty();
                    if (ok) r.FirstName.assign(value);
                    break;
                case 3:
                    ok = !value.empty();
                    if (ok) idField = value;
                    break;
                case 10:
                    ok = !value.empty();
                    if (ok) r.Status.assign(value);
                    break;
                case 13:
                    ok = !value.empty();
                    if (ok) r.CertType.assign(value);
                    break;
                case 4:
                case 5:
                case 6:
                case 7:
                    ok = !value.empty() && (!last || IsPlainNumber(value));
                    if (ok) {
                        const auto v = static_cast<float>(numberOf(value));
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
                    const DateValue d = dates[field == 11 ? 0 : field == 12 ? 1 : 2](value);
                    // 00/00/0000 is the written form of no date: the field
                    // holds it, and the rest of the line is read on.
                    ok = d != 0 || IsNoDateText(value);
                    if (ok) (field == 11 ? r.StatusStart : field == 12 ? r.StatusStop : r.CertExpiration) = d;
                    break;
                }
                case 15: {
                    const auto width = static_cast<std::size_t>(AttendanceLength);
                    std::string_view letters = value;
                    ok = characters(letters) == width;
                    if (!ok) {
                        // Blanks at either end of the letters belong to the
                        // field: take it as written, after the one blank
                        // that follows the comma.
                        letters = last ? rest : rest.substr(0, p);
                        if (!letters.empty() && letters.front() == ' ') letters.remove_prefix(1);
                        ok = characters(letters) == width;
                    }
                    if (ok) {
                        r.Attendance.assign(letters);
                        attendanceRead = true;
                    }
                    break;
                }
                case 16:
                    ok = last ? !value.empty() && IsPlainNumber(value) : !after.empty();
                    if (ok) r.CertWarning = toFlag(value);
                    break;
                case 17:
                    ok = last ? !value.empty() : !after.empty();
                    if (ok) r.Password.assign(value);
                    break;
                case 18:
                    ok = !value.empty() && (!last || IsPlainNumber(value));
                    if (ok) r.UpdateFlag = numberOf(value) != 0;
                    break;
                }
                if (last || !ok) break;
                rest = after;
            }
            if (!attendanceRead) r.Attendance = attendanceDefault;
            r.FullName.reserve(r.LastName.size() + 2 + r.FirstName.size());
            r.FullName.append(r.LastName).append(", ").append(r.FirstName);

            // The ID field: group "-" number ":" badge.
            std::string indexText;
            if (idField.empty()) {
                indexText = std::to_string(i);
                idField = indexText;
            }
            const auto colon = idField.find(':');
            const auto dash = idField.find('-');
            std::string_view id = idField;
            if (colon != std::string_view::npos) {
                r.Badge.assign(idField.substr(colon + 1));
                id = idField.substr(0, colon);
            } else if (dash != std::string_view::npos) {
                r.Badge.assign(idField.substr(dash + 1));
            } else {
                r.Badge.assign(idField);
            }
            if (dash == std::string_view::npos)
                r.EmployeeId.append(workGroup).append("-").append(id);
            else if (dash == 0)
                r.EmployeeId.append(workGroup).append(id);
            else
                r.EmployeeId.assign(id);
        }
        if (reader.Failed()) throw ReadError{describe(reader.Error())};
    } catch (const ReadError& e) {
        g.NamesReadFailed = true;
        out.notices.push_back({readErrorText(lineCount) + e.description, 180});
        return out;
    } catch (const std::exception& e) {
        g.NamesReadFailed = true;
        out.notices.push_back({readErrorText(lineCount) + e.what(), 180});
        return out;
    }

    // 4.
    if (lineCount == 0) {
        out.notices.push_back({"Error reading Names.txt . Make sure there is at least one name in the file. ", 180});
        return out;
    }
    if (records.empty()) {
        out.notices.push_back(
            {"Did not find any names in the names.txt file.  Please add some by clicking Setup All_User_Information.",
             180});
        return out;
    }

    const auto count = static_cast<int32_t>(records.size());
    g.Employees.TakeOver(std::move(records));
    g.EmployeeCount = count;
    FillNameList();
    g.NamesFileTimeStamp = stamp;
    g.NamesReadFailed = false;
    out.ok = true;
    return out;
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

// The plain passwords of the records in `order` hashed across the machine's
// cores and kept in the table in their hashed form, so later writes need
// not hash them again. The window thread waits meanwhile, letting events
// run, and shows the progress once it takes more than a second.
void hashPlainPasswords(const std::vector<int32_t>& order) {
    SharedState& g = G();
    std::vector<int32_t> plain;
    for (int32_t i : order) {
        const std::string& p = g.Employees[i].Password;
        if (!p.empty() && !IsHashedPassword(p)) plain.push_back(i);
    }
    if (plain.empty()) return;
    const std::size_t n = plain.size();
    std::vector<std::string> typed(n);
    for (std::size_t k = 0; k < n; ++k) typed[k] = g.Employees[plain[k]].Password;

    const auto start = std::chrono::steady_clock::now();
    auto lastEvents = start;
    bool shown = false;
    const std::vector<std::string> hashed = detail::HashPasswords(typed, [&](std::size_t done) {
        const auto now = std::chrono::steady_clock::now();
        if (!shown && now - start < std::chrono::seconds(1)) return;
        if (shown && now - lastEvents < std::chrono::milliseconds(100)) return;
        shown = true;
        lastEvents = now;
        host::current().progress(kPasswordProgressText, static_cast<long long>(done), static_cast<long long>(n));
        host::DoEvents(0);
    });
    if (shown) host::current().progress(kPasswordProgressText, static_cast<long long>(n), static_cast<long long>(n));
    for (std::size_t k = 0; k < n; ++k)
        g.Employees.Modify(plain[k], [&](EmployeeRecord& r) { r.Password = hashed[k]; });
}

std::string encodeNamesFile(const char* header1, const char* header2, const std::vector<int32_t>& order) {
    hashPlainPasswords(order);
    std::string text;
    text.reserve(64 + order.size() * 560);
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

// Rotates prefix1..prefixN and copies NAMES.TXT into prefix1. A step that
// fails is retried after a second; the 17th failure ends the rotation with
// its message (shown at once, or handed to `deferred` to show later).
void rotateBackups(const std::string& prefix, int copies, std::vector<Notice>* deferred) {
    const fs::path dir = NamesDirectoryPath();
    auto name = [&](int k) { return FindFileNoCase(dir, prefix + std::to_string(k) + ".txt"); };
    int failures = 0;
    auto step = [&](auto&& op) -> bool {
        for (;;) {
            std::string error;
            if (op(error)) return true;
            if (++failures >= 17) {
                Notice n{"Could not back up " + NamesFilePathNow().string() + " because " + error, 2};
                if (deferred)
                    deferred->push_back(std::move(n));
                else
                    ShowMessage(n.text, static_cast<int16_t>(n.seconds));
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

// What the writer found, to be finished once the busy flag is down.
enum class WriteStep { Written, Refused, AskCreate, Changed, RenameFailed };
struct WriteOutcome {
    WriteStep step = WriteStep::Refused;
    std::vector<Notice> notices;
    std::string box;  // the rename failure's message box
};

WriteOutcome writeNamesFileImpl(bool createConfirmed) {
    WriteOutcome out;
    SharedState& g = G();
    // 1.
    if (g.EmployeeCount < 1) {
        out.notices.push_back({"There are no names to write, please enter a user name in the setup user window", 5});
        return out;
    }
    // 2.
    const fs::path dir = NamesDirectoryPath();
    if (!hasOrdinaryFile(dir)) {
        out.notices.push_back({"The names.txt file directory " + namesDirectoryText() +
                                   " can not be found.  Check the set directories window or the startup icon start "
                                   "location.",
                               2});
        return out;
    }
    // 3.
    const fs::path path = NamesFilePathNow();
    switch (detail::CheckBeforeWrite(path, out.notices)) {
    case detail::FileState::Refused: return out;
    case detail::FileState::Changed: out.step = WriteStep::Changed; return out;
    case detail::FileState::Missing:
        if (!createConfirmed) {
            out.step = WriteStep::AskCreate;
            return out;
        }
        break;
    case detail::FileState::Present: break;
    }
    std::vector<int32_t> order(static_cast<std::size_t>(g.EmployeeCount));
    for (int32_t i = 0; i < g.EmployeeCount; ++i) order[static_cast<std::size_t>(i)] = i;
    if (!detail::RecordsReadBack(order, out.notices)) return out;
    // 4.
    rotateBackups("NameModRot", 5, &out.notices);
    // 5.-9. A temporary file beside the file itself, renamed over it in one
    // step.
    std::string bytes;
    try {
        bytes = encodeNamesFile(NamesHeaderLine1, NamesHeaderLine2, order);
    } catch (const std::exception& e) {
        out.notices.push_back({std::string("Error writing to Names.txt. ") + e.what(), 2});
        return out;
    }
    const fs::path target = ReplacedFileOf(path);
    for (int attempt = 0;; ++attempt) {
        std::string error;
        RewriteStep failed = RewriteStep::None;
        fs::path temp;
        if (RewriteFileAtomic(target, bytes, &error, &failed, &temp)) break;
        if (failed == RewriteStep::Create) {
            if (attempt < 20) {
                host::DoEvents(250);
                continue;
            }
            out.notices.push_back({"Error opening Names.txt for writing. " + describe(error), 2});
        } else if (failed == RewriteStep::Rename) {
            // The temporary file is gone again and the old file untouched.
            out.step = WriteStep::RenameFailed;
            out.box = " Could not rename the new names file to " + path.string() + " . " + describe(error) +
                      ".  The names.txt file was left as it was, so the change was not saved.";
        } else {
            out.notices.push_back({"Error writing to Names.txt. " + describe(error), 2});
        }
        return out;
    }
    // 10.
    FillNameList();
    out.step = WriteStep::Written;
    return out;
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

bool IsReadOnlyFile(const fs::path& path) {
    // A file this process may not write (owned by another user, say) ...
    if (::access(path.c_str(), W_OK) != 0) return errno != ENOENT;
    // ... or one without any write bit, which counts for root too, whom
    // access() lets write anything.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

std::string LimitRefusedText(std::string_view typed, bool maximum) {
    const std::string t = Trim(typed);
    if (!IsPlainNumber(t)) return {};
    const double v = LeadingNumberValue(t);
    if (!(v > 0)) return {};
    const float limit = static_cast<float>(v);
    const std::string written = maximum ? FormatFixed3d2(limit) : FormatFixed3d3(limit);
    if (static_cast<float>(LeadingNumberValue(written)) == limit) return {};
    return "The limit " + t + " can not be kept: the names file holds a " +
           (maximum ? std::string("maximum to two decimals") : std::string("minimum to three decimals")) +
           " and would keep it as " + written + ". Please enter a limit it can hold.";
}

bool IsStorableLastName(std::string_view lastName) {
    const std::string_view t = TrimView(lastName);
    return !t.empty() && !isCommentStart(t.front()) && !splitsLine(t);
}

bool IsStorableLeaveLetter(std::string_view letter) {
    if (letter.empty()) return false;
    const auto c = static_cast<unsigned char>(letter[0]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // One character of one UTF-16 unit: the attendance text counts them.
    if (length == 0 || length == 4 || letter.size() != length || !IsValidUtf8(letter)) return false;
    if (length == 1) return c >= 32 && c != 127 && c != ',';
    const std::u16string u = Utf8ToUtf16(letter);
    return u.size() == 1 && !(u[0] >= 0x80 && u[0] < 0xA0) && u[0] != 0x2028 && u[0] != 0x2029 && u[0] != 0xFEFF;
}

bool ReadNamesFile() {
    if (gNamesBusy) {
        ShowMessage(kBusyText, 2);
        return false;
    }
    ReadOutcome outcome;
    {
        BusyGuard guard;
        outcome = readNamesFileImpl();
    }
    showNotices(outcome.notices);
    return outcome.ok;
}

NamesWriteResult WriteNamesFile() {
    bool createConfirmed = false;
    for (;;) {
        if (gNamesBusy) {
            ShowMessage(kBusyText, 2);
            return NamesWriteResult::NotWritten;
        }
        WriteOutcome outcome;
        {
            BusyGuard guard;
            outcome = writeNamesFileImpl(createConfirmed);
        }
        showNotices(outcome.notices);
        switch (outcome.step) {
        case WriteStep::Written: return NamesWriteResult::Written;
        case WriteStep::Refused: return NamesWriteResult::NotWritten;
        case WriteStep::RenameFailed:
            host::Ask(outcome.box, "Velmora", host::Buttons::Ok);
            return NamesWriteResult::NotWritten;
        case WriteStep::Changed:
            // A stale table never replaces another station's file: the file
            // is read instead, and the caller's change is not made.
            ShowMessage(kModifiedText, 2);
            ReadNamesFile();
            return NamesWriteResult::ChangeLost;
        case WriteStep::AskCreate:
            if (host::Ask("The names.txt file " + NamesFilePathNow().string() +
                              " could not be found, so will create a new one.  Is this OK?",
                          "Velmora", host::Buttons::YesNo, host::Icon::Question) != host::Answer::Yes)
                return NamesWriteResult::NotWritten;
            createConfirmed = true;
            break;
        }
    }
}

std::string NamesChangeLostText(const std::string& change) {
    return change +
           " was not saved: another station or program changed the names.txt file meanwhile, and it has been read "
           "again.  Please make the change once more.";
}

void TellNamesChangeNotMade(NamesWriteResult result, const std::string& change) {
    if (result == NamesWriteResult::ChangeLost) ShowMessage(NamesChangeLostText(change), 4);
}

std::string FormatNamesLine(int32_t i) {
    const EmployeeRecord& r = G().Employees[i];
    std::string line;
    line.reserve(560);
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

void RotateNameModBackups() { rotateBackups("NameModRot", 5, nullptr); }

void RotateNameBakBackups() { rotateBackups("NameBakRot", 7, nullptr); }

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

// --- shared with the upkeep ----------------------------------------------------

namespace detail {

bool NamesBusy() { return gNamesBusy; }

NamesBusyGuard::NamesBusyGuard() { gNamesBusy = true; }
NamesBusyGuard::~NamesBusyGuard() { gNamesBusy = false; }

const char* NamesBusyText() { return kBusyText; }
const char* NamesModifiedText() { return kModifiedText; }

void ShowNotices(const std::vector<Notice>& notices) { showNotices(notices); }

std::string EncodeNamesFileFor(const char* h1, const char* h2, const std::vector<int32_t>& order) {
    return encodeNamesFile(h1, h2, order);
}

FileState CheckBeforeWrite(const fs::path& path, std::vector<Notice>& notices) {
    const SharedState& g = G();
    const std::string stamp = NamesFileStamp(path);
    if (stamp.empty()) return FileState::Missing;
    if (IsReadOnlyFile(path)) {
        notices.push_back({NamesReadOnlyText, 2});
        return FileState::Refused;
    }
    if (g.NamesReadFailed) {
        notices.push_back({NamesReadFailedText, 5});
        return FileState::Refused;
    }
    if (!g.NamesFileTimeStamp.empty() && stamp != g.NamesFileTimeStamp) return FileState::Changed;
    return FileState::Present;
}

bool RecordsReadBack(const std::vector<int32_t>& order, std::vector<Notice>& notices) {
    const SharedState& g = G();
    for (int32_t i : order) {
        const EmployeeRecord& r = g.Employees[i];
        const char* why = nullptr;
        if (!IsStorableLastName(r.LastName))
            why = LastNameRefusedText;
        else if (splitsLine(r.FirstName) || splitsLine(r.EmployeeId) || splitsLine(r.Badge) || splitsLine(r.Status) ||
                 splitsLine(r.CertType) || splitsLine(r.Attendance) || splitsLine(r.Password))
            why = "A field holds a comma or a line break.";
        if (!why) continue;
        notices.push_back({"The names.txt file was not written, because record " + std::to_string(i + 1) + " (" +
                               r.FullName + ") would not read back.  " + why,
                           5});
        return false;
    }
    return true;
}

}  // namespace detail

}  // namespace velmora
