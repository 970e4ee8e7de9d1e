// LOG.TXT into the remote results table: the upload of its records from the
// first line on, and the removal of exactly the lines that reached the table.
//
// The upload keeps, in its work file LogUpload.tmp beside the log, each line
// it sends and whether the server took it, and the removal notes its steps
// there too. A run that is killed leaves the work file; the next upload, of
// this program or of another one on the same log, first finishes what the
// file says (the lines the server took leave the log; a line sent without an
// answer is looked for in the table first), so no line is sent twice. A work
// file that cannot be read whole is kept aside under a name the message
// gives, and the upload goes on. One upload at a time runs on a log: the lock
// of the work file leaves the lines to the upload that holds it.
//
// A line the server refuses for its own sake (a value or a constraint of the
// row) while it takes other lines of the same pass goes to LogRejected.txt
// beside the log, unchanged. A line refused while nothing is taken stays in
// the log for the next upload, and so does every line whose statement fails
// for any other reason (a table, a column or a privilege missing, the server
// busy or away). Lines that cannot be read as records go to LogRejected.txt
// at once. The results window's Export sends LogRejected.txt's lines again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/remotedb_hooks.h"

namespace velmora {

inline constexpr const char* LogRejectedFileName = "LogRejected.txt";
// The upload's work file, beside the log.
inline constexpr const char* LogUploadWorkFileName = "LogUpload.tmp";
// The new log of a removal, beside the log.
inline constexpr const char* LogUploadNewLogFileName = "LogUpload.new";

// Inserts the records of LOG.TXT from its first line on, over one
// connection, until a record fails for a reason that is not its own; says
// which lines reached the table (inserted, or found there already) and which
// cannot be sent. Reports its own problems. Lines appended while it runs
// wait for the next upload.
UploadedLogLines UploadLogToRemoteDb();

// Removes from LOG.TXT the lines the upload named, wherever they stand now,
// through the one crash-safe replacement of the log; the rejected ones are
// appended to LogRejected.txt first. Every other line stays as it was.
// Reports its own problems.
void DropUploadedLogLines(const UploadedLogLines& uploaded);

// The lines the last upload named stay in LOG.TXT: its work file goes.
void KeepUploadedLogLines();

// While one lives, no upload runs in this program: the caller asks what to
// do with the lines an upload named (records appended meanwhile are sent by
// a later upload).
class UploadDecisionPending {
public:
    UploadDecisionPending();
    ~UploadDecisionPending();
    UploadDecisionPending(const UploadDecisionPending&) = delete;
    UploadDecisionPending& operator=(const UploadDecisionPending&) = delete;
};

// Sends the lines of LogRejected.txt again: those the server takes now
// leave it, the others stay. Reports its own problems.
struct ResentRejectedLines {
    int32_t Lines = 0;  // lines the file held
    int32_t Sent = 0;   // of them, taken by the server (found there already among them)
};
ResentRejectedLines ResendRejectedLogLines();

// LogRejected.txt beside the log in use (its name matched without regard to
// case).
std::filesystem::path LogRejectedFileInUse();

// Test hook, to kill an upload or a removal at a chosen step: a line noted,
// before it is sent; a line taken by the server, before that is noted; with
// the log locked for the removal and nothing done yet; with LogRejected.txt's
// length noted before the set-aside lines go to it; with them there; with
// the new log complete and noted, before it takes the log's place; with the
// log replaced, before the work file goes. (The writing of the new log
// itself has the hook of core/log_replace.h.) `line` counts the lines sent
// in the pass, from 1.
enum class LogUploadStage { Sending, Sent, DropBegun, SetAsideNoted, SetAside, NewLogNoted, Replaced };
void SetLogUploadTestHook(std::function<void(LogUploadStage stage, int line)> hook);

}  // namespace velmora
