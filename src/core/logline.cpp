#include "core/logline.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A display line built piece by piece, padded to columns, then handed to
// the string it is given by End() (the string keeps its room from one line
// to the next). The pieces are gathered in a buffer of the line's own and
// copied there without a call for each. Its length in characters is kept
// as it grows while every piece is ASCII, so padding does not count the
// whole line again: the texts written here are, and a record's fields are
// where the whole line was found to be.
class ColumnLine {
public:
    explicit ColumnLine(std::string& text, bool fieldsAscii = false) : text_(text), fieldsAscii_(fieldsAscii) {}
    ColumnLine(const ColumnLine&) = delete;
    ColumnLine& operator=(const ColumnLine&) = delete;

    // A text of this file's own, ASCII.
    template <std::size_t N>
    ColumnLine& operator<<(const char (&text)[N]) {
        put(std::string_view(text, N - 1), true);
        return *this;
    }
    ColumnLine& operator<<(std::string_view piece) {
        put(piece, IsAsciiText(piece));
        return *this;
    }
    // A field of the record.
    ColumnLine& Field(std::string_view field) {
        put(field, fieldsAscii_ || IsAsciiText(field));
        return *this;
    }
    void PadTo(std::size_t n) {
        const std::size_t len = ascii_ ? units_ : Utf16Length(all());
        if (len < n) blanks(n - len);
    }
    // A field with blanks after it (before it) up to n characters of its own.
    ColumnLine& PaddedRight(std::string_view field, std::size_t n) {
        const bool ascii = fieldsAscii_ || IsAsciiText(field);
        put(field, ascii);
        const std::size_t len = ascii ? field.size() : Utf16Length(field);
        if (len < n) blanks(n - len);
        return *this;
    }
    ColumnLine& PaddedLeft(std::string_view field, std::size_t n) {
        const bool ascii = fieldsAscii_ || IsAsciiText(field);
        const std::size_t len = ascii ? field.size() : Utf16Length(field);
        if (len < n) blanks(n - len);
        put(field, ascii);
        return *this;
    }
    // A time of day as hh, mm and ss between the locale's time separators.
    void Clock(const ClockTime& t);
    // The line is done: the string holds it.
    void End() {
        if (!long_) text_.assign(buf_, size_);
    }

private:
    [[gnu::always_inline]] void put(std::string_view piece, bool ascii) {
        if (ascii_) {
            if (ascii) units_ += piece.size();
            else ascii_ = false;
        }
        if (!long_ && piece.size() <= sizeof buf_ - size_) [[likely]] {
            copyShort(buf_ + size_, piece.data(), piece.size());
            size_ += piece.size();
            return;
        }
        // A line longer than the buffer (names of great length) is built
        // in the string itself from here on.
        if (!long_) text_.assign(buf_, size_), long_ = true;
        text_ += piece;
    }
    void blanks(std::size_t n) {
        static constexpr std::string_view run = "                                                                ";
        for (; n > run.size(); n -= run.size()) put(run, true);
        put(run.substr(0, n), true);
    }
    std::string_view all() const { return long_ ? std::string_view(text_) : std::string_view(buf_, size_); }
    // A copy of a few bytes, as most pieces are, in two moves that overlap.
    [[gnu::always_inline]] static void copyShort(char* to, const char* from, std::size_t n) {
        if (n >= 8 && n <= 16) {
            std::uint64_t a, b;
            std::memcpy(&a, from, 8), std::memcpy(&b, from + n - 8, 8);
            std::memcpy(to, &a, 8), std::memcpy(to + n - 8, &b, 8);
        } else if (n >= 4 && n < 8) {
            std::uint32_t a, b;
            std::memcpy(&a, from, 4), std::memcpy(&b, from + n - 4, 4);
            std::memcpy(to, &a, 4), std::memcpy(to + n - 4, &b, 4);
        } else if (n < 4) {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, from, n);
        }
    }

    std::string& text_;
    const bool fieldsAscii_;
    char buf_[256];
    std::size_t size_ = 0;
    bool long_ = false;      // the line is in text_, not in buf_
    std::size_t units_ = 0;  // its length while ascii_
    bool ascii_ = true;
};

std::string clockText(const ClockTime& t) {
    const std::string& sep = host::current().locale().timeSeparator;
    return TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second);
}

void ColumnLine::Clock(const ClockTime& t) {
    const std::string& sep = host::current().locale().timeSeparator;
    if (t.hour < 0 || t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99 ||
        sep.size() != 1 || !IsAsciiText(sep)) {
        *this << clockText(t);
        return;
    }
    const char text[8] = {static_cast<char>('0' + t.hour / 10),   static_cast<char>('0' + t.hour % 10),   sep[0],
                          static_cast<char>('0' + t.minute / 10), static_cast<char>('0' + t.minute % 10), sep[0],
                          static_cast<char>('0' + t.second / 10), static_cast<char>('0' + t.second % 10)};
    put(std::string_view(text, 8), true);
}

// The columns both kinds of report line begin with: the name, the work
// group and ID, and the date and time of the record.
// `clock`, where given, is the time of day of dateTime as read.
void namesDateAndTime(std::string_view lastName, std::string_view firstName, std::string_view workgroup,
                      std::string_view id, DateValue dateTime, ColumnLine& line, const ClockTime* clock = nullptr) {
    line.Field(lastName) << ", ";
    line.Field(firstName) << ", ";
    line.PadTo(26);
    line.Field(workgroup) << "-";
    line.Field(id) << ", ";
    line.PadTo(48);
    line << DisplayShortDateView(dateTime) << ", ";
    line.PadTo(60);
    line.Clock(clock ? *clock : TimePart(dateTime));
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
    else line.Field(f.station) << ", ";
    if (f.gmt.empty()) line << "    , ";
    else line.Field(f.gmt) << ", ";
    if (f.exitDate != 0) {
        const std::string_view date = DisplayShortDateView(f.exitDate);
        std::size_t len = Utf16Length(date);
        if (len < 10) line << std::string_view("          ", 10 - len);
        line << date << ", ";
    } else {
        line << "         -, ";
    }
    line.PadTo(121);
    if (f.exitTime != 0) line.Clock(TimePart(f.exitTime));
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
// The commas of the line's first bytes are marked at the start, a bit a
// byte, sixteen bytes at a time: every cut then finds its comma in one
// step instead of a look along the field.
class FieldCutter {
public:
    explicit FieldCutter(std::string_view line)
        : begin_(line.data()), at_(line.data()), end_(line.data() + line.size()) {
        markCommas();
    }
    // The rest of the line from `from` on, its blanks first skipped, as
    // after a cut that ended there.
    FieldCutter(std::string_view line, std::size_t from) : FieldCutter(line.substr(from)) {
        while (at_ != end_ && blank(*at_)) ++at_;
    }

    bool Cut(std::string_view& field, char delim) {
        const char* d = delim == ',' ? findComma(at_) : find(at_, delim);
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
        const char* comma = findComma(at_);
        if (comma == end_) return false;
        const char* c = at_;
        while (c != comma && *c != '-') ++c;
        return c != comma;
    }
    std::string_view Rest() const { return TrimView(std::string_view(at_, static_cast<std::size_t>(end_ - at_))); }

private:
    static bool blank(char c) { return c == ' ' || c == '\t'; }

    static constexpr std::size_t Marked = 256;  // the bytes the marks cover at most
    void markCommas() {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end_ - begin_), Marked);
        marked_ = n;
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i comma = _mm_set1_epi8(',');
        auto bitsAt = [&](std::size_t k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin_ + k));
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))));
        };
        for (; i + 16 <= n; i += 16) commas_[i >> 6] |= bitsAt(i) << (i & 63);
        if (i < n && n >= 16) {
            // The last few bytes, from the sixteen that end the marked part.
            const std::uint64_t bits = bitsAt(n - 16) >> (16 - (n - i));
            commas_[i >> 6] |= bits << (i & 63);  // i is a multiple of 16: within one word
            i = n;
        }
#endif
        for (; i < n; ++i)
            if (begin_[i] == ',') commas_[i >> 6] |= std::uint64_t{1} << (i & 63);
    }
    // The first ',' from `from` on, or end_.
    const char* findComma(const char* from) const {
        const std::size_t offset = static_cast<std::size_t>(from - begin_);
        if (offset >= marked_) return find(from, ',');
        std::size_t w = offset >> 6;
        std::uint64_t bits = commas_[w] & (~std::uint64_t{0} << (offset & 63));
        for (;;) {
            if (bits) return begin_ + (w << 6) + __builtin_ctzll(bits);
            if (++w << 6 >= marked_) break;
            bits = commas_[w];
        }
        return find(begin_ + marked_, ',');
    }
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
    const char* begin_;
    const char* at_;
    const char* end_;
    std::size_t marked_ = 0;
    std::uint64_t commas_[Marked / 64] = {};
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
    if (IsWrittenMdyDate(dateText)) {
        // The form the log writer writes has a look-up of its own.
        date = ParseLogDate(dateText);
    } else {
        if (!dated_ || dateText != dateText_) {
            dateText_.assign(dateText);
            date_ = ParseLogDate(dateText);
            dated_ = true;
        }
        date = date_;
    }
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
    ColumnLine columns(out, IsAsciiText(line));
    fillLine(f, columns);
    columns.End();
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
    line.End();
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
    line.End();
    return text;
}

}  // namespace velmora
