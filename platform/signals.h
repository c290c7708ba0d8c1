// The signals that end a program as a user or the system asks it to: held
// while a program works and taken only where it waits, so an ending never
// cuts a write in half. One list for every program and every wait.
#pragma once

#include <csignal>

constexpr int TerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

inline void AddTerminatingSignals(sigset_t& set) {
    for (const int signal : TerminatingSignals)
        sigaddset(&set, signal);
}

inline void RemoveTerminatingSignals(sigset_t& set) {
    for (const int signal : TerminatingSignals)
        sigdelset(&set, signal);
}
