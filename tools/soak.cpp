// soak: runs vqview with an interval of 2 seconds in a pseudo-terminal over a
// board that a second process keeps writing, the way the host's nodes do,
// and prints what happened: refreshes, exits, torn records seen on the screen,
// and the viewer's resident memory and open descriptors at start and end.
// It measures and prints; it is not a test. Exit status 1 when the viewer
// exited on its own or its memory or descriptors grew.
//
// The writer rewrites today's HISTORY.DAT record and every NODES.DAT record
// in place with pwrite, and appends LASTON.DAT records the same way: whole
// records, but no renames, so a read can meet a write half done. Today's
// record and node 13 are laid across a 4096-byte page boundary on purpose.
// Every number in a written record is its generation, so a torn record shows
// on the screen as numbers that disagree.
#include "harness.h"
#include "hostfiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int HistoryDays = 40; // today, the 40th record, spans bytes 4017-4119
constexpr int NodeCount = 16;   // node 13 spans bytes 3804-4120
// These must equal the lengths of the records the fixtures build. The writer computes its offsets
// from them, and a wrong size would put records across their neighbours.
constexpr std::size_t HistorySize = 103, NodeSize = 317, CallSize = 145;
constexpr int EarlierCalls = 1000;
constexpr int WriterPauseUs = 2000;
constexpr int AppendEvery = 250; // writer rounds: one call every half second
constexpr int KeyEveryMs = 3000;
constexpr const char KeyCycle[] = "++-C";

// Sets all eleven counters to the same g. ReadScreen looks for eleven equal numbers, so a counter
// added here or left out must be matched there.
std::string TodayRecord(const fixtures::Day& today, uint16_t g) {
    fixtures::HistoryDay day;
    day.date = fixtures::DateText(today.year, today.month, today.day);
    day.minutesActive = day.calls = day.newUsers = day.publicPosts = day.privatePosts = g;
    day.netmailPosts = day.errors = day.uploads = day.downloads = g;
    day.uploadKb = day.downloadKb = g;
    return fixtures::HistoryRecord(day);
}

// Puts g into the handle and the speed, the two numbers ReadScreen compares on the node line. The
// name has no other digits, which would be counted as numbers.
std::string NodeRecord(uint16_t g) {
    fixtures::Node node;
    node.status = 3;
    node.handle = "Gen " + std::to_string(g);
    node.bpsRate = g;
    return fixtures::NodeRecord(node);
}

// The remainder keeps the logon time within today's 86400 seconds however many calls are appended.
// Call 1031 logs on 1031 seconds after the day's start, at 00:17:11.
std::string CallRecord(const fixtures::Day& today, int32_t number) {
    fixtures::Call call;
    call.number = number;
    call.handle = "Caller " + std::to_string(number);
    call.logonTime = today.start + number % 86000;
    return fixtures::LastOnRecord(call);
}

// Lays the files out before the writer and the viewer start, because RunWriter opens them without
// creating them. Today's history record comes last, where the writer's fixed offset expects it.
void MakeSoakBoard(const fixtures::Board& board, const fixtures::Day& today) {
    std::string history;
    for (int back = HistoryDays - 1; back > 0; --back) {
        fixtures::HistoryDay day;
        day.date = fixtures::DateDaysBefore(today, back);
        day.calls = 20;
        history += fixtures::HistoryRecord(day);
    }
    history += TodayRecord(today, 0);
    fixtures::WriteFile(board.Data("HISTORY.DAT"), history);
    std::string nodes;
    for (int n = 0; n < NodeCount; ++n)
        nodes += NodeRecord(0);
    fixtures::WriteFile(board.Data("NODES.DAT"), nodes);
    // Yesterday's calls first, more than the reader's 128 KB block holds, so
    // the viewer's read buffer is touched whole from the first refresh and
    // the resident memory measured at start is already its full size.
    std::string calls;
    // These calls fall between 60 and 60000 seconds into yesterday, so none of them counts as
    // today's.
    for (int32_t number = 1; number <= EarlierCalls; ++number) {
        fixtures::Call call;
        call.number = number;
        call.handle = "Caller " + std::to_string(number);
        call.logonTime = today.start - 86400 + number * 60;
        calls += fixtures::LastOnRecord(call);
    }
    for (int32_t number = EarlierCalls + 1; number <= EarlierCalls + 30; ++number)
        calls += CallRecord(today, number);
    fixtures::WriteFile(board.Data("LASTON.DAT"), calls);
}

// ---- The writer process.

volatile sig_atomic_t writerStop = 0;
// Only sets the flag, which is all a signal handler can do without risk here; RunWriter finishes
// its round and then reports its counts.
void StopWriter(int) {
    writerStop = 1;
}

// Sent through the pipe as raw bytes. Both ends are the same program after a fork, so the layout
// agrees.
struct WriterCounts {
    uint64_t historyWrites;
    uint64_t nodeWrites;
    uint64_t callsAppended;
};

// Writes the record in a single call and treats a short write as a failure. Finishing it with a
// second call would tear records by the test's own doing.
bool WriteWhole(int fd, const std::string& record, off_t offset) {
    return pwrite(fd, record.data(), record.size(), offset) == ssize_t(record.size());
}

// Runs in the forked child and leaves through _exit only, so that output buffers and exit handlers
// copied from the parent are not run twice. The status tells what failed: 2 an open, 3 a record, 4
// the report.
[[noreturn]] void RunWriter(const fixtures::Board& board, const fixtures::Day& today, int report) {
    // Has the kernel send SIGTERM when the parent dies, so that a soak run that is killed does not
    // leave a writer behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    signal(SIGTERM, StopWriter);
    const int history = open(board.Data("HISTORY.DAT").c_str(), O_WRONLY);
    const int nodes = open(board.Data("NODES.DAT").c_str(), O_WRONLY);
    const int calls = open(board.Data("LASTON.DAT").c_str(), O_WRONLY);
    if (history < 0 || nodes < 0 || calls < 0) {
        std::perror("soak writer: open");
        _exit(2);
    }
    WriterCounts counts{};
    off_t callsEnd = lseek(calls, 0, SEEK_END);
    // Takes up the numbering from the file's length: MakeSoakBoard leaves 1030 records, or 149350
    // bytes, so the first call appended is 1031.
    int32_t number = int32_t(callsEnd / off_t(CallSize));
    for (uint64_t round = 1; !writerStop; ++round) {
        // Four digits at most, so row 5 never wraps.
        const uint16_t g = uint16_t(round % 10000);
        if (!WriteWhole(history, TodayRecord(today, g), off_t((HistoryDays - 1) * HistorySize)))
            _exit(3);
        ++counts.historyWrites;
        const std::string node = NodeRecord(g);
        for (int n = 0; n < NodeCount; ++n) {
            if (!WriteWhole(nodes, node, off_t(n * NodeSize))) _exit(3);
            ++counts.nodeWrites;
        }
        if (round % AppendEvery == 0) {
            if (!WriteWhole(calls, CallRecord(today, ++number), callsEnd)) _exit(3);
            callsEnd += off_t(CallSize);
            ++counts.callsAppended;
        }
        usleep(WriterPauseUs);
    }
    // The few bytes fit in the pipe's buffer, so this returns without a reader and the parent can
    // wait for the exit before it reads.
    if (write(report, &counts, sizeof counts) != ssize_t(sizeof counts)) _exit(4);
    _exit(0);
}

// ---- What the viewer shows and uses.

std::vector<long> NumbersIn(const std::string& text) {
    // Collects each unbroken run of digits as one number. Everything else separates, so "1.50"
    // would give 1 and 50.
    std::vector<long> numbers;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] < '0' || text[at] > '9') {
            ++at;
            continue;
        }
        // When the digits reach the end of the text, end is npos; substr then cuts the overlong
        // count to what is left, and the step below ends the loop.
        const std::size_t end = text.find_first_not_of("0123456789", at);
        numbers.push_back(std::strtol(text.substr(at, end - at).c_str(), nullptr, 10));
        at = end == std::string::npos ? text.size() : end;
    }
    return numbers;
}

// A missing or extra number counts as a disagreement too, so a field overwritten by other text
// does not pass unseen.
bool AllEqual(const std::vector<long>& numbers, std::size_t expected) {
    if (numbers.size() != expected) return false;
    for (long n : numbers)
        if (n != numbers.front()) return false;
    return true;
}

struct Sighting {
    uint64_t screens;     // quiet screens read
    uint64_t tornHistory; // rows 5-7 with numbers that disagree
    uint64_t tornNode;    // the node line's two numbers disagree
    uint64_t unreadable;  // a screen not (yet) in the viewer's layout
    std::string lastRows; // rows 5-8 of the latest screen read
};

void ReadScreen(Session& s, Sighting& seen) {
    ++seen.screens;
    const std::string row5 = RowText(s, 5), row6 = RowText(s, 6), row7 = RowText(s, 7);
    seen.lastRows =
        "    " + row5 + "\n    " + row6 + "\n    " + row7 + "\n    " + RowText(s, 8) + "\n";
    // The labels bound what is compared. Row 5 is read from "Mins Active:" on to leave out the
    // digits of the date, and row 7 only up to "Usage Today:", because that figure is calculated
    // and not a generation.
    const std::size_t mins = row5.find("Mins Active:");
    const std::size_t usage = row7.find("Usage Today:");
    const std::size_t now = RowText(s, 8).find("now: ");
    if (mins == std::string::npos || usage == std::string::npos || now == std::string::npos) {
        ++seen.unreadable;
        return;
    }
    std::vector<long> fields = NumbersIn(row5.substr(mins));
    for (long n : NumbersIn(row6))
        fields.push_back(n);
    for (long n : NumbersIn(row7.substr(0, usage)))
        fields.push_back(n);
    // Four numbers are expected from row 5, three from row 6 and four from row 7. A screen adds at
    // most one to the count, however many of its fields disagree.
    if (!AllEqual(fields, 4 + 3 + 4)) ++seen.tornHistory;
    if (!AllEqual(NumbersIn(RowText(s, 8).substr(now)), 2)) ++seen.tornNode;
}

struct Figures {
    long rssKb;
    int descriptors;
};

// Reads the figures from /proc, so the process must still exist. Without a VmRSS line rssKb stays
// -1. The offset of 6 skips the label, and strtol passes the blanks and stops before the unit.
Figures FiguresOf(pid_t pid) {
    Figures f{-1, 0};
    const std::string status = fixtures::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    if (at != std::string::npos) f.rssKb = std::strtol(status.c_str() + at + 6, nullptr, 10);
    if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = readdir(fds))
            if (entry->d_name[0] != '.') ++f.descriptors;
        closedir(fds);
    }
    return f;
}

bool StartViewer(Session& s, const fixtures::Board& board) {
    RunOptions options;
    options.program = VQVIEW_PATH;
    options.arguments = {"2"};
    options.workingDirectory = board.root;
    return StartSession(s, options);
}

// HISTORY.DAT opens since the last call: one at start-up, one per refresh.
int HistoryOpens(int watch) {
    // Empties the queue on every call, which is why the callers add up the results. The descriptor
    // does not block, so read fails once no event is left, and that ends the loop.
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watch, buffer, sizeof buffer);
        if (n <= 0) return opens;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++opens;
            // Events vary in length, as each may be followed by a name of len bytes; stepping by
            // the structure's size alone could land inside a name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Text without a number becomes 0 and is refused below by the minimum of ten seconds.
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 600;
    if (argc > 2 || seconds < 10) {
        std::fprintf(stderr, "usage: soak [SECONDS]   (at least 10; 600 when not given)\n");
        return 2;
    }
    const fixtures::Day today = fixtures::LocalToday();
    const fixtures::Board board = fixtures::MakeBoard("Soak Test BBS", true);
    MakeSoakBoard(board, today);

    int report[2];
    if (pipe(report) != 0) return 2;
    const pid_t writer = fork();
    if (writer == 0) {
        close(report[0]);
        RunWriter(board, today, report[1]);
    }
    // With this end closed here, the final read sees the end of the pipe if the writer died
    // without a report; otherwise it would wait forever.
    close(report[1]);

    // The watch is in place before the viewer starts, so that its first open is counted. The
    // close-on-exec flag keeps this descriptor from passing to the viewer, whose open descriptors
    // are measured.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, board.Data("HISTORY.DAT").c_str(), IN_OPEN);

    std::printf("soak: vqview 2 over %s for %ld s, writer pid %d\n", board.root.c_str(), seconds,
                int(writer));
    Session s;
    if (!StartViewer(s, board)) {
        std::fprintf(stderr, "soak: %s\n", s.failure.c_str());
        return 2;
    }
    const int64_t begin = HarnessNowMs();
    const int64_t end = begin + seconds * 1000;
    int64_t lastOutput = begin, nextKey = begin + KeyEveryMs, nextReport = begin + 60000;
    std::size_t keyIndex = 0;
    // HISTORY.DAT opens: one at each start-up, then one per refresh.
    uint64_t opensSeen = 0, starts = 1, keysSent = 0;
    int opensThisRun = 0;
    bool fresh = false;
    bool haveStart = false;
    Figures startFigures{}, endFigures{};
    std::vector<std::string> exits;
    Sighting seen{};

    while (HarnessNowMs() < end) {
        const std::size_t before = s.output.size();
        Pump(s, 50);
        const int64_t now = HarnessNowMs();
        if (s.output.size() != before) {
            lastOutput = now;
            fresh = true;
        }
        // Keeps the soak's own memory bounded over long runs. It follows the size comparison, and
        // before is taken afresh on the next turn, so a cleared buffer is not mistaken for new
        // output.
        if (s.output.size() > (1u << 20)) s.output.clear();
        // Counted before the test for an ended viewer, so the opens of a run that has just died
        // still enter the total.
        const int opens = HistoryOpens(watch);
        opensThisRun += opens;
        opensSeen += uint64_t(opens);

        // An exit is noted and the viewer started again, to go on measuring for the rest of the
        // time. Each start adds one open that is no refresh: 50 opens over 2 starts make 48
        // refreshes.
        if (s.ended) {
            const ExitStatus status = WaitForExit(s);
            char line[512];
            std::snprintf(line, sizeof line, "after %.1f s: %s %d; stderr: %s",
                          double(now - begin) / 1000, status.signalled ? "signal" : "exit code",
                          status.signalled ? status.signal : status.code, s.errorText.c_str());
            exits.emplace_back(line);
            std::printf("soak: the viewer ended %s", line);
            StopSession(s);
            if (!StartViewer(s, board)) break;
            ++starts;
            opensThisRun = 0;
            continue;
        }
        // Waits for the start-up open and three refreshes, so that memory taken up while warming
        // up is not counted as growth.
        if (!haveStart && opensThisRun >= 4) {
            startFigures = FiguresOf(s.pid);
            haveStart = true;
        }
        // Reads the screen only after 200 ms without output. A screen still being drawn mixes old
        // and new numbers and would pass for a torn record.
        if (fresh && now - lastOutput >= 200) {
            ReadScreen(s, seen);
            fresh = false;
        }
        if (now >= nextKey) {
            // The - 1 leaves out the string's closing zero, so the index runs over the four keys
            // and never sends a null byte.
            SendBytes(s, std::string(1, KeyCycle[keyIndex++ % (sizeof KeyCycle - 1)]));
            ++keysSent;
            // Moves on from the planned time, not from now, so that delays in the loop do not add
            // up and thin out the keys.
            nextKey += KeyEveryMs;
        }
        if (now >= nextReport) {
            const Figures f = FiguresOf(s.pid);
            std::printf("soak: %5.0f s  refreshes %llu  VmRSS %ld kB  descriptors %d\n",
                        double(now - begin) / 1000, (unsigned long long)(opensSeen - starts),
                        f.rssKb, f.descriptors);
            std::fflush(stdout);
            nextReport += 60000;
        }
    }
    // Must come before the "q": once the viewer has ended, its /proc entry no longer has these
    // figures.
    endFigures = FiguresOf(s.pid);
    opensSeen += uint64_t(HistoryOpens(watch));
    const uint64_t refreshes = opensSeen - starts;
    SendBytes(s, "q");
    const ExitStatus last = WaitForExit(s);
    StopSession(s);

    kill(writer, SIGTERM);
    int writerStatus = 0;
    // The writer sends its counts just before it exits, so after this wait they are already in the
    // pipe or will never come.
    waitpid(writer, &writerStatus, 0);
    WriterCounts counts{};
    const bool counted = read(report[0], &counts, sizeof counts) == ssize_t(sizeof counts);
    // Removed only now that neither the viewer nor the writer is using the files.
    fixtures::RemoveBoard(board);

    std::printf("\nsoak: %ld s, viewer started %llu time(s)\n", seconds,
                (unsigned long long)starts);
    std::printf("  refreshes            %llu\n", (unsigned long long)refreshes);
    std::printf("  keys sent            %llu (\"+\", \"+\", \"-\", \"C\" in turn)\n",
                (unsigned long long)keysSent);
    std::printf("  exits during the run %zu\n", exits.size());
    for (const std::string& e : exits)
        std::printf("    %s", e.c_str());
    std::printf("  screens read         %llu (not yet drawn: %llu)\n",
                (unsigned long long)seen.screens, (unsigned long long)seen.unreadable);
    std::printf("  torn records seen    HISTORY.DAT %llu, NODES.DAT %llu\n",
                (unsigned long long)seen.tornHistory, (unsigned long long)seen.tornNode);
    std::printf("  last screen read, rows 5-8:\n%s", seen.lastRows.c_str());
    // Without a report the raw wait status is printed, not the exit code: a writer that left with
    // 3 shows as 768.
    if (counted)
        std::printf("  writer               %llu history rewrites, %llu node rewrites, %llu calls "
                    "appended\n",
                    (unsigned long long)counts.historyWrites, (unsigned long long)counts.nodeWrites,
                    (unsigned long long)counts.callsAppended);
    else
        std::printf("  writer               ended early (status %d)\n", writerStatus);
    std::printf("  VmRSS                start %ld kB, end %ld kB\n", startFigures.rssKb,
                endFigures.rssKb);
    std::printf("  open descriptors     start %d, end %d\n", startFigures.descriptors,
                endFigures.descriptors);
    std::printf("  end on \"q\"           %s %d\n", last.ended ? "exit code" : "still running",
                last.code);

    // Memory may shrink but not grow by a single kilobyte, while descriptors must match exactly.
    // haveStart is needed because start figures never taken are zero, and a restart rules out the
    // comparison, as the two figures would come from different processes.
    const bool flat = haveStart && starts == 1 && endFigures.rssKb <= startFigures.rssKb &&
                      endFigures.descriptors == startFigures.descriptors;
    // A writer that stopped early also fails the run, since the viewer was then not under load for
    // the whole time.
    const bool ok =
        flat && exits.empty() && counted && last.ended && !last.signalled && last.code == 0;
    std::printf("soak: %s\n",
                ok ? "no exit, memory and descriptors flat" : "TARGET MISSED: see above");
    return ok ? 0 : 1;
}
