// The board watcher. One inotify descriptor watches every folder with one
// mask; a folder is watched by what its path names now, so one replaced is
// watched again when the path is next looked at. Polling compares what stat
// says of each file with the last look, as tail -F does.
#include "boardwatch.h"
#include "dospath.h"
#include "monotonic.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "snapshot.h"
#include "stderrlines.h"
#include "vqscreen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace report {

namespace {

constexpr int64_t checkMs = 10000;    // each folder's path is looked at this often
constexpr int unheardPollSeconds = 2; // where inotify cannot hear the writers

// One mask for every watch: a folder of the board may also be the parent
// of another, and inotify keeps one mask per folder.
constexpr uint32_t watchMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ONLYDIR;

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
void ReleaseWatch(BoardWatcher& watcher, int wd) {
    if (wd < 0) return;
    for (const WatchedFolder& folder : watcher.folders) {
        if (folder.wd == wd) return;
    }
    ::inotify_rm_watch(watcher.inotifyFd, wd);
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
bool SetUpFolder(BoardWatcher& watcher, WatchedFolder& folder, int pollSeconds) {
    struct stat st {};
    const bool present = ::stat(folder.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const bool same = present && folder.present && st.st_dev == folder.device &&
                      st.st_ino == folder.inode && (folder.wd >= 0 || folder.watchErrno != 0);
    if (same) return false;
    const bool changed = present != folder.present || (present && st.st_ino != folder.inode) ||
                         (present && st.st_dev != folder.device);
    const int old = folder.wd;
    folder.wd = -1;
    ReleaseWatch(watcher, old);
    folder.present = present;
    folder.watchErrno = 0;
    if (!present) return changed;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    ++watcher.setUps;
    folder.wd = ::inotify_add_watch(watcher.inotifyFd, folder.path.c_str(), watchMask);
    if (folder.wd < 0) folder.watchErrno = errno;
    if (folder.boardFolder) SettlePolling(folder, pollSeconds);
    return changed;
}

// The folder a folder is found again by; none for "." and "/".
std::string ParentOf(const std::string& folder) {
    if (folder == "." || folder == "/") return "";
    return FolderOf(folder);
}

void AddFolder(BoardWatcher& watcher, std::string path, bool boardFolder, int pollSeconds) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (WatchedFolder& known : watcher.folders) {
        if (known.path != path) continue;
        if (boardFolder && !known.boardFolder) {
            known.boardFolder = true;
            if (known.present) SettlePolling(known, pollSeconds);
        }
        return;
    }
    if (boardFolder) {
        const std::string parent = ParentOf(path);
        if (!parent.empty()) AddFolder(watcher, parent, false, pollSeconds);
    }
    WatchedFolder folder;
    folder.path = path;
    folder.boardFolder = boardFolder;
    watcher.folders.push_back(folder);
    SetUpFolder(watcher, watcher.folders.back(), pollSeconds);
}

// A file name with its letters folded, as names are matched.
std::string NameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        c = char(UpCase(uint8_t(c)));
    return key;
}

void AddName(BoardWatcher& watcher, const std::string& name) {
    if (name.empty() || !watcher.nameKeys.insert(NameKey(name)).second) return;
    watcher.names.push_back(name);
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

void AddFile(BoardWatcher& watcher, const std::string& path, int pollSeconds) {
    AddName(watcher, PathName(path));
    if (watcher.filePaths.count(path) != 0) return;
    AddFolder(watcher, FolderOf(path), true, pollSeconds);
    watcher.filePaths.insert(path);
    ++watcher.setUps;
    watcher.files.push_back(LookAt(path));
}

bool InPolledFolder(const BoardWatcher& watcher, const FileLook& file) {
    const std::string folder = FolderOf(file.path);
    for (const WatchedFolder& watched : watcher.folders) {
        if (watched.polled && watched.path == folder) return true;
    }
    return false;
}

// Looks at the files of the polled folders; true when one changed.
bool PollFiles(BoardWatcher& watcher) {
    bool changed = false;
    for (FileLook& file : watcher.files) {
        if (!InPolledFolder(watcher, file)) continue;
        const FileLook now = LookAt(file.path);
        changed |= !SameLook(now, file);
        file = now;
    }
    return changed;
}

// Looks at every folder by its path; true when one came, went or was
// replaced (its files are then to be read again, whatever was heard).
bool CheckFolders(BoardWatcher& watcher, int pollSeconds) {
    bool changed = false;
    for (WatchedFolder& folder : watcher.folders)
        changed |= SetUpFolder(watcher, folder, pollSeconds);
    int64_t pollMs = 0;
    for (const WatchedFolder& folder : watcher.folders) {
        if (folder.polled)
            pollMs = int64_t(pollSeconds > 0 ? pollSeconds : unheardPollSeconds) * 1000;
    }
    watcher.pollMs = pollMs;
    return changed;
}

// "." and the board's own path are often one folder: told once.
bool SameFolderTold(const BoardWatcher& watcher, const WatchedFolder& folder) {
    for (const WatchedFolder& other : watcher.folders) {
        if (&other == &folder) return false;
        if (other.boardFolder && other.told && other.present && other.device == folder.device &&
            other.inode == folder.inode)
            return true;
    }
    return false;
}

bool NamesFolder(const BoardWatcher& watcher, const std::string& name) {
    for (const WatchedFolder& folder : watcher.folders) {
        if (folder.boardFolder && PathName(folder.path) == name) return true;
    }
    return false;
}

// Reads every waiting event; true when one is about a board file or a
// board folder (or the kernel lost count, or a watched folder went away).
bool DrainEvents(BoardWatcher& watcher) {
    alignas(inotify_event) char buffer[16384];
    bool wanted = false;
    for (;;) {
        const ssize_t n = ::read(watcher.inotifyFd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                wanted = true;
            } else if (event->mask & IN_IGNORED) {
                // The watch is gone (the folder deleted, or dropped by us):
                // the check after this looks at the path again.
                for (WatchedFolder& folder : watcher.folders) {
                    if (folder.wd != event->wd) continue;
                    folder.wd = -1;
                    folder.present = false;
                    wanted = true;
                }
            } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                wanted = true;
            } else if (event->len > 0) {
                const std::string name(event->name);
                wanted |= watcher.nameKeys.count(NameKey(name)) != 0;
                wanted |= NamesFolder(watcher, name);
            }
        }
    }
    return wanted;
}

} // namespace

BoardWatcher::~BoardWatcher() {
    if (inotifyFd >= 0) ::close(inotifyFd);
}

bool OpenBoardWatcher(BoardWatcher& watcher) {
    watcher.inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return watcher.inotifyFd >= 0;
}

void TellFolders(BoardWatcher& watcher, int pollSeconds) {
    std::string line;
    for (WatchedFolder& folder : watcher.folders) {
        if (!folder.boardFolder || folder.told || !folder.present) continue;
        folder.told = true;
        if (SameFolderTold(watcher, folder)) continue;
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
    TellLines(LinePriority::Information, line);
}

void LookBeforePass(BoardWatcher& watcher) {
    for (FileLook& file : watcher.files) {
        if (InPolledFolder(watcher, file)) file = LookAt(file.path);
    }
}

bool WatchBoardFiles(BoardWatcher& watcher, const BoardSnapshot& snapshot,
                     const ReportOptions& options) {
    const uint64_t setUps = watcher.setUps;
    const int poll = options.pollSeconds;
    for (const ReportFile& file : snapshot.files) {
        AddName(watcher, file.name);
        if (!file.hostPath.empty()) AddFile(watcher, file.hostPath, poll);
    }
    // A new post or upload grows an area's base or listing.
    for (const std::string& path : snapshot.areaFiles)
        AddFile(watcher, path, poll);
    if (options.board.empty()) {
        // The CONFIG.TG to read comes from ./vantoriq.cfg.
        AddFile(watcher, "./vantoriq.cfg", poll);
    } else {
        struct stat st {};
        const bool folder = ::stat(options.board.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (folder) {
            AddFolder(watcher, options.board, true, poll);
        } else {
            AddFile(watcher, options.board, poll);
        }
    }
    CheckFolders(watcher, poll);
    return watcher.setUps != setUps;
}

bool HearBoard(BoardWatcher& watcher, short inotifyRevents) {
    bool heard = false;
    if (inotifyRevents & POLLIN) heard |= DrainEvents(watcher);
    if (watcher.pollMs > 0 && MonotonicMs() >= watcher.lastPollMs + watcher.pollMs) {
        heard |= PollFiles(watcher);
        watcher.lastPollMs = MonotonicMs();
    }
    return heard;
}

bool LookAtFolders(BoardWatcher& watcher, bool heard, int pollSeconds) {
    // A folder replaced is watched again by its path, and read again.
    if (!heard && watcher.pollMs == 0 && MonotonicMs() < watcher.lastCheckMs + checkMs)
        return false;
    const bool changed = CheckFolders(watcher, pollSeconds);
    watcher.lastCheckMs = MonotonicMs();
    return changed;
}

int64_t WatcherLookMs(const BoardWatcher& watcher) {
    int64_t next = watcher.lastCheckMs + checkMs;
    if (watcher.pollMs > 0) next = std::min(next, watcher.lastPollMs + watcher.pollMs);
    return next;
}

} // namespace report
