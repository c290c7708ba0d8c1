// What happens between two good passes of a board, as records that every
// teller (the stream, its commands, the broker) shares.
#pragma once

#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report {

// What happened between two passes, as --follow tells it, one JSON object a
// line. The record carries what every teller needs (the line, and the
// fields a command gets in its environment), so a further one publishes the
// same changes. ScheduledEvent is a scheduled event of EVENTS.DAT running;
// Post a new public message of a message area, Upload a new file of a file
// area.
enum class ChangeKind : uint8_t {
    Call,
    Node,
    Today,
    Day,
    ScheduledEvent,
    Error,
    Recovered,
    Post,
    Upload
};
constexpr ChangeKind ChangeKinds[] = {
    ChangeKind::Call,      ChangeKind::Node,           ChangeKind::Today,
    ChangeKind::Day,       ChangeKind::ScheduledEvent, ChangeKind::Error,
    ChangeKind::Recovered, ChangeKind::Post,           ChangeKind::Upload};
// Its "type": "call", "node", "today", "day", "event", "error", "recovered",
// "post", "upload".
const char* ChangeKindName(ChangeKind kind);
// The kind named, false when none is.
bool ChangeKindNamed(const char* name, ChangeKind& kind);
constexpr uint16_t ChangeKindBit(ChangeKind kind) {
    return uint16_t(1u << unsigned(kind));
}

struct Change {
    ChangeKind kind = ChangeKind::Call;
    std::string time;    // ISO 8601 local time with its offset
    std::string board;   // the board's name, UTF-8
    std::string summary; // in words, UTF-8
    int node = 0;        // the node it is about; 0: none
    std::string handle;  // the caller it is about, UTF-8; empty: none
    std::string json;    // the whole object on one line, no line end
};

// The changes from one good pass to the next, in order: new calls (the
// records numbered past before's newest), nodes, events, new posts (past
// an area's newest message number) and uploads (past its newest upload),
// the day's counters or a new day. --public and --exclude apply as in the report.
void ChangesBetween(const BoardSnapshot& before, const BoardSnapshot& after,
                    const ReportOptions& options, std::vector<Change>& changes);
// A call line for each of today's calls listed (--since-start).
void TodaysCallChanges(const BoardSnapshot& snapshot, const ReportOptions& options,
                       std::vector<Change>& changes);
// A file that cannot be read, and the same file read again.
Change ErrorChange(const ReportError& error, const std::string& boardName, int64_t now);
Change RecoveredChange(const ReportError& error, const std::string& boardName, int64_t now);

// What the next pass's changes are found against.
struct ChangeTracker {
    bool started = false; // a good pass is the baseline
    BoardSnapshot last;   // the last good pass
    ReportError failure;  // the failure told as an error change; ReportOk: none
};
// A good pass's changes: a recovery first, if a failure was told, then
// those since the last good pass (at the first, today's calls with
// --since-start, else none).
void ChangesOfPass(ChangeTracker& tracker, const BoardSnapshot& snapshot,
                   const ReportOptions& options, std::vector<Change>& changes);
// A failed pass whose failure is new: its change, an error (the next good
// pass then begins with its recovery).
Change ChangeOfFailure(ChangeTracker& tracker, const ReportError& error);

} // namespace report
