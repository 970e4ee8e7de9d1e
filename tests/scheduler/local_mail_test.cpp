// E-mail method 0: reports and short messages handed to the local mail
// system, one message per address and per case, through a recording
// stand-in for its submission program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/credentials.h"
#include "core/state.h"
#include "scheduler/mail_transports.h"
#include "scheduler/report_mail.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// One message as the submission program read it.
struct Handed {
    // The recorder script writes each argument followed by a newline, so two arguments a and b
    // arrive here as "a\nb\n".
    std::string args;  // the program's arguments, one per line
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                                              // the text part, decoded
    std::vector<std::pair<std::string, std::string>> attachments;  // file name, bytes
    // The first header with exactly this name wins, case included. A header that is absent and one
    // that is present but empty both give "".
    std::string header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (k == name) return v;
        return "";
    }
};

// Splits at '\n' and leaves any '\r' in place, so the blank line that ends the headers is
// recognised only when it holds nothing at all. Text ending in a newline yields a last empty
// element: "a\nb\n" becomes "a", "b", "". Empty text yields one empty element.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Headers and the base64 payload of one part (or of the whole message).
void readPart(const std::vector<std::string>& ls, size_t& i, std::vector<std::pair<std::string, std::string>>& headers,
              std::string& payload, const std::string& boundary) {
    // On entry i stands on the first header line of the part; on return it stands on the next
    // boundary line or past the end, which lets parse() go straight on with the following part.
    for (; i < ls.size() && !ls[i].empty(); ++i) {
        // A line that starts with white space continues the header before it. It is joined with
        // its leading blank kept, so a file name folded onto a second line is still found in the
        // joined value.
        if ((ls[i][0] == ' ' || ls[i][0] == '\t') && !headers.empty()) {
            headers.back().second += ls[i];
            continue;
        }
        size_t colon = ls[i].find(':');
        // The value begins two characters after the colon, which relies on the "Name: value" form
        // with one space.
        if (colon != std::string::npos) headers.push_back({ls[i].substr(0, colon), ls[i].substr(colon + 2)});
    }
    std::string b64;
    // The first step skips the blank line after the headers. The test compares only the start of a
    // line, so both "--boundary" and the closing "--boundary--" end the payload. With an empty
    // boundary everything up to the end is payload.
    for (++i; i < ls.size() && (boundary.empty() || ls[i].rfind("--" + boundary, 0) != 0); ++i) b64 += ls[i];
    payload = Base64Decode(b64, true);
}

// Reads the message's own headers, then either takes the rest as one base64 text or walks the
// multipart sections through readPart().
Handed parse(const std::string& text, const std::string& args) {
    Handed h;
    h.args = args;
    std::vector<std::string> ls = lines(text);
    size_t i = 0;
    std::string payload;
    std::string boundary;
    // The message's own headers.
    for (; i < ls.size() && !ls[i].empty(); ++i) {
        size_t colon = ls[i].find(':');
        // The continuation test comes before the colon test, so a folded line that happens to
        // contain a colon is not taken for a new header.
        if (ls[i][0] == ' ' && !h.headers.empty())
            h.headers.back().second += ls[i];
        else if (colon != std::string::npos)
            h.headers.push_back({ls[i].substr(0, colon), ls[i].substr(colon + 2)});
    }
    std::string type = h.header("Content-Type");
    size_t b = type.find("boundary=\"");
    if (b == std::string::npos) {
        std::string b64;
        for (++i; i < ls.size(); ++i) b64 += ls[i];
        h.body = Base64Decode(b64, true);
        return h;
    }
    // The marker boundary=" is 10 characters long. For multipart/mixed; boundary="abc" the marker
    // is found at 17, the value starts at 27 and the closing quote is at 30, so the length is 30 -
    // 17 - 10 = 3.
    boundary = type.substr(b + 10, type.find('"', b + 10) - b - 10);
    while (i < ls.size() && ls[i] != "--" + boundary) ++i;
    // Full equality is needed here: the closing line "--boundary--" differs from "--boundary" and
    // so ends the loop, although readPart() stops at either.
    while (i < ls.size() && ls[i] == "--" + boundary) {
        ++i;
        std::vector<std::pair<std::string, std::string>> part;
        readPart(ls, i, part, payload, boundary);
        std::string disposition;
        for (const auto& [k, v] : part)
            if (k == "Content-Disposition") disposition = v;
        // A part with a file name is an attachment, kept in message order; a part without one
        // supplies the body. The marker filename=" also has 10 characters, so the cut works as it
        // does for the boundary.
        size_t fn = disposition.find("filename=\"");
        if (fn == std::string::npos)
            h.body = payload;
        else
            h.attachments.push_back({disposition.substr(fn + 10, disposition.find('"', fn + 10) - fn - 10), payload});
    }
    return h;
}

// Each test gets its own program directory, recorder script and transport. Tests send through the
// transport, then read back what the script stored with handed(), the message boxes from
// host.questions and the status texts from statuses.
class LocalMail : public vtest::QtTest {
protected:
    void SetUp() override {
        // The script counts and writes files in this directory, so it has to exist before the
        // first send.
        fs::create_directory(out());
        // The stand-in keeps each message; it refuses one addressed to
        // fail@..., as a mail system refuses an unknown user.
        program = home.file("sendmail").string();
        // Messages are numbered by the .eml files already present: 000, 001 and so on. The text
        // goes to a .part file first and is renamed last, after .args is written, so an .eml file
        // has its .args beside it. A refused message leaves no file behind, and its number goes to
        // the next one. The failure test expects both the exit status 67 and the error text in the
        // message box.
        home.write("sendmail", "#!/bin/sh\n"
                               "out='" + out().string() + "'\n"
                               "n=$(ls \"$out\" | grep -c '\\.eml$')\n"
                               "f=\"$out/$(printf %03d \"$n\")\"\n"
                               "cat > \"$f.part\"\n"
                               "if grep -qi '^To: <fail@' \"$f.part\"; then\n"
                               "  rm -f \"$f.part\"; echo 'fail@plant.test... User unknown' >&2; exit 67\n"
                               "fi\n"
                               "printf '%s\\n' \"$@\" > \"$f.args\"\n"
                               "mv \"$f.part\" \"$f.eml\"\n");
        ::chmod(program.c_str(), 0755);
        // This state is shared by the whole process, so the values that choose the mail path and
        // the sender are set again for each test.
        SharedState& g = G();
        g.AppDirectory = home.str();
        g.UseSmtp = 0;
        g.EmailMethod = 0;
        g.SmtpSenderAddress = "reports@station.test";
        g.SmtpSenderName = "Velmora report generator (no reply)";
        home.write("DAILY.TXT", "Daily report\r\n");
        home.write("DAILY.CSV", "a,b\r\n");
        transports = std::make_unique<MailTransports>(program);
        transports->SmtpStatusLabel = [this](const std::string& s) { statuses.push_back(s); };
    }
    fs::path out() const { return home.file("out"); }
    // Returns all messages stored since the test began, not just those of the last send; a test
    // that sends several times must keep count of what it has already seen.
    std::vector<Handed> handed() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out()))
            if (e.path().extension() == ".eml") files.push_back(e.path());
        // Directory order is unspecified. The zero-padded three-digit names make sorting by name
        // the same as sorting by order of sending, up to 1000 messages.
        std::sort(files.begin(), files.end());
        std::vector<Handed> result;
        for (const auto& f : files) {
            auto slurp = [](const fs::path& p) {
                std::ifstream in(p, std::ios::binary);
                return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            };
            fs::path args = f;
            // replace_extension changes the copy in args, while f keeps naming the .eml file.
            result.push_back(parse(slurp(f), slurp(args.replace_extension(".args"))));
        }
        return result;
    }
    std::string txt() const { return home.file("DAILY.TXT").string(); }
    std::string csv() const { return home.file("DAILY.CSV").string(); }

    vtest::TempProgramDir home;
    vtest::ScriptedHost host;
    std::string program;
    std::unique_ptr<MailTransports> transports;
    std::vector<std::string> statuses;
};

TEST_F(LocalMail, BigReportWithEveryAttachmentMakesThreeMessagesPerAddressInCaseOrder) {
    // The same value with a 100-character report gives a single message in the next test; the size
    // of the report is what splits it here.
    G().EmailAttachments = 7;
    const std::string report(400000, 'r');  // big for attachment value 7
    home.write("DAILY.TXT", report);
    transports->SendEmailTo("ops@plant.test ; qa@plant.test;chief@plant.test;", txt(), csv());

    std::vector<Handed> m = handed();
    // Three addresses times three messages. The blanks around the first separator are trimmed, and
    // the trailing ";" does not make a fourth address.
    ASSERT_EQ(m.size(), 9u);
    const std::string d = " for " + ShortDateToday();
    const std::vector<std::string> to = {"ops@plant.test", "qa@plant.test", "chief@plant.test"};
    for (size_t a = 0; a < 3; ++a) {
        SCOPED_TRACE(to[a]);
        // Messages are grouped by address, not by kind: for the second address, a = 1, they are
        // numbers 3, 4 and 5.
        const Handed& body = m[a * 3];
        const Handed& csvOnly = m[a * 3 + 1];
        const Handed& txtOnly = m[a * 3 + 2];
        for (const Handed* h : {&body, &csvOnly, &txtOnly}) {
            EXPECT_EQ(h->header("To"), "<" + to[a] + ">");
            EXPECT_EQ(h->header("From"), "\"Velmora report generator (no reply)\" <reports@station.test>");
            // With -t the program takes the recipients from the message headers, so no address
            // appears among the arguments; -oi keeps a line holding a single dot from ending the
            // message.
            EXPECT_EQ(h->args, "-t\n-oi\n");
            EXPECT_FALSE(h->header("Date").empty());
            EXPECT_EQ(h->header("Message-ID").rfind("<", 0), 0u) << h->header("Message-ID");
        }
        EXPECT_NE(body.header("Message-ID"), csvOnly.header("Message-ID"));
        EXPECT_EQ(body.header("Subject"), txt() + d);  // case 1: the report in the text
        EXPECT_EQ(body.body, report);
        EXPECT_TRUE(body.attachments.empty());
        EXPECT_EQ(csvOnly.header("Subject"), csv() + d + " is attached");  // case 6
        EXPECT_EQ(csvOnly.body, " \r\nSee attached .csv file");
        ASSERT_EQ(csvOnly.attachments.size(), 1u);
        EXPECT_EQ(csvOnly.attachments[0], (std::pair<std::string, std::string>{"DAILY.CSV", "a,b\r\n"}));
        EXPECT_EQ(txtOnly.header("Subject"), txt() + d + " is attached");  // case 7
        EXPECT_EQ(txtOnly.body, " \r\nSee attached .txt file");
        ASSERT_EQ(txtOnly.attachments.size(), 1u);
        EXPECT_EQ(txtOnly.attachments[0].first, "DAILY.TXT");
    }
    // One status per address although three messages go out for each, then an empty text that
    // clears the label after the last.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Sending MAPI email to ops@plant.test ...",
                                                  "Sending MAPI email to qa@plant.test ...",
                                                  "Sending MAPI email to chief@plant.test ...", ""}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(transports->SchedulerStopFlag);
}

TEST_F(LocalMail, NoteTextsOfTheSingleCases) {
    struct Case {
        int attachments;
        size_t size;
        std::vector<std::string> texts;  // per message; "R" is the report
        std::vector<size_t> files;       // attachments per message
    };
    // Where there is a note, it starts with as many blanks as the message has attachments: two for
    // both files, one for a single file. Value 6 appears twice because the larger report splits
    // one message with two files into two messages with one file each.
    const std::vector<Case> cases = {
        {7, 100, {"  \r\nR"}, {2}},
        {6, 100, {"  \r\nSee attached files"}, {2}},
        {3, 100, {" \r\nR"}, {1}},
        {5, 100, {" \r\nR"}, {1}},
        {0, 100, {OmitBodyText}, {0}},
        {6, 1000001, {" \r\nSee attached .csv file", " \r\nSee attached .txt file"}, {1, 1}},
    };
    // Messages pile up across the cases. The first five cases leave one each, so the sixth starts
    // at index 5 and expects 7 in total.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("A=" + std::to_string(c.attachments) + " size=" + std::to_string(c.size));
        G().EmailAttachments = static_cast<int16_t>(c.attachments);
        const std::string report(c.size, 'q');
        home.write("DAILY.TXT", report);
        transports->SendEmailTo("ops@plant.test", txt(), csv());
        std::vector<Handed> m = handed();
        ASSERT_EQ(m.size(), seen + c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i) {
            std::string expected = c.texts[i];
            // Replaces a final "R" by the report, provided it is the only "R" in the text: "
            // \r\nR" becomes two blanks, a line break and 100 times 'q'. Texts such as "See
            // attached files" stay as they are.
            if (expected.size() >= 1 && expected.back() == 'R' && expected.find("R") == expected.size() - 1)
                expected = expected.substr(0, expected.size() - 1) + report;
            EXPECT_EQ(m[seen + i].body, expected);
            EXPECT_EQ(m[seen + i].attachments.size(), c.files[i]);
        }
        if (c.attachments == 7) {  // both files: the CSV file first
            EXPECT_EQ(m[seen].attachments[0].first, "DAILY.CSV");
            EXPECT_EQ(m[seen].attachments[1].first, "DAILY.TXT");
        }
        seen = m.size();
    }
}

TEST_F(LocalMail, FailureOnTheSecondAddressKeepsTheFirstAndStopsTheScheduler) {
    G().EmailAttachments = 1;
    transports->SendEmailTo("ops@plant.test;fail@plant.test;qa@plant.test", txt(), csv());
    std::vector<Handed> m = handed();
    // The refused second address ends the whole run: the third is never tried, while the message
    // to the first stays delivered.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].header("To"), "<ops@plant.test>");
    ASSERT_EQ(host.questions.size(), 1u);
    const std::string box = host.questions[0].text;
    // Only the start of the box is compared. It carries the exit status and the text that the
    // script wrote to its error output.
    EXPECT_EQ(box.rfind(" Error1 sending email to fail@plant.test  The mail submission program " + program +
                            " refused the message (status 67): fail@plant.test... User unknown",
                        0),
              0u)
        << box;
    EXPECT_EQ(host.questions[0].buttons, host::Buttons::Ok);
    EXPECT_EQ(statuses.back(), box);
    EXPECT_TRUE(transports->SchedulerStopFlag);

    // A short message fails the same way, with its own text; a later
    // successful send through this transport does not clear the flag.
    host.questions.clear();
    transports->SendEmailMsgTo("fail@plant.test", "LogSort was run");
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text.rfind(" Error2 sending message to email address fail@plant.test  ", 0), 0u);
    transports->SendEmailMsgTo(" ops@plant.test", "LogSort was run");
    m = handed();
    // The two refused sends stored nothing, so the total is the first report plus this short
    // message. The leading blank in the address was dropped.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].header("To"), "<ops@plant.test>");
    EXPECT_EQ(m[1].header("Subject"), "LogSort was run on " + ShortDateToday());
    EXPECT_EQ(m[1].body, "LogSort was run on " + ShortDateToday());
    EXPECT_TRUE(transports->SchedulerStopFlag);
}

TEST_F(LocalMail, GuardsMissingProgramUnreadableReportAndUnsafeAddresses) {
    // Too short an address list or nothing to send: nothing at all.
    transports->SendEmailMsgTo("a@b", "x");
    transports->SendEmailMsgTo("ops@plant.test", "");
    transports->SendEmailTo("ops@plant.test", "", "");
    EXPECT_TRUE(handed().empty());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(transports->SchedulerStopFlag);

    // An address that would add a header line or a second recipient is
    // refused, and nothing goes out for it.
    // The message names the field and shows no line break of its own.
    transports->SendEmailMsgTo("ok@plant.test;ops@plant.test\r\nBcc: spy@else.test", "LogSort was run");
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].text.find("The To address \"ops@plant.test??Bcc: spy@else.test\" holds a line break; "
                                          "nothing was sent"),
              std::string::npos)
        << host.questions[0].text;
    EXPECT_EQ(host.questions[0].text.find_first_of("\r\n"), std::string::npos);
    // Only ";" separates addresses, so the comma leaves this as one address holding a forbidden
    // character.
    transports->SendEmailMsgTo("ops@plant.test, spy@else.test", "LogSort was run");
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_NE(host.questions[1].text.find("holds the character \",\""), std::string::npos) << host.questions[1].text;
    // The list is checked as a whole before the first message goes out, unlike a refusal by the
    // program, which leaves earlier messages delivered.
    EXPECT_TRUE(handed().empty());  // not even to the good address before the bad one

    // The report file cannot be opened.
    host.questions.clear();
    statuses.clear();
    // Sending does not clear the flag, so it is reset by hand; otherwise the check below could
    // pass because of an earlier failure.
    transports->SchedulerStopFlag = false;
    transports->SendEmailTo("ops@plant.test", home.file("gone.txt").string(), csv());
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text,
              " Error opening (while sending email) the file " + home.file("gone.txt").string() +
                  "  No such file or directory");
    // The error is the sole status: the report is opened before any "Sending" text for an address
    // appears.
    EXPECT_EQ(statuses, std::vector<std::string>{host.questions[0].text});
    EXPECT_TRUE(transports->SchedulerStopFlag);

    // No mail system installed: a list without addresses asks nothing of it
    // and stops nothing; a real one is refused, naming what is missing.
    host.questions.clear();
    // The flag belongs to each transport. This one starts with it clear, although the other
    // transport's flag is still set from the failure above.
    MailTransports none(home.file("no-sendmail").string());
    none.SendEmailMsgTo("no ", "Names file was backed up");
    none.SendEmailTo("no ", txt(), csv());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(none.SchedulerStopFlag);
    none.SendEmailMsgTo("ops@plant.test", "LogSort was run");
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, " Error2b no sendmail program was found, make sure a mail transfer agent is "
                                      "installed,   The mail submission program " +
                                          home.file("no-sendmail").string() + " is not installed");
    EXPECT_TRUE(none.SchedulerStopFlag);
    EXPECT_TRUE(handed().empty());
}

}  // namespace
}  // namespace velmora
