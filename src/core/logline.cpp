#include "core/logline.h"

#include <cmath>

#include "core/display_dates.h"
#include "core/formatting.h"
#include "core/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

bool containsNoCase(const std::string& text, const char* word) {
    return ToLowerAscii(text).find(word) != std::string::npos;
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

std::string clockText(DateValue value) {
    const std::string& sep = host::current().locale().timeSeparator;
    ClockTime t = TimePart(value);
    return TwoDigits(t.hour) + sep + TwoDigits(t.minute) + sep + TwoDigits(t.second);
}

// The columns both kinds of report line begin with: the name, the work
// group and ID, and the date and time of the record.
std::string namesDateAndTime(const LogLine& l) {
    std::string line = l.LName + ", " + l.FName + ", ";
    padTo(line, 26);
    line += l.Workgroup + "-" + l.ID + ", ";
    padTo(line, 48);
    line += DisplayShortDate(l.LogDateTime) + ", ";
    padTo(line, 60);
    line += clockText(l.LogDateTime);
    return line;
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

    // 2.
    if (T.empty()) return false;
    std::string R = T;

    // 3.-4. Names.
    if (!ParseField(R, LName, ",")) return false;
    if (LName == "*") {  // a header or filler line: nothing of it is kept
        LName.clear();
        return false;
    }
    // The first name and the ID may be empty as written (an employee brought
    // in without a first name; an ID "7-" with nothing after the work group).
    if (!ParseFieldMayBeEmpty(R, FName)) return false;

    // 5. Work group, when a dash comes before the next comma.
    std::size_t dash = R.find('-');
    std::size_t comma = R.find(',');
    if (dash != std::string::npos && comma != std::string::npos && dash < comma) ParseField(R, Workgroup, "-");

    // 6.
    if (!ParseFieldMayBeEmpty(R, ID)) return false;
    for (std::string* field : {&LogDateS, &LogTimeS, &WStat, &LStat, &RStat, &WRes, &LRes}) {
        if (!ParseField(R, *field, ",")) return false;
    }

    // 7. Right foot, then station and GMT difference when present.
    if (ParseField(R, RRes, ",")) {
        if (ParseField(R, Station, ",")) {
            if (!ParseField(R, GmtTimeDiff, ",")) GmtTimeDiff = Trim(R);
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
    if (!ParseTimeOfDay(LogTimeS, timeOfDay)) throw LogLineError("The time \"" + LogTimeS + "\" is not a time of day");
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

std::string LogLine::FillLine() {
    std::string line = namesDateAndTime(*this) + ", ";
    padTo(line, 70);
    if (bComFail) {
        line += "Com,   *,   *,      *,      *,      *, ";
    } else if (bExit) {
        line += "Out,   *,   *,      *,      *,      *, ";
    } else {
        line += WStat + ", ";
        padTo(line, 75);
        line += LStat + ", ";
        padTo(line, 80);
        line += RStat + ", ";
        padTo(line, 85);
        line += WRes + ", ";
        padTo(line, 93);
        line += LRes + ", ";
        padTo(line, 101);
        line += RRes + ", ";
    }
    padTo(line, 109);
    line += Station.empty() ? std::string("    , ") : Station + ", ";
    line += GmtTimeDiff.empty() ? std::string("    , ") : GmtTimeDiff + ", ";
    if (ExitDate != 0) {
        ExitDateS = DisplayShortDate(ExitDate);
        std::size_t len = Utf16Length(ExitDateS);
        if (len < 10) line.append(10 - len, ' ');
        line += ExitDateS + ", ";
    } else {
        line += "         -, ";
    }
    padTo(line, 121);
    line += ExitTime != 0 ? clockText(ExitTime) : std::string("       -");
    return line;
}

std::string LogLine::FillOccupancyLine() const {
    std::string line = namesDateAndTime(*this);
    line += Station.empty() ? std::string(",     ") : ",  " + Station;
    if (!GmtTimeDiff.empty()) line += ",  " + GmtTimeDiff;
    return line;
}

}  // namespace velmora
