#include "remotedb/results_import.h"

#include <memory>
#include <stdexcept>

#include "core/formatting.h"
#include "core/log_replace.h"
#include "core/logline.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/host.h"
#include "platform/qt/hourglass.h"
#include "remotedb/employee_rows.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

std::string padded(std::string text, std::size_t width) {
    const std::size_t length = Utf16Length(text);
    if (length < width) text.append(width - length, ' ');
    return text;
}

// The settings the import checks, in its order, with their names.
struct NamedField {
    std::string SettingsBlock::*field;
    const char* name;
};
const NamedField kCheckedFields[] = {
    {&SettingsBlock::RemoteDbLogLastNameField, "RemoteDbLogLastNameField"},
    {&SettingsBlock::RemoteDbLogFirstNameField, "RemoteDbLogFirstNameField"},
    {&SettingsBlock::RemoteDbLogGroupField, "RemoteDbLogGroupField"},
    {&SettingsBlock::RemoteDbLogIdField, "RemoteDbLogIdField"},
    {&SettingsBlock::RemoteDbLogDateTimeField, "RemoteDbLogDateTimeField"},
    {&SettingsBlock::RemoteDbLogWristStatField, "RemoteDbLogWristStatField"},
    {&SettingsBlock::RemoteDbLogLFootStatField, "RemoteDbLogLFootStatField"},
    {&SettingsBlock::RemoteDbLogRFootStatField, "RemoteDbLogRFootStatField"},
    {&SettingsBlock::RemoteDbLogWristResField, "RemoteDbLogWristResField"},
    {&SettingsBlock::RemoteDbLogLFootResField, "RemoteDbLogLFootResField"},
    {&SettingsBlock::RemoteDbLogRFootResField, "RemoteDbLogRFootResField"},
    {&SettingsBlock::RemoteDbLogStationIdField, "RemoteDbLogStationIdField"},
    {&SettingsBlock::RemoteDbLogGmtDiffField, "RemoteDbLogGmtDiffField"},
};

// The columns a result must have, in the order they are checked.
struct NeededColumn {
    std::string SettingsBlock::*field;
    const char* missing;
};
const NeededColumn kNeededColumns[] = {
    {&SettingsBlock::RemoteDbLogLastNameField, "The remote log data base opened but did not find the Last Name field"},
    {&SettingsBlock::RemoteDbLogFirstNameField,
     "The remote log data base opened but did not find the First Name field"},
    {&SettingsBlock::RemoteDbLogIdField, "The remote log data base opened but did not find the Id field"},
    {&SettingsBlock::RemoteDbLogGroupField, "The remote log data base opened but did not find the Group field"},
    {&SettingsBlock::RemoteDbLogDateTimeField, "The remote log data base opened but did not find the DateTime field"},
    {&SettingsBlock::RemoteDbLogWristStatField,
     "The remote log data base opened but did not find the Wrist status field"},
    {&SettingsBlock::RemoteDbLogLFootStatField,
     "The remote log data base opened but did not find the Left foot status field"},
    {&SettingsBlock::RemoteDbLogRFootStatField,
     "The remote log data base opened but did not find the RIght foot status field"},
    {&SettingsBlock::RemoteDbLogWristResField,
     "The remote log data base opened but did not find the Wrist resistance field"},
    {&SettingsBlock::RemoteDbLogLFootResField,
     "The remote log data base opened but did not find the Left foot resistance field"},
    {&SettingsBlock::RemoteDbLogRFootResField,
     "The remote log data base opened but did not find the Right foot resistance  field"},
};

// A date-time value that does not read as one.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& value) : std::runtime_error(value) {}
};

}  // namespace

std::string CodeOfStatusWord(const std::string& word, char item) {
    const std::string i(1, item);
    if (word == "Pass") return i + "ok";
    if (word == "Low") return i + "lo";
    if (word == "High") return i + "hi";
    if (word == "NotUsed") return i + "--";
    if (word == "Exit" && item == 'W') return "Out";
    return word;
}

std::optional<DateValue> RemoteDateTime(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const bool iso = t.size() >= 10 && t[4] == '-' && t[7] == '-';
    const std::size_t split = iso && t.size() > 10 && t[10] == 'T' ? 10 : t.find(' ');
    const std::string datePart = split == std::string::npos ? t : t.substr(0, split);
    std::string timePart = split == std::string::npos ? std::string() : Trim(t.substr(split + 1));
    DateValue date{};
    if (iso) {
        if (datePart.size() != 10 || !IsoDateAtStart(datePart, date)) return std::nullopt;
    } else {
        date = ParseMdyDate(datePart);
        if (date == 0) return std::nullopt;
    }
    if (timePart.empty()) return date;
    const std::string upper = ToUpperAscii(timePart);
    const bool meridiem = upper.find("AM") != std::string::npos || upper.find("PM") != std::string::npos;
    if (!meridiem) {
        // Fractions of a second and a zone ("08:00:00.25+01") are not part
        // of the log's time.
        const std::size_t end = timePart.find_first_not_of("0123456789:");
        if (end != std::string::npos) timePart = timePart.substr(0, end);
    }
    DateValue time{};
    if (!ParseTimeOfDay(timePart, time)) return std::nullopt;
    return date + time;
}

std::string RemoteRowLogLine(const RemoteLogRow& r, bool withStation) {
    const LogStamp stamp = LogStampOf(r.When);
    std::string line = padded(r.LastName + ", " + r.FirstName, 20);
    line = padded(line + ", " + r.Group + "-" + r.Id, 41);
    line = padded(line + ", " + stamp.date + ", " + stamp.time, 63);
    line += ", " + r.WristCode + ", " + r.LeftFootCode + ", " + r.RightFootCode + ", " + r.WristRes + ", " +
            r.LeftFootRes + ", " + r.RightFootRes;
    if (withStation) line += ", " + r.Station + ", " + r.GmtDiff;
    return line;
}

bool AskToReplaceLogFromRemoteDb() {
    if (host::AskDefaultNo("Warning, this will delete all the presently logged data from the log.txt file and replace "
                           "it with data from the remote data base.  Are you sure you want to delete the log.txt file?",
                           "Delete log.txt file?") != host::Answer::Yes)
        return false;
    return host::AskDefaultNo("Are you positive you want to delete the log.txt file?", "Delete local log data?") ==
           host::Answer::Yes;
}

bool ImportLogFromRemoteDb() {
    SharedState& g = G();
    if (g.RemoteDbLogUsage == 3) {
        ShowMessage("Can not import the log file if the log.txt file used as a remote database buffer.  Modify the "
                    "usage parameter in the remote database setup window.",
                    2);
        return false;
    }
    if (Utf16Length(g.RemoteDbLogConnectString) < 3) return false;
    const std::string query = Trim(g.RemoteDbLogSqlReadPrefix);
    if (Utf16Length(query) < 10) {
        ShowMessage(" The SQL Read query has not been defined in the Remote Log data base setup window", 2);
        return false;
    }
    std::string unset;
    for (const NamedField& f : kCheckedFields)
        if ((g.*f.field).empty()) unset += std::string(" ") + f.name + ", ";
    if (!unset.empty()) {
        ShowMessage(unset + " has not been defined in the Remote Log data base setup window", 2);
        return false;
    }

    const std::string defaultGmt = GmtDiffText();
    qtwin::Hourglass busy;
    ShowMessage("Will import log.txt file from Remote Log Database.", 1);

    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    std::optional<RemoteQuery> statement;
    std::optional<RemoteResultSet> result;
    auto end = [&] {
        result.reset();
        statement.reset();
        connection.reset();
        busy.Release();
    };
    if (!RemoteStep([&] {
            connection = std::make_unique<RemoteConnection>(g.RemoteDbLogConnectString);
            statement.emplace(connection->CreateQuery(query));
        })) {
        end();
        ShowMessage(" Could not open the remote log data base.  Check the connect and select strings in the Remote log "
                    "data base window." +
                        (g.AdminPasswordValid ? GetErrorDetails() : std::string()),
                    2);
        return false;
    }

    int32_t rowNumber = 0;
    const fs::path path = LogFileInUse();
    std::unique_ptr<LogReplacement> log;
    auto problem = [&] {
        if (log) log->Release();
        end();
        std::string message = "Problem getting query or finding log data from the remote log data base at record# " +
                              std::string(" ") + std::to_string(rowNumber) + ". ";
        if (g.AdminPasswordValid) message += GetErrorDetails() + "\r\n SQL was: " + query;
        ShowMessage(message, 2);
        return false;
    };
    if (!RemoteStep([&] { result.emplace(statement->Open()); })) return problem();

    for (const NeededColumn& c : kNeededColumns) {
        if (result->Column(g.*c.field) < 0) {
            end();
            ShowMessage(c.missing, 2);
            return false;
        }
    }
    if (result->RowCount() == 0 || result->EndOfRows()) {
        end();
        ShowMessage("Could not find any log data in the remote log data base.", 2);
        return true;
    }

    const int lastCol = result->Column(g.RemoteDbLogLastNameField);
    const int firstCol = result->Column(g.RemoteDbLogFirstNameField);
    const int groupCol = result->Column(g.RemoteDbLogGroupField);
    const int idCol = result->Column(g.RemoteDbLogIdField);
    const int whenCol = result->Column(g.RemoteDbLogDateTimeField);
    const int wristCol = result->Column(g.RemoteDbLogWristStatField);
    const int leftCol = result->Column(g.RemoteDbLogLFootStatField);
    const int rightCol = result->Column(g.RemoteDbLogRFootStatField);
    const int wristResCol = result->Column(g.RemoteDbLogWristResField);
    const int leftResCol = result->Column(g.RemoteDbLogLFootResField);
    const int rightResCol = result->Column(g.RemoteDbLogRFootResField);
    const int stationCol = result->Column(g.RemoteDbLogStationIdField);
    const int gmtCol = result->Column(g.RemoteDbLogGmtDiffField);
    const bool withStation = !g.TestStationId.empty();

    std::string chunk;
    bool writeFailed = false, openFailed = false;
    std::optional<std::string> unreadable;  // a date-time value that is no date and time
    const bool read = RemoteStep([&] {
        auto text = [&](int column) {
            RemoteValue v = result->ValueAt(column);
            if (!v) throw std::runtime_error("Invalid use of Null");
            return *v;
        };
        auto optional = [&](int column, const std::string& otherwise) {
            if (column < 0) return otherwise;
            RemoteValue v = result->ValueAt(column);
            return v ? *v : otherwise;
        };
        while (!result->EndOfRows()) {
            ++rowNumber;
            RemoteLogRow row;
            row.LastName = Trim(text(lastCol));
            row.FirstName = Trim(text(firstCol));
            row.Group = text(groupCol);
            row.Id = text(idCol);
            const std::string when = text(whenCol);
            row.WristCode = CodeOfStatusWord(Trim(text(wristCol)), 'W');
            row.LeftFootCode = CodeOfStatusWord(Trim(optional(leftCol, "*")), 'L');
            row.RightFootCode = CodeOfStatusWord(Trim(optional(rightCol, "*")), 'R');
            row.WristRes = optional(wristResCol, "*");
            row.LeftFootRes = optional(leftResCol, "*");
            row.RightFootRes = optional(rightResCol, "*");
            row.Station = optional(stationCol, g.TestStationId);
            row.GmtDiff = optional(gmtCol, defaultGmt);
            if (row.FirstName.empty()) ShowMessage("No first name found ", 2);
            if (row.LastName.empty()) ShowMessage("No last name found", 2);
            if (!log) {
                // Records waiting for the log belong to what is replaced.
                AppendPendingLogRecords();
                log = std::make_unique<LogReplacement>(path, LogImportWorkFileName);
                if (!log->Begin(true)) {
                    openFailed = true;
                    return;
                }
            }
            const std::optional<DateValue> moment = RemoteDateTime(when);
            if (!moment) {
                unreadable = when;
                return;
            }
            row.When = *moment;
            chunk += RemoteRowLogLine(row, withStation);
            chunk += "\r\n";
            if (chunk.size() >= kWriteChunk) {
                if (!log->Write(chunk)) {
                    writeFailed = true;
                    return;
                }
                chunk.clear();
            }
            result->MoveNext();
        }
    });
    if (!read) return problem();
    if (openFailed) {
        // The file that failed: the work file when one is left over, else
        // the log.
        const bool leftover = log->Failure() == LogReplaceFailure::Leftover;
        const bool own = leftover || log->Failure() == LogReplaceFailure::Busy;
        const std::string failed = leftover ? log->TempPath().string() : path.string();
        const std::string why = own ? ". " + log->Describe() : std::string();
        log.reset();
        end();
        ShowMessage("Could not open the file " + failed + " for writing the data base data to it" + why, 2);
        return false;
    }
    if (unreadable) {
        log->Release();
        end();
        ShowMessage("Error converting data while importing from remote log data base: " + *unreadable, 2);
        return false;
    }
    end();
    if (writeFailed || !log->Write(chunk) || !log->Commit()) {
        const std::string why = log->Describe();
        log->Release();
        ShowMessage("Could not write to the file " + path.string() + " for writing the data base data to it. " + why,
                    2);
        return false;
    }
    return true;
}

}  // namespace velmora
