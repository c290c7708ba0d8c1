// --watch, --follow and --mqtt: one loop that keeps the board's sinks fed
// and never goes blind. It sleeps in one ppoll on the board watcher's
// descriptor, a timer set for local midnight, each sink's descriptors, and
// a timeout for the next look (polling where inotify cannot hear the
// writers, a failed pass tried again, what a sink wants woken for).
// Changes within one second make one pass. SIGTERM, SIGINT, SIGHUP and
// SIGQUIT are taken only inside the wait, so an ending never cuts a pass in
// half; no sink blocks, so the wait is never far.
#include "watch.h"
#include "boardwatch.h"
#include "changes.h"
#include "gather.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "servicenotify.h"
#include "sink.h"
#include "snapshot.h"
#include "stderrlines.h"

#include "monotonic.h"
#include "printable.h"
#include "signals.h"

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

constexpr int64_t gatherMs = 1000; // changes within this give one pass
constexpr int64_t retryMs = 10000; // a failed pass is tried again at least this often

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

// Everything the watch keeps between passes.
struct WatchState {
    Descriptor timer{-1};                  // local midnight, on the wall clock
    BoardWatcher board;                    // what the board's files are heard by
    Sinks sinks;                           // where each pass goes
    bool changesWanted = false;            // a sink tells the changes between passes
    ChangeTracker changes;                 // what they are found against
    std::string lastFailure;               // the message already given for the failure going on
    bool failing = false;                  // the last pass or a sink's write failed
    bool passFailing = false;              // the last pass could not read the board whole
    std::string failedFile;                // the file it could not read, when it names one
    std::vector<std::string> lastWarnings; // the warnings already given
    int64_t lastPassMs = 0;                // monotonic time of the last pass
    CallerLogMemory callerLog;             // LASTON.DAT as the last pass left it
    ServiceNotifier service;               // what systemd is told, when it listens
};

// Reads the board once, rounds until the watcher watches all it read.
int Gather(WatchState& state, const ReportOptions& options, BoardSnapshot& snapshot,
           ReportError& error) {
    LookBeforePass(state.board);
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
    if (code == ReportOk) {
        // Told by this pass: the next one tells what is appended from here.
        state.callerLog.appended.clear();
        state.callerLog.appendedKnown = state.callerLog.known;
    }
    return code;
}

// A good pass to every sink; the first sink's failure is the pass's.
int HandOn(WatchState& state, const ReportOptions& options, const BoardSnapshot& snapshot,
           ReportError& error) {
    std::vector<Change> changes;
    if (state.changesWanted) ChangesOfPass(state.changes, snapshot, options, changes);
    int code = ReportOk;
    for (const std::unique_ptr<Sink>& sink : state.sinks) {
        ReportError sinkError;
        const int sinkCode = sink->Passed(snapshot, changes, sinkError);
        if (sinkCode != ReportOk && code == ReportOk) {
            code = sinkCode;
            error = sinkError;
        }
    }
    if (snapshot.warnings != state.lastWarnings) {
        for (const std::string& warning : snapshot.warnings)
            TellLines(LinePriority::Warning, warning);
        state.lastWarnings = snapshot.warnings;
    }
    return code;
}

// One pass, handed to the sinks. A failure is told once while it lasts.
int Refresh(WatchState& state, const ReportOptions& options) {
    BoardSnapshot snapshot;
    ReportError error;
    int code = Gather(state, options, snapshot, error);
    const bool passed = code == ReportOk;
    if (passed && state.passFailing) {
        // The failure was told once; its end is told once too.
        TellLines(LinePriority::Information,
                  "vqreport: recovered: " +
                      (state.failedFile.empty() ? std::string("the board")
                                                : PrintableAscii(state.failedFile)) +
                      " can be read again");
    }
    state.passFailing = !passed;
    if (!passed) state.failedFile = error.file;
    if (passed) code = HandOn(state, options, snapshot, error);
    state.failing = code != ReportOk;
    Change change;
    const Change* told = nullptr;
    if (code == ReportOk) {
        state.lastFailure.clear();
    } else if (error.message != state.lastFailure) {
        TellLines(LinePriority::Failure, error.message);
        state.lastFailure = error.message;
        if (!passed && state.changesWanted) {
            change = ChangeOfFailure(state.changes, error);
            told = &change;
        }
    }
    if (!passed) {
        for (const std::unique_ptr<Sink>& sink : state.sinks)
            sink->Failed(error, told);
    }
    // A failed first pass ends the watch before anyone is told it is ready.
    if (code == ReportOk || state.service.ready)
        TellServicePass(state.service,
                        {1, int(state.sinks.size()), state.failing ? 1 : 0, std::time(nullptr)});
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
    ::timerfd_settime(state.timer.fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

// The monotonic time of the next look that no descriptor will wake us for.
int64_t NextLookMs(const WatchState& state) {
    int64_t next = WatcherLookMs(state.board);
    if (state.failing) next = std::min(next, state.lastPassMs + retryMs);
    for (const std::unique_ptr<Sink>& sink : state.sinks)
        next = std::min(next, sink->WakeMs());
    return std::min(next, ServiceWakeMs(state.service));
}

timespec Timeout(int64_t ms) {
    if (ms < 0) ms = 0;
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000};
}

// Whether a sink's output is gone, and the code the watch then ends with.
bool SinkEnded(const WatchState& state, int& code) {
    for (const std::unique_ptr<Sink>& sink : state.sinks) {
        if (sink->Ended(code)) return true;
    }
    return false;
}

// The ending signals are blocked but inside the wait, and only recorded
// there; the mask to wait with.
sigset_t TakeEndingSignalsInTheWait() {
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
    return waiting;
}

// The watcher, the timer and the sinks, and the first pass: ReportOk, or
// the code to end with at once (a board or an output that fails now is a
// mistake in the set-up, told by the exit code).
int StartWatch(WatchState& state, const ReportOptions& options) {
    OpenServiceNotifier(state.service);
    state.timer.fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (!OpenBoardWatcher(state.board) || state.timer.fd < 0) {
        TellLines(LinePriority::Failure,
                  std::string("vqreport: cannot watch the board's files: ") + std::strerror(errno));
        return ReportIoError;
    }
    ReportError sinkError;
    if (MakeSinks(options, state.sinks, sinkError) != ReportOk) {
        TellLines(LinePriority::Failure, sinkError.message);
        return sinkError.exitCode;
    }
    for (const std::unique_ptr<Sink>& sink : state.sinks)
        state.changesWanted |= sink->WantsChanges();
    if (const int first = Refresh(state, options); first != ReportOk) return first;
    TellFolders(state.board, options.pollSeconds);
    state.board.lastPollMs = state.board.lastCheckMs = MonotonicMs();
    ArmMidnight(state);
    return ReportOk;
}

// One wait, and what it woke us for: true when the board is to be read.
bool WaitAndLook(WatchState& state, const ReportOptions& options, const sigset_t& waiting) {
    std::vector<pollfd> fds = {{state.board.inotifyFd, POLLIN, 0}, {state.timer.fd, POLLIN, 0}};
    std::vector<std::size_t> firstOf; // each sink's first descriptor in fds
    for (const std::unique_ptr<Sink>& sink : state.sinks) {
        firstOf.push_back(fds.size());
        sink->WantPolled(fds);
    }
    firstOf.push_back(fds.size());
    const timespec timeout = Timeout(NextLookMs(state) - MonotonicMs());
    const int woken = ::ppoll(fds.data(), fds.size(), &timeout, &waiting);
    TellServiceAlive(state.service);
    if (woken < 0) return false; // EINTR: a signal
    bool pass = false;
    for (std::size_t i = 0; i < state.sinks.size(); ++i)
        pass |= state.sinks[i]->Woken(fds.data() + firstOf[i], firstOf[i + 1] - firstOf[i]);
    if (fds[1].revents & POLLIN) {
        // Midnight, or the clock was set (the read then fails with
        // ECANCELED): either way the date may be another now.
        uint64_t expirations = 0;
        if (::read(state.timer.fd, &expirations, sizeof expirations) >= 0 || errno != EAGAIN) {
            pass = true;
            ArmMidnight(state);
        }
    }
    const bool heard = HearBoard(state.board, fds[0].revents);
    // Let the rest of the host's writing come in first.
    if (heard) GatherBurst(state.board, gatherMs, waiting, stopSignal);
    pass |= heard;
    pass |= LookAtFolders(state.board, heard, options.pollSeconds);
    if (state.failing && MonotonicMs() >= state.lastPassMs + retryMs) pass = true;
    return pass;
}

} // namespace

int RunWatch(const ReportOptions& options) {
    const sigset_t waiting = TakeEndingSignalsInTheWait();
    WatchState state;
    if (const int code = StartWatch(state, options); code != ReportOk) return code;
    int code = ReportOk;
    while (stopSignal == 0 && !SinkEnded(state, code)) {
        if (WaitAndLook(state, options, waiting) && stopSignal == 0) {
            Refresh(state, options);
            TellFolders(state.board, options.pollSeconds);
        }
    }
    TellServiceStopping(state.service);
    for (const std::unique_ptr<Sink>& sink : state.sinks)
        sink->Stop();
    return code;
}

} // namespace report
