#include "reports/training.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/employee.h"
#include "core/formatting.h"
#include "core/logline.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "mainwindow/dispform.h"
#include "reports/report_common.h"
#include "reports/report_files.h"
#include "reports/report_prompts.h"
#include "reports/report_view.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Appends blanks until the text is n characters long (counted as the
// program counts them); a longer text stays whole.
void padTo(std::string& text, std::size_t n) {
    const std::size_t len = Utf16Length(text);
    if (len < n) text.append(n - len, ' ');
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// mm-dd-yyyy of a date.
std::string dashedDate(DateValue date) {
    std::string s = FormatMdyDate(date);
    std::replace(s.begin(), s.end(), '/', '-');
    return s;
}

// The values of one row of the training data base.
struct TrainingRow {
    std::string UserName, FirstName, LastName, DateLastCompleted;
};

std::string textOf(const RemoteValue& v) { return v ? *v : std::string(); }

// The rows of the joined statement; a driver that refuses it (one that runs
// no joins) is read table by table and the rows are joined here, with the
// same conditions and without repeats.
std::vector<TrainingRow> readTrainingRows(RemoteConnection& connection) {
    std::vector<TrainingRow> rows;
    std::optional<RemoteResultSet> joined;
    try {
        joined.emplace(connection.OpenResultSet(TrainingStatement()));
    } catch (const odbc::OdbcError&) {
        joined.reset();
    }
    if (joined) {
        for (RemoteResultSet& rs = *joined; rs.RowCount() != 0 && !rs.EndOfRows(); rs.MoveNext())
            rows.push_back({textOf(rs.Value("UserName")), textOf(rs.Value("FirstName")),
                            textOf(rs.Value("LastName")), textOf(rs.Value("DateLastCompleted"))});
        return rows;
    }

    std::unordered_map<std::string, TrainingRow> users;
    {
        RemoteResultSet rs = connection.OpenResultSet("SELECT ID, UserName, FirstName, LastName FROM Users");
        for (; rs.RowCount() != 0 && !rs.EndOfRows(); rs.MoveNext())
            users.try_emplace(Trim(textOf(rs.Value("ID"))),
                              TrainingRow{textOf(rs.Value("UserName")), textOf(rs.Value("FirstName")),
                                          textOf(rs.Value("LastName")), std::string()});
    }
    std::unordered_set<std::string> courses;
    {
        RemoteResultSet rs = connection.OpenResultSet("SELECT ID FROM Courses");
        for (; rs.RowCount() != 0 && !rs.EndOfRows(); rs.MoveNext()) courses.insert(Trim(textOf(rs.Value("ID"))));
    }
    const DateValue after = MakeDate(2001, 1, 1);
    std::set<std::string> seen;
    RemoteResultSet rs =
        connection.OpenResultSet("SELECT UserID, CourseID, DateLastCompleted FROM UserCourseInfo");
    for (; rs.RowCount() != 0 && !rs.EndOfRows(); rs.MoveNext()) {
        const RemoteValue completed = rs.Value("DateLastCompleted");
        if (!completed || !(TrainingDateValue(*completed) > after)) continue;
        auto user = users.find(Trim(textOf(rs.Value("UserID"))));
        if (user == users.end() || !courses.count(Trim(textOf(rs.Value("CourseID"))))) continue;
        TrainingRow row = user->second;
        row.DateLastCompleted = *completed;
        const std::string key = row.UserName + '\x1f' + row.FirstName + '\x1f' + row.LastName + '\x1f' + *completed;
        if (seen.insert(key).second) rows.push_back(std::move(row));
    }
    return rows;
}

// Reads the record files of the directory. False, with the path to name in
// the message, when the directory cannot be listed or its first record file
// cannot be read; a later file that cannot be read is passed over.
bool readTrainingDirectory(std::string path, int months, DateValue today, std::vector<TrainingPass>& passes,
                           std::string& failedPath) {
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.back() != '/') path += '/';
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    if (ec) {
        failedPath = G().TrainingDataBasePath;
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            failedPath = G().TrainingDataBasePath;
            return false;
        }
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError)) continue;
        if (IsTrainingRecordName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    bool first = true;
    for (const std::string& name : names) {
        TextFileContent file;
        if (!ReadTextFile(path + name, file)) {
            if (first) {
                failedPath = path + name;
                return false;
            }
            continue;
        }
        first = false;
        TrainingPass pass;
        if (TrainingPassOfRecord(file.lines, months, today, pass)) passes.push_back(std::move(pass));
    }
    return true;
}

enum class DataBaseRead { Read, Failed, NotAccess };

// Reads the data base. A file that is not there is not handed to the
// driver, which might make a new one.
DataBaseRead readTrainingDataBase(const std::string& path, int months, std::vector<TrainingPass>& passes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return DataBaseRead::Failed;
    std::vector<TrainingRow> rows;
    try {
        RemoteConnection connection(TrainingConnectString(path));
        rows = readTrainingRows(connection);
        connection.Close();
    } catch (const std::exception&) {
        return IsAccessDataBaseFile(path) ? DataBaseRead::Failed : DataBaseRead::NotAccess;
    }
    const DateValue after = MakeDate(2001, 1, 1);
    for (const TrainingRow& row : rows) {
        // A row whose completion date cannot be read is passed over; the
        // statement's date condition holds here too, whatever the driver
        // made of comparing a date with a text.
        const DateValue completed = TrainingDateValue(row.DateLastCompleted);
        if (!(completed > after)) continue;
        const DateValue activity = DateOnly(completed);
        TrainingPass pass;
        pass.Id = Trim(row.UserName);
        pass.FirstName = row.FirstName;
        pass.LastName = row.LastName;
        pass.Activity = activity;
        pass.Expiry = AddMonths(activity, months);
        passes.push_back(std::move(pass));
    }
    return DataBaseRead::Read;
}

// Moves the remote expiry dates forward (usage 2 and 3).
void recordPassesRemotely(const std::vector<TrainingPass>& passes) {
    const int32_t usage = G().RemoteDbUsage;
    if (usage != 2 && usage != 3) return;
    for (const TrainingPass& pass : passes) RemoteDb().UpdateRemoteCertExpiration(pass.Id, pass.Expiry);
}

// Moves the expiry dates of the table forward (every usage but 2) for the
// first employee with the ID, or else with the names. The pass dates per
// employee index.
std::vector<DateValue> recordPasses(const std::vector<TrainingPass>& passes, bool directoryMode) {
    SharedState& g = G();
    const int32_t count = std::max(0, std::min(g.EmployeeCount, g.Employees.Slots()));
    std::vector<DateValue> passDates(static_cast<std::size_t>(count), 0);
    if (g.RemoteDbUsage == 2) return passDates;
    std::unordered_map<std::string, int32_t> byId, byName;
    std::map<double, int32_t> byNumber;
    for (int32_t i = 0; i < count; ++i) {
        const EmployeeRecord& e = g.Employees[i];
        const std::string id = GetIdPart(e.EmployeeId);
        if (directoryMode) byNumber.try_emplace(LeadingNumberValue(id), i);
        else byId.try_emplace(id, i);
        byName.try_emplace(e.LastName + '\x1f' + e.FirstName, i);
    }
    for (const TrainingPass& pass : passes) {
        int32_t match = -1;
        if (directoryMode) {
            const double number = LeadingNumberValue(pass.Id);
            auto it = number > 0 ? byNumber.find(number) : byNumber.end();
            if (it != byNumber.end()) match = it->second;
        } else if (auto it = byId.find(pass.Id); it != byId.end()) {
            match = it->second;
        }
        if (match < 0) {
            auto it = byName.find(pass.LastName + '\x1f' + pass.FirstName);
            if (it != byName.end()) match = it->second;
        }
        if (match < 0) continue;
        if (g.Employees[match].CertExpiration < pass.Expiry)
            g.Employees.Modify(match, [&](EmployeeRecord& r) { r.CertExpiration = pass.Expiry; });
        if (pass.Activity != 0) passDates[static_cast<std::size_t>(match)] = pass.Activity;
    }
    return passDates;
}

bool groupListed(const std::string& groupsLower, const std::string& group) {
    if (groupsLower.empty() || groupsLower == "all") return true;
    return FindInGroupList(groupsLower, LowerCaseText(group)) >= 1;
}

// TRAINING.TXT and TRAINING.CSV: one row per employee with a pass date whose
// work group is asked for. False when they cannot be written.
bool writeTrainingReport(const std::vector<DateValue>& passDates, DateValue today) {
    const SharedState& g = G();
    ReportFiles files(g.TrainingTxtPath, g.TrainingCsvPath);
    files.TxtHeadingLine(g.CompanyName + " Certification Training Report as of " + dashedDate(today));
    files.TxtHeadingLine("LastName, FirstName            Grp  ID       Date course was passed");
    files.TxtHeadingLine("");
    const std::string groups = LowerCaseText(g.ReportWorkGroups);
    const int32_t count = std::min(static_cast<int32_t>(passDates.size()), std::min(g.EmployeeCount, g.Employees.Slots()));
    for (int32_t i = 0; i < count; ++i) {
        if (passDates[static_cast<std::size_t>(i)] == 0) continue;
        const EmployeeRecord& e = g.Employees[i];
        const std::string group = GetGroupPart(e.EmployeeId);
        if (!groupListed(groups, group)) continue;
        const std::string id = GetIdPart(e.EmployeeId);
        const std::string passed = FormatMdyDate(passDates[static_cast<std::size_t>(i)]);
        std::string row = e.LastName + ", " + e.FirstName;
        padTo(row, 30);
        row += group + " ";
        padTo(row, 35);
        row += id + " ";
        padTo(row, 45);
        files.TxtLine(row + passed);
        files.CsvLine(e.LastName + ", " + e.FirstName + ", " + group + ", " + id + ", " + passed);
    }
    return files.Write();
}

}  // namespace

TrainingSource TrainingSourceOf(const std::string& path) {
    if (path.size() < 4) return TrainingSource::TooShort;
    if (contains(path, "\\ESD\\Records") || contains(path, "/ESD/Records")) return TrainingSource::Directory;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".mdb") == 0) return TrainingSource::AccessDb;
    return TrainingSource::Unknown;
}

std::string TrainingConnectString(const std::string& mdbPath) {
    // DBQ names the file for the Access drivers (in capitals: MDB Tools'
    // driver knows the key in no other spelling); Database for drivers that
    // take the file by that name.
    return std::string("Driver={") + TrainingDbDriver + "};DBQ=" + mdbPath + ";Database=" + mdbPath +
           ";Uid=Admin;Pwd=;";
}

std::string TrainingStatement() {
    std::string sql = "SELECT DISTINCT Users.UserName, Users.FirstName, Users.LastName, UserCourseInfo.DateLastCompleted ";
    sql += "FROM Users, UserCourseInfo, Courses ";
    sql += "WHERE Users.ID = UserCourseInfo.UserID ";
    sql += "AND   UserCourseInfo.CourseID = Courses.ID ";
    sql += "AND   UserCourseInfo.DateLastCompleted > '01/01/2001'";
    return sql;
}

bool IsAccessDataBaseFile(const std::string& path) {
    std::string head;
    {
        std::ifstream in(path, std::ios::binary);
        head.resize(32);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    }
    // The format's signature: a page of type 0, then the engine's name.
    if (head.size() < 20 || head.compare(0, 4, std::string("\0\1\0\0", 4)) != 0) return false;
    return head.compare(4, 16, std::string("Standard Jet DB\0", 16)) == 0 ||
           head.compare(4, 16, std::string("Standard ACE DB\0", 16)) == 0;
}

bool IsTrainingRecordName(const std::string& name) {
    return name.size() == 12 && name.front() == 'd' && name.back() == 'd';
}

DateValue TrainingDateValue(const std::string& text) {
    const std::string t = Trim(text);
    int y = 0, m = 0, d = 0;
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-' && std::sscanf(t.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3) {
        DateValue v = 0;
        if (!MakeDate(y, m, d, v) || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return 0;
        DateValue time = 0;
        if (t.size() > 11 && ParseTimeOfDay(t.substr(11, 8), time)) v += time;
        return v;
    }
    std::optional<DateValue> entered = ParseEnteredDate(t);
    return entered ? *entered : 0;
}

bool TrainingPassOfRecord(const std::vector<std::string>& lines, int months, DateValue today, TrainingPass& pass) {
    if (lines.size() < 3) return false;
    pass = TrainingPass{};
    pass.Id = Trim(lines[1]);
    const std::string name = Trim(lines[2]);
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos) {
        pass.FirstName = pass.LastName = name;
    } else {
        pass.FirstName = name.substr(0, blank);
        pass.LastName = Trim(name.substr(blank + 1));
    }
    // The activity date belongs to this file: a file without a readable
    // activity line records no pass date of another file.
    DateValue activity = 0;
    DateValue expiry = today;
    const DateValue oldest = AddMonths(today, -months);
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (contains(line, "[Last Activity]")) {
            const std::size_t comma = line.find(',');
            std::string text = comma == std::string::npos ? line : line.substr(comma + 1);
            text = Trim(text.substr(0, text.find('[')));
            if (std::optional<DateValue> date = ParseEnteredDate(text)) activity = DateOnly(*date);
            expiry = AddMonths(activity, months);
        } else if (contains(line, "*[Cert. Test]*")) {
            const std::size_t percent = line.find('%');
            if (percent == std::string::npos) continue;
            if (LeadingNumberValue(Trim(line.substr(0, percent))) < 70) continue;
            if (pass.Id.empty() || pass.FirstName.empty() || pass.LastName.empty() || !(expiry > oldest)) continue;
            pass.Activity = activity;
            pass.Expiry = expiry;
            return true;
        }
    }
    return false;
}

void BuildTrainingReport() {
    SharedState& g = G();
    const std::string path = g.TrainingDataBasePath;
    const int months = g.TrainingIntervalMonths > 0 ? std::min(g.TrainingIntervalMonths, 60) : 12;
    auto cannotWrite = [&] { ShowMessage("Could not open or write to " + g.TrainingTxtPath, 2); };

    {
        ReportFiles placeholder(g.TrainingTxtPath, g.TrainingCsvPath);
        placeholder.TxtLine("Could not find or read the data base file " + path);
        placeholder.CsvLine("Could not find or read the data base file " + path);
        if (!placeholder.Write()) return cannotWrite();
    }

    const TrainingSource source = TrainingSourceOf(path);
    if (source == TrainingSource::TooShort) {
        ShowMessage("Training data base not found.  Please enter the path or connection string in the Setup "
                    "Certification window.",
                    2);
        return;
    }
    const DateValue today = TodayValue();
    std::vector<TrainingPass> passes;
    if (source == TrainingSource::Directory) {
        std::string failedPath;
        if (!readTrainingDirectory(path, months, today, passes, failedPath)) {
            ShowMessage("Could not find the certification training data base file " + failedPath, 2);
            return;
        }
    } else if (source == TrainingSource::AccessDb) {
        switch (readTrainingDataBase(path, months, passes)) {
        case DataBaseRead::Read: break;
        case DataBaseRead::Failed:
            ShowMessage("Could not find the certification training data base file " + path, 2);
            return;
        case DataBaseRead::NotAccess:
            ShowMessage("The file " + path + " is not an Access data base.", 2);
            return;
        }
    } else {
        ShowMessage("The certification training data base was not recognized", 2);
    }

    recordPassesRemotely(passes);
    // The table's dates, the report of the employees with a pass date, and
    // NAMES.TXT. When another station changed NAMES.TXT meanwhile, the
    // writer reads it instead: the passes are recorded in that table once
    // more and the report made of it.
    const bool directoryMode = source == TrainingSource::Directory;
    if (!writeTrainingReport(recordPasses(passes, directoryMode), today)) return cannotWrite();
    NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::ChangeLost) {
        if (!writeTrainingReport(recordPasses(passes, directoryMode), today)) return cannotWrite();
        written = WriteNamesFile();
        TellNamesChangeNotMade(written, "The new certification expiry dates");
    }
    if (written == NamesWriteResult::Written) ReadNamesFile();
}

void TrainingCommand(const PasswordCheck& checkPassWord) {
    if (!BeginReportCommand(checkPassWord)) return;
    SharedState& g = G();
    GetReportWorkGroups();
    if (!TakeAllOrSome(g.ReportWorkGroups)) return;
    g.ReportEmployeeIndex = -1;
    if (!BuildReport(g.TrainingTxtPath, BuildTrainingReport)) return;
    ShowReportFile({ViewerBatch::Report, "ISO-9000 ESD Protection Certification Training Test Report",
                    g.TrainingTxtPath, "", 0, 0});
}

}  // namespace velmora
