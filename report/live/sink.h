// A sink of the live loop: where what a pass found goes (the output file,
// the stream and its commands, the broker). The loop knows a sink only
// through this interface: it waits on the descriptors the sink names, wakes
// it by its time, hands it each pass, and stops it. A sink never blocks the
// loop: what it cannot hand on now waits in a bound of its own.
#pragma once

#include "changes.h"
#include "reporterror.h"
#include "snapshot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace report {

class Sink {
  public:
    virtual ~Sink() = default;

    // Whether the loop is to find the changes between passes for it.
    virtual bool WantsChanges() const = 0;
    // Appends the descriptors to wait on, each with the events it waits for.
    virtual void WantPolled(std::vector<pollfd>& fds) const = 0;
    // The monotonic time it must next be woken by; INT64_MAX: none.
    virtual int64_t WakeMs() const = 0;
    // After every wait, with what the wait gave the descriptors it named
    // (as many, in the same order). True when it asks for a pass now.
    virtual bool Woken(const pollfd* fds, std::size_t count) = 0;
    // A good pass: its snapshot and the changes since the last good one
    // (none unless a sink wants them). ReportOk, or what failed (error set);
    // a failure is told once by the loop and the pass tried again.
    virtual int Passed(const BoardSnapshot& snapshot, const std::vector<Change>& changes,
                       ReportError& error) = 0;
    // A pass that failed; told is its change when the failure is new (it
    // is then told once), else null.
    virtual void Failed(const ReportError& error, const Change* told) = 0;
    // True when its output is gone and the loop is to end, with code.
    virtual bool Ended(int& code) const = 0;
    // The loop ends (a terminating signal, or a sink ended).
    virtual void Stop() = 0;
    // The line told when a pass it failed is followed by one it takes
    // well; empty: none.
    virtual std::string RecoveredLine() const { return {}; }
};

using Sinks = std::vector<std::unique_ptr<Sink>>;

class HttpServer;

// The sinks the options ask for, in the order they are handed each pass:
// ReportOk, or why one cannot be had (error set; told before any pass).
// --listen's board is served by server, the process's one.
int MakeSinks(const ReportOptions& options, HttpServer* server, Sinks& sinks, ReportError& error);

} // namespace report
