// The pause behind Delay: a real sleep that uses no CPU, or, in test builds,
// a fake clock that the test steps.
#pragma once

#include <cstdint>

// Waits ms milliseconds with the terminating signals (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) and SIGWINCH unblocked, so one of them wakes it at once;
// returns the milliseconds left then, 0 when the whole pause was taken.
// Implemented by the real clock (vqrealclock) or by the fake one
// (vqfakeclock), one of them per program.
//
// The fake clock does not sleep: each pause writes one byte to file
// descriptor 3 and then waits to read one byte from file descriptor 4, so a
// test sees every pause and ends it when it likes. A pause woken by a
// signal returns ms and, when called again, waits for the same byte
// without announcing itself twice. When descriptor 3 or 4 is not open, or
// descriptor 4 is at its end, a pause returns at once.
//
// The pause also ends early, returning the milliseconds left, when inputFd
// (not -1) has something to read or has hung up. The fake clock treats that
// as a signal: the pause goes on unannounced when called again.
uint32_t ClockPauseOrInput(uint32_t ms, int inputFd);
