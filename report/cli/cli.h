// The command line: parsed once into settled options, and --help.
#pragma once

#include "reporterror.h"
#include "reportoptions.h"

#include <string>

namespace report {

// The command line: ReportOk and command Run with options filled, or Help
// or Version for --help or --version (nothing else is then read); else
// ReportUsage with error set to the reason (the caller adds the usage line).
enum class ParsedCommand : uint8_t { Run, Help, Version };
int ParseReportOptions(int argc, char** argv, ReportOptions& options, ParsedCommand& command,
                       ReportError& error);
// "Usage: vqreport [--board PATH] ...", each format named from the table.
std::string ReportUsageLine();
// The usage line and the rest of --help.
std::string ReportHelpText();
// Settles the format's policy (SettleFormat), utf8 and colored: the
// locale's character set (after setlocale), and colour for a format that
// has it on standard output by --color, a terminal and NO_COLOR; and
// whether the history streams.
void SettleOutputOptions(ReportOptions& options);
// The files given that others read for the program (--mqtt-cafile): each
// a plain file that can be opened, else ReportNoInput with error set.
int CheckGivenFiles(const ReportOptions& options, ReportError& error);

} // namespace report
