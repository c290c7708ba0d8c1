// What the publishing tests share: running a program (vqreport or a tool of
// the system) through the process runner, in the foreground or left running,
// the tools the tests need, and temporary folders.
#pragma once

#include "processrun.h"

#include <string>
#include <vector>

// Shorthands over the process runner: argv[0] (a path) run in folder
// (empty: the test's own), standard input from inputPath (empty:
// /dev/null), killed with its group after timeoutSeconds.
ProcessResult RunCommand(const std::vector<std::string>& argv, const std::string& folder = "",
                         int timeoutSeconds = 120, const std::string& inputPath = "");
// Left running, its standard output and error in logFolder/stdout and
// logFolder/stderr; ProcessRunning and StopProcess follow it.
RunningProcess StartCommand(const std::vector<std::string>& argv, const std::string& folder,
                            const std::string& logFolder);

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

std::string ReadWholeFile(const std::string& path);
std::vector<std::string> FolderNames(const std::string& folder);
// Debian's Chromium, headless, with a profile of its own in scratch and no
// network services of its own; the sandbox left off only as root, which it
// refuses. The page to load and what to do with it come after.
constexpr const char* chromiumPath = "/usr/bin/chromium";
std::vector<std::string> HeadlessChromium(const std::string& scratch);
// A free TCP port on 127.0.0.1 (bound and released at once).
int FreeLocalPort();
// A client socket to 127.0.0.1:port from the loopback address from (any of
// 127/8), so a test can come from many client addresses; -1 when refused.
int Connect(int port, const std::string& from = "127.0.0.1");
// The port of "vqreport: serving http://127.0.0.1:PORT" in what vqreport
// told on standard error, or 0 when it has not said it yet.
int ServedPortIn(const std::string& told);
// That port, waited for in the file logs/stderr up to 10 s: 0 when it is
// never said.
int AwaitServedPort(const std::string& logFolder);
// The body of GET path from 127.0.0.1:port, empty when nothing answers.
std::string HttpGet(int port, const std::string& path);
