// The terminal's one writer: frames go out in as few write()s as the
// terminal takes, waiting for room in ppoll with our signals let through;
// while the terminal is given back, every wait is bounded in time and no
// failure is the run-time error stop.
#include "terminalstate.h"

#include "monotonic.h"
#include "runerror.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tty {

namespace {

// How long giving back may wait for a terminal that takes nothing: after a
// terminating signal in all, otherwise without any progress.
constexpr int GiveBackWaitMs = 1000;

bool TerminalGone(int error) {
    return error == EIO || error == EPIPE || error == ENXIO;
}

} // namespace

// Our own descriptor for the terminal on standard output, when it can be
// opened by name and is the same terminal; else standard output itself.
void OpenWriter() {
    terminal.writer.fd = STDOUT_FILENO;
    terminal.writer.own = false;
    const char* name = ttyname(STDOUT_FILENO);
    if (name == nullptr) return;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat ours {};
    struct stat theirs {};
    if (fstat(fd, &ours) != 0 || fstat(STDOUT_FILENO, &theirs) != 0 ||
        ours.st_rdev != theirs.st_rdev || !isatty(fd)) {
        close(fd);
        return;
    }
    terminal.writer.fd = fd;
    terminal.writer.own = true;
}

// Sends while giving back: the modes are already restored, so only a
// bounded wait for room is left, and a failure is simply the end.
void SendBounded(const char* bytes, int length) {
    TerminalWriter& w = terminal.writer;
    int offset = 0;
    while (offset < length) {
        const int64_t now = MonotonicMs();
        int64_t left = GiveBackWaitMs - (now - w.lastProgressMs);
        if (pendingSignal != 0) {
            const int64_t total = GiveBackWaitMs - (now - w.giveBackStartMs);
            if (total < left) left = total;
        }
        if (left <= 0) return;
        const ssize_t n = write(w.fd, bytes + offset, std::size_t(length - offset));
        if (n > 0) {
            offset += int(n);
            w.lastProgressMs = MonotonicMs();
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out = {w.fd, POLLOUT, 0};
            const timespec wait = {time_t(left / 1000), long(left % 1000) * 1000000L};
            ppoll(&out, 1, &wait, &terminal.waitMask);
        } else if (!(n < 0 && errno == EINTR)) {
            return; // the terminal is gone, or will take nothing
        }
    }
}

// Sends frame bytes, waiting for room as long as the terminal needs, with
// our signals let through; a terminating signal abandons the frame. A
// terminal that is gone counts as SIGHUP.
void SendBytes(const char* bytes, int length) {
    TerminalWriter& w = terminal.writer;
    if (w.givingBack) {
        SendBounded(bytes, length);
        return;
    }
    int offset = 0;
    while (offset < length) {
        if (pendingSignal != 0) {
            w.frameCut = true;
            return;
        }
        ssize_t n;
        int error;
        if (w.own) {
            n = write(w.fd, bytes + offset, std::size_t(length - offset));
            error = errno;
        } else {
            // Signals come through during the write, so a terminal that
            // takes nothing cannot keep a SIGTERM out.
            sigset_t blocked;
            sigprocmask(SIG_SETMASK, &terminal.waitMask, &blocked);
            n = write(w.fd, bytes + offset, std::size_t(length - offset));
            error = errno;
            sigprocmask(SIG_SETMASK, &blocked, nullptr);
        }
        if (n > 0) {
            offset += int(n);
        } else if (n < 0 && error == EINTR) {
            continue;
        } else if (n < 0 && error == EAGAIN) {
            pollfd out = {w.fd, POLLOUT, 0};
            ppoll(&out, 1, nullptr, &terminal.waitMask);
        } else if (n < 0 && TerminalGone(error)) {
            if (pendingSignal == 0) pendingSignal = SIGHUP;
            w.frameCut = true;
            return;
        } else {
            RunError(DosDiskWriteError, "ConsoleOutput: writing to the terminal failed");
        }
    }
}

} // namespace tty
