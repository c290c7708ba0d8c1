// --follow's output and --exec's commands. Lines go to standard output a
// pass at a time, each whole. A command is started with posix_spawn, never
// a shell: argv is the program alone, the change's JSON its standard input,
// its environment ours with the VQ_* fields; its standard output goes to
// our standard error, so the stream stays JSON. It runs in a process group
// of its own, so the limit ends what it started too.
#include "follow.h"

#include "changes.h"
#include "filesystem.h"
#include "monotonic.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "signals.h"
#include "snapshot.h"
#include "timings.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace report {

namespace {

const int64_t execLimitMs = int64_t(ExecLimitSeconds) * 1000;
constexpr int64_t killGraceMs = 2000; // after SIGTERM, then SIGKILL
constexpr int64_t unheardEndMs = 100; // looked at this often without a pidfd

void Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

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
        Say(Shown(options) + ": cannot run: " + std::strerror(errno));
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
        Say(Shown(options) + ": cannot run: " + std::strerror(failed));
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

void Emit(FollowState& state, const ReportOptions& options, const std::vector<Change>& changes) {
    if (changes.empty()) return;
    std::string lines;
    for (const Change& change : changes)
        lines += change.json + "\n";
    if (options.follow && !state.ended) {
        if (const int failed = WriteAllBytes(STDOUT_FILENO, lines.data(), lines.size());
            failed != 0) {
            // A reader that went away (| head) ends the stream as it would
            // end cat; any other failure is an I/O error.
            state.ended = true;
            state.endCode = failed == EPIPE ? ReportOk : ReportIoError;
            if (failed != EPIPE)
                Say(std::string("vqreport: standard output: ") + std::strerror(failed));
            return;
        }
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

} // namespace

void FollowPass(FollowState& state, const BoardSnapshot& snapshot, const ReportOptions& options,
                std::vector<Change>& told) {
    std::vector<Change> changes;
    if (state.failure.exitCode != ReportOk) {
        changes.push_back(RecoveredChange(state.failure, snapshot.boardName, snapshot.generated));
        state.failure = ReportError{};
    }
    if (state.started) {
        ChangesBetween(state.last, snapshot, options, changes);
    } else if (options.sinceStart) {
        TodaysCallChanges(snapshot, options, changes);
    }
    state.started = true;
    state.last = snapshot;
    Emit(state, options, changes);
    told.insert(told.end(), changes.begin(), changes.end());
}

void FollowFailure(FollowState& state, const ReportError& error, const ReportOptions& options,
                   std::vector<Change>& told) {
    state.failure = error;
    const Change change = ErrorChange(error, state.last.boardName, int64_t(std::time(nullptr)));
    Emit(state, options, {change});
    told.push_back(change);
}

int CommandFd(const FollowState& state) {
    return state.pid > 0 ? state.pidFd : -1;
}

int64_t CommandLookMs(const FollowState& state) {
    if (state.pid <= 0) return state.waiting.empty() ? INT64_MAX : 0;
    if (state.pidFd < 0) return MonotonicMs() + unheardEndMs;
    return state.killMs > 0 ? state.killMs : state.startedMs + execLimitMs;
}

void TendCommand(FollowState& state, const ReportOptions& options) {
    if (state.pid > 0) {
        int status = 0;
        if (::waitpid(state.pid, &status, WNOHANG) == state.pid) {
            const std::string failure = FailureOf(status);
            // One ended by the limit was told so when it was ended.
            if (!failure.empty() && state.killMs == 0)
                Say(Shown(options) + ": the " + ChangeKindName(state.runningKind) +
                    " event's command failed: " + failure);
            if (state.pidFd >= 0) ::close(state.pidFd);
            state.pid = -1;
            state.pidFd = -1;
        } else {
            const int64_t now = MonotonicMs();
            if (state.killMs == 0 && now >= state.startedMs + execLimitMs) {
                ::kill(-state.pid, SIGTERM);
                state.killMs = now + killGraceMs;
                Say(Shown(options) + ": the " + ChangeKindName(state.runningKind) +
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
            Say(Shown(options) + ": " + std::to_string(state.dropped) +
                " events dropped, the oldest, while more than " +
                std::to_string(MostChangesWaiting) + " waited for the command");
            state.dropped = 0;
        }
        const Change change = std::move(state.waiting.front());
        state.waiting.pop_front();
        StartCommand(state, options, change);
    }
}

void StopFollowing(FollowState& state) {
    if (state.pid > 0) ::kill(-state.pid, SIGTERM);
}

} // namespace report
