// What a report mail and a short message carry: subject, text and attached
// files, chosen by the attachment setting and the report's size, for a
// transport that sends one message per report.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// The text that stands in for the report when the body is to be left out.
inline constexpr const char* OmitBodyText = "Velmora parameters are set to omit body text.";

struct ReportMail {
    std::string subject;
    std::string text;
    std::vector<std::string> attachments;  // the CSV file before the TXT file
};

enum class ReportMailOutcome {
    Send,        // `mail` holds the message
    Skip,        // too short an address list, or no report file: nothing is sent
    OpenFailed,  // the TXT file could not be opened; `error` says why
};

// Applies the guards, reads the TXT file (its text cut at 2,000,000
// characters with a note) and picks the message by the effective attachment
// value and the report's size. `date` is the short date of today.
ReportMailOutcome ComposeReportMail(const std::string& Eadr, const std::string& FName, const std::string& FcsvName,
                                    int EmailAttachments, const std::string& date, ReportMail& mail,
                                    std::string& error);

// Today's date in the system's short date format.
std::string ShortDateToday();

// A short message's subject and text: Msg & " on " & the short date.
std::string ShortMessageText(const std::string& Msg);

// The addresses of a list separated by ";", blanks trimmed, empty ones dropped.
std::vector<std::string> SplitAddressList(const std::string& list);

}  // namespace velmora
