#include "remotedb/scrub.h"

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/display_dates.h"
#include "core/employee.h"
#include "core/menu_commands.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "mainwindow/dispform.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"
#include "reports/report_files.h"
#include "reports/report_view.h"

namespace velmora {
namespace {

std::string padTo(std::string text, std::size_t width) {
    const std::size_t n = Utf16Length(text);
    if (n < width) text.append(width - n, ' ');
    return text;
}

// Replaces both report files with `txt` and `csv` lines; false (having told
// the user) when either could not be written.
bool writeReport(const std::vector<std::string>& txt, const std::vector<std::string>& csv) {
    const SharedState& g = G();
    ReportFiles files(g.RemovedEmployeesTxtPath, g.RemovedEmployeesCsvPath);
    for (const auto& l : txt) files.TxtLine(l);
    for (const auto& l : csv) files.CsvLine(l);
    std::string error;
    if (files.Write(&error)) return true;
    SetRemoteError(RemoteErrorInfo{-1, "Velmora", error});
    const std::string details = GetErrorDetails();
    if (details.size() > 3) ShowMessage(details, 10);
    ShowMessage("Could not open or write to " + g.RemovedEmployeesTxtPath, 2);
    return false;
}

bool writeFailureForm() { return writeReport({ScrubFailureLine}, {ScrubFailureLine}); }

// Who a record is: the ID part and the names.
using Identity = std::tuple<std::string, std::string, std::string>;
Identity identityOf(const EmployeeRecord& r) { return {GetIdPart(r.EmployeeId), r.LastName, r.FirstName}; }

// True when NAMES.TXT is no longer the file the table was read from.
bool namesChangedOnDisk() {
    const std::string stamp = NamesFileStamp(NamesFilePathNow());
    return !stamp.empty() && stamp != G().NamesFileTimeStamp;
}

void tellNamesChanged() {
    ShowMessage("The names.txt file was changed while the update ran, so no names were removed.", 2);
}

// What the row of one employee says, read before anything is stored.
struct RowValues {
    std::string last, first, badge, group, id;
    std::optional<int16_t> wrist, foot;
    std::optional<DateValue> expiry;
};

enum class Lookup { Found, NotFound };

}  // namespace

std::string RemovedEmployeeTxtLine(const std::string& last, const std::string& first, const std::string& group,
                                   const std::string& id) {
    return padTo(padTo(last + ", " + first, 30) + group + " ", 35) + id + " ";
}

std::string RemovedEmployeeCsvLine(const std::string& last, const std::string& first, const std::string& group,
                                   const std::string& id) {
    return last + ", " + first + ", " + group + ", " + id;
}

void ScrubNamesWithRemoteDb() {
    SharedState& g = G();
    // Until the scrub gets further, the report says it failed.
    if (!writeFailureForm()) return;
    const std::string prefix = Trim(g.RemoteDbSqlReadPrefix);
    if (Utf16Length(g.RemoteDbConnectString) < 3 || Utf16Length(prefix) < 10 || g.EmployeeCount < 1) return;
    // The table the flags stand for is the one on disk; a file that cannot
    // be read is not scrubbed.
    if (!ReadNamesFile()) return;
    const int32_t count = g.EmployeeCount;
    std::vector<char> found(static_cast<std::size_t>(count), 0);
    int32_t foundCount = 0;

    qtwin::Hourglass busy;
    ClearRemoteError();
    auto fail = [&](const char* message) {
        const std::string details = GetErrorDetails();
        if (details.size() > 3) ShowMessage(details, 10);
        busy.Release();
        ShowMessage(message, 2);
    };
    std::unique_ptr<RemoteConnection> connection;
    std::optional<RemoteQuery> query;
    if (!RemoteStep([&] {
            connection = std::make_unique<RemoteConnection>(g.RemoteDbConnectString);
            query.emplace(connection->CreateQuery(prefix + " WHERE " + g.RemoteDbIdField + " = ?"));
        })) {
        query.reset();
        connection.reset();
        return fail("Could not open the remote base.  Please check the connect string in the Setup Remote data base "
                    "window.");
    }

    // One run of the prepared look-up per employee.
    std::optional<RemoteResultSet> rows;
    std::string missing;
    auto lookUp = [&](int32_t i) -> Lookup {
        const EmployeeRecord& r = g.Employees[i];
        const std::string idPart = GetIdPart(r.EmployeeId);
        rows.reset();
        rows.emplace(query->Open({idPart}));
        if (i == 0) {
            missing = MissingEmployeeColumnMessage(*rows);
            if (!missing.empty()) return Lookup::NotFound;
        }
        if (rows->RowCount() == 0 || rows->EndOfRows()) return Lookup::NotFound;
        auto text = [&](const std::string& field) {
            const int column = rows->Column(field);
            if (column < 0) throw std::runtime_error("Item not found in this collection: " + field);
            RemoteValue v = rows->ValueAt(column);
            if (!v) throw std::runtime_error("Invalid use of Null");
            // Compared with and stored as NAMES.TXT holds texts: without commas.
            return RemoveCommas(Trim(*v));
        };
        RowValues v;
        v.id = text(g.RemoteDbIdField);
        if (v.id != idPart) return Lookup::NotFound;
        v.last = text(g.RemoteDbLastNameField);
        v.first = text(g.RemoteDbFirstNameField);
        v.badge = text(g.RemoteDbBadgeField);
        v.group = text(g.RemoteDbGroupField);
        if (v.last != r.LastName && v.badge != r.Badge) return Lookup::NotFound;
        auto mismatch = [](const std::string& t) { return std::runtime_error("Type mismatch: " + t); };
        if (!g.RemoteDbAuxWristUsedField.empty()) {
            const std::string t = text(g.RemoteDbAuxWristUsedField);
            if (!(v.wrist = RemoteWholeNumber(t))) throw mismatch(t);
        }
        if (!g.RemoteDbAuxFootUsedField.empty()) {
            const std::string t = text(g.RemoteDbAuxFootUsedField);
            if (!(v.foot = RemoteWholeNumber(t))) throw mismatch(t);
        }
        if (!g.RemoteDbAuxCertExpireField.empty()) {
            const std::string t = text(g.RemoteDbAuxCertExpireField);
            if (!(v.expiry = RemoteDate(t))) throw mismatch(t);
        }
        g.Employees.Modify(i, [&](EmployeeRecord& m) {
            if (!v.last.empty()) m.LastName = v.last;
            if (!v.first.empty()) m.FirstName = v.first;
            if (!v.badge.empty()) m.Badge = v.badge;
            if (!v.group.empty()) m.EmployeeId = v.group + "-" + v.id;
            if (v.wrist) m.WristEnable = *v.wrist;
            if (v.foot) m.FootEnable = *v.foot;
            if (v.expiry) m.CertExpiration = *v.expiry;
            if (m.WristEnable != 0) m.WristEnable = -1;
            if (m.FootEnable != 0) m.FootEnable = -1;
            m.FullName = m.LastName + ", " + m.FirstName;
        });
        return Lookup::Found;
    };
    bool ran = true;
    for (int32_t i = 0; i < count && ran && missing.empty(); ++i) {
        ran = RemoteStep([&] {
            if (lookUp(i) == Lookup::Found) {
                found[static_cast<std::size_t>(i)] = 1;
                ++foundCount;
            }
        });
    }
    rows.reset();
    query.reset();
    connection.reset();
    if (!missing.empty()) {
        busy.Release();
        ShowMessage(missing, 2);
        return;
    }
    if (!ran) return fail("Problem with remote data base sql query.");

    // Who was not found, by who he is rather than where he stands.
    std::map<Identity, int> notFound;
    for (int32_t i = 0; i < count; ++i)
        if (!found[static_cast<std::size_t>(i)]) ++notFound[identityOf(g.Employees[i])];

    // The refreshed values are kept whether or not anybody goes.
    if (namesChangedOnDisk()) {
        busy.Release();
        ReadNamesFile();
        return tellNamesChanged();
    }
    const NamesWriteResult refreshed = WriteNamesFile();
    if (refreshed != NamesWriteResult::Written) {
        busy.Release();
        if (refreshed == NamesWriteResult::ChangeLost) return tellNamesChanged();
        ShowMessage("The names.txt file could not be rewritten, so no names were removed.", 2);
        return;
    }
    ReadNamesFile();

    // Fewer than half found: nobody goes.
    if (static_cast<double>(foundCount) < static_cast<double>(g.EmployeeCount) / 2.0) {
        busy.Release();
        ShowMessage(ScrubTooFewLine, 2);
        writeReport({ScrubTooFewLine}, {ScrubTooFewLine});
        return;
    }

    // The report first, then every removal in one pass.
    std::vector<std::string> txt = {
        g.CompanyName + " Employees that have been removed from the Velmora data base as of " +
            FormatDatePattern(TodayValue(), "MM-dd-yyyy"),
        "LastName, FirstName            Grp  ID"};
    std::vector<std::string> csv;
    std::vector<EmployeeRecord> kept;
    kept.reserve(static_cast<std::size_t>(g.EmployeeCount));
    for (int32_t i = 0; i < g.EmployeeCount; ++i) {
        const EmployeeRecord& r = g.Employees[i];
        auto it = notFound.find(identityOf(r));
        if (it == notFound.end() || it->second == 0) {
            kept.push_back(r);
            continue;
        }
        --it->second;
        const std::string group = GetGroupPart(r.EmployeeId);
        const std::string id = GetIdPart(r.EmployeeId);
        txt.push_back(RemovedEmployeeTxtLine(r.LastName, r.FirstName, group, id));
        csv.push_back(RemovedEmployeeCsvLine(r.LastName, r.FirstName, group, id));
    }
    if (kept.size() == static_cast<std::size_t>(g.EmployeeCount)) {
        busy.Release();
        writeReport(txt, csv);
        return;
    }
    if (!writeReport(txt, csv)) {
        busy.Release();
        return;
    }
    // Nobody goes when another station changed NAMES.TXT meanwhile.
    if (namesChangedOnDisk()) {
        busy.Release();
        ReadNamesFile();
        writeFailureForm();
        return tellNamesChanged();
    }
    const int32_t remaining = static_cast<int32_t>(kept.size());
    g.Employees.TakeOver(std::move(kept));
    g.EmployeeCount = remaining;
    if (g.CurrentEmployeeIndex >= g.EmployeeCount) g.CurrentEmployeeIndex = g.EmployeeCount - 1;
    const NamesWriteResult removed = WriteNamesFile();
    if (removed != NamesWriteResult::Written) {
        // The file keeps everybody; so must the table and the report.
        busy.Release();
        if (removed == NamesWriteResult::NotWritten) ReadNamesFile();
        writeFailureForm();
        if (removed == NamesWriteResult::ChangeLost) return tellNamesChanged();
        ShowMessage("The names.txt file could not be rewritten, so no names were removed.", 2);
        return;
    }
    ReadNamesFile();
    busy.Release();
}

void ScrubReportCommand() {
    if (!BeginReportCommand(MenuPasswordCheck)) return;
    ScrubNamesWithRemoteDb();
    ShowReportFile({ViewerBatch::Report, "ISO-9000 ESD Employees removed from data base Report",
                    G().RemovedEmployeesTxtPath, "", 0, 0});
}

}  // namespace velmora
