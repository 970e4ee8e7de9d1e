/*
 * Prints a pass tag carrying the time, date and employee name, either from a text template or from
 * a fixed set of lines. PrintPassTag picks the form by TagType and builds both texts once from the
 * shared state. Either form then goes line by line to the default printer target as one plain-text
 * job, which is aborted at the first line that fails, and the failure is shown as a message.
 */
#include "testing/passtag.h"

#include <QDate>
#include <QString>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/printer/print_jobs.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

constexpr std::string_view kDatePlaceholder = "---date---";
constexpr std::string_view kNamePlaceholder = "---name---";

void tell(const std::string& text) { ShowMessage(text, 2); }

// Text before the placeholder is trimmed while text after it is kept exactly, so "Name:
// ---name---." with Ann Lee prints as "Name:Ann Lee.".
std::string replaced(std::string_view line, std::size_t at, std::size_t len, const std::string& with) {
    return Trim(line.substr(0, at)) + with + std::string(line.substr(at + len));
}

}  // namespace

// The clock part is always 24-hour with two digits each, such as 09:05:03; only the date follows
// the given pattern.
std::string TagTimeDateText(DateValue now, const std::string& shortDatePattern) {
    ClockTime t = TimePart(now);
    CivilDate d = DatePart(now);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    QString date = QDate(d.year, d.month, d.day).toString(host::toQ(shortDatePattern));
    return std::string(clock) + " " + host::fromQ(date);
}

std::string TagNameText(const std::string& firstName, const std::string& lastName) {
    return firstName + " " + lastName;
}

// A semicolon anywhere in the line drops it, not just one at the start. The date placeholder is
// looked for first and only one replacement is made, so a line holding both keeps its name
// placeholder as plain text.
std::optional<std::string> TemplateTagLine(std::string_view line, const std::string& timeDate,
                                           const std::string& name) {
    if (line.find(';') != std::string_view::npos) return std::nullopt;
    if (auto p = line.find(kDatePlaceholder); p != std::string_view::npos)
        return replaced(line, p, kDatePlaceholder.size(), timeDate);
    if (auto p = line.find(kNamePlaceholder); p != std::string_view::npos)
        return replaced(line, p, kNamePlaceholder.size(), name);
    return std::string(line);
}

// The two empty strings are printed as well, leaving blank lines after the name.
std::vector<std::string> GenericTagLines(const std::string& timeDate, const std::string& name) {
    return {"ESD FOOTWEAR TEST", "   PASS", timeDate, name, "", ""};
}

namespace {

void printTemplateTag(const std::string& timeDate, const std::string& name) {
    const std::string path = ResolveNoCase(G().ZebraTxtPath).string();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        tell("Error opening file" + path);
        return;
    }
    // The whole template is read before a printer target is sought, so a file error never leaves a
    // half-printed job.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        in.close();
        tell("Error reading file" + path);
        return;
    }
    in.close();

    std::string why;
    auto target = printer::DefaultTarget(G().AppDirectory, &why);
    if (!target) {
        tell("Error printing to Zebra printer");
        return;
    }
    printer::TextJob job(*target, "Pass tag", printer::JobKind::PlainText);
    for (const std::string& line : DecodeTextBytes(bytes).lines) {
        std::optional<std::string> printed = TemplateTagLine(line, timeDate, name);
        // No value means the line is left out entirely, whereas an empty template line is still
        // printed.
        if (!printed) continue;
        if (!job.printLine(*printed)) {
            job.abort();
            tell("Error printing to Zebra printer");
            return;
        }
    }
    // The end of the job can fail even after every line was accepted, so its result is checked
    // separately.
    if (!job.end()) tell("Error printing to Zebra printer");
}

void printGenericTag(const std::string& timeDate, const std::string& name) {
    std::string why;
    auto target = printer::DefaultTarget(G().AppDirectory, &why);
    if (!target) {
        tell("Error printing the pass tag: " + why);
        return;
    }
    printer::TextJob job(*target, "Pass tag", printer::JobKind::PlainText);
    for (const std::string& line : GenericTagLines(timeDate, name)) {
        if (!job.printLine(line)) {
            job.abort();
            tell("Error printing the pass tag: " + job.error());
            return;
        }
    }
    if (!job.end()) tell("Error printing the pass tag: " + job.error());
}

}  // namespace

void PrintPassTag() {
    SharedState& g = G();
    if (g.TagType != 1 && g.TagType != 2) return;
    std::string name;
    // An index outside the table still prints a tag; its name line then holds just the single
    // blank that joins two empty names.
    if (g.CurrentEmployeeIndex >= 0 && g.CurrentEmployeeIndex < g.Employees.Slots()) {
        const auto& e = g.Employees[g.CurrentEmployeeIndex];
        name = TagNameText(e.FirstName, e.LastName);
    } else {
        name = TagNameText("", "");
    }
    const std::string timeDate = TagTimeDateText(NowValue(), host::current().locale().shortDate);
    if (g.TagType == 1)
        printTemplateTag(timeDate, name);
    else
        printGenericTag(timeDate, name);
}

}  // namespace velmora
