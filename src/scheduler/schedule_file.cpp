#include "scheduler/schedule_file.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/line_reader.h"
#include "core/names.h"
#include "platform/textfile.h"

namespace velmora {

namespace {

struct DayCode {
    const char* read;
    const char* written;
    int16_t bit;
};
constexpr DayCode kDays[] = {
    {"mo", "Mo", DayMonday},   {"tu", "Tu", DayTuesday}, {"we", "We", DayWednesday},
    {"th", "Th", DayThursday}, {"fr", "Fr", DayFriday},  {"sa", "Sa", DaySaturday},
    {"su", "Su", DaySunday},   {"fi", "Fi", DayFirstOfMonth}, {"la", "La", DayLastOfMonth},
};

struct TaskKeyword {
    const char* keyword;
    int16_t code;
    const char* name;
};
// Tested in this order: the first keyword the task word begins with wins.
constexpr TaskKeyword kTasks[] = {
    {"ex", TaskException, "Exception"},     {"ce", TaskCertificate, "Certificate"},
    {"da", TaskDailyLog, "DailyLog"},       {"mo", TaskMonthly, "Monthly"},
    {"va", TaskVacation, "Vacation"},       {"lo", TaskLogSort, "LogSort"},
    {"ge", TaskGetNames, "GetNames"},       {"se", TaskSendNames, "SendNames"},
    {"m1", TaskM1, "M1Task"},               {"m2", TaskM2, "M2Task"},
    {"m3", TaskM3, "M3Task"},               {"m4", TaskM4, "M4Task"},
    {"m5", TaskM5, "M5Task"},               {"2e", Task2Exception, "2Exception"},
    {"tr", TaskTraining, "Training"},       {"up", TaskUpdate, "Update"},
    {"ba", TaskBackupNames, "BackupNames"}, {"do", TaskDownloadLog, "DownloadLog"},
    {"nd", TaskNDownloadNames, "NDownloadNam"}, {"oc", TaskOccupancy, "Occupancy"},
    {"op", TaskOperationMsg, "OperationMsg"},
};

// Fields are separated by blanks only; tabs are ordinary characters.
std::string trimBlanks(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::string lower(std::string_view s) { return ToLowerAscii(s); }

bool fitsInt16(double v) { return v >= -32768.0 && v <= 32767.0; }

std::string lineNumber(int index) { return " " + std::to_string(index + 1); }

void padTo(std::string& s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
}

// The period as the task column writes it: no zero before the point, a
// minus sign when negative.
std::string periodText(double v) {
    // The fewest digits that read back as the same number.
    char buf[64];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*G", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    std::string s = buf;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
    return negative ? "-" + s : s;
}

bool digitsOnly(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void ScheduleTable::Clear() {
    for (auto& l : Lines) l = ScheduleLine{};
    LastScheduleLine = -1;
}

const char* ScheduleTaskName(int code) {
    for (const auto& t : kTasks)
        if (t.code == code) return t.name;
    return "";
}

double ScheduleNumber(std::string_view text, bool* overflow) {
    if (overflow) *overflow = false;
    std::string n;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) n += text[i++];
    bool digits = false, point = false;
    for (;; ++i) {
        skip();
        if (i >= text.size()) break;
        char c = text[i];
        if (c >= '0' && c <= '9') {
            n += c;
            digits = true;
        } else if (c == '.' && !point) {
            n += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    // An exponent counts only with at least one digit of its own.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string e = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) e += text[j++];
        std::size_t start = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') e += text[j++];
        if (j > start) n += e;
    }
    double v = std::strtod(n.c_str(), nullptr);
    if (!std::isfinite(v)) {
        if (overflow) *overflow = true;
        return 0;
    }
    return v;
}

std::string ScheduleFileStamp(const std::filesystem::path& path) { return NamesFileStamp(path); }

std::string LastRunDateText(DateValue date) { return FormatMdyDate(date); }

std::string LastRunTimeText(DateValue time) {
    if (!std::isfinite(time)) time = 0;
    long long seconds = std::llround((time - std::floor(time)) * 86400.0) % 86400;
    long long minutes = seconds / 60;
    std::string text = TwoDigits(static_cast<int>(minutes / 60)) + ":" + TwoDigits(static_cast<int>(minutes % 60));
    // Seconds only when there are some, so a time read to the minute is
    // written as it was read.
    if (seconds % 60 != 0) text += ":" + TwoDigits(static_cast<int>(seconds % 60));
    return text;
}

bool ReadLastRunDate(std::string_view text, DateValue& date) {
    std::string t = trimBlanks(text);
    char sep = t.find('/') != std::string::npos ? '/' : '-';
    std::size_t a = t.find(sep);
    std::size_t b = a == std::string::npos ? a : t.find(sep, a + 1);
    if (b == std::string::npos) return false;
    std::string m = t.substr(0, a), d = t.substr(a + 1, b - a - 1), y = t.substr(b + 1);
    if (!digitsOnly(m) || !digitsOnly(d) || !digitsOnly(y) || m.size() > 2 || d.size() > 2 ||
        (y.size() != 2 && y.size() != 4))
        return false;
    int month = std::atoi(m.c_str()), day = std::atoi(d.c_str()), year = std::atoi(y.c_str());
    if (y.size() == 2) year += 2000;
    // Before 1900 the date would not come back from the file as written.
    if (month < 1 || month > 12 || year < 1900 || day < 1 || day > DaysInMonth(year, month)) return false;
    date = MakeDate(year, month, day);
    return true;
}

bool ReadLastRunTime(std::string_view text, DateValue& time) {
    std::string t = lower(trimBlanks(text));
    int pm = -1;  // -1: 24-hour form
    for (const char* suffix : {"am", "pm"}) {
        if (t.size() > 2 && t.compare(t.size() - 2, 2, suffix) == 0) {
            pm = suffix[0] == 'p';
            t = trimBlanks(t.substr(0, t.size() - 2));
        }
    }
    std::size_t a = t.find(':');
    if (a == std::string::npos) return false;
    std::size_t b = t.find(':', a + 1);
    std::string h = t.substr(0, a);
    std::string m = t.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string s = b == std::string::npos ? "0" : t.substr(b + 1);
    if (!digitsOnly(h) || !digitsOnly(m) || !digitsOnly(s) || h.size() > 2 || m.size() > 2 || s.size() > 2)
        return false;
    int hour = std::atoi(h.c_str()), minute = std::atoi(m.c_str()), second = std::atoi(s.c_str());
    if (pm >= 0) {
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    time = MakeTime(hour, minute, second);
    return true;
}

ScheduleReadOutcome ReadScheduleFile(const std::filesystem::path& path, ScheduleTable& table,
                                     const std::string& shownPath) {
    table.Clear();
    ScheduleReadOutcome out;
    auto readError = [&](const std::string& why) {
        out.result = ScheduleReadResult::ReadError;
        out.message = " Error opening to read the file " + shownPath + "  " + why;
        return out;
    };
    auto lineError = [&](const char* text, int index) {
        out.result = ScheduleReadResult::LineError;
        out.message = text + lineNumber(index);
        return out;
    };

    LineReader reader(std::size_t{1} << 16);
    std::string error;
    if (!reader.Open(path, &error)) return readError(error);

    std::string_view raw;
    while (table.LastScheduleLine < ScheduleSlotCount - 1 && reader.Next(raw)) {
        const int i = ++table.LastScheduleLine;
        ScheduleLine& slot = table.Lines[i];
        const std::string line = trimBlanks(DecodeLineBytes(raw));
        if (line.empty() || line[0] == ';') {
            slot.RawText = line.empty() ? ";" : line;
            continue;
        }

        std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;  // one word: ignored
        const std::string days = lower(trimBlanks(line.substr(0, blank)));
        std::string rest = trimBlanks(line.substr(blank + 1));
        for (const auto& d : kDays)
            if (days.find(d.read) != std::string::npos) slot.DayBits = static_cast<int16_t>(slot.DayBits | d.bit);
        if (slot.DayBits == 0) return lineError("Did not find a legitimate day in line ", i);

        blank = rest.find(' ');
        if (blank == std::string::npos) continue;  // days only: the rest is ignored
        const std::string timeField = trimBlanks(rest.substr(0, blank));
        rest = trimBlanks(rest.substr(blank + 1));
        const std::size_t colon = timeField.find(':');
        if (timeField.size() < 4 || colon == std::string::npos || colon < 1)
            return lineError("Did not find a time in line ", i);
        bool overflow = false, overflow2 = false;
        const double hours = ScheduleNumber(std::string_view(timeField).substr(0, colon), &overflow);
        const double minutes = ScheduleNumber(std::string_view(timeField).substr(colon + 1, 2), &overflow2);
        const double time = RoundHalfEven(hours * 100 + minutes);
        if (overflow || overflow2 || !fitsInt16(time)) return readError("Overflow in line" + lineNumber(i));
        slot.ScheduledTime = static_cast<int16_t>(time);
        if (time < 0 || time > 2359) return lineError("Did not find a legitimate time in line ", i);

        slot.ZoneHours = NoScheduleZone;
        const std::size_t g = timeField.find('G');
        if (g != std::string::npos && g + 1 < timeField.size()) {
            const std::string zone = timeField.substr(g + 1);
            if (IsPlainNumber(zone)) {
                const double z = RoundHalfEven(ScheduleNumber(zone, &overflow));
                if (overflow || !fitsInt16(z)) return readError("Overflow in line" + lineNumber(i));
                slot.ZoneHours = static_cast<int16_t>(z);
            }
        }

        blank = rest.find(' ');
        std::string task = rest;
        if (blank != std::string::npos) {
            task = rest.substr(0, blank);
            rest = trimBlanks(rest.substr(blank + 1));
        }
        task = lower(trimBlanks(task));
        for (std::size_t k = 1; k < task.size(); ++k) {
            const double v = ScheduleNumber(std::string_view(task).substr(k), &overflow);
            if (overflow || !(std::fabs(v) <= MaxSchedulePeriodHours)) return readError("Overflow in line" + lineNumber(i));
            if (v != 0) {
                slot.PeriodHours = v;
                break;
            }
        }
        for (const auto& t : kTasks) {
            if (task.rfind(t.keyword, 0) == 0) {
                slot.TaskCode = t.code;
                break;
            }
        }
        if (slot.TaskCode == TaskNone) return lineError("Did not find a report type in line ", i);
        // M1 to M5 are written with their own number, which is all the
        // period such a line can carry back.
        if (slot.TaskCode >= TaskM1 && slot.TaskCode <= TaskM5 && slot.PeriodHours != slot.TaskCode - TaskM1 + 1)
            return readError("\"" + task + "\" in line" + lineNumber(i) + " gives " +
                             ScheduleTaskName(slot.TaskCode) + " a period it cannot keep");

        blank = rest.find(' ');
        if (blank != std::string::npos && blank >= 1) {
            slot.WorkGroup = trimBlanks(rest.substr(0, blank));
            rest = trimBlanks(rest.substr(blank + 1));
            blank = rest.find(' ');
            if (blank == std::string::npos) {
                slot.AddressList = rest;
            } else {
                slot.AddressList = trimBlanks(rest.substr(0, blank));
                rest = trimBlanks(rest.substr(blank + 1));
                blank = rest.find(' ');
                if (blank != std::string::npos && blank >= 1) {
                    const std::string dateText = trimBlanks(rest.substr(0, blank));
                    const std::string timeText = trimBlanks(rest.substr(blank + 1));
                    DateValue date = 0, at = 0;
                    if (!ReadLastRunDate(dateText, date))
                        return readError("\"" + dateText + "\" in line" + lineNumber(i) + " is not a date");
                    if (!ReadLastRunTime(timeText, at))
                        return readError("\"" + timeText + "\" in line" + lineNumber(i) + " is not a time");
                    slot.LastRunDate = date;
                    slot.LastRunTime = at;
                }
            }
        }
        if (slot.WorkGroup.empty()) slot.WorkGroup = "ALL ";
        if (slot.AddressList.empty()) slot.AddressList = "no ";
    }
    if (reader.Failed()) return readError(reader.Error());
    reader.Close();

    while (table.LastScheduleLine >= 2 && table.Lines[table.LastScheduleLine].RawText == ";") --table.LastScheduleLine;
    return out;
}

std::string CanonicalScheduleLine(const ScheduleLine& line) {
    if (!line.RawText.empty()) return line.RawText;
    std::string s;
    for (const auto& d : kDays)
        if (line.DayBits & d.bit) s += d.written;
    s += ' ';
    padTo(s, 15);

    const int minutes = ((line.ScheduledTime / 100) * 60 + line.ScheduledTime % 100) % 1440;
    const int wrapped = minutes < 0 ? minutes + 1440 : minutes;
    s += TwoDigits(wrapped / 60) + ":" + TwoDigits(wrapped % 60);

    if (line.ZoneHours >= -9990 && line.ZoneHours <= 9990) {
        const int z = line.ZoneHours;
        s += "G";
        s += z < 0 ? "-" : "+";
        s += TwoDigits(std::abs(z));
        s += ' ';
    } else {
        s += "     ";
    }

    std::string task = ScheduleTaskName(line.TaskCode);
    if (line.PeriodHours != 0) task += periodText(line.PeriodHours);
    // A name and number of 17 characters or more still leave a blank before
    // the work group, so the line reads back the same.
    if (task.size() >= 17) task += ' ';
    padTo(task, 17);
    s += task;

    s += line.WorkGroup + " ";
    padTo(s, 42);
    s += line.AddressList + " ";
    if (line.LastRunDate > 0) {
        padTo(s, 56);
        s += LastRunDateText(line.LastRunDate) + " " + LastRunTimeText(line.LastRunTime);
    }
    return s;
}

std::string CanonicalScheduleText(const ScheduleTable& table) {
    std::string text;
    for (int i = 0; i <= table.LastScheduleLine; ++i) text += CanonicalScheduleLine(table.Lines[i]) + "\r\n";
    return trimBlanks(text);
}

bool WriteScheduleFile(const std::filesystem::path& path, std::string_view editorText, std::string& error) {
    std::string text;
    text.reserve(editorText.size() + 64);
    for (std::size_t i = 0; i < editorText.size(); ++i) {
        char c = editorText[i];
        if (c == '\r') {
            if (i + 1 < editorText.size() && editorText[i + 1] == '\n') ++i;
            text += '\n';
        } else {
            text += c;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    std::string bytes;
    if (!text.empty()) {
        for (char c : text) {
            if (c == '\n')
                bytes += "\r\n";
            else
                bytes += c;
        }
        bytes += "\r\n";
    }
    // A save cut short by a kill left its temporary file behind; the file
    // itself is whole (old or new). The one writer of the schedule removes
    // such files before it writes.
    RemoveLeftoverRewrites(path);
    return RewriteFileAtomic(path, bytes, &error);
}

}  // namespace velmora
