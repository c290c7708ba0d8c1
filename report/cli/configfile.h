// The configuration file (--config): TOML read with toml++, each key given
// as the option it stands for and settled as that command line would be,
// then checked against the boards themselves, all before anything is
// written. A refusal is ReportConfigError with the file, the line, the
// column and what to do in the message.
#pragma once

#include "folderaccess.h"
#include "reportconfig.h"
#include "reporterror.h"
#include "reportoptions.h"

#include <string>
#include <vector>

namespace report {

// Reads path (a plain file, opened without waiting on a FIFO or device)
// into config: every key known and of its type, every board and output
// settled. ReportOk, or ReportConfigError with error set.
int ReadReportConfig(const std::string& path, ReportConfig& config, ReportError& error);

// What needs the boards: each CONFIG.TG found, the ids told apart, no two
// outputs to one file, no output that is a file a pass reads (or the
// configuration itself). A board whose other files cannot be read now is
// no fault of the file: notes says so, and the check goes on.
int CheckReportConfig(ReportConfig& config, std::vector<std::string>& notes, ReportError& error);

// Read, then checked: ReportOk, or the first refusal (error set).
int LoadReportConfig(const std::string& path, ReportConfig& config, std::vector<std::string>& notes,
                     ReportError& error);

// Each board folder of config the process cannot read and each output's
// folder it cannot write, named once with the unit's setting to add.
void TellConfigFolderAccess(FolderAccessTold& told, const ReportConfig& config);

// --config FILE [--check]: read and check; with --check, say that the file
// is good; with watch = false, write every output once. The exit code; or
// ReportOk with watch set and config filled when the watch is to serve it.
// The folders it cannot read or write are told first, and kept in told.
int RunConfigFile(const ReportOptions& options, ReportConfig& config, bool& watch,
                  FolderAccessTold& told);

} // namespace report
