#include "scheduler/mail_message.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "core/credentials.h"
#include "platform/textfile.h"
#include "platform/mail/mail_text_check.h"

namespace velmora {

namespace {

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Bytes of a UTF-8 text that hold at most `limit` bytes and end on a
// character's boundary.
size_t utf8Cut(const std::string& s, size_t from, size_t limit) {
    size_t end = std::min(s.size(), from + limit);
    if (end == s.size()) return end;
    size_t cut = end;
    while (cut > from && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return cut > from ? cut : end;
}

// A header value that is not plain ASCII as encoded words, each on its own
// folded line and short enough that no line passes 76 characters. A UTF-8
// character is never split between two words, and where the value has a
// blank a word ends just after it, so no word of the text is cut in two
// (some readers keep the fold between two encoded words as a blank).
std::string encodedWords(const std::string& s) {
    constexpr size_t kWordBytes = 39;  // 52 Base64 characters, 64 with the markers
    std::string out;
    for (size_t pos = 0; pos < s.size();) {
        size_t end = utf8Cut(s, pos, kWordBytes);
        if (end < s.size()) {
            const size_t blank = s.rfind(' ', end - 1);
            if (blank != std::string::npos && blank >= pos + kWordBytes / 2) end = blank + 1;
        }
        out += (out.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") + Base64Encode(s.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::string headerText(const std::string& s) { return isAscii(s) ? s : encodedWords(s); }

std::string mailbox(const std::string& name, const std::string& address) {
    if (name.empty()) return "<" + address + ">";
    if (!isAscii(name)) return encodedWords(name) + "\r\n <" + address + ">";
    std::string shown = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') shown += '\\';
        shown += c;
    }
    return shown + "\" <" + address + ">";
}

// The domain a Message-ID names: the sender's, else the station's host.
std::string messageIdDomain(const std::string& fromAddress) {
    const size_t at = fromAddress.rfind('@');
    if (at != std::string::npos && at + 1 < fromAddress.size()) return fromAddress.substr(at + 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
    return "localhost";
}

std::string messageId(const std::string& fromAddress, std::chrono::system_clock::time_point now) {
    static std::mt19937_64 rng{std::random_device{}()};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llx.%016llx",
                  static_cast<unsigned long long>(std::chrono::system_clock::to_time_t(now)),
                  static_cast<unsigned long long>(rng()));
    return "<" + std::string(buf) + ".velmora@" + messageIdDomain(fromAddress) + ">";
}

// The report text in an HTML body: preformatted, so its columns keep their
// places.
std::string htmlBody(const std::string& text) {
    std::string out = "<html><body><pre>";
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out + "</pre></body></html>";
}

std::string base64Lines(const std::string& bytes) {
    std::string b = Base64Encode(bytes), out;
    for (size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
    return out;
}

std::string rfc5322Date(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long off = tm.tm_gmtoff / 60;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 60, off % 60);
    return buf;
}

// Text with every line end as CR LF.
std::string crlf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 40);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string contentTypeOf(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".txt") return "text/plain";
    if (ext == ".csv") return "text/csv";
    if (ext == ".pdf") return "application/pdf";
    return "application/octet-stream";
}

// A file name as a MIME parameter: quoted when it is plain ASCII, else in
// the form for non-ASCII parameter values (UTF-8, percent-encoded).
std::string nameParameter(const char* parameter, const std::string& name) {
    bool plain = isAscii(name);
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') plain = false;
    if (plain) return std::string(parameter) + "=\"" + name + "\"";
    static const char* hex = "0123456789ABCDEF";
    std::string out = std::string(parameter) + "*=UTF-8''";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A parameter after the value before it: on the same line when it is
// quoted plain text, on a folded line of its own in the encoded form (which
// can be long).
std::string parameterAfter(const std::string& parameter) {
    return (parameter.find("*=") == std::string::npos ? "; " : ";\r\n ") + parameter;
}

// Whatever could not stand in the header it goes into, named by its field.
bool checkHeaders(const MailMessage& m, std::string& error) {
    auto refuse = [&error](const std::string& field, const std::string& value, const std::string& fault) {
        error = "The " + field + " \"" + mail::Printable(value) + "\" " + fault + "; nothing was sent";
        return false;
    };
    std::string fault;
    if (!m.fromAddress.empty() && !(fault = mail::AddressFault(m.fromAddress)).empty())
        return refuse("sender address", m.fromAddress, fault);
    if (!(fault = mail::HeaderValueFault(m.fromName)).empty()) return refuse("sender name", m.fromName, fault);
    for (const auto& a : m.to)
        if (!(fault = mail::AddressFault(a)).empty()) return refuse("To address", a, fault);
    if (!(fault = mail::HeaderValueFault(m.subject)).empty()) return refuse("subject", m.subject, fault);
    return true;
}

}  // namespace

std::string UuEncode(const std::string& name, const std::string& bytes) {
    auto enc = [](int v) { return static_cast<char>(v ? (v & 0x3F) + 0x20 : '`'); };
    std::string out = "begin 644 " + name + "\r\n";
    for (size_t i = 0; i < bytes.size(); i += 45) {
        size_t n = std::min<size_t>(45, bytes.size() - i);
        out += enc(static_cast<int>(n));
        for (size_t j = 0; j < n; j += 3) {
            unsigned char a = bytes[i + j];
            unsigned char b = j + 1 < n ? bytes[i + j + 1] : 0;
            unsigned char c = j + 2 < n ? bytes[i + j + 2] : 0;
            out += enc(a >> 2);
            out += enc(((a << 4) | (b >> 4)) & 0x3F);
            out += enc(((b << 2) | (c >> 6)) & 0x3F);
            out += enc(c & 0x3F);
        }
        out += "\r\n";
    }
    out += "`\r\nend\r\n";
    return out;
}

bool BuildMailText(const MailMessage& m, std::chrono::system_clock::time_point now, std::string& text,
                   std::string& error) {
    struct File {
        std::string name, bytes;
    };
    std::vector<File> files;
    for (const auto& path : m.attachments) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "Could not read the attachment " + path + "  " + std::strerror(errno);
            return false;
        }
        files.push_back({std::filesystem::path(path).filename().string(),
                         std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }

    if (!checkHeaders(m, error)) return false;
    std::string h;
    h += "Date: " + rfc5322Date(now) + "\r\n";
    h += "Message-ID: " + messageId(m.fromAddress, now) + "\r\n";
    if (!m.fromAddress.empty()) h += "From: " + mailbox(m.fromName, m.fromAddress) + "\r\n";
    std::string to;
    for (const auto& a : m.to) to += (to.empty() ? "" : ",\r\n ") + ("<" + a + ">");
    h += "To: " + to + "\r\n";
    h += "Subject: " + headerText(m.subject) + "\r\n";
    if (m.priority == 1) h += "X-Priority: 1\r\nImportance: High\r\n";
    if (m.priority == 5) h += "X-Priority: 5\r\nImportance: Low\r\n";
    if (m.receipt) h += "Disposition-Notification-To: <" + m.fromAddress + ">\r\n";
    h += "MIME-Version: 1.0\r\n";

    const std::string bodyType = std::string(m.html ? "text/html" : "text/plain") + "; charset=utf-8";
    std::string body = crlf(m.body);
    if (m.uuencode)
        for (const auto& f : files) body += "\r\n\r\n" + UuEncode(f.name, f.bytes);
    if (m.html) body = htmlBody(body);

    if (files.empty() || m.uuencode) {
        h += "Content-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        text = h + base64Lines(body);
        return true;
    }

    std::random_device rd;
    std::string boundary = "=_velmora_" + std::to_string(rd()) + std::to_string(rd());
    h += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    h += "This is a multi-part message in MIME format.\r\n";
    h += "--" + boundary + "\r\nContent-Type: " + bodyType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    h += base64Lines(body);
    for (const auto& f : files) {
        h += "--" + boundary + "\r\n";
        // Report files written in UTF-16 say so, for the mail reader.
        const std::string charset =
            HasUtf16LeBom(f.bytes) && contentTypeOf(f.name).rfind("text/", 0) == 0 ? "; charset=utf-16" : "";
        h += "Content-Type: " + contentTypeOf(f.name) + charset + parameterAfter(nameParameter("name", f.name)) + "\r\n";
        h += "Content-Transfer-Encoding: base64\r\n";
        h += "Content-Disposition: attachment" + parameterAfter(nameParameter("filename", f.name)) + "\r\n\r\n";
        h += base64Lines(f.bytes);
    }
    h += "--" + boundary + "--\r\n";
    text = std::move(h);
    return true;
}

}  // namespace velmora
