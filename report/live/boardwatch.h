// The board watcher: what the live loop hears the board's files change by.
// inotify on the folders of the files a pass read (the host may replace a
// file rather than write it) and on each folder's parent (a folder moved
// away or replaced is found again by its path); polling by size, mtime and
// inode where inotify cannot hear the writers (another machine's writes on
// a remote file system, a folder inotify refuses).
#pragma once

#include "reportoptions.h"
#include "snapshot.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

namespace report {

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

// What the watcher keeps from pass to pass. Its inotify descriptor is
// closed with it.
struct BoardWatcher {
    int inotifyFd = -1;
    std::vector<WatchedFolder> folders;
    std::vector<std::string> names; // file names whose change asks for a pass
    std::vector<FileLook> files;    // the board files' host paths, for polling
    // The same, to be found at once among the thousands a board of many
    // areas has: the names with their letters folded, and the paths.
    std::unordered_set<std::string> nameKeys;
    std::unordered_set<std::string> filePaths;
    int64_t pollMs = 0;     // 0: no folder is polled
    int64_t lastPollMs = 0; // monotonic times of the last poll and check
    int64_t lastCheckMs = 0;
    uint64_t setUps = 0; // watches set up and files first looked at, ever

    BoardWatcher() = default;
    BoardWatcher(const BoardWatcher&) = delete;
    BoardWatcher& operator=(const BoardWatcher&) = delete;
    ~BoardWatcher();
};

// Opens the inotify descriptor; false (errno set) when there is none.
bool OpenBoardWatcher(BoardWatcher& watcher);
// Before a pass: a change from here on is seen at the next poll, not lost
// in the pass.
void LookBeforePass(BoardWatcher& watcher);
// After a pass: the folders and names of the files it read or looked for
// are watched (kept from pass to pass, so a file missing for a moment is
// still watched). True when something was watched or looked at for the
// first time: the pass may have missed a write made before, and is to be
// made again.
bool WatchBoardFiles(BoardWatcher& watcher, const BoardSnapshot& snapshot,
                     const ReportOptions& options);
// One line on standard error for the board folders not told yet: how each
// is watched.
void TellFolders(BoardWatcher& watcher, int pollSeconds);
// After the loop's wait: reads inotify's events (inotifyRevents is what the
// wait gave its descriptor) and polls the files when a poll is due. True
// when a board file or folder may have changed.
bool HearBoard(BoardWatcher& watcher, short inotifyRevents);
// Looks at every folder by its path when heard, when polling or when the
// check is due, and watches again what came, went or was replaced. True
// when one did: its files are then to be read again.
bool LookAtFolders(BoardWatcher& watcher, bool heard, int pollSeconds);
// The monotonic time of the watcher's next look that no descriptor will
// wake the loop for.
int64_t WatcherLookMs(const BoardWatcher& watcher);

} // namespace report
