// A report where the options send it, and the one-off run.
#pragma once

#include "reportconfig.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include <vector>

namespace report {

// The report of the snapshot where the options send it: standard output, or
// FILE replaced (never one of boardFiles); a streamed csv is written as its
// days are read. ReportOk, or the failure's exit with error set.
int WriteReport(const BoardSnapshot& snapshot, const ReportOptions& options,
                const std::vector<ReportFile>& boardFiles, ReportError& error);

// One report: gather, render, write to standard output or options.output.
int RunOnce(const ReportOptions& options);

// Whether two outputs' options make the same pass of their board (the
// public view, the days kept, the palette, the newest calls, today's
// callers and how many of them), so one reading serves both.
bool AskSameOfPass(const ReportOptions& a, const ReportOptions& b);

// Whether a pass gathered for pass can serve an output of options too,
// once it gathers what the output needs more of (AddPassNeeds): the same
// view, days and history, which decide what the snapshot holds. The rest
// it only adds to (today's callers, the newest calls, the palette), and a
// writer takes of a snapshot only what its own options ask for.
bool CanSharePass(const ReportOptions& pass, const ReportOptions& options);
void AddPassNeeds(ReportOptions& pass, const ReportOptions& options);

// Every output of a checked configuration written once: each board read
// once for the outputs that ask the same of its pass. A board or an output
// that fails is told and the others still written; the exit code is the
// first failure's, or ReportOk.
int RunConfigOnce(const ReportConfig& config);

} // namespace report
