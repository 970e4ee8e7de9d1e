// SmtpLog.txt: the dialogue of the TLS mail client with the server, one
// time-stamped line each. The credential travels in the AUTH exchange only:
// there the client's part (the AUTH command's argument and its answers to
// the server's challenges) is written as "***". Everything else stands as it
// was said, so a server's or the TLS library's text is never mangled.
#pragma once

#include <string>

#include "platform/mail/smtp_session.h"

namespace velmora {

class SmtpLog {
public:
    // Appends to `path`.
    void Open(const std::string& path);
    void Write(mail::TraceKind kind, const std::string& line);
    void Close() { path_.clear(); }

private:
    std::string path_;
    bool inAuth_ = false;
};

}  // namespace velmora
