// The fake clock of test builds: a pause is a byte written to descriptor 3
// and a byte read from descriptor 4, so the test decides when time moves.
// It never sleeps; without those descriptors a pause takes no time.
#include "clock.h"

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

uint32_t ClockPause(uint32_t ms) {
    if (!IsOpen(PauseAnnounceFd) || !IsOpen(PauseEndFd)) return 0;
    if (!announced) {
        const char byte = 'p';
        while (write(PauseAnnounceFd, &byte, 1) < 0 && errno == EINTR) {
        }
        announced = true;
    }
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    constexpr int wakers[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
    for (int sig : wakers)
        sigdelset(&mask, sig);
    pollfd wait = {PauseEndFd, POLLIN, 0};
    if (ppoll(&wait, 1, nullptr, &mask) < 0 && errno == EINTR) return ms;
    char byte;
    while (read(PauseEndFd, &byte, 1) < 0 && errno == EINTR) {
    }
    announced = false;
    return 0;
}
