// --watch's output file as a sink of the loop: each good pass rewritten
// over FILE; with metrics, a failed pass makes the file say the board is
// not read, and the file is rewritten at least every heartbeat.
#pragma once

#include "reportoptions.h"
#include "sink.h"

#include <memory>

namespace report {

std::unique_ptr<Sink> MakeOutputSink(const ReportOptions& options);

} // namespace report
