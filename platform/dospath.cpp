// DOS paths on POSIX: each component is looked up in its folder, an exact
// name first, then a scan for names equal with ASCII letters folded; a drive
// letter's path under a series of folders and the drive folders in them. A
// path that is not found still yields one whose open fails the way DOS would.
#include "dospath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

static_assert(sizeof(HostPath{}.text) >= PATH_MAX, "a host path holds what realpath gives");

bool IsSeparator(char ch) {
    return ch == '\\' || ch == '/';
}

char FoldCase(char ch) {
    return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
}

bool SameFolded(const char* name, std::string_view component) {
    std::size_t i = 0;
    for (; i < component.size(); ++i) {
        if (name[i] == '\0' || FoldCase(name[i]) != FoldCase(component[i])) return false;
    }
    return name[i] == '\0';
}

std::size_t Length(const HostPath& path) {
    return strnlen(path.text, sizeof path.text);
}

void SetPath(HostPath& path, std::string_view text) {
    std::size_t n = text.size() < sizeof path.text ? text.size() : 0;
    std::memcpy(path.text, text.data(), n);
    path.text[n] = '\0';
}

// Appends a component behind a separator. A path that would not fit, or a
// name no file system holds (one with a NUL in it), leaves the empty path,
// which every open refuses with ENOENT; false then.
bool AppendComponent(HostPath& path, std::string_view component) {
    std::size_t at = Length(path);
    bool needSeparator = at > 0 && path.text[at - 1] != '/';
    if (component.find('\0') != std::string_view::npos ||
        at + needSeparator + component.size() >= sizeof path.text) {
        path.text[0] = '\0';
        return false;
    }
    if (needSeparator) path.text[at++] = '/';
    std::memcpy(path.text + at, component.data(), component.size());
    path.text[at + component.size()] = '\0';
    return true;
}

// Components of a DOS path, the empty ones (double separators, a leading
// or final separator) skipped.
struct ComponentCursor {
    std::string_view text;
    std::size_t at = 0;
};

// The next component; empty at the end.
std::string_view NextComponent(ComponentCursor& cursor) {
    while (cursor.at < cursor.text.size() && IsSeparator(cursor.text[cursor.at]))
        ++cursor.at;
    std::size_t start = cursor.at;
    while (cursor.at < cursor.text.size() && !IsSeparator(cursor.text[cursor.at]))
        ++cursor.at;
    return cursor.text.substr(start, cursor.at - start);
}

// Replaces the last component of path (the name as asked) by the name in
// its folder that equals it with letters folded, the first in byte order;
// false when the folder holds none. Folding keeps the length, so the name
// found takes the place of the one asked in place.
bool MatchFolded(HostPath& path, std::string_view component) {
    std::size_t nameAt = Length(path) - component.size();
    path.text[nameAt - (nameAt > 1 ? 1 : 0)] = '\0';
    DIR* folder = opendir(path.text);
    char best[sizeof(dirent::d_name)] = "";
    if (folder != nullptr) {
        while (const dirent* entry = readdir(folder)) {
            if (SameFolded(entry->d_name, component) &&
                (best[0] == '\0' || std::strcmp(entry->d_name, best) < 0)) {
                std::memcpy(best, entry->d_name, component.size() + 1);
            }
        }
        closedir(folder);
    }
    if (nameAt > 1) path.text[nameAt - 1] = '/';
    if (best[0] == '\0') {
        std::memcpy(path.text + nameAt, component.data(), component.size());
        return false;
    }
    std::memcpy(path.text + nameAt, best, component.size());
    return true;
}

struct Walk {
    bool found;
    int matched; // components found before the first that was not
};

// Looks the components of dosPath up under base, writing the names found
// into out; behind the first component not found, the rest is written as
// it stands, so an open of out fails at that component.
Walk WalkUnder(const char* base, std::string_view dosPath, HostPath& out) {
    Walk walk{true, 0};
    if (strnlen(base, sizeof out.text) >= sizeof out.text) {
        out.text[0] = '\0';
        return Walk{false, 0};
    }
    SetPath(out, base);
    ComponentCursor cursor{dosPath};
    for (std::string_view component = NextComponent(cursor); !component.empty();
         component = NextComponent(cursor)) {
        if (!AppendComponent(out, component)) return Walk{false, walk.matched};
        if (!walk.found) continue;
        if (component == "." || component == "..") {
            ++walk.matched;
            continue;
        }
        struct stat info;
        if (lstat(out.text, &info) == 0) {
            ++walk.matched;
        } else if (errno == ENOENT && MatchFolded(out, component)) {
            ++walk.matched;
        } else {
            // A folder that is missing, a file in a folder's place, or one we
            // may not search: the open of out meets the same.
            walk.found = false;
        }
    }
    return walk;
}

// Cuts the last component off an absolute folder; false at the root.
bool ToParent(HostPath& folder) {
    if (std::strcmp(folder.text, "/") == 0) return false;
    char* slash = std::strrchr(folder.text, '/');
    if (slash == nullptr) return false;
    if (slash == folder.text) ++slash;
    *slash = '\0';
    return true;
}

// One lookup of a path under a series of folders. best keeps the winner,
// or, while none holds the whole path, the attempt that got furthest (the
// earlier on a tie): its open fails the way the user's path most likely meant.
struct SeriesSearch {
    std::string_view dosPath;
    int bestMatched = -1;
    HostPath candidate;
    HostPath best;
};

// True when folder holds the whole path.
bool TryFolder(SeriesSearch& search, const char* folder) {
    Walk walk = WalkUnder(folder, search.dosPath, search.candidate);
    if (walk.found || walk.matched > search.bestMatched) {
        search.best = search.candidate;
        search.bestMatched = walk.matched;
    }
    return walk.found;
}

// The folders a DOS emulator's drive may be kept in, inside the folder
// that holds the drives: "d", "D", "drive_d" for D:, in this order.
constexpr int DriveFolderNames = 3;

void DriveFolderName(char drive, int which, char (&name)[8]) {
    const char lower = char(FoldCase(drive) - 'A' + 'a');
    if (which == 0) {
        name[0] = lower;
        name[1] = '\0';
    } else if (which == 1) {
        name[0] = FoldCase(drive);
        name[1] = '\0';
    } else {
        std::memcpy(name, "drive_", 6);
        name[6] = lower;
        name[7] = '\0';
    }
}

// folder itself, then (with a drive letter) each drive folder inside it
// that exists: true when one of them holds the whole path.
bool TryFolderAndDrives(SeriesSearch& search, const char* folder, char drive) {
    if (TryFolder(search, folder)) return true;
    if (drive == '\0') return false;
    for (int which = 0; which < DriveFolderNames; ++which) {
        char name[8];
        DriveFolderName(drive, which, name);
        HostPath driveFolder;
        SetPath(driveFolder, folder);
        struct stat info;
        if (!AppendComponent(driveFolder, name) || stat(driveFolder.text, &info) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        if (TryFolder(search, driveFolder.text)) return true;
    }
    return false;
}

// Looks dosPath up under anchorFolder and each of its parents to the root,
// nearest first, with the root ahead of them all when rootFirst. With a
// drive letter, each of those folders is followed by its drive folders, so
// a drive kept beside the one that holds the anchor is found.
bool ResolveInSeries(std::string_view dosPath, const char* anchorFolder, bool rootFirst, char drive,
                     HostPath& out) {
    SeriesSearch search;
    search.dosPath = dosPath;
    search.best.text[0] = '\0'; // a missing anchor folder: ENOENT
    bool found = rootFirst && TryFolderAndDrives(search, "/", drive);
    HostPath folder;
    if (!found && realpath(anchorFolder, folder.text) != nullptr) {
        do {
            // The root was tried first already.
            if (rootFirst && std::strcmp(folder.text, "/") == 0) break;
            found = TryFolderAndDrives(search, folder.text, drive);
        } while (!found && ToParent(folder));
    }
    out = search.best;
    return found;
}

} // namespace

bool ResolveDosPath(std::string_view joined, const char* anchorFolder, HostPath& out) {
    const bool hasDrive = joined.size() >= 2 && FoldCase(joined[0]) >= 'A' &&
                          FoldCase(joined[0]) <= 'Z' && joined[1] == ':';
    if (hasDrive) return ResolveInSeries(joined.substr(2), anchorFolder, false, joined[0], out);
    if (!joined.empty() && IsSeparator(joined[0]))
        return ResolveInSeries(joined, anchorFolder, true, '\0', out);
    return WalkUnder(".", joined, out).found;
}

namespace {

// The one rule of both forms below, without allocating: the viewer names
// its files at every refresh.
std::string_view FolderPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

std::string FolderOf(std::string_view path) {
    return std::string(FolderPart(path));
}

void FolderOf(const HostPath& path, HostPath& folder) {
    SetPath(folder,
            FolderPart(std::string_view(path.text, strnlen(path.text, sizeof path.text - 1))));
}
