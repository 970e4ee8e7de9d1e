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

// One of the seven cases of a report mail, numbered as the program's table
// numbers them: 1 body, 2 body and both files, 3 both files, 4 body and CSV,
// 5 body and TXT, 6 CSV only, 7 TXT only.
struct ReportMailCase {
    int number = 0;
    ReportMail mail;
};

// Applies the guards and reads the TXT file as below, and gives every case
// that applies, in the order of the table; a transport that sends several
// messages sends one for each of them.
ReportMailOutcome ComposeReportMailCases(const std::string& Eadr, const std::string& FName,
                                         const std::string& FcsvName, int EmailAttachments, const std::string& date,
                                         std::vector<ReportMailCase>& cases, std::string& error);

// Applies the guards, reads the TXT file (its text cut at 2,000,000
// characters with a note) and picks the message by the effective attachment
// value and the report's size: the last of the cases that apply, as a
// transport that sends one message uses it. `date` is the short date of today.
ReportMailOutcome ComposeReportMail(const std::string& Eadr, const std::string& FName, const std::string& FcsvName,
                                    int EmailAttachments, const std::string& date, ReportMail& mail,
                                    std::string& error);

// Today's date in the system's short date format.
std::string ShortDateToday();

// A short message's subject and text: Msg & " on " & the short date.
std::string ShortMessageText(const std::string& Msg);

}  // namespace velmora
