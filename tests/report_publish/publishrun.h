// What the publishing tests share: running a program (vqreport or a tool of
// the system) with its output caught, a program left running in the
// background, the tools the tests need, and temporary folders.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct CommandResult {
    int exitCode = -1; // 128 + the signal when it died of one
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) in folder (empty: the test's own), its output
// caught, standard input from inputPath (empty: /dev/null); killed with its
// children after timeoutSeconds.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& folder = "",
                         int timeoutSeconds = 120, const std::string& inputPath = "");

// A program left running, its standard output and error going to files.
struct Background {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};
Background StartCommand(const std::vector<std::string>& argv, const std::string& folder,
                        const std::string& logFolder);
// Whether it is still running (not reaped yet).
bool StillRunning(Background& child);
// Sends signal and waits (killing it after timeoutSeconds); the exit code.
int StopCommand(Background& child, int signal, int timeoutSeconds = 30);

// A system tool at its Debian path, or empty when it is missing. In CI
// (CI=true) a missing tool fails the test; elsewhere the test is skipped.
bool ToolPresent(const char* path);
bool InContinuousIntegration();
#define REQUIRE_TOOL(path)                                                                         \
    do {                                                                                           \
        if (!ToolPresent(path)) {                                                                  \
            if (InContinuousIntegration())                                                         \
                FAIL() << path << " missing: scripts/deps.sh installs it";                         \
            GTEST_SKIP() << path << " missing: scripts/deps.sh installs it";                       \
        }                                                                                          \
    } while (0)

// A fresh folder of mode 0755 under /tmp, so an unprivileged user reaches it.
std::string MakeTempFolder();
void RemoveFolder(const std::string& folder);
std::string ReadWholeFile(const std::string& path);
std::vector<std::string> FolderNames(const std::string& folder);
// A free TCP port on 127.0.0.1 (bound and released at once).
int FreeLocalPort();
// The body of GET path from 127.0.0.1:port, empty when nothing answers.
std::string HttpGet(int port, const std::string& path);
