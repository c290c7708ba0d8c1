// Running a built program the way a sysop does: in a folder of its own, with
// standard output and standard error caught apart, and, when asked, as an
// unprivileged user, under a file-size limit or with renames refused.
// Plus small file helpers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct RunOptions {
    bool dropPrivileges = false; // run as nobody (65534) when we are root
    long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes; -1 leaves it
    bool refuseRename = false;   // every rename fails with EACCES (a seccomp filter)
};

struct RunResult {
    int exitCode = -1; // 128 + the signal when it died of one
    std::string out;
    std::string err;
};

RunResult RunProgram(const std::string& program, const std::string& folder,
                     const RunOptions& options);

// A fresh folder under the temporary directory, removed by RemoveFolder.
std::string MakeTempFolder();
void RemoveFolder(const std::string& folder);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The names in a folder, without "." and "..".
std::set<std::string> Names(const std::string& folder);
