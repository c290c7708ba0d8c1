// The waiting lines go out in one writev as far as the descriptor takes
// them; a short write leaves the rest of its line first in the queue.
#include "pendinglines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/uio.h>

namespace report {

namespace {

constexpr std::size_t linesAWrite = 64; // iovecs given to one writev

// Drops the oldest lines not begun while more than most wait.
void Trim(PendingLines& pending, std::size_t most) {
    // The first line, once begun, is finished before anything else is written.
    const std::size_t keep = pending.written > 0 ? 1 : 0;
    while (pending.lines.size() > most && pending.lines.size() > keep) {
        pending.lines.erase(pending.lines.begin() + std::ptrdiff_t(keep));
        ++pending.dropped;
    }
}

} // namespace

void AddLines(PendingLines& pending, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        pending.lines.push_back(line + "\n");
    pending.newest = lines.size();
}

bool WriteWaiting(PendingLines& pending) {
    if (pending.failed == 0 && !pending.lines.empty()) {
        iovec parts[linesAWrite];
        std::size_t count = 0;
        std::size_t asked = 0;
        for (auto it = pending.lines.begin(); it != pending.lines.end() && count < linesAWrite;
             ++it, ++count) {
            const std::size_t skip = count == 0 ? pending.written : 0;
            parts[count].iov_base = it->data() + skip;
            parts[count].iov_len = it->size() - skip;
            asked += parts[count].iov_len;
        }
        ssize_t n = 0;
        // Each round writes as far as the descriptor takes; a short one says
        // it is full (or a signal came), and the rest waits for it.
        while ((n = ::writev(pending.fd, parts, int(count))) > 0) {
            std::size_t bytes = std::size_t(n) + pending.written;
            while (!pending.lines.empty() && bytes >= pending.lines.front().size()) {
                bytes -= pending.lines.front().size();
                pending.lines.pop_front();
                ++pending.taken;
            }
            pending.written = bytes;
            if (std::size_t(n) < asked || pending.lines.empty()) break;
            count = 0;
            asked = 0;
            for (auto it = pending.lines.begin(); it != pending.lines.end() && count < linesAWrite;
                 ++it, ++count) {
                parts[count].iov_base = it->data();
                parts[count].iov_len = it->size();
                asked += it->size();
            }
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            pending.failed = errno;
    }
    Trim(pending, std::max(pending.bound, pending.newest));
    return pending.failed == 0;
}

bool LinesWaiting(const PendingLines& pending) {
    return !pending.lines.empty();
}

} // namespace report
