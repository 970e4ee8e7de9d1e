// The statements the remote data base settings hold, as the remote data
// bases use them: the table a write prefix writes to, and an
// administrator's statement run as it stands.
#pragma once

#include <string>

namespace velmora {

// The table an insert prefix writes to: the last blank-separated word of
// the trimmed prefix ("INSERT INTO ESD_RESULTS" gives ESD_RESULTS).
std::string TableOfWritePrefix(const std::string& writePrefix);

// Runs one administrator-defined statement that returns no rows. Trims
// `connectString` in place; does nothing when it is shorter than 10
// characters; tells "There is no SQL query defined." when `statement` is
// shorter than 10 characters. Reports its failures itself.
void ExecuteRemoteSql(std::string& connectString, std::string& statement);

}  // namespace velmora
