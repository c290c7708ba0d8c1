// One gathering pass over a board: CONFIG.TG, the history, the nodes, the
// caller log and its memory from pass to pass, and the optional files.
#pragma once

#include "boardareas.h"
#include "recordfile.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report {

// What --watch keeps of LASTON.DAT from one pass to the next, so a caller log
// that has only grown is read from where the last pass stopped. Valid for the
// options it was gathered with; a one-off report keeps none.
struct CallerLogMemory {
    bool known = false;   // a pass read the file into it
    std::string hostPath; // the file read
    uint64_t device = 0;  // and which file it was
    uint64_t inode = 0;
    int32_t windowStart = 0;  // the day's window the callers were chosen in
    uint64_t records = 0;     // the whole records read
    std::string newestRecord; // the bytes of the last of them: a file rewritten in place differs
    int32_t totalCalls = 0;
    std::vector<ReportCaller> callers; // today's, as the snapshot lists them
    // The calls read on to, whatever their day, kept from pass to pass until
    // a good one has told them; unknown once the file was read anew.
    std::vector<ReportCaller> appended;
    bool appendedKnown = false;
    uint64_t recordsReadLastPass = 0; // what the last pass cost, for tests and benchmarks
};

// What --watch keeps of the areas from one pass to the next: each base and
// listing as the last pass read it, in the areas files' order.
struct AreaMemory {
    std::vector<board::MessageBaseMemory> bases;
    std::vector<board::FileListingMemory> listings;
    uint64_t headersReadLastPass = 0; // what the last pass cost, for tests and benchmarks
    uint64_t recordsReadLastPass = 0;
};

// All a watch keeps from pass to pass, valid for the options it was
// gathered with.
struct PassMemory {
    CallerLogMemory callerLog;
    AreaMemory areas;
};

// The pass over the board. Returns ReportOk with snapshot filled, or an exit
// code with error set; it never ends the process, so a program that owns a
// terminal or keeps a watch may call it. With memory, LASTON.DAT is read on
// from where the last pass with it stopped when the file has only grown, and
// so are the areas' bases and listings; what has not changed is not read.
int GatherSnapshot(const ReportOptions& options, BoardSnapshot& snapshot, ReportError& error,
                   PassMemory* memory = nullptr);

// The days of HISTORY.DAT that a streamed csv writes (those options ask
// for, of the days the pass found), read run by run: Open, then Next until days comes
// back empty. A failure is the pass's, with the file named.
struct HistoryRows {
    RecordFile file;
    ReportFile entry;
    uint64_t left = 0;
};
int OpenHistoryRows(const BoardSnapshot& snapshot, const ReportOptions& options, HistoryRows& rows,
                    ReportError& error);
int NextHistoryRows(HistoryRows& rows, std::vector<ReportDay>& days, ReportError& error);

// One line in lines for each area of --feed-area that is not among the
// message areas the pass read (not there, or not one callers may read):
// the feed has no post of it. None where MAREAS.DAT was not read, whose
// own warning, if any, says why the feed is empty.
void AddFeedAreaWarnings(const BoardSnapshot& snapshot, const ReportOptions& options,
                         std::vector<std::string>& lines);

// Whether a record shows under the options (--public leaves hidden ones out).
bool NodeListed(const ReportNode& node, const ReportOptions& options);
bool CallerListed(const ReportCaller& caller, const ReportOptions& options);

} // namespace report
