#include "scheduler/report_mail.h"

#include <QDate>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/datetime.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

constexpr size_t kBodyLimit = 2000000;

}  // namespace

std::string ShortDateToday() {
    CivilDate d = DatePart(NowValue());
    QString pattern = QString::fromStdString(host::current().locale().shortDate);
    return QDate(d.year, d.month, d.day).toString(pattern).toStdString();
}

std::string ShortMessageText(const std::string& Msg) { return Msg + " on " + ShortDateToday(); }

ReportMailOutcome ComposeReportMailCases(const std::string& Eadr, const std::string& FName,
                                         const std::string& FcsvName, int EmailAttachments, const std::string& date,
                                         std::vector<ReportMailCase>& cases, std::string& error) {
    cases.clear();
    if (Eadr.size() <= 3 || (FName.empty() && FcsvName.empty())) return ReportMailOutcome::Skip;

    int A = EmailAttachments & 7;
    if (FcsvName.empty() && (EmailAttachments & 2)) A = (EmailAttachments & 5) | 4;

    // The report files as their builder wrote them: a name in another letter
    // case is the same file.
    const std::string txtFile = FName.empty() ? FName : ResolveNoCase(FName).string();
    const std::string csvFile = FcsvName.empty() ? FcsvName : ResolveNoCase(FcsvName).string();
    std::ifstream in(txtFile, std::ios::binary);
    if (FName.empty() || !in) {
        error = FName.empty() ? std::string("No file name was given") : std::string(std::strerror(errno));
        return ReportMailOutcome::OpenFailed;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A report written in UTF-16 is measured and cut as the text it holds.
    if (HasUtf16LeBom(bytes)) bytes = DecodeTextKeepingLineEnds(bytes);
    size_t L = bytes.size();
    std::string R;
    if (L > kBodyLimit) {
        L = kBodyLimit;
        size_t cut = kBodyLimit;
        // Do not end inside a multi-byte character.
        for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++i) --cut;
        R = DecodeLineBytes(std::string_view(bytes).substr(0, cut)) +
            " Remainder of report was too long to send.  This is the first 2000000 characters.  Please see "
            "attachment.";
    } else {
        R = DecodeLineBytes(bytes);
    }

    const bool big = ((A == 3 || A == 5 || A == 6) && L > 1000000) || (A == 7 && L > 330000);
    const std::string plain = FName + " for " + date;
    const std::string csvAttached = FcsvName + " for " + date + " is attached";
    const std::string txtAttached = FName + " for " + date + " is attached";
    auto in3 = [A](int a, int b, int c) { return A == a || A == b || A == c; };

    if (A == 0 || A == 1 || (in3(3, 5, 7) && big)) cases.push_back({1, {plain, A == 0 ? OmitBodyText : R, {}}});
    if (A == 7 && !big) cases.push_back({2, {plain, R, {csvFile, txtFile}}});
    if (A == 6 && !big) cases.push_back({3, {plain, "See attached files", {csvFile, txtFile}}});
    if (A == 3 && !big) cases.push_back({4, {csvAttached, R, {csvFile}}});
    if (A == 5 && !big) cases.push_back({5, {txtAttached, R, {txtFile}}});
    if (A == 2 || (in3(3, 6, 7) && big)) cases.push_back({6, {csvAttached, "See attached .csv file", {csvFile}}});
    if (A == 4 || (in3(5, 6, 7) && big)) cases.push_back({7, {txtAttached, "See attached .txt file", {txtFile}}});
    return ReportMailOutcome::Send;
}

ReportMailOutcome ComposeReportMail(const std::string& Eadr, const std::string& FName, const std::string& FcsvName,
                                    int EmailAttachments, const std::string& date, ReportMail& mail,
                                    std::string& error) {
    std::vector<ReportMailCase> cases;
    ReportMailOutcome outcome = ComposeReportMailCases(Eadr, FName, FcsvName, EmailAttachments, date, cases, error);
    if (outcome == ReportMailOutcome::Send) mail = cases.back().mail;
    return outcome;
}

}  // namespace velmora
