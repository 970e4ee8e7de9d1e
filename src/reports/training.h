// The training report: the employees who passed the certification training
// of the outside training program, read from its directory of record files
// or from its Access data base. Their certification expiry dates move
// forward in the employee table, NAMES.TXT and, by the remote usage, the
// remote employee data base; TRAINING.TXT and TRAINING.CSV list them with
// the date the course was passed. The only report that changes data.
#pragma once

#include <string>
#include <vector>

#include "core/datetime.h"
#include "reports/report_commands.h"

namespace velmora {

// Where the training records are, by the form of TrainingDataBasePath.
enum class TrainingSource {
    TooShort,   // fewer than 4 characters
    Directory,  // holds "\ESD\Records" (or "/ESD/Records"): record files
    AccessDb,   // ends in ".mdb": the training program's data base
    Unknown,
};
TrainingSource TrainingSourceOf(const std::string& path);

// One passing training record.
struct TrainingPass {
    std::string Id, FirstName, LastName;
    DateValue Activity = 0;  // the date the course was passed; 0 when none was read
    DateValue Expiry = 0;    // the new certification expiry date
};

// The driver name the Access data base is reached under, and the connect
// string of a data base file.
inline constexpr const char* TrainingDbDriver = "Microsoft Access Driver (*.mdb)";
std::string TrainingConnectString(const std::string& mdbPath);

// Whether the file begins as an Access data base does (either of the two
// engine versions' signatures).
bool IsAccessDataBaseFile(const std::string& path);

// The joined statement of the training data base.
std::string TrainingStatement();

// Whether a file name is that of a training record file: 12 characters,
// beginning and ending with a lower-case "d".
bool IsTrainingRecordName(const std::string& name);

// The qualifying pass of one record file's lines, if it has one (its first
// passing test line after a recent enough activity line).
bool TrainingPassOfRecord(const std::vector<std::string>& lines, int intervalMonths, DateValue today,
                          TrainingPass& pass);

// A date as the training data base gives it: "yyyy-mm-dd[ hh:mm:ss]" or a
// date as the user would type it; 0 when it is none.
DateValue TrainingDateValue(const std::string& text);

// BuildTrainingReport: reads the records, moves the expiry dates, writes the
// report files and rewrites the names file. Tells its failures in the
// message window.
void BuildTrainingReport();

// NameForm.mnuTraining_Click: work groups, the report, the viewer.
void TrainingCommand(const PasswordCheck& checkPassWord);

}  // namespace velmora
