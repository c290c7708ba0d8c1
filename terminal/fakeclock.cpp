// The fake clock of test builds: a pause is a byte written to descriptor 3
// and a byte read from descriptor 4, so the test decides when time moves.
// It never sleeps; without those descriptors a pause takes no time.
#include "clock.h"

#include "monotonic.h"
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int PauseAnnounceFd = 3;
constexpr int PauseEndFd = 4;
bool announced = false; // a pause woken by a signal is still the same pause

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) >= 0;
}

} // namespace

uint32_t ClockPauseOrInput(uint32_t ms, int inputFd) {
    if (!IsOpen(PauseAnnounceFd) || !IsOpen(PauseEndFd)) return 0;
    if (!announced) {
        const char byte = 'p';
        while (write(PauseAnnounceFd, &byte, 1) < 0 && errno == EINTR) {
        }
        announced = true;
    }
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    RemoveTerminatingSignals(mask);
    sigdelset(&mask, SIGWINCH);
    pollfd wait[2] = {{PauseEndFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
    const int n = ppoll(wait, inputFd >= 0 ? 2 : 1, nullptr, &mask);
    if (n < 0 && errno == EINTR) return ms;
    // A key byte came: the same pause, still waiting for its end.
    if (n > 0 && wait[0].revents == 0) return ms;
    char byte;
    while (read(PauseEndFd, &byte, 1) < 0 && errno == EINTR) {
    }
    announced = false;
    return 0;
}
