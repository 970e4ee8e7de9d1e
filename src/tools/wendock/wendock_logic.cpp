#include "tools/wendock/wendock_logic.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace velmora::wendock {

namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

struct Leading {
    double value = 0;
    bool radix = false;  // "&H" or "&O" digits: `bits` holds them exactly
    std::uint64_t bits = 0;
};

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

Leading parseLeading(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (!skipped(c)) s += c;
    Leading out;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        std::size_t digits = 0;
        std::uint64_t bits = 0;
        for (std::size_t i = 2; i < s.size() && digitValue(s[i]) < base; ++i, ++digits)
            bits = bits * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(s[i]));
        out.radix = true;
        out.bits = bits;
        // Up to four hex digits (six octal) make a 16-bit value, up to eight
        // (eleven octal) a 32-bit one, both signed.
        const std::size_t short16 = base == 16 ? 4 : 6, long32 = base == 16 ? 8 : 11;
        if (digits <= short16 && bits <= 0xFFFF)
            out.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
        else if (digits <= long32 && bits <= 0xFFFFFFFFu)
            out.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        else
            out.value = static_cast<double>(bits);
        return out;
    }
    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    bool anyDigit = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') number += s[i++], anyDigit = true;
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') number += s[i++], anyDigit = true;
    }
    if (!anyDigit) return out;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        bool expDigit = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') exponent += s[j++], expDigit = true;
        if (expDigit) number += exponent;
    }
    out.value = std::strtod(number.c_str(), nullptr);
    return out;
}

}  // namespace

double LeadingValue(std::string_view text) { return parseLeading(text).value; }

long long RoundToInteger(double value) {
    if (!std::isfinite(value)) return 0;
    double r = std::nearbyint(value);  // round-to-nearest-even, never changed here
    if (r >= 9.2e18) return std::numeric_limits<long long>::max();
    if (r <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(r);
}

long long PortNumberFromText(std::string_view text) { return RoundToInteger(LeadingValue(text)); }

std::string TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string SetupTextForOption(int index) { return index == 0 ? ProductWord : DefaultSettings; }

bool IsProductWord(std::string_view setupText) {
    const std::string t = TrimBlanks(setupText);
    return t == "velmora" || t == "Velmora" || t == "VELMORA";
}

std::string LineSettingsFor(const std::string& setupText) {
    return IsProductWord(setupText) ? std::string(MeterSettings) : setupText;
}

unsigned char ByteForToken(std::string_view token, bool hex) {
    std::string t = TrimBlanks(token);
    if (hex && t.find("&H") == std::string::npos) t = "&H" + t;
    const Leading v = parseLeading(t);
    if (v.radix) return static_cast<unsigned char>(v.bits & 0xFF);
    const double rounded = std::nearbyint(v.value);
    if (!std::isfinite(rounded)) return 0;
    double low = std::fmod(rounded, 256.0);
    if (low < 0) low += 256.0;
    return static_cast<unsigned char>(low);
}

std::string BytesForLine(std::string_view line, bool hex) {
    std::string out;
    std::size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        if (i > start) out += static_cast<char>(ByteForToken(line.substr(start, i - start), hex));
    }
    return out;
}

ReceivedViews FormatReceived(std::string_view bytes, bool hex) {
    static const char* digits = "0123456789ABCDEF";
    ReceivedViews v;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (hex) {
            if (c >= 16) v.values += digits[c >> 4];
            v.values += digits[c & 15];
        } else {
            v.values += std::to_string(c);
        }
        v.values += ' ';
        if (c == 13) {
            v.text += "\r\n";
            v.values += "\r\n";
        } else if (c >= 32 && c < 128) {
            v.text += static_cast<char>(c);
        } else if (c != 10) {
            v.text += '?';
        }
    }
    return v;
}

std::string EventCodeText(int code) { return code == 2 ? std::string() : std::to_string(code); }

std::string FailureText(const std::string& description, int number) {
    return description + ", (Error# " + std::to_string(number) + ")";
}

unsigned char AnsiByteFor(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<unsigned char>(ch);
    // The characters the Western code page keeps in 128 to 159.
    static const char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] != 0 && high[i] == ch) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

}  // namespace velmora::wendock
