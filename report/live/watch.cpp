// --watch: keeps the output file fresh and never goes blind. The program
// sleeps in ppoll on an inotify descriptor (the folders of the board's files,
// since the host may replace a file rather than write it, and each folder's
// parent, so a folder moved away or replaced is found again by its path), a
// timer set for local midnight, and a timeout for the next look: polling
// where inotify cannot hear the writers, a failed pass tried again, the
// metrics' heartbeat. Changes within one second make one rewrite. SIGTERM,
// SIGINT, SIGHUP and SIGQUIT are taken only inside the wait, so an ending
// never cuts a rewrite in half. With --follow the same loop writes the
// changes as JSON lines instead of rewriting a file; with --mqtt it also
// waits on the broker's socket and publishes them there.
#include "watch.h"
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
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace report {

namespace {

constexpr int64_t gatherMs = 1000;    // changes within this give one rewrite
constexpr int64_t retryMs = 10000;    // a failed pass is tried again at least this often
constexpr int64_t checkMs = 10000;    // each folder's path is looked at this often
constexpr int unheardPollSeconds = 2; // where inotify cannot hear the writers
const int64_t heartbeatMs = int64_t(HeartbeatSeconds) * 1000;

// One mask for every watch: a folder of the board may also be the parent
// of another, and inotify keeps one mask per folder.
constexpr uint32_t watchMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ONLYDIR;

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
    std::string path;
    bool boardFolder = false; // holds board files; else only the parent of one
    bool told = false;        // its way of watching was said on standard error
    bool present = false;     // path named a folder at the last look
    dev_t device = 0;
    ino_t inode = 0;         // what path named when it was watched
    int wd = -1;             // its inotify watch; -1 while there is none
    int watchErrno = 0;      // why there is none, though the folder is there
    const char* remote = ""; // the file system, where other machines may write it
    bool polled = false;     // its files are looked at every pollMs
};

// A board file as polling last saw it (as tail -F does: size, mtime, inode).
struct FileLook {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
};

// Everything the watch keeps between rewrites.
struct WatchState {
    int inotifyFd = -1;
    int timerFd = -1;
    std::vector<WatchedFolder> folders;
    std::vector<std::string> names;        // file names whose change asks for a rewrite
    std::vector<FileLook> files;           // the board files' host paths, for polling
    int64_t pollMs = 0;                    // 0: no folder is polled
    std::string lastFailure;               // the message already given for the failure going on
    bool failing = false;                  // the last pass or its write failed
    int64_t lastSuccess = 0;               // Unix time of the last good pass
    std::vector<ReportFile> boardFiles;    // the last good pass's, never to be the output
    std::string boardId;                   // the last good pass's, for the failure's metrics
    std::vector<std::string> lastWarnings; // the warnings already given
    int64_t lastPassMs = 0;                // monotonic times of the last pass, poll and check
    int64_t lastPollMs = 0;
    int64_t lastCheckMs = 0;
    uint64_t setUps = 0;       // watches set up and files first looked at, ever
    CallerLogMemory callerLog; // LASTON.DAT as the last pass left it
    FollowState follow;        // --follow: the last pass and --exec's commands
    MqttState mqtt;            // --mqtt: the broker's connection and what it is owed
};

// File systems another machine may write: inotify hears only this one's
// writes there. (statfs f_type values from the kernel's magic numbers.)
const char* RemoteFileSystem(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return "";
    static const struct {
        uint32_t magic;
        const char* name;
    } remote[] = {
        {0x6969, "nfs"},        {0x517B, "smb"},        {0xFF534D42, "cifs"},
        {0xFE534D42, "smb2"},   {0x65735546, "fuse"},   {0x01021997, "9p"},
        {0x786F4256, "vboxsf"}, {0x73757245, "coda"},   {0x5346414F, "afs"},
        {0x6B414653, "afs"},    {0x00C36400, "ceph"},   {0x01161970, "gfs2"},
        {0x7461636F, "ocfs2"},  {0x0BD00BD0, "lustre"}, {0x47504653, "gpfs"},
        {0x19830326, "beegfs"}, {0x564C, "ncp"},        {0x013111A8, "ibrix"},
    };
    for (const auto& fs : remote) {
        if (uint32_t(info.f_type) == fs.magic) return fs.name;
    }
    return "";
}

// Drops a watch no other entry still uses (inotify gives one folder one
// watch, whatever path it was asked by).
void ReleaseWatch(WatchState& state, int wd) {
    if (wd < 0) return;
    for (const WatchedFolder& folder : state.folders) {
        if (folder.wd == wd) return;
    }
    ::inotify_rm_watch(state.inotifyFd, wd);
}

// Whether a board folder's files are looked at: always with --poll N, never
// with --poll 0, else where inotify cannot hear the writers.
void SettlePolling(WatchedFolder& folder, int pollSeconds) {
    folder.remote = RemoteFileSystem(folder.path);
    folder.polled =
        pollSeconds > 0 || (pollSeconds == PollWhereUnheard && (*folder.remote || folder.wd < 0));
}

// Looks at the folder by its path and watches what it names now. True when
// that changed: the folder came, went or was replaced.
bool SetUpFolder(WatchState& state, WatchedFolder& folder, int pollSeconds) {
    struct stat st {};
    const bool present = ::stat(folder.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const bool same = present && folder.present && st.st_dev == folder.device &&
                      st.st_ino == folder.inode && (folder.wd >= 0 || folder.watchErrno != 0);
    if (same) return false;
    const bool changed = present != folder.present || (present && st.st_ino != folder.inode) ||
                         (present && st.st_dev != folder.device);
    const int old = folder.wd;
    folder.wd = -1;
    ReleaseWatch(state, old);
    folder.present = present;
    folder.watchErrno = 0;
    if (!present) return changed;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    ++state.setUps;
    folder.wd = ::inotify_add_watch(state.inotifyFd, folder.path.c_str(), watchMask);
    if (folder.wd < 0) folder.watchErrno = errno;
    if (folder.boardFolder) SettlePolling(folder, pollSeconds);
    return changed;
}

// The folder a folder is found again by; none for "." and "/".
std::string ParentOf(const std::string& folder) {
    if (folder == "." || folder == "/") return "";
    return FolderOf(folder);
}

void AddFolder(WatchState& state, std::string path, bool boardFolder, int pollSeconds) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (WatchedFolder& known : state.folders) {
        if (known.path != path) continue;
        if (boardFolder && !known.boardFolder) {
            known.boardFolder = true;
            if (known.present) SettlePolling(known, pollSeconds);
        }
        return;
    }
    if (boardFolder) {
        const std::string parent = ParentOf(path);
        if (!parent.empty()) AddFolder(state, parent, false, pollSeconds);
    }
    WatchedFolder folder;
    folder.path = path;
    folder.boardFolder = boardFolder;
    state.folders.push_back(folder);
    SetUpFolder(state, state.folders.back(), pollSeconds);
}

void AddName(WatchState& state, const std::string& name) {
    if (name.empty()) return;
    for (const std::string& known : state.names) {
        if (SameIgnoringCase(known, name)) return;
    }
    state.names.push_back(name);
}

FileLook LookAt(const std::string& path) {
    FileLook look;
    look.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return look;
    look.exists = true;
    look.device = st.st_dev;
    look.inode = st.st_ino;
    look.size = st.st_size;
    look.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return look;
}

bool SameLook(const FileLook& a, const FileLook& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs;
}

void AddFile(WatchState& state, const std::string& path, int pollSeconds) {
    AddName(state, PathName(path));
    AddFolder(state, FolderOf(path), true, pollSeconds);
    for (const FileLook& known : state.files) {
        if (known.path == path) return;
    }
    ++state.setUps;
    state.files.push_back(LookAt(path));
}

bool InPolledFolder(const WatchState& state, const FileLook& file) {
    const std::string folder = FolderOf(file.path);
    for (const WatchedFolder& watched : state.folders) {
        if (watched.polled && watched.path == folder) return true;
    }
    return false;
}

// Looks at the files of the polled folders; true when one changed.
bool PollFiles(WatchState& state) {
    bool changed = false;
    for (FileLook& file : state.files) {
        if (!InPolledFolder(state, file)) continue;
        const FileLook now = LookAt(file.path);
        changed |= !SameLook(now, file);
        file = now;
    }
    return changed;
}

// Looks at every folder by its path; true when one came, went or was
// replaced (its files are then to be read again, whatever was heard).
bool CheckFolders(WatchState& state, int pollSeconds) {
    bool changed = false;
    for (WatchedFolder& folder : state.folders)
        changed |= SetUpFolder(state, folder, pollSeconds);
    int64_t pollMs = 0;
    for (const WatchedFolder& folder : state.folders) {
        if (folder.polled)
            pollMs = int64_t(pollSeconds > 0 ? pollSeconds : unheardPollSeconds) * 1000;
    }
    state.pollMs = pollMs;
    return changed;
}

// The folders and names of the files the pass read or looked for; kept
// from pass to pass, so a file missing for a moment is still watched.
void WatchBoardFiles(WatchState& state, const BoardSnapshot& snapshot,
                     const ReportOptions& options) {
    const int poll = options.pollSeconds;
    for (const ReportFile& file : snapshot.files) {
        AddName(state, file.name);
        if (!file.hostPath.empty()) AddFile(state, file.hostPath, poll);
    }
    if (options.board.empty()) {
        // The CONFIG.TG to read comes from ./vantoriq.cfg.
        AddFile(state, "./vantoriq.cfg", poll);
    } else {
        struct stat st {};
        const bool folder = ::stat(options.board.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (folder) {
            AddFolder(state, options.board, true, poll);
        } else {
            AddFile(state, options.board, poll);
        }
    }
    CheckFolders(state, poll);
}

// "." and the board's own path are often one folder: told once.
bool SameFolderTold(const WatchState& state, const WatchedFolder& folder) {
    for (const WatchedFolder& other : state.folders) {
        if (&other == &folder) return false;
        if (other.boardFolder && other.told && other.present && other.device == folder.device &&
            other.inode == folder.inode)
            return true;
    }
    return false;
}

// One line for the folders not told yet: how each is watched.
void TellFolders(WatchState& state, int pollSeconds) {
    std::string line;
    for (WatchedFolder& folder : state.folders) {
        if (!folder.boardFolder || folder.told || !folder.present) continue;
        folder.told = true;
        if (SameFolderTold(state, folder)) continue;
        line += line.empty() ? "vqreport: watching " : ", ";
        line += PrintableAscii(folder.path);
        const int every = pollSeconds > 0 ? pollSeconds : unheardPollSeconds;
        std::string how;
        if (*folder.remote) how = std::string(folder.remote) + ": ";
        if (folder.wd < 0)
            how += std::string("no inotify (") + std::strerror(folder.watchErrno) + "): ";
        if (folder.polled) {
            how += "polled every " + std::to_string(every) + " s";
            if (folder.wd >= 0) how += ", and inotify";
        } else if (folder.wd >= 0) {
            how += *folder.remote ? "inotify only, writes of other machines unheard" : "inotify";
        } else {
            how += "unwatched";
        }
        line += " (" + how + ")";
    }
    if (line.empty()) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// One pass and one rewrite. A failure is told once while it lasts; with
// metrics, the file then says the board is not read, since its figures
// would otherwise go on looking current.
int Refresh(WatchState& state, const ReportOptions& options) {
    // A change from here on is seen at the next poll, not lost in this pass.
    for (FileLook& file : state.files) {
        if (InPolledFolder(state, file)) file = LookAt(file.path);
    }
    BoardSnapshot snapshot;
    ReportError error;
    int code = ReportOk;
    // A folder first watched (or a file first looked at) after the read
    // would miss what was written in between, and no event would tell of
    // it: read again, until the pass watches all it read. Each round can
    // only add folders, so two or three rounds settle.
    for (int round = 0; round < 4; ++round) {
        const uint64_t setUps = state.setUps;
        code = GatherSnapshot(options, snapshot, error, &state.callerLog);
        WatchBoardFiles(state, snapshot, options);
        if (state.setUps == setUps) break;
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

bool NamesFolder(const WatchState& state, const std::string& name) {
    for (const WatchedFolder& folder : state.folders) {
        if (folder.boardFolder && PathName(folder.path) == name) return true;
    }
    return false;
}

// Reads every waiting event; true when one is about a board file or a
// board folder (or the kernel lost count, or a watched folder went away).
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
                // The watch is gone (the folder deleted, or dropped by us):
                // the check after this looks at the path again.
                for (WatchedFolder& folder : state.folders) {
                    if (folder.wd != event->wd) continue;
                    folder.wd = -1;
                    folder.present = false;
                    wanted = true;
                }
            } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                wanted = true;
            } else if (event->len > 0) {
                const std::string name(event->name);
                for (const std::string& known : state.names)
                    wanted |= SameIgnoringCase(name, known);
                wanted |= NamesFolder(state, name);
            }
        }
    }
    return wanted;
}

// The monotonic time of the next look that no descriptor will wake us for.
int64_t NextLookMs(const WatchState& state, const ReportOptions& options) {
    int64_t next = state.lastCheckMs + checkMs;
    if (state.pollMs > 0) next = std::min(next, state.lastPollMs + state.pollMs);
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
    TellFolders(state, options.pollSeconds);
    state.lastPollMs = state.lastCheckMs = MonotonicMs();

    ArmMidnight(state);
    while (stopSignal == 0 && !state.follow.ended) {
        pollfd fds[4] = {{state.inotifyFd, POLLIN, 0},
                         {state.timerFd, POLLIN, 0},
                         {CommandFd(state.follow), POLLIN, 0},
                         {MqttFd(state.mqtt), MqttPollEvents(state.mqtt), 0}};
        const timespec timeout = Timeout(NextLookMs(state, options) - MonotonicMs());
        if (::ppoll(fds, 4, &timeout, &waiting) < 0) continue; // EINTR: a signal came
        if (options.follow) TendCommand(state.follow, options);
        MqttTend(state.mqtt, fds[3].revents);
        bool heard = false;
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
        if (fds[0].revents & POLLIN) heard |= DrainEvents(state);
        if (state.pollMs > 0 && MonotonicMs() >= state.lastPollMs + state.pollMs) {
            heard |= PollFiles(state);
            state.lastPollMs = MonotonicMs();
        }
        if (heard) {
            // Let the rest of the host's writing come in first.
            const int64_t until = MonotonicMs() + gatherMs;
            for (int64_t left = gatherMs; left > 0 && stopSignal == 0;
                 left = until - MonotonicMs()) {
                const timespec wait = Timeout(left);
                pollfd more{state.inotifyFd, POLLIN, 0};
                if (::ppoll(&more, 1, &wait, &waiting) > 0) DrainEvents(state);
            }
            rewrite = true;
        }
        // A folder replaced is watched again by its path, and read again.
        if (heard || state.pollMs > 0 || MonotonicMs() >= state.lastCheckMs + checkMs) {
            rewrite |= CheckFolders(state, options.pollSeconds);
            state.lastCheckMs = MonotonicMs();
        }
        const int64_t now = MonotonicMs();
        if (state.failing && now >= state.lastPassMs + retryMs) rewrite = true;
        if (options.failureInFile && now >= state.lastPassMs + heartbeatMs) rewrite = true;
        if (rewrite && stopSignal == 0) {
            Refresh(state, options);
            TellFolders(state, options.pollSeconds);
        }
    }
    StopFollowing(state.follow);
    MqttStop(state.mqtt);
    return state.follow.ended ? state.follow.endCode : ReportOk;
}

} // namespace report
