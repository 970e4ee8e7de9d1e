/*
 * Cuts a semicolon-separated list into trimmed addresses and accepts or refuses it as a whole.
 * MailAddresses runs that parse once, in its constructor, and keeps either the addresses or the
 * fault.
 */
#include "scheduler/mail_addresses.h"

#include "platform/mail/mail_text_check.h"

namespace velmora {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::string> SplitAddressList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop also runs with start equal to the size, as after the last ";" of "a;", where the
    // rest is an empty piece that gets dropped.
    while (start <= list.size()) {
        size_t pos = list.find(';', start);
        std::string one = trim(list.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (!one.empty()) out.push_back(one);
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return out;
}

bool ParseAddressList(const std::string& list, std::vector<std::string>& addresses, std::string& error) {
    addresses = SplitAddressList(list);
    for (const std::string& a : addresses) {
        const std::string fault = mail::AddressFault(a);
        if (!fault.empty()) {
            error = "The To address \"" + mail::Printable(a) + "\" " + fault + "; nothing was sent";
            // One bad address empties the whole result, so a refused list never goes out to its
            // good part.
            addresses.clear();
            return false;
        }
    }
    if (addresses.empty()) {
        error = "The To address list \"" + mail::Printable(list) + "\" names no address; nothing was sent";
        return false;
    }
    return true;
}

// The result can be ignored because an empty fault_ already means the list passed.
MailAddresses::MailAddresses(std::string list) : text_(std::move(list)) { ParseAddressList(text_, addresses_, fault_); }

}  // namespace velmora
