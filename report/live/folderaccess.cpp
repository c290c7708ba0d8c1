// The folders a service's sandbox or their modes keep from vqreport, each
// named once with what opens it. access() with the effective ids answers
// for the sandbox (EROFS under ProtectSystem=strict, EACCES where the mode
// or an inaccessible path refuses); /proc/self/mountinfo says whether the
// folder needs its mount waited for.
#include "folderaccess.h"
#include "stderrlines.h"

#include "printable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

// A folder as the unit names it: absolute, its links resolved where they
// can be.
std::string Absolute(const std::string& folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) != nullptr) return resolved;
    if (!folder.empty() && folder.front() == '/') return folder;
    char current[PATH_MAX];
    if (::getcwd(current, sizeof current) == nullptr) return folder;
    return std::string(current) + "/" + folder;
}

// mountinfo writes a space, a tab, a line feed and a backslash as \ooo.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size()) {
            const std::string digits = field.substr(at + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                  [](char c) { return c >= '0' && c <= '7'; })) {
                out += char(std::strtol(digits.c_str(), nullptr, 8));
                at += 3;
                continue;
            }
        }
        out += field[at];
    }
    return out;
}

// Whether path lies under a mount other than the root's: the deepest
// mount point holding it is not "/".
bool UnderAMount(const std::string& path) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string deepest = "/";
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        point = Unescaped(point);
        const bool holds = point == "/" || path == point ||
                           (path.compare(0, point.size(), point) == 0 &&
                            path.size() > point.size() && path[point.size()] == '/');
        if (holds && point.size() > deepest.size()) deepest = point;
    }
    return deepest != "/";
}

std::string UserName() {
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_name != nullptr)
        return user->pw_name;
    return "uid " + std::to_string(::geteuid());
}

} // namespace

std::string FolderAccessLine(const std::string& folder, bool write, int cause, bool mounted,
                             const std::string& user) {
    if (cause == 0 || cause == ENOENT || cause == ENOTDIR) return {};
    const std::string shown = PrintableAscii(folder);
    std::string line = "vqreport: " + shown + ": cannot " + (write ? "write" : "read") + " here (" +
                       std::strerror(cause) + "); add " +
                       (write ? "ReadWritePaths=" : "ReadOnlyPaths=") + shown;
    if (mounted) line += " and RequiresMountsFor=" + shown;
    line += " to the unit's drop-in";
    // The mode refuses too, where no sandbox does: the setting alone would
    // not do.
    if (cause == EACCES || cause == EPERM) {
        const std::string name = PrintableAscii(user);
        line +=
            write ? ", and let " + name + " write it (setfacl -m u:" + name + ":rwx " + shown + ")"
                  : ", and let " + name + " read it (setfacl -m u:" + name + ":rx " + shown + ")";
    }
    return line;
}

void TellFolderAccess(FolderAccessTold& told, const std::vector<std::string>& readFolders,
                      const std::vector<std::string>& writeFolders) {
    std::string user;
    for (const bool write : {false, true}) {
        for (const std::string& given : write ? writeFolders : readFolders) {
            const std::string folder = Absolute(given.empty() ? "." : given);
            if (std::find(told.folders.begin(), told.folders.end(), folder) != told.folders.end())
                continue;
            const int mode = write ? W_OK | X_OK : R_OK | X_OK;
            const int cause =
                ::faccessat(AT_FDCWD, folder.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
            if (cause == 0 || cause == ENOENT || cause == ENOTDIR) continue;
            told.folders.push_back(folder);
            if (user.empty()) user = UserName();
            TellLines(LinePriority::Warning,
                      FolderAccessLine(folder, write, cause, UnderAMount(folder), user));
        }
    }
}

} // namespace report
