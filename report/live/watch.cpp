// --watch, --follow, --mqtt and --config: one loop that keeps the boards'
// sinks fed and never goes blind. It sleeps in one ppoll on each board
// watcher's descriptor, a timer set for local midnight, each sink's
// descriptors, and a timeout for the next look (polling where inotify
// cannot hear the writers, a failed pass tried again, what a sink wants
// woken for). A burst of changes of a board makes one pass of that board
// alone, once the board is quiet. SIGTERM, SIGINT, SIGHUP and SIGQUIT are
// taken only inside the wait, so an ending never cuts a pass in half; no
// sink blocks, so the wait is never far.
#include "watch.h"
#include "boardwatch.h"
#include "changes.h"
#include "gather.h"
#include "httpserver.h"
#include "outputsink.h"
#include "publish.h"
#include "reportconfig.h"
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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace report {

namespace {

// A burst of the host's writing gives one pass: the pass waits until the
// board has been quiet for quietMs, or gatherMs after the burst began.
constexpr int64_t gatherMs = 1000;
constexpr int64_t quietMs = 200;
constexpr int64_t retryMs = 10000; // a failed pass is tried again at least this often

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t hangupReloads = 0; // --config: SIGHUP reads the file again
volatile std::sig_atomic_t reloadAsked = 0;

void RecordStop(int signal) {
    if (signal == SIGHUP && hangupReloads != 0)
        reloadAsked = 1;
    else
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

// The sinks one pass of a board feeds: those whose options it can serve.
// Their options are the caller's and outlive them; the pass's own are the
// first's, with what the others need more of.
struct PassGroup {
    ReportOptions options; // what the pass is gathered with
    Sinks sinks;
    std::vector<std::string> told; // each sink's failure, told once while it lasts
    bool changesWanted = false;    // a sink tells the changes between passes
    ChangeTracker changes;         // what they are found against
    PassMemory memory;             // LASTON.DAT and the areas as the last pass left them
};

// A board of the watch: what its files are heard by, its passes, and the
// failure going on.
struct WatchedBoard {
    BoardWatcher watcher;
    std::vector<PassGroup> groups;
    std::string lastFailure;               // the pass's failure already told
    bool failing = false;                  // the last pass or a sink's write failed
    bool passFailing = false;              // the last pass could not read the board whole
    std::string failedFile;                // the file it could not read, when it names one
    std::vector<std::string> lastWarnings; // the warnings already given
    int64_t lastPassMs = 0;                // monotonic time of the last pass
    int64_t burstEndMs = 0;                // a burst heard: when it is done at the latest
    int64_t quietEndMs = 0;                // and when, if nothing more is heard
    // --config: the board as the file gave it, in the file it came from
    // (its sinks hold its options), kept while the board runs.
    std::shared_ptr<const ReportConfig> config;
    const ConfigBoard* given = nullptr;

    int PollSeconds() const { return groups.front().options.pollSeconds; }
};

using WatchedBoards = std::vector<std::unique_ptr<WatchedBoard>>;

// Reads the board once for a group, rounds until the watcher watches all
// it read.
int Gather(WatchedBoard& board, PassGroup& group, BoardSnapshot& snapshot, ReportError& error) {
    const ReportOptions& options = group.options;
    int code = ReportOk;
    // A folder first watched (or a file first looked at) after the read
    // would miss what was written in between, and no event would tell of
    // it: read again, until the pass watches all it read. Each round can
    // only add folders, so two or three rounds settle.
    for (int round = 0; round < 4; ++round) {
        code = GatherSnapshot(options, snapshot, error, &group.memory);
        if (!WatchBoardFiles(board.watcher, snapshot, options)) break;
    }
    if (code == ReportOk) {
        // Told by this pass: the next one tells what is appended from here.
        group.memory.callerLog.appended.clear();
        group.memory.callerLog.appendedKnown = group.memory.callerLog.known;
    }
    return code;
}

// A good pass to every sink of the group. Each sink's failure is told once
// while it lasts, and its end in one line; the first is the pass's.
int HandOn(PassGroup& group, const BoardSnapshot& snapshot, ReportError& error) {
    std::vector<Change> changes;
    if (group.changesWanted) ChangesOfPass(group.changes, snapshot, group.options, changes);
    int code = ReportOk;
    for (std::size_t i = 0; i < group.sinks.size(); ++i) {
        ReportError sinkError;
        const int sinkCode = group.sinks[i]->Passed(snapshot, changes, sinkError);
        std::string& told = group.told[i];
        if (sinkCode == ReportOk) {
            if (!told.empty()) {
                const std::string line = group.sinks[i]->RecoveredLine();
                if (!line.empty()) TellLines(LinePriority::Information, line);
                told.clear();
            }
            continue;
        }
        if (sinkError.message != told) {
            TellLines(LinePriority::Failure, sinkError.message);
            told = sinkError.message;
        }
        if (code == ReportOk) {
            code = sinkCode;
            error = sinkError;
        }
    }
    return code;
}

// One pass of the board, handed to its sinks: every group read first, so
// a board that fails fails for all its sinks alike. A failure of the pass
// is told once while it lasts. ReportOk, or the first failure's code.
int Refresh(WatchedBoard& board) {
    LookBeforePass(board.watcher);
    std::vector<BoardSnapshot> snapshots(board.groups.size());
    ReportError error;
    int code = ReportOk;
    for (std::size_t g = 0; g < board.groups.size() && code == ReportOk; ++g)
        code = Gather(board, board.groups[g], snapshots[g], error);
    board.lastPassMs = MonotonicMs();
    const bool passed = code == ReportOk;
    if (passed && board.passFailing) {
        // The failure was told once; its end is told once too.
        TellLines(LinePriority::Information,
                  "vqreport: recovered: " +
                      (board.failedFile.empty() ? std::string("the board")
                                                : PrintableAscii(board.failedFile)) +
                      " can be read again");
    }
    board.passFailing = !passed;
    if (!passed) {
        board.failedFile = error.file;
        const bool isNew = error.message != board.lastFailure;
        if (isNew) {
            TellLines(LinePriority::Failure, error.message);
            board.lastFailure = error.message;
        }
        for (PassGroup& group : board.groups) {
            Change change;
            const Change* told = nullptr;
            if (isNew && group.changesWanted) {
                change = ChangeOfFailure(group.changes, error);
                told = &change;
            }
            for (const std::unique_ptr<Sink>& sink : group.sinks)
                sink->Failed(error, told);
        }
        board.failing = true;
        return code;
    }
    board.lastFailure.clear();
    board.failing = false;
    std::vector<std::string> warnings;
    for (std::size_t g = 0; g < board.groups.size(); ++g) {
        ReportError sinkError;
        const int sinkCode = HandOn(board.groups[g], snapshots[g], sinkError);
        if (sinkCode != ReportOk) {
            board.failing = true;
            if (code == ReportOk) code = sinkCode;
        }
        for (const std::string& warning : snapshots[g].warnings) {
            if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
                warnings.push_back(warning);
        }
    }
    if (warnings != board.lastWarnings) {
        for (const std::string& warning : warnings)
            TellLines(LinePriority::Warning, warning);
        board.lastWarnings = std::move(warnings);
    }
    return code;
}

// Arms the timer for the next local midnight, on the wall clock, to be
// woken early should the clock be set.
void ArmMidnight(int timer) {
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
    ::timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

// The monotonic time of the board's next look that no descriptor will wake
// us for.
int64_t NextLookMs(const WatchedBoard& board) {
    int64_t next = WatcherLookMs(board.watcher);
    if (board.failing) next = std::min(next, board.lastPassMs + retryMs);
    if (board.burstEndMs != 0) next = std::min(next, std::min(board.burstEndMs, board.quietEndMs));
    for (const PassGroup& group : board.groups) {
        for (const std::unique_ptr<Sink>& sink : group.sinks)
            next = std::min(next, sink->WakeMs());
    }
    return next;
}

timespec Timeout(int64_t ms) {
    if (ms < 0) ms = 0;
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000};
}

// Whether a sink's output is gone, and the code the watch then ends with.
bool SinkEnded(const WatchedBoards& boards, int& code) {
    for (const std::unique_ptr<WatchedBoard>& board : boards) {
        for (const PassGroup& group : board->groups) {
            for (const std::unique_ptr<Sink>& sink : group.sinks) {
                if (sink->Ended(code)) return true;
            }
        }
    }
    return false;
}

void StopBoard(WatchedBoard& board) {
    for (PassGroup& group : board.groups) {
        for (const std::unique_ptr<Sink>& sink : group.sinks)
            sink->Stop();
    }
}

void StopSinks(WatchedBoards& boards) {
    for (const std::unique_ptr<WatchedBoard>& board : boards)
        StopBoard(*board);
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

// A sink into the group of the board whose pass can serve its options
// too, or into a group of its own: a board's outputs are read for once or
// twice a change (the public view apart), not once each.
void AddSink(WatchedBoard& board, const ReportOptions& options, std::unique_ptr<Sink> sink) {
    PassGroup* group = nullptr;
    for (PassGroup& each : board.groups) {
        if (group == nullptr && CanSharePass(each.options, options)) group = &each;
    }
    if (group == nullptr) {
        board.groups.emplace_back();
        group = &board.groups.back();
        group->options = options;
    }
    AddPassNeeds(group->options, options);
    group->changesWanted |= sink->WantsChanges();
    group->sinks.push_back(std::move(sink));
    group->told.emplace_back();
}

// Each sink of sinks, made for options, into the board.
void AddSinks(WatchedBoard& board, const ReportOptions& options, Sinks& sinks) {
    for (std::unique_ptr<Sink>& sink : sinks)
        AddSink(board, options, std::move(sink));
    sinks.clear();
}

// The board's watcher and its first pass: ReportOk, or the code to end
// with. A board or an output that fails at once is told; with endOnFailure
// its code is the end (a mistake in the set-up), else it is tried again.
int StartBoard(WatchedBoard& board, bool endOnFailure) {
    if (!OpenBoardWatcher(board.watcher)) {
        TellLines(LinePriority::Failure,
                  std::string("vqreport: cannot watch the board's files: ") + std::strerror(errno));
        return ReportIoError;
    }
    if (board.given != nullptr && !board.groups.empty()) {
        // What the file's check read is watched first: the first pass then
        // misses nothing written before it, and is made once.
        BoardSnapshot checked;
        checked.files = board.given->readFiles;
        checked.areaFiles = board.given->areaFiles;
        WatchBoardFiles(board.watcher, checked, board.groups.front().options);
    }
    if (const int failure = Refresh(board); failure != ReportOk && endOnFailure) return failure;
    TellFolders(board.watcher, board.PollSeconds());
    board.watcher.lastPollMs = board.watcher.lastCheckMs = MonotonicMs();
    return ReportOk;
}

} // namespace

// Everything one watch holds: the signal mask to wait with, the midnight
// timer, what systemd is told, and the boards with the options their sinks
// were made from.
struct WatchLoop {
    sigset_t waiting{};
    Descriptor timer{-1};
    ServiceNotifier service;
    // The HTTP server of every board, when one is asked for; it outlives
    // the boards, whose sinks hand it their passes.
    std::unique_ptr<HttpServer> server;
    ConfigHttp serverGiven; // --config: the [http] it was made from
    WatchedBoards boards;
};

namespace {

// Every sink stopped, the boards' first, then the server they hand on to.
void StopLoop(WatchLoop& loop) {
    StopSinks(loop.boards);
    if (loop.server != nullptr) loop.server->Stop();
}

// What systemd's status line says after a pass.
ServiceStatus StatusOf(const WatchLoop& loop) {
    ServiceStatus status{int(loop.boards.size()), 0, 0, std::time(nullptr)};
    for (const std::unique_ptr<WatchedBoard>& board : loop.boards) {
        for (const PassGroup& group : board->groups)
            status.outputs += int(group.sinks.size());
        status.failing += board->failing ? 1 : 0;
    }
    return status;
}

// The timer and what systemd is told: ReportOk, or the code to end with.
int OpenLoop(WatchLoop& loop) {
    loop.waiting = TakeEndingSignalsInTheWait();
    OpenServiceNotifier(loop.service);
    loop.timer.fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (loop.timer.fd >= 0) return ReportOk;
    TellLines(LinePriority::Failure,
              std::string("vqreport: cannot watch the board's files: ") + std::strerror(errno));
    return ReportIoError;
}

// One wait, and what it woke us for: due[b] set when board b is to be read.
void WaitAndLook(WatchLoop& loop, std::vector<bool>& due) {
    WatchedBoards& boards = loop.boards;
    due.assign(boards.size(), false);
    std::vector<pollfd> fds = {{loop.timer.fd, POLLIN, 0}};
    std::vector<std::size_t> boardAt; // each board's descriptor in fds
    std::vector<std::size_t> firstOf; // each sink's first descriptor in fds
    int64_t next = ServiceWakeMs(loop.service);
    for (const std::unique_ptr<WatchedBoard>& board : boards) {
        boardAt.push_back(fds.size());
        fds.push_back({board->watcher.inotifyFd, POLLIN, 0});
        for (const PassGroup& group : board->groups) {
            for (const std::unique_ptr<Sink>& sink : group.sinks) {
                firstOf.push_back(fds.size());
                sink->WantPolled(fds);
            }
        }
        next = std::min(next, NextLookMs(*board));
    }
    firstOf.push_back(fds.size());
    if (loop.server != nullptr) {
        loop.server->WantPolled(fds);
        next = std::min(next, loop.server->WakeMs());
    }
    const timespec timeout = Timeout(next - MonotonicMs());
    const int woken = ::ppoll(fds.data(), fds.size(), &timeout, &loop.waiting);
    TellServiceAlive(loop.service);
    if (woken < 0) return; // EINTR: a signal
    bool midnight = false;
    if (fds[0].revents & POLLIN) {
        // Midnight, or the clock was set (the read then fails with
        // ECANCELED): either way the date may be another now.
        uint64_t expirations = 0;
        if (::read(loop.timer.fd, &expirations, sizeof expirations) >= 0 || errno != EAGAIN) {
            midnight = true;
            ArmMidnight(loop.timer.fd);
        }
    }
    if (loop.server != nullptr)
        loop.server->Woken(fds.data() + firstOf.back(), fds.size() - firstOf.back());
    std::size_t sink = 0;
    for (std::size_t b = 0; b < boards.size(); ++b) {
        WatchedBoard& board = *boards[b];
        bool pass = midnight;
        for (PassGroup& group : board.groups) {
            for (const std::unique_ptr<Sink>& each : group.sinks) {
                pass |= each->Woken(fds.data() + firstOf[sink], firstOf[sink + 1] - firstOf[sink]);
                ++sink;
            }
        }
        // Let the rest of the host's writing come in first, while the
        // other boards and the sinks are served.
        const int64_t now = MonotonicMs();
        if (HearBoard(board.watcher, fds[boardAt[b]].revents)) {
            if (board.burstEndMs == 0) board.burstEndMs = now + gatherMs;
            board.quietEndMs = now + quietMs;
        }
        const bool heard =
            board.burstEndMs != 0 && now >= std::min(board.burstEndMs, board.quietEndMs);
        if (heard) board.burstEndMs = 0;
        pass |= heard;
        pass |= LookAtFolders(board.watcher, heard, board.PollSeconds());
        if (board.failing && MonotonicMs() >= board.lastPassMs + retryMs) pass = true;
        // The pass reads all that was heard so far.
        if (pass) board.burstEndMs = 0;
        due[b] = pass;
    }
}

// Waits and passes until a sink ends or a signal: true when it was SIGHUP
// asking for the file again, else false with code set.
bool Loop(WatchLoop& loop, int& code) {
    code = ReportOk;
    std::vector<bool> due;
    // Back from a reload whose file was kept out: ready as before.
    if (!loop.service.ready) TellServicePass(loop.service, StatusOf(loop));
    while (stopSignal == 0 && !SinkEnded(loop.boards, code)) {
        if (reloadAsked != 0) {
            reloadAsked = 0;
            TellServiceReloading(loop.service);
            return true;
        }
        WaitAndLook(loop, due);
        if (stopSignal != 0 || reloadAsked != 0) continue;
        bool passed = false;
        for (std::size_t b = 0; b < loop.boards.size(); ++b) {
            if (!due[b]) continue;
            Refresh(*loop.boards[b]);
            TellFolders(loop.boards[b]->watcher, loop.boards[b]->PollSeconds());
            passed = true;
        }
        if (passed) TellServicePass(loop.service, StatusOf(loop));
    }
    TellServiceStopping(loop.service);
    return false;
}

// A board of the configuration with every sink it asks for, served by
// server when there is one: ReportOk, or why a sink cannot be had (error
// set).
int MakeConfigBoard(const ConfigBoard& given, HttpServer* server, WatchedBoard& board,
                    ReportError& error) {
    for (const ConfigOutput& output : given.outputs)
        AddSink(board, output.options, MakeOutputSink(output.options));
    for (const auto& [wanted, options] :
         {std::pair<bool, const ReportOptions*>{given.hasExec, &given.exec},
          {given.hasMqtt, &given.mqtt}}) {
        if (!wanted) continue;
        Sinks sinks;
        if (const int code = MakeSinks(*options, nullptr, sinks, error); code != ReportOk)
            return code;
        AddSinks(board, *options, sinks);
    }
    if (given.served && server != nullptr)
        AddSink(board, given.server, server->ServeBoard(given.server, given.id));
    return ReportOk;
}

// Whether a board of the file read again asks for all its running one did.
bool SameBoard(const ConfigBoard& a, const ConfigBoard& b) {
    if (a.id != b.id || !(a.options == b.options) || a.outputs.size() != b.outputs.size() ||
        a.hasExec != b.hasExec || a.hasMqtt != b.hasMqtt || a.served != b.served)
        return false;
    if ((a.hasExec && !(a.exec == b.exec)) || (a.hasMqtt && !(a.mqtt == b.mqtt)) ||
        (a.served && !(a.server == b.server)))
        return false;
    for (std::size_t o = 0; o < a.outputs.size(); ++o) {
        if (!(a.outputs[o].options == b.outputs[o].options)) return false;
    }
    return true;
}

// The board of given, its sinks made: ReportOk, or why one cannot be had.
int MakeConfigBoard(const std::shared_ptr<const ReportConfig>& config, const ConfigBoard& given,
                    HttpServer* server, std::unique_ptr<WatchedBoard>& board, ReportError& error) {
    board = std::make_unique<WatchedBoard>();
    board->config = config;
    board->given = &given;
    return MakeConfigBoard(given, server, *board, error);
}

// Every board's first pass, then systemd told the watch is ready. A board
// or an output that fails is told and tried again: the others are served
// meanwhile.
int StartBoards(WatchLoop& loop, const std::vector<bool>& running) {
    for (std::size_t b = 0; b < loop.boards.size(); ++b) {
        if (running[b]) continue;
        if (const int code = StartBoard(*loop.boards[b], false); code != ReportOk) return code;
    }
    // The boards started together look at their folders together: an idle
    // watch of many boards wakes once for them all, not once for each.
    const int64_t now = MonotonicMs();
    for (std::size_t b = 0; b < loop.boards.size(); ++b) {
        if (running[b]) continue;
        loop.boards[b]->watcher.lastPollMs = loop.boards[b]->watcher.lastCheckMs = now;
    }
    TellServicePass(loop.service, StatusOf(loop));
    return ReportOk;
}

} // namespace

int RunWatch(const ReportOptions& options) {
    WatchLoop loop;
    if (const int code = OpenLoop(loop); code != ReportOk) return code;
    Sinks sinks;
    ReportError sinkError;
    if (!options.listen.empty() &&
        MakeHttpServer(options.listenHost, options.listenPort, HttpLimits{}, "--listen",
                       loop.server, sinkError) != ReportOk) {
        TellLines(LinePriority::Failure, sinkError.message);
        return sinkError.exitCode;
    }
    if (MakeSinks(options, loop.server.get(), sinks, sinkError) != ReportOk) {
        TellLines(LinePriority::Failure, sinkError.message);
        return sinkError.exitCode;
    }
    // One board, one pass: every sink is fed from the options' own.
    loop.boards.push_back(std::make_unique<WatchedBoard>());
    WatchedBoard& board = *loop.boards.front();
    board.groups.emplace_back();
    PassGroup& group = board.groups.back();
    group.options = options;
    for (std::unique_ptr<Sink>& sink : sinks) {
        group.changesWanted |= sink->WantsChanges();
        group.sinks.push_back(std::move(sink));
        group.told.emplace_back();
    }
    // A failed first pass ends the watch before anyone is told it is ready.
    if (const int code = StartBoard(board, true); code != ReportOk) return code;
    TellServicePass(loop.service, StatusOf(loop));
    ArmMidnight(loop.timer.fd);
    int code = ReportOk;
    Loop(loop, code);
    StopLoop(loop);
    return code;
}

ConfigWatch::ConfigWatch() = default;

ConfigWatch::~ConfigWatch() {
    if (loop_ != nullptr) StopLoop(*loop_);
}

int ConfigWatch::Start(std::unique_ptr<ReportConfig> given) {
    hangupReloads = 1;
    loop_ = std::make_unique<WatchLoop>();
    WatchLoop& loop = *loop_;
    if (const int code = OpenLoop(loop); code != ReportOk) return code;
    const std::shared_ptr<const ReportConfig> config = std::move(given);
    if (const ConfigHttp& http = config->http; http.given) {
        ReportError error;
        if (MakeHttpServer(http.listenHost, http.listenPort, http.limits, "listen", loop.server,
                           error) != ReportOk) {
            TellLines(LinePriority::Failure, error.message);
            return error.exitCode;
        }
        loop.serverGiven = http;
    }
    loop.boards.resize(config->boards.size());
    for (std::size_t b = 0; b < config->boards.size(); ++b) {
        ReportError error;
        if (MakeConfigBoard(config, config->boards[b], loop.server.get(), loop.boards[b], error) !=
            ReportOk) {
            TellLines(LinePriority::Failure, error.message);
            return error.exitCode;
        }
    }
    if (const int code = StartBoards(loop, std::vector<bool>(loop.boards.size(), false));
        code != ReportOk)
        return code;
    ArmMidnight(loop.timer.fd);
    return ReportOk;
}

bool ConfigWatch::Run(int& code) {
    return Loop(*loop_, code);
}

int ConfigWatch::Replace(std::unique_ptr<ReportConfig> given, ReportError& error) {
    const std::shared_ptr<const ReportConfig> config = std::move(given);
    WatchLoop& loop = *loop_;
    // A changed [http] is a new server, its boards served by it: a new
    // address listened on now, the same one (or systemd's socket) taken
    // over once everything else is had, so a refusal leaves all running.
    const bool serverChanged = !(config->http == loop.serverGiven);
    std::unique_ptr<HttpServer> server;
    if (serverChanged && config->http.given) {
        const ConfigHttp& http = config->http;
        if (const int code = PrepareHttpServer(loop.server.get(), http.listenHost, http.listenPort,
                                               http.limits, "listen", server, error);
            code != ReportOk)
            return code;
    }
    HttpServer* serving = serverChanged ? server.get() : loop.server.get();
    // A board the file gives as it was keeps running as it is (its
    // watcher, its broker's connection, its command's queue), unless a new
    // server is to serve it; the others are made first, so one that cannot
    // be had leaves everything running.
    const std::size_t count = config->boards.size();
    WatchedBoards boards(count);
    std::vector<std::size_t> keptFrom(count, SIZE_MAX);
    std::vector<bool> kept(loop.boards.size(), false);
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t r = 0; !serverChanged && r < loop.boards.size() && keptFrom[b] == SIZE_MAX;
             ++r) {
            if (!kept[r] && SameBoard(*loop.boards[r]->given, config->boards[b])) {
                kept[r] = true;
                keptFrom[b] = r;
            }
        }
        if (keptFrom[b] != SIZE_MAX) continue;
        if (const int code = MakeConfigBoard(config, config->boards[b], serving, boards[b], error);
            code != ReportOk)
            return code;
    }
    if (server != nullptr) {
        ReportError failed;
        if (StartHttpServer(*server, loop.server.get(), "listen", failed) != ReportOk)
            TellLines(LinePriority::Failure, failed.message);
    }
    for (std::size_t r = 0; r < loop.boards.size(); ++r) {
        if (!kept[r]) StopBoard(*loop.boards[r]);
    }
    std::vector<bool> running(count, false);
    for (std::size_t b = 0; b < count; ++b) {
        if (keptFrom[b] == SIZE_MAX) continue;
        boards[b] = std::move(loop.boards[keptFrom[b]]);
        running[b] = true;
    }
    loop.boards = std::move(boards);
    if (serverChanged) {
        // Its boards gone, the old server ends its connections.
        if (loop.server != nullptr) loop.server->Stop();
        loop.server = std::move(server);
        loop.serverGiven = config->http;
    }
    return StartBoards(loop, running);
}

} // namespace report
