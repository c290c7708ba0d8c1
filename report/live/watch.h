// The live loop: the board watched until a terminating signal.
#pragma once

#include "reportoptions.h"

namespace report {

// --watch: rewrites options.output whenever a board file changes and at
// local midnight, until SIGTERM or SIGINT (then ReportOk).
// With --follow, writes JSON lines to standard output instead, and runs
// --exec's program once per change.
int RunWatch(const ReportOptions& options);

} // namespace report
