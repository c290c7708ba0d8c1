// DOS paths on a POSIX file system: a path written for the board's DOS
// machine ("C:\TG\DATA\history.dat") turned into the host file it names,
// with either separator, names matched without regard to case, and a drive
// letter looked up under a folder and its parents, nearest first, and the
// drive folders ("d", "D", "drive_d") inside them.
#pragma once

#include <string>
#include <string_view>

// A POSIX path, long enough for any the file system gives.
struct HostPath {
    char text[4096];
};

// Resolves joined (a DOS path and a file name already joined by plain
// concatenation) into out. "\" and "/" both separate; an empty component is
// ignored; "." and ".." are kept as they stand; every other component takes
// the name that equals it, or else the first in byte order of the names that
// equal it with ASCII letters folded.
//
// A relative path is looked up under the current directory. A path with a
// drive letter ("C:\TELEGARD\", "c:TELEGARD\") is the rest of the path looked
// up under anchorFolder, then each of its parents up to and including the
// root, nearest first; right behind each of these folders come the folders
// inside it named after the drive letter, for D: "d", "D" and "drive_d" in
// that order (so D:\TGDATA\ from an anchor in ~/dos/c/TG is ~/dos/d/TGDATA
// when ~/dos/c/TG/TGDATA, ~/dos/c/TGDATA and ~/dos/TGDATA are not there). The
// first that holds the whole path wins. A path with a leading separator and
// no drive is tried as a POSIX absolute path first, then as a drive path.
//
// Returns true when every component was found. When not, out still names a
// path whose open fails with the errno that fits (ENOENT for a missing name,
// ENOTDIR where a file stands for a folder), so the caller's open reports the
// DOS error.
bool ResolveDosPath(std::string_view joined, const char* anchorFolder, HostPath& out);

// The folder part of a path: "." when it has none, "/" for a name in the
// root. For a resolved path, the anchor for the files it names.
void FolderOf(const HostPath& path, HostPath& folder);
std::string FolderOf(std::string_view path);
