// The scrub: every employee looked up in the remote employee table by his
// ID, the ones found refreshed from their rows, and, when at least half were
// found, the others removed and listed in REMOVED_EMPLOYEES.TXT and .CSV.
#pragma once

#include <string>

namespace velmora {

// Runs the scrub. Both report files exist afterwards, holding the removed
// employees, the too-few-found line or the failure line. Removals are keyed
// by the employee (ID part and names), done in one pass and written to
// NAMES.TXT once; when NAMES.TXT changed under the scrub nobody is removed.
void ScrubNamesWithRemoteDb();

// The report lines of one removed employee.
std::string RemovedEmployeeTxtLine(const std::string& last, const std::string& first, const std::string& group,
                                   const std::string& id);
std::string RemovedEmployeeCsvLine(const std::string& last, const std::string& first, const std::string& group,
                                   const std::string& id);

inline constexpr const char* ScrubFailureLine =
    "Could not find or read the remote data base file.  Please check the Setup Remote data base window";
inline constexpr const char* ScrubTooFewLine =
    "Did not remove any names from the Velmora data base because less than 50% of them were found in the remote "
    "data base";

// Reports menu "View or Print Update (modify/remove employees using remote
// database)": the password, the names file reloaded when it changed, the
// scrub, and REMOVED_EMPLOYEES.TXT in the viewer.
void ScrubReportCommand();

}  // namespace velmora
