// The text of an outgoing mail: headers (with a Date and a Message-ID; a
// value that is not plain ASCII as encoded words), the body as plain text or,
// as HTML, the text in a preformatted block, and the attached files as MIME
// parts or, when asked, UU-encoded blocks after the text.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace velmora {

struct MailMessage {
    std::string fromAddress;  // empty: no From header (the local mail system puts its own)
    std::string fromName;
    std::vector<std::string> to;
    std::string subject;
    std::string body;  // UTF-8
    bool html = false;
    int priority = 3;  // 1 high, 3 normal, 5 low
    bool receipt = false;  // ask for a return receipt
    bool uuencode = false;
    std::vector<std::string> attachments;  // file paths; empty ones are skipped
};

// Builds the message with CR LF line ends. False with `error` when an
// attached file cannot be read, or when an address or a header value cannot
// stand in its header (the error names the field).
bool BuildMailText(const MailMessage& message, std::chrono::system_clock::time_point now, std::string& text,
                   std::string& error);

// UU-encoding of a file's bytes as "begin 644 NAME" ... "end" lines.
std::string UuEncode(const std::string& name, const std::string& bytes);

}  // namespace velmora
