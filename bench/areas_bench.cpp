// The watch's cost over a board of many large areas (makeboard
// --message-areas and --file-areas): its pass as the loop makes it (the
// board gathered with the watch's memory, its files watched, the changes
// found), timed in CPU time after one new post, after one new upload and
// with nothing new. It measures and prints; areas_bench.sh sets the
// report and the live --follow beside cat.
//
//   areas_bench watch FOLDER ROUNDS   ROUNDS rounds of each case on the board
//                                     whose vantoriq.cfg is in FOLDER
//   areas_bench post FOLDER AREA      one public post appended where it lies
//                                     to message area AREA's base (from 1)
#include "areafiles.h"
#include "boardwatch.h"
#include "changes.h"
#include "cli.h"
#include "gather.h"
#include "hostfiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace report;

namespace {

double CpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The base of message area `area` as makeboard names it, without extension.
std::string BaseOf(int area) {
    char name[32];
    std::snprintf(name, sizeof name, "MSGS/AREA%04d", area);
    return name;
}

// After makeboard's newest posts and uploads, which reach into the day.
int32_t LateToday(int serial) {
    return int32_t(fixtures::LocalToday().start + 23 * 3600 + serial % 3600);
}

void Post(int area, int serial) {
    fixtures::Message m;
    m.written = LateToday(serial);
    m.from = "Bench Poster";
    m.to = "All";
    m.subject = "Benchmark post " + std::to_string(serial);
    m.text = "A post of the benchmark.\r";
    // makeboard writes JAM and Squish in turn, JAM first.
    if (area % 2 == 1)
        fixtures::AppendJamMessage(BaseOf(area), m);
    else
        fixtures::AppendSquishMessage(BaseOf(area), m);
}

void Upload(int serial) {
    fixtures::ListedFile f;
    f.name = "B" + std::to_string(serial % 10000000) + ".ZIP";
    f.description = "A file of the benchmark";
    f.size = 12345;
    f.uploaded = LateToday(serial);
    f.uploader = "Bench Uploader";
    fixtures::AppendFile("FILES/FILES001.FB", fixtures::FileListing({f}).fb);
}

struct Watch {
    ReportOptions options;
    PassMemory memory;
    BoardWatcher watcher;
    ChangeTracker changes;
    std::size_t changed = 0; // changes found, to show the passes saw the posts
};

// One pass as the loop makes it; false when the board could not be read.
bool Pass(Watch& watch) {
    BoardSnapshot snapshot;
    ReportError error;
    if (GatherSnapshot(watch.options, snapshot, error, &watch.memory) != ReportOk) {
        std::fprintf(stderr, "areas_bench: %s\n", error.message.c_str());
        return false;
    }
    WatchBoardFiles(watch.watcher, snapshot, watch.options);
    std::vector<Change> found;
    ChangesOfPass(watch.changes, snapshot, watch.options, found);
    watch.changed += found.size();
    if (std::getenv("AREAS_BENCH_SHOW"))
        for (const Change& c : found)
            std::fprintf(stderr, "%s\n", c.json.c_str());
    return true;
}

void PrintCase(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-22s cpu_ms_min %.3f  cpu_ms_median %.3f  over %zu passes\n", name, ms.front(),
                ms[ms.size() / 2], ms.size());
}

int RunWatch(int rounds) {
    Watch watch;
    char program[] = "vqreport", follow[] = "--follow";
    char* argv[] = {program, follow, nullptr};
    ParsedCommand command = ParsedCommand::Run;
    ReportError error;
    if (ParseReportOptions(2, argv, watch.options, command, error) != ReportOk) {
        std::fprintf(stderr, "areas_bench: %s\n", error.message.c_str());
        return 1;
    }
    SettleOutputOptions(watch.options);
    OpenBoardWatcher(watch.watcher);
    // The first pass reads the board whole; the second, once every file is
    // watched and older than the file system's time can tell apart, as the
    // watch's passes after its start.
    const double firstStart = CpuMs();
    if (!Pass(watch)) return 1;
    const double first = CpuMs() - firstStart;
    struct timespec settle {
        2, 100000000
    };
    nanosleep(&settle, nullptr);
    if (!Pass(watch)) return 1;
    std::printf("first pass (the board read whole): cpu_ms %.3f\n", first);
    std::vector<double> quiet, posted, uploaded;
    const std::size_t areas = watch.memory.areas.bases.size();
    for (int round = 0; round < rounds; ++round) {
        double start = CpuMs();
        if (!Pass(watch)) return 1;
        quiet.push_back(CpuMs() - start);
        Post(int(round % areas) + 1, round);
        start = CpuMs();
        if (!Pass(watch)) return 1;
        posted.push_back(CpuMs() - start);
        Upload(round);
        start = CpuMs();
        if (!Pass(watch)) return 1;
        uploaded.push_back(CpuMs() - start);
    }
    PrintCase("nothing new", quiet);
    PrintCase("after one post", posted);
    PrintCase("after one upload", uploaded);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("changes found %zu (of %d posts and %d uploads); peak %ld KiB\n", watch.changed,
                rounds, rounds, usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "watch" && std::string(argv[1]) != "post")) {
        std::fprintf(stderr, "usage: areas_bench watch FOLDER ROUNDS | post FOLDER AREA\n");
        return 2;
    }
    if (::chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    const int count = std::atoi(argv[3]);
    if (std::string(argv[1]) == "post") {
        Post(count, int(std::time(nullptr) % 3600));
        return 0;
    }
    return RunWatch(std::max(1, count));
}
