// The rules of the test-result data base setup window, without the window:
// what its boxes show, how OK stores them (the connect string and the three
// SQL prefixes with their commas, the column names by the comma rule), the
// usage against the connect string, and what Export and Delete do.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/settings_block.h"

namespace velmora {

// The seventeen text boxes in the window's order: each with its setting,
// its label and the notice of the comma rule (none: commas are kept).
struct DbLogFrmTextRow {
    std::string SettingsBlock::*setting;
    const char* label;
    const char* commaNotice;
};
inline constexpr std::size_t DbLogFrmTextCount = 17;
const std::array<DbLogFrmTextRow, DbLogFrmTextCount>& DbLogFrmTextRows();

struct DbLogFrmValues {
    std::array<std::string, DbLogFrmTextCount> texts;  // in the rows' order
    int usage = 4;                                     // the selected option, 1 to 4
    bool deleteEnabled = false;                        // a delete prefix of 5 characters or more
};

// What the window shows when it loads.
DbLogFrmValues LoadDbLogFrm(const SettingsBlock& s);

// OK without the window: the texts (the connect string trimmed, the column
// names through the comma rule, one notice per faulty box in the rows'
// order), then the usage, 4 with the no-connect-string notice when the
// connect string has fewer than 3 characters. The caller then brings the
// menus in line and closes the window.
void ApplyDbLogFrmOk(const DbLogFrmValues& v, SettingsBlock& s);

// Export: asks, sends the lines of LogRejected.txt again (those taken
// leave it), uploads LOG.TXT, and with the administrator's consent removes
// the lines that reached the data base.
void ExportLogToRemoteDbAsked();

// Test: the connect string and the names as typed (nothing is stored) tried
// on the data base: whether it opens, which named columns the table of the
// write prefix lacks, and whether a unique index on columns that are written
// makes a record sent a second time be stored once. The text to show.
std::string TestResultsDataBase(const DbLogFrmValues& v);
void TestResultsDataBaseAsked(const DbLogFrmValues& v);

// Delete: the stored delete prefix (6 characters or more) run on the
// results data base after three Yes answers.
void DeleteRemoteTestDataAsked();

inline constexpr const char* DeletePrefixNotSet = "The Sql deletion prefix is not set";

}  // namespace velmora
