// The real clock: a pause is one ppoll sleep with the terminating signals
// unblocked, so it uses no CPU and a signal (or, when asked, a key byte)
// ends it early without a race.
#include "clock.h"

#include "monotonic.h"
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>

uint32_t ClockPauseOrInput(uint32_t ms, int inputFd) {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    RemoveTerminatingSignals(mask);
    sigdelset(&mask, SIGWINCH);
    const int64_t deadline = MonotonicMs() + ms;
    for (;;) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) return 0;
        const timespec wait = {time_t(left / 1000), long(left % 1000) * 1000000L};
        pollfd input = {inputFd, POLLIN, 0};
        const int n = ppoll(inputFd >= 0 ? &input : nullptr, inputFd >= 0 ? 1 : 0, &wait, &mask);
        if ((n < 0 && errno == EINTR) || n > 0) {
            const int64_t rest = deadline - MonotonicMs();
            return rest > 0 ? uint32_t(rest) : 0;
        }
    }
}
