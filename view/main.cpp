// vqview: the stats viewer. Start-up, refresh cycles until a key ends it,
// then the user's screen back and exit code 0. "--help" and "--version" are
// answered before the terminal is taken.
#include "programinfo.h"
#include "runerror.h"
#include "view.h"

using namespace board;

namespace {

// The interval limits and default repeat DefaultInterval, LongestInterval and the lower bound in
// ReadCommandLine, and codes 1 to 7 repeat the numbers passed to FailureExit; a change on either
// side needs the other.
constexpr const char* HelpText =
    "Usage: vqview [seconds]\n"
    "       vqview --help | --version\n"
    "Shows how the Telegard board named in vantoriq.cfg (current directory) is\n"
    "doing today on one 80 x 25 colour screen, drawn again every few seconds.\n"
    "\n"
    "Options:\n"
    "  seconds    refresh interval, 2 to 43200 (larger counts as 43200),\n"
    "             default 7200; $1E in hexadecimal works too\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n"
    "\n"
    "Keys while it waits:\n"
    "  + / -      next / previous node (node monitoring on)\n"
    "  C          reload vantoriq.cfg and CONFIG.TG\n"
    "  U          update now\n"
    "  any other  end, giving back the screen\n"
    "\n"
    "Exit codes:\n"
    "  0          ended by a key (or --help, --version)\n"
    "  1          Error accessing VANTORIQ.CFG\n"
    "  2          Error accessing CONFIG.TG\n"
    "  3          Bad commandline parameter, or SHARE not detected\n"
    "  5, 6, 7    Error accessing HISTORY.DAT, LASTON.DAT, NODES.DAT\n"
    "  100        a record could not be read whole\n"
    "  other      the run-time error stop with its DOS error number\n"
    "             (5: not a terminal, TERM unknown or unset, or a\n"
    "             terminal that cannot place the cursor)\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before StartUp, because ReadCommandLine would take the same first argument as a
    // number of seconds.
    if (const InfoRequest request = ProgramInfoRequest(argc, argv); request != InfoRequest::None)
        return WriteProgramInfo(request, "vqview", HelpText, DosDiskWriteError);
    // No status comes back: a failure inside ends the process with its own exit code. The cycles
    // rely on the paths, counts and cleared quit flag set here.
    StartUp(argc, argv);
    // HandleKey sets the flag during the wait and also runs the wait counter out, so the test here
    // follows at once.
    while (!viewer.quitRequested)
        RefreshCycle();
    Shutdown();
    return 0;
}
