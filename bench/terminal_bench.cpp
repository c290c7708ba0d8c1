// Counts the bytes the terminal is sent per frame, in a pseudo-terminal:
// a full first frame of a typical screen, the same screen unchanged, and a
// two-digit change in the top right corner; ncurses' own screen management
// drawing the same screens is measured beside it for comparison. Prints a
// table; it is a measurement, not a test.
#include "harness.h"

#include <cstdio>
#include <string>

namespace {

struct Measure {
    bool ok;
    std::size_t frames[3];
    int nonBlank;
};

Measure Run(const char* term, bool ncurses) {
    Measure m{};
    Session s;
    RunOptions options;
    options.program = TERMBENCH_SCREEN_PATH;
    if (ncurses) options.arguments = {"--ncurses"};
    options.term = term;
    options.fakeClock = true;
    if (!StartSession(s, options)) return m;
    std::size_t before = 0;
    for (std::size_t& frame : m.frames) {
        if (!WaitForPause(s)) {
            StopSession(s);
            return m;
        }
        // The frame was written before the pause was announced: drain it.
        while (Pump(s, 0)) {
        }
        frame = s.output.size() - before;
        before = s.output.size();
        if (&frame == &m.frames[0]) {
            for (int row = 1; row <= 25; ++row)
                for (int column = 1; column <= 80; ++column) {
                    const ScreenCell cell = CellAt(s, column, row);
                    if (cell.ch != 0 && cell.ch != U' ') ++m.nonBlank;
                }
        }
        StepClock(s);
    }
    WaitForExit(s);
    StopSession(s);
    m.ok = true;
    return m;
}

void Print(const char* term, const char* who, const Measure& m) {
    if (!m.ok) {
        std::printf("%-16s %-10s (failed to run)\n", term, who);
        return;
    }
    std::printf("%-16s %-10s %8zu %8.2f %10zu %12zu %6d\n", term, who, m.frames[0],
                m.nonBlank > 0 ? double(m.frames[0]) / m.nonBlank : 0.0, m.frames[1], m.frames[2],
                m.nonBlank);
}

} // namespace

int main() {
    std::printf("Bytes written to the terminal per frame (targets: unchanged 0, two digits <= 16,\n"
                "full frame <= 3 bytes per non-blank cell). The first frame of each includes\n"
                "entering the alternate screen and the clear.\n\n");
    std::printf("%-16s %-10s %8s %8s %10s %12s %6s\n", "TERM", "renderer", "full", "per cell",
                "unchanged", "two digits", "cells");
    for (const char* term : {"xterm-256color", "linux", "vt100"}) {
        Print(term, "vantoriq", Run(term, false));
        Print(term, "ncurses", Run(term, true));
    }
    return 0;
}
