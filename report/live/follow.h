// --follow inside the watch: after each pass the changes since the last
// good one go to standard output as JSON lines, and --exec's program is
// run for them one at a time, from a queue the watch's loop tends.
#pragma once

#include "reportoptions.h"
#include "sink.h"

#include <cstddef>
#include <memory>

namespace report {

// The queue's bound: past it the oldest waiting changes are dropped.
constexpr std::size_t MostChangesWaiting = 1000;

// The stream and its commands as a sink of the loop. It ends the loop when
// standard output is gone: with ReportOk for a reader that went away,
// ReportIoError for any other failed write.
std::unique_ptr<Sink> MakeStreamSink(const ReportOptions& options);

} // namespace report
