// --watch: keeps the output file fresh and never goes blind. The program
// sleeps in ppoll on the board watcher's descriptor, a timer set for local
// midnight, and a timeout for the next look: polling where inotify cannot
// hear the writers, a failed pass tried again, the metrics' heartbeat.
// Changes within one second make one rewrite. SIGTERM, SIGINT, SIGHUP and
// SIGQUIT are taken only inside the wait, so an ending never cuts a rewrite
// in half. With --follow the same loop writes the changes as JSON lines
// instead of rewriting a file; with --mqtt it also waits on the broker's
// socket and publishes them there.
#include "watch.h"
#include "boardwatch.h"
#include "changes.h"
#include "formats.h"
#include "gather.h"
#include "outputfile.h"
#include "publish.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "snapshot.h"

#include "follow.h"
#include "monotonic.h"
#include "mqtt.h"
#include "reporttext.h"
#include "signals.h"
#include "timings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace report {

namespace {

constexpr int64_t gatherMs = 1000; // changes within this give one rewrite
constexpr int64_t retryMs = 10000; // a failed pass is tried again at least this often
const int64_t heartbeatMs = int64_t(HeartbeatSeconds) * 1000;

volatile std::sig_atomic_t stopSignal = 0;

void RecordStop(int signal) {
    stopSignal = signal;
}

// A descriptor closed when the watch ends.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Everything the watch keeps between rewrites.
struct WatchState {
    int timerFd = -1;
    BoardWatcher board;                    // what the board's files are heard by
    std::string lastFailure;               // the message already given for the failure going on
    bool failing = false;                  // the last pass or its write failed
    int64_t lastSuccess = 0;               // Unix time of the last good pass
    std::vector<ReportFile> boardFiles;    // the last good pass's, never to be the output
    std::string boardId;                   // the last good pass's, for the failure's metrics
    std::vector<std::string> lastWarnings; // the warnings already given
    int64_t lastPassMs = 0;                // monotonic time of the last pass
    CallerLogMemory callerLog;             // LASTON.DAT as the last pass left it
    FollowState follow;                    // --follow: the last pass and --exec's commands
    MqttState mqtt;                        // --mqtt: the broker's connection and what it is owed
};

// One pass and one rewrite. A failure is told once while it lasts; with
// metrics, the file then says the board is not read, since its figures
// would otherwise go on looking current.
int Refresh(WatchState& state, const ReportOptions& options) {
    LookBeforePass(state.board);
    BoardSnapshot snapshot;
    ReportError error;
    int code = ReportOk;
    // A folder first watched (or a file first looked at) after the read
    // would miss what was written in between, and no event would tell of
    // it: read again, until the pass watches all it read. Each round can
    // only add folders, so two or three rounds settle.
    for (int round = 0; round < 4; ++round) {
        code = GatherSnapshot(options, snapshot, error, &state.callerLog);
        if (!WatchBoardFiles(state.board, snapshot, options)) break;
    }
    state.lastPassMs = MonotonicMs();
    const bool passed = code == ReportOk;
    if (passed) {
        // Told by this pass: the next one tells what is appended from here.
        state.callerLog.appended.clear();
        state.callerLog.appendedKnown = state.callerLog.known;
    }
    if (passed && ChangesWanted(options)) {
        std::vector<Change> changes;
        FollowPass(state.follow, snapshot, options, changes);
        if (!options.mqtt.empty()) MqttPass(state.mqtt, snapshot, options, changes);
        state.lastSuccess = snapshot.generated;
    } else if (passed) {
        const std::vector<ReportFile> boardFiles = BoardFilesOf(snapshot, options);
        code = WriteReport(snapshot, options, boardFiles, error);
        if (code == ReportOk) {
            state.lastSuccess = snapshot.generated;
            state.boardFiles = boardFiles;
            state.boardId = BoardIdOf(snapshot.boardName, options);
        }
    }
    if (passed) {
        if (snapshot.warnings != state.lastWarnings) {
            for (const std::string& warning : snapshot.warnings)
                std::fprintf(stderr, "%s\n", warning.c_str());
            state.lastWarnings = snapshot.warnings;
        }
    }
    state.failing = code != ReportOk;
    if (code == ReportOk) {
        state.lastFailure.clear();
    } else if (error.message != state.lastFailure) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        std::fflush(stderr);
        state.lastFailure = error.message;
        if (ChangesWanted(options)) {
            std::vector<Change> changes;
            FollowFailure(state.follow, error, options, changes);
            if (!options.mqtt.empty()) MqttChange(state.mqtt, changes.back());
        }
    }
    if (!passed && options.failureInFile && state.lastSuccess != 0) {
        // The pass failed (not the write): the file says so from now on.
        std::string bytes;
        FormatOf(options.format)
            .writeFailure(int64_t(std::time(nullptr)), state.lastSuccess, state.boardId, bytes);
        ReportError writeError;
        // The files of the last good pass: a failed one may not have reached them all.
        WriteOutputFile(options.output, bytes, state.boardFiles, writeError);
    }
    return code;
}

// Arms the timer for the next local midnight, on the wall clock, to be
// woken early should the clock be set.
void ArmMidnight(const WatchState& state) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_mday += 1;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    std::time_t midnight = std::mktime(&tm);
    if (midnight <= now) midnight = now + 1;
    // One second past: time() reads a coarse clock that may still say the
    // old day for a few milliseconds after the timer wakes us.
    itimerspec when{};
    when.it_value.tv_sec = midnight + 1;
    ::timerfd_settime(state.timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

// The monotonic time of the next look that no descriptor will wake us for.
int64_t NextLookMs(const WatchState& state, const ReportOptions& options) {
    int64_t next = WatcherLookMs(state.board);
    if (state.failing) next = std::min(next, state.lastPassMs + retryMs);
    // Every pass writes the file (the failure's metrics if it failed).
    if (options.failureInFile) next = std::min(next, state.lastPassMs + heartbeatMs);
    if (options.follow) next = std::min(next, CommandLookMs(state.follow));
    if (!options.mqtt.empty()) next = std::min(next, MqttLookMs(state.mqtt));
    return next;
}

timespec Timeout(int64_t ms) {
    if (ms < 0) ms = 0;
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000};
}

} // namespace

int RunWatch(const ReportOptions& options) {
    // The ending signals wait outside ppoll.
    sigset_t ending, waiting;
    sigemptyset(&ending);
    AddTerminatingSignals(ending);
    ::sigprocmask(SIG_BLOCK, &ending, &waiting);
    RemoveTerminatingSignals(waiting);
    struct sigaction action {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : TerminatingSignals)
        ::sigaction(signal, &action, nullptr);
    // A reader or a command gone is a failed write, not the end.
    if (ChangesWanted(options)) ::signal(SIGPIPE, SIG_IGN);

    WatchState state;
    Descriptor timerFd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!OpenBoardWatcher(state.board) || timerFd.fd < 0) {
        std::fprintf(stderr, "vqreport: cannot watch the board's files: %s\n",
                     std::strerror(errno));
        return ReportIoError;
    }
    state.timerFd = timerFd.fd;
    ReportError authError;
    if (MqttPrepare(state.mqtt, options, authError) != ReportOk) {
        std::fprintf(stderr, "%s\n", authError.message.c_str());
        return authError.exitCode;
    }

    // The first pass decides: a board or an output that fails now is a
    // mistake in the set-up, told at once by the exit code.
    const int first = Refresh(state, options);
    if (first != ReportOk) {
        MqttStop(state.mqtt);
        return first;
    }
    TellFolders(state.board, options.pollSeconds);
    state.board.lastPollMs = state.board.lastCheckMs = MonotonicMs();

    ArmMidnight(state);
    while (stopSignal == 0 && !state.follow.ended) {
        pollfd fds[4] = {{state.board.inotifyFd, POLLIN, 0},
                         {state.timerFd, POLLIN, 0},
                         {CommandFd(state.follow), POLLIN, 0},
                         {MqttFd(state.mqtt), MqttPollEvents(state.mqtt), 0}};
        const timespec timeout = Timeout(NextLookMs(state, options) - MonotonicMs());
        if (::ppoll(fds, 4, &timeout, &waiting) < 0) continue; // EINTR: a signal came
        if (options.follow) TendCommand(state.follow, options);
        MqttTend(state.mqtt, fds[3].revents);
        bool rewrite = false;
        if (fds[1].revents & POLLIN) {
            // Midnight, or the clock was set (the read then fails with
            // ECANCELED): either way the date may be another now.
            uint64_t expirations = 0;
            if (::read(state.timerFd, &expirations, sizeof expirations) >= 0 || errno != EAGAIN) {
                rewrite = true;
                ArmMidnight(state);
            }
        }
        const bool heard = HearBoard(state.board, fds[0].revents);
        // Let the rest of the host's writing come in first.
        if (heard) GatherBurst(state.board, gatherMs, waiting, stopSignal);
        rewrite |= heard;
        rewrite |= LookAtFolders(state.board, heard, options.pollSeconds);
        const int64_t now = MonotonicMs();
        if (state.failing && now >= state.lastPassMs + retryMs) rewrite = true;
        if (options.failureInFile && now >= state.lastPassMs + heartbeatMs) rewrite = true;
        if (rewrite && stopSignal == 0) {
            Refresh(state, options);
            TellFolders(state.board, options.pollSeconds);
        }
    }
    StopFollowing(state.follow);
    MqttStop(state.mqtt);
    return state.follow.ended ? state.follow.endCode : ReportOk;
}

} // namespace report
