// The one clock for intervals: monotonic, so a clock that is set (by NTP or
// the sysop) never stretches or cuts a wait, a key's timing or a watch's
// window.
#pragma once

#include <cstdint>

// Milliseconds on CLOCK_MONOTONIC.
int64_t MonotonicMs();
