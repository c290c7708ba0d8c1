// The cost of one refresh of the viewer over a large LASTON.DAT: a board
// whose caller log holds a million calls with today's at the end, and the
// viewer's own refresh cycle run on it against the text screen model. It
// measures and prints; callerlog_bench.sh sets it beside cat.
//
//   callerlog_bench make RECORDS TODAYS   makes the board, prints its folder
//   callerlog_bench refresh FOLDER COUNT  times COUNT refreshes on it
#include "hostfiles.h"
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

const int Year = 2026, Month = 12, Day = 22;

int Make(long records, long todays) {
    const fixtures::Board board = fixtures::MakeBoard("Benchmark BBS");
    fixtures::HistoryDay today;
    today.date = fixtures::DateText(Year, Month, Day);
    today.calls = uint16_t(todays);
    fixtures::WriteFile(board.Data("HISTORY.DAT"), fixtures::HistoryRecord(today));
    const int32_t dayStart = fixtures::DayStart(Year, Month, Day);
    const std::string path = board.Data("LASTON.DAT");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 1;
    std::string block;
    for (long i = 1; i <= records; ++i) {
        fixtures::Call call;
        call.number = int32_t(i);
        call.handle = "Caller " + std::to_string(i);
        // Earlier days one call a minute back from today; today's callers last.
        call.logonTime = i > records - todays ? dayStart + int32_t(i - (records - todays)) * 60
                                              : dayStart - int32_t(records - todays - i + 1) * 60;
        block += fixtures::LastOnRecord(call);
        if (block.size() >= 1 << 20 || i == records) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return 1;
            block.clear();
        }
    }
    if (std::fclose(out) != 0) return 1;
    std::printf("%s\n", board.root.c_str());
    return 0;
}

int Refresh(const char* folder, int count) {
    if (chdir(folder) != 0) return 1;
    ResetTextScreen();
    ResetScriptedConsole();
    viewer.openMode = OpenReadWrite;
    viewer.currentNode = 1;
    LoadViewerConfig();
    LoadTgConfig();
    CountHistoryRecords();
    // One pause a cycle: the refresh is the work, the wait costs nothing here.
    viewer.updateInterval = 2;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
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
    if (mode == "make" && argc == 4) return Make(std::atol(argv[2]), std::atol(argv[3]));
    if (mode == "refresh" && argc == 4) return Refresh(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s make RECORDS TODAYS | refresh FOLDER COUNT\n", argv[0]);
    return 2;
}
