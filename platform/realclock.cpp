// The real clock: a pause is one ppoll sleep with the terminating signals
// unblocked, so it uses no CPU and a signal (or, when asked, a key byte)
// ends it early without a race.
#include "clock.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>

namespace {

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

uint32_t ClockPauseOrInput(uint32_t ms, int inputFd) {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    constexpr int wakers[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
    for (int sig : wakers)
        sigdelset(&mask, sig);
    const int64_t deadline = NowMs() + ms;
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return 0;
        const timespec wait = {time_t(left / 1000), long(left % 1000) * 1000000L};
        pollfd input = {inputFd, POLLIN, 0};
        const int n = ppoll(inputFd >= 0 ? &input : nullptr, inputFd >= 0 ? 1 : 0, &wait, &mask);
        if ((n < 0 && errno == EINTR) || n > 0) {
            const int64_t rest = deadline - NowMs();
            return rest > 0 ? uint32_t(rest) : 0;
        }
    }
}
