#include "scheduler/mail_message.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/credentials.h"
#include "core/textfile.h"

namespace velmora {

namespace {

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80 || c == '\r' || c == '\n') return false;
    return true;
}

// A header value as an encoded word when it is not plain ASCII.
std::string headerText(const std::string& s) {
    if (isAscii(s)) return s;
    return "=?UTF-8?B?" + Base64Encode(s) + "?=";
}

std::string mailbox(const std::string& name, const std::string& address) {
    if (name.empty()) return "<" + address + ">";
    std::string shown;
    if (isAscii(name)) {
        shown = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') shown += '\\';
            shown += c;
        }
        shown += "\"";
    } else {
        shown = headerText(name);
    }
    return shown + " <" + address + ">";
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

std::string quotedName(const std::string& name) {
    if (isAscii(name) && name.find('"') == std::string::npos) return "\"" + name + "\"";
    return "\"" + headerText(name) + "\"";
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

    std::string h;
    h += "Date: " + rfc5322Date(now) + "\r\n";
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
        h += "Content-Type: " + contentTypeOf(f.name) + charset + "; name=" + quotedName(f.name) + "\r\n";
        h += "Content-Transfer-Encoding: base64\r\n";
        h += "Content-Disposition: attachment; filename=" + quotedName(f.name) + "\r\n\r\n";
        h += base64Lines(f.bytes);
    }
    h += "--" + boundary + "--\r\n";
    text = std::move(h);
    return true;
}

}  // namespace velmora
