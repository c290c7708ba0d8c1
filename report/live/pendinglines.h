// Lines for a reader that may be slow or stop reading: written as far as
// the descriptor takes them now, the rest waiting, in a bound. A line is
// written whole or not begun, so the reader never gets a line cut short
// while the stream goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace report {

struct PendingLines {
    int fd = -1;
    // Lines that may wait beyond the newest pass's: a pass's own lines are
    // never dropped for want of room (they are one day's at most), so a
    // reader that reads gets every line, however many a pass has.
    std::size_t bound = 0;
    std::size_t newest = 0;        // lines the newest pass added
    std::deque<std::string> lines; // oldest first, each with its line end
    std::size_t written = 0;       // bytes of the first already written
    uint64_t dropped = 0;          // dropped since the count was last taken
    uint64_t taken = 0;            // lines the reader has taken whole, ever
    int failed = 0;                // errno of the write that failed; 0: none
};

// One pass's lines, each without its line end, behind the waiting ones.
void AddLines(PendingLines& pending, const std::vector<std::string>& lines);
// Writes what waits, as far as the descriptor takes it (a short write, an
// EAGAIN or an EINTR leave the rest waiting); then, past the bound, the
// oldest lines not begun are dropped and counted. False once a write failed
// (failed set; nothing is written after that).
bool WriteWaiting(PendingLines& pending);
// Whether anything waits to be written.
bool LinesWaiting(const PendingLines& pending);

} // namespace report
