#include "core/logline.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
    // Looked for byte by byte: a field is a few characters long, shorter
    // than what a call to find costs.
    std::size_t p = 0;
    while (p < rest.size() && rest[p] != delim) ++p;
    if (p == rest.size() || p == 0) {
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

// ParseTimeOfDay, "hh:mm:ss" as the log writer writes it read in place,
// its hours, minutes and seconds then also in `clock` where given (else
// the hour there is -1).
bool readTimeOfDay(std::string_view text, DateValue& out, ClockTime* clock = nullptr) {
    if (clock) clock->hour = -1;
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() == 8 && text[2] == ':' && text[5] == ':' && digit(0) && digit(1) && digit(3) && digit(4) &&
        digit(6) && digit(7)) {
        const int h = (text[0] - '0') * 10 + (text[1] - '0');
        const int m = (text[3] - '0') * 10 + (text[4] - '0');
        const int s = (text[6] - '0') * 10 + (text[7] - '0');
        if (h <= 23 && m <= 59 && s <= 59) {
            out = MakeTime(h, m, s);
            if (clock) *clock = ClockTime{h, m, s};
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

// A display line built piece by piece, padded to columns, in the string
// it is given (which keeps its room from one line to the next). Its length
// in characters is kept as it grows while every piece is ASCII, so padding
// does not count the whole line again.
class ColumnLine {
public:
    explicit ColumnLine(std::string& text) : text_(text) {
        text_.clear();
        text_.reserve(160);
    }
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
    // A field with blanks after it (before it) up to n characters of its own.
    ColumnLine& PaddedRight(std::string_view field, std::size_t n) {
        *this << field;
        const std::size_t len = ascii_ ? field.size() : Utf16Length(field);
        if (len < n) text_.append(n - len, ' '), units_ += n - len;
        return *this;
    }
    ColumnLine& PaddedLeft(std::string_view field, std::size_t n) {
        const std::size_t len = IsAsciiText(field) ? field.size() : Utf16Length(field);
        if (len < n) text_.append(n - len, ' '), units_ += n - len;
        return *this << field;
    }

private:
    std::string& text_;
    std::size_t units_ = 0;
    bool ascii_ = true;
};

std::string clockText(const ClockTime& t) {
    const std::string& sep = host::current().locale().timeSeparator;
    if (t.hour < 0 || t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99)
        return TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second);
    std::string text;
    text.reserve(6 + 2 * sep.size());
    auto two = [&](int v) { text += static_cast<char>('0' + v / 10), text += static_cast<char>('0' + v % 10); };
    two(t.hour), text += sep, two(t.minute), text += sep, two(t.second);
    return text;
}

std::string clockText(DateValue value) { return clockText(TimePart(value)); }

// The columns both kinds of report line begin with: the name, the work
// group and ID, and the date and time of the record.
// `clock`, where given, is the time of day of dateTime as read.
void namesDateAndTime(std::string_view lastName, std::string_view firstName, std::string_view workgroup,
                      std::string_view id, DateValue dateTime, ColumnLine& line, const ClockTime* clock = nullptr) {
    line << lastName << ", " << firstName << ", ";
    line.PadTo(26);
    line << workgroup << "-" << id << ", ";
    line.PadTo(48);
    line << DisplayShortDate(dateTime) << ", ";
    line.PadTo(60);
    line << (clock ? clockText(*clock) : clockText(dateTime));
}

// What the fixed-column display line of a record shows.
struct DisplayFields {
    std::string_view lastName, firstName, workgroup, id;
    DateValue dateTime = 0;
    // The time of day of dateTime as the line gave it (the hour -1 when
    // it is to be taken from dateTime): the same seconds, with no rounding.
    ClockTime clock{-1, 0, 0};
    bool comFail = false, exit = false;
    std::string_view wrist, left, right, wristMegs, leftMegs, rightMegs, station, gmt;
    DateValue exitDate = 0, exitTime = 0;
};

void fillLine(const DisplayFields& f, ColumnLine& line) {
    namesDateAndTime(f.lastName, f.firstName, f.workgroup, f.id, f.dateTime, line, f.clock.hour >= 0 ? &f.clock : nullptr);
    line << ", ";
    line.PadTo(70);
    if (f.comFail) {
        line << "Com,   *,   *,      *,      *,      *, ";
    } else if (f.exit) {
        line << "Out,   *,   *,      *,      *,      *, ";
    } else {
        // The statuses as ParseLine pads them (three characters, blanks
        // after), the resistances likewise (six, blanks before).
        line.PaddedRight(f.wrist, 3) << ", ";
        line.PadTo(75);
        line.PaddedRight(f.left, 3) << ", ";
        line.PadTo(80);
        line.PaddedRight(f.right, 3) << ", ";
        line.PadTo(85);
        line.PaddedLeft(f.wristMegs, 6) << ", ";
        line.PadTo(93);
        line.PaddedLeft(f.leftMegs, 6) << ", ";
        line.PadTo(101);
        line.PaddedLeft(f.rightMegs, 6) << ", ";
    }
    line.PadTo(109);
    if (f.station.empty()) line << "    , ";
    else line << f.station << ", ";
    if (f.gmt.empty()) line << "    , ";
    else line << f.gmt << ", ";
    if (f.exitDate != 0) {
        const std::string& date = DisplayShortDate(f.exitDate);
        std::size_t len = Utf16Length(date);
        if (len < 10) line << std::string_view("          ", 10 - len);
        line << date << ", ";
    } else {
        line << "         -, ";
    }
    line.PadTo(121);
    if (f.exitTime != 0) line << clockText(f.exitTime);
    else line << "       -";
}

// The fields of a record as ParseLine cuts them, as views of the line;
// false where ParseLine refuses the line before it reads its date and time
// (a GMT difference out of range included).
struct RecordViews {
    std::string_view lastName, firstName, workgroup, id, date, time, wrist, left, right, wristMegs, leftMegs,
        rightMegs, station, gmt;
};

// The cuts of cutView and cutViewMayBeEmpty in one pass along a line:
// the rest of the line is what lies from `at` to the end, the blanks after
// a cut skipped (those at the end of the line are never part of a field).
class FieldCutter {
public:
    explicit FieldCutter(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}
    // The rest of the line from `from` on, its blanks first skipped, as
    // after a cut that ended there.
    FieldCutter(std::string_view line, std::size_t from) : FieldCutter(line.substr(from)) {
        while (at_ != end_ && blank(*at_)) ++at_;
    }

    bool Cut(std::string_view& field, char delim) {
        const char* d = find(at_, delim);
        if (d == end_ || d == at_) {
            field = {};
            return false;
        }
        const char* first = at_;
        const char* last = d;
        while (first != last && blank(*first)) ++first;
        while (last != first && blank(last[-1])) --last;
        field = std::string_view(first, static_cast<std::size_t>(last - first));
        at_ = d + 1;
        while (at_ != end_ && blank(*at_)) ++at_;
        return true;
    }
    bool CutMayBeEmpty(std::string_view& field) {
        if (at_ != end_ && *at_ == ',') {
            field = {};
            ++at_;
            while (at_ != end_ && blank(*at_)) ++at_;
            return true;
        }
        return Cut(field, ',');
    }
    // Whether a '-' comes before the first ',' of the rest, and a ',' after it.
    bool DashBeforeComma() const {
        const char* c = at_;
        while (c != end_ && *c != '-' && *c != ',') ++c;
        if (c == end_ || *c == ',') return false;
        while (c != end_ && *c != ',') ++c;
        return c != end_;
    }
    std::string_view Rest() const { return TrimView(std::string_view(at_, static_cast<std::size_t>(end_ - at_))); }

private:
    static bool blank(char c) { return c == ' ' || c == '\t'; }
    // The first `delim` from `from` on, or end_; eight bytes at a time
    // where eight are left (the columns are padded with blanks).
    const char* find(const char* from, char delim) const {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const std::uint64_t pattern = ones * static_cast<unsigned char>(delim);
        while (end_ - from >= 8) {
            std::uint64_t word;
            std::memcpy(&word, from, 8);
            const std::uint64_t x = word ^ pattern;
            const std::uint64_t found = (x - ones) & ~x & highs;
            if (found) return from + (__builtin_ctzll(found) >> 3);
            from += 8;
        }
        while (from != end_ && *from != delim) ++from;
        return from;
    }
    const char* at_;
    const char* end_;
};

// The fields after the date, the cutter past its comma.
bool cutRecordTail(FieldCutter& r, RecordViews& v) {
    v.station = v.gmt = {};
    for (std::string_view* field : {&v.time, &v.wrist, &v.left, &v.right, &v.wristMegs, &v.leftMegs})
        if (!r.Cut(*field, ',')) return false;
    if (r.Cut(v.rightMegs, ',')) {
        if (r.Cut(v.station, ',')) {
            if (!r.Cut(v.gmt, ',')) v.gmt = r.Rest();
            if (!gmtInRange(v.gmt)) return false;
        } else {
            v.station = r.Rest();
        }
    } else {
        v.rightMegs = r.Rest();
    }
    return true;
}

bool cutRecord(std::string_view line, RecordViews& v) {
    // The work group a line may lack (the tail clears its own); every other
    // field is cut or the line refused.
    v.workgroup = {};
    if (line.empty()) return false;
    FieldCutter r(line);
    if (!r.Cut(v.lastName, ',') || v.lastName == "*") return false;
    if (!r.CutMayBeEmpty(v.firstName)) return false;
    if (r.DashBeforeComma()) r.Cut(v.workgroup, '-');
    if (!r.CutMayBeEmpty(v.id)) return false;
    if (!r.Cut(v.date, ',')) return false;
    return cutRecordTail(r, v);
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

bool LogRecordKeyReader::readDateAndTime(std::string_view dateText, std::string_view timeText, DateValue& date,
                                         DateValue& time, ClockTime* clock) {
    if (!dated_ || dateText != dateText_) {
        dateText_.assign(dateText);
        date_ = ParseLogDate(dateText);
        dated_ = true;
    }
    date = date_;
    return readTimeOfDay(timeText, time, clock);
}

bool LogRecordKeyReader::Read(std::string_view line, LogRecordKey& out) {
    // The steps of ParseLine, in its order.
    out = LogRecordKey{};
    RecordViews v;
    if (!cutRecord(line, v)) return false;
    out.workgroup = v.workgroup;
    out.id = v.id;
    out.exit = containsNoCase(v.wrist, "out");
    if (!readDateAndTime(v.date, v.time, out.date, out.time)) return false;
    out.dateTime = out.date + out.time;
    return true;
}

bool LogRecordKeyReader::ReadAfterDate(std::string_view line, std::string_view idField, std::size_t dateComma,
                                       DateValue date, LogRecordKey& out) {
    out = LogRecordKey{};
    // The work group and the ID as the whole line's cuts make them of the
    // ID field: a dash that is not its first character ends the work group.
    const std::size_t dash = idField.find('-');
    if (dash != std::string_view::npos && dash != 0) {
        out.workgroup = TrimView(idField.substr(0, dash));
        out.id = TrimView(idField.substr(dash + 1));
    } else {
        out.id = idField;
    }
    RecordViews v;
    FieldCutter r(line, dateComma + 1);
    if (!cutRecordTail(r, v)) return false;
    out.exit = containsNoCase(v.wrist, "out");
    out.date = date;
    if (!readTimeOfDay(v.time, out.time)) return false;
    out.dateTime = out.date + out.time;
    return true;
}

bool LogRecordKeyReader::ReadDisplayLine(std::string_view line, std::string& out, const DateValue* exitDate,
                                         const DateValue* exitTime) {
    RecordViews v;
    DateValue date = 0, time = 0;
    DisplayFields f;
    if (!cutRecord(line, v) || !readDateAndTime(v.date, v.time, date, time, &f.clock)) return false;
    f.lastName = v.lastName, f.firstName = v.firstName, f.workgroup = v.workgroup, f.id = v.id;
    f.dateTime = date + time;
    f.comFail = containsNoCase(v.wrist, "com");
    f.exit = containsNoCase(v.wrist, "out");
    f.wrist = v.wrist, f.left = v.left, f.right = v.right;
    f.wristMegs = v.wristMegs, f.leftMegs = v.leftMegs, f.rightMegs = v.rightMegs;
    f.station = v.station, f.gmt = v.gmt;
    if (f.exit) f.exitDate = date, f.exitTime = time;
    if (exitDate) f.exitDate = *exitDate;
    if (exitTime) f.exitTime = *exitTime;
    ColumnLine columns(out);
    fillLine(f, columns);
    return true;
}

std::string LogLine::FillLine() {
    DisplayFields f;
    f.lastName = LName, f.firstName = FName, f.workgroup = Workgroup, f.id = ID;
    f.dateTime = LogDateTime;
    f.comFail = bComFail, f.exit = bExit;
    f.wrist = WStat, f.left = LStat, f.right = RStat;
    f.wristMegs = WRes, f.leftMegs = LRes, f.rightMegs = RRes;
    f.station = Station, f.gmt = GmtTimeDiff;
    f.exitDate = ExitDate, f.exitTime = ExitTime;
    std::string text;
    ColumnLine line(text);
    fillLine(f, line);
    if (ExitDate != 0) ExitDateS = DisplayShortDate(ExitDate);
    return text;
}

std::string LogLine::FillOccupancyLine() const {
    std::string text;
    ColumnLine line(text);
    namesDateAndTime(LName, FName, Workgroup, ID, LogDateTime, line);
    if (Station.empty()) line << ",     ";
    else line << ",  " << Station;
    if (!GmtTimeDiff.empty()) line << ",  " << GmtTimeDiff;
    return text;
}

}  // namespace velmora
