/*
 * Appends the mail dialogue to a file and masks the credentials, with inAuth_ carried between
 * calls, so lines must arrive in the order spoken.
 */
#include "scheduler/smtp_log.h"

#include <cctype>
#include <ctime>
#include <fstream>

namespace velmora {

namespace {

// Only the text is raised to upper case, so the prefix must be given in capitals.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

void SmtpLog::Open(const std::string& path) {
    path_ = path;
    inAuth_ = false;
}

void SmtpLog::Write(mail::TraceKind kind, const std::string& text) {
    if (path_.empty()) return;
    std::string line = text;
    const char* dir = "  ";
    if (kind == mail::TraceKind::ToServer) {
        dir = ">>";
        if (startsWithNoCase(line, "AUTH ")) {
            size_t mechEnd = line.find(' ', 5);
            // Keeps the mechanism and masks its argument: "AUTH PLAIN abc" is written as "AUTH
            // PLAIN ***".
            line = line.substr(0, mechEnd) + (mechEnd == std::string::npos ? "" : " ***");
            inAuth_ = true;
        } else if (inAuth_) {
            line = "***";
        }
    } else if (kind == mail::TraceKind::FromServer) {
        dir = "<<";
        // A reply starting with 3 asks for more, so masking goes on; any other non-empty reply,
        // such as 235 or 535, ends it.
        if (inAuth_ && !line.empty() && line[0] != '3') inAuth_ = false;
    }
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << stamp() << ' ' << dir << ' ' << line << "\r\n";
}

}  // namespace velmora
