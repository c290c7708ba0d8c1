// Copies of programs for the unprivileged user: one folder of mode 0755 in
// /tmp per test process, the copies executable by all, removed at exit by
// the process that made them (never by a child that inherits the hook).
#include "unprivileged.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CopyFolder {
    std::string path;
    pid_t owner = 0;
    std::map<std::string, std::string> copies; // program → its copy
};

CopyFolder& Copies() {
    static CopyFolder folder;
    return folder;
}

void RemoveCopies() {
    CopyFolder& folder = Copies();
    if (folder.path.empty() || folder.owner != ::getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder.path, ignored);
}

// The copy's path; the program itself when no copy could be made, so the
// run fails where it would have failed anyway and the test says so.
std::string ReachableCopy(const std::string& program) {
    CopyFolder& folder = Copies();
    if (auto found = folder.copies.find(program); found != folder.copies.end())
        return found->second;
    if (folder.path.empty()) {
        // /tmp, not TMPDIR: a TMPDIR inside root's home is as unreachable.
        char pattern[] = "/tmp/vq-nobody-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return program;
        ::chmod(pattern, 0755);
        folder.path = pattern;
        folder.owner = ::getpid();
        std::atexit(RemoveCopies);
    }
    const std::string copy = folder.path + "/" + std::filesystem::path(program).filename().string();
    std::error_code error;
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error || ::chmod(copy.c_str(), 0755) != 0) return program;
    folder.copies[program] = copy;
    return copy;
}

} // namespace

std::vector<std::string> UnprivilegedCommand(const std::string& program) {
    if (::geteuid() != 0) return {program};
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            ReachableCopy(program)};
}
