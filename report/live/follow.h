// --follow inside the watch: after each pass the changes since the last
// good one go to standard output as JSON lines, and --exec's program is
// run for them one at a time, from a queue the watch's loop tends.
#pragma once

#include "changes.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <cstdint>
#include <deque>
#include <sys/types.h>

namespace report {

// The queue's bound: past it the oldest waiting changes are dropped.
constexpr std::size_t MostChangesWaiting = 1000;

struct FollowState {
    bool started = false;       // a good pass is the baseline
    BoardSnapshot last;         // the last good pass
    ReportError failure;        // the failure told as an error line; ReportOk: none
    bool ended = false;         // standard output is gone: the stream ends
    int endCode = ReportOk;     // what the program then exits with
    std::deque<Change> waiting; // for --exec, oldest first
    uint64_t dropped = 0;       // dropped since last said
    pid_t pid = -1;             // the command running; -1: none
    int pidFd = -1;             // readable when it ends; -1: looked at by time
    ChangeKind runningKind = ChangeKind::Call;
    int64_t startedMs = 0; // monotonic
    int64_t killMs = 0;    // ended by the limit: killed outright then; 0: not ended
};

// A good pass: the changes since the last one (or, at the first, today's
// calls with --since-start, else nothing), written (with --follow) and
// queued, and appended to told for the broker.
void FollowPass(FollowState& state, const BoardSnapshot& snapshot, const ReportOptions& options,
                std::vector<Change>& told);
// A failed pass whose failure is new: one change, an error.
void FollowFailure(FollowState& state, const ReportError& error, const ReportOptions& options,
                   std::vector<Change>& told);

// The command's descriptor to wait on (-1: none), and the monotonic time
// it must next be looked at by (INT64_MAX: none).
int CommandFd(const FollowState& state);
int64_t CommandLookMs(const FollowState& state);
// Reaps an ended command and tells its failure, ends one past its limit,
// and starts the next change's.
void TendCommand(FollowState& state, const ReportOptions& options);
// The stream stops: a command still running is asked to end.
void StopFollowing(FollowState& state);

} // namespace report
