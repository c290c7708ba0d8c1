// --watch: keeps the output file fresh. The program sleeps in ppoll on an
// inotify descriptor (the folders of the board's files, since the host may
// replace a file rather than write it) and a timer set for local midnight;
// changes within one second make one rewrite. SIGTERM and SIGINT are taken
// only inside the wait, so an ending never cuts a rewrite in half.
#include "report.h"
#include "reporttext.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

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

struct WatchedFolder {
    int wd;
    std::string path;
};

// Everything the watch keeps between rewrites.
struct WatchState {
    int inotifyFd = -1;
    int timerFd = -1;
    std::vector<WatchedFolder> folders;
    std::vector<std::string> names; // file names whose change asks for a rewrite
    std::string lastFailure;        // the message already given for the failure going on
};

void WatchFolder(WatchState& state, const std::string& folder) {
    for (const WatchedFolder& watched : state.folders) {
        if (watched.path == folder) return;
    }
    const int wd = ::inotify_add_watch(state.inotifyFd, folder.c_str(),
                                       IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                           IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
    // A folder that cannot be watched now is tried again after the next pass.
    if (wd >= 0) state.folders.push_back({wd, folder});
}

void AddName(WatchState& state, const std::string& name) {
    if (name.empty()) return;
    for (const std::string& known : state.names) {
        if (SameIgnoringCase(known, name)) return;
    }
    state.names.push_back(name);
}

// The folders and names of the files the pass read or looked for; kept
// from pass to pass, so a file missing for a moment is still watched.
void WatchBoardFiles(WatchState& state, const BoardSnapshot& snapshot,
                     const ReportOptions& options) {
    for (const ReportFile& file : snapshot.files) {
        AddName(state, file.name);
        if (file.hostPath.empty()) continue;
        AddName(state, PathName(file.hostPath));
        WatchFolder(state, PathFolder(file.hostPath));
    }
    if (options.board.empty()) {
        // The CONFIG.TG to read comes from ./vantoriq.cfg.
        AddName(state, "vantoriq.cfg");
        WatchFolder(state, ".");
    } else {
        struct stat st {};
        const bool folder = ::stat(options.board.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        WatchFolder(state, folder ? options.board : PathFolder(options.board));
        if (!folder) AddName(state, PathName(options.board));
    }
}

// One pass and one rewrite. A failure is told once while it lasts.
int Refresh(WatchState& state, const ReportOptions& options) {
    BoardSnapshot snapshot;
    ReportError error;
    int code = GatherSnapshot(options, snapshot, error);
    WatchBoardFiles(state, snapshot, options);
    if (code == ReportOk) {
        std::string bytes;
        RenderReport(snapshot, options, bytes);
        code = WriteOutputFile(options.output, bytes, BoardFilesOf(snapshot, options), error);
    }
    if (code == ReportOk) {
        state.lastFailure.clear();
    } else if (error.message != state.lastFailure) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        std::fflush(stderr);
        state.lastFailure = error.message;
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

// Reads every waiting event; true when one is about a board file (or the
// kernel lost count, or a folder went away).
bool DrainEvents(WatchState& state) {
    alignas(inotify_event) char buffer[16384];
    bool wanted = false;
    for (;;) {
        const ssize_t n = ::read(state.inotifyFd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                wanted = true;
            } else if (event->mask & IN_IGNORED) {
                // The folder is gone; the next pass watches it again if it is back.
                std::erase_if(state.folders,
                              [&](const WatchedFolder& f) { return f.wd == event->wd; });
                wanted = true;
            } else if (event->len > 0) {
                const std::string name(event->name);
                for (const std::string& known : state.names)
                    wanted |= SameIgnoringCase(name, known);
            }
        }
    }
    return wanted;
}

int64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int RunWatch(const ReportOptions& options) {
    // The ending signals wait outside ppoll.
    sigset_t ending, waiting;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    ::sigprocmask(SIG_BLOCK, &ending, &waiting);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);
    struct sigaction action {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    Descriptor inotifyFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    Descriptor timerFd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (inotifyFd.fd < 0 || timerFd.fd < 0) {
        std::fprintf(stderr, "vqreport: cannot watch the board's files: %s\n",
                     std::strerror(errno));
        return ReportIoError;
    }
    WatchState state;
    state.inotifyFd = inotifyFd.fd;
    state.timerFd = timerFd.fd;

    // The first pass decides: a board or an output that fails now is a
    // mistake in the set-up, told at once by the exit code.
    const int first = Refresh(state, options);
    if (first != ReportOk) return first;

    constexpr int64_t gatherMs = 1000; // changes within this give one rewrite
    ArmMidnight(state);
    while (stopSignal == 0) {
        pollfd fds[2] = {{state.inotifyFd, POLLIN, 0}, {state.timerFd, POLLIN, 0}};
        if (::ppoll(fds, 2, nullptr, &waiting) < 0) continue; // EINTR: a signal came
        bool rewrite = false;
        if (fds[1].revents & POLLIN) {
            // Midnight, or the clock was set (the read then fails with
            // ECANCELED): either way the date may be another now.
            uint64_t expirations = 0;
            if (::read(state.timerFd, &expirations, sizeof expirations) < 0 && errno == EAGAIN) {
                continue;
            }
            rewrite = true;
            ArmMidnight(state);
        }
        if ((fds[0].revents & POLLIN) && DrainEvents(state)) {
            // Let the rest of the host's writing come in first.
            const int64_t until = MonotonicMs() + gatherMs;
            for (int64_t left = gatherMs; left > 0 && stopSignal == 0;
                 left = until - MonotonicMs()) {
                const timespec timeout{time_t(left / 1000), long(left % 1000) * 1000000};
                pollfd more{state.inotifyFd, POLLIN, 0};
                if (::ppoll(&more, 1, &timeout, &waiting) > 0) DrainEvents(state);
            }
            rewrite = true;
        }
        if (rewrite && stopSignal == 0) Refresh(state, options);
    }
    return ReportOk;
}
