// The cost of one refresh of the viewer over a large LASTON.DAT: the
// viewer's own refresh cycle run against the text screen model on a board
// that makeboard --calls made. It measures and prints; callerlog_bench.sh
// and report_bench.sh set it beside cat, and the grown mode runs cat itself
// between its refreshes, so both are timed in one run under one load.
//
//   callerlog_bench refresh FOLDER COUNT  times COUNT refreshes on the board
//                                         whose vantoriq.cfg is in FOLDER, each
//                                         reading LASTON.DAT from its first record
//   callerlog_bench grown FOLDER RUNS     RUNS rounds of: cat of LASTON.DAT, one
//                                         call appended to it, one refresh
#include "scriptedconsole.h"
#include "view.h"

#include "recordfile.h"
#include "textscreen.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The viewer as its start-up leaves it, on the board in the current folder.
void StartViewer() {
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
}

// The first entry drawn, to show the run found today's callers.
std::string FirstEntry() {
    std::string entry;
    for (int c = 1; c <= 20; ++c)
        entry += char(CellChar(c, 10));
    return entry;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Refresh(int count) {
    StartViewer();
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        // Each refresh reads the file from its first record, as after the
        // log was replaced: what the viewer remembers would read nothing.
        viewer.logMemory = CallerLogMemory{};
        const Clock::time_point start = Clock::now();
        RefreshCycle();
        ms.push_back(MsSince(start));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("refresh_ms_min %.2f\nrefresh_ms_median %.2f\ntotal_calls %d\n"
                "first_entry '%s'\npeak_rss_kib %ld\n",
                *std::min_element(ms.begin(), ms.end()), Median(ms), viewer.totalCalls,
                FirstEntry().c_str(), usage.ru_maxrss);
    return 0;
}

// One whole cat process reading the file to /dev/null, timed as a shell
// times it: from before the fork to after the wait.
bool TimeCat(const char* file, double& ms) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    ms = MsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A call the host logged between two refreshes: the newest record written
// again behind itself with the next call number.
bool AppendCall(const char* file) {
    constexpr std::size_t size = sizeof(LastOnRecord);
    const int fd = open(file, O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    uint8_t record[size];
    bool done = fstat(fd, &info) == 0 && uint64_t(info.st_size) >= size &&
                pread(fd, record, size, info.st_size - off_t(size)) == ssize_t(size);
    if (done) {
        uint32_t number = uint32_t(record[0]) | uint32_t(record[1]) << 8 |
                          uint32_t(record[2]) << 16 | uint32_t(record[3]) << 24;
        ++number;
        for (int i = 0; i < 4; ++i)
            record[i] = uint8_t(number >> (8 * i));
        done = write(fd, record, size) == ssize_t(size);
    }
    close(fd);
    return done;
}

// The bytes this process has read so far (/proc/self/io's rchar), 0 where
// the kernel keeps no such count.
uint64_t BytesRead() {
    FILE* io = std::fopen("/proc/self/io", "re");
    if (io == nullptr) return 0;
    unsigned long long bytes = 0;
    if (std::fscanf(io, "rchar: %llu", &bytes) != 1) bytes = 0;
    std::fclose(io);
    return bytes;
}

// Rounds of cat, one appended call and one refresh, interleaved so both
// see the same load and the same page cache. The refresh before the first
// round is the viewer's first: it reads the whole log, timed for contrast.
int Grown(int runs) {
    StartViewer();
    HostPath path;
    NameDataFile("laston.dat", path);
    const Clock::time_point first = Clock::now();
    RefreshCycle();
    const double firstMs = MsSince(first);
    std::vector<double> catMs, refreshMs, ratios;
    std::vector<double> readBytes;
    for (int i = 0; i < runs; ++i) {
        double cat = 0;
        if (!TimeCat(path.text, cat) || !AppendCall(path.text)) {
            std::fprintf(stderr, "callerlog_bench: cat or the append failed on %s\n", path.text);
            return 1;
        }
        const uint64_t before = BytesRead();
        const Clock::time_point start = Clock::now();
        RefreshCycle();
        const double refresh = MsSince(start);
        readBytes.push_back(double(BytesRead() - before));
        catMs.push_back(cat);
        refreshMs.push_back(refresh);
        ratios.push_back(refresh / cat);
    }
    std::printf("rounds %d\nfirst_refresh_ms %.2f\n", runs, firstMs);
    std::printf("cat_ms_min %.2f\ncat_ms_median %.2f\n",
                *std::min_element(catMs.begin(), catMs.end()), Median(catMs));
    std::printf("grown_refresh_ms_min %.3f\ngrown_refresh_ms_median %.3f\n",
                *std::min_element(refreshMs.begin(), refreshMs.end()), Median(refreshMs));
    std::printf("grown_refresh_to_cat_min %.4f\ngrown_refresh_to_cat_median %.4f\n",
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
    std::printf("grown_refresh_read_bytes_median %.0f\n", Median(readBytes));
    std::printf("total_calls %d\nfirst_entry '%s'\n", viewer.totalCalls, FirstEntry().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool known = (mode == "refresh" || mode == "grown") && argc == 4;
    if (!known || chdir(argv[2]) != 0) {
        std::fprintf(stderr, "usage: %s refresh|grown FOLDER COUNT\n", argv[0]);
        return 2;
    }
    const int count = std::max(1, std::atoi(argv[3]));
    return mode == "refresh" ? Refresh(count) : Grown(count);
}
