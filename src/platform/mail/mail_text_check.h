// What may stand in an SMTP command, a mail header or an HTTP header. Text
// that reaches the mail from outside (settings, schedule lines, typed or
// pasted fields, a server's answers) is checked against these before it is
// put on the wire, so no text can add a command, a recipient or a header.
#pragma once

#include <string>
#include <string_view>

namespace velmora::mail {

// Why `address` cannot stand as one address in "MAIL FROM:<...>",
// "RCPT TO:<...>" or a header: "" when it can. Refused are an empty address,
// a line break or any other control character, a blank, and the characters
// that end an address or start the next one ("<", ">", ",", ";").
std::string AddressFault(std::string_view address);

// Why `value` cannot stand in one header line: "" when it can. Refused are a
// line break and every other control character but the tab.
std::string HeaderValueFault(std::string_view value);

// The text as a message may show it: every control character as "?".
std::string Printable(std::string_view text);

}  // namespace velmora::mail
