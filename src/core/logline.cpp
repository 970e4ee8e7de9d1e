#include "core/logline.h"

#include <cmath>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

// Whether `text` holds the lower-case ASCII `word` in any letter case.
bool containsNoCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == word[k]) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// ParseField on a view of the rest of a line: the same cut, moving the view
// past the field instead of copying what follows it; the field a view of
// the line.
bool cutView(std::string_view& rest, std::string_view& field, char delim) {
    const std::size_t p = rest.find(delim);
    if (p == std::string_view::npos || p == 0) {
        field = {};
        return false;
    }
    field = TrimView(rest.substr(0, p));
    rest = TrimView(rest.substr(p + 1));
    return true;
}

// ParseFieldMayBeEmpty on such a view: a comma first is an empty field.
bool cutViewMayBeEmpty(std::string_view& rest, std::string_view& field) {
    if (!rest.empty() && rest[0] == ',') {
        field = {};
        rest = TrimView(rest.substr(1));
        return true;
    }
    return cutView(rest, field, ',');
}

// The same cuts with the field copied out.
bool cutField(std::string_view& rest, std::string& parsed, char delim) {
    std::string_view field;
    const bool cut = cutView(rest, field, delim);
    parsed.assign(field);
    return cut;
}

bool cutFieldMayBeEmpty(std::string_view& rest, std::string& parsed) {
    std::string_view field;
    const bool cut = cutViewMayBeEmpty(rest, field);
    parsed.assign(field);
    return cut;
}

// Whether a GMT difference is one ParseLine takes: in the range of a 16-bit
// number once rounded. A sign and up to four digits, as the log writer
// writes it, always is.
bool gmtInRange(std::string_view text) {
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t digits = text.size() - i;
    bool plain = digits >= 1 && digits <= 4;
    for (; plain && i < text.size(); ++i) plain = text[i] >= '0' && text[i] <= '9';
    if (plain) return true;
    const double n = RoundHalfEven(LeadingNumberValue(text));
    return n >= -32768.0 && n <= 32767.0;
}

// ParseTimeOfDay, "hh:mm:ss" as the log writer writes it read in place.
bool readTimeOfDay(std::string_view text, DateValue& out) {
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() == 8 && text[2] == ':' && text[5] == ':' && digit(0) && digit(1) && digit(3) && digit(4) &&
        digit(6) && digit(7)) {
        const int h = (text[0] - '0') * 10 + (text[1] - '0');
        const int m = (text[3] - '0') * 10 + (text[4] - '0');
        const int s = (text[6] - '0') * 10 + (text[7] - '0');
        if (h <= 23 && m <= 59 && s <= 59) {
            out = MakeTime(h, m, s);
            return true;
        }
    }
    return ParseTimeOfDay(std::string(text), out);
}

// Appends blanks until the line is n characters long.
void padTo(std::string& line, std::size_t n) {
    std::size_t len = Utf16Length(line);
    if (len < n) line.append(n - len, ' ');
}

void padRight(std::string& s, std::size_t n) { padTo(s, n); }

void padLeft(std::string& s, std::size_t n) {
    std::size_t len = Utf16Length(s);
    if (len < n) s.insert(0, n - len, ' ');
}

// A display line built piece by piece, padded to columns. Its length in
// characters is kept as it grows while every piece is ASCII, so padding
// does not count the whole line again.
class ColumnLine {
public:
    ColumnLine() { text_.reserve(160); }
    ColumnLine& operator<<(std::string_view piece) {
        text_ += piece;
        if (ascii_ && IsAsciiText(piece)) units_ += piece.size();
        else ascii_ = false;
        return *this;
    }
    void PadTo(std::size_t n) {
        const std::size_t len = ascii_ ? units_ : Utf16Length(text_);
        if (len < n) {
            text_.append(n - len, ' ');
            units_ += n - len;
        }
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
    std::size_t units_ = 0;
    bool ascii_ = true;
};

std::string clockText(DateValue value) {
    const std::string& sep = host::current().locale().timeSeparator;
    const ClockTime t = TimePart(value);
    if (t.hour < 0 || t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99)
        return TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second);
    std::string text;
    text.reserve(6 + 2 * sep.size());
    auto two = [&](int v) { text += static_cast<char>('0' + v / 10), text += static_cast<char>('0' + v % 10); };
    two(t.hour), text += sep, two(t.minute), text += sep, two(t.second);
    return text;
}

// The columns both kinds of report line begin with: the name, the work
// group and ID, and the date and time of the record.
void namesDateAndTime(const LogLine& l, ColumnLine& line) {
    line << l.LName << ", " << l.FName << ", ";
    line.PadTo(26);
    line << l.Workgroup << "-" << l.ID << ", ";
    line.PadTo(48);
    line << DisplayShortDate(l.LogDateTime) << ", ";
    line.PadTo(60);
    line << clockText(l.LogDateTime);
}

}  // namespace

bool ParseTimeOfDay(const std::string& text, DateValue& out) {
    std::string s = Trim(text);
    // A trailing AM / PM (any case, with or without a blank before it).
    int meridiem = 0;  // 0 none, 1 AM, 2 PM
    if (s.size() >= 2) {
        std::string tail = ToUpperAscii(s.substr(s.size() - 2));
        if (tail == "AM" || tail == "PM") {
            meridiem = tail == "AM" ? 1 : 2;
            s = Trim(s.substr(0, s.size() - 2));
        }
    }
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        long value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6) {
            value = value * 10 + (s[i] - '0');
            ++i;
        }
        if (i == start || (i < s.size() && s[i] >= '0' && s[i] <= '9')) return false;
        if (count == 3) return false;
        parts[count++] = static_cast<int>(value);
        if (i == s.size()) break;
        if (s[i] != ':') return false;
        ++i;
    }
    if (count < 2 && meridiem == 0) return false;
    int hour = parts[0];
    if (meridiem != 0) {
        if (hour < 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        if (meridiem == 2) hour += 12;
    }
    if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
    out = MakeTime(hour, parts[1], parts[2]);
    return true;
}

bool LogLine::ParseFieldMayBeEmpty(std::string& ToParse, std::string& Parsed) {
    if (!ToParse.empty() && ToParse[0] == ',') {
        Parsed.clear();
        ToParse = Trim(std::string_view(ToParse).substr(1));
        return true;
    }
    return ParseField(ToParse, Parsed, ",");
}

bool LogLine::ParseField(std::string& ToParse, std::string& Parsed, const std::string& Delim) {
    std::size_t p = Delim.empty() ? std::string::npos : ToParse.find(Delim);
    if (p == std::string::npos || p == 0) {
        Parsed.clear();
        return false;
    }
    Parsed = Trim(std::string_view(ToParse).substr(0, p));
    ToParse = Trim(std::string_view(ToParse).substr(p + Delim.size()));
    return true;
}

bool LogLine::ParseLine(const std::string& T) {
    // 1. Clear (the four display texts keep their values).
    LName.clear();
    FName.clear();
    Workgroup.clear();
    ID.clear();
    WStat.clear();
    LStat.clear();
    RStat.clear();
    WRes.clear();
    LRes.clear();
    RRes.clear();
    Station.clear();
    GmtTimeDiff.clear();
    LogDate = LogTime = LogDateTime = 0;
    ExitDate = ExitTime = ExitDateTime = 0;
    iGmtTimeDiff = 0;
    bExit = bComFail = bExitDateAlreadyNoted = false;

    // 2. The rest of the line as a view: each cut moves past its field.
    if (T.empty()) return false;
    std::string_view R = T;

    // 3.-4. Names.
    if (!cutField(R, LName, ',')) return false;
    if (LName == "*") {  // a header or filler line: nothing of it is kept
        LName.clear();
        return false;
    }
    // The first name and the ID may be empty as written (an employee brought
    // in without a first name; an ID "7-" with nothing after the work group).
    if (!cutFieldMayBeEmpty(R, FName)) return false;

    // 5. Work group, when a dash comes before the next comma.
    std::size_t dash = R.find('-');
    std::size_t comma = R.find(',');
    if (dash != std::string::npos && comma != std::string::npos && dash < comma) cutField(R, Workgroup, '-');

    // 6.
    if (!cutFieldMayBeEmpty(R, ID)) return false;
    for (std::string* field : {&LogDateS, &LogTimeS, &WStat, &LStat, &RStat, &WRes, &LRes}) {
        if (!cutField(R, *field, ',')) return false;
    }

    // 7. Right foot, then station and GMT difference when present.
    if (cutField(R, RRes, ',')) {
        if (cutField(R, Station, ',')) {
            if (!cutField(R, GmtTimeDiff, ',')) GmtTimeDiff = Trim(R);
            double n = RoundHalfEven(LeadingNumberValue(GmtTimeDiff));
            if (!(n >= -32768.0 && n <= 32767.0))
                throw LogLineError("The GMT difference \"" + GmtTimeDiff + "\" is out of range");
            iGmtTimeDiff = static_cast<int16_t>(n);
        } else {
            Station = Trim(R);
        }
    } else {
        RRes = Trim(R);
    }

    // 8.
    bComFail = containsNoCase(WStat, "com");
    bExit = containsNoCase(WStat, "out");

    // 9.
    LogDate = ParseMdyDate(LogDateS);
    DateValue timeOfDay = 0;
    if (!readTimeOfDay(LogTimeS, timeOfDay)) throw LogLineError("The time \"" + LogTimeS + "\" is not a time of day");
    LogTime = timeOfDay;
    LogDateTime = LogDate + LogTime;

    // 10.
    for (std::string* s : {&WStat, &LStat, &RStat}) padRight(*s, 3);
    for (std::string* s : {&WRes, &LRes, &RRes}) padLeft(*s, 6);

    // 11.
    if (bExit) {
        ExitDate = LogDate;
        ExitTime = LogTime;
        ExitDateTime = LogDateTime;
    }
    return true;
}

bool LogLine::ReadRecord(std::string_view line, std::string& copy) {
    copy.assign(line);
    try {
        return ParseLine(copy);
    } catch (const LogLineError&) {
        return false;
    }
}

bool LogRecordKeyReader::Read(std::string_view line, LogRecordKey& out) {
    // The steps of ParseLine, in its order.
    out = LogRecordKey{};
    if (line.empty()) return false;
    std::string_view r = line, lastName, firstName, field;
    if (!cutView(r, lastName, ',') || lastName == "*") return false;
    if (!cutViewMayBeEmpty(r, firstName)) return false;
    const std::size_t dash = r.find('-'), comma = r.find(',');
    if (dash != std::string_view::npos && comma != std::string_view::npos && dash < comma)
        cutView(r, out.workgroup, '-');
    if (!cutViewMayBeEmpty(r, out.id)) return false;
    std::string_view dateText, timeText, wrist;
    if (!cutView(r, dateText, ',') || !cutView(r, timeText, ',') || !cutView(r, wrist, ',')) return false;
    for (int i = 0; i < 4; ++i)
        if (!cutView(r, field, ',')) return false;
    if (cutView(r, field, ',') && cutView(r, field, ',')) {
        std::string_view gmt;
        if (!cutView(r, gmt, ',')) gmt = TrimView(r);
        if (!gmtInRange(gmt)) return false;
    }
    out.exit = containsNoCase(wrist, "out");
    if (!dated_ || dateText != dateText_) {
        dateText_.assign(dateText);
        date_ = ParseMdyDate(dateText);
        dated_ = true;
    }
    out.date = date_;
    if (!readTimeOfDay(timeText, out.time)) return false;
    out.dateTime = out.date + out.time;
    return true;
}

std::string LogLine::FillLine() {
    ColumnLine line;
    namesDateAndTime(*this, line);
    line << ", ";
    line.PadTo(70);
    if (bComFail) {
        line << "Com,   *,   *,      *,      *,      *, ";
    } else if (bExit) {
        line << "Out,   *,   *,      *,      *,      *, ";
    } else {
        line << WStat << ", ";
        line.PadTo(75);
        line << LStat << ", ";
        line.PadTo(80);
        line << RStat << ", ";
        line.PadTo(85);
        line << WRes << ", ";
        line.PadTo(93);
        line << LRes << ", ";
        line.PadTo(101);
        line << RRes << ", ";
    }
    line.PadTo(109);
    if (Station.empty()) line << "    , ";
    else line << Station << ", ";
    if (GmtTimeDiff.empty()) line << "    , ";
    else line << GmtTimeDiff << ", ";
    if (ExitDate != 0) {
        ExitDateS = DisplayShortDate(ExitDate);
        std::size_t len = Utf16Length(ExitDateS);
        if (len < 10) line << std::string(10 - len, ' ');
        line << ExitDateS << ", ";
    } else {
        line << "         -, ";
    }
    line.PadTo(121);
    if (ExitTime != 0) line << clockText(ExitTime);
    else line << "       -";
    return line.Take();
}

std::string LogLine::FillOccupancyLine() const {
    ColumnLine line;
    namesDateAndTime(*this, line);
    if (Station.empty()) line << ",     ";
    else line << ",  " << Station;
    if (!GmtTimeDiff.empty()) line << ",  " << GmtTimeDiff;
    return line.Take();
}

}  // namespace velmora
