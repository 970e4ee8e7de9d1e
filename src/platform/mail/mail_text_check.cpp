#include "platform/mail/mail_text_check.h"

namespace velmora::mail {

namespace {

bool lineBreak(unsigned char c) { return c == '\r' || c == '\n'; }
bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string AddressFault(std::string_view address) {
    if (address.empty()) return "is empty";
    for (unsigned char c : address)
        if (lineBreak(c)) return "holds a line break";
    for (unsigned char c : address)
        if (control(c)) return "holds a control character";
    for (unsigned char c : address)
        if (c == '<' || c == '>' || c == ',' || c == ';') return std::string("holds the character \"") + char(c) + "\"";
    for (unsigned char c : address)
        if (c == ' ') return "holds a blank";
    return {};
}

std::string HeaderValueFault(std::string_view value) {
    for (unsigned char c : value)
        if (lineBreak(c)) return "holds a line break";
    for (unsigned char c : value)
        if (control(c) && c != '\t') return "holds a control character";
    return {};
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) out += control(c) ? '?' : static_cast<char>(c);
    return out;
}

}  // namespace velmora::mail
