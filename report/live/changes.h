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

// What --follow tells, one JSON object a line. The record carries what
// every teller needs (the line, and the fields a command gets in its
// environment), so a further one publishes the same events.
enum class EventKind : uint8_t { Call, Node, Today, Day, Event, Error, Recovered };
constexpr EventKind EventKinds[] = {EventKind::Call,     EventKind::Node,  EventKind::Today,
                                    EventKind::Day,      EventKind::Event, EventKind::Error,
                                    EventKind::Recovered};
// Its "type": "call", "node", "today", "day", "event", "error", "recovered".
const char* EventKindName(EventKind kind);
// The kind named, false when none is.
bool EventKindNamed(const char* name, EventKind& kind);
constexpr uint8_t EventKindBit(EventKind kind) {
    return uint8_t(1u << unsigned(kind));
}

struct FollowEvent {
    EventKind kind = EventKind::Call;
    std::string time;    // ISO 8601 local time with its offset
    std::string board;   // the board's name, UTF-8
    std::string summary; // in words, UTF-8
    int node = 0;        // the node it is about; 0: none
    std::string handle;  // the caller it is about, UTF-8; empty: none
    std::string json;    // the whole object on one line, no line end
};

// The events from one good pass to the next, in order: new calls (the
// records numbered past before's newest), nodes, the day's counters or a
// new day. --public and --exclude apply as in the report.
void EventsBetween(const BoardSnapshot& before, const BoardSnapshot& after,
                   const ReportOptions& options, std::vector<FollowEvent>& events);
// A call line for each of today's calls listed (--since-start).
void TodaysCallEvents(const BoardSnapshot& snapshot, const ReportOptions& options,
                      std::vector<FollowEvent>& events);
// A file that cannot be read, and the same file read again.
FollowEvent ErrorEvent(const ReportError& error, const std::string& boardName, int64_t now);
FollowEvent RecoveredEvent(const ReportError& error, const std::string& boardName, int64_t now);

} // namespace report
