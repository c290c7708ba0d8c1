// The one way a test runs a program: argv, folder, environment, standard
// input, where the output goes, limits and a timeout in one record, and one
// result. Standard output and error are read together, so a child that
// fills one pipe while the test waits on the other can never hang a test.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessRun {
    std::vector<std::string> argv; // argv[0] a path, never looked up in PATH
    std::string folder;            // where it runs; empty: the test's own folder
    // "NAME=value" sets NAME, a bare "NAME" removes it. Over the test's own
    // environment, or, with inheritEnvironment off, the whole environment.
    std::vector<std::string> environment;
    bool inheritEnvironment = true;
    std::string inputPath;       // standard input; empty: /dev/null
    std::string outputPath;      // standard output into this file (created, truncated)
    std::string errorPath;       // standard error likewise; empty: both caught
    bool terminalOutput = false; // standard output a pseudo-terminal, caught
    bool dropPrivileges = false; // as nobody (65534) when the test is root
    long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes (writes past it fail with EFBIG)
    bool refuseRenames = false;  // every rename fails with EACCES (a seccomp filter)
    int timeoutSeconds = 120;    // then it and its process group are killed
};

struct ProcessResult {
    int exitCode = -1;     // 128 + the signal when it died of one; -1: never started
    bool timedOut = false; // killed at its timeout
    std::string out;       // what it wrote to standard output, when caught
    std::string err;       // the same of standard error
    long peakKib = 0;      // its largest resident size (wait4's ru_maxrss)
};

// Runs it to its end, in a session and process group of its own; helpers
// it leaves in its group are killed when it ends.
ProcessResult RunProcess(const ProcessRun& run);

// A program left running while the test works beside it. Its standard
// output and error go to outputPath and errorPath (or /dev/null): nobody
// reads a pipe meanwhile. The timeout does not apply until StopProcess.
struct RunningProcess {
    pid_t pid = -1;
    std::string outputPath;
    std::string errorPath;
};
RunningProcess StartProcess(const ProcessRun& run);
// Whether it has not ended yet (it is not reaped by asking).
bool ProcessRunning(const RunningProcess& child);
// Sends signal, waits up to timeoutSeconds and then kills its group; its
// exit code and peak size. The child is then gone (pid -1).
ProcessResult StopProcess(RunningProcess& child, int signal, int timeoutSeconds = 30);

// A fresh folder of mode 0755 under /tmp ("/tmp/vq-test-XXXXXX"), so a run
// without privileges reaches its files; empty when none could be made.
std::string MakeTempFolder();
// Removes such a folder whole, even one a test closed (mode 0); any other
// path is left alone.
void RemoveFolder(const std::string& folder);
