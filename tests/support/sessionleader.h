// A program run as the leader of a session of its own that has no
// controlling terminal, to see whether some open of a terminal made one
// its controlling terminal: a process of its group waits beside it, and
// the kernel hangs that group up when a leader holding a pseudo-terminal
// as its controlling terminal ends.
#pragma once

#include <string>
#include <vector>

struct LeaderRun {
    bool ended = false;        // within the time given
    int exitCode = -1;         // 128 + the signal when it died of one
    std::string err;           // standard error
    bool tookTerminal = false; // its group was hung up as it ended
};

// Runs argv[0] (a path) in folder with the environment given. terminal: a
// descriptor (a pseudo-terminal opened with O_NOCTTY) for standard input
// and output, or -1 for /dev/null and standard output into err. Killed
// after timeoutSeconds, and ended is then false.
LeaderRun RunAsSessionLeader(const std::vector<std::string>& argv, const std::string& folder,
                             const std::vector<std::string>& environment, int terminal,
                             int timeoutSeconds = 20);

// A pseudo-terminal pair for such a run: the master kept by the test, the
// slave's path, and the slave opened with O_NOCTTY. False when none can be had.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slavePath;
    ~PseudoTerminal();
};
bool OpenPseudoTerminal(PseudoTerminal& terminal);
