// CLOCK_MONOTONIC in milliseconds.
#include "monotonic.h"

#include <ctime>

// Folds the clock's seconds and nanoseconds into one count.
int64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Part milliseconds are cut: 2 s and 1999999 ns give 2001.
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
