// The live loop: the boards watched until a terminating signal.
#pragma once

#include "reportconfig.h"
#include "reporterror.h"
#include "reportoptions.h"

#include <memory>

namespace report {

// --watch: rewrites options.output whenever a board file changes and at
// local midnight, until SIGTERM or SIGINT (then ReportOk).
// With --follow, writes JSON lines to standard output instead, and runs
// --exec's program once per change.
int RunWatch(const ReportOptions& options);

struct WatchLoop;

// The watch over a checked configuration: every board with its own
// watcher, each change of a board one pass for its outputs (those that ask
// the same of the pass share it), its command and its broker. An output or
// a board that fails is told once and tried again; the others go on.
// SIGHUP does not end it: it returns to let the file be read again.
class ConfigWatch {
  public:
    ConfigWatch();
    ~ConfigWatch();
    ConfigWatch(const ConfigWatch&) = delete;
    ConfigWatch& operator=(const ConfigWatch&) = delete;

    // Its sinks made and every board's first pass: ReportOk, or the code to
    // end with (a sink that cannot be had, the board watcher refused).
    int Start(std::unique_ptr<ReportConfig> config);
    // Waits and passes until the end (false, code set) or until SIGHUP asks
    // for the file again (true).
    bool Run(int& code);
    // After SIGHUP: config takes the running one's place. A board it gives
    // as it was runs on untouched; the others start with a first pass, and
    // those it no longer names stop; a changed [http] is a new server. ReportOk,
    // or why a sink or the new server's address cannot be had (error set,
    // the running configuration kept).
    int Replace(std::unique_ptr<ReportConfig> config, ReportError& error);

  private:
    std::unique_ptr<WatchLoop> loop_;
};

} // namespace report
