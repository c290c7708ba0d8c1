// --follow's output and --exec's commands. Lines go to standard output
// each whole, without blocking where a reader may stop reading: what it has
// not taken waits in a bound (pendinglines.h). A command is started with posix_spawn, never
// a shell: argv is the program alone, the change's JSON its standard input,
// its environment ours with the VQ_* fields; its standard output goes to
// our standard error, so the stream stays JSON. It runs in a process group
// of its own, so the limit ends what it started too, and that group is
// ended when it ends; we are the subreaper of what it leaves.
#include "follow.h"
#include "pendinglines.h"
#include "sink.h"

#include "changes.h"
#include "filesystem.h"
#include "monotonic.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "signals.h"
#include "snapshot.h"
#include "stderrlines.h"
#include "timings.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace report {

namespace {

struct FollowState {
    bool ended = false;         // standard output is gone: the stream ends
    int endCode = ReportOk;     // what the program then exits with
    std::deque<Change> waiting; // for --exec, oldest first
    uint64_t dropped = 0;       // dropped since last said
    pid_t pid = -1;             // the command running; -1: none
    int pidFd = -1;             // readable when it ends; -1: looked at by time
    ChangeKind runningKind = ChangeKind::Call;
    int64_t startedMs = 0; // monotonic
    int64_t killMs = 0;    // ended by the limit: killed outright then; 0: not ended
    PendingLines out;      // the stream's lines the reader has not taken
    int outFlags = -1;     // standard output's flags before O_NONBLOCK; -1: left blocking
};

const int64_t execLimitMs = int64_t(ExecLimitSeconds) * 1000;
constexpr int64_t killGraceMs = 2000; // after SIGTERM, then SIGKILL
constexpr int64_t unheardEndMs = 100; // looked at this often without a pidfd
constexpr int64_t stopFlushMs = 200;  // what waits for the reader may go this long at the end

std::string Shown(const ReportOptions& options) {
    return "vqreport: --exec " + PrintableAscii(options.exec);
}

// Our environment without any VQ_* of its own, and the change's fields.
std::vector<std::string> CommandEnvironment(const Change& change) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "VQ_", 3) != 0) entries.emplace_back(*entry);
    }
    entries.push_back(std::string("VQ_TYPE=") + ChangeKindName(change.kind));
    entries.push_back("VQ_SUMMARY=" + change.summary);
    entries.push_back("VQ_BOARD=" + change.board);
    entries.push_back("VQ_NODE=" + (change.node > 0 ? std::to_string(change.node) : ""));
    entries.push_back("VQ_HANDLE=" + change.handle);
    return entries;
}

// Starts the change's command; false (told) when it could not be.
bool StartCommand(FollowState& state, const ReportOptions& options, const Change& change) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        TellLines(LinePriority::Failure, Shown(options) + ": cannot run: " + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    AddTerminatingSignals(defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);
    std::string program = options.execPath;
    char* argv[] = {program.data(), nullptr};
    std::vector<std::string> entries = CommandEnvironment(change);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[0]);
    if (failed != 0) {
        ::close(pipeFds[1]);
        TellLines(LinePriority::Failure, Shown(options) + ": cannot run: " + std::strerror(failed));
        return false;
    }
    // A line fits the pipe whole; a command that never reads it, or ends
    // first, costs nothing (SIGPIPE is ignored while following).
    const std::string line = change.json + "\n";
    WriteAllBytes(pipeFds[1], line.data(), line.size());
    ::close(pipeFds[1]);
    state.pid = pid;
    state.pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    state.runningKind = change.kind;
    state.startedMs = MonotonicMs();
    state.killMs = 0;
    return true;
}

// What an ended command's status says, empty when it did well.
std::string FailureOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = ::sigabbrev_np(WTERMSIG(status));
        return "ended by signal " + std::to_string(WTERMSIG(status)) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    return "ended";
}

int CommandFd(const FollowState& state) {
    return state.pid > 0 ? state.pidFd : -1;
}

int64_t CommandLookMs(const FollowState& state) {
    if (state.pid <= 0) return state.waiting.empty() ? INT64_MAX : 0;
    if (state.pidFd < 0) return MonotonicMs() + unheardEndMs;
    return state.killMs > 0 ? state.killMs : state.startedMs + execLimitMs;
}

// Whether the command has ended, seen while it is not reaped yet, so its
// process group's number cannot have gone to another.
bool CommandEnded(const FollowState& state) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(state.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == state.pid;
}

// What the commands left behind comes to us (we are its subreaper): each
// is reaped once it ends. The running command is reaped by its tending.
void ReapInherited(const FollowState& state) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0 ||
            info.si_pid == state.pid)
            return;
        ::waitpid(info.si_pid, nullptr, WNOHANG);
    }
}

// Our children, the running command and what we inherited.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64], stat[512];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so the
        // fields are read after its last parenthesis.
        const char* close = std::strrchr(stat, ')');
        char st = 0;
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &st, &parent) == 2 &&
            parent == self)
            children.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return children;
}

void TendCommand(FollowState& state, const ReportOptions& options) {
    if (state.pid > 0) {
        int status = 0;
        if (CommandEnded(state)) {
            // What it started in its group ends with it.
            ::kill(-state.pid, SIGKILL);
            ::waitpid(state.pid, &status, 0);
            const std::string failure = FailureOf(status);
            // One ended by the limit was told so when it was ended.
            if (!failure.empty() && state.killMs == 0)
                TellLines(LinePriority::Failure, Shown(options) + ": the " +
                                                     ChangeKindName(state.runningKind) +
                                                     " event's command failed: " + failure);
            if (state.pidFd >= 0) ::close(state.pidFd);
            state.pid = -1;
            state.pidFd = -1;
            ReapInherited(state);
        } else {
            ReapInherited(state);
            const int64_t now = MonotonicMs();
            if (state.killMs == 0 && now >= state.startedMs + execLimitMs) {
                ::kill(-state.pid, SIGTERM);
                state.killMs = now + killGraceMs;
                TellLines(LinePriority::Failure,
                          Shown(options) + ": the " + ChangeKindName(state.runningKind) +
                              " event's command ran for " + std::to_string(ExecLimitSeconds) +
                              " s and was ended");
            } else if (state.killMs > 0 && now >= state.killMs) {
                ::kill(-state.pid, SIGKILL);
                state.killMs = INT64_MAX; // its end is what comes now
            }
            return;
        }
    }
    while (state.pid <= 0 && !state.waiting.empty()) {
        if (state.dropped > 0) {
            TellLines(LinePriority::Warning, Shown(options) + ": " + std::to_string(state.dropped) +
                                                 " events dropped, the oldest, while more than " +
                                                 std::to_string(MostChangesWaiting) +
                                                 " waited for the command");
            state.dropped = 0;
        }
        const Change change = std::move(state.waiting.front());
        state.waiting.pop_front();
        StartCommand(state, options, change);
    }
}

// The running command's group and what we inherited are sent SIGTERM,
// and what is left after the grace time SIGKILL; all of it is reaped.
void StopFollowing(FollowState& state) {
    std::vector<pid_t> children = Children();
    if (state.pid <= 0 && children.empty()) return;
    if (state.pid > 0) ::kill(-state.pid, SIGTERM);
    for (const pid_t child : children)
        ::kill(child, SIGTERM);
    // Bounded: what is reparented to us meanwhile from another group gets
    // the same, and the stop never waits on what will not end.
    const int64_t until = MonotonicMs() + killGraceMs;
    for (;;) {
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        const int64_t now = MonotonicMs();
        if (reaped < 0 || now >= until + killGraceMs) break;
        if (now >= until) {
            if (state.pid > 0) ::kill(-state.pid, SIGKILL);
            for (const pid_t child : Children())
                ::kill(child, SIGKILL);
        }
        ::usleep(10000);
    }
    state.pid = -1;
}

// Standard output, written without blocking where a reader may stop
// reading (a pipe, a FIFO, a socket); its flags are given back at the end.
void OpenStream(FollowState& state) {
    state.out.fd = STDOUT_FILENO;
    state.out.bound = MostChangesWaiting;
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0)
        state.outFlags = flags;
}

void CloseStream(const FollowState& state) {
    if (state.outFlags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, state.outFlags);
}

void TellDropped(FollowState& state) {
    if (state.out.dropped == 0) return;
    TellLines(LinePriority::Warning, "vqreport: --follow: " + std::to_string(state.out.dropped) +
                                         " lines dropped, the oldest, while more than " +
                                         std::to_string(MostChangesWaiting) +
                                         " waited for the reader");
    state.out.dropped = 0;
}

// Writes what waits. Where a write may block (a terminal, a file), it is
// made with the ending signals open, so one that comes while it waits
// still ends the watch; one already waiting is left to the loop.
void WriteStream(FollowState& state) {
    if (state.ended || !LinesWaiting(state.out)) return;
    sigset_t ending, before;
    sigemptyset(&ending);
    const bool blocking = state.outFlags < 0;
    if (blocking) {
        sigset_t waiting;
        ::sigpending(&waiting);
        for (const int signal : TerminatingSignals) {
            if (sigismember(&waiting, signal)) return;
        }
        AddTerminatingSignals(ending);
        ::sigprocmask(SIG_UNBLOCK, &ending, &before);
    }
    const uint64_t takenBefore = state.out.taken;
    const bool written = WriteWaiting(state.out);
    if (blocking) ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!written) {
        // A reader that went away (| head) ends the stream as it would
        // end cat; any other failure is an I/O error.
        const int failed = state.out.failed;
        state.ended = true;
        state.endCode = failed == EPIPE ? ReportOk : ReportIoError;
        if (failed != EPIPE)
            TellLines(LinePriority::Failure,
                      std::string("vqreport: standard output: ") + std::strerror(failed));
        return;
    }
    // The reader takes again: the lines it missed are told.
    if (state.out.taken != takenBefore) TellDropped(state);
}

// At the end: what waits is given a moment to go, for a reader that is
// only slow; what is left is told.
void FlushAtStop(FollowState& state) {
    if (state.ended) return;
    const int64_t until = MonotonicMs() + stopFlushMs;
    while (state.outFlags >= 0 && LinesWaiting(state.out) && state.out.failed == 0) {
        const int64_t left = until - MonotonicMs();
        if (left <= 0) break;
        pollfd fd{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&fd, 1, int(left)) <= 0) break;
        WriteWaiting(state.out);
    }
    TellDropped(state);
    if (LinesWaiting(state.out) && state.out.failed == 0)
        TellLines(LinePriority::Warning,
                  "vqreport: --follow: " + std::to_string(state.out.lines.size()) +
                      " lines not written at the end, the reader not taking them");
}

void Emit(FollowState& state, const ReportOptions& options, const std::vector<Change>& changes) {
    if (changes.empty()) return;
    if (!state.ended) {
        std::vector<std::string> lines;
        lines.reserve(changes.size());
        for (const Change& change : changes)
            lines.push_back(change.json);
        AddLines(state.out, lines);
        WriteStream(state);
        if (state.ended) return;
    }
    if (options.execPath.empty()) return;
    for (const Change& change : changes) {
        if (options.execTypes != 0 && (options.execTypes & ChangeKindBit(change.kind)) == 0)
            continue;
        state.waiting.push_back(change);
        if (state.waiting.size() > MostChangesWaiting) {
            state.waiting.pop_front();
            ++state.dropped;
        }
    }
    TendCommand(state, options);
}

class StreamSink final : public Sink {
  public:
    explicit StreamSink(const ReportOptions& options) : options_(options) {
        // A reader or a command gone is a failed write, not the end.
        ::signal(SIGPIPE, SIG_IGN);
        // What a command leaves running comes to us, to be reaped and ended.
        if (!options.execPath.empty()) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        OpenStream(state_);
    }
    ~StreamSink() override { CloseStream(state_); }
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;

    bool WantsChanges() const override { return true; }
    void WantPolled(std::vector<pollfd>& fds) const override {
        fds.push_back({CommandFd(state_), POLLIN, 0});
        const bool waiting = !state_.ended && LinesWaiting(state_.out);
        fds.push_back({waiting ? STDOUT_FILENO : -1, POLLOUT, 0});
    }
    int64_t WakeMs() const override { return CommandLookMs(state_); }
    bool Woken(const pollfd* fds, std::size_t count) override {
        if (count > 1 && fds[1].revents != 0) WriteStream(state_);
        TendCommand(state_, options_);
        return false;
    }
    int Passed(const BoardSnapshot&, const std::vector<Change>& changes, ReportError&) override {
        Emit(state_, options_, changes);
        return ReportOk;
    }
    void Failed(const ReportError&, const Change* told) override {
        if (told != nullptr) Emit(state_, options_, {*told});
    }
    bool Ended(int& code) const override {
        if (state_.ended) code = state_.endCode;
        return state_.ended;
    }
    void Stop() override {
        FlushAtStop(state_);
        StopFollowing(state_);
    }

  private:
    const ReportOptions& options_;
    FollowState state_;
};

} // namespace

std::unique_ptr<Sink> MakeStreamSink(const ReportOptions& options) {
    return std::make_unique<StreamSink>(options);
}

} // namespace report
