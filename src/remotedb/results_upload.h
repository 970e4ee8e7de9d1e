// LOG.TXT into the remote results table: the upload of its records from the
// first line on, and the removal of exactly the lines that reached the table.
//
// A line the server refuses for a lasting reason (its data, a constraint
// other than the row being there already, the statement's syntax or access
// rule) stops the upload, as any failed line does, until it has been refused
// LogLineRefusalLimit times in this run of the program; then it is set aside
// in LogRejected.txt beside the log, unchanged, and the upload goes on past
// it. A lost or refused connection never counts. Lines that cannot be read
// as records go to LogRejected.txt as well.
#pragma once

#include <filesystem>

#include "core/remotedb_hooks.h"

namespace velmora {

inline constexpr const char* LogRejectedFileName = "LogRejected.txt";
// The new log of a removal, beside the log.
inline constexpr const char* LogUploadWorkFileName = "LogUpload.tmp";
inline constexpr int LogLineRefusalLimit = 3;

// Inserts the records of LOG.TXT from its first line on, over one
// connection, until a record fails; says which lines reached the table
// (inserted, or found there already) and which cannot be sent. Reports its
// own problems. Lines appended while it runs wait for the next upload.
UploadedLogLines UploadLogToRemoteDb();

// Removes from LOG.TXT the lines the upload named, wherever they stand now,
// through the one crash-safe replacement of the log; the rejected ones are
// appended to LogRejected.txt first. Every other line stays as it was.
// Reports its own problems.
void DropUploadedLogLines(const UploadedLogLines& uploaded);

// LogRejected.txt beside the log in use (its name matched without regard to
// case).
std::filesystem::path LogRejectedFileInUse();

// Forgets how often each line was refused in this run.
void ForgetRefusedLogLines();

}  // namespace velmora
