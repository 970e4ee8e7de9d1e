// SmtpLog.txt: the dialogue of the TLS mail client with the server, one
// time-stamped line each. Whatever carries a credential (the AUTH command and
// the answers to the server's challenges) is written as "***", and the
// password itself never reaches the file in any form.
#pragma once

#include <string>

#include "platform/mail/smtp_session.h"

namespace velmora {

class SmtpLog {
public:
    // Appends to `path`; `secrets` (password, token) are blotted out wherever
    // they would appear.
    void Open(const std::string& path, std::vector<std::string> secrets);
    void Write(mail::TraceKind kind, const std::string& line);
    void Close() { path_.clear(); }

private:
    std::string path_;
    std::vector<std::string> secrets_;
    bool inAuth_ = false;
};

}  // namespace velmora
