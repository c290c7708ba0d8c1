// The cost of one refresh of the viewer over a large LASTON.DAT: the
// viewer's own refresh cycle run against the text screen model on a board
// that makeboard --calls made. It measures and prints; callerlog_bench.sh
// and report_bench.sh set it beside cat.
//
//   callerlog_bench refresh FOLDER COUNT  times COUNT refreshes on the board
//                                         whose vantoriq.cfg is in FOLDER, each
//                                         reading LASTON.DAT from its first record
#include "scriptedconsole.h"
#include "view.h"

#include "recordfile.h"
#include "textscreen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

int Refresh(const char* folder, int count) {
    if (chdir(folder) != 0) return 1;
    ResetTextScreen();
    ResetScriptedConsole();
    viewer.openMode = OpenReadWrite;
    viewer.currentNode = 1;
    LoadViewerConfig();
    LoadTgConfig();
    // As at start-up: the sample board watches its nodes.
    if (IsYes(viewer.config.performNodeMonitoring)) CountNodes();
    CountHistoryRecords();
    // One pause a cycle: the refresh is the work, the wait costs nothing here.
    viewer.updateInterval = 2;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        // Each refresh reads the file from its first record, as after the
        // log was replaced: what the viewer remembers would read nothing.
        viewer.logMemory = CallerLogMemory{};
        const auto start = std::chrono::steady_clock::now();
        RefreshCycle();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The first entry drawn, to show the run found today's callers.
    char firstEntry[21] = {};
    for (int c = 1; c <= 20; ++c)
        firstEntry[c - 1] = char(CellChar(c, 10));
    std::printf("refresh_ms_min %.2f\nrefresh_ms_median %.2f\ntotal_calls %d\n"
                "first_entry '%s'\npeak_rss_kib %ld\n",
                ms.front(), ms[ms.size() / 2], viewer.totalCalls, firstEntry, usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "refresh" && argc == 4) return Refresh(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s refresh FOLDER COUNT\n", argv[0]);
    return 2;
}
