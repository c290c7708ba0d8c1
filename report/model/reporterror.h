// What failed, as a value, and the exit codes that only main gives: the
// pass, the writers and the output return these and never end the process.
#pragma once

#include <string>

namespace report {

// Exit codes (sysexits.h values, so shell scripts can tell them apart).
constexpr int ReportOk = 0;
constexpr int ReportUsage = 64;
constexpr int ReportDataError = 65;  // an input malformed
constexpr int ReportNoInput = 66;    // an input missing or unreadable
constexpr int ReportCantCreate = 73; // the output file cannot be created
constexpr int ReportIoError = 74;
constexpr int ReportConfigError = 78; // the configuration file refused

// What failed, as a value: the pass and the output give one back and only
// main (or the watch) decides what follows.
struct ReportError {
    int exitCode = ReportOk;
    std::string message; // one line: the file, its DOS path, its host path, the reason
    // The pass's failures also keep the parts apart (empty for others).
    std::string file;     // "CONFIG.TG", "HISTORY.DAT", ...
    std::string dosPath;  // as the configuration names it (CP437 bytes)
    std::string hostPath; // as it was looked for on this machine
    std::string reason;   // the system's reason, or what was wrong with the file
};

} // namespace report
